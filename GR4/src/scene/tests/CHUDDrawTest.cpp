// What the HUD's primitives and displays draw, read back from its sprite
// batch: one table of cases per display, with the figures of the drawing
// rules (digit advances, box edges, control methods, ammunition, scope,
// crosshair, world markers, panels, match panel, vehicle and air strike).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/controllers/CProjectileController.h"
#include "scene/input/CPlayerInput.h"
#include "scene/input/TouchDetectors.h"
#include "HUDFixture.h"
#include "gfx/CScnCam.h"
#include "gui/CSettings.h"
#include "krt/time/Clock.h"
#include "scene/THUDLayout.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using vdltest::TSpriteDraw;
using V2 = GVec2<float>;
using V4 = GVec4<float>;

// A white tint at full opacity. The primitive and icon-clipping tests pass it wherever the colour
// is not what they check.
const V4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Fixture for the drawing tests. Ready() builds a HUD whose sprites can be told apart, a test sets
// the HUD's state and calls a renderer or a whole Render(), and Draws() with its filters reads
// back the recorded quads. Tests that call a renderer directly clear the batches between cases;
// those that draw whole frames go by the counts of the last frame.
class HUDDraw : public HUDFixture {
protected:
    void SetUp() override {
        HUDFixture::SetUp();
        // The global game parameters are copied by value because FrameOverlays writes its own
        // blood threshold into them. Without the copy that value would leak into whatever test
        // runs next in the same process.
        mParams = CSingleton<TGameParams>::Get();
    }
    void TearDown() override {
        // The parameters go back before the base fixture takes down its own state, the reverse of
        // the order in SetUp().
        CSingleton<TGameParams>::Get() = mParams;
        HUDFixture::TearDown();
    }
    // Builds a new HUD for the phone or the tablet, resets it and connects the fixture's input.
    // Calling it again inside a test gives a HUD without the previous case's changes, which is how
    // the loops over cases and layouts start afresh. The device flag is set before Reset(), so the
    // reset already runs under the chosen device.
    CHUD& Ready(bool ipad = false) {
        CHUD& hud = NewHud(ipad);
        gIpadVersion = ipad;
        hud.Reset();
        hud.SetPlayerInput(&mInput);
        // The packaged sprites share pictures: each gets a texture rectangle
        // of its own, so that its draws can be told apart.
        for (int32_t id = 0; id < int32_t(hud.mRegistry.mSprites.size()); ++id) {
            // The load comes before the shift below, because Of() needs both the sprite's texture
            // and its shifted rectangle to match a draw.
            hud.Sprites().Load(id);
            // Sprite 12 moves by 0.0013 and sprite 13 by 0.0014, so two sprites on one picture no
            // longer share mV0. Using id + 1 shifts sprite 0 as well, which keeps it apart from an
            // unshifted rectangle on the same texture. The steps are tiny compared with a
            // texture's range of 0 to 1.
            hud.mRegistry.mSprites[size_t(id)].mDesc.mV0 += float(id + 1) * 1e-4f;
        }
        // Empties the batches so that a test counts just the draws it causes itself.
        hud.ClearBatches();
        return hud;
    }
    // Reads the quads recorded in the HUD's sprite batch, in drawing order. Tests depend on that
    // order: they index the pieces of a box and take the last draw as the one on top.
    std::vector<TSpriteDraw> Draws() { return vdltest::CRecordingSpriteBatch(Hud().Batch().mSpriteBatch).Draws(); }
    // The draws of one registered sprite (by its texture and rectangle).
    std::vector<TSpriteDraw> Of(int32_t id) {
        std::vector<TSpriteDraw> found;
        const gfxGuiSpriteDesc& desc = Hud().mRegistry.mSprites[size_t(id)].mDesc;
        for (const TSpriteDraw& d : Draws()) {
            // An exact float comparison is right here: the rectangle's y is expected to carry mV0
            // unchanged, and a tolerance could blur the 0.0001 steps between neighbouring sprites.
            // The texture alone would also match other sprites on the same picture.
            if (d.mTexture == desc.mTexture.GetConst() && d.mTexRect.y == desc.mV0) {
                found.push_back(d);
            }
        }
        return found;
    }
    // The same match as Of(), for pictures held as a description instead of a registry number:
    // rendered texts, player names, digit glyphs, the white texture, or a copy taken with
    // Sprites().Desc(). Such a copy must be taken after Ready() has shifted the registry, or it
    // will not match what is drawn.
    std::vector<TSpriteDraw> OfTexture(const gfxGuiSpriteDesc& desc) {
        std::vector<TSpriteDraw> found;
        for (const TSpriteDraw& d : Draws()) {
            if (d.mTexture == desc.mTexture.GetConst() && d.mTexRect.y == desc.mV0) {
                found.push_back(d);
            }
        }
        return found;
    }
    // The solid rectangles: box edges and fills, cinema bars, fades and bar fills. They share the
    // white texture, so tests tell them apart by their order in the result.
    std::vector<TSpriteDraw> White() { return OfTexture(gfxGuiSpriteDesc(Hud().Batch().mWhiteTexture)); }
    // Size on the screen. A draw keeps its base size and its scale apart, and stretching or the
    // vertical factor may sit in either, so the product is what the tests compare.
    static V2 Size(const TSpriteDraw& d) { return V2(d.mSize.x * d.mScale.x, d.mSize.y * d.mScale.y); }
    struct TBox {
        float x0, y0, x1, y1;
    };
    // The screen box a draw's corners span.
    static TBox Bounds(const TSpriteDraw& d) {
        // The box starts inside out, so the first corner replaces all four limits. Taking the
        // minimum and maximum over the corners also gives the right box for a turned or mirrored
        // quad, where the first corner need not be the top left one.
        TBox b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const auto& corner : d.mCorners) {
            b.x0 = std::min(b.x0, corner.mPosition.x);
            b.y0 = std::min(b.y0, corner.mPosition.y);
            b.x1 = std::max(b.x1, corner.mPosition.x);
            b.y1 = std::max(b.y1, corner.mPosition.y);
        }
        return b;
    }
    // A HUD on the packaged layout set that the settings choose, its rounds
    // display on the rifle's picture (the pistol's in the other slot).
    CHUD& ReadyOnLayout(bool ipad, float left, float bottom, float docked) {
        // The settings are written before UpdateFromSettings() reads them below. Each is a switch,
        // passed as 0 or 1.
        SetReal("left_handed", left);
        SetReal("controls_at_bottom", bottom);
        SetReal("docked_weapon_icons", docked);
        CHUD& hud = Ready(ipad);
        // This has to follow Ready(), since Ready() makes the HUD and resets it; the layout choice
        // is then applied to the finished HUD.
        hud.UpdateFromSettings(&Settings());
        hud.PlayerState().mWeaponIcons[0] = hud.Sprites().Register(resFileId("hud/tex/ammo_rifle.bin"), false, false);
        hud.PlayerState().mWeaponIcons[1] = hud.Sprites().Register(resFileId("hud/tex/ammo_pistol.bin"), false, false);
        // Slot 0, the rifle, is made the current weapon, and display kind 0 is the one that shows
        // rounds and grenades.
        hud.PlayerState().mSyncedSlot = 0;
        hud.PlayerState().mAmmoDisplayKind = 0;
        return hud;
    }
    // The digits drawn, by their glyphs of a font.
    std::string Digits(int font) {
        // Compares each draw with the ten glyphs of the font and collects the matches in drawing
        // order, which for a number printed from left to right is its text. Other draws add
        // nothing, so a countdown printed as 00.00 reads "0000". Glyphs of one font are told apart
        // by mV0.
        std::string text;
        for (const TSpriteDraw& d : Draws()) {
            for (int digit = 0; digit < 10; ++digit) {
                const gfxGuiSpriteDesc& glyph = Hud().Batch().mDigits[font][digit];
                if (d.mTexture == glyph.mTexture.GetConst() && d.mTexRect.y == glyph.mV0) {
                    text.push_back(char('0' + digit));
                }
            }
        }
        return text;
    }
    // A camera whose projection is the identity: a world point is its own
    // projected point.
    gfxScnCam IdentityCamera() { return gfxScnCam(new gfx::CScnCam()); }

    // Stands on the other side of the HUD: tests set the stick and the disabled controls here and
    // read back the swap area and the grenades the HUD reports. It belongs to the fixture and
    // outlives a single Ready(), so its counters and lists must be cleared by hand between cases.
    CPlayerInput mInput;
    // The game parameters as they were before the test.
    TGameParams mParams;
};

// Checks the drawing primitives that the displays are built from: padded numbers, refused sprite
// ids, the message box and the vertical scale factor. The figures found here, such as the order of
// a box's pieces, are relied on by the panel tests further down.
TEST_F(HUDDraw, Primitives) {
    CHUD& hud = Ready();
    // Without a loaded font the counts below would fail for a reason that has nothing to do with
    // printing.
    ASSERT_TRUE(hud.Batch().mDigits[0][0].mTexture);
    // The 7 is padded to three digits that start 16 apart, at 100, 116 and 132. The result is the
    // printed width, 3 x 16 - 1 = 47, so the last digit counts 15 and the number ends at 147.
    EXPECT_EQ(CHUDProbe::Painter(hud).PrintNumber(0, V2(100.0f, 50.0f), 7, kWhite, CHUD::eAlignLeft, 3), 47.0f);
    EXPECT_EQ(Digits(0), "007");
    std::vector<TSpriteDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].mPosition.x, 100.0f);
    EXPECT_EQ(draws[1].mPosition.x, 116.0f);
    EXPECT_EQ(draws[2].mPosition.x, 132.0f);
    EXPECT_EQ(draws[2].mScale.y, 1.0f);

    // One call on a primitive, with the value it must return and the number of quads it must
    // leave. Calls without a result return 0 so that they fit the same table.
    struct TCase {
        const char* what;
        std::function<float(CHUD&)> draw;
        float result;
        size_t sprites;
    };
    // A negative number returns -1 and draws nothing, and an id outside the registry, below or
    // above, draws nothing either. In the large font 1 in five digits is 77 wide: four zeros of 16
    // and 13 for the 1, which is narrower than the 15 a last 7 takes. The box must remain the last
    // case, because its draws are examined after the loop.
    const TCase cases[] = {
        {"-5 draws nothing", [](CHUD& h) { return CHUDProbe::Painter(h).PrintNumber(0, V2(0, 0), -5, kWhite, CHUD::eAlignLeft, 1); }, -1.0f,
         0},
        {"width of 10 in the small font",
         [](CHUD& h) { return float(CHUDProbe::Batch(h).NumberWidth(1, 10, 1)); }, 21.0f, 0},
        {"width of 1 in five digits",
         [](CHUD& h) { return float(CHUDProbe::Batch(h).NumberWidth(0, 1, 5)); }, 77.0f, 0},
        {"right-aligned 7 of 3 digits returns the fractional part lost",
         [](CHUD& h) { return CHUDProbe::Painter(h).PrintNumber(0, V2(100, 0), 7, kWhite, CHUD::eAlignRight, 3); }, 0.0f, 3},
        {"id -1", [](CHUD& h) { CHUDProbe::Painter(h).DrawSprite(V2(0, 0), -1, CHUD::eAlignLeft, kWhite, 0.0f, 1.0f); return 0.0f; }, 0.0f,
         0},
        {"id past the registry",
         [](CHUD& h) { CHUDProbe::Painter(h).DrawStretched(V2(0, 0), 5000, 10.0f, 10.0f, CHUD::eAlignLeft, kWhite, 0.0f); return 0.0f; },
         0.0f, 0},
        {"a box", [](CHUD& h) { CHUDProbe::Painter(h).DrawMessageBox(V2(5, 6), V2(10, 10), kWhite, kWhite); return 0.0f; }, 0.0f, 5},
    };
    for (const TCase& c : cases) {
        // Clearing before the case and not after it leaves the last case's quads in the batch for
        // the checks that follow.
        hud.ClearBatches();
        EXPECT_EQ(c.draw(hud), c.result) << c.what;
        EXPECT_EQ(Draws().size(), c.sprites) << c.what;
    }
    // The box: edges of 10, 9, 9 and a fill of 8 x 8.
    draws = White();
    ASSERT_EQ(draws.size(), 5u);
    // For a box at (5, 6) of 10 x 10 the order is top, bottom, left, right, fill. The bottom edge
    // lies at 6 + 10 - 1 = 15 and the right one at 5 + 10 - 1 = 14. The side edges are 9 high
    // because the last row belongs to the bottom edge, so a box's height is its left edge's height
    // plus 1; the message tests measure it that way.
    const float expected[5][4] = {{5, 6, 10, 1}, {5, 15, 10, 1}, {5, 6, 1, 9}, {14, 6, 1, 9}, {6, 7, 8, 8}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(draws[size_t(i)].mPosition.x, expected[i][0]) << i;
        EXPECT_EQ(draws[size_t(i)].mPosition.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(Size(draws[size_t(i)]).x, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(Size(draws[size_t(i)]).y, expected[i][3]) << i;
    }
    // The vertical factor stretches sprites but never rectangles and digits.
    CHUDProbe::Batch(hud).mSpriteScaleY = 0.5f;
    hud.ClearBatches();
    // Right alignment puts the sprite at 50 - 20 = 30, and the factor of 0.5 halves its height
    // from 40 to 20. The rectangle drawn next with the same size keeps its 40.
    CHUDProbe::Painter(hud).DrawStretched(V2(50, 0), 12, 20.0f, 40.0f, CHUD::eAlignRight, kWhite, 0.0f);
    CHUDProbe::Painter(hud).DrawRect(0, 0, 20.0f, 40.0f, kWhite);
    CHUDProbe::Painter(hud).PrintNumber(1, V2(0, 0), 3, kWhite, CHUD::eAlignLeft, 1);
    draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].mPosition.x, 30.0f) << "right-aligned by the width given";
    EXPECT_FLOAT_EQ(Size(draws[0]).y, 20.0f);
    EXPECT_FLOAT_EQ(Size(draws[1]).y, 40.0f);
    EXPECT_EQ(draws[2].mScale.y, 1.0f);
    // The factor must survive a rectangle and a number, or sprites drawn after them in the same
    // frame would lose their scale.
    EXPECT_EQ(hud.Batch().mSpriteScaleY, 0.5f) << "restored after the rectangle";
    // With no objective marker the compass arrow is told to hide.
    hud.mCompass.mArrow.mFadeTarget = 1.0f;
    hud.mCompass.Update(CHUDProbe::Painter(hud), hud.Markers(), 0.1f);
    EXPECT_EQ(hud.mCompass.mArrow.mFadeTarget, 0.0f);
}

// Draws whole frames with chosen time steps and checks the layers that fade, run out or depend on
// a threshold, then what remains when the game layers are hidden. The sections share one HUD, so
// each puts its value back to rest before the next one begins.
TEST_F(HUDDraw, FrameOverlays) {
    CHUD& hud = Ready();
    // A frame dt milliseconds after the last (the engine clock barely moves
    // between two statements).
    const auto frame = [&](int32_t dt, bool hide = false) {
        // Moving the last render time back by dt makes Render() measure a step of about dt
        // milliseconds without waiting. The real clock still runs, so checks on exact alphas use a
        // step of 0, and those with 33 ms steps leave some room.
        hud.mLastRenderTime = krt::time::GetCurrentMili() - uint32_t(dt);
        hud.Render(hide, false);
    };
    struct TCheckpoint {
        int32_t ticks;
        float alpha;
    };
    // The ticks count down. The four values fit a fade of 15 ticks at either end: 90 - 75 = 15
    // ticks in it is fully opaque, it stays so down to 15, and with 1 tick left it is at 1/15.
    for (const TCheckpoint c : {TCheckpoint{90, 0.0f}, TCheckpoint{75, 1.0f}, TCheckpoint{15, 1.0f},
                                TCheckpoint{1, 1.0f / 15.0f}}) {
        hud.Icons().mCheckPointTicks = c.ticks;
        frame(0);
        EXPECT_FLOAT_EQ(hud.Icons().mCheckPointAlpha, c.alpha) << c.ticks;
    }
    hud.Icons().mCheckPointTicks = 0;
    // The hit marker shows in the frame its time runs out.
    hud.Markers().mHitMarkerTime = 0.01f;
    // 0.01 s remain and the frame takes 0.033 s, so the time drops below zero in this frame. The
    // marker is still drawn once and is gone in the next frame.
    frame(33);
    EXPECT_EQ(Of(39).size(), 1u);
    EXPECT_LE(hud.Markers().mHitMarkerTime, 0.0f);
    frame(33);
    EXPECT_EQ(Of(39).size(), 0u);
    // Red corners stay opaque while the level is 1 or more.
    hud.Markers().mDamageLevel = 3.0f;
    // The level is drawn first and reduced afterwards by a factor of 0.868 a frame. Frame 1 shows
    // 3, frame 8 shows 3 x 0.868^7, about 1.11, and frame 9 about 0.97, which is the first one
    // below full opacity.
    int opaqueFrames = 0;
    for (int i = 0; i < 20; ++i) {
        frame(33);
        const std::vector<TSpriteDraw> red = Of(35);
        // One red sprite for each corner of the screen; the first stands for all four in the
        // opacity check.
        ASSERT_EQ(red.size(), 4u);
        if (red[0].mColor.w == 1.0f) {
            ++opaqueFrames;
        }
    }
    EXPECT_EQ(opaqueFrames, 8) << "3 x (1 - 0.132)^7 is still above 1, ^8 is not: 264 ms of frames";
    hud.Markers().mDamageLevel = 0.0f;
    // Blood from the threshold on; opaque halfway to 1.
    CSingleton<TGameParams>::Get().mShowBloodFraction = 0.25f;
    // With a threshold of 0.25, damage of 0.625 lies (0.625 - 0.25) / (1 - 0.25) = 0.5 of the way
    // to 1 and is already opaque. Damage equal to the threshold draws nothing, so the comparison
    // there is strict.
    for (const float damage : {0.25f, 0.625f}) {
        hud.PlayerState().mPlayerDamage = damage;
        frame(0);
        const std::vector<TSpriteDraw> blood = Of(36);
        if (damage == 0.25f) {
            EXPECT_TRUE(blood.empty());
        } else {
            ASSERT_EQ(blood.size(), 4u);
            EXPECT_EQ(blood[0].mColor.w, 1.0f);
        }
    }
    // Back to no damage, so that the blood does not add draws to the later frames.
    hud.PlayerState().mPlayerDamage = 0.0f;
    // A countdown of 0 prints 00.00; a negative one nothing.
    hud.SetCountdown(0);
    frame(0);
    EXPECT_EQ(Digits(0), "0000");
    hud.SetCountdown(-1);
    frame(0);
    EXPECT_EQ(Digits(0), "");
    // Hidden game layers keep the corners, bars, fade and pause button.
    hud.Fades().mBarsHeight = hud.Fades().mBarsFull = 50.0f;
    hud.Fades().mFadeAlpha = 0.5f;
    // A crosshair kind that normally draws sprite 6 is selected, so its absence below is due to
    // the hidden layers and not to an empty state.
    hud.PlayerState().mCrosshairKind = 1;
    frame(33, true);
    EXPECT_EQ(Of(12).size(), 4u);
    EXPECT_EQ(Of(13).size(), 1u);
    EXPECT_EQ(Of(6).size(), 0u) << "no crosshair";
    EXPECT_EQ(White().size(), 3u) << "two bars and the fade";
    // Hiding the layers must also switch the compass arrow off, not merely skip drawing it.
    EXPECT_FALSE(hud.mCompass.mArrow.IsEnabled());
    EXPECT_TRUE(hud.WasHiddenLastFrame());
}

// Checks which parts of the touch controls each control method draws, then how the knife and the
// pick-up button replace or hide buttons. Each row gets a HUD of its own, so no row inherits stick
// or fade state from another.
TEST_F(HUDDraw, TouchControls) {
    struct TCase {
        const char* what;
        int32_t method;
        bool pressed;
        int32_t touch;
        size_t fire, backgrounds, knobs, pressedKnobs;
    };
    // Method 0 has no fire button and shows the stick just while a finger is on it. Method 1 shows
    // the fire button alone. Method 2 shows both all the time and swaps the knob for the pressed
    // one. A pressed stick with touch id -1 counts as untouched in the drawing, as the fifth row
    // shows.
    const TCase cases[] = {
        {"method 0 untouched", 0, false, -1, 0, 0, 0, 0},
        {"method 0 touched", 0, true, 3, 0, 1, 0, 1},
        {"method 1 pressed without a touch", 1, true, -1, 1, 0, 0, 0},
        {"method 2 untouched", 2, false, -1, 1, 1, 1, 0},
        {"method 2 pressed without a touch", 2, true, -1, 1, 1, 1, 0},
        {"method 2 touched", 2, true, 1, 1, 1, 0, 1},
    };
    for (const TCase& c : cases) {
        CHUD& hud = Ready();
        hud.mControls.mControlMethod = c.method;
        mInput.mStickPressed = c.pressed;
        mInput.mStickTouchId = c.touch;
        // The point where the touch began. Method 0 centres its stick there: the background stands
        // at 40, and an offset of 1 moves the knob 32 pixels to 72.
        mInput.mStickStart = GVec2<int>(40, 260);
        hud.PlayerState().mStickOffset = V2(1.0f, 0.0f);
        // Makes the frame's time step practically zero, so nothing fades or moves while the
        // sprites are counted.
        hud.mLastRenderTime = krt::time::GetCurrentMili();
        hud.Render(false, false);
        EXPECT_EQ(Of(33).size(), c.fire) << c.what;
        EXPECT_EQ(Of(24).size(), c.backgrounds) << c.what;
        EXPECT_EQ(Of(25).size(), c.knobs) << c.what;
        EXPECT_EQ(Of(26).size(), c.pressedKnobs) << c.what;
        if (c.method == 0 && c.pressed) {
            EXPECT_EQ(Of(24)[0].mPosition.x, 40.0f) << "where the thumb came down";
            EXPECT_EQ(Of(26)[0].mPosition.x, 72.0f) << "the knob 32 pixels out";
        }
    }
    // The knife slides in over the fire button.
    CHUD& hud = Ready();
    hud.mControls.mControlMethod = 1;
    // State 1 is the knife coming in, with its timer at the start.
    hud.Icons().mKnifeState = 1;
    hud.Icons().mKnifeTimer = 0.0f;
    // The knife has to be rendered first, because this call computes the alpha that the controls
    // receive next. After 0.25 s it is 0.75, and the fire button is drawn with the rest, 1 - 0.75
    // = 0.25. The second step of 0.25 s completes the move and reaches state 3, the knife fully
    // shown.
    hud.Icons().RenderKnife(CHUDProbe::Painter(hud), 0.25f);
    EXPECT_FLOAT_EQ(hud.Icons().mKnifeAlpha, 0.75f);
    hud.mControls.Render(CHUDProbe::Painter(hud), hud.PlayerState(), nullptr, hud.Icons().mKnifeAlpha);
    ASSERT_EQ(Of(33).size(), 1u);
    EXPECT_FLOAT_EQ(Of(33)[0].mColor.w, 0.25f);
    hud.Icons().RenderKnife(CHUDProbe::Painter(hud), 0.25f);
    EXPECT_EQ(hud.Icons().mKnifeState, 3);
    // The pick-up button waits for its control; no crouch face, no button.
    hud.Icons().mPickupIcon = CHUDIcons::eIconPickupItem;
    // Sprite 37 serves as the picture of the item to pick up, so Of(37) finds the button.
    hud.PlayerState().mPickupSprite = 37;
    hud.Icons().mCrouchButton = 0;
    // The mask marks the pick-up control as disabled. It is the one thing changed between the two
    // renders, so the button appearing in the second is due to the mask alone.
    mInput.mDisabled = CPlayerInput::eControlPickup;
    hud.mLastRenderTime = krt::time::GetCurrentMili();
    hud.Render(false, false);
    EXPECT_EQ(Of(37).size(), 0u);
    EXPECT_EQ(Of(3).size() + Of(4).size(), 0u);
    mInput.mDisabled = 0;
    hud.Render(false, false);
    EXPECT_EQ(Of(37).size(), 1u);
}

// Covers the weapon display: the sliding weapon icons, the bar used for heat and reloading, the
// place of the grenades, and when the swap area is passed on to the input. The cases run on one
// HUD, and each sets every field that the display kinds read here.
TEST_F(HUDDraw, Ammunition) {
    CHUD& hud = Ready();
    hud.PlayerState().mWeaponIcons[0] = 30;
    hud.PlayerState().mWeaponIcons[1] = 10;
    // The width of the current icon is the window in which the two pictures slide. It must be
    // above zero, or the width checks would hold trivially.
    const float w = hud.mRegistry.mSprites[30].mDesc.mWidth;
    ASSERT_GT(w, 0.0f);
    // A slide wider than the icon shows the neighbour whole and the icon at
    // no width.
    hud.Icons().mAmmoDrawOffsetShown = w + 50.0f;
    // The slide of w + 50 is limited to w. The current icon is then squeezed to width 0 but still
    // recorded as a quad, and the neighbour fills the whole window.
    CHUDPanels::DrawClippedIcons(CHUDProbe::Painter(hud), hud.Icons(), V2(100, 10), w + 50.0f, 30, 10, kWhite);
    std::vector<TSpriteDraw> current = OfTexture(hud.mRegistry.mSprites[30].mDesc);
    std::vector<TSpriteDraw> other = OfTexture(hud.mRegistry.mSprites[10].mDesc);
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FLOAT_EQ(Size(current[0]).x, 0.0f);
    EXPECT_FLOAT_EQ(Size(other[0]).x, w);
    // The neighbour shows its right-hand part of width w, so its texture starts at the share that
    // is cut off. A picture 128 wide in a window of 64 would start at (128 - 64) / 128 = 0.5.
    EXPECT_FLOAT_EQ(other[0].mTexRect.x, (hud.mRegistry.mSprites[10].mDesc.mWidth - w) / hud.mRegistry.mSprites[10].mDesc.mWidth);

    // One state of the display. A bar width or grenade position of -1 means that the row does not
    // check it, which is why a width of 0 can still be expected as a real result.
    struct TCase {
        const char* what;
        int32_t kind;
        bool left;
        float heat;
        uint32_t remaining, total;
        float barWidth, barGreen;
        float grenadeX;
    };
    // The full bar is 101 wide. Heat of 0.75 gives 101 x 0.75 = 75.75 with the green at half. With
    // 30 of 90 ticks to go it is 101 x 60 / 90, about 67.3. A total of 0 must give a full bar
    // instead of a division by zero, and 120 to go out of 90 must stop at 0 instead of turning
    // negative.
    const TCase cases[] = {
        {"rounds, left-handed", 0, true, 0.0f, 0, 0, -1.0f, 0.0f,
         20.0f + vdl::GR4::HUDLayoutFor(false).rounds.grenades.offset[1].x},
        {"heat 0.75 turns red", 2, false, 0.75f, 0, 0, 75.75f, 0.5f, -1.0f},
        {"a reload of no length is a full bar", 1, false, 0.0f, 0, 0, 101.0f, 1.0f, -1.0f},
        {"a third of the reload to go", 1, false, 0.0f, 30, 90, 101.0f * 60.0f / 90.0f, 1.0f, -1.0f},
        {"more to go than the length", 1, false, 0.0f, 120, 90, 0.0f, 1.0f, -1.0f},
    };
    for (const TCase& c : cases) {
        hud.ClearBatches();
        hud.PlayerState().mAmmoDisplayKind = c.kind;
        hud.mControls.mLeftHanded = c.left;
        hud.PlayerState().mHeat = c.heat;
        hud.PlayerState().mChargeRemaining = c.remaining;
        hud.PlayerState().mChargeTotal = c.total;
        // Puts the rounds display at a known place, so the grenade's position can be worked out as
        // 20 plus the left-handed offset, the entry at index 1.
        hud.mControls.mLayoutPos[16] = GVec2<int>(20, 200);
        hud.mPanels.RenderAmmo(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons(), hud.GetPlayerInput());
        if (c.barWidth >= 0.0f) {
            const std::vector<TSpriteDraw> bar = OfTexture(hud.mRegistry.mSprites[15].mDesc);
            ASSERT_EQ(bar.size(), 1u) << c.what;
            EXPECT_NEAR(Size(bar[0]).x, c.barWidth, 1e-3) << c.what;
            EXPECT_FLOAT_EQ(bar[0].mColor.y, c.barGreen) << c.what;
        }
        if (c.grenadeX >= 0.0f) {
            const std::vector<TSpriteDraw> grenade = Of(37);
            ASSERT_EQ(grenade.size(), 1u) << c.what;
            EXPECT_EQ(grenade[0].mPosition.x, c.grenadeX) << c.what << ": left-aligned at its left-handed place";
        }
    }
    // The swap area goes to the input when it changes, and not for a kind
    // that draws nothing.
    mInput.mSwapPositionCalls = 0;
    hud.PlayerState().mAmmoDisplayKind = 0;
    hud.mPanels.RenderAmmo(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons(), hud.GetPlayerInput());
    // The same state a second time yields the same area, so the input must not be told again; the
    // count stays at 1 after both calls.
    hud.mPanels.RenderAmmo(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons(), hud.GetPlayerInput());
    EXPECT_EQ(mInput.mSwapPositionCalls, 1);
    // Kept to show that a kind which draws nothing leaves the area as it was, with no further call
    // to the input.
    const GVec2<int> area = hud.mPanels.mSwapAreaPos;
    hud.PlayerState().mAmmoDisplayKind = 7;
    hud.ClearBatches();
    hud.mPanels.RenderAmmo(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons(), hud.GetPlayerInput());
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(hud.mPanels.mSwapAreaPos.x, area.x);
    EXPECT_EQ(mInput.mSwapPositionCalls, 1);
}

// The packaged layouts' rounds display, with the rifle's picture and full
// counts, in every layout set, docked and not: each of its quads wholly on the
// screen and clear of the pause button; its swap area on the screen too.
TEST_F(HUDDraw, TheRoundsDisplayLiesOnTheScreenInEveryLayout) {
    // Four switches give 16 layouts, each on a new HUD. A position changed in a packaged layout
    // therefore fails here with the name of the layout in the trace.
    for (const bool ipad : {false, true}) {
        const float width = ipad ? 1024.0f : 480.0f, height = ipad ? 768.0f : 320.0f;
        for (const float left : {0.0f, 1.0f}) {
            for (const float bottom : {0.0f, 1.0f}) {
                for (const float docked : {0.0f, 1.0f}) {
                    SCOPED_TRACE(std::string(ipad ? "tablet" : "phone") + (left > 0 ? " left" : " right") +
                                 (bottom > 0 ? " bottom" : "") + (docked > 0 ? " docked" : ""));
                    CHUD& hud = ReadyOnLayout(ipad, left, bottom, docked);
                    ASSERT_GE(hud.PlayerState().mWeaponIcons[0], 0);
                    // The counts use the full number of digits the display has room for: three for
                    // the clip, three for the spare rounds and two for the grenades. Smaller
                    // numbers are padded, so they take the same number of quads.
                    hud.PlayerState().mClipRounds = 30;
                    hud.PlayerState().mSpareRounds = 888;
                    hud.PlayerState().mClipSize = 30;
                    hud.PlayerState().mGrenades = 88;
                    hud.PlayerState().mSwapArrows = true;
                    hud.ClearBatches();
                    hud.mPanels.RenderAmmo(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons(), hud.GetPlayerInput());
                    const std::vector<TSpriteDraw> draws = Draws();
                    // (The tablet's background,) picture, two arrows, separator, 3 + 3
                    // digits, grenade, 2 digits.
                    ASSERT_EQ(draws.size(), ipad ? 14u : 13u);
                    // The pause button is sprite 13 at layout place 0. Its rectangle is taken from
                    // the layout, since this test draws the rounds display alone.
                    const gfxGuiSpriteDesc& pause = hud.mRegistry.mSprites[13].mDesc;
                    const float px = float(hud.mControls.mLayoutPos[0].x), py = float(hud.mControls.mLayoutPos[0].y);
                    for (size_t i = 0; i < draws.size(); ++i) {
                        const TBox b = Bounds(draws[i]);
                        const float x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
                        EXPECT_TRUE(x0 >= 0.0f && y0 >= 0.0f && x1 <= width && y1 <= height)
                            << "draw " << i << " from " << x0 << ", " << y0 << " to " << x1 << ", " << y1;
                        // Two rectangles are apart when one lies wholly to the left, right, above
                        // or below the other; touching edges are allowed.
                        EXPECT_TRUE(x1 <= px || x0 >= px + pause.mWidth || y1 <= py || y0 >= py + pause.mHeight)
                            << "draw " << i << " from " << x0 << ", " << y0 << " over the pause button";
                    }
                    // The area the input last received from the HUD, meaning the one that reacts
                    // to a finger, and not a value read from the layout.
                    const GVec2<int> at = mInput.mSwapPosition, size = mInput.mSwapSize;
                    EXPECT_GT(size.x, 0);
                    EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.x <= int(width) && at.y + size.y <= int(height))
                        << "swap area " << at.x << ", " << at.y << " size " << size.x << ", " << size.y;
                }
            }
        }
    }
}

// Every control the packaged layouts place and the HUD draws at that place,
// in every layout set, docked and not, drawn by a whole frame: its sprite
// shows, on the screen; left-handed it is its right-handed sprite mirrored,
// as its touch box is (the drawn box mirrored, not its corner); on either
// screen and hand it lies over the centre of the touch box a finger presses
// for it (the leave buttons' boxes for the picture drawn at "Leave"; the
// fire-special-weapon button, control 13, drawn at the pick-up button's
// place, control 12, has its own box there too).
// On the iPad the rounds display draws the grenades and the special weapon's
// ammunition at their own controls' places: in the packaged layouts, both
// hands, docked or not, centred or at the bottom, each sprite stands in the
// band under the display's counts (its top below the clip's and the spare
// rounds' digits) and beside it (the left-handed row mirrored), not out in
// the screen.
TEST_F(HUDDraw, TheTabletsGrenadesAndSpecialAmmoStandUnderTheRoundsDisplay) {
    // A whole frame is drawn for each of the eight tablet layouts, because the grenades and the
    // special ammunition take their places from controls 5 and 4 and not from the rounds display's
    // own offsets.
    for (const float left : {0.0f, 1.0f}) {
        for (const float bottom : {0.0f, 1.0f}) {
            for (const float docked : {0.0f, 1.0f}) {
                SCOPED_TRACE(std::string(left > 0 ? "left" : "right") + (bottom > 0 ? " bottom" : " centred") +
                             (docked > 0 ? " docked" : ""));
                CHUD& hud = ReadyOnLayout(true, left, bottom, docked);
                hud.PlayerState().mClipRounds = hud.PlayerState().mClipSize = 30;
                hud.PlayerState().mGrenades = 3;
                // Sprite 30 becomes the special weapon's picture, so it can be found by number in
                // the loop below.
                hud.PlayerState().mSpecialWeaponIcon = 30;
                hud.mLastRenderTime = krt::time::GetCurrentMili();
                hud.Render(false, false);
                const GVec2<int> rounds = hud.mControls.mLayoutPos[16];
                // The clip's and the spare rounds' digits: the display's first
                // row of its small font.
                const std::vector<TSpriteDraw> digits = OfTexture(hud.Batch().mDigits[1][0]);
                ASSERT_FALSE(digits.empty());
                float countsBottom = 0.0f;
                for (const TSpriteDraw& digit : digits) {
                    // Only digits level with the first one found count. The grenade count uses
                    // digits too, and including that lower row would move the limit down to the
                    // very sprites being checked.
                    if (Bounds(digit).y0 == Bounds(digits[0]).y0) countsBottom = std::max(countsBottom, Bounds(digit).y1);
                }
                for (const int32_t sprite : {37, 30}) {
                    SCOPED_TRACE(sprite);
                    const std::vector<TSpriteDraw> draws = Of(sprite);
                    ASSERT_EQ(draws.size(), 1u);
                    const TBox b = Bounds(draws[0]);
                    EXPECT_GE(b.y0, countsBottom) << "under the counts";
                    // A deliberately wide limit: it does not fix the exact place but catches a
                    // sprite that has landed far away from the display on the 1024 wide screen.
                    EXPECT_LT(std::fabs(b.x0 - float(rounds.x)), 320.0f) << "beside the display at " << rounds.x;
                }
            }
        }
    }
}

TEST_F(HUDDraw, EveryControlIsDrawnOnTheScreenOverItsTouchBox) {
    // Links a layout control to the sprite drawn for it and to the control whose touch box has to
    // lie under that sprite. The two differ for the leave picture.
    struct TControl {
        int32_t index, sprite;
        int32_t touch;  // the control whose box a finger presses; -1 none
        bool tabletOnly;
    };
    // The leave picture, sprite 2, appears twice because both boxes 6 and 7 must have their
    // centres under it. Sprite 21 is checked against box 12 and box 13 in the same way. Rows with
    // touch -1 are pictures that no finger presses, so they are checked for place and size alone.
    const TControl controls[] = {
        {0, 13, 0, false},   {1, 3, 1, false},    {8, 0, 8, false},    {11, 33, 11, false},
        {12, 21, 12, false}, {14, 24, 14, false}, {5, 37, 5, true},    {4, 30, 4, true},
        {15, 2, 6, false},   {15, 2, 7, false},   {23, 49, 23, false}, {24, 44, -1, false},
        {22, 50, -1, false}, {13, 21, 13, false},
    };
    const int32_t method = 2;
    // Control method 2 keeps the stick and the fire button on the screen at the same time. It is
    // set before the HUDs are made, because ReadyOnLayout() is where they read the settings.
    SetReal("control_method", float(method));
    for (const bool ipad : {false, true}) {
        const float width = ipad ? 1024.0f : 480.0f, height = ipad ? 768.0f : 320.0f;
        for (const float bottom : {0.0f, 1.0f}) {
            for (const float docked : {0.0f, 1.0f}) {
                // The boxes found in the right-handed pass, by row of the table. The loop below
                // must take the right hand first, as the left-handed pass compares itself with
                // these values.
                TBox right[sizeof controls / sizeof controls[0]] = {};
                for (const float left : {0.0f, 1.0f}) {
                    const std::string set = std::string(ipad ? "tablet" : "phone") + (left > 0 ? " left" : " right") +
                                            (bottom > 0 ? " bottom" : "") + (docked > 0 ? " docked" : "");
                    CHUD& hud = ReadyOnLayout(ipad, left, bottom, docked);
                    // From here to the message, the state is filled so that every control of the
                    // table shows in a single frame. A control added to the table also needs its
                    // condition met here, or its draw count will be 0.
                    hud.PlayerState().mClipRounds = hud.PlayerState().mClipSize = 30;
                    hud.PlayerState().mSpecialWeaponIcon = 30;
                    hud.Icons().mCrouchButton = 1;
                    hud.PlayerState().mAimVisible = true;
                    hud.Icons().mFireSpecialWeaponIcon = CHUDIcons::eIconFireSpecialWeapon;
                    hud.Icons().mLeaveVehicleIcon = CHUDIcons::eIconLeaveVehicle;
                    hud.Icons().mKnifeState = 3;
                    // Halfway through its time the checkpoint sign is away from the fades at both
                    // ends.
                    hud.Icons().mCheckPointTicks = CHECKPOINT_TICKS / 2;
                    // A message that can be tapped away brings up the skip button, which the table
                    // lists as control 23.
                    hud.Messages().Add(true, TName("Objective_Accomplished"), 0, CHUDMessages::eMessageObjective, 0);
                    hud.mLastRenderTime = krt::time::GetCurrentMili();
                    hud.Render(false, false);
                    for (size_t i = 0; i < sizeof controls / sizeof controls[0]; ++i) {
                        const TControl& c = controls[i];
                        if (c.tabletOnly && !ipad) {
                            continue;
                        }
                        SCOPED_TRACE(set + ", control " + std::to_string(c.index));
                        const std::vector<TSpriteDraw> draws = Of(c.sprite);
                        // Exactly one draw: a second copy of the same sprite would make it unclear
                        // which of them the box belongs to.
                        ASSERT_EQ(draws.size(), 1u);
                        const TBox b = Bounds(draws[0]);
                        const std::string drawn = "drawn from " + std::to_string(b.x0) + ", " + std::to_string(b.y0) +
                                                  " to " + std::to_string(b.x1) + ", " + std::to_string(b.y1);
                        EXPECT_TRUE(b.x0 >= 0.0f && b.y0 >= 0.0f && b.x1 <= width && b.y1 <= height) << drawn;
                        // A sprite squeezed to nothing would still lie on the screen, so a minimum
                        // of 16 units each way makes sure that there is something to see.
                        EXPECT_GE(b.x1 - b.x0, 16.0f) << drawn << ": shown";
                        EXPECT_GE(b.y1 - b.y0, 16.0f) << drawn << ": shown";
                        if (left > 0) {
                            // Mirroring swaps the two sides: on the 480 wide phone a box from 400
                            // to 464 becomes one from 16 to 80. Mirroring just the left corner
                            // would be wrong by the sprite's width. The horizontal check allows
                            // one unit for rounding; the height must not change at all.
                            EXPECT_NEAR(b.x0, width - right[i].x1, 1.0f) << drawn << ": the right hand's mirrored";
                            EXPECT_NEAR(b.x1, width - right[i].x0, 1.0f) << drawn;
                            EXPECT_EQ(b.y0, right[i].y0) << drawn;
                        } else {
                            right[i] = b;
                        }
                        if (c.touch < 0) {
                            continue;
                        }
                        // The touch box is read from the layout entry with the same parsing
                        // functions that the input code declares, so the test does not keep a
                        // second copy of the coordinates.
                        const res::CResLock entry = hud.GetLayoutInfo(c.touch);
                        GVec2<int> min, max, centre;
                        // The movement stick has an entry format of its own, with an explicit
                        // centre; the other controls have a plain rectangle whose centre is
                        // computed.
                        if (c.touch == 14) {
                            TMovementStick stick;
                            ParseMovementStick(entry, stick, method);
                            min = stick.mMin;
                            max = stick.mMax;
                            centre = stick.mCentre;
                        } else {
                            ReadControlRect(GetControlDictionary(entry, method), min, max);
                            centre = GVec2<int>((min.x + max.x) / 2, (min.y + max.y) / 2);
                        }
                        if (min.x == max.x && docked > 0 && c.touch == 12) {
                            continue;  // The docked pick-up icon has no touch box.
                        }
                        ASSERT_LT(min.x, max.x) << "a touch box";
                        // The centre of the touch box is enough. The box may be larger than the
                        // picture or shifted a little, but a finger aimed at its middle must land
                        // on the picture.
                        EXPECT_TRUE(float(centre.x) >= b.x0 && float(centre.x) <= b.x1 && float(centre.y) >= b.y0 &&
                                    float(centre.y) <= b.y1)
                            << drawn << ", touch box from " << min.x << ", " << min.y << " to " << max.x << ", "
                            << max.y;
                    }
                }
            }
        }
    }
}

// Checks the scope through its opening and closing and the place of each crosshair kind. Both are
// rendered directly, so neither the clock nor the rest of the HUD has any influence.
TEST_F(HUDDraw, ScopeAndCrosshair) {
    CHUD& hud = Ready();
    hud.Icons().mScopeSprite = 11;
    // The scope frame is centred as a picture of 200 x 150, which the position checks below depend
    // on.
    hud.Icons().mScopeOffset = V2(200.0f, 150.0f);
    struct TCase {
        const char* what;
        int32_t state, ticks;
        bool flag;
        size_t frames, rects;
        float blackAlpha;
    };
    // The ticks are those left out of 6. Sliding in, the black is at 1 - 6 / 6 = 0 and then 1 - 3
    // / 6 = 0.5, with no frame yet; when the frame appears the black is full. A moving scope has
    // five rectangles and an open one four. Without the flag there are none, so the alpha in that
    // row is not compared.
    const TCase cases[] = {
        {"sliding in, not yet moved", 1, 6, true, 0, 5, 0.0f},
        {"sliding in, half the ticks", 1, 3, true, 0, 5, 0.5f},
        {"sliding in, one tick left", 1, 1, true, 1, 5, 1.0f},
        {"open", 3, 0, true, 1, 4, 1.0f},
        {"open without the black-out", 3, 0, false, 1, 0, 0.0f},
        {"sliding out, most of it", 2, 5, true, 1, 5, 1.0f},
    };
    for (const TCase& c : cases) {
        hud.ClearBatches();
        hud.Icons().mScopeState = c.state;
        hud.Icons().mScopeTicks = c.ticks;
        // Both directions get the same length, so a row needs no more than the ticks left.
        hud.Icons().mScopeTicksIn = hud.Icons().mScopeTicksOut = 6;
        hud.Icons().mScopeFlag = c.flag;
        CHUDCrosshair::RenderScope(CHUDProbe::Painter(hud), hud.Icons());
        EXPECT_EQ(Of(11).size(), c.frames) << c.what;
        const std::vector<TSpriteDraw> rects = White();
        EXPECT_EQ(rects.size(), c.rects) << c.what;
        if (!rects.empty()) {
            EXPECT_NEAR(rects[0].mColor.w, c.blackAlpha, 1e-6) << c.what;
        }
        if (c.state == 3 && c.flag) {
            EXPECT_FLOAT_EQ(Of(11)[0].mPosition.x, 140.0f) << "centred: (480 - 200) / 2";
            EXPECT_FLOAT_EQ(Of(11)[0].mPosition.y, 85.0f) << "centred: (320 - 150) / 2";
        }
    }
    struct TReticle {
        int32_t kind;
        bool hit;
        int32_t sprite;
        float x, y;
    };
    // On the 480 x 320 phone the centre is (240, 160). Kinds 1 and 2 are placed by their corner,
    // 16 and 32 before the centre, while kinds 3 and 4 are placed at the centre itself. Kind 7 has
    // no crosshair of its own, yet a hit still draws the hit mark there.
    const TReticle reticles[] = {
        {1, false, 6, 224.0f, 144.0f}, {2, false, 7, 208.0f, 128.0f}, {3, false, 8, 240.0f, 160.0f},
        {4, false, 9, 240.0f, 160.0f}, {7, false, -1, 0.0f, 0.0f},     {7, true, 39, 240.0f, 160.0f},
    };
    for (const TReticle& r : reticles) {
        hud.ClearBatches();
        hud.PlayerState().mCrosshairKind = r.kind;
        hud.PlayerState().mTargetHit = r.hit;
        // Spread 1 and no noise keep the crosshair still, so its position can be compared exactly.
        hud.mCrosshair.mScale = 1.0f;
        hud.mCrosshair.mNoise = 0.0f;
        hud.mCrosshair.Render(CHUDProbe::Painter(hud), hud.PlayerState());
        if (r.sprite < 0) {
            EXPECT_TRUE(Draws().empty()) << r.kind;
            continue;
        }
        ASSERT_EQ(Of(r.sprite).size(), 1u) << r.kind;
        EXPECT_EQ(Of(r.sprite)[0].mPosition.x, r.x) << r.kind;
        EXPECT_EQ(Of(r.sprite)[0].mPosition.y, r.y) << r.kind;
    }
}

// The packaged reticle that widens (kind 1) is drawn centred on the screen's
// centre, where the shots go, at every spread, on the phone and the iPad.
TEST_F(HUDDraw, ThePackagedWideningReticleStaysCentred) {
    for (const bool ipad : {false, true}) {
        CHUD& hud = Ready(ipad);
        // Values below, at and above the normal spread, giving widths of 12.8, 32 and 41.6. A
        // crosshair that grew from its corner would be centred at spread 1 and drift away at the
        // other two.
        for (const float spread : {0.4f, 1.0f, 1.3f}) {
            SCOPED_TRACE(std::string(ipad ? "iPad" : "phone") + " spread " + std::to_string(spread));
            hud.ClearBatches();
            hud.PlayerState().mCrosshairVisible = true;
            hud.PlayerState().mCrosshairKind = 1;
            hud.PlayerState().mTargetHit = false;
            hud.mCrosshair.mScale = spread;
            hud.mCrosshair.mNoise = 0.0f;
            hud.mCrosshair.Render(CHUDProbe::Painter(hud), hud.PlayerState());
            ASSERT_EQ(Of(6).size(), 1u);
            // The centre is computed from the corners drawn and not from the sprite's position, so
            // it holds whichever alignment the crosshair uses.
            const TBox b = Bounds(Of(6)[0]);
            EXPECT_NEAR((b.x0 + b.x1) / 2.0f, CHUDProbe(hud).ScreenCenter().x, 0.5f);
            EXPECT_NEAR((b.y0 + b.y1) / 2.0f, CHUDProbe(hud).ScreenCenter().y, 0.5f);
            EXPECT_NEAR(b.x1 - b.x0, 32.0f * spread, 0.5f) << "32 units at the spread";
        }
    }
}

// Checks the markers that point into the world: objectives on and off the screen, damage marks
// around the centre, and the fading frame of the death zone.
TEST_F(HUDDraw, WorldMarkers) {
    CHUD& hud = Ready();
    // With this camera the screen position can be worked out by hand: x is 240 + 240 * x / z and y
    // is 160 - 160 * y / z, so (0.5, 0.5, 1) lands on (360, 80).
    hud.Markers().SetCamera(IdentityCamera());
    hud.Markers().SetObjectiveVisibilityDistance(25.0f);
    struct TMarker {
        const char* what;
        GVec3<float> position;
        uint32_t distance;
        bool arrow;
        float x, y, alpha;
    };
    // The alpha falls with distance: 1 - 5 / 25 = 0.8, and 0 at the limit of 25, where the mark is
    // still recorded. A point right of the screen is held at the edge, 480 - 32 = 448, and gets an
    // arrow. In the last row x = 0 selects the separate check of the arrow for a point behind the
    // camera.
    const TMarker markers[] = {
        {"on screen", GVec3<float>(0.5f, 0.5f, 1.0f), 5, false, 360.0f, 80.0f, 0.8f},
        {"at the visibility distance", GVec3<float>(0.0f, 0.0f, 1.0f), 25, false, 240.0f, 160.0f, 0.0f},
        {"right of the screen", GVec3<float>(3.0f, 0.0f, 1.0f), 0, true, 448.0f, 160.0f, 1.0f},
        {"behind", GVec3<float>(0.5f, 0.5f, -1.0f), 0, true, 0.0f, 0.0f, 1.0f},
    };
    for (const TMarker& m : markers) {
        hud.ClearBatches();
        hud.Markers().mObjectiveMarkers.clear();
        hud.Markers().AddObjectiveMarker(TName("goal"), m.position, true);
        // The distance is written directly, so the alpha does not depend on where a player stands.
        hud.Markers().mObjectiveMarkers[0].mDistance = m.distance;
        hud.Markers().RenderObjectiveMarkers(CHUDProbe::Painter(hud));
        ASSERT_EQ(Of(18).size(), m.arrow ? 1u : 0u) << m.what;
        ASSERT_EQ(Of(19).size(), 1u) << m.what;
        const TSpriteDraw mark = Of(19)[0];
        EXPECT_NEAR(mark.mColor.w, m.alpha, 1e-6) << m.what;
        if (m.x > 0.0f) {
            EXPECT_NEAR(mark.mPosition.x, m.x, 1e-3) << m.what;
            EXPECT_NEAR(mark.mPosition.y, m.y, 1e-3) << m.what;
        } else {
            // x / z flips the side and the negation flips it back.
            EXPECT_EQ(Of(18)[0].mPosition.y, 320.0f) << m.what << ": the bottom edge";
            // The point has x / z = 0.5 / -1 = -0.5; negated it is 0.5, which gives 240 + 120 =
            // 360. Without the negation the arrow would point to the wrong side, at 120.
            EXPECT_EQ(Of(18)[0].mPosition.x, 360.0f) << m.what;
        }
    }
    // The marker left from the last row lies behind the camera, so this also shows that a marker
    // without its diamond draws no arrow.
    hud.Markers().mObjectiveMarkers[0].mShowDiamond = false;
    hud.ClearBatches();
    hud.Markers().RenderObjectiveMarkers(CHUDProbe::Painter(hud));
    EXPECT_TRUE(Draws().empty());

    // Damage marks: straight above the centre for angle 0.
    hud.ClearBatches();
    // The two marks differ just in their second value, 0 and 666. One quad is expected from both
    // together, the opaque one 64 above the centre: 160 - 64 = 96.
    hud.Markers().mDamageMarks.push_back(CHUDMarkers::TDamageMark{GVec3<float>(0, 0, 0), 0.0f, 62});
    hud.Markers().mDamageMarks.push_back(CHUDMarkers::TDamageMark{GVec3<float>(0, 0, 0), 666.0f, 62});
    hud.Markers().RenderDamageMarks(CHUDProbe::Painter(hud));
    ASSERT_EQ(Of(17).size(), 1u);
    EXPECT_FLOAT_EQ(Of(17)[0].mPosition.x, 240.0f);
    EXPECT_FLOAT_EQ(Of(17)[0].mPosition.y, 96.0f);
    EXPECT_FLOAT_EQ(Of(17)[0].mColor.w, 1.0f);

    // Leaving the death zone fades the frame out over ten frames.
    hud.PlayerState().mDeathZoneValue = -1.0f;
    hud.mWarnings.mDeathZoneLevel = 1.0f;
    int frames = 0;
    // The limit of 20 ends the loop even if the frame never fades, so a failure shows as a wrong
    // count and not as a test that hangs.
    for (; frames < 20; ++frames) {
        hud.ClearBatches();
        hud.mWarnings.RenderDeathZone(CHUDProbe::Painter(hud), hud.PlayerState(), CHUDProbe::Texts(hud));
        if (Of(40).empty()) {
            break;
        }
    }
    // The level is reduced before it is drawn, so the frames show 0.9 down to 0.1, which is nine;
    // the tenth reaches 0 and draws nothing.
    EXPECT_EQ(frames, 9) << "1.0 less 0.1 a frame is drawn while above 0";
}

// Checks how a grenade's marker blinks faster as the fuse burns, when it is withheld, and that the
// input is then told to forget that grenade. A real level supplies the entity, because the marker
// reads the position and the fuse from it.
TEST_F(HUDDraw, GrenadeMarkers) {
    CHUD& hud = Ready();
    hud.Markers().SetCamera(IdentityCamera());
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
        "  { .name grenade .type enemy .position <0. 0. 1.> .geometry { .radius 0.1 .height 0.2 } } ] }");
    const CEntity grenade = level.GetEntities().Find(TName("grenade"));
    ASSERT_TRUE(grenade);
    // The grenade is set straight ahead of the identity camera at depth 1, so its marker starts
    // out in the middle of the screen.
    grenade.GetState().SetPhyPosQuat(GPosQuat<float>(GVec3<float>(0.0f, 0.0f, 1.0f), GPosQuat<float>().mQuat));
    // The pointer is kept so that each case can set the ticks left and the fuse length on the same
    // controller.
    CProjectileController* controller = new CProjectileController();
    grenade.GetImpl()->SetController(controller);
    const uint32_t id = grenade.GetId();
    struct TCase {
        const char* what;
        uint32_t ticksLeft, fuse;
        bool byPlayer;
        float age, distanceSq;
        uint32_t period;
        bool drawn;
    };
    // The period runs from 300 down to 100 with the share of the fuse left: 100 + 200 * 30 / 60 =
    // 200. A fuse of 0 ticks must give 100 without a division by zero. A squared distance of 30 is
    // outside the squared radius of 25. The player's own grenade is withheld at an age of 100,
    // where the other rows use 1000.
    const TCase cases[] = {
        {"a fresh fuse blinks slowest", 60, 60, false, 1000.0f, 1.0f, 300, true},
        {"half burnt", 30, 60, false, 1000.0f, 1.0f, 200, true},
        {"burnt out", 0, 60, false, 1000.0f, 1.0f, 100, true},
        {"a contact fuse of no ticks blinks fastest", 0, 0, false, 1000.0f, 1.0f, 100, true},
        {"the player's own, just thrown", 60, 60, true, 100.0f, 1.0f, 0, false},
        {"outside its danger radius", 60, 60, false, 1000.0f, 30.0f, 0, false},
    };
    for (const TCase& c : cases) {
        hud.ClearBatches();
        hud.Markers().mGrenadeMarkers.clear();
        // The list lives in the fixture's input, so an entry from the previous case would
        // otherwise be counted again.
        mInput.mInvalidatedGrenades.clear();
        hud.Markers().AddGrenadeMarker(grenade, 5.0f, c.byPlayer);
        ASSERT_EQ(hud.Markers().mGrenadeMarkers.size(), 1u) << c.what;
        CHUDMarkers::TGrenadeMarker& marker = hud.Markers().mGrenadeMarkers[0];
        // Age, distance and radius are overwritten after the marker is added, so the outcome
        // depends on the row and not on the level's positions.
        marker.mAge = c.age;
        marker.mDistanceSq = c.distanceSq;
        marker.mDangerRadiusSq = 25.0f;
        controller->mTicksLeft = c.ticksLeft;
        controller->mFuseTicks = c.fuse;
        hud.Markers().RenderGrenadeMarkers(CHUDProbe::Painter(hud), hud.GetPlayerInput(), 33);
        if (c.drawn) {
            EXPECT_EQ(marker.mBlink.mPeriod, c.period) << c.what;
            // Half of the period is checked too, since the blink keeps it as a value of its own
            // that must follow when the period changes.
            EXPECT_EQ(marker.mBlink.mHalf, c.period / 2) << c.what;
            EXPECT_EQ(Of(27).size(), 1u) << c.what;
            EXPECT_TRUE(mInput.mInvalidatedGrenades.empty()) << c.what;
        } else {
            EXPECT_TRUE(Draws().empty()) << c.what;
            // A marker that is not shown must be reported once, with the grenade's own id, so that
            // the input can drop what it holds for it.
            ASSERT_EQ(mInput.mInvalidatedGrenades.size(), 1u) << c.what;
            EXPECT_EQ(mInput.mInvalidatedGrenades[0], id) << c.what;
        }
    }
    // An off-screen grenade's marker is pulled 32 pixels in from the edge.
    hud.ClearBatches();
    // The last case left the grenade outside its radius; without this it would be withheld again
    // and nothing would be drawn.
    hud.Markers().mGrenadeMarkers[0].mDistanceSq = 1.0f;
    // At depth 1 an x of 5 is far beyond the right edge, which lies at 1.
    grenade.GetState().SetPhyPosQuat(GPosQuat<float>(GVec3<float>(5.0f, 0.0f, 1.0f), GPosQuat<float>().mQuat));
    hud.Markers().RenderGrenadeMarkers(CHUDProbe::Painter(hud), hud.GetPlayerInput(), 33);
    ASSERT_EQ(Of(29).size(), 1u);
    EXPECT_FLOAT_EQ(Of(29)[0].mPosition.x, 480.0f) << "the arrow at the edge";
    ASSERT_EQ(Of(27).size(), 1u);
    EXPECT_FLOAT_EQ(Of(27)[0].mPosition.x, 448.0f);
    // Leaves no marker for the level's grenade in the HUD when the test ends.
    hud.Markers().mGrenadeMarkers.clear();
}

// Checks the message panels by counting bullets, texts, icons and box pieces for several mixes of
// messages, then the spacing of the lines and the kill feed. Most messages share one rendered
// text, so a single texture lookup counts them.
TEST_F(HUDDraw, MessagePanels) {
    CHUD& hud = Ready();
    hud.LoadLevel(gfxScnGrp(), nullptr);
    THUDTextSprite line, wrapped;
    CHUDProbe::Texts(hud).Create(&line, 5, "Reach the gate", GVec2<int>(420, 64));
    ASSERT_TRUE(line.mDesc.mTexture);
    // The line entries end with a closing one: a text on one line counts one.
    EXPECT_EQ(line.mExtraLines, 1);
    // The same kind of text in a box 150 wide has to wrap, and its line count goes from 1 to 2.
    CHUDProbe::Texts(hud).Create(&wrapped, 5, "Reach the gate in the middle of the arena", GVec2<int>(150, 64));
    EXPECT_EQ(wrapped.mExtraLines, 2);
    // Makes a message from the shared text with a chosen line height. The text is copied first, so
    // changing the height does not affect the others.
    const auto message = [&](CHUDMessages::EMessage kind, uint32_t value, int32_t lineHeight, bool tap) {
        CHUDMessages::TMessage m;
        m.mText = line;
        m.mText.mLineHeight = lineHeight;
        m.mKind = kind;
        m.mValue = value;
        m.mTapToClose = tap;
        return m;
    };
    // Taken from the registry after Ready() has shifted it, so OfTexture() finds this icon when it
    // is drawn.
    const gfxGuiSpriteDesc info = hud.Sprites().Desc(38);
    const THUDTextSprite& done = CHUDProbe::Texts(hud).mObjectiveAccomplished;
    ASSERT_EQ(done.mExtraLines, 1) << "the accomplished text takes one line";
    // A line takes at least 24 units however small its text is; the completed objective's extra
    // line follows the same rule.
    const float accomplished = float(std::max(done.mLineHeight, 24));
    struct TCase {
        const char* what;
        std::vector<CHUDMessages::EMessage> kinds;
        bool objectiveShown;
        bool tap;
        size_t bullets, texts, icons;
        float boxHeight;  // 0: no box
    };
    // A completed objective adds the accomplished text under its line and ends the list there, so
    // the third message is not drawn. The box is then 24 for the first line, the height of the
    // accomplished text and 16 of margin. Once the objectives have been shown, just the completed
    // one remains. Ally lines and notices have an icon and no box.
    const TCase cases[] = {
        {"no messages", {}, false, false, 0, 0, 0, 0.0f},
        {"a completed objective hides the rest", {CHUDMessages::eMessageObjective, CHUDMessages::eMessageObjectiveCompleted,
                                                  CHUDMessages::eMessageObjective}, false, false, 2, 2, 0, 24.0f + accomplished + 16.0f},
        {"only the completed while shown", {CHUDMessages::eMessageObjective, CHUDMessages::eMessageObjectiveCompleted}, true, false,
         1, 1, 0, accomplished + 16.0f},
        {"two ally lines: the first", {CHUDMessages::eMessageAlly, CHUDMessages::eMessageAlly}, false, true, 0, 1, 1, 0.0f},
        {"two notices: both, one icon", {CHUDMessages::eMessageInfo, CHUDMessages::eMessageInfo}, false, false, 0, 2, 1, 0.0f},
    };
    for (const TCase& c : cases) {
        hud.ClearBatches();
        hud.Messages().mList.clear();
        hud.Messages().mObjectiveShown = c.objectiveShown;
        for (const CHUDMessages::EMessage kind : c.kinds) {
            hud.Messages().mList.push_back(message(kind, 1, 10, c.tap));
            hud.Messages().mList.back().mIcon = info;
        }
        hud.RenderMessages();
        EXPECT_EQ(Of(19).size(), c.bullets) << c.what;
        // The accomplished text has a texture of its own, so one is taken off the expected count
        // in rows where the second message is the completed one. The size is tested first because
        // a row may hold no messages.
        EXPECT_EQ(OfTexture(line.mDesc).size(), c.texts - (c.kinds.size() > 1 && c.kinds[1] == CHUDMessages::eMessageObjectiveCompleted ? 1 : 0))
            << c.what;
        EXPECT_EQ(OfTexture(info).size(), c.icons) << c.what;
        EXPECT_EQ(Of(49).size(), c.tap ? 1u : 0u) << c.what << ": the skip button";
        const std::vector<TSpriteDraw> box = White();
        if (c.boxHeight > 0.0f) {
            ASSERT_EQ(box.size(), 5u) << c.what;
            // The height is measured from the top edge's y to the foot of the left edge, plus 1
            // for the bottom edge that the left one stops short of.
            EXPECT_FLOAT_EQ(box[2].mPosition.y + Size(box[2]).y + 1.0f - box[0].mPosition.y, c.boxHeight)
                << c.what << ": a line of height 10 takes 24";
            EXPECT_EQ(box[0].mPosition.y, 95.0f) << c.what;
        } else {
            EXPECT_TRUE(box.empty()) << c.what;
        }
    }
    // The second objective line is indented by its depth and 24 lower.
    hud.ClearBatches();
    hud.Messages().mList.clear();
    hud.Messages().mObjectiveShown = false;
    hud.Messages().mList.push_back(message(CHUDMessages::eMessageObjective, 0, 10, false));
    hud.Messages().mList.push_back(message(CHUDMessages::eMessageObjective, 2, 10, false));
    hud.RenderMessages();
    const std::vector<TSpriteDraw> texts = OfTexture(line.mDesc);
    ASSERT_EQ(texts.size(), 2u);
    // The message's value is its depth: from 0 to 2 the text moves 20 to the right, 10 for each
    // level.
    EXPECT_FLOAT_EQ(texts[1].mPosition.x - texts[0].mPosition.x, 20.0f);
    EXPECT_FLOAT_EQ(texts[1].mPosition.y - texts[0].mPosition.y, 24.0f);
    // A text on two lines takes 48, and the next line comes below both.
    hud.ClearBatches();
    hud.Messages().mList.clear();
    hud.Messages().mList.push_back(message(CHUDMessages::eMessageObjective, 0, 10, false));
    hud.Messages().mList.back().mText = wrapped;
    hud.Messages().mList.push_back(message(CHUDMessages::eMessageObjective, 0, 10, false));
    hud.RenderMessages();
    ASSERT_EQ(OfTexture(wrapped.mDesc).size(), 1u);
    ASSERT_EQ(OfTexture(line.mDesc).size(), 1u);
    // The wrapped text takes two rows of at least 24 each, so the next line starts 48 or more
    // below it and not 24.
    EXPECT_FLOAT_EQ(OfTexture(line.mDesc)[0].mPosition.y - OfTexture(wrapped.mDesc)[0].mPosition.y,
                    float(2 * std::max(wrapped.mLineHeight, 24)));
    const std::vector<TSpriteDraw> panel = White();
    ASSERT_EQ(panel.size(), 5u);
    EXPECT_FLOAT_EQ(panel[2].mPosition.y + Size(panel[2]).y + 1.0f - panel[0].mPosition.y,
                    float(2 * std::max(wrapped.mLineHeight, 24) + 24 + 16));
    // The kill feed, left-handed, starts at 270.
    hud.ClearBatches();
    hud.Messages().mList.clear();
    hud.mControls.mLeftHanded = true;
    // Two kills, so that both the start of the feed and the distance of 20 between its rows can be
    // measured by the weapon icon, sprite 30.
    hud.Match().AddKill(TName("Ana"), TName("Ben"), 30);
    hud.Match().AddKill(TName("Cy"), TName("Dee"), 30);
    hud.RenderMessages();
    const std::vector<TSpriteDraw> names = OfTexture(hud.Match().mKills[0].mFirstName);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].mPosition.x, 270.0f);
    ASSERT_EQ(Of(30).size(), 2u);
    EXPECT_FLOAT_EQ(Of(30)[1].mPosition.y - Of(30)[0].mPosition.y, 20.0f);
}

// The objectives panel, centred at the top, leaves the aim and crouch
// buttons of the packaged layout clear (their 64-pixel sprites at their
// positions) while it lists any of the arena's sets of four objectives: the
// sweep with its two corners and the soldier, the two soldiers or the exit,
// in English and in French.
TEST_F(HUDDraw, TheObjectivesPanelLeavesTheAimAndCrouchButtonsClear) {
    CHUD& hud = Ready();
    hud.LoadLevel(gfxScnGrp(), nullptr);
    // The texts that the level can show, by language. The accents are written as escapes, so the
    // strings do not depend on the encoding of the source.
    const char* const sweep[2][3] = {
        {"Sweep the arena's corners", "Check the east corner", "Check the west corner"},
        {"Fouillez les coins de l'ar\u00e8ne", "V\u00e9rifiez le coin est", "V\u00e9rifiez le coin ouest"}};
    const char* const last[2][3] = {
        {"Take out the enemy soldier", "Take out the two soldiers behind the wall", "Reach the exit by the north wall"},
        {"\u00c9liminez le soldat ennemi", "\u00c9liminez les deux soldats derri\u00e8re le mur",
         "Gagnez la sortie pr\u00e8s du mur nord"}};
    // The two corner checks are indented under the sweep, which makes their lines start further
    // right and the panel wider.
    const uint32_t depths[4] = {0, 1, 1, 0};
    for (int language = 0; language < 2; ++language) {
        for (const char* fourth : last[language]) {
            SCOPED_TRACE(fourth);
            hud.ClearBatches();
            hud.Messages().mList.clear();
            hud.Messages().mObjectiveShown = false;
            const char* const texts[4] = {sweep[language][0], sweep[language][1], sweep[language][2], fourth};
            for (int i = 0; i < 4; ++i) {
                CHUDMessages::TMessage m;
                CHUDProbe::Texts(hud).Create(&m.mText, 5, texts[i], GVec2<int>(420, 64));
                m.mKind = CHUDMessages::eMessageObjective;
                m.mValue = depths[i];
                hud.Messages().mList.push_back(m);
            }
            hud.RenderMessages();
            const std::vector<TSpriteDraw> box = White();
            ASSERT_EQ(box.size(), 5u);
            float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
            // The panel's outline is the union of its five pieces, so the test does not rely on
            // their order.
            for (const TSpriteDraw& piece : box) {
                left = std::min(left, piece.mPosition.x);
                top = std::min(top, piece.mPosition.y);
                right = std::max(right, piece.mPosition.x + Size(piece).x);
                bottom = std::max(bottom, piece.mPosition.y + Size(piece).y);
            }
            // 4 x 24 + 16 = 112. The check also proves that each text fits on one line, since a
            // wrapped one would add another 24.
            EXPECT_NEAR(bottom - top, 4 * 24.0f + 16.0f, 1.0f) << "four lines of 24";
            for (const int control : {1, 8}) {  // crouch, aim
                const GVec2<int> at = hud.mControls.mLayoutPos[control];
                // Clear when the panel lies entirely to one side of the button's 64 x 64 square.
                const bool apart = right <= float(at.x) || left >= float(at.x + 64) || bottom <= float(at.y) ||
                                   top >= float(at.y + 64);
                EXPECT_TRUE(apart) << "control " << control << " at (" << at.x << ", " << at.y
                                   << ") under the panel (" << left << ", " << top << ") - (" << right << ", "
                                   << bottom << ")";
            }
        }
    }
}

// The radio panel lays an ally's line out in its box (250 x 64 from
// (170, 275)), so the arena's radio lines stay on the phone's screen in
// English and in French, their portrait left of them.
TEST_F(HUDDraw, TheRadioPanelStaysOnThePhonesScreen) {
    CHUD& hud = Ready();
    hud.LoadLevel(gfxScnGrp(), nullptr);
    const char* const lines[] = {
        "Corvin here. The gate is ahead, watch the ridge.",
        "Area clear. Take the launcher and head for the exit.",
        "Ici Corvin. La porte est devant, surveillez la cr\u00eate.",
        "Zone d\u00e9gag\u00e9e. Prenez le lance-grenades et gagnez la sortie.",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        hud.ClearBatches();
        hud.Messages().mList.clear();
        CHUDMessages::TMessage m;
        // The text is laid out in the panel's own width of 250. A wider box would leave a long
        // line unwrapped and let it run past 170 + 250 = 420.
        CHUDProbe::Texts(hud).Create(&m.mText, 5, line, GVec2<int>(250, 64));
        m.mKind = CHUDMessages::eMessageAlly;
        m.mIcon = hud.Sprites().Desc(38);
        hud.Messages().mList.push_back(m);
        hud.RenderMessages();
        const std::vector<TSpriteDraw> text = OfTexture(m.mText.mDesc);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].mPosition.x, 170.0f);
        EXPECT_LE(text[0].mPosition.x + Size(text[0]).x, 420.0f) << "within its box";
        // The box itself would reach 275 + 64 = 339, below the 320 high screen, so it is the text
        // drawn that has to be short enough and not the box.
        EXPECT_LE(text[0].mPosition.y + Size(text[0]).y, 320.0f) << "above the screen's bottom edge";
        ASSERT_EQ(OfTexture(m.mIcon).size(), 1u);
        // The portrait stands 36 to the left of the text: 170 - 36 = 134.
        EXPECT_EQ(OfTexture(m.mIcon)[0].mPosition.x, 134.0f);
    }
}

// The ally panel (its portrait at the left edge, 40 units down, its life bar
// under the portrait's bottom edge) stands apart from the pause button of
// the packaged layout and above the objectives panel, on the phone and the
// iPad, either hand.
TEST_F(HUDDraw, TheAllyPanelStandsApartFromThePauseButtonAndTheObjectives) {
    for (const bool ipad : {false, true}) {
        for (const float left : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::string(ipad ? "iPad" : "phone") + (left > 0.0f ? " left" : " right"));
            CHUD& hud = ReadyOnLayout(ipad, left, 0.0f, 1.0f);
            // Turns the ally display on; setting the life alone is not how the panel is made to
            // show.
            hud.ShowIcon(CHUDIcons::eIconAllyHealth);
            hud.Icons().SetAllyLife(0.5f);
            hud.mLastRenderTime = krt::time::GetCurrentMili();
            hud.Render(false, false);
            // The portrait is looked up by its texture, so an empty one would make the count below
            // meaningless.
            ASSERT_TRUE(hud.Icons().mAllyIcon.mTexture);
            const std::vector<TSpriteDraw> portrait = OfTexture(hud.Icons().mAllyIcon);
            ASSERT_EQ(portrait.size(), 1u);
            ASSERT_EQ(Of(13).size(), 1u) << "the pause button";
            const TBox a = Bounds(portrait[0]), b = Bounds(Of(13)[0]);
            EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0)
                << "portrait " << a.x0 << ", " << a.y0 << " to " << a.x1 << ", " << a.y1 << "; pause " << b.x0 << ", "
                << b.y0 << " to " << b.x1 << ", " << b.y1;
            // The bar's box ends 2 (frame) units above the portrait's bottom.
            EXPECT_LE(a.y1, ipad ? 195.0f : 95.0f) << "the life bar above the objectives panel";
        }
    }
}

// Checks the name tags over other players and the panel with the two rankings and the match
// limits, including how its lines close up when a text is missing.
TEST_F(HUDDraw, MatchPanelAndNameTags) {
    CHUD& hud = Ready();
    hud.Markers().SetCamera(IdentityCamera());
    struct TTag {
        const char* what;
        GVec3<float> position;
        bool teammate;
        int32_t ticks;
        bool drawn;
        float x;
    };
    // The first tag is projected at 0.5 / 0.5 = 1, the right edge, 240 + 240 = 480. A point beyond
    // the far clip has no tag. A teammate needs no ticks, whereas an enemy is named just while its
    // ticks from being targeted last.
    const TTag tags[] = {
        {"a teammate ahead", GVec3<float>(0.5f, 0.0f, 0.5f), true, 0, true, 480.0f},
        {"beyond the clip", GVec3<float>(0.0f, 0.0f, 1.5f), true, 0, false, 0.0f},
        {"an enemy without tag ticks", GVec3<float>(0.0f, 0.0f, 0.5f), false, 0, false, 0.0f},
        {"an enemy just targeted", GVec3<float>(0.0f, 0.0f, 0.5f), false, 20, true, 240.0f},
    };
    for (const TTag& t : tags) {
        hud.ClearBatches();
        hud.Match().mPlayers.clear();
        hud.Match().AddPlayer(4, "Wren", t.position, t.teammate);
        CHUDMatch::TMultiplayerPlayer& tag = hud.Match().mPlayers[4];
        ASSERT_TRUE(tag.mName.mTexture) << t.what;
        // Visibility, ticks and alpha are set directly so that a single render shows the result,
        // without waiting for the tag to fade in.
        tag.mVisible = true;
        tag.mTicksVisible = t.ticks;
        tag.mAlpha = 0.5f;
        hud.Match().RenderNames(CHUDProbe::Painter(hud), hud.Markers().GetCamera());
        const std::vector<TSpriteDraw> drawn = OfTexture(tag.mName);
        ASSERT_EQ(drawn.size(), t.drawn ? 1u : 0u) << t.what;
        if (t.drawn) {
            // The tag is centred on the point, so half of the text's width is added to its left
            // side before comparing.
            EXPECT_FLOAT_EQ(drawn[0].mPosition.x + tag.mName.mWidth / 2.0f, t.x) << t.what;
            EXPECT_EQ(drawn[0].mColor.x, t.teammate ? 0.0f : 1.0f) << t.what;
            EXPECT_EQ(drawn[0].mColor.w, 0.5f) << t.what;
        }
    }
    // Rankings: equal positions keep the local player on top; a line
    // missing a text is not drawn; without the time the kills move up.
    THUDMultiplayerInfo info;
    info.mMyRank = 2;
    info.mMyScore = 5;
    info.mOtherId = 2;
    std::snprintf(info.mOtherName, sizeof info.mOtherName, "%s", "Wren");
    // Both have position 2 and the other player has the better score, 6 against 5. The local
    // player must still come first, so the score does not decide between equal positions.
    info.mOtherRank = 2;
    info.mOtherScore = 6;
    info.mSecondsLeft = 125;
    info.mKillLimit = 20;
    info.mTopKills = 6;
    hud.Match().SetInfo(info);
    ASSERT_TRUE(hud.Match().mMyRanking.IsOk());
    ASSERT_TRUE(hud.Match().mOtherRanking.IsOk());
    hud.ClearBatches();
    hud.Match().RenderPanel(CHUDProbe::Painter(hud));
    ASSERT_EQ(OfTexture(hud.Match().mMyRanking.mName).size(), 1u);
    ASSERT_EQ(OfTexture(hud.Match().mOtherRanking.mName).size(), 1u);
    EXPECT_EQ(OfTexture(hud.Match().mMyRanking.mName)[0].mPosition.y, 8.0f)
        << "equal positions: the local player on top";
    EXPECT_EQ(OfTexture(hud.Match().mOtherRanking.mName)[0].mPosition.y, 24.0f);
    ASSERT_TRUE(hud.Match().mLimit.mKillsText.mTexture);
    ASSERT_EQ(OfTexture(hud.Match().mLimit.mKillsText).size(), 1u);
    EXPECT_EQ(OfTexture(hud.Match().mLimit.mKillsText)[0].mPosition.y, 23.0f);
    // Emptying one text is enough to make the whole ranking line disappear, its name included. The
    // other player's line then moves up from 24 to 8, so no gap is left.
    hud.Match().mMyRanking.mScore = gfxGuiSpriteDesc();
    // Without the time, the kill limit takes its place and goes from 23 to 8.
    hud.Match().mLimit.mTimeText = gfxGuiSpriteDesc();
    hud.ClearBatches();
    hud.Match().RenderPanel(CHUDProbe::Painter(hud));
    EXPECT_TRUE(OfTexture(hud.Match().mMyRanking.mName).empty());
    ASSERT_EQ(OfTexture(hud.Match().mOtherRanking.mName).size(), 1u);
    EXPECT_EQ(OfTexture(hud.Match().mOtherRanking.mName)[0].mPosition.y, 8.0f);
    ASSERT_EQ(OfTexture(hud.Match().mLimit.mKillsText).size(), 1u);
    EXPECT_EQ(OfTexture(hud.Match().mLimit.mKillsText)[0].mPosition.y, 8.0f);
    ASSERT_EQ(Of(41).size(), 1u);
    // The icon stands 21 to the left of the text, and the text is centred on 240, hence the half
    // width in the sum.
    EXPECT_FLOAT_EQ(Of(41)[0].mPosition.x, 240.0f - 21.0f - hud.Match().mLimit.mKillsText.mWidth / 2.0f);
}

// Checks the vehicle's life bar and the air strike display on both devices, then the ally panel
// and the tank icon on the phone. The devices use different sizes, so the expected widths are
// worked out for each.
TEST_F(HUDDraw, VehicleAllyAndAirStrike) {
    struct TBar {
        float damage;
        float width;
        float green;
    };
    for (const bool ipad : {false, true}) {
        CHUD& hud = Ready(ipad);
        // The bar shows the life that is left: 101 x (1 - 0.65) = 35.35 is still green, and 101 x
        // (1 - 0.66) = 34.34 has lost its green. The two rows close in on the change of colour
        // from either side. The tablet's bar is twice as wide.
        for (const TBar b : {TBar{0.0f, 101.0f, 1.0f}, TBar{0.65f, 101.0f * 0.35f, 1.0f}, TBar{0.66f, 101.0f * 0.34f, 0.0f}}) {
            hud.ClearBatches();
            hud.PlayerState().mPlayerDamage = b.damage;
            CHUDPanels::RenderVehicleHealth(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons());
            const std::vector<TSpriteDraw> bar = Of(15);
            ASSERT_EQ(bar.size(), 1u);
            EXPECT_NEAR(Size(bar[0]).x, b.width * (ipad ? 2.0f : 1.0f), 1e-3) << b.damage;
            EXPECT_EQ(bar[0].mColor.y, b.green) << b.damage;
        }
        struct TStrike {
            float progress;
            bool shown, locked;
            float fill;
            size_t targeting, lockedSprites;
        };
        // The fill is the progress times the full width, 48 on the phone and 102 on the tablet.
        // The targeting sprite shows until the progress reaches 1 and the locked sprite whenever
        // the lock is on, so both appear in the third row. If the target is not shown, neither is
        // drawn.
        const TStrike strikes[] = {
            {0.5f, true, false, ipad ? 51.0f : 24.0f, 1, 0},
            {1.0f, true, true, ipad ? 102.0f : 48.0f, 0, 1},
            {0.5f, true, true, ipad ? 51.0f : 24.0f, 1, 1},
            {0.5f, false, true, ipad ? 51.0f : 24.0f, 0, 0},
        };
        for (const TStrike& a : strikes) {
            hud.ClearBatches();
            hud.Icons().mAirStrikeAlpha = 1.0f;
            hud.PlayerState().mAirStrikeProgress = a.progress;
            hud.Icons().mAirStrikeTarget = 2;
            hud.Icons().mAirStrikeTargetShown = a.shown;
            hud.Icons().mAirStrikeLocked = a.locked;
            CHUDPanels::RenderAirStrike(CHUDProbe::Painter(hud), hud.PlayerState(), hud.Icons());
            const std::vector<TSpriteDraw> rects = White();
            // Five pieces make the box and the sixth is the fill, which is why the fill is read at
            // index 5.
            ASSERT_EQ(rects.size(), 6u);
            EXPECT_FLOAT_EQ(Size(rects[5]).x, a.fill) << a.progress;
            EXPECT_EQ(rects[0].mPosition.x, ipad ? 456.0f : 214.0f);
            EXPECT_EQ(rects[0].mPosition.y, ipad ? 240.0f : 100.0f);
            EXPECT_EQ(Of(11).size(), 1u);
            EXPECT_EQ(Of(23).size(), a.targeting) << a.progress << a.locked;
            EXPECT_EQ(Of(22).size(), a.lockedSprites) << a.progress << a.locked;
            // When both sprites are drawn the locked one must come last, since later draws cover
            // earlier ones.
            if (a.targeting == 1 && a.lockedSprites == 1) {
                const std::vector<TSpriteDraw> all = Draws();
                EXPECT_EQ(all.back().mTexRect.y, hud.mRegistry.mSprites[22].mDesc.mV0) << "locked on top";
            }
        }
    }
    // The loop ended on the tablet; the ally figures below are for the 480 wide phone.
    CHUD& hud = Ready();
    hud.Icons().mAllyIcon = hud.Sprites().Desc(38);
    ASSERT_TRUE(hud.Icons().mAllyIcon.mTexture);
    const float w = hud.Icons().mAllyIcon.mWidth;
    struct TAlly {
        float life;
        bool blinking, left;
        float frameGreen, barWidth, barAlpha, portraitX;
    };
    // The bar is 91 wide at full life: 91 x 0.5 = 45.5 and 91 x 0.25 = 22.75, where the frame has
    // lost its green. At no life the bar has width 0. While blinking, the bar takes the blink's
    // alpha of 0. For the left hand the portrait is mirrored to 480 - w - 10.
    const TAlly allies[] = {
        {0.5f, false, false, 1.0f, 45.5f, 1.0f, 10.0f},
        {0.25f, false, false, 0.0f, 22.75f, 1.0f, 10.0f},
        {0.0f, false, false, 0.0f, 0.0f, 1.0f, 10.0f},
        {0.5f, true, false, 1.0f, 45.5f, 0.0f, 10.0f},
        {0.5f, false, true, 1.0f, 45.5f, 1.0f, 480.0f - w - 10.0f},
    };
    for (const TAlly& a : allies) {
        hud.ClearBatches();
        hud.Icons().mAllyLife = a.life;
        hud.Icons().mAllyBlink.mActive = a.blinking;
        // An alpha of 0 is set in every row, so the rows that do not blink also prove that the
        // value is ignored while the blink is off.
        hud.Icons().mAllyBlink.mAlpha = 0.0f;
        hud.mControls.mLeftHanded = a.left;
        CHUDPanels::RenderAllyHealth(CHUDProbe::Painter(hud), hud.Icons());
        const std::vector<TSpriteDraw> rects = White();
        // The bar is recorded even at width 0, so the count of six also holds for an ally without
        // life.
        ASSERT_EQ(rects.size(), 6u) << a.life;
        EXPECT_EQ(rects[0].mColor.y, a.frameGreen) << a.life;
        EXPECT_EQ(rects[0].mColor.w, 1.0f) << "the frame does not blink";
        EXPECT_NEAR(Size(rects[5]).x, a.barWidth, 1e-4) << a.life;
        EXPECT_EQ(rects[5].mColor.w, a.barAlpha) << a.life;
        const std::vector<TSpriteDraw> portrait = OfTexture(hud.Icons().mAllyIcon);
        ASSERT_FALSE(portrait.empty());
        EXPECT_EQ(portrait.back().mPosition.x, a.portraitX) << a.left;
        EXPECT_EQ(Draws().back().mTexture, hud.Icons().mAllyIcon.mTexture.GetConst()) << "the portrait last";
        if (a.left) {
            // The box is 97 wide and reaches 6 units under the portrait, which hides its end
            // because it is drawn last.
            EXPECT_FLOAT_EQ(rects[0].mPosition.x + 97.0f, a.portraitX + 6.0f) << "the box ends under its left edge";
        }
    }
    // A listed radio message hides the tank icon in the frame; an objective
    // does not.
    hud.Icons().mTankIconVisible = true;
    hud.Messages().mList.clear();
    // Starts from an emptied list holding one objective, so the first frame shows that having a
    // message does not by itself hide the tank icon. Adding the ally's message is then the one
    // change before the second frame.
    hud.Messages().Add(false, TName("Objective_Accomplished"), 0, CHUDMessages::eMessageObjective, 0);
    hud.Render(false, false);
    EXPECT_EQ(Of(45).size(), 1u);
    hud.Messages().Add(false, TName("deathzone_danger"), 30, CHUDMessages::eMessageAlly, 0);
    hud.Render(false, false);
    EXPECT_TRUE(Of(45).empty());
}

}  // namespace

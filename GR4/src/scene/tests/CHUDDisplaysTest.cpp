// The HUD's icons, blinks, highlights, fades and bars per tick and per frame
// against the figures the rules give, its messages, markers and damage marks,
// the kill feed and name tags, and its lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "scene/IHUDPainter.h"
#include "scene/input/CPlayerInput.h"
#include "HUDFixture.h"
#include "gui/CTranslate.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using V3 = GVec3<float>;
constexpr float kPi = 3.14159265358979f;

class HUDDisplays : public HUDFixture {};

TEST_F(HUDDisplays, BlinkStatesPerTick) {
    THUDBlink blink(800, 200);
    blink.Start();
    EXPECT_TRUE(blink.mActive);
    EXPECT_EQ(blink.mRemaining, 800);
    std::string alphas;
    for (int tick = 0; tick < 6; ++tick) {
        blink.Update(33);
        alphas += blink.mAlpha == 1.0f ? "1" : "0";
    }
    EXPECT_EQ(alphas, "011100") << "r mod 200 of 800, 767, 734, 701, 668, 635 above 100 gives 1";
    blink.mRemaining = 300;
    blink.Start();
    EXPECT_EQ(blink.mRemaining, 900) << "a restart keeps the phase: 300 mod 200 + 800";
    for (int tick = 0; tick < 28; ++tick) {
        blink.Update(33);
    }
    EXPECT_FALSE(blink.mActive);
    EXPECT_EQ(blink.mAlpha, 1.0f) << "a finished blink shows";
}

TEST_F(HUDDisplays, IconsShowAndHide) {
    CHUD& hud = NewHud();
    hud.Reset();
    EXPECT_EQ(hud.Icons().mCrouchButton, 2);
    hud.ShowIcon(CHUDIcons::eIconCrouch);
    EXPECT_EQ(hud.Icons().mCrouchButton, 1);
    hud.HideIcon(CHUDIcons::eIconCrouch);
    EXPECT_EQ(hud.Icons().mCrouchButton, 2) << "hiding the crouch face shows the stand-up face";
    hud.HideIcon(CHUDIcons::eIconStandUp);
    EXPECT_EQ(hud.Icons().mCrouchButton, 0) << "hiding the stand-up face hides the button";
    hud.Icons().SetScopeFrame(7, GVec2<float>(2.0f, 3.0f), true, 4, 6);
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 1);
    EXPECT_EQ(hud.Icons().mScopeTicks, 4);
    for (int tick = 0; tick < 5; ++tick) {
        hud.OnTick();
    }
    EXPECT_EQ(hud.Icons().mScopeState, 3) << "shown once its ticks went below 0";
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 3) << "showing a shown scope does nothing";
    hud.HideIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 2);
    hud.OnTick();
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 1) << "slides in again";
    EXPECT_EQ(hud.Icons().mScopeTicks, 4) << "with the slide-in length";
    hud.ShowIcon(CHUDIcons::eIconAllyCorvin);
    EXPECT_TRUE(hud.Icons().mAllyIcon.mTexture) << "no ally tagged corvin: the Info sprite";
    hud.Icons().SetAllyLife(0.8f);
    hud.Icons().SetAllyLife(0.5f);
    EXPECT_TRUE(hud.Icons().mAllyBlink.mActive) << "dropping life blinks while a portrait shows";
    hud.HideIcon(CHUDIcons::eIconAllyHealth);
    EXPECT_FALSE(hud.Icons().mAllyIcon.mTexture);
    hud.Icons().SetHealthNumber(80);
    hud.Icons().SetHealthNumber(60);
    EXPECT_TRUE(hud.Icons().mHealthBlink.mActive);
    hud.ShowIcon(CHUDIcons::eIconKnife);
    EXPECT_EQ(hud.Icons().mKnifeState, 1);
    hud.Icons().SetIconAlpha(CHUDIcons::eIconAmmo, 0.3f);
    EXPECT_FLOAT_EQ(hud.Icons().mIconAlpha[CHUDIcons::eIconAmmo], 0.3f);
    hud.Icons().SetIconAlpha(CHUDIcons::EIcon(26), 0.3f);
    hud.AnimateIcon(CHUDIcons::eIconAim);
    EXPECT_EQ(hud.mAimAnim.mPhase, 1);
}

TEST_F(HUDDisplays, TheIconAnimationFliesOutHoldsAndReturns) {
    CHUD::TIconAnimation animation;
    animation.Init(GVec2<float>(400.0f, 200.0f), GVec2<float>(208.0f, 224.0f), 5, 0.5f, 1.5f, 0.5f);
    animation.Play();
    GVec2<float> position(0.0f, 0.0f);
    float scale = 0.0f;
    animation.Update(0.25f, position, scale);
    EXPECT_FLOAT_EQ(position.x, 400.0f * 0.25f + 208.0f * 0.75f) << "u^2 from + (2tu + t^2) to, t = 0.5";
    EXPECT_FLOAT_EQ(scale, 0.5f * 0.25f + 0.5f + 0.25f);
    animation.Update(0.25f, position, scale);
    EXPECT_EQ(animation.mPhase, 2);
    animation.Update(1.5f, position, scale);
    EXPECT_EQ(animation.mPhase, 3);
    animation.Update(0.5f, position, scale);
    EXPECT_EQ(animation.mPhase, 0);
    EXPECT_EQ(position, GVec2<float>(400.0f, 200.0f));
    EXPECT_EQ(scale, 0.5f);
}

TEST_F(HUDDisplays, HighlightsBlinkAndPulse) {
    CHUD& hud = NewHud();
    hud.Reset();
    EXPECT_EQ(hud.Icons().HighlightIcon(CHUDIcons::EIcon(26), CHUDIcons::eHighlightBlink, 3, 0.0f, 1.0f, V3(1, 0, 0)), -1);
    const int blink = hud.Icons().HighlightIcon(CHUDIcons::eIconFireSpecialWeapon, CHUDIcons::eHighlightBlink, 2, 0.2f, 1.0f, V3(1, 0, 0));
    EXPECT_EQ(blink, 0) << "the refused one took no id";
    const int pulse = hud.Icons().HighlightArea(GVec2<float>(10, 10), GVec2<float>(50, 20), CHUDIcons::eHighlightPulse, 4, 0.0f, 1.0f);
    EXPECT_EQ(pulse, 1);
    EXPECT_EQ(hud.Icons().HighlightArea(GVec2<float>(0, 0), GVec2<float>(5, 5), CHUDIcons::eHighlightBlink, 0, 0.0f, 1.0f), 2);
    std::string blinkAlpha, pulseAlpha, fastAlpha;
    for (int tick = 0; tick < 10; ++tick) {
        hud.OnTick();
        blinkAlpha += std::to_string(int(hud.Icons().mIconAlpha[CHUDIcons::eIconFireSpecialWeapon] * 10.0f + 0.5f)) + " ";
        pulseAlpha += std::to_string(int(hud.Icons().mHighlights[1].mAlpha * 100.0f + 0.5f)) + " ";
        fastAlpha += hud.Icons().mHighlights[2].mAlpha == 1.0f ? "1" : "0";
    }
    EXPECT_EQ(blinkAlpha, "10 10 10 2 2 10 10 2 2 10 ") << "from the second tick the icon's alpha switches every 2";
    EXPECT_EQ(pulseAlpha, "25 50 75 100 75 50 25 0 25 50 ") << "a step of 0.25 that turns at each end";
    EXPECT_EQ(fastAlpha, "1010101010") << "0 ticks switch every tick, without dividing by zero";
    EXPECT_TRUE(std::isfinite(hud.Icons().mHighlights[2].mStep));
    EXPECT_EQ(hud.Icons().mIconColor[CHUDIcons::eIconFireSpecialWeapon], V3(1, 0, 0));
    hud.Icons().StopHighlight(blink);
    EXPECT_EQ(hud.Icons().mIconAlpha[CHUDIcons::eIconFireSpecialWeapon], 1.0f);
    EXPECT_EQ(hud.Icons().mIconColor[CHUDIcons::eIconFireSpecialWeapon], V3(1, 1, 1));
    EXPECT_EQ(hud.Icons().mHighlights.size(), 2u);
    hud.Icons().StopHighlight(-1);
    EXPECT_TRUE(hud.Icons().mHighlights.empty());
    EXPECT_EQ(hud.Icons().HighlightArea(GVec2<float>(0, 0), GVec2<float>(1, 1), CHUDIcons::eHighlightBlink, 1, 0, 1), 3);
}

TEST_F(HUDDisplays, FadesAndLetterboxBarsPerFrame) {
    CHUD& hud = NewHud();
    hud.Fades().Fade(V3(0, 0, 0), 1.0f, 0.0f, 1.0f, 250.0f);
    for (int frame = 0; frame < 5; ++frame) {
        hud.Fades().FadeScreen(100.0f);
    }
    EXPECT_EQ(hud.Fades().mFadeAlpha, 1.0f) << "five delay frames";
    float elapsed = 0.0f;
    float zeroAt = -1.0f;
    while (hud.Fades().mFadeActive && elapsed < 5000.0f) {
        hud.Fades().FadeScreen(50.0f);
        elapsed += 50.0f;
        if (zeroAt < 0.0f && hud.Fades().mFadeAlpha == 0.0f) {
            zeroAt = elapsed;
        }
    }
    EXPECT_FLOAT_EQ(zeroAt, 1000.0f) << "alpha 0 after 1000 ms";
    EXPECT_FLOAT_EQ(elapsed, 1300.0f) << "ended in the first frame past 1250 ms";
    // Over no time the end alpha holds at once.
    hud.Fades().Fade(V3(1, 1, 1), 0.3f, 0.8f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(hud.Fades().mFadeAlpha, 0.8f);
    for (int frame = 0; frame < 8; ++frame) {
        hud.Fades().FadeScreen(16.0f);
        EXPECT_FALSE(std::isnan(hud.Fades().mFadeAlpha));
        EXPECT_FLOAT_EQ(hud.Fades().mFadeAlpha, 0.8f);
    }
    EXPECT_FALSE(hud.Fades().mFadeActive);
    // The bars on the phone are 50 pixels high.
    hud.Fades().CutsceneBars(true);
    EXPECT_EQ(hud.Fades().mBarsTarget, 50.0f);
}

TEST_F(HUDDisplays, LetterboxBarsOnTheTabletEaseInAndSnap) {
    // The bars on the tablet: 15 per cent of the remaining way each frame.
    CHUD& hud = NewHud(true);
    hud.Fades().CutsceneBars(true);
    EXPECT_EQ(hud.Fades().mBarsTarget, 120.0f);
    hud.Fades().UpdateCutsceneBars();
    EXPECT_FLOAT_EQ(hud.Fades().mBarsHeight, 18.0f);
    int frames = 1;
    while (hud.Fades().BarsMoving() && frames < 200) {
        const float before = hud.Fades().mBarsHeight;
        hud.Fades().UpdateCutsceneBars();
        ++frames;
        if (hud.Fades().BarsMoving()) {
            EXPECT_NEAR(hud.Fades().mBarsHeight, 0.85f * before + 0.15f * 120.0f, 1e-3f);
        }
    }
    EXPECT_EQ(hud.Fades().mBarsHeight, 120.0f) << "snapped within 2 pixels";
    EXPECT_LT(frames, 40);
}

TEST_F(HUDDisplays, TickedDisplays) {
    CHUD& hud = NewHud();
    hud.Reset();
    hud.ShowIcon(CHUDIcons::eIconAirStrike);
    hud.OnTick();
    EXPECT_FLOAT_EQ(hud.Icons().mAirStrikeAlpha, 0.25f);
    hud.HideIcon(CHUDIcons::eIconAirStrike);
    for (int tick = 0; tick < 20; ++tick) {
        hud.OnTick();
    }
    EXPECT_EQ(hud.Icons().mAirStrikeAlpha, 0.0f) << "set to 0 once below 0.01";
    hud.Icons().SetAirStrikeTarget(true, false);
    std::string shown;
    for (int tick = 0; tick < 10; ++tick) {
        hud.OnTick();
        shown += hud.Icons().mAirStrikeTargetShown ? "1" : "0";
    }
    EXPECT_EQ(shown, "1111000001") << "flips at every fifth count";
    hud.Icons().SetAirStrikeTarget(false, false);
    EXPECT_EQ(hud.Icons().mAirStrikeTarget, -1);
    hud.CheckPointReached();
    EXPECT_EQ(hud.mCheckPointTicks, 90);
    hud.OnTick();
    EXPECT_EQ(hud.mCheckPointTicks, 89);
}

TEST_F(HUDDisplays, MessagesCountDown) {
    CHUD& hud = NewHud();
    CPlayerInput input;
    hud.SetPlayerInput(&input);
    const TName objective("Objective_Accomplished");
    const char* text = mEngine->mTranslate->Translate(objective);
    const int32_t objectiveTime = CSingleton<TGameParams>::GetPointer() != nullptr
                                      ? CSingleton<TGameParams>::Get().mObjectiveMessageTime
                                      : 60;
    hud.Messages().Add(false, objective, 0, CHUDMessages::eMessageObjective, 1);
    ASSERT_EQ(hud.Messages().mList.size(), 1u);
    EXPECT_EQ(hud.Messages().mList[0].mTicks, int32_t(3 * std::strlen(text)) + objectiveTime) << "3 a byte, plus the objective time";
    EXPECT_TRUE(hud.Messages().mList[0].mText.mDesc.mTexture) << "the translation rendered";
    hud.Messages().Add(false, objective, 0, CHUDMessages::eMessageObjective, 2);
    EXPECT_EQ(hud.Messages().mList[0].mTicks, 90 + objectiveTime) << "a listed identifier again: 90, not 3 a byte";
    EXPECT_EQ(hud.Messages().mList[0].mValue, 2u);
    hud.Messages().Add(false, TName("deathzone_danger"), 3, CHUDMessages::eMessageObjectiveCompleted, 0);
    hud.Messages().Add(true, TName("unknown_ally_line"), 50, CHUDMessages::eMessageAlly, 0);
    EXPECT_EQ(hud.Messages().mList[2].mIcon.mTexture.GetConst(), hud.mRegistry.mSprites[38].mDesc.mTexture.GetConst())
        << "no ally tag in the identifier: the Info sprite";
    const int32_t waiting = hud.Messages().mList[0].mTicks;
    hud.OnTick();
    EXPECT_TRUE(hud.Messages().mObjectiveShown);
    EXPECT_EQ(hud.Messages().mList[0].mTicks, waiting) << "an objective waits while a completed one shows";
    EXPECT_EQ(hud.Messages().mList[1].mTicks, 3 + objectiveTime - 1);
    EXPECT_EQ(hud.Messages().mList[2].mTicks, 49);
    input.mMessageAreaTapped = true;
    hud.OnTick();
    EXPECT_TRUE(hud.Messages().Tapped());
    ASSERT_EQ(hud.Messages().mList.size(), 2u) << "the tapped ally line ended in the same tick";
    hud.Messages().Add(true, TName("line_two"), 40, CHUDMessages::eMessageAlly, 0);
    hud.Messages().Add(true, TName("line_three"), 40, CHUDMessages::eMessageAlly, 0);
    EXPECT_FALSE(hud.Messages().Tapped()) << "a new tap-to-close message clears the flag";
    input.mMessageAreaTapped = true;
    hud.OnTick();
    ASSERT_EQ(hud.Messages().mList.size(), 3u) << "one tap closes one message";
    EXPECT_EQ(hud.Messages().mList[2].mTicks, 39);
    hud.Messages().ClearObjectives();
    ASSERT_EQ(hud.Messages().mList.size(), 1u);
    EXPECT_EQ(hud.Messages().mList[0].mTextId, TName("line_three"));
    hud.SetPlayerInput(nullptr);
}

// A painter that keeps what a part drew through it.
class CRecordingPainter final : public IHUDPainter {
public:
    struct TDraw {
        EElement mElement;
        const void* mTexture;
        int32_t mId;  // the registered sprite, -1 for a description
        GVec2<float> mPosition;
    };
    explicit CRecordingPainter(CHUD& hud) : mHud(hud) {}
    void Drawing(EElement element) override { mElement = element; }
    void NoteDrawn(EDisplay display) override { mDisplays.push_back(display); }
    bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float, const GVec4<float>&,
                   const GVec2<float>&) override {
        mDraws.push_back(TDraw{mElement, desc.mTexture.GetConst(), -1, position});
        return true;
    }
    void DrawSprite(const GVec2<float>& position, int32_t id, EAlign, const GVec4<float>&, float, float) override {
        mDraws.push_back(TDraw{mElement, nullptr, id, position});
    }
    void DrawMessageBox(const GVec2<float>&, const GVec2<float>&, const GVec4<float>&, const GVec4<float>&) override {
        mDraws.push_back(TDraw{mElement, nullptr, -2, GVec2<float>(0.0f, 0.0f)});
    }
    GVec2<float> ScreenPoint(float x, float y) const override { return mHud.Painter().ScreenPoint(x, y); }
    const GVec2<float>& ScreenCenter() const override { return CHUDProbe(mHud).ScreenCenter(); }
    float ScreenWidth() const override { return CHUDProbe(mHud).ScreenWidth(); }
    float SpriteScaleY() const override { return 1.0f; }
    const THUDLayout& Layout() const override { return mHud.Layout(); }
    GVec2<float> ControlPoint(int32_t entry) const override { return GVec2<float>(float(entry), 0.0f); }
    bool LeftHanded() const override { return false; }

    std::vector<TDraw> mDraws;
    std::vector<EDisplay> mDisplays;

private:
    CHUD& mHud;
    EElement mElement = eElementCorners;
};

// The messages part built from the HUD's pieces alone: it tells the controls
// it was given of a line that waits for a tap, and draws through the painter
// it is handed, none of it into the HUD's own batch.
TEST_F(HUDDisplays, MessagesPartStandsOnTheHudsPieces) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    CHUDMessages messages(hud.Texts(), hud.Sprites(), hud.Layout(), hud.mAllyInfos);
    CPlayerInput input;
    messages.SetInput(&input);
    input.mMessageAreaTapped = true;
    ASSERT_GT(messages.Add(true, TName("unknown_ally_line"), 50, CHUDMessages::eMessageAlly, 0), 0);
    EXPECT_FALSE(input.mMessageAreaTapped) << "a tap before the line was shown is dropped on the part's controls";
    EXPECT_EQ(hud.GetPlayerInput(), nullptr);
    input.mMessageAreaTapped = true;
    messages.Update();
    EXPECT_TRUE(messages.Tapped());
    EXPECT_TRUE(messages.mList.empty()) << "the tap on the part's controls closed the line";

    ASSERT_GT(messages.Add(true, TName("unknown_ally_line"), 50, CHUDMessages::eMessageAlly, 0), 0);
    CRecordingPainter painter(hud);
    EXPECT_TRUE(messages.Render(painter)) << "a line that waits for a tap asks for the skip button";
    messages.RenderSkipButton(painter);
    ASSERT_EQ(painter.mDraws.size(), 3u);
    EXPECT_EQ(painter.mDraws[0].mElement, IHUDPainter::eElementRadioPortrait);
    EXPECT_EQ(painter.mDraws[0].mTexture, hud.Sprites().Desc(38).mTexture.GetConst())
        << "no ally tag in the identifier: the notice's portrait";
    EXPECT_EQ(painter.mDraws[1].mElement, IHUDPainter::eElementRadioText);
    EXPECT_EQ(painter.mDraws[1].mTexture, messages.mList[0].mText.mDesc.mTexture.GetConst());
    EXPECT_EQ(painter.mDraws[2].mElement, IHUDPainter::eElementSkipButton);
    EXPECT_EQ(painter.mDraws[2].mId, 49);
    EXPECT_EQ(painter.mDraws[2].mPosition.x, 23.0f) << "the skip button stands on its control's place";
    EXPECT_EQ(painter.mDisplays, (std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayRadioMessage,
                                                                      IHUDPainter::eDisplaySkipButton}));
    EXPECT_TRUE(hud.SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

TEST_F(HUDDisplays, MarkersAndDamageMarks) {
    CHUD& hud = NewHud();
    CLevelImpl& level = Loaded("{ }");
    hud.Markers().AddObjectiveMarker(TName("gate"), V3(0, 10, 0), true);
    hud.Markers().AddObjectiveMarker(TName("gate"), V3(3, 4, 0), false);
    ASSERT_EQ(hud.Markers().mObjectiveMarkers.size(), 1u);
    EXPECT_FALSE(hud.Markers().mObjectiveMarkers[0].mShowDiamond);
    hud.Markers().UpdateObjectiveMarkers(V3(0, 0, 0));
    EXPECT_EQ(hud.Markers().mObjectiveMarkers[0].mDistance, 5u);
    hud.ShowDamageMark(V3(1, 0, 0));
    hud.ShowDamageMark(V3(1.4f, 0, 0));
    EXPECT_EQ(hud.Markers().mDamageMarks.size(), 1u) << "0.4 apart: one mark";
    hud.ShowDamageMark(V3(2.0f, 0, 0));
    EXPECT_EQ(hud.Markers().mDamageMarks.size(), 2u) << "0.6 apart: two";
    hud.Markers().mDamageMarks.clear();
    // The camera looks north (+y) from the origin.
    level.GetCameras().SetView(V3(0, 0, 0), V3(0, 10, 0));
    hud.Markers().SetCamera(level.GetCamera());
    const float limit = hud.Markers().GetCamera().Get()->GetFOV(true) - 0.1746f;
    const struct {
        V3 source;
        float angle;
    } cases[] = {
        {V3(0, 10, 0), -kPi / 2.0f},
        {V3(std::sin(limit) * 10.0f, std::cos(limit) * 10.0f, 0), 0.0f},
        {V3(-std::sin(limit) * 10.0f, std::cos(limit) * 10.0f, 0), -kPi},
        {V3(0.001f, -10, 0), kPi / 2.0f},
    };
    for (const auto& c : cases) {
        hud.Markers().mDamageMarks.clear();
        hud.ShowDamageMark(c.source);
        hud.Markers().UpdateDamageMarks(V3(0, 0, 0));
        const float angle = hud.Markers().mDamageMarks.at(0).mAngle;
        EXPECT_TRUE(std::fabs(angle - c.angle) < 1e-3f || std::fabs(angle - c.angle + 2.0f * kPi) < 1e-3f ||
                    std::fabs(angle - c.angle - 2.0f * kPi) < 1e-3f)
            << c.source.x << " " << c.source.y << ": " << angle;
    }
    hud.Markers().mDamageMarks.clear();
    hud.ShowDamageMark(V3(5, 5, 0));
    int updates = 0;
    while (!hud.Markers().mDamageMarks.empty() && updates < 100) {
        hud.Markers().UpdateDamageMarks(V3(0, 0, 0));
        ++updates;
    }
    EXPECT_EQ(updates, 63) << "62 updates age it, the 63rd removes it";
    hud.DamageReceived(0.5f, false);
    EXPECT_EQ(hud.Markers().mDamageLevel, 3.0f);
    hud.DamageReceived(0.0f, true);
    EXPECT_EQ(hud.Markers().mDamageLevel, 0.0f);
    EXPECT_TRUE(hud.Markers().mHitInVehicle);
}

TEST_F(HUDDisplays, GrenadeMarkersTestTheirSightEveryTenthUpdate) {
    CHUD& hud = NewHud();
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
        "  { .name grenade .type enemy .position <4. 0. 0.> .geometry { .radius 0.1 .height 0.2 } } ] }");
    CPlayerInput input;
    hud.SetPlayerInput(&input);
    const CEntity grenade = level.GetEntities().Find(TName("grenade"));
    hud.Markers().AddGrenadeMarker(grenade, 3.0f, true);
    ASSERT_EQ(hud.Markers().mGrenadeMarkers.size(), 1u);
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers[0].mBlink.mActive);
    EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mDangerRadiusSq, 9.0f);
    for (int update = 1; update <= 10; ++update) {
        hud.Markers().UpdateGrenadeMarkers(level.GetPlayer(), &level);
        EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mCheckCounter, update < 10 ? uint32_t(update) : 0u) << update;
    }
    // 4 apart across; the player's controller has it walking from the load
    // tick on, so its pose is its body's, off the ground.
    const V3 apart = grenade.GetState().GetPhyPosQuat().mPos - level.GetPlayer().GetState().GetPhyPosQuat().mPos;
    EXPECT_FLOAT_EQ(apart.x * apart.x + apart.y * apart.y, 16.0f);
    EXPECT_FLOAT_EQ(hud.Markers().mGrenadeMarkers[0].mDistanceSq, Dot(apart, apart));
    hud.OnEntityDeath(grenade);
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers.empty());
    EXPECT_EQ(input.mInvalidatedGrenades, std::vector<uint32_t>{grenade.GetImpl()->mId});
    hud.SetPlayerInput(nullptr);
}

// A grenade lying on the floor in the open is in sight (its throw-back
// button offered); a wall between it and the player's eye hides it.
TEST_F(HUDDisplays, AGrenadeOnTheFloorIsInSightUnlessAWallStandsBetween) {
    struct TCase {
        const char* what;
        const char* geometry;
        bool visible;
    };
    const TCase cases[] = {
        {"the open floor", ".floor { .shape { .plane { } } }", true},
        {"a wall between", ".floor { .shape { .plane { } } } .wall { .pos <1. 0. 1.> .shape { .box { .sizes <0.1 2. 2.> } } }",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CHUD& hud = NewHud();
        CLevelImpl& level = Loaded(
            std::string("{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
                        "  { .name grenade .type enemy .position <2. 0. 0.> .geometry { .radius 0.05 .height 0.1 } } ]"
                        " .geometry { ") + c.geometry + " } }");
        CPlayerInput input;
        hud.SetPlayerInput(&input);
        hud.Markers().AddGrenadeMarker(level.GetEntities().Find(TName("grenade")), 5.0f, false);
        for (int update = 1; update <= 10; ++update) hud.Markers().UpdateGrenadeMarkers(level.GetPlayer(), &level);
        EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mVisible, c.visible);
        hud.SetPlayerInput(nullptr);
        EndLevel();
    }
}

TEST_F(HUDDisplays, KillFeedAndNameTags) {
    CHUD& hud = NewHud();
    hud.Match().AddKill(TName("Ana"), TName("Ben"), 12);
    hud.Match().AddKill(TName("Cy"), TName(), -1);
    hud.Match().AddKill(TName("Dee"), TName("Eve"), 3);
    hud.Match().AddKill(TName("Fay"), TName("Gil"), 4);
    ASSERT_EQ(hud.Match().mKills.size(), 3u) << "a fourth kill removes the oldest";
    EXPECT_EQ(hud.Match().mKills[0].mWeaponSprite, 41) << "a suicide shows the skull";
    EXPECT_FALSE(hud.Match().mKills[0].mSecondName.mTexture) << "and one name";
    EXPECT_TRUE(hud.Match().mKills[0].mFirstName.mTexture);
    EXPECT_EQ(hud.Match().mKills[0].mTicks, 75);
    hud.Match().AddPlayer(7, "Teammate", V3(0, 55, 0), true);
    hud.Match().UpdatePlayer(7, V3(0, 55, 0), V3(0, 0, 0), false);
    EXPECT_FLOAT_EQ(hud.Match().mPlayers[7].mAlpha, 0.5f) << "a teammate 55 m away";
    hud.Match().AddPlayer(9, "Rival", V3(0, 5, 0), false);
    hud.Match().UpdatePlayer(9, V3(0, 5, 0), V3(0, 0, 0), true);
    const float e = 89.0f / 90.0f;
    EXPECT_FLOAT_EQ(hud.Match().mPlayers[9].mAlpha, e * (2.0f - e));
    for (int tick = 0; tick < 90; ++tick) {
        hud.Match().UpdatePlayer(9, V3(0, 5, 0), V3(0, 0, 0), false);
    }
    EXPECT_EQ(hud.Match().mPlayers[9].mAlpha, 0.0f);
    hud.Match().RemovePlayer(7);
    EXPECT_EQ(hud.Match().mPlayers.count(7), 0u);
    for (int tick = 0; tick < 75; ++tick) {
        hud.OnTick();
    }
    EXPECT_TRUE(hud.Match().mKills.empty()) << "kill lines expire after 75 ticks";
}

TEST_F(HUDDisplays, ThePanelRebuildsOnlyWhatChanged) {
    CHUD& hud = NewHud();
    hud.Reset();
    THUDMultiplayerInfo info;
    std::strcpy(info.mOtherName, "Sniper");
    info.mOtherId = 42;
    info.mOtherScore = 3;
    info.mOtherRank = 1;
    info.mMyRank = 2;
    info.mMyScore = 0;
    info.mSecondsLeft = 65;
    info.mKillLimit = 20;
    info.mTopKills = 3;
    hud.Match().SetInfo(info);
    EXPECT_EQ(hud.Match().mLimit.mLastSeconds, 65);
    EXPECT_EQ(hud.Match().mLimit.mLastKills, 3);
    EXPECT_TRUE(hud.Match().mLimit.mTimeText.mTexture);
    EXPECT_FALSE(hud.Match().mMyRanking.mScore.mTexture) << "a kill count of 0 makes no sprite";
    EXPECT_FALSE(hud.Match().mMyRanking.IsOk());
    EXPECT_TRUE(hud.Match().mOtherRanking.IsOk());
    EXPECT_STREQ(hud.Match().mOtherRanking.mNameText, "Sniper");
    const gal::CTextureBase* time = hud.Match().mLimit.mTimeText.mTexture.GetConst();
    const gal::CTextureBase* name = hud.Match().mOtherRanking.mName.mTexture.GetConst();
    hud.Match().SetInfo(info);
    EXPECT_EQ(hud.Match().mLimit.mTimeText.mTexture.GetConst(), time) << "the same values rebuild no sprite";
    EXPECT_EQ(hud.Match().mOtherRanking.mName.mTexture.GetConst(), name);
    info.mOtherScore = 4;
    hud.Match().SetInfo(info);
    EXPECT_TRUE(hud.Match().mOtherRanking.mScoreOnly) << "only the kill count changed";
    info.mOtherRank = 2;
    hud.Match().SetInfo(info);
    EXPECT_FALSE(hud.Match().mOtherRanking.mScoreOnly) << "a change of place";
    info.mOtherScore = 0;
    hud.Match().SetInfo(info);
    EXPECT_EQ(hud.Match().mOtherRanking.mPlayerId, -1) << "the other line is reset, not updated";
}

// What a level or a life leaves in the icons part is gone after a reset
// (a new level, a match's respawn): each state below, reset, reads as a new
// part does, and a lower health figure after the reset does not blink.
TEST_F(HUDDisplays, AResetLeavesTheIconsAsANewPartHasThem) {
    using Icons = CHUDIcons;
    const struct {
        const char* left;
        void (*make)(CHUD&);
    } cases[] = {
        {"in a tank", [](CHUD& hud) { hud.ShowIcon(Icons::eIconTankPosition); }},
        {"designating, locked",
         [](CHUD& hud) {
             hud.Icons().SetAirStrikeTarget(true, true);
             hud.Icons().OnTick();
         }},
        {"aiming through a scope",
         [](CHUD& hud) {
             hud.Icons().SetScopeFrame(7, GVec2<float>(12.0f, -5.0f), true, 4, 4);
             hud.ShowIcon(Icons::eIconTargetScope);
         }},
        {"knife out",
         [](CHUD& hud) {
             hud.ShowIcon(Icons::eIconKnife);
             hud.Icons().mKnifeTimer = 0.4f;
         }},
        {"wounded", [](CHUD& hud) { hud.Icons().SetHealthNumber(80); }},
        {"ammunition display moved",
         [](CHUD& hud) {
             hud.Icons().SetAmmoInfoDrawOffset(40);
             hud.Icons().mAmmoDrawOffsetShown = 40.0f;
             hud.Icons().AmmoIconBlink();
         }},
        {"highlights",
         [](CHUD& hud) {
             hud.Icons().HighlightIcon(Icons::eIconHealth, Icons::eHighlightBlink, 3, 0.2f, 0.9f, V3(1, 0, 0));
             hud.Icons().HighlightArea(GVec2<float>(1, 2), GVec2<float>(3, 4), Icons::eHighlightPulse, 5, 0.0f, 1.0f);
         }},
    };
    const auto same = [](const Icons& a, const Icons& b) {
        for (int32_t i = 0; i < Icons::eIconCount; ++i) {
            EXPECT_EQ(a.mIconAlpha[i], b.mIconAlpha[i]) << "icon " << i;
            EXPECT_EQ(a.mIconColor[i].x, b.mIconColor[i].x) << "icon " << i;
        }
        EXPECT_EQ(a.CrouchButton(), b.CrouchButton());
        EXPECT_EQ(a.mPickupIcon, b.mPickupIcon);
        EXPECT_EQ(a.mTankIconVisible, b.mTankIconVisible);
        EXPECT_EQ(a.mVehicleHealthVisible, b.mVehicleHealthVisible);
        EXPECT_EQ(a.mScopeState, b.mScopeState);
        EXPECT_EQ(a.mScopeTicks, b.mScopeTicks);
        EXPECT_EQ(a.mScopeSprite, b.mScopeSprite);
        EXPECT_EQ(a.mScopeOffset.x, b.mScopeOffset.x);
        EXPECT_EQ(a.mScopeOffset.y, b.mScopeOffset.y);
        EXPECT_EQ(a.mScopeFlag, b.mScopeFlag);
        EXPECT_EQ(a.mAirStrikeAlpha, b.mAirStrikeAlpha);
        EXPECT_EQ(a.mAirStrikeTarget, b.mAirStrikeTarget);
        EXPECT_EQ(a.mAirStrikeTargetShown, b.mAirStrikeTargetShown);
        EXPECT_EQ(a.mAirStrikeLocked, b.mAirStrikeLocked);
        EXPECT_EQ(a.IsAirStrikePanelShown(), b.IsAirStrikePanelShown());
        EXPECT_EQ(a.mKnifeState, b.mKnifeState);
        EXPECT_EQ(a.mKnifeTimer, b.mKnifeTimer);
        EXPECT_EQ(a.HealthNumber(), b.HealthNumber());
        EXPECT_EQ(a.mHealthBlink.mActive, b.mHealthBlink.mActive);
        EXPECT_EQ(a.mAmmoBlink.mActive, b.mAmmoBlink.mActive);
        EXPECT_EQ(a.mAmmoDrawOffset, b.mAmmoDrawOffset);
        EXPECT_EQ(a.mAmmoDrawOffsetShown, b.mAmmoDrawOffsetShown);
        EXPECT_EQ(a.mHighlights.size(), b.mHighlights.size());
        EXPECT_EQ(a.IsPauseVisible(), b.IsPauseVisible());
    };
    const CHUDIcons fresh = NewHud().Icons();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        CHUD& hud = NewHud();
        c.make(hud);
        hud.Reset();
        same(hud.Icons(), fresh);
        hud.Icons().SetHealthNumber(60);
        EXPECT_FALSE(hud.Icons().mHealthBlink.mActive) << "no figure from before the reset to blink against";
    }
}

TEST_F(HUDDisplays, LifecycleAcrossLevels) {
    CHUD& hud = NewHud();
    CLevelImpl& level = Loaded("{ }");
    hud.Match().AddKill(TName("Ana"), TName("Ben"), 12);
    hud.Match().AddPlayer(3, "Tag", V3(0, 0, 0), false);
    hud.Messages().Add(false, TName("YOU"), 10, CHUDMessages::eMessageInfo, 0);
    hud.Markers().AddObjectiveMarker(TName("gate"), V3(1, 1, 1), true);
    hud.Reset();
    EXPECT_TRUE(hud.Messages().mList.empty());
    EXPECT_TRUE(hud.Markers().mObjectiveMarkers.empty());
    EXPECT_EQ(hud.Match().mKills.size(), 1u) << "a respawn keeps the kill feed";
    EXPECT_EQ(hud.Match().mPlayers.size(), 1u) << "and the name tags";
    EXPECT_EQ(hud.PlayerState().mSpareRounds, 999u);
    gui::CTranslate* translate = mEngine->mTranslate;
    mEngine->mTranslate = nullptr;
    hud.LoadLevel(level.GetLevelGroup().IsEmpty() ? level.GetGfxObjsGrp() : level.GetLevelGroup(),
                  level.GetGfxManager());
    mEngine->mTranslate = translate;
    EXPECT_TRUE(hud.Fades().mFadeActive) << "the fade in from black";
    EXPECT_EQ(hud.Fades().mFadeAlpha, 1.0f);
    EXPECT_EQ(hud.Fades().FadeHold(), 250.0f);
    EXPECT_FALSE(hud.mCompassArrow.GetObject().IsEmpty()) << "the compass arrow without a translator";
    EXPECT_FALSE(hud.Texts().mObjectiveAccomplished.mDesc.mTexture) << "no translator: no level texts";
    hud.LoadLevel(level.GetGfxObjsGrp(), level.GetGfxManager());
    EXPECT_TRUE(hud.Texts().mObjectiveAccomplished.mDesc.mTexture);
    hud.Render(false, false);
    EXPECT_GT(hud.mSpriteBatch.Get()->GetDrawCount(), 0u) << "a frame drawn";
    hud.EndLevel();
    EXPECT_EQ(hud.mSpriteBatch.Get()->GetDrawCount(), 0u) << "the level's last frame stays off the menus";
    EXPECT_TRUE(hud.Match().mKills.empty());
    EXPECT_TRUE(hud.Match().mPlayers.empty());
    EXPECT_FALSE(hud.Texts().mObjectiveAccomplished.mDesc.mTexture);
    EXPECT_TRUE(hud.mCompassArrow.GetObject().IsEmpty());
    hud.EndLevel();
    EXPECT_FALSE(hud.Fades().mFadeActive) << "a second end finds everything empty";
}

}  // namespace

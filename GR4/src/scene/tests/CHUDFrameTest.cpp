// Whole HUD frames read back from the HUD's sprite batch and compared, draw by
// draw, with the frame an independent Python model of the drawing rules
// computes from the same state (fixtures/hud_frame_model.py): on foot, aiming
// through a scope, in a tank, designating an air strike, under the letterbox
// bars with a fade and the death-zone warning, paused, and in a match.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "scene/input/CPlayerInput.h"
#include "utils/GameMath.h"
#include "HUDFixture.h"
#include "HUDStateWriter.h"
#include "HUDStates.h"
#include "krt/time/Clock.h"
#include "gfx/CScnCam.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;

// Time as the HUD sees it, in nanoseconds. Only SetUp writes it, so the clock stands still through
// a test and each frame's length comes from mLastRenderTime instead.
uint64_t gClockNs = 0;
uint64_t FrameClock() { return gClockNs; }

// Fixture for comparing whole frames. A test gets a HUD from Ready, writes the fields it cares
// about directly into the HUD's parts, and hands it to CheckFrame, which saves the state, renders
// once and lets mState compare the recorded draws with the model's.
class HUDFrame : public HUDFixture {
protected:
    void SetUp() override {
        HUDFixture::SetUp();
        gClockNs = 5'000'000'000ull;
        krt::time::SetClockSource(&FrameClock);
        krt::time::GetCurrentMili();  // the origin
        // Moving one second past the origin leaves room for CheckFrame's unsigned subtraction:
        // with a dt of 33 the last render time is 1000 - 33 = 967 milliseconds and does not wrap
        // below zero.
        gClockNs += 1'000'000'000ull;
    }
    void TearDown() override {
        // The textures go before the engine does.
        mState.Clear();
        // The clock source is a global, so FrameClock is detached here; otherwise later tests
        // would read this frozen time.
        krt::time::SetClockSource(nullptr);
        HUDFixture::TearDown();
    }

    // Renders a text into its own texture and gives the description a name in mState, which has to
    // know the texture before a frame that uses it is written out. Names should differ within a
    // test.
    THUDTextSprite MakeText(CHUD& hud, const std::string& name, const char* text) {
        THUDTextSprite sprite;
        CHUDProbe::Texts(hud).Create(&sprite, 5, text, GVec2<int>(420, 64));
        // EXPECT rather than ASSERT, because the ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(sprite.mDesc.mTexture) << text;
        mState.Name(name, sprite.mDesc);
        return sprite;
    }

    // Draws one frame dt milliseconds after the last and compares it with
    // the model's.
    void CheckFrame(CHUD& hud, bool hideGame, bool inCutscene, int32_t dt, const std::string& label) {
        const std::string state = mDir.File(label + ".state");
        const std::string recorded = mDir.File(label + ".drawn");
        // Written before Render, since the model starts from the state before the frame and
        // rendering can move fades, timers and offsets on.
        mState.Write(hud, hideGame, inCutscene, dt, state);
        // The clock does not advance between frames, so the last render is dated back by dt to
        // make Render measure exactly that elapsed time.
        hud.mLastRenderTime = krt::time::GetCurrentMili() - uint32_t(dt);
        hud.Render(hideGame, inCutscene);
        const std::vector<vdltest::TSpriteDraw> draws =
            vdltest::CRecordingSpriteBatch(hud.Batch().mSpriteBatch).Draws();
        // Guards against a frame that drew next to nothing, which would make the comparison below
        // mean little.
        EXPECT_GT(draws.size(), 4u) << label;
        std::string output;
        // Zero means the draws agree; on a mismatch the output holds the report, printed with the
        // frame's label.
        EXPECT_EQ(mState.CompareWithModel(state, recorded, draws, output), 0) << label << ":\n" << output;
    }

    // Common ground: a level's HUD with weapon icons and a player input.
    CHUD& Ready(bool ipad) {
        CHUD& hud = NewHud(ipad);
        // The device flag is a global and has to agree with the HUD's own device before the reset
        // and the level load below. It stays set after Ready returns.
        gIpadVersion = ipad;
        hud.Reset();
        hud.LoadLevel(gfxScnGrp(), nullptr);
        // Start with no fade, so that one seen in a frame was asked for by the test itself.
        hud.Fades().mFadeActive = false;
        hud.Fades().mFadeAlpha = 0.0f;
        hud.SetPlayerInput(&mInput);
        hud.PlayerState().mWeaponIcons[0] = 30;
        hud.PlayerState().mWeaponIcons[1] = 10;
        hud.PlayerState().mSyncedSlot = 0;
        hud.PlayerState().mAmmoDisplayKind = 0;
        return hud;
    }

    CPlayerInput mInput;
    vdltest::TempDir mDir;
    hudtest::HUDStateWriter mState;
};

TEST_F(HUDFrame, OnFoot) {
    CHUD& hud = Ready(false);
    hud.mControls.mControlMethod = 2;
    hud.PlayerState().mSwapArrows = true;
    hud.Icons().mAmmoDrawOffset = 30.0f;
    // The offset and its shown value differ on purpose: if the drawing took the wrong one of the
    // two, the comparison would notice. The tank test does the same with negative values.
    hud.Icons().mAmmoDrawOffsetShown = 12.0f;
    hud.PlayerState().mClipRounds = 7;
    hud.PlayerState().mClipSize = 30;
    hud.PlayerState().mSpareRounds = 90;
    hud.PlayerState().mGrenades = 3;
    hud.PlayerState().mSpecialWeaponIcon = 21;
    hud.PlayerState().mSpecialAmmo = 5;
    hud.PlayerState().mCrosshairScaleTarget = 1.5f;
    hud.mCrosshair.mNoise = 0.3f;
    hud.PlayerState().mCrosshairOffsetTarget = GVec2<float>(10.0f, -4.0f);
    hud.Icons().mCrouchButton = 1;
    hud.Icons().mPickupIcon = CHUDIcons::eIconPickupItem;
    hud.PlayerState().mPickupSprite = 37;
    hud.Icons().mKnifeState = 1;
    hud.Icons().mKnifeTimer = 0.1f;
    hud.PlayerState().mPlayerDamage = 0.5f;
    hud.Markers().mDamageLevel = 3.0f;
    hud.Markers().mDamageMarks.push_back(CHUDMarkers::TDamageMark{GVec3<float>(0.0f, 0.0f, 0.0f), 0.5f, 40});
    hud.Markers().mDamageMarks.push_back(CHUDMarkers::TDamageMark{GVec3<float>(0.0f, 0.0f, 0.0f), 666.0f, 40});
    hud.Icons().mCheckPointTicks = 80;
    hud.SetCountdown(95);
    hud.Markers().mHitMarkerTime = 0.04f;
    hud.PlayerState().mAimVisible = true;
    hud.mControls.mFireGlowFrames = 2;
    hud.PlayerState().mStickOffset = GVec2<float>(0.5f, -0.25f);
    hud.Messages().Add(false, TName("Objective_Accomplished"), 0, CHUDMessages::eMessageObjective, 0);
    hud.Messages().Add(true, TName("deathzone_warning"), 0, CHUDMessages::eMessageObjectiveCompleted, 1);
    hud.Messages().Add(false, TName("deathzone_danger"), 90, CHUDMessages::eMessageInfo, 2);
    hud.Fades().Fade(GVec3<float>(1.0f, 0.0f, 0.0f), 0.5f, 0.0f, 1.0f, 0.0f);
    // A new fade holds its start alpha for some delay frames. Clearing the delay makes this very
    // frame step the fade, so the model's step is compared too.
    hud.Fades().mFadeDelay = 0;
    CheckFrame(hud, false, false, 33, "on_foot");
}

TEST_F(HUDFrame, AimingThroughAScope) {
    CHUD& hud = Ready(false);
    hudtest::AimThroughTheScope(hud);
    hud.Icons().mScopeState = 1;
    hud.Icons().mScopeTicks = 1;
    hud.PlayerState().mAimOverlaySprite = 1;
    hud.mControls.mControlMethod = 0;
    // Ready gave the HUD the address of mInput, so a touch set here after that call still reaches
    // the frame.
    mInput.mStickPressed = true;
    mInput.mStickTouchId = 2;
    mInput.mStickStart = GVec2<int>(60, 250);
    CheckFrame(hud, false, false, 20, "scope_sliding");
    // The same HUD goes on from the sliding frame; only the scope's state and flag are changed for
    // the second comparison.
    hud.Icons().mScopeState = 3;
    hud.Icons().mScopeFlag = false;
    CheckFrame(hud, false, false, 33, "scope_open");
}

TEST_F(HUDFrame, InATankOnTablet) {
    CHUD& hud = Ready(true);
    hudtest::DriveATank(hud);
    hud.PlayerState().mSwapArrows = true;
    hud.Icons().mAmmoDrawOffset = -20.0f;
    hud.Icons().mAmmoDrawOffsetShown = -8.0f;
    hud.mControls.mControlMethod = 1;
    hud.Icons().mAllyIcon = hud.Sprites().Desc(10);
    hud.Icons().mAllyLife = 0.25f;
    hud.Icons().mAllyBlink.mActive = true;
    // An active blink that starts from alpha 0; the death-zone test starts its blink from 1, the
    // other end.
    hud.Icons().mAllyBlink.mAlpha = 0.0f;
    CheckFrame(hud, false, false, 33, "tank_tablet");
}

TEST_F(HUDFrame, DesignatingAnAirStrikeWithAnInstantReload) {
    CHUD& hud = Ready(false);
    hudtest::DesignateAnAirStrike(hud);
    // With a total of 0 there is no share of remaining over total to compute, so this frame pins
    // what is drawn in that case. The tablet frame below has 30 of 90 left, a plain third.
    hud.PlayerState().mChargeTotal = 0;
    hud.PlayerState().mChargeRemaining = 0;
    CheckFrame(hud, false, false, 33, "air_strike");
    // Ready sets the global device flag for the tablet, so the phone's frame has to be finished
    // before this call.
    CHUD& tablet = Ready(true);
    tablet.Icons().mAirStrikeAlpha = 1.0f;
    tablet.PlayerState().mAirStrikeProgress = 1.0f;
    tablet.Icons().mAirStrikeTarget = 0;
    tablet.Icons().mAirStrikeTargetShown = true;
    tablet.PlayerState().mAmmoDisplayKind = 1;
    tablet.PlayerState().mChargeTotal = 90;
    tablet.PlayerState().mChargeRemaining = 30;
    CheckFrame(tablet, false, false, 33, "air_strike_tablet");
}

TEST_F(HUDFrame, LetterboxFadeAndDeathZone) {
    CHUD& hud = Ready(false);
    hud.mControls.mLeftHanded = true;
    // Bars at 30 of 50 are caught partway in; the paused test uses 50 of 50, fully in.
    hud.Fades().mBarsHeight = 30.0f;
    hud.Fades().mBarsFull = 50.0f;
    hud.PlayerState().mDeathZoneValue = 0.3f;
    hud.mWarnings.mDeathZoneLevel = 0.5f;
    hud.mWarnings.mDeathZoneBlink.mActive = true;
    hud.mWarnings.mDeathZoneBlink.mAlpha = 1.0f;
    hud.Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 0.4f, 1.0f, 2.0f, 0.0f);
    hud.Fades().mFadeDelay = 0;
    CheckFrame(hud, false, false, 33, "bars_fade_deathzone");
    // Only the value changes between the three frames, 0.3, then 0.7, then -1. The warning's level
    // and blink continue from what the previous Render left.
    hud.PlayerState().mDeathZoneValue = 0.7f;
    CheckFrame(hud, false, true, 33, "deathzone_warning_in_cutscene");
    hud.PlayerState().mDeathZoneValue = -1.0f;
    CheckFrame(hud, false, false, 33, "deathzone_leaving");
}

TEST_F(HUDFrame, PausedFreezesTheFadeAndHidesTheGame) {
    CHUD& hud = Ready(false);
    hud.Fades().Fade(GVec3<float>(0.0f, 0.0f, 1.0f), 0.6f, 0.0f, 1.0f, 0.0f);
    hud.Fades().mFadeDelay = 0;
    hud.Markers().mDamageLevel = 2.0f;
    hud.Fades().mBarsHeight = 50.0f;
    hud.Fades().mBarsFull = 50.0f;
    hud.Messages().Add(false, TName("Objective_Accomplished"), 0, CHUDMessages::eMessageObjective, 0);
    CheckFrame(hud, true, false, 33, "paused");
    // Exact equality is intended: the delay was cleared, so a fade that took even one 33
    // millisecond step towards 0 would no longer be at 0.6.
    EXPECT_EQ(hud.Fades().mFadeAlpha, 0.6f) << "paused outside a cutscene the fade holds";
    EXPECT_EQ(hud.Markers().mDamageLevel, 2.0f) << "the red flash is a game layer";
}

TEST_F(HUDFrame, OnlyAnOpaqueFadeCoversTheView) {
    CHUD& hud = Ready(false);
    struct TCase {
        float alpha;
        bool white;
        bool covers;
    };
    // Covering needs both full alpha and a white texture to draw the rectangle with: 0.999 is
    // already not enough, and alpha 1 without the texture does not count. The delay is not cleared
    // here, because a stepped fade would have left 1.0 before CoversView is read.
    const TCase cases[] = {{1.0f, true, true}, {0.999f, true, false}, {0.0f, true, false}, {1.0f, false, false}};
    // Kept aside because the last case leaves the batch without its white texture; it is put back
    // after the loop, before the HUD is used again.
    const galTexture white = hud.Batch().mWhiteTexture;
    for (const TCase& c : cases) {
        CHUDProbe::Batch(hud).mWhiteTexture = c.white ? white : galTexture();
        // Held by the fade's delay frames at its start alpha.
        hud.Fades().Fade(GVec3<float>(0.0f, 0.0f, 0.0f), c.alpha, 0.0f, 1.0f, 0.0f);
        hud.mLastRenderTime = krt::time::GetCurrentMili() - 33u;
        hud.Render(false, false);
        EXPECT_EQ(hud.Fades().CoversView(), c.covers) << "alpha " << c.alpha << (c.white ? "" : " without the white texel");
    }
    CHUDProbe::Batch(hud).mWhiteTexture = white;
    hud.Reset();
    EXPECT_FALSE(hud.Fades().CoversView()) << "a reset HUD covers nothing";
}

TEST_F(HUDFrame, MatchOnTablet) {
    CHUD& hud = Ready(true);
    hud.SetMultiplayer(true);
    hud.mControls.mLeftHanded = true;
    hud.Match().mMyRanking.mRank = MakeText(hud, "my_rank", "2").mDesc;
    hud.Match().mMyRanking.mName = MakeText(hud, "my_name", "Sable:").mDesc;
    hud.Match().mMyRanking.mScore = MakeText(hud, "my_score", "7").mDesc;
    // The name's box takes its width from the text just made, so the name has to be created before
    // this line.
    hud.Match().mMyRanking.mNameSize = GVec2<int>(int(hud.Match().mMyRanking.mName.mWidth), 20);
    hud.Match().mMyRanking.mLastRank = 2;
    // The two rankings blink from opposite ends, 0 here and 1 for the other, and only this one has
    // mScoreOnly set, so both forms appear in one frame.
    hud.Match().mMyRanking.mBlink.mAlpha = 0.0f;
    hud.Match().mMyRanking.mScoreOnly = true;
    hud.Match().mOtherRanking.mRank = MakeText(hud, "other_rank", "1").mDesc;
    hud.Match().mOtherRanking.mName = MakeText(hud, "other_name", "Wren:").mDesc;
    hud.Match().mOtherRanking.mScore = MakeText(hud, "other_score", "9").mDesc;
    hud.Match().mOtherRanking.mNameSize = GVec2<int>(int(hud.Match().mOtherRanking.mName.mWidth), 20);
    hud.Match().mOtherRanking.mLastRank = 1;
    hud.Match().mOtherRanking.mBlink.mAlpha = 1.0f;
    hud.Match().mLimit.mTimeText = MakeText(hud, "time", "4:05").mDesc;
    hud.Match().mLimit.mKillsText = MakeText(hud, "kills", "9/20").mDesc;
    CHUDMatch::TMultiplayerKill kill;
    kill.mFirstName = MakeText(hud, "killer", "Wren").mDesc;
    kill.mSecondName = MakeText(hud, "victim", "Sable").mDesc;
    kill.mWeaponSprite = 30;
    kill.mTicks = 40;
    hud.Match().mKills.push_back(kill);
    // push_back stored a copy, so clearing the name changes only the second entry: a kill line
    // with no first name, which must still lay out its weapon and second name.
    kill.mFirstName = gfxGuiSpriteDesc();
    hud.Match().mKills.push_back(kill);
    // Name tags and objective markers through a camera whose projection is
    // the identity: a teammate ahead, an enemy just targeted, one whose tag
    // ticks ran out and one beyond the clip; a marker on screen, one right
    // of the screen and one behind.
    hud.Markers().SetCamera(gfxScnCam(new gfx::CScnCam()));
    const struct {
        uint32_t id;
        const char* name;
        GVec3<float> position;
        bool teammate;
        int32_t ticks;
    } tags[] = {{3, "Wren", GVec3<float>(0.25f, 0.1f, 0.5f), true, 0},
                {4, "Sable", GVec3<float>(-0.3f, 0.2f, 0.8f), false, 20},
                {5, "Kite", GVec3<float>(0.0f, 0.0f, 0.5f), false, 0},
                {6, "Moss", GVec3<float>(0.0f, 0.0f, 1.5f), true, 0}};
    for (const auto& t : tags) {
        hud.Match().AddPlayer(t.id, t.name, t.position, t.teammate);
        hud.Match().mPlayers[t.id].mVisible = true;
        // Set after AddPlayer so that the test's own visibility, ticks and alpha are what the
        // frame starts from.
        hud.Match().mPlayers[t.id].mTicksVisible = t.ticks;
        hud.Match().mPlayers[t.id].mAlpha = 0.75f;
    }
    hud.Markers().SetObjectiveVisibilityDistance(25.0f);
    const struct {
        GVec3<float> position;
        uint32_t distance;
    } markers[] = {{GVec3<float>(0.5f, 0.5f, 1.0f), 5}, {GVec3<float>(3.0f, 0.2f, 1.0f), 0},
                   {GVec3<float>(0.5f, 0.5f, -1.0f), 12}};
    for (const auto& m : markers) {
        // The current count serves as the name, giving "0", "1" and "2", so no two markers share
        // one.
        hud.Markers().AddObjectiveMarker(TName(std::to_string(hud.Markers().mObjectiveMarkers.size()).c_str()), m.position, true);
        // The distance is written by hand into the marker just added, so it does not depend on the
        // position given above.
        hud.Markers().mObjectiveMarkers.back().mDistance = m.distance;
    }
    CheckFrame(hud, false, false, 33, "match_tablet");
    // An empty time text and an empty score must not upset the layout around them; the kills text
    // and the rest of the rankings remain.
    hud.Match().mLimit.mTimeText = gfxGuiSpriteDesc();
    hud.Match().mOtherRanking.mScore = gfxGuiSpriteDesc();
    CheckFrame(hud, false, false, 33, "match_without_time");
}

}  // namespace

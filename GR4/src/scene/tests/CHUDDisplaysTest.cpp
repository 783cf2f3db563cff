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
#include "scene/CHUDCrosshair.h"
#include "scene/IHUDPainter.h"
#include "scene/THUDLayout.h"
#include "scene/input/CPlayerInput.h"
#include "HUDFixture.h"
#include "gui/CTranslate.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using V2 = GVec2<float>;
using V3 = GVec3<float>;
constexpr float kPi = 3.14159265358979f;

// Adds nothing to the fixture. It gives these tests their own suite name, while NewHud, Loaded,
// EndLevel and mEngine come from HUDFixture.
class HUDDisplays : public HUDFixture {};

// Drives one blink with steps of 33 ms. Each update takes its alpha from the time left before the
// step is subtracted: 800 mod 200 is 0, which hides, and 767 mod 200 is 167, above half the
// period, which shows.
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
    // The remaining time is set by hand to the middle of a period. A restart that simply went back
    // to 800 would jump to phase 0 and make the display flicker, so the restart has to keep the
    // remainder of 100.
    blink.mRemaining = 300;
    blink.Start();
    EXPECT_EQ(blink.mRemaining, 900) << "a restart keeps the phase: 300 mod 200 + 800";
    // 27 steps of 33 ms take 891 of the 900 ms and leave 9, so the 28th step is the one that runs
    // the blink out.
    for (int tick = 0; tick < 28; ++tick) {
        blink.Update(33);
    }
    EXPECT_FALSE(blink.mActive);
    EXPECT_EQ(blink.mAlpha, 1.0f) << "a finished blink shows";
}

TEST_F(HUDDisplays, IconsShowAndHide) {
    CHUD& hud = NewHud();
    hud.Reset();
    // The crouch button has three values: 2 is the stand-up face, 1 the crouch face and 0 no
    // button. A reset starts from 2. Hiding a face is therefore not the same as hiding the button,
    // and the next lines walk through both.
    EXPECT_EQ(hud.Icons().mCrouchButton, 2);
    hud.ShowIcon(CHUDIcons::eIconCrouch);
    EXPECT_EQ(hud.Icons().mCrouchButton, 1);
    hud.HideIcon(CHUDIcons::eIconCrouch);
    EXPECT_EQ(hud.Icons().mCrouchButton, 2) << "hiding the crouch face shows the stand-up face";
    hud.HideIcon(CHUDIcons::eIconStandUp);
    EXPECT_EQ(hud.Icons().mCrouchButton, 0) << "hiding the stand-up face hides the button";
    // Frame sprite 7 with a slide-in of 4 ticks. The scope moves through the states 1 (sliding
    // in), 3 (shown) and 2 (sliding out), and a frame has to be set first because showing the
    // scope copies its tick count from here.
    hud.Icons().SetScopeFrame(7, GVec2<float>(2.0f, 3.0f), true, 4, 6);
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 1);
    EXPECT_EQ(hud.Icons().mScopeTicks, 4);
    // The count runs 4, 3, 2, 1, 0, -1. State 3 needs a value below 0, so a slide of 4 ticks takes
    // five of them.
    for (int tick = 0; tick < 5; ++tick) {
        hud.OnTick();
    }
    EXPECT_EQ(hud.Icons().mScopeState, 3) << "shown once its ticks went below 0";
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 3) << "showing a shown scope does nothing";
    hud.HideIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 2);
    // One tick into the slide-out, so the scope is shown again from the middle of state 2. The
    // full 4 ticks must be loaded once more rather than whatever the slide-out had left.
    hud.OnTick();
    hud.ShowIcon(CHUDIcons::eIconTargetScope);
    EXPECT_EQ(hud.Icons().mScopeState, 1) << "slides in again";
    EXPECT_EQ(hud.Icons().mScopeTicks, 4) << "with the slide-in length";
    hud.ShowIcon(CHUDIcons::eIconAllyCorvin);
    EXPECT_TRUE(hud.Icons().mAllyIcon.mTexture) << "no ally tagged corvin: the Info sprite";
    // The first figure gives the second something to fall from. The drop from 0.8 to 0.5 starts
    // the blink, and the portrait shown just above is needed for it too.
    hud.Icons().SetAllyLife(0.8f);
    hud.Icons().SetAllyLife(0.5f);
    EXPECT_TRUE(hud.Icons().mAllyBlink.mActive) << "dropping life blinks while a portrait shows";
    hud.HideIcon(CHUDIcons::eIconAllyHealth);
    EXPECT_FALSE(hud.Icons().mAllyIcon.mTexture);
    // The health number works like the ally's life: 80 is the figure to compare with, and the
    // lower 60 starts the blink.
    hud.Icons().SetHealthNumber(80);
    hud.Icons().SetHealthNumber(60);
    EXPECT_TRUE(hud.Icons().mHealthBlink.mActive);
    hud.ShowIcon(CHUDIcons::eIconKnife);
    EXPECT_EQ(hud.Icons().mKnifeState, 1);
    hud.Icons().SetIconAlpha(CHUDIcons::eIconAmmo, 0.3f);
    EXPECT_FLOAT_EQ(hud.Icons().mIconAlpha[CHUDIcons::eIconAmmo], 0.3f);
    // No expectation follows. The call has to return without harm for an icon value that
    // HighlightIcon turns away with -1, since the alphas are kept in an array indexed by the icon.
    hud.Icons().SetIconAlpha(CHUDIcons::EIcon(26), 0.3f);
    // Goes through the controller's interface instead of the icons part, so it also shows that the
    // interface reaches the same animation object. Phase 1 is the flight out.
    hud.PlayerFace().AnimateIcon(CHUDIcons::eIconAim);
    EXPECT_EQ(hud.Icons().mAimAnim.mPhase, 1);
}

// Steps one animation through its phases: 1 flies out for 0.5 s, 2 holds for 1.5 s, 3 returns for
// 0.5 s and 0 is at rest. Update hands the position and the scale back through its last two
// arguments.
TEST_F(HUDDisplays, TheIconAnimationFliesOutHoldsAndReturns) {
    CHUDIcons::TIconAnimation animation;
    animation.Init(GVec2<float>(400.0f, 200.0f), GVec2<float>(208.0f, 224.0f), 5, 0.5f, 1.5f, 0.5f);
    animation.Play();
    GVec2<float> position(0.0f, 0.0f);
    float scale = 0.0f;
    // Half of the 0.5 s flight, so t = u = 0.5. The start weighs 0.25 and the end 0.5 + 0.25 =
    // 0.75, which gives x = 100 + 156 = 256. The scale follows the same curve from 0.5 to 1 and
    // stands at 0.875.
    animation.Update(0.25f, position, scale);
    EXPECT_FLOAT_EQ(position.x, 400.0f * 0.25f + 208.0f * 0.75f) << "u^2 from + (2tu + t^2) to, t = 0.5";
    EXPECT_FLOAT_EQ(scale, 0.5f * 0.25f + 0.5f + 0.25f);
    animation.Update(0.25f, position, scale);
    EXPECT_EQ(animation.mPhase, 2);
    // One step as long as the whole hold has to end it exactly. The step after it does the same
    // for the return and leaves the position and scale at their starting values, with no rounding
    // left over.
    animation.Update(1.5f, position, scale);
    EXPECT_EQ(animation.mPhase, 3);
    animation.Update(0.5f, position, scale);
    EXPECT_EQ(animation.mPhase, 0);
    EXPECT_EQ(position, GVec2<float>(400.0f, 200.0f));
    EXPECT_EQ(scale, 0.5f);
}

// Runs three highlights side by side: a blinking icon, a pulsing area and an area with a period of
// 0 ticks. Ids count up from 0 in the order of the accepted calls, and the list keeps that order,
// so mHighlights[1] is the pulse.
TEST_F(HUDDisplays, HighlightsBlinkAndPulse) {
    CHUD& hud = NewHud();
    hud.Reset();
    EXPECT_EQ(hud.Icons().HighlightIcon(CHUDIcons::EIcon(26), CHUDIcons::eHighlightBlink, 3, 0.0f, 1.0f, V3(1, 0, 0)), -1);
    const int blink = hud.Icons().HighlightIcon(CHUDIcons::eIconFireSpecialWeapon, CHUDIcons::eHighlightBlink, 2, 0.2f, 1.0f, V3(1, 0, 0));
    EXPECT_EQ(blink, 0) << "the refused one took no id";
    const int pulse = hud.Icons().HighlightArea(GVec2<float>(10, 10), GVec2<float>(50, 20), CHUDIcons::eHighlightPulse, 4, 0.0f, 1.0f);
    EXPECT_EQ(pulse, 1);
    EXPECT_EQ(hud.Icons().HighlightArea(GVec2<float>(0, 0), GVec2<float>(5, 5), CHUDIcons::eHighlightBlink, 0, 0.0f, 1.0f), 2);
    // Alphas are gathered as rounded whole numbers, tenths for the blink and hundredths for the
    // pulse, so that a single string comparison checks the whole sequence and small float errors
    // don't matter.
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
    // A step worked out as range over ticks would be infinite for 0 ticks. The alpha alone might
    // hide that, so the stored step is checked as well.
    EXPECT_TRUE(std::isfinite(hud.Icons().mHighlights[2].mStep));
    EXPECT_EQ(hud.Icons().mIconColor[CHUDIcons::eIconFireSpecialWeapon], V3(1, 0, 0));
    // An icon's highlight works by writing the icon's own alpha and colour, so stopping it has to
    // put back alpha 1 and white. Otherwise the button would stay red, or stay at whichever alpha
    // the blink had reached.
    hud.Icons().StopHighlight(blink);
    EXPECT_EQ(hud.Icons().mIconAlpha[CHUDIcons::eIconFireSpecialWeapon], 1.0f);
    EXPECT_EQ(hud.Icons().mIconColor[CHUDIcons::eIconFireSpecialWeapon], V3(1, 1, 1));
    EXPECT_EQ(hud.Icons().mHighlights.size(), 2u);
    // The id -1 stops every highlight still listed. It is also what a refused HighlightIcon
    // returns, so passing such a result on to StopHighlight clears the whole list.
    hud.Icons().StopHighlight(-1);
    EXPECT_TRUE(hud.Icons().mHighlights.empty());
    // Clearing the list doesn't restart the numbering. The next id is 3, so an old id kept by a
    // caller can't come to name a new highlight.
    EXPECT_EQ(hud.Icons().HighlightArea(GVec2<float>(0, 0), GVec2<float>(1, 1), CHUDIcons::eHighlightBlink, 1, 0, 1), 3);
}

TEST_F(HUDDisplays, FadesAndLetterboxBarsPerFrame) {
    CHUD& hud = NewHud();
    // Black from alpha 1 to 0 over 1 s, then held for 250 ms. The duration is given in seconds,
    // but the hold and the frame times are in milliseconds.
    hud.Fades().Fade(V3(0, 0, 0), 1.0f, 0.0f, 1.0f, 250.0f);
    // A fade first lets five frames pass without moving, whatever their length. These 500 ms
    // aren't taken from the fade's own second, which is why the time below is counted from 0
    // afterwards.
    for (int frame = 0; frame < 5; ++frame) {
        hud.Fades().FadeScreen(100.0f);
    }
    EXPECT_EQ(hud.Fades().mFadeAlpha, 1.0f) << "five delay frames";
    float elapsed = 0.0f;
    float zeroAt = -1.0f;
    // Frames of 50 ms reach alpha 0 at the 20th. The hold then lasts to 1250 ms, and as a frame
    // that lands exactly on 1250 doesn't end the fade, the 26th frame does, at 1300. The 5000 ms
    // limit keeps a fade that never ends from hanging the test.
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
    // Eight frames cover the five waiting ones and those in which the progress would be time over
    // a duration of 0. The NaN check guards that division, and the alpha has to stay at its end
    // value once the fade has gone inactive.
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
    // The full height on the tablet is 120 pixels. The first step covers 0.15 * 120 = 18, and the
    // second would give 0.85 * 18 + 18 = 33.3.
    hud.Fades().CutsceneBars(true);
    EXPECT_EQ(hud.Fades().mBarsTarget, 120.0f);
    hud.Fades().UpdateCutsceneBars();
    EXPECT_FLOAT_EQ(hud.Fades().mBarsHeight, 18.0f);
    int frames = 1;
    // Easing by a share of the way alone would not reach 120, so the snap ends it. 120 * 0.85^26
    // is about 1.75, under the 2 pixels, so some 26 frames are needed. The limit of 200 keeps a
    // missing snap from looping for ever.
    while (hud.Fades().BarsMoving() && frames < 200) {
        const float before = hud.Fades().mBarsHeight;
        hud.Fades().UpdateCutsceneBars();
        ++frames;
        // The frame that snaps breaks the 15 per cent rule on purpose, so the formula is checked
        // just for frames after which the bars are still moving.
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
    // Enough ticks for the fade to run right out. The check is for exactly 0, which an alpha that
    // just keeps shrinking would not give within so few ticks.
    for (int tick = 0; tick < 20; ++tick) {
        hud.OnTick();
    }
    EXPECT_EQ(hud.Icons().mAirStrikeAlpha, 0.0f) << "set to 0 once below 0.01";
    // The first flag says there is a target, the second that it is locked on. The count starts
    // with the mark shown, so the mark is on for four ticks, off from the fifth, and on again at
    // the tenth.
    hud.Icons().SetAirStrikeTarget(true, false);
    std::string shown;
    for (int tick = 0; tick < 10; ++tick) {
        hud.OnTick();
        shown += hud.Icons().mAirStrikeTargetShown ? "1" : "0";
    }
    EXPECT_EQ(shown, "1111000001") << "flips at every fifth count";
    // Losing the target sets the counter to -1, which stands for no target, as 0 is a possible
    // count of a running blink.
    hud.Icons().SetAirStrikeTarget(false, false);
    EXPECT_EQ(hud.Icons().mAirStrikeTarget, -1);
    // The checkpoint sign runs on a count of ticks: the call loads 90 and each HUD tick takes one
    // off.
    hud.PlayerFace().CheckPointReached();
    EXPECT_EQ(hud.Icons().mCheckPointTicks, 90);
    hud.OnTick();
    EXPECT_EQ(hud.Icons().mCheckPointTicks, 89);
}

// The face the player's controller reaches the HUD through acts as the
// HUD's own operations: the aim button is the HUD's player state, the
// buttons the controller asks after are the icons', a tick's noises keep
// the largest, the entity's hits and the controls' layout are the HUD's.
TEST_F(HUDDisplays, ThePlayersFaceActsAsTheHudsOwnOperations) {
    CHUD& hud = NewHud();
    hud.Reset();
    IPlayerHud& face = hud.PlayerFace();
    // The aim button is kept apart from the other icons: showing it sets a flag in the player's
    // state, not one in the icons part. The same two calls therefore have to find the right owner
    // by the icon they are given.
    face.ShowIcon(CHUDIcons::eIconAim);
    EXPECT_TRUE(hud.PlayerState().mAimVisible) << "the aim button is the player's state";
    face.HideIcon(CHUDIcons::eIconAim);
    EXPECT_FALSE(hud.PlayerState().mAimVisible);
    EXPECT_FALSE(face.IsButtonShown(CHUDIcons::eIconLeaveVehicle));
    face.ShowIcon(CHUDIcons::eIconLeaveVehicle);
    EXPECT_TRUE(face.IsButtonShown(CHUDIcons::eIconLeaveVehicle));
    EXPECT_EQ(face.CrouchButton(), 2);
    face.HideIcon(CHUDIcons::eIconStandUp);
    EXPECT_EQ(face.CrouchButton(), 0);
    // The offset is set as a whole number and read back as a float. A negative value has to
    // survive the trip.
    face.SetAmmoDisplayOffset(-200);
    EXPECT_EQ(face.AmmoDisplayOffset(), -200.0f);
    face.AddCrosshairNoise(0.3f);
    face.AddCrosshairNoise(0.1f);
    EXPECT_FLOAT_EQ(hud.mCrosshair.mNoise, 0.3f) << "the larger noise holds";
    face.AnimateIcon(CHUDIcons::eIconCrouch);
    EXPECT_EQ(hud.Icons().mCrouchAnim.mPhase, 1);
    face.BlinkAmmo();
    EXPECT_TRUE(hud.Icons().mAmmoBlink.mActive);
    // Both getters are compared by address, as the interface types, so the face has to hand out
    // the HUD itself and not a helper object with a state of its own.
    EXPECT_EQ(&face.EntityHud(), static_cast<IEntityHud*>(&hud));
    EXPECT_EQ(&face.ControlsLayout(), static_cast<IControlsLayout*>(&hud));
}

TEST_F(HUDDisplays, MessagesCountDown) {
    CHUD& hud = NewHud();
    // The controls live on this test's stack while the HUD belongs to the fixture and outlives
    // them. They are taken off the HUD again in the last line, so that no dangling pointer is left
    // there.
    CPlayerInput input;
    hud.SetPlayerInput(&input);
    const TName objective("Objective_Accomplished");
    const char* text = mEngine->mTranslate->Translate(objective);
    // The extra time for objectives is read from the game's parameters where those exist, so the
    // test still holds when their value is tuned. Without them it is taken as 60.
    const int32_t objectiveTime = CSingleton<TGameParams>::GetPointer() != nullptr
                                      ? CSingleton<TGameParams>::Get().mObjectiveMessageTime
                                      : 60;
    // A time of 0 asks for one worked out from the text. The length is that of the translation in
    // bytes, so a letter taking two bytes in UTF-8 counts twice.
    hud.Messages().Add(false, objective, 0, CHUDMessages::eMessageObjective, 1);
    ASSERT_EQ(hud.Messages().mList.size(), 1u);
    EXPECT_EQ(hud.Messages().mList[0].mTicks, int32_t(3 * std::strlen(text)) + objectiveTime) << "3 a byte, plus the objective time";
    EXPECT_TRUE(hud.Messages().mList[0].mText.mDesc.mTexture) << "the translation rendered";
    // The same identifier again updates the entry in place, its value from 1 to 2 and its time,
    // rather than adding a second line. The indexes below depend on that.
    hud.Messages().Add(false, objective, 0, CHUDMessages::eMessageObjective, 2);
    EXPECT_EQ(hud.Messages().mList[0].mTicks, 90 + objectiveTime) << "a listed identifier again: 90, not 3 a byte";
    EXPECT_EQ(hud.Messages().mList[0].mValue, 2u);
    // The list now holds the objective at 0, the completed objective at 1 and the ally line at 2.
    // The completed one's own 3 ticks also get the objective time added, while the ally line keeps
    // its plain 50.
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
    // The tap is read by the next tick. That tick both marks the messages part as tapped and
    // removes the line, so an extra tick in between would be a change in behaviour.
    input.mMessageAreaTapped = true;
    hud.OnTick();
    EXPECT_TRUE(CHUDMessagesProbe(hud.Messages()).Tapped());
    ASSERT_EQ(hud.Messages().mList.size(), 2u) << "the tapped ally line ended in the same tick";
    hud.Messages().Add(true, TName("line_two"), 40, CHUDMessages::eMessageAlly, 0);
    hud.Messages().Add(true, TName("line_three"), 40, CHUDMessages::eMessageAlly, 0);
    EXPECT_FALSE(CHUDMessagesProbe(hud.Messages()).Tapped()) << "a new tap-to-close message clears the flag";
    // The tap is set after both lines have been added, because adding a line that waits for a tap
    // drops one already pending. It closes line_two, the earlier one, while line_three just counts
    // down from 40 to 39.
    input.mMessageAreaTapped = true;
    hud.OnTick();
    ASSERT_EQ(hud.Messages().mList.size(), 3u) << "one tap closes one message";
    EXPECT_EQ(hud.Messages().mList[2].mTicks, 39);
    // Takes both kinds of objective line, the open and the completed one, and leaves the ally line
    // alone.
    hud.Messages().ClearObjectives();
    ASSERT_EQ(hud.Messages().mList.size(), 1u);
    EXPECT_EQ(hud.Messages().mList[0].mTextId, TName("line_three"));
    hud.SetPlayerInput(nullptr);
}

// A painter that keeps what a part drew through it, on the HUD's screen,
// layout, registry and glyphs; every control stands at (entry, 0) with the
// scale 0.5.
class CRecordingPainter final : public IHUDPainter {
public:
    // The id of a registered sprite; -1 a description, -2 a framed box, -3
    // a flat rect, -4 a number.
    enum : int32_t { kDescription = -1, kBox = -2, kRect = -3, kNumber = -4 };
    // One recorded call. The kinds of call share this record, so what mSize means depends on mId:
    // a scale, a stretched size, or for a number its value in x.
    struct TDraw {
        EElement mElement;
        // Kept as a bare address and used to tell which texture was drawn. It is null for calls
        // that name a sprite by id or have no texture, so those are told apart by mId instead.
        const void* mTexture;
        int32_t mId;
        GVec2<float> mPosition;
        // The scale given, or the stretched size; a number's value in x.
        GVec2<float> mSize;
        GVec4<float> mColour;
        float mAngle;
    };
    explicit CRecordingPainter(CHUD& hud) : mHud(hud) {}
    // The element is sticky: it is stamped on every draw that follows until the next call. A part
    // that forgets to announce its element shows up in the tests as a draw under the wrong one.
    void Drawing(EElement element) override { mElement = element; }
    void NoteDrawn(EDisplay display) override { mDisplays.push_back(display); }
    bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, const GVec4<float>& colour,
                   const GVec2<float>& scale) override {
        Keep(desc.mTexture.GetConst(), kDescription, position, scale, colour, angle);
        return true;
    }
    // The alignment is dropped here and in the stretched calls, so the recorded position is the
    // point the part passed in, not the sprite's corner after alignment. The single scale is
    // stored in both axes to match AddSprite.
    void DrawSprite(const GVec2<float>& position, int32_t id, EAlign, const GVec4<float>& colour, float angle,
                    float scale) override {
        Keep(nullptr, id, position, GVec2<float>(scale, scale), colour, angle);
    }
    bool DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height, EAlign,
                       const GVec4<float>& colour, float angle) override {
        Keep(desc.mTexture.GetConst(), kDescription, position, GVec2<float>(width, height), colour, angle);
        return true;
    }
    void DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign,
                       const GVec4<float>& colour, float angle) override {
        Keep(nullptr, id, position, GVec2<float>(width, height), colour, angle);
    }
    bool DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) override {
        Keep(nullptr, kRect, GVec2<float>(x, y), GVec2<float>(width, height), colour, 0.0f);
        return true;
    }
    // Just the fill colour is kept. The first colour has no name and can't be checked through this
    // recorder.
    void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>&,
                        const GVec4<float>& fill) override {
        Keep(nullptr, kBox, position, size, fill, 0.0f);
    }
    // Reports the same width of 10 for any number, so whatever a part places next to a number
    // stands at a point that doesn't depend on the font.
    float PrintNumber(int32_t, const GVec2<float>& position, int32_t value, const GVec4<float>& colour, EAlign,
                      int32_t) override {
        Keep(nullptr, kNumber, position, GVec2<float>(float(value), 0.0f), colour, 0.0f);
        return 10.0f;
    }
    // Sprites, font points and screen figures come from the real HUD, while the drawing calls stop
    // in this class. A part thus computes with true sizes, yet nothing it draws gets into the
    // HUD's batch.
    const gfxGuiSpriteDesc* ReadySprite(int32_t id) override { return CHUDProbe::Painter(mHud).ReadySprite(id); }
    const gfxGuiSpriteDesc& FontPoint(int32_t font) const override { return mHud.Batch().mFontPoints[font]; }
    const gfxGuiSpriteDesc& DecimalPoint() const override { return mHud.Batch().mDecimalPoint; }
    gfxGuiSpriteDesc White() const override { return gfxGuiSpriteDesc(mHud.Batch().mWhiteTexture); }
    GVec2<float> ScreenPoint(float x, float y) const override { return CHUDProbe::Painter(mHud).ScreenPoint(x, y); }
    const GVec2<float>& ScreenCenter() const override { return CHUDProbe(mHud).ScreenCenter(); }
    float ScreenWidth() const override { return CHUDProbe(mHud).ScreenWidth(); }
    float ScreenHeight() const override { return CHUDProbe(mHud).ScreenHeight(); }
    float SpriteScaleY() const override { return 1.0f; }
    const THUDLayout& Layout() const override { return mHud.Layout(); }
    // Puts the table entry itself into x. A test can then read from a draw which control the part
    // asked for: a button recorded at x = 23 used entry 23, and one at x = 15 used entry 15.
    GVec2<float> ControlPoint(int32_t entry) const override { return GVec2<float>(float(entry), 0.0f); }
    float ControlScale(int32_t) const override { return 0.5f; }
    bool LeftHanded() const override { return false; }

    // The draws of one id, in order.
    std::vector<TDraw> Of(int32_t id) const {
        std::vector<TDraw> of;
        for (const TDraw& draw : mDraws) {
            if (draw.mId == id) of.push_back(draw);
        }
        return of;
    }

    std::vector<TDraw> mDraws;
    std::vector<EDisplay> mDisplays;

private:
    // All drawing calls end here, and the current element is added at this one place. The values
    // are given in the order of TDraw's fields, so moving a field there means changing this line
    // as well.
    void Keep(const void* texture, int32_t id, const GVec2<float>& position, const GVec2<float>& size,
              const GVec4<float>& colour, float angle) {
        mDraws.push_back(TDraw{mElement, texture, id, position, size, colour, angle});
    }

    CHUD& mHud;
    EElement mElement = eElementCorners;
};

// The messages part built from the HUD's pieces alone: it tells the controls
// it was given of a line that waits for a tap, and draws through the painter
// it is handed, none of it into the HUD's own batch.
TEST_F(HUDDisplays, MessagesPartStandsOnTheHudsPieces) {
    CHUD& hud = NewHud();
    // Emptied first, so that the check at the end speaks for this test's draws alone and not for
    // anything left from setting up the HUD.
    hud.ClearBatches();
    CHUDMessages messages(CHUDProbe::Texts(hud), hud.Sprites(), hud.Layout(), hud.mAllyInfos);
    CPlayerInput input;
    messages.SetInput(&input);
    // A tap that is already pending when the line comes in. Were it kept, the line would close on
    // the next update before the player had seen it.
    input.mMessageAreaTapped = true;
    ASSERT_GT(messages.Add(true, TName("unknown_ally_line"), 50, CHUDMessages::eMessageAlly, 0), 0);
    EXPECT_FALSE(input.mMessageAreaTapped) << "a tap before the line was shown is dropped on the part's controls";
    EXPECT_EQ(hud.GetPlayerInput(), nullptr);
    input.mMessageAreaTapped = true;
    messages.Update();
    EXPECT_TRUE(CHUDMessagesProbe(messages).Tapped());
    EXPECT_TRUE(messages.mList.empty()) << "the tap on the part's controls closed the line";

    ASSERT_GT(messages.Add(true, TName("unknown_ally_line"), 50, CHUDMessages::eMessageAlly, 0), 0);
    CRecordingPainter painter(hud);
    // Render's result says whether a skip button is wanted. The button itself is drawn by a
    // separate call, which is why the three draws below come from two calls.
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
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

// The crosshair part built from the HUD's pieces alone: it eases to the
// player's state it is handed and draws through the painter it is given.
TEST_F(HUDDisplays, CrosshairPartStandsOnTheHudsPieces) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    TPlayerHudState player;
    CHUDCrosshair crosshair;
    // With a time step of 0 nothing could be eased, so reaching 1.05 shows that the snap near the
    // target doesn't depend on the time passed.
    player.mCrosshairScaleTarget = 1.05f;
    crosshair.Ease(player, 0.0f);
    EXPECT_EQ(crosshair.mScale, 1.05f) << "within 0.1 of its target the scale lands";
    player.mCrosshairScaleTarget = 2.05f;
    crosshair.AddNoise(0.5f);
    crosshair.AddNoise(0.2f);
    EXPECT_EQ(crosshair.mNoise, 0.5f) << "the larger shot's noise";
    // A tenth of a second at six a second covers 0.6 of the way: 1.05 + 0.6 * (2.05 - 1.05) =
    // 1.65. Over the same step the noise drops from 0.5 to 0.2.
    crosshair.Ease(player, 0.1f);
    EXPECT_FLOAT_EQ(crosshair.mScale, 1.65f) << "six a second of the way";
    EXPECT_FLOAT_EQ(crosshair.mNoise, 0.2f);
    player.mCrosshairOffsetTarget = V2(10.0f, -20.0f);
    // 50 ms * 0.012 = 0.6 of the way to (10, -20). The next call, with 100 ms, would come to 1.2,
    // so the share has to be capped at 1 or the crosshair would swing past its target.
    crosshair.Follow(player, 50);
    EXPECT_FLOAT_EQ(crosshair.mOffset.x, 6.0f) << "0.012 of the way a millisecond";
    EXPECT_FLOAT_EQ(crosshair.mOffset.y, -12.0f);
    crosshair.Follow(player, 100);
    EXPECT_EQ(crosshair.mOffset, player.mCrosshairOffsetTarget) << "a step past the target lands on it";

    // The drawn alpha is the colour's alpha times the fade, 0.8 * 0.5 = 0.4. Neither factor is 1,
    // so leaving one out would show.
    player.mCrosshairColor = GVec4<float>(1.0f, 0.5f, 0.0f, 0.8f);
    player.mCrosshairFade = 0.5f;
    const struct {
        const char* what;
        bool visible, hit;
        int32_t kind, sprite;
    } reticles[] = {
        {"the rifle's, spread by scale and noise", true, false, 1, 6},
        {"the wide one", true, false, 2, 7},
        {"the third", true, false, 3, 8},
        {"the fourth", true, false, 4, 9},
        {"a hit: the hit mark", true, true, 1, 39},
        {"an unknown kind: nothing", true, false, 0, -1},
        {"hidden: nothing", false, false, 1, -1},
    };
    for (const auto& r : reticles) {
        CRecordingPainter painter(hud);
        player.mCrosshairVisible = r.visible;
        player.mTargetHit = r.hit;
        player.mCrosshairKind = r.kind;
        crosshair.Render(painter, player);
        // A visible crosshair is noted as displayed even when its kind is unknown and no sprite is
        // drawn, as the row with kind 0 shows. A hidden one isn't noted at all.
        EXPECT_EQ(painter.mDisplays.size(), r.visible ? 1u : 0u) << r.what;
        if (r.sprite < 0) {
            EXPECT_TRUE(painter.mDraws.empty()) << r.what;
            continue;
        }
        ASSERT_EQ(painter.mDraws.size(), 1u) << r.what;
        const CRecordingPainter::TDraw& draw = painter.mDraws[0];
        EXPECT_EQ(draw.mId, r.sprite) << r.what;
        EXPECT_FLOAT_EQ(draw.mColour.w, 0.4f) << r.what << ": the colour's alpha faded";
        // The first kind takes the eased scale plus the noise, 1.65 + 0.2 = 1.85, as its size, and
        // is moved left by half its layout size times that figure so that it grows about the
        // aiming point. The hit mark is left out of this check.
        if (r.kind == 1 && !r.hit) {
            const float k = 1.65f + 0.2f, half = hud.Layout().crosshairHalf;
            EXPECT_FLOAT_EQ(draw.mPosition.x, painter.ScreenCenter().x + 10.0f - half * k) << "offset and spread";
            EXPECT_FLOAT_EQ(draw.mSize.x, k);
        }
    }

    // The scope from the icons' slide: at its start only the black
    // surround and the cover over the frame's place; slid in, the frame
    // stretched over the screen's middle.
    CHUDIcons icons(hud.Layout());
    icons.SetScopeFrame(7, V2(100.0f, 80.0f), true, 4, 6);
    icons.Show(CHUDIcons::eIconTargetScope);
    CRecordingPainter sliding(hud);
    CHUDCrosshair::RenderScope(sliding, icons);
    // Four flat rects surround the frame's opening and the fifth, drawn last, covers it. The cover
    // is found through back(), so the drawing order matters here.
    ASSERT_EQ(sliding.Of(CRecordingPainter::kRect).size(), 5u);
    EXPECT_EQ(sliding.Of(CRecordingPainter::kRect).back().mColour.w, 1.0f) << "the cover";
    EXPECT_TRUE(sliding.Of(7).empty());
    // Five ticks for a slide of 4, as the count has to pass 0 before state 3 is reached.
    for (int tick = 0; tick < 5; ++tick) {
        icons.OnTick();
    }
    ASSERT_EQ(icons.mScopeState, 3);
    CRecordingPainter in(hud);
    CHUDCrosshair::RenderScope(in, icons);
    EXPECT_EQ(in.Of(CRecordingPainter::kRect).size(), 4u) << "no cover once in";
    ASSERT_EQ(in.Of(7).size(), 1u);
    // The pair given to SetScopeFrame serves as the frame's size once it is in, so the top left
    // corner is half of what remains of the screen: (screen width - 100) / 2 across.
    const float w = icons.mScopeOffset.x, h = icons.mScopeOffset.y;
    EXPECT_FLOAT_EQ(in.Of(7)[0].mPosition.x, (in.ScreenWidth() - w) / 2.0f);
    EXPECT_FLOAT_EQ(in.Of(7)[0].mPosition.y, (in.ScreenHeight() - h) / 2.0f);
    EXPECT_EQ(in.Of(7)[0].mSize, V2(w, h));
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

// The panels part built from the HUD's pieces alone: the ammunition display
// from the player's state and the icons it is handed, the swap area told to
// the controls it is handed once a change, the tank's, the ally's and the
// air strike's displays.
TEST_F(HUDDisplays, PanelsPartStandsOnTheHudsPieces) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    CHUDPanels panels(hud.Sprites());
    CHUDIcons icons(hud.Layout());
    TPlayerHudState player;
    // Kind 0 is the display with rounds and grenades. The icon in slot 0 is the one drawn. The 5
    // rounds of a clip of 30 are about 0.17 of it, under the 0.35 at which the number turns red.
    player.mAmmoDisplayKind = 0;
    player.mWeaponIcons[0] = 30;
    player.mWeaponIcons[1] = 10;
    player.mClipRounds = 5;
    player.mSpareRounds = 90;
    player.mClipSize = 30;
    player.mGrenades = 2;
    CPlayerInput input;
    CRecordingPainter painter(hud);
    panels.RenderAmmo(painter, player, icons, &input);
    ASSERT_EQ(painter.Of(30).size(), 1u) << "the weapon's icon, whole while it does not slide";
    EXPECT_EQ(painter.Of(30)[0].mElement, IHUDPainter::eElementWeaponIcon);
    EXPECT_TRUE(painter.Of(10).empty());
    const THUDLayout::TRounds& rounds = hud.Layout().rounds;
    const float w = hud.Sprites().Desc(30).mWidth;
    // The 16 is the x that the recording painter gives for control entry 16. The icon is centred
    // on the layout's point, hence half its width is taken off.
    const float ix = 16.0f + rounds.iconCentre[0] - w / 2.0f;
    EXPECT_FLOAT_EQ(painter.Of(30)[0].mPosition.x, ix + rounds.iconShift.x) << "on the rounds control's place";
    const std::vector<CRecordingPainter::TDraw> numbers = painter.Of(CRecordingPainter::kNumber);
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0].mSize.x, 5.0f);
    EXPECT_EQ(numbers[0].mColour, GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f)) << "under 0.35 of the clip: red";
    EXPECT_EQ(numbers[1].mSize.x, 90.0f);
    EXPECT_EQ(numbers[1].mColour, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(numbers[2].mSize.x, 2.0f) << "the grenades";
    EXPECT_EQ(numbers[2].mElement, IHUDPainter::eElementGrenadeCount);
    EXPECT_EQ(painter.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayRoundsAmmo});
    // The controls are told where a touch swaps the weapon, counted by mSwapPositionCalls. The
    // panels part remembers the last area in mSwapAreaPos, 30 pixels left of the icon, and stays
    // silent while it is unchanged.
    EXPECT_EQ(input.mSwapPositionCalls, 1);
    EXPECT_EQ(panels.mSwapAreaPos, GVec2<int>(int32_t(ix) - 30, 0));
    panels.RenderAmmo(painter, player, icons, &input);
    EXPECT_EQ(input.mSwapPositionCalls, 1) << "the same area is not told again";
    // An unknown kind draws nothing and notes no display. It doesn't tell the controls a new area
    // either: the count goes from 1 to just 2 by the end of the heat display's check.
    player.mAmmoDisplayKind = 7;
    CRecordingPainter none(hud);
    panels.RenderAmmo(none, player, icons, &input);
    EXPECT_TRUE(none.mDraws.empty());
    EXPECT_TRUE(none.mDisplays.empty());

    // The heat display: its base red once overheated, the bar whitening to
    // red past half.
    player.mAmmoDisplayKind = 2;
    player.mOverheated = true;
    // At 0.75 the bar has 0.75 of its full width. Past half, green falls from 1 to 0 as the heat
    // rises to 1, so here it is 1 - 2 * (0.75 - 0.5) = 0.5.
    player.mHeat = 0.75f;
    CRecordingPainter heat(hud);
    panels.RenderAmmo(heat, player, icons, &input);
    ASSERT_EQ(heat.Of(14).size(), 1u);
    EXPECT_EQ(heat.Of(14)[0].mColour, GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(heat.Of(15).size(), 1u);
    EXPECT_FLOAT_EQ(heat.Of(15)[0].mSize.x, 0.75f * hud.Layout().tank.barWidth);
    EXPECT_FLOAT_EQ(heat.Of(15)[0].mColour.y, 0.5f);
    EXPECT_EQ(heat.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayHeatAmmo});
    EXPECT_EQ(input.mSwapPositionCalls, 2) << "the heat display's area is another";

    // The tank's position gives way to a radio line; its body and cannon
    // turn apart by their angles.
    player.mTankBodyAngle = 0.5f;
    player.mTankCannonAngle = 0.25f;
    CRecordingPainter tank(hud);
    // The last argument says that a radio line is on the screen, and the same recorder is used for
    // both calls: it stays empty after the first, so the sprites found later come from the second.
    CHUDPanels::RenderTankPosition(tank, player, gfxScnCam(), true);
    EXPECT_TRUE(tank.mDraws.empty());
    CHUDPanels::RenderTankPosition(tank, player, gfxScnCam(), false);
    ASSERT_EQ(tank.Of(45).size(), 1u);
    ASSERT_EQ(tank.Of(46).size(), 1u);
    EXPECT_EQ(tank.Of(45)[0].mPosition, V2(25.0f, 0.0f));
    // The cannon's mark is turned 0.25 further than the body's. Comparing the difference leaves
    // out any turn that both marks share.
    EXPECT_FLOAT_EQ(tank.Of(46)[0].mAngle - tank.Of(45)[0].mAngle, 0.25f);

    // The ally's display: nothing without a portrait, else its framed bar
    // filled by its life and the portrait last.
    CRecordingPainter noAlly(hud);
    CHUDPanels::RenderAllyHealth(noAlly, icons);
    EXPECT_TRUE(noAlly.mDraws.empty());
    icons.SetAlly(hud.Sprites().Desc(38));
    icons.SetAllyLife(0.5f);
    CRecordingPainter ally(hud);
    CHUDPanels::RenderAllyHealth(ally, icons);
    // The order counts, as later draws lie on top: the framed box, then the white fill, then the
    // portrait over both.
    ASSERT_EQ(ally.mDraws.size(), 3u);
    EXPECT_EQ(ally.mDraws[0].mId, CRecordingPainter::kBox);
    EXPECT_EQ(ally.mDraws[1].mTexture, ally.White().mTexture.GetConst());
    const THUDLayout& layout = hud.Layout();
    // The fill is recorded as a scale, so it is multiplied by the white texture's width to get
    // pixels before it is compared with the layout's full width.
    EXPECT_FLOAT_EQ(ally.mDraws[1].mSize.x * ally.White().mWidth, layout.allyFill.x * layout.frameScale.x * 0.5f)
        << "half the fill for half the life";
    EXPECT_EQ(ally.mDraws[2].mTexture, hud.Sprites().Desc(38).mTexture.GetConst());
    EXPECT_EQ(ally.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayAllyHealth});

    // The designator: its target's marks only while the target blinks on.
    icons.mAirStrikeAlpha = 1.0f;
    player.mAirStrikeProgress = 0.5f;
    icons.SetAirStrikeTarget(true, false);
    icons.SetAirStrikeTarget(true, true);
    CRecordingPainter strike(hud);
    CHUDPanels::RenderAirStrike(strike, player, icons);
    // The box and the fill belong to the progress bar and the sight is drawn with or without a
    // target. The other two draws depend on the target and go once it is cleared below, which
    // brings the count from 4 to 2.
    EXPECT_EQ(strike.Of(CRecordingPainter::kBox).size(), 1u);
    EXPECT_EQ(strike.Of(CRecordingPainter::kDescription).size(), 4u) << "the fill, the sight, aiming and locked";
    icons.SetAirStrikeTarget(false, false);
    CRecordingPainter away(hud);
    CHUDPanels::RenderAirStrike(away, player, icons);
    EXPECT_EQ(away.Of(CRecordingPainter::kDescription).size(), 2u) << "the fill and the sight";
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

// The icons part built from the HUD's pieces alone: its buttons at the
// painter's control places, the pick-up button waiting for the controls it
// is handed, the knife's fade, the checkpoint's spin, a fly-out and a
// highlight.
TEST_F(HUDDisplays, IconsPartStandsOnTheHudsPieces) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    CHUDIcons icons(hud.Layout());
    TPlayerHudState player;
    player.mPickupSprite = 37;
    CPlayerInput input;
    CRecordingPainter painter(hud);
    icons.Show(CHUDIcons::eIconPickupItem);
    icons.Show(CHUDIcons::eIconLeaveVehicle);
    icons.Show(CHUDIcons::eIconFireSpecialWeapon);
    icons.SetIconAlpha(CHUDIcons::eIconLeaveVehicle, 0.25f);
    // Without controls the pick-up button is left out even though its icon is shown, so a null
    // pointer here is an allowed input and not an error.
    icons.RenderPickup(painter, player, nullptr);
    EXPECT_TRUE(painter.mDraws.empty()) << "no controls, no pick-up button";
    icons.RenderPickup(painter, player, &input);
    icons.RenderVehicleButtons(painter);
    icons.RenderPause(painter);
    icons.Hide(CHUDIcons::eIconPause);
    // The second call comes after the pause icon was hidden and has to add nothing, which is why
    // four draws are expected from five calls.
    icons.RenderPause(painter);
    ASSERT_EQ(painter.mDraws.size(), 4u);
    // The x values are the control entries the buttons asked for: 12 for the pick-up and the
    // special weapon, 15 for leaving a vehicle and 0 for the pause. A scale of 0.5 means the
    // button took its control's scale, 1 that it is drawn at its own size.
    const struct {
        int32_t id;
        float x, scale, alpha;
        IHUDPainter::EElement element;
    } buttons[] = {
        {37, 12.0f, 0.5f, 1.0f, IHUDPainter::eElementPickupButton},
        {2, 15.0f, 1.0f, 0.25f, IHUDPainter::eElementLeaveVehicle},
        {21, 12.0f, 0.5f, 1.0f, IHUDPainter::eElementFireSpecialWeapon},
        {13, 0.0f, 1.0f, 1.0f, IHUDPainter::eElementPauseButton},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(painter.mDraws[i].mId, buttons[i].id) << i;
        EXPECT_EQ(painter.mDraws[i].mPosition, V2(buttons[i].x, 0.0f)) << i;
        EXPECT_EQ(painter.mDraws[i].mSize.x, buttons[i].scale) << i;
        EXPECT_EQ(painter.mDraws[i].mColour.w, buttons[i].alpha) << i;
        EXPECT_EQ(painter.mDraws[i].mElement, buttons[i].element) << i;
    }
    EXPECT_EQ(painter.mDisplays,
              (std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayPickupButton, IHUDPainter::eDisplayLeaveVehicle,
                                                  IHUDPainter::eDisplayFireSpecialWeapon,
                                                  IHUDPainter::eDisplayPauseButton}));

    CRecordingPainter knife(hud);
    icons.Show(CHUDIcons::eIconKnife);
    // The knife fades over 0.5 s, so 0.25 s gives x = 0.5 and an alpha of 0.5 * 1.5 = 0.75. The
    // alpha is also stored in the icons part.
    icons.RenderKnife(knife, 0.25f);
    ASSERT_EQ(knife.Of(44).size(), 1u);
    EXPECT_FLOAT_EQ(knife.Of(44)[0].mColour.w, 0.75f) << "x (2 - x) at half its fade";
    EXPECT_FLOAT_EQ(icons.mKnifeAlpha, 0.75f);

    // The checkpoint spins at its own height, fading in from its first tick.
    CRecordingPainter checkpoint(hud);
    icons.CheckPointReached();
    EXPECT_EQ(icons.mCheckPointTicks, CHECKPOINT_TICKS);
    // Rendered once before and once after a tick into the same recorder. The first draw has alpha
    // 0 and the second 1/15, with a turn of 0.05, so both move with the ticks and not with the
    // frames.
    icons.RenderCheckPoint(checkpoint);
    icons.OnTick();
    icons.RenderCheckPoint(checkpoint);
    ASSERT_EQ(checkpoint.mDraws.size(), 2u);
    EXPECT_EQ(checkpoint.mDraws[0].mTexture, hud.Sprites().Desc(50).mTexture.GetConst());
    EXPECT_EQ(checkpoint.mDraws[0].mPosition, V2(22.0f, 0.0f));
    EXPECT_EQ(checkpoint.mDraws[0].mSize, V2(0.5f, 0.5f));
    EXPECT_EQ(checkpoint.mDraws[0].mColour.w, 0.0f);
    EXPECT_FLOAT_EQ(checkpoint.mDraws[1].mColour.w, 1.0f / 15.0f);
    EXPECT_FLOAT_EQ(checkpoint.mDraws[1].mAngle, 0.05f);

    // A fly-out draws its sprite on the curve, apart from the button.
    CRecordingPainter crouch(hud);
    // The flight takes 0.5 s, so rendering with a step of 0.25 s draws the sprite at the curve's t
    // = 0.5. RenderCrouch therefore also advances the animation, and calling it twice in a frame
    // would make it run double.
    icons.mCrouchAnim.Init(V2(0.0f, 0.0f), V2(100.0f, 40.0f), 5, 0.5f, 1.5f, 0.5f);
    icons.Animate(CHUDIcons::eIconCrouch);
    icons.RenderCrouch(crouch, 0.25f);
    ASSERT_EQ(crouch.mDraws.size(), 1u);
    EXPECT_EQ(crouch.mDraws[0].mId, 5);
    EXPECT_EQ(crouch.mDraws[0].mElement, IHUDPainter::eElementIconAnimation);
    EXPECT_EQ(crouch.mDraws[0].mPosition, BezierInterpolator(0.5f, V2(0.0f, 0.0f), V2(100.0f, 40.0f)));

    CRecordingPainter highlight(hud);
    // No tick has run yet, so the box is drawn at the first of its two alphas, 0.5. The icon's
    // highlight sits in the same list but has to be passed over by RenderHighlights.
    icons.HighlightArea(V2(3.0f, 4.0f), V2(50.0f, 20.0f), CHUDIcons::eHighlightBlink, 2, 0.5f, 1.0f);
    icons.HighlightIcon(CHUDIcons::eIconAim, CHUDIcons::eHighlightBlink, 2, 0.5f, 1.0f, V3(1, 0, 0));
    icons.RenderHighlights(highlight);
    ASSERT_EQ(highlight.mDraws.size(), 1u) << "an icon's highlight is its icon's colour, not a box";
    EXPECT_EQ(highlight.mDraws[0].mId, 20);
    EXPECT_EQ(highlight.mDraws[0].mPosition, V2(3.0f, 4.0f));
    EXPECT_EQ(highlight.mDraws[0].mSize, V2(50.0f, 20.0f));
    EXPECT_EQ(highlight.mDraws[0].mColour.w, 0.5f);
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

// The touch controls' part draws the control method's sticks and fire
// button from the layout it holds, the player's state and the controls it
// is handed.
TEST_F(HUDDisplays, ControlsPartDrawsItsSticksAndFireButton) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    CHUDControls controls(hud.Layout());
    // Entry 11 is the place of the fire button and entry 14 that of the movement stick. The
    // thumb's point (40, 260) differs from the stick's place (60, 250), so the base's x tells
    // which of them was used.
    controls.mLayoutPos[11] = GVec2<int>(400, 250);
    controls.mLayoutPos[14] = GVec2<int>(60, 250);
    TPlayerHudState player;
    player.mStickOffset = V2(0.5f, -0.25f);
    CPlayerInput input;
    input.mStickStart = GVec2<int>(40, 260);
    // One alpha a control method: x for 0, y for 1 and z for 2. They are read from the game's
    // parameters, so tuning them doesn't break the test.
    const GVec3<float>& alphas = CSingleton<TGameParams>::Get().mMovementStickAlpha;
    const struct {
        const char* what;
        int32_t method;
        bool held;
        int32_t glow;
        // The base's x (-1: none) and its knob's sprite; the fire button's.
        float baseX;
        int32_t knob, fire;
        float alpha;
    } cases[] = {
        {"method 0, no thumb down", 0, false, 0, -1.0f, -1, -1, alphas.x},
        {"method 0, the stick where the thumb came down", 0, true, 0, 40.0f, 26, -1, alphas.x},
        {"method 1 adds the fire button", 1, true, 0, 40.0f, 26, 33, alphas.y},
        {"method 2: the movement stick at its place", 2, false, 0, 60.0f, 25, 33, alphas.z},
        {"a glowing fire button", 2, true, 1, 60.0f, 26, 34, alphas.z},
    };
    for (const auto& c : cases) {
        controls.mControlMethod = c.method;
        controls.mFireGlowFrames = c.glow;
        input.mStickPressed = c.held;
        // A touch id of -1 goes with a stick that isn't held, so the two fields don't contradict
        // each other.
        input.mStickTouchId = c.held ? 3 : -1;
        CRecordingPainter painter(hud);
        controls.Render(painter, player, &input, 0.75f);
        const std::vector<CRecordingPainter::TDraw> bases = painter.Of(24);
        if (c.baseX < 0.0f) {
            EXPECT_TRUE(bases.empty()) << c.what;
        } else {
            ASSERT_EQ(bases.size(), 1u) << c.what;
            EXPECT_EQ(bases[0].mPosition.x, c.baseX) << c.what;
            EXPECT_EQ(bases[0].mColour.w, c.alpha) << c.what;
            ASSERT_EQ(painter.Of(c.knob).size(), 1u) << c.what;
            // The stick offset (0.5, -0.25) times 32 pixels is (16, -8), added to wherever the
            // base stands.
            EXPECT_EQ(painter.Of(c.knob)[0].mPosition, V2(c.baseX + 16.0f, bases[0].mPosition.y - 8.0f))
                << c.what << ": the knob 32 pixels a unit out";
        }
        if (c.fire < 0) {
            EXPECT_TRUE(painter.Of(33).empty() && painter.Of(34).empty()) << c.what;
        } else {
            ASSERT_EQ(painter.Of(c.fire).size(), 1u) << c.what;
            EXPECT_EQ(painter.Of(c.fire)[0].mPosition, V2(400.0f, 250.0f)) << c.what;
            // The last argument of Render is the knife's alpha: 0.75 for the knife leaves 1 - 0.75
            // = 0.25 for the fire button.
            EXPECT_FLOAT_EQ(painter.Of(c.fire)[0].mColour.w, 0.25f) << c.what << ": faded under the knife";
        }
    }
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

// The warnings and fade parts built from the HUD's pieces alone: each keeps
// its own state and draws through the painter it is handed, the countdown's
// point the painter's decimal point, and a fade frozen by a pause holds.
TEST_F(HUDDisplays, WarningsAndFadePartsStandOnTheHudsPieces) {
    CHUD& hud = NewHud();
    hud.ClearBatches();
    TPlayerHudState player;
    CHUDWarnings warnings;
    player.mDeathZoneValue = 0.7f;
    // The level belongs to the warnings part and moves by a tenth with each rendered frame, so it
    // carries over from one recorder to the next: 0.1, then 0.2.
    for (const float level : {0.1f, 0.2f}) {
        CRecordingPainter painter(hud);
        warnings.RenderDeathZone(painter, player, CHUDProbe::Texts(hud));
        ASSERT_FALSE(painter.Of(40).empty());
        EXPECT_FLOAT_EQ(painter.Of(40)[0].mColour.w, level) << "the darkening eases in a tenth a frame";
        EXPECT_EQ(painter.Of(40)[0].mSize, V2(painter.ScreenWidth(), painter.ScreenHeight()));
        EXPECT_EQ(painter.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayDeathZone});
    }
    // A value below 0 means the player is out of the zone. From 0.2 the next frame draws 0.1 with
    // the warning's other parts gone, and the one after reaches 0 and draws nothing.
    player.mDeathZoneValue = -1.0f;
    CRecordingPainter leaving(hud);
    warnings.RenderDeathZone(leaving, player, CHUDProbe::Texts(hud));
    ASSERT_EQ(leaving.mDraws.size(), 1u) << "out of the zone the darkening alone, fading";
    EXPECT_FLOAT_EQ(leaving.mDraws[0].mColour.w, 0.1f);
    CRecordingPainter left(hud);
    warnings.RenderDeathZone(left, player, CHUDProbe::Texts(hud));
    EXPECT_TRUE(left.mDraws.empty()) << "the last tenth fades out undrawn";
    EXPECT_EQ(warnings.mDeathZoneLevel, 0.0f);

    // 45 ticks at 30 a second are 1.50 s, shown as two numbers, 1 and 50, with the font's decimal
    // point drawn between them as a sprite of its own.
    warnings.mCountdownTicks = 45;
    CRecordingPainter counting(hud);
    warnings.RenderCountdown(counting);
    const std::vector<CRecordingPainter::TDraw> numbers = counting.Of(CRecordingPainter::kNumber);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].mSize.x, 1.0f) << "1.50 s: the whole seconds";
    EXPECT_EQ(numbers[1].mSize.x, 50.0f) << "and the hundredths";
    ASSERT_EQ(counting.Of(CRecordingPainter::kDescription).size(), 1u);
    EXPECT_EQ(counting.Of(CRecordingPainter::kDescription)[0].mTexture, counting.DecimalPoint().mTexture.GetConst());
    EXPECT_EQ(counting.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayCountdown});
    warnings.Reset();
    CRecordingPainter none(hud);
    warnings.RenderCountdown(none);
    EXPECT_TRUE(none.mDraws.empty()) << "reset: no countdown";

    CHUDFade fade(hud.Layout());
    // Both heights are set by hand, so no easing is needed. The opacity is the share of the full
    // height reached, 20 / 40, and the lower bar starts its own height above the screen's bottom
    // edge.
    fade.mBarsHeight = 20.0f;
    fade.mBarsFull = 40.0f;
    CRecordingPainter bars(hud);
    EXPECT_TRUE(fade.RenderBars(bars));
    ASSERT_EQ(bars.Of(CRecordingPainter::kRect).size(), 2u);
    EXPECT_EQ(bars.mDraws[1].mPosition.y, bars.ScreenHeight() - 20.0f) << "the lower bar";
    EXPECT_FLOAT_EQ(bars.mDraws[0].mColour.w, 0.5f) << "half their height in: half opaque";
    fade.mBarsHeight = 0.0f;
    EXPECT_FALSE(fade.RenderBars(bars)) << "no bars";
    fade.Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1.0f, 0.0f);
    // Skips the frames a fade waits before it moves. With them in place the paused frame would
    // hold its alpha anyway and would prove nothing about the pause.
    fade.mFadeDelay = 0;
    CRecordingPainter paused(hud);
    // The last argument freezes the fade: 500 ms pass without effect, but the rect is still drawn,
    // so the screen stays covered in a pause. The same 500 ms below, not frozen, take half of the
    // 1 s fade.
    fade.RenderFade(paused, 500.0f, true);
    EXPECT_EQ(fade.mFadeAlpha, 1.0f) << "frozen";
    EXPECT_TRUE(fade.CoversView());
    ASSERT_EQ(paused.Of(CRecordingPainter::kRect).size(), 1u);
    EXPECT_EQ(paused.mDraws[0].mSize, V2(paused.ScreenWidth(), paused.ScreenHeight()));
    CRecordingPainter running(hud);
    fade.RenderFade(running, 500.0f, false);
    EXPECT_FLOAT_EQ(fade.mFadeAlpha, 0.5f);
    EXPECT_FALSE(fade.CoversView()) << "half faded covers nothing";
    EXPECT_EQ(running.mDisplays, std::vector<IHUDPainter::EDisplay>{IHUDPainter::eDisplayFade});
    EXPECT_TRUE(hud.Batch().SpriteElements().empty()) << "nothing reached the HUD's own batch";
}

TEST_F(HUDDisplays, MarkersAndDamageMarks) {
    CHUD& hud = NewHud();
    CLevelImpl& level = Loaded("{ }");
    hud.Markers().AddObjectiveMarker(TName("gate"), V3(0, 10, 0), true);
    // The same name again replaces the marker instead of adding one, and both the place and the
    // diamond flag are taken over. The distance is then that of the new place, the root of 9 + 16.
    hud.Markers().AddObjectiveMarker(TName("gate"), V3(3, 4, 0), false);
    ASSERT_EQ(hud.Markers().mObjectiveMarkers.size(), 1u);
    EXPECT_FALSE(hud.Markers().mObjectiveMarkers[0].mShowDiamond);
    hud.Markers().UpdateObjectiveMarkers(V3(0, 0, 0));
    EXPECT_EQ(hud.Markers().mObjectiveMarkers[0].mDistance, 5u);
    hud.ShowDamageMark(V3(1, 0, 0));
    // Marks from nearly the same source are merged, so repeated hits from one shooter don't pile
    // up. The limit lies between 0.4, which still merges, and 0.6, which doesn't.
    hud.ShowDamageMark(V3(1.4f, 0, 0));
    EXPECT_EQ(hud.Markers().mDamageMarks.size(), 1u) << "0.4 apart: one mark";
    hud.ShowDamageMark(V3(2.0f, 0, 0));
    EXPECT_EQ(hud.Markers().mDamageMarks.size(), 2u) << "0.6 apart: two";
    hud.Markers().mDamageMarks.clear();
    // The camera looks north (+y) from the origin.
    CLevelImplProbe(level).GetCameras().SetView(V3(0, 0, 0), V3(0, 10, 0));
    hud.Markers().SetCamera(CLevelImplProbe(level).GetCamera());
    // The edge of the view, a little inside the camera's field of view. Computed from the camera
    // instead of written as a number, so the cases at the edge stay there if the field of view
    // changes.
    const float limit = hud.Markers().GetCamera().Get()->GetFOV(true) - 0.1746f;
    // Sources in view are spread over the upper half circle: straight ahead is -pi/2, the right
    // edge of the view 0 and the left edge -pi. One behind comes out at the bottom, pi/2. The last
    // source is set slightly off the axis, so it isn't exactly where left and right meet.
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
        // Angles a full turn apart are the same direction, -pi and pi for example, so the
        // difference is also tried with 2 pi added and taken off.
        EXPECT_TRUE(std::fabs(angle - c.angle) < 1e-3f || std::fabs(angle - c.angle + 2.0f * kPi) < 1e-3f ||
                    std::fabs(angle - c.angle - 2.0f * kPi) < 1e-3f)
            << c.source.x << " " << c.source.y << ": " << angle;
    }
    hud.Markers().mDamageMarks.clear();
    hud.ShowDamageMark(V3(5, 5, 0));
    int updates = 0;
    // A mark's age is counted in updates, and removal takes an update of its own after the last
    // one that ages it. The limit of 100 ends the loop if a mark is never removed.
    while (!hud.Markers().mDamageMarks.empty() && updates < 100) {
        hud.Markers().UpdateDamageMarks(V3(0, 0, 0));
        ++updates;
    }
    EXPECT_EQ(updates, 63) << "62 updates age it, the 63rd removes it";
    hud.DamageReceived(0.5f, false);
    EXPECT_EQ(hud.Markers().mDamageLevel, 3.0f);
    // A call without damage sets the level back to 0 and still records that the hit came in a
    // vehicle.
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
    // The danger radius is stored squared, 3 * 3 = 9, so it can be compared with the squared
    // distance without taking a root. The last argument starts the marker's blink.
    hud.Markers().AddGrenadeMarker(grenade, 3.0f, true);
    ASSERT_EQ(hud.Markers().mGrenadeMarkers.size(), 1u);
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers[0].mBlink.mActive);
    EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mDangerRadiusSq, 9.0f);
    // The counter runs 1 to 9 and goes back to 0 on the tenth update, the one that tests the line
    // of sight.
    for (int update = 1; update <= 10; ++update) {
        hud.Markers().UpdateGrenadeMarkers(level.GetPlayer(), &level);
        EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mCheckCounter, update < 10 ? uint32_t(update) : 0u) << update;
    }
    // 4 apart across; the player's controller has it walking from the load
    // tick on, so its pose is its body's, off the ground.
    const V3 apart = grenade.GetState().GetPhyPosQuat().mPos - level.GetPlayer().GetState().GetPhyPosQuat().mPos;
    EXPECT_FLOAT_EQ(apart.x * apart.x + apart.y * apart.y, 16.0f);
    // The marker's distance includes the height, while the line above checks the flat part alone:
    // 4 * 4 = 16.
    EXPECT_FLOAT_EQ(hud.Markers().mGrenadeMarkers[0].mDistanceSq, Dot(apart, apart));
    hud.OnEntityDeath(grenade);
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers.empty());
    // The player's controls are told the id of the dead grenade, so they can drop any throw-back
    // they hold for it. Exactly one id is expected, so it must not be reported twice.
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
        // The sight is tested on the tenth update, so fewer rounds of this loop would leave
        // mVisible at its starting value.
        for (int update = 1; update <= 10; ++update) hud.Markers().UpdateGrenadeMarkers(level.GetPlayer(), &level);
        EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mVisible, c.visible);
        // The controls are local to this round of the loop, so they are detached before they go
        // out of scope. The level is ended as well, so the next case starts with its own geometry.
        hud.SetPlayerInput(nullptr);
        EndLevel();
    }
}

TEST_F(HUDDisplays, KillFeedAndNameTags) {
    CHUD& hud = NewHud();
    // Four kills into a feed that holds three: the oldest, Ana's, goes, and Cy's, with no second
    // name and weapon -1, moves to index 0, where the next checks look.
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
    // The last argument loads the tag's 90-update timer, and this same update already takes one
    // off, so e is 89/90. The alpha e * (2 - e) is then just under 1.
    hud.Match().UpdatePlayer(9, V3(0, 5, 0), V3(0, 0, 0), true);
    const float e = 89.0f / 90.0f;
    EXPECT_FLOAT_EQ(hud.Match().mPlayers[9].mAlpha, e * (2.0f - e));
    // 89 updates are left on the timer, so 90 without a renewal are enough to bring the rival's
    // tag to exactly 0. The teammate above had an alpha without any renewal, from the distance
    // alone.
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
    // A score of 0 makes no number sprite, and a line without its score isn't ready, so the
    // player's own line reports false while the other one is complete.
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
    // The addresses of two textures are kept to see whether the next SetInfo makes new ones.
    // Rendering text into a texture is work that shouldn't be repeated for values that haven't
    // changed.
    const gal::CTextureBase* time = hud.Match().mLimit.mTimeText.mTexture.GetConst();
    const gal::CTextureBase* name = hud.Match().mOtherRanking.mName.mTexture.GetConst();
    hud.Match().SetInfo(info);
    EXPECT_EQ(hud.Match().mLimit.mTimeText.mTexture.GetConst(), time) << "the same values rebuild no sprite";
    EXPECT_EQ(hud.Match().mOtherRanking.mName.mTexture.GetConst(), name);
    // The next three updates change one figure at a time: the score alone, then the place, then
    // the score to 0. The last leaves nothing to show, so the line drops its player and its id
    // goes back to -1.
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
    // Each case is a label and a function that brings a new HUD into one state. The lambdas
    // capture nothing, so they convert to plain function pointers.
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
             // Set by hand to stand in the middle of the fade. Right after showing the knife the
             // timer might still equal a new part's, and a reset that left it alone would pass
             // unnoticed.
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
    // Compares the parts field by field. A new field in the icons part that a level can change
    // needs a line here, or a reset that forgets it won't be noticed.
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
        EXPECT_EQ(CHUDIconsProbe(a).IsAirStrikePanelShown(), CHUDIconsProbe(b).IsAirStrikePanelShown());
        EXPECT_EQ(a.mKnifeState, b.mKnifeState);
        EXPECT_EQ(a.mKnifeTimer, b.mKnifeTimer);
        EXPECT_EQ(CHUDIconsProbe(a).HealthNumber(), CHUDIconsProbe(b).HealthNumber());
        EXPECT_EQ(a.mHealthBlink.mActive, b.mHealthBlink.mActive);
        EXPECT_EQ(a.mAmmoBlink.mActive, b.mAmmoBlink.mActive);
        EXPECT_EQ(a.mAmmoDrawOffset, b.mAmmoDrawOffset);
        EXPECT_EQ(a.mAmmoDrawOffsetShown, b.mAmmoDrawOffsetShown);
        EXPECT_EQ(a.mHighlights.size(), b.mHighlights.size());
        EXPECT_EQ(a.IsPauseVisible(), b.IsPauseVisible());
    };
    // Copied by value from a HUD that was never reset, so the reference stays as it was while each
    // case makes and changes another HUD.
    const CHUDIcons fresh = NewHud().Icons();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        CHUD& hud = NewHud();
        c.make(hud);
        hud.Reset();
        same(hud.Icons(), fresh);
        // The reset also has to forget the old health figure. In the wounded case 80 was set
        // before, so a 60 compared with it would start a blink at the beginning of a new life.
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
    // Reset serves a respawn inside a running match: messages and markers go and the ammunition
    // figures return to their defaults, but what belongs to the match stays. EndLevel further down
    // clears that too.
    hud.Reset();
    EXPECT_TRUE(hud.Messages().mList.empty());
    EXPECT_TRUE(hud.Markers().mObjectiveMarkers.empty());
    EXPECT_EQ(hud.Match().mKills.size(), 1u) << "a respawn keeps the kill feed";
    EXPECT_EQ(hud.Match().mPlayers.size(), 1u) << "and the name tags";
    EXPECT_EQ(hud.PlayerState().mSpareRounds, 999u);
    gui::CTranslate* translate = mEngine->mTranslate;
    // The translator is taken away for one load and put back straight after, as the engine
    // outlives this call and the later load and the other texts need it.
    mEngine->mTranslate = nullptr;
    // Takes the level's own group where it has one and otherwise the group of its graphics
    // objects, so the load gets a usable group for this nearly empty level.
    hud.LoadLevel(level.GetLevelGroup().IsEmpty() ? level.GetGfxObjsGrp() : level.GetLevelGroup(),
                  level.GetGfxManager());
    mEngine->mTranslate = translate;
    EXPECT_TRUE(hud.Fades().mFadeActive) << "the fade in from black";
    EXPECT_EQ(hud.Fades().mFadeAlpha, 1.0f);
    EXPECT_EQ(CHUDFadeProbe(hud.Fades()).FadeHold(), 250.0f);
    EXPECT_FALSE(hud.mCompass.mArrow.GetObject().IsEmpty()) << "the compass arrow without a translator";
    EXPECT_FALSE(CHUDProbe::Texts(hud).mObjectiveAccomplished.mDesc.mTexture) << "no translator: no level texts";
    // A second load without an EndLevel in between has to work as well, and this time it makes the
    // texts that the first one left out.
    hud.LoadLevel(level.GetGfxObjsGrp(), level.GetGfxManager());
    EXPECT_TRUE(CHUDProbe::Texts(hud).mObjectiveAccomplished.mDesc.mTexture);
    hud.Render(false, false);
    EXPECT_GT(hud.Batch().mSpriteBatch.Get()->GetDrawCount(), 0u) << "a frame drawn";
    hud.EndLevel();
    EXPECT_EQ(hud.Batch().mSpriteBatch.Get()->GetDrawCount(), 0u) << "the level's last frame stays off the menus";
    EXPECT_TRUE(hud.Match().mKills.empty());
    EXPECT_TRUE(hud.Match().mPlayers.empty());
    EXPECT_FALSE(CHUDProbe::Texts(hud).mObjectiveAccomplished.mDesc.mTexture);
    EXPECT_TRUE(hud.mCompass.mArrow.GetObject().IsEmpty());
    // Ending twice has to do no harm, since the first call has already released the arrow and the
    // texts and emptied the lists. The fade started by the load has to be off as well, or it would
    // carry on over the menus.
    hud.EndLevel();
    EXPECT_FALSE(hud.Fades().mFadeActive) << "a second end finds everything empty";
}

}  // namespace

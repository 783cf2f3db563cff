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

#include "GR4/app/CSingleton.h"
#include "GR4/data/TGameParams.h"
#include "GR4/game/CPlayerInput.h"
#include "GR4/utils/GameMath.h"
#include "HUDFixture.h"
#include "frontend/GameSingletons.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;

uint64_t gClockNs = 0;
uint64_t FrameClock() { return gClockNs; }

class HUDFrame : public HUDFixture {
protected:
    void SetUp() override {
        HUDFixture::SetUp();
        gClockNs = 5'000'000'000ull;
        krt::time::SetClockSource(&FrameClock);
        krt::time::GetCurrentMili();  // the origin
        gClockNs += 1'000'000'000ull;
    }
    void TearDown() override {
        // The textures go before the engine does.
        mNamed.clear();
        krt::time::SetClockSource(nullptr);
        HUDFixture::TearDown();
    }

    // Names for every description a frame may draw, then the state file.
    void Name(const std::string& name, const gfxGuiSpriteDesc& desc) { mNamed.emplace_back(name, desc); }
    int Texture(const void* texture) {
        if (texture == nullptr) {
            return -1;
        }
        auto found = mTextures.find(texture);
        if (found != mTextures.end()) {
            return found->second;
        }
        const int index = int(mTextures.size());
        mTextures[texture] = index;
        return index;
    }
    CHUD::TextSprite MakeText(CHUD& hud, const std::string& name, const char* text) {
        CHUD::TextSprite sprite;
        hud.CreateTextSprite(&sprite, 5, text, GVec2<int>(420, 64));
        EXPECT_TRUE(sprite.mDesc.mTexture) << text;
        Name(name, sprite.mDesc);
        return sprite;
    }

    void WriteState(CHUD& hud, bool hideGame, bool inCutscene, int32_t dt, const std::string& path) {
        mNamed.clear();
        for (int32_t id = 0; id < int32_t(hud.mSprites.size()); ++id) {
            hud.LoadRegisteredSprite(id);
            Name("sprite" + std::to_string(id), hud.mSprites[size_t(id)].mDesc);
        }
        Name("white", gfxGuiSpriteDesc(hud.mWhiteTexture));
        for (int f = 0; f < 2; ++f) {
            for (int d = 0; d < 10; ++d) {
                Name("digit" + std::to_string(f) + "_" + std::to_string(d), hud.mDigits[f][d]);
            }
            Name("fpoint" + std::to_string(f), hud.mFontPoints[f]);
        }
        Name("dpoint", hud.mDecimalPoint);
        Name("text:accomplished", hud.mObjectiveAccomplishedText.mDesc);
        Name("text:warning", hud.mDeathZoneWarningText.mDesc);
        Name("text:danger", hud.mDeathZoneDangerText.mDesc);
        Name("ally", hud.mAllyIcon);
        Name("text:my_rank", hud.mMyRanking.mRank);
        Name("text:my_name", hud.mMyRanking.mName);
        Name("text:my_score", hud.mMyRanking.mScore);
        Name("text:other_rank", hud.mOtherRanking.mRank);
        Name("text:other_name", hud.mOtherRanking.mName);
        Name("text:other_score", hud.mOtherRanking.mScore);
        Name("text:time", hud.mLimit.mTimeText);
        Name("text:kills", hud.mLimit.mKillsText);

        std::vector<std::string> lists;
        int index = 0;
        for (const CHUD::TMessage& m : hud.mMessages) {
            const std::string text = "text:msg" + std::to_string(index);
            const std::string icon = "icon:msg" + std::to_string(index);
            Name(text, m.mText.mDesc);
            Name(icon, m.mIcon);
            std::ostringstream line;
            line << "message " << int(m.mKind) << " " << m.mValue << " " << text << " "
                 << (m.mIcon.mTexture ? icon : std::string("-")) << " " << m.mText.mLineHeight << " "
                 << m.mText.mExtraLines << " " << m.mBlink.mAlpha << " " << int(m.mBlink.mActive) << " "
                 << m.mBlinksLeft << " " << m.mBlink.mDuration << " " << int(m.mTapToClose);
            lists.push_back(line.str());
            ++index;
        }
        index = 0;
        for (const CHUD::TMultiplayerKill& kill : hud.mMPKills) {
            const std::string a = "text:kill" + std::to_string(index) + "a";
            const std::string b = "text:kill" + std::to_string(index) + "b";
            Name(a, kill.mFirstName);
            Name(b, kill.mSecondName);
            lists.push_back("kill " + a + " " + std::to_string(kill.mWeaponSprite) + " " + b);
            ++index;
        }
        std::ofstream out(path);
        for (const auto& named : mNamed) {
            const gfxGuiSpriteDesc& d = named.second;
            char line[400];
            std::snprintf(line, sizeof line, "desc %s %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                          named.first.c_str(), Texture(d.mTexture.GetConst()), d.mWidth, d.mHeight, d.mPivotX,
                          d.mPivotY, d.mU0, d.mV0, d.mU1, d.mV1);
            out << line;
        }
        for (int i = 0; i < CHUD::kLayoutCount; ++i) {
            out << "layout " << i << " " << hud.mLayoutPos[i].x << " " << hud.mLayoutPos[i].y << " "
                << hud.mLayoutScale[i] << "\n";
        }
        for (const std::string& line : lists) {
            out << line << "\n";
        }
        for (const CHUD::TDamageMark& mark : hud.mDamageMarks) {
            out << "mark " << mark.mAngle << " " << mark.mTicks << "\n";
        }
        const auto row = [&out](const char* key, std::initializer_list<double> values) {
            out << key;
            for (double v : values) {
                char number[40];
                std::snprintf(number, sizeof number, " %.9g", v);
                out << number;
            }
            out << "\n";
        };
        const TGameParams& params = CSingleton<TGameParams>::Get();
        const int32_t refW = sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceWidth
                                                                : int32_t(sal::ReferenceResolution::GetDisplayWidth());
        const int32_t refH = sal::ReferenceResolution::mEnabled
                                 ? sal::ReferenceResolution::mReferenceHeight
                                 : int32_t(sal::ReferenceResolution::GetDisplayHeight());
        const CPlayerInput* input = hud.mPlayerInput;
        row("dt", {double(dt)});
        row("screen", {hud.mScreenWidth, hud.mScreenHeight});
        row("ipad", {double(gIpadVersion)});
        row("scaley", {hud.mSpriteScaleY});
        row("hidegame", {double(hideGame)});
        row("incutscene", {double(inCutscene)});
        row("hidecontrols", {double(hud.mHideControls)});
        row("lefthanded", {double(hud.mLeftHanded)});
        row("doubleres", {double(sal::ReferenceResolution::mDoubleResolutionSprites)});
        row("refwidth", {double(refW)});
        row("refheight", {double(refH)});
        row("crosshairscale", {hud.mCrosshairScale});
        row("crosshairscaletarget", {hud.mCrosshairScaleTarget});
        row("crosshairnoise", {hud.mCrosshairNoise});
        row("crosshairoffset", {hud.mCrosshairOffset.x, hud.mCrosshairOffset.y, hud.mCrosshairOffsetTarget.x,
                                hud.mCrosshairOffsetTarget.y});
        row("crosshair", {double(hud.mCrosshairVisible), double(hud.mCrosshairKind), hud.mCrosshairFade,
                          double(hud.mTargetHit)});
        row("crosshaircolor",
            {hud.mCrosshairColor.x, hud.mCrosshairColor.y, hud.mCrosshairColor.z, hud.mCrosshairColor.w});
        row("ammooffset", {hud.mAmmoDrawOffset});
        row("ammooffsetshown", {hud.mAmmoDrawOffsetShown});
        row("aimoverlay", {double(hud.mAimOverlaySprite)});
        row("scope", {double(hud.mScopeState), double(hud.mScopeTicks), double(hud.mScopeTicksIn),
                      double(hud.mScopeTicksOut), double(hud.mScopeSprite), hud.mScopeOffset.x, hud.mScopeOffset.y,
                      double(hud.mScopeFlag)});
        row("hitmarker", {hud.mHitMarkerTime});
        row("airstrike", {hud.mAirStrikeAlpha, hud.mAirStrikeProgress, double(hud.mAirStrikeTarget),
                          double(hud.mAirStrikeTargetShown), double(hud.mAirStrikeLocked)});
        row("damagelevel", {hud.mDamageLevel});
        row("playerdamage", {hud.mPlayerDamage});
        row("hitinvehicle", {double(hud.mHitInVehicle)});
        row("bloodfraction", {params.mShowBloodFraction});
        row("deathzone", {hud.mDeathZoneValue, hud.mDeathZoneLevel, hud.mDeathZoneBlink.mAlpha});
        row("countdown", {double(hud.mCountdownTicks)});
        row("checkpoint", {double(hud.mCheckPointTicks), hud.mCheckPointAngle});
        row("tank", {double(hud.mTankIconVisible), hud.mTankBodyAngle, hud.mTankCannonAngle,
                     Direction2Yaw(GVec3<float>(0.0f, 1.0f, 0.0f))});
        row("pickup", {double(hud.mPickupIcon), double(hud.mPickupSprite)});
        row("input", {double(input != nullptr), double(input != nullptr && input->mStickPressed),
                      double(input != nullptr ? input->mStickTouchId : -1),
                      double(input != nullptr ? input->mStickStart.x : 0),
                      double(input != nullptr ? input->mDisabled : 0),
                      double(input != nullptr ? input->mStickStart.y : 0)});
        row("crouchbutton", {double(hud.mCrouchButton)});
        row("leave", {double(hud.mLeaveVehicleIcon), double(hud.mLeaveSpecialWeaponIcon),
                      double(hud.mFireSpecialWeaponIcon)});
        row("allylife", {hud.mAllyLife, double(hud.mAllyBlink.mActive), hud.mAllyBlink.mAlpha});
        row("vehiclehealth", {double(hud.mVehicleHealthVisible)});
        row("knife", {double(hud.mKnifeState), hud.mKnifeTimer});
        row("controlmethod", {double(hud.mControlMethod)});
        row("stickalpha", {params.mMovementStickAlpha.x, params.mMovementStickAlpha.y, params.mMovementStickAlpha.z});
        row("stickoffset", {hud.mStickOffset.x, hud.mStickOffset.y});
        row("showsticks", {double(hud.mShowSticks)});
        row("fireglow", {double(hud.mFireGlowFrames)});
        row("aimvisible", {double(hud.mAimVisible)});
        row("ammokind", {double(hud.mAmmoDisplayKind)});
        row("swaparrows", {double(hud.mSwapArrows)});
        row("slot", {double(hud.mSyncedSlot)});
        row("weaponicons", {double(hud.mWeaponIcons[0]), double(hud.mWeaponIcons[1])});
        row("specialicon", {double(hud.mSpecialWeaponIcon)});
        row("rounds", {double(hud.mClipRounds), double(hud.mSpareRounds), double(hud.mGrenades),
                       double(hud.mSpecialAmmo), double(hud.mClipSize)});
        row("ammoblink", {double(hud.mAmmoBlink.mActive), hud.mAmmoBlink.mAlpha});
        row("heat", {hud.mHeat, double(hud.mOverheated)});
        row("charge", {double(hud.mChargeRemaining), double(hud.mChargeTotal)});
        row("bars", {hud.mBarsHeight, hud.mBarsFull});
        row("fade", {hud.mFadeAlpha, double(hud.mFadeActive), double(hud.mFadeDelay), hud.mFadeRate});
        row("fadecolor", {hud.mFadeColor.x, hud.mFadeColor.y, hud.mFadeColor.z});
        row("pausevisible", {double(hud.mPauseVisible)});
        row("multiplayer", {double(hud.mMultiplayer)});
        row("objectiveshown", {double(hud.mObjectiveMessageShown)});
        row("accomplishedlines", {double(hud.mObjectiveAccomplishedText.mExtraLines)});
        row("accomplishedlineh", {double(hud.mObjectiveAccomplishedText.mLineHeight)});
        for (const auto* ranking : {&hud.mMyRanking, &hud.mOtherRanking}) {
            row(ranking == &hud.mMyRanking ? "my" : "other",
                {double(ranking->mLastRank), ranking->mBlink.mAlpha, double(ranking->mScoreOnly),
                 double(ranking->mNameSize.x)});
        }
        for (int i = 0; i < CHUD::eIconCount; ++i) {
            row(("iconcolor" + std::to_string(i)).c_str(),
                {hud.mIconColor[i].x, hud.mIconColor[i].y, hud.mIconColor[i].z});
        }
        out << "iconalpha";
        for (int i = 0; i < CHUD::eIconCount; ++i) {
            char number[40];
            std::snprintf(number, sizeof number, " %.9g", double(hud.mIconAlpha[i]));
            out << number;
        }
        out << "\n";
    }

    // Draws one frame dt milliseconds after the last and compares it with
    // the model's.
    void CheckFrame(CHUD& hud, bool hideGame, bool inCutscene, int32_t dt, const std::string& label) {
        const std::string state = mDir.File(label + ".state");
        const std::string recorded = mDir.File(label + ".drawn");
        WriteState(hud, hideGame, inCutscene, dt, state);
        hud.mLastRenderTime = krt::time::GetCurrentMili() - uint32_t(dt);
        hud.Render(hideGame, inCutscene);
        const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(hud.mSpriteBatch).Draws();
        EXPECT_GT(draws.size(), 4u) << label;
        {
            std::ofstream out(recorded);
            for (const vdltest::TSpriteDraw& d : draws) {
                out << vdltest::DrawLine(std::to_string(Texture(d.mTexture)), d) << "\n";
            }
        }
        const std::string command = "python3 " + std::string(VDL_TEST_SOURCE_DIR) +
                                    "/scene/tests/fixtures/hud_frame_model.py " + state + " " + recorded + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            output.push_back(char(c));
        }
        EXPECT_EQ(pclose(pipe), 0) << label << ":\n" << output;
    }

    // Common ground: a level's HUD with weapon icons and a player input.
    CHUD& Ready(bool ipad) {
        CHUD& hud = NewHud(ipad);
        gIpadVersion = ipad;
        hud.Reset();
        hud.LoadLevel(gfxScnGrp(), nullptr);
        hud.mFadeActive = false;
        hud.mFadeAlpha = 0.0f;
        hud.mPlayerInput = &mInput;
        hud.mWeaponIcons[0] = 30;
        hud.mWeaponIcons[1] = 10;
        hud.mSyncedSlot = 0;
        hud.mAmmoDisplayKind = 0;
        return hud;
    }

    CPlayerInput mInput;
    vdltest::TempDir mDir;
    std::vector<std::pair<std::string, gfxGuiSpriteDesc>> mNamed;
    std::map<const void*, int> mTextures;
};

TEST_F(HUDFrame, OnFoot) {
    CHUD& hud = Ready(false);
    hud.mControlMethod = 2;
    hud.mSwapArrows = true;
    hud.mAmmoDrawOffset = 30.0f;
    hud.mAmmoDrawOffsetShown = 12.0f;
    hud.mClipRounds = 7;
    hud.mClipSize = 30;
    hud.mSpareRounds = 90;
    hud.mGrenades = 3;
    hud.mSpecialWeaponIcon = 21;
    hud.mSpecialAmmo = 5;
    hud.mCrosshairScaleTarget = 1.5f;
    hud.mCrosshairNoise = 0.3f;
    hud.mCrosshairOffsetTarget = GVec2<float>(10.0f, -4.0f);
    hud.mCrouchButton = 1;
    hud.mPickupIcon = CHUD::eIconPickupItem;
    hud.mPickupSprite = 37;
    hud.mKnifeState = 1;
    hud.mKnifeTimer = 0.1f;
    hud.mPlayerDamage = 0.5f;
    hud.mDamageLevel = 3.0f;
    hud.mDamageMarks.push_back(CHUD::TDamageMark{GVec3<float>(0.0f, 0.0f, 0.0f), 0.5f, 40});
    hud.mDamageMarks.push_back(CHUD::TDamageMark{GVec3<float>(0.0f, 0.0f, 0.0f), 666.0f, 40});
    hud.mCheckPointTicks = 80;
    hud.mCountdownTicks = 95;
    hud.mHitMarkerTime = 0.04f;
    hud.mAimVisible = true;
    hud.mFireGlowFrames = 2;
    hud.mStickOffset = GVec2<float>(0.5f, -0.25f);
    hud.AddMessage(false, TName("Objective_Accomplished"), 0, CHUD::eMessageObjective, 0);
    hud.AddMessage(true, TName("deathzone_warning"), 0, CHUD::eMessageObjectiveCompleted, 1);
    hud.AddMessage(false, TName("deathzone_danger"), 90, CHUD::eMessageInfo, 2);
    hud.Fade(GVec3<float>(1.0f, 0.0f, 0.0f), 0.5f, 0.0f, 1.0f, 0.0f);
    hud.mFadeDelay = 0;
    CheckFrame(hud, false, false, 33, "on_foot");
}

TEST_F(HUDFrame, AimingThroughAScope) {
    CHUD& hud = Ready(false);
    hud.SetScopeFrame(11, GVec2<float>(200.0f, 150.0f), true, 6, 6);
    hud.mScopeState = 1;
    hud.mScopeTicks = 1;
    hud.mAimOverlaySprite = 1;
    hud.mCrosshairKind = 3;
    hud.mCrosshairColor = GVec4<float>(1.0f, 0.5f, 0.0f, 0.8f);
    hud.mCrosshairFade = 0.5f;
    hud.mControlMethod = 0;
    mInput.mStickPressed = true;
    mInput.mStickTouchId = 2;
    mInput.mStickStart = GVec2<int>(60, 250);
    CheckFrame(hud, false, false, 20, "scope_sliding");
    hud.mScopeState = 3;
    hud.mScopeFlag = false;
    CheckFrame(hud, false, false, 33, "scope_open");
}

TEST_F(HUDFrame, InATankOnTablet) {
    CHUD& hud = Ready(true);
    hud.mTankIconVisible = true;
    hud.SetTankOrientationAngles(0.3f, -0.4f);
    hud.mVehicleHealthVisible = true;
    hud.mIconAlpha[CHUD::eIconVehicleHealth] = 0.9f;
    hud.mPlayerDamage = 0.7f;
    hud.mHitInVehicle = true;
    hud.mAmmoDisplayKind = 2;
    hud.mHeat = 0.75f;
    hud.mSwapArrows = true;
    hud.mAmmoDrawOffset = -20.0f;
    hud.mAmmoDrawOffsetShown = -8.0f;
    hud.mLeaveVehicleIcon = CHUD::eIconLeaveVehicle;
    hud.mControlMethod = 1;
    hud.mAllyIcon = hud.GetSpriteDesc(10);
    hud.mAllyLife = 0.25f;
    hud.mAllyBlink.mActive = true;
    hud.mAllyBlink.mAlpha = 0.0f;
    CheckFrame(hud, false, false, 33, "tank_tablet");
}

TEST_F(HUDFrame, DesignatingAnAirStrikeWithAnInstantReload) {
    CHUD& hud = Ready(false);
    hud.mAirStrikeAlpha = 0.8f;
    hud.mAirStrikeProgress = 0.5f;
    hud.mAirStrikeTarget = 3;
    hud.mAirStrikeTargetShown = true;
    hud.mAirStrikeLocked = true;
    hud.mFireSpecialWeaponIcon = CHUD::eIconFireSpecialWeapon;
    hud.mAmmoDisplayKind = 1;
    hud.mChargeTotal = 0;
    hud.mChargeRemaining = 0;
    CheckFrame(hud, false, false, 33, "air_strike");
    CHUD& tablet = Ready(true);
    tablet.mAirStrikeAlpha = 1.0f;
    tablet.mAirStrikeProgress = 1.0f;
    tablet.mAirStrikeTarget = 0;
    tablet.mAirStrikeTargetShown = true;
    tablet.mAmmoDisplayKind = 1;
    tablet.mChargeTotal = 90;
    tablet.mChargeRemaining = 30;
    CheckFrame(tablet, false, false, 33, "air_strike_tablet");
}

TEST_F(HUDFrame, LetterboxFadeAndDeathZone) {
    CHUD& hud = Ready(false);
    hud.mLeftHanded = true;
    hud.mBarsHeight = 30.0f;
    hud.mBarsFull = 50.0f;
    hud.mDeathZoneValue = 0.3f;
    hud.mDeathZoneLevel = 0.5f;
    hud.mDeathZoneBlink.mActive = true;
    hud.mDeathZoneBlink.mAlpha = 1.0f;
    hud.Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 0.4f, 1.0f, 2.0f, 0.0f);
    hud.mFadeDelay = 0;
    CheckFrame(hud, false, false, 33, "bars_fade_deathzone");
    hud.mDeathZoneValue = 0.7f;
    CheckFrame(hud, false, true, 33, "deathzone_warning_in_cutscene");
    hud.mDeathZoneValue = -1.0f;
    CheckFrame(hud, false, false, 33, "deathzone_leaving");
}

TEST_F(HUDFrame, PausedFreezesTheFadeAndHidesTheGame) {
    CHUD& hud = Ready(false);
    hud.Fade(GVec3<float>(0.0f, 0.0f, 1.0f), 0.6f, 0.0f, 1.0f, 0.0f);
    hud.mFadeDelay = 0;
    hud.mDamageLevel = 2.0f;
    hud.mBarsHeight = 50.0f;
    hud.mBarsFull = 50.0f;
    hud.AddMessage(false, TName("Objective_Accomplished"), 0, CHUD::eMessageObjective, 0);
    CheckFrame(hud, true, false, 33, "paused");
    EXPECT_EQ(hud.mFadeAlpha, 0.6f) << "paused outside a cutscene the fade holds";
    EXPECT_EQ(hud.mDamageLevel, 2.0f) << "the red flash is a game layer";
}

TEST_F(HUDFrame, MatchOnTablet) {
    CHUD& hud = Ready(true);
    hud.mMultiplayer = true;
    hud.mLeftHanded = true;
    hud.mMyRanking.mRank = MakeText(hud, "my_rank", "2").mDesc;
    hud.mMyRanking.mName = MakeText(hud, "my_name", "Sable:").mDesc;
    hud.mMyRanking.mScore = MakeText(hud, "my_score", "7").mDesc;
    hud.mMyRanking.mNameSize = GVec2<int>(int(hud.mMyRanking.mName.mWidth), 20);
    hud.mMyRanking.mLastRank = 2;
    hud.mMyRanking.mBlink.mAlpha = 0.0f;
    hud.mMyRanking.mScoreOnly = true;
    hud.mOtherRanking.mRank = MakeText(hud, "other_rank", "1").mDesc;
    hud.mOtherRanking.mName = MakeText(hud, "other_name", "Wren:").mDesc;
    hud.mOtherRanking.mScore = MakeText(hud, "other_score", "9").mDesc;
    hud.mOtherRanking.mNameSize = GVec2<int>(int(hud.mOtherRanking.mName.mWidth), 20);
    hud.mOtherRanking.mLastRank = 1;
    hud.mOtherRanking.mBlink.mAlpha = 1.0f;
    hud.mLimit.mTimeText = MakeText(hud, "time", "4:05").mDesc;
    hud.mLimit.mKillsText = MakeText(hud, "kills", "9/20").mDesc;
    CHUD::TMultiplayerKill kill;
    kill.mFirstName = MakeText(hud, "killer", "Wren").mDesc;
    kill.mSecondName = MakeText(hud, "victim", "Sable").mDesc;
    kill.mWeaponSprite = 30;
    kill.mTicks = 40;
    hud.mMPKills.push_back(kill);
    kill.mFirstName = gfxGuiSpriteDesc();
    hud.mMPKills.push_back(kill);
    CheckFrame(hud, false, false, 33, "match_tablet");
    hud.mLimit.mTimeText = gfxGuiSpriteDesc();
    hud.mOtherRanking.mScore = gfxGuiSpriteDesc();
    CheckFrame(hud, false, false, 33, "match_without_time");
}

}  // namespace

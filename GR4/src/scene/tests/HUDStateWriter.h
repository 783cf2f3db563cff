// The HUD's state before a frame, written as the text that
// fixtures/hud_frame_model.py reads: every sprite description by name with
// its texture's index, the control layout, the messages, kill feed, name
// tags, objective markers and damage marks, the camera and the members the
// frame reads. The draw-by-draw frame tests and the pixel goldens on Mesa
// share it.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "scene/input/CPlayerInput.h"
#include "scene/CHUD.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CScnCam.h"
#include "numeric/GMat4x4.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"
#include "TestPaths.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "TestProbes.h"

namespace hudtest {

// Writes a HUD's state before a frame as lines of text, then has the Python frame model check the
// draws recorded from that frame. Write gathers sprite descriptions through Name, puts one line
// per description first, and follows them with the lines and rows that refer to those names.
// CompareWithModel writes the recorded draws to a second file and runs the model over both. The
// two files can be matched only because Texture numbers textures for both from one map, so one
// writer has to do both steps.
class HUDStateWriter {
public:
    using CHUD = vdl::GR4::CHUD;
    using CHUDMarkers = vdl::GR4::CHUDMarkers;
    using CHUDIcons = vdl::GR4::CHUDIcons;
    using CHUDMessages = vdl::GR4::CHUDMessages;
    using CHUDMatch = vdl::GR4::CHUDMatch;
    using gfxGuiSpriteDesc = vdl::gfxGuiSpriteDesc;

    // Names a description the frame may draw.
    void Name(const std::string& name, const gfxGuiSpriteDesc& desc) { mNamed.emplace_back(name, desc); }
    // The index of a texture object, given in first-seen order; -1 for none.
    int Texture(const void* texture) {
        // Tested before the map is touched, so null never takes up an index and the real textures
        // stay numbered from 0 without a gap.
        if (texture == nullptr) {
            return -1;
        }
        auto found = mTextures.find(texture);
        if (found != mTextures.end()) {
            return found->second;
        }
        // The size before the insertion is the next free index: with two textures known, the third
        // gets 2 and the map then holds three.
        const int index = int(mTextures.size());
        mTextures[texture] = index;
        return index;
    }
    const std::map<const void*, int>& Textures() const { return mTextures; }
    // Lets the named descriptions' textures go (before the engine does).
    void Clear() { mNamed.clear(); }

    // Writes `draws` (textures by this writer's indices) to `recorded` and
    // runs the frame model over `state` and them: 0 when the lists agree;
    // `output` gets the model's report.
    int CompareWithModel(const std::string& state, const std::string& recorded,
                         const std::vector<vdltest::TSpriteDraw>& draws, std::string& output) {
        {
            // The block around this stream closes it, and so flushes the file, before the model is
            // started on it; without the block the model could read a list cut short.
            std::ofstream out(recorded);
            for (const vdltest::TSpriteDraw& d : draws) {
                // A texture that no description carried gets a fresh index here, one that the
                // state file doesn't contain, so a draw with an unnamed texture can't pass for a
                // named one.
                out << vdltest::DrawLine(std::to_string(Texture(d.mTexture)), d) << "\n";
            }
        }
        // The error stream is joined to the output, so a Python traceback ends up in `output`
        // along with the model's own report.
        const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR +
                                    "/scene/tests/fixtures/hud_frame_model.py " + state + " " + recorded + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            output = "the model did not run";
            return -1;
        }
        // Drops what the caller's string held before, so a reused string doesn't show an earlier
        // report.
        output.clear();
        // `c` is an int because EOF has to differ from each byte value; in a char, byte 255 could
        // end the loop early.
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            output.push_back(char(c));
        }
        // This is the wait status and not the plain exit code: on Linux a script that exits with 1
        // gives 256 here. Compare the result with 0 only.
        return pclose(pipe);
    }

    // Collects first and writes later: names and list lines are built in memory, then the file
    // gets the descriptions, the lists and the rows. `hideGame`, `inCutscene` and `dt` are
    // arguments of the frame and not HUD state, so the caller has to pass the same values it draws
    // the frame with. The HUD isn't only read, since its sprites are loaded on the way.
    void Write(CHUD& hud, bool hideGame, bool inCutscene, int32_t dt, const std::string& path) {
        // A writer used for several frames would otherwise repeat the last frame's descriptions.
        // The texture indices are kept, so a texture has the same number in each state this writer
        // produces.
        mNamed.clear();
        for (int32_t id = 0; id < int32_t(hud.mRegistry.mSprites.size()); ++id) {
            // Loading comes before Name, which stores a copy: whatever changes in the registry's
            // description afterwards doesn't reach the file.
            hud.Sprites().Load(id);
            Name("sprite" + std::to_string(id), hud.mRegistry.mSprites[size_t(id)].mDesc);
        }
        Name("white", gfxGuiSpriteDesc(hud.Batch().mWhiteTexture));
        // Two digit sets of ten, named by set and digit, so the 7 of the second set is "digit1_7";
        // each set has a point of its own beside them.
        for (int f = 0; f < 2; ++f) {
            for (int d = 0; d < 10; ++d) {
                Name("digit" + std::to_string(f) + "_" + std::to_string(d), hud.Batch().mDigits[f][d]);
            }
            Name("fpoint" + std::to_string(f), hud.Batch().mFontPoints[f]);
        }
        Name("dpoint", hud.Batch().mDecimalPoint);
        Name("text:accomplished", vdl::GR4::CHUDProbe::Texts(hud).mObjectiveAccomplished.mDesc);
        Name("text:warning", vdl::GR4::CHUDProbe::Texts(hud).mDeathZoneWarning.mDesc);
        Name("text:danger", vdl::GR4::CHUDProbe::Texts(hud).mDeathZoneDanger.mDesc);
        Name("ally", hud.Icons().mAllyIcon);
        Name("text:my_rank", hud.Match().mMyRanking.mRank);
        Name("text:my_name", hud.Match().mMyRanking.mName);
        Name("text:my_score", hud.Match().mMyRanking.mScore);
        Name("text:other_rank", hud.Match().mOtherRanking.mRank);
        Name("text:other_name", hud.Match().mOtherRanking.mName);
        Name("text:other_score", hud.Match().mOtherRanking.mScore);
        Name("text:time", hud.Match().mLimit.mTimeText);
        Name("text:kills", hud.Match().mLimit.mKillsText);

        // These lines wait in memory because they mention descriptions by name, and the
        // description lines go into the file ahead of them.
        std::vector<std::string> lists;
        int index = 0;
        for (const CHUDMessages::TMessage& m : hud.Messages().mList) {
            const std::string text = "text:msg" + std::to_string(index);
            const std::string icon = "icon:msg" + std::to_string(index);
            Name(text, m.mText.mDesc);
            Name(icon, m.mIcon);
            std::ostringstream line;
            // A message without an icon gets "-" in the icon's place, so the fields after it keep
            // their positions. Its empty icon is named all the same and shows up as a description
            // with texture -1.
            line << "message " << int(m.mKind) << " " << m.mValue << " " << text << " "
                 << (m.mIcon.mTexture ? icon : std::string("-")) << " " << m.mText.mLineHeight << " "
                 << m.mText.mExtraLines << " " << m.mBlink.mAlpha << " " << int(m.mBlink.mActive) << " "
                 << m.mBlinksLeft << " " << m.mBlink.mDuration << " " << int(m.mTapToClose);
            lists.push_back(line.str());
            ++index;
        }
        // Kills count from 0 again; each takes two names, such as "text:kill0a" and "text:kill0b",
        // around the weapon's sprite id.
        index = 0;
        for (const CHUDMatch::TMultiplayerKill& kill : hud.Match().mKills) {
            const std::string a = "text:kill" + std::to_string(index) + "a";
            const std::string b = "text:kill" + std::to_string(index) + "b";
            Name(a, kill.mFirstName);
            Name(b, kill.mSecondName);
            lists.push_back("kill " + a + " " + std::to_string(kill.mWeaponSprite) + " " + b);
            ++index;
        }
        index = 0;
        for (const auto& entry : hud.Match().mPlayers) {
            const CHUDMatch::TMultiplayerPlayer& tag = entry.second;
            // Tags are numbered in the order the container is walked, and the player's key isn't
            // written. The increment happens here, so this loop has none at its end.
            const std::string name = "text:tag" + std::to_string(index++);
            Name(name, tag.mName);
            char line[300];
            // Nine significant digits are enough to get the same float back when the text is read,
            // so 0.1f goes out as 0.100000001. Fewer digits could shift a projected tag slightly.
            std::snprintf(line, sizeof line, "tag %s %.9g %.9g %.9g %d %d %d %.9g", name.c_str(),
                          double(tag.mPosition.x), double(tag.mPosition.y), double(tag.mPosition.z),
                          int(tag.mVisible), int(tag.mTeammate), tag.mTicksVisible, double(tag.mAlpha));
            lists.push_back(line);
        }
        for (const CHUDMarkers::TObjectiveMarker& marker : hud.Markers().mObjectiveMarkers) {
            char line[200];
            std::snprintf(line, sizeof line, "objective %.9g %.9g %.9g %u %d", double(marker.mPosition.x),
                          double(marker.mPosition.y), double(marker.mPosition.z), marker.mDistance,
                          int(marker.mShowDiamond));
            lists.push_back(line);
        }
        // Opened only now that all names are known; from here on the order of the statements is
        // the order of the file.
        std::ofstream out(path);
        for (const auto& named : mNamed) {
            const gfxGuiSpriteDesc& d = named.second;
            char line[400];
            // This is where a new writer first numbers textures, so the registry's sprites get the
            // lowest indices. Descriptions that share a texture share its number, and one without
            // a texture shows -1.
            std::snprintf(line, sizeof line, "desc %s %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                          named.first.c_str(), Texture(d.mTexture.GetConst()), d.mWidth, d.mHeight, d.mPivotX,
                          d.mPivotY, d.mU0, d.mV0, d.mU1, d.mV1);
            out << line;
        }
        for (int i = 0; i < CHUD::kLayoutCount; ++i) {
            out << "layout " << i << " " << hud.mControls.mLayoutPos[i].x << " " << hud.mControls.mLayoutPos[i].y << " "
                << hud.mControls.mLayoutScale[i] << "\n";
        }
        for (const std::string& line : lists) {
            out << line << "\n";
        }
        // Damage marks refer to no description, so they are written straight from the HUD and need
        // no name.
        for (const CHUDMarkers::TDamageMark& mark : hud.Markers().mDamageMarks) {
            out << "mark " << mark.mAngle << " " << mark.mTicks << "\n";
        }
        // Writes a key and its values on one line. The braced list takes doubles and refuses
        // narrowing, which is why integers, enums and flags are cast at the calls while floats go
        // in as they are. A flag comes out as 0 or 1, as in "hidegame 1".
        const auto row = [&out](const char* key, std::initializer_list<double> values) {
            out << key;
            for (double v : values) {
                char number[40];
                std::snprintf(number, sizeof number, " %.9g", v);
                out << number;
            }
            out << "\n";
        };
        const vdl::GR4::TGameParams& params = vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get();
        // With the reference resolution switched on the frame's size is the configured one,
        // otherwise the display's own, cut to whole pixels.
        const int32_t refW = vdl::sal::ReferenceResolution::mEnabled ? vdl::sal::ReferenceResolution::mReferenceWidth
                                                                : int32_t(vdl::sal::ReferenceResolution::GetDisplayWidth());
        const int32_t refH = vdl::sal::ReferenceResolution::mEnabled
                                 ? vdl::sal::ReferenceResolution::mReferenceHeight
                                 : int32_t(vdl::sal::ReferenceResolution::GetDisplayHeight());
        // Null both when the HUD has no input and when the input is of another class; the "input"
        // row then falls back to fixed values.
        const auto* input = dynamic_cast<const vdl::GR4::CPlayerInput*>(hud.GetPlayerInput());
        row("dt", {double(dt)});
        // The HUD's camera, world to normalised device coordinates, row by
        // row; the model projects the world markers and name tags with it.
        vdl::GMat4x4<float> world2view;
        // Kept for later too: the "tank" row takes its view direction from the same camera under
        // the same condition.
        const bool camera = hud.Markers().GetCamera().Get() != nullptr;
        if (camera) {
            hud.Markers().GetCamera().Get()->GetWorld2View(world2view);
        }
        out << "camera " << int(camera);
        // Without a camera sixteen zeros follow the flag, so the line has seventeen values either
        // way. The loop stands in for `row`, whose braced list would need each element spelled
        // out.
        for (int i = 0; i < 16; ++i) {
            char number[40];
            std::snprintf(number, sizeof number, " %.9g", camera ? double(world2view.m[i]) : 0.0);
            out << number;
        }
        out << "\n";
        row("objectivedistance", {vdl::GR4::CHUDMarkersProbe(hud.Markers()).ObjectiveVisibilityDistance()});
        row("screen", {vdl::GR4::CHUDProbe(hud).ScreenWidth(), vdl::GR4::CHUDProbe(hud).ScreenHeight()});
        // The global as it stands during this call, not as it was when the HUD was made.
        // HUDFixture's NewHud sets it back to false after building an iPad HUD, so a test that
        // wants 1 here has to set it again before writing and drawing.
        row("ipad", {double(vdl::gIpadVersion)});
        row("scaley", {hud.Batch().mSpriteScaleY});
        row("hidegame", {double(hideGame)});
        row("incutscene", {double(inCutscene)});
        row("hidecontrols", {double(hud.mHideControls)});
        row("lefthanded", {double(hud.mControls.mLeftHanded)});
        row("doubleres", {double(vdl::sal::ReferenceResolution::mDoubleResolutionSprites)});
        row("refwidth", {double(refW)});
        row("refheight", {double(refH)});
        row("crosshairscale", {hud.mCrosshair.mScale});
        // The shown value and the one it moves towards live in different objects: the HUD holds
        // the first, the player state the second. The offset row below puts both pairs side by
        // side, shown x and y first.
        row("crosshairscaletarget", {hud.PlayerState().mCrosshairScaleTarget});
        row("crosshairnoise", {hud.mCrosshair.mNoise});
        row("crosshairoffset", {hud.mCrosshair.mOffset.x, hud.mCrosshair.mOffset.y, hud.PlayerState().mCrosshairOffsetTarget.x,
                                hud.PlayerState().mCrosshairOffsetTarget.y});
        row("crosshair", {double(hud.PlayerState().mCrosshairVisible), double(hud.PlayerState().mCrosshairKind), hud.PlayerState().mCrosshairFade,
                          double(hud.PlayerState().mTargetHit)});
        row("crosshaircolor",
            {hud.PlayerState().mCrosshairColor.x, hud.PlayerState().mCrosshairColor.y, hud.PlayerState().mCrosshairColor.z, hud.PlayerState().mCrosshairColor.w});
        row("ammooffset", {hud.Icons().mAmmoDrawOffset});
        row("ammooffsetshown", {hud.Icons().mAmmoDrawOffsetShown});
        row("aimoverlay", {double(hud.PlayerState().mAimOverlaySprite)});
        // The values of a row carry no names, so their order is the format. A member put in the
        // middle here would change the meaning of all the values after it.
        row("scope", {double(hud.Icons().mScopeState), double(hud.Icons().mScopeTicks), double(hud.Icons().mScopeTicksIn),
                      double(hud.Icons().mScopeTicksOut), double(hud.Icons().mScopeSprite), hud.Icons().mScopeOffset.x, hud.Icons().mScopeOffset.y,
                      double(hud.Icons().mScopeFlag)});
        row("hitmarker", {hud.Markers().mHitMarkerTime});
        row("airstrike", {hud.Icons().mAirStrikeAlpha, hud.PlayerState().mAirStrikeProgress, double(hud.Icons().mAirStrikeTarget),
                          double(hud.Icons().mAirStrikeTargetShown), double(hud.Icons().mAirStrikeLocked)});
        row("damagelevel", {hud.Markers().mDamageLevel});
        row("playerdamage", {hud.PlayerState().mPlayerDamage});
        row("hitinvehicle", {double(hud.Markers().mHitInVehicle)});
        row("bloodfraction", {params.mShowBloodFraction});
        // The first value comes from the player state, the other two from the HUD's warnings,
        // which keep their own level and blink.
        row("deathzone", {hud.PlayerState().mDeathZoneValue, hud.mWarnings.mDeathZoneLevel,
                          hud.mWarnings.mDeathZoneBlink.mAlpha});
        row("countdown", {double(vdl::GR4::CHUDProbe(hud).GetCountdown())});
        row("checkpoint", {double(hud.Icons().mCheckPointTicks), hud.Icons().mCheckPointAngle});
        // The view's yaw the tank's position display turns from: the HUD's
        // camera's direction, straight along y without one.
        vdl::GVec3<float> look(0.0f, 1.0f, 0.0f);
        // Without a camera `look` keeps its starting value along y, so the yaw in the next row is
        // still defined.
        if (camera) hud.Markers().GetCamera().Get()->GetLookAt(look);
        row("tank", {double(hud.Icons().mTankIconVisible), hud.PlayerState().mTankBodyAngle, hud.PlayerState().mTankCannonAngle,
                     vdl::GR4::Direction2Yaw(look)});
        row("pickup", {double(hud.Icons().mPickupIcon), double(hud.PlayerState().mPickupSprite)});
        // Without a player input the row reads 0 0 -1 0 0 0, where -1 stands for no touch. The
        // disabled flag sits between the stick's x and y, so y is the sixth value and not the
        // fifth.
        row("input", {double(input != nullptr), double(input != nullptr && input->mStickPressed),
                      double(input != nullptr ? input->mStickTouchId : -1),
                      double(input != nullptr ? input->mStickStart.x : 0),
                      double(input != nullptr ? input->mDisabled : 0),
                      double(input != nullptr ? input->mStickStart.y : 0)});
        row("crouchbutton", {double(hud.Icons().mCrouchButton)});
        row("leave", {double(hud.Icons().mLeaveVehicleIcon), double(hud.Icons().mLeaveSpecialWeaponIcon),
                      double(hud.Icons().mFireSpecialWeaponIcon)});
        row("allylife", {hud.Icons().mAllyLife, double(hud.Icons().mAllyBlink.mActive), hud.Icons().mAllyBlink.mAlpha});
        row("vehiclehealth", {double(hud.Icons().mVehicleHealthVisible)});
        row("knife", {double(hud.Icons().mKnifeState), hud.Icons().mKnifeTimer});
        row("controlmethod", {double(hud.mControls.mControlMethod)});
        // Taken from the game's parameters and not from the HUD, like the blood fraction above; a
        // test that changes the parameters has to do so before this call.
        row("stickalpha", {params.mMovementStickAlpha.x, params.mMovementStickAlpha.y, params.mMovementStickAlpha.z});
        row("stickoffset", {hud.PlayerState().mStickOffset.x, hud.PlayerState().mStickOffset.y});
        row("showsticks", {double(hud.mControls.mShowSticks)});
        row("fireglow", {double(hud.mControls.mFireGlowFrames)});
        row("aimvisible", {double(hud.PlayerState().mAimVisible)});
        row("ammokind", {double(hud.PlayerState().mAmmoDisplayKind)});
        row("swaparrows", {double(hud.PlayerState().mSwapArrows)});
        row("slot", {double(hud.PlayerState().mSyncedSlot)});
        row("weaponicons", {double(hud.PlayerState().mWeaponIcons[0]), double(hud.PlayerState().mWeaponIcons[1])});
        row("specialicon", {double(hud.PlayerState().mSpecialWeaponIcon)});
        row("rounds", {double(hud.PlayerState().mClipRounds), double(hud.PlayerState().mSpareRounds), double(hud.PlayerState().mGrenades),
                       double(hud.PlayerState().mSpecialAmmo), double(hud.PlayerState().mClipSize)});
        row("ammoblink", {double(hud.Icons().mAmmoBlink.mActive), hud.Icons().mAmmoBlink.mAlpha});
        row("heat", {hud.PlayerState().mHeat, double(hud.PlayerState().mOverheated)});
        row("charge", {double(hud.PlayerState().mChargeRemaining), double(hud.PlayerState().mChargeTotal)});
        row("bars", {hud.Fades().mBarsHeight, hud.Fades().mBarsFull});
        row("fade", {hud.Fades().mFadeAlpha, double(hud.Fades().mFadeActive), double(hud.Fades().mFadeDelay),
                     vdl::GR4::CHUDFadeProbe(hud.Fades()).FadeRate()});
        row("fadecolor", {hud.Fades().FadeColor().x, hud.Fades().FadeColor().y, hud.Fades().FadeColor().z});
        row("pausevisible", {double(hud.Icons().IsPauseVisible())});
        row("multiplayer", {double(vdl::GR4::CHUDProbe(hud).IsMultiplayer())});
        row("objectiveshown", {double(hud.Messages().mObjectiveShown)});
        // The device's layout table: the places the drawing rules start from.
        const vdl::GR4::THUDLayout& table = hud.Layout();
        row("layoutradio", {table.radio[0].x, table.radio[0].y, table.radio[1].x, table.radio[1].y, table.radioIconDx,
                            table.radioIndent});
        row("layoutobjectives", {table.objectivesY});
        row("layoutdeathzone", {table.deathZoneTextY});
        row("layoutcountdown", {table.countdownX, double(table.countdownY)});
        const vdl::GR4::THUDLayout::TRounds& rounds = table.rounds;
        row("layoutrounds", {double(rounds.background), rounds.iconCentre[0], rounds.iconCentre[1], rounds.iconShift.x,
                             rounds.iconShift.y, rounds.arrowDy, rounds.rightArrow[0], rounds.rightArrow[1],
                             rounds.roundsX[0], rounds.roundsX[1], rounds.rowsDy, rounds.pointsDy, rounds.numbersDy});
        // Both counters have the same type, so one loop writes both, and comparing addresses picks
        // the key. That works because the loop walks pointers to the members and not copies.
        for (const auto* count : {&rounds.grenades, &rounds.special}) {
            row(count == &rounds.grenades ? "layoutgrenades" : "layoutspecial",
                {double(count->anchor), count->offset[0].x, count->offset[0].y, count->offset[1].x, count->offset[1].y,
                 double(count->align[0]), double(count->align[1]), count->numberOffset[0].x, count->numberOffset[0].y,
                 count->numberOffset[1].x, count->numberOffset[1].y, double(count->numberAlign)});
        }
        const vdl::GR4::THUDLayout::TTankPanel& tank = table.tank;
        row("layouttank", {tank.barDx, tank.barWidth, tank.barHeight, double(tank.background), tank.icons.x, tank.icons.y,
                           tank.leftArrow.x, tank.leftArrow.y, tank.rightArrowDx});
        // Ten values a line, one for each digit, and only the second metric of each.
        for (int f = 0; f < 2; ++f) {
            out << "layoutdigits" << f;
            for (int d = 0; d < 10; ++d) out << " " << table.digitMetrics[f][d][1];
            out << "\n";
        }
        row("accomplishedlines", {double(vdl::GR4::CHUDProbe::Texts(hud).mObjectiveAccomplished.mExtraLines)});
        row("accomplishedlineh", {double(vdl::GR4::CHUDProbe::Texts(hud).mObjectiveAccomplished.mLineHeight)});
        // The same row for both rankings, told apart by address. Of the name's size only the width
        // is written.
        for (const auto* ranking : {&hud.Match().mMyRanking, &hud.Match().mOtherRanking}) {
            row(ranking == &hud.Match().mMyRanking ? "my" : "other",
                {double(ranking->mLastRank), ranking->mBlink.mAlpha, double(ranking->mScoreOnly),
                 double(ranking->mNameSize.x)});
        }
        for (int i = 0; i < CHUDIcons::eIconCount; ++i) {
            // The key is a temporary string that lives until the call ends, which is as long as
            // `row` reads it. Each icon gets its own row, as in "iconcolor0".
            row(("iconcolor" + std::to_string(i)).c_str(),
                {hud.Icons().mIconColor[i].x, hud.Icons().mIconColor[i].y, hud.Icons().mIconColor[i].z});
        }
        // All alphas share one line in the icons' enum order. The number of icons comes from
        // eIconCount, so a new icon lengthens this line and adds a colour row without a change
        // here.
        out << "iconalpha";
        for (int i = 0; i < CHUDIcons::eIconCount; ++i) {
            char number[40];
            std::snprintf(number, sizeof number, " %.9g", double(hud.Icons().mIconAlpha[i]));
            out << number;
        }
        out << "\n";
    }

private:
    // Kept in the order the names were given and with no check for duplicates: a name given twice
    // is written twice. The copies hold on to their textures until Clear or the next Write.
    std::vector<std::pair<std::string, gfxGuiSpriteDesc>> mNamed;
    // Bare addresses that keep no texture alive. Clear leaves them in place, so the numbering
    // outlasts the descriptions.
    std::map<const void*, int> mTextures;
};

}  // namespace hudtest

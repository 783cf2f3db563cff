/*
 * Adds a match to the inherited level mode through three more triggers, bound in Init and removed
 * in End. The load trigger picks a level from a setting, replaces the running one and installs the
 * match on it; the other two act on that match and do nothing without it. One flag records whether
 * the mode is initialised, so ending it twice is harmless.
 */
#include "game/CMultiplayer.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/CSingleton.h"
#include "core/CGameEngine.h"
#include "level/CLevelImpl.h"
#include "level/ILevelMultiplayer.h"
#include "scene/multiplayer/CLevelMatch.h"
#include "progress/CLevelLibrary.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"

namespace vdl {
namespace GR4 {

namespace {

using TMatchTrigger = gui::CStateManager::TStr;

// Init binds handlers by index, so the order here must match it; End removes whatever the table
// lists.
const char* const kMatchTriggers[3] = {"LoadMultiplayerLevel", "Respawn", "ForceEndOfMatch"};

}  // namespace

// Runs before the base destructor, so no trigger is left bound to a destroyed object.
CMultiplayer::~CMultiplayer() { End(); }

bool CMultiplayer::Init() {
    // A repeated Init first drops the earlier triggers and level, so nothing is bound twice.
    End();
    mInitialised = CFPSGame::Init();
    if (!mInitialised) {
        End();
        return false;
    }
    if (gui::CStateManager* states = Engine().mStateManager) {
        states->AddTrigger(TMatchTrigger(kMatchTriggers[0]),
                           gui::CStateManager::TTrigger(this, &CMultiplayer::OnLoadMultiplayerLevel));
        states->AddTrigger(TMatchTrigger(kMatchTriggers[1]), gui::CStateManager::TTrigger(this, &CMultiplayer::OnRespawn));
        states->AddTrigger(TMatchTrigger(kMatchTriggers[2]),
                           gui::CStateManager::TTrigger(this, &CMultiplayer::OnForceEndOfMatch));
    }
    return true;
}

void CMultiplayer::End() {
    if (!mInitialised) return;
    if (gui::CStateManager* states = Engine().mStateManager) {
        for (const char* name : kMatchTriggers) states->RemoveTrigger(TMatchTrigger(name));
    }
    mInitialised = false;
    CFPSGame::End();
}

void CMultiplayer::OnLoadMultiplayerLevel() {
    const CLevelLibrary::TLevels& levels = CSingleton<CLevelLibrary>::Get().GetMultiplayerLevels();
    if (levels.empty()) {
        std::printf("game: no multiplayer level to load\n");
        return;
    }
    float position = 0.0f;
    if (gui::CSettings* settings = Engine().mSettings) {
        position = settings->GetTReal(gui::CSettings::TStr("current_multiplayer_level"));
    }
    const uint32_t index =
        gui::CSliderChooser::PositionToIndex(std::isfinite(position) ? position : 0.0f, uint32_t(levels.size()));
    // An index past the end falls back to the first level: with 3 levels, index 3 loads level 0.
    // The empty check above makes that entry certain to exist.
    const std::vector<resFileId>& files = levels[index < levels.size() ? index : 0];
    if (files.empty()) {
        std::printf("game: multiplayer level %u has no file\n", index);
        return;
    }
    // Comes after the checks, so a missing level leaves the running one alone; a level that then
    // fails to load leaves none.
    EndLevel();
    mLevel = CLevel::CreateLevel(Engine(), mHud, files[0], eLoadMultiplayer, mWeapons);
    if (mLevel.IsNull()) {
        std::printf("level %s: does not load\n", files[0].GetFullNameNoCopy());
        return;
    }
    // The match runs on the front end's game session from now to the level's end.
    mLevel->GetMatchHost().Set(std::unique_ptr<ILevelMatch>(new CLevelMatch(*mLevel.Get(), Engine().GetGameSession(), mLobby)));
}

void CMultiplayer::OnRespawn() {
    if (mLevel.IsNull()) return;
    // A level without a match yields null here, and the trigger is ignored.
    if (ILevelMultiplayer* match = mLevel->GetMatchHost().Multiplayer()) match->RespawnPlayer();
}

void CMultiplayer::OnForceEndOfMatch() {
    if (mLevel.IsNull()) return;
    if (ILevelMultiplayer* match = mLevel->GetMatchHost().Multiplayer()) match->EndOfMatch(true);
}

// Does not call the inherited version, which would hide the pause icon and block input until the
// next load.
void CMultiplayer::GameOver() { Queue("gameover"); }

}  // namespace GR4
}  // namespace vdl

/*
 * Connects the menus' state machine to the engine: named triggers call into the engine, its online
 * hooks or its news, and actions travel back through RaiseAction. BindTriggers walks one table
 * that pairs each name with a function building the bound trigger. The first OnFrame loads the
 * state file and enters "Start", so the triggers should be bound before it for the states to find
 * them. Invitations and text commands reach the same state machine later on. Without a state
 * manager these calls do nothing to the UI.
 */
#include "frontend/CFrontEndScreens.h"

#include <cstdio>

#include "frontend/CEngine.h"
#include "gui/CStateManager.h"
#include "ids/GIDs.h"
#include "krt/io/CFileId.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/Invitations.h"
#include "VdlExt/game/GameGlobals.h"

namespace vdl {
namespace GR4 {

namespace {

using TTrigger = gui::CStateManager::TTrigger;

// A trigger's operation on the engine or on one of its parts.
template <void (CEngine::*Operation)()>
TTrigger Engine(CEngine& engine) {
    // The operation is a template argument, so each instantiation is an ordinary function taking
    // only the engine. That gives operations of three different classes one pointer type to share
    // in the table.
    return TTrigger(&engine, Operation);
}
template <void (CFrontEndOnline::*Operation)()>
TTrigger Online(CEngine& engine) {
    // The trigger is bound to the engine's own online part, so that object must stay in place for
    // as long as the trigger can fire.
    return TTrigger(&engine.Online(), Operation);
}
template <void (CFrontEndNews::*Operation)()>
TTrigger News(CEngine& engine) {
    return TTrigger(&engine.News(), Operation);
}

// Holds a function that makes the trigger rather than the trigger itself, since no engine exists
// yet when the constant table is set up.
struct TTriggerBinding {
    const char* mName;
    TTrigger (*mBind)(CEngine& engine);
};

// The menus' triggers in binding order.
const TTriggerBinding kTriggers[CFrontEndScreens::kTriggerCount] = {
    {"SetFPSGameMode", &Engine<&CEngine::SetFpsGameMode>},
    {"SetMultiplayerGameMode", &Engine<&CEngine::SetMultiplayerMode>},
    {"EnterMoreGames", &Engine<&CEngine::EnterMoreGames>},
    {"CheckCampaignStatus", &Engine<&CEngine::CheckCampaignStatus>},
    {"GetTickers", &Engine<&CEngine::GetTickers>},
    {"LaunchTickerURL", &News<&CFrontEndNews::LaunchTickerURL>},
    {"LaunchPrivacyURL", &News<&CFrontEndNews::LaunchPrivacyURL>},
    {"LaunchTermsURL", &News<&CFrontEndNews::LaunchTermsURL>},
    {"LaunchLicenseURL", &News<&CFrontEndNews::LaunchLicenseURL>},
    {"RefreshTicker", &News<&CFrontEndNews::PlayNextTicker>},
    {"UpdateUsageSharing", &Engine<&CEngine::UpdateUsageSharing>},
    {"SetupBluetoothMode", &Online<&CFrontEndOnline::SetupBluetoothMode>},
    {"SetupOnlineMode", &Online<&CFrontEndOnline::SetupOnlineMode>},
    {"SetupLocalWifiMode", &Online<&CFrontEndOnline::SetupLocalWifiMode>},
    {"SetupMultiplayerName", &Online<&CFrontEndOnline::SetupMultiplayerName>},
    {"SendLanguageNotification", &Engine<&CEngine::SendLanguageNotification>},
    {"UnlockLevels", &Engine<&CEngine::UnlockLevels>},
    {"MainMenuProgression", &Engine<&CEngine::LogMainMenuProgression>},
    {"SubMenuProgression", &Engine<&CEngine::LogSubMenuProgression>},
    {"LogPauseMenuProgression", &Engine<&CEngine::LogPauseMenuProgression>},
    {"PrevAchievementsPage", &Engine<&CEngine::PrevAchievementsPage>},
    {"NextAchievementsPage", &Engine<&CEngine::NextAchievementsPage>},
    {"SelectValidLevel", &Engine<&CEngine::SelectValidLevel>},
    {"SetFirstLevel", &Engine<&CEngine::SetFirstLevel>},
    {"SetNextLevel", &Engine<&CEngine::SetNextLevel>},
    {"SetNextSubLevel", &Engine<&CEngine::SetNextSubLevel>},
    {"CheckMultiplayerMode", &Online<&CFrontEndOnline::CheckMultiplayerMode>},
    {"ClearAllStats", &Engine<&CEngine::ClearAllStats>},
    {"LockLanguageTranslations", &Engine<&CEngine::LockLanguageTranslations>},
    {"SetBirthdaySettings", &Engine<&CEngine::SetBirthdaySettings>},
    {"GetBirthdaySettings", &Engine<&CEngine::GetBirthdaySettings>},
    {"SetCountrySettings", &Engine<&CEngine::SetCountrySettings>},
    {"GetCountrySettings", &Engine<&CEngine::GetCountrySettings>},
    {"BannerPressed", &News<&CFrontEndNews::BannerPressed>},
    {"IgnoreInvitation", &Online<&CFrontEndOnline::IgnoreInvitation>},
    {"CheckOnlineAvailable", &Online<&CFrontEndOnline::CheckOnlineAvailable>},
    {"RestoreMPConfig", &Online<&CFrontEndOnline::OnRestoreMPConfig>},
    {"SaveMPConfig", &Online<&CFrontEndOnline::OnSaveMPConfig>},
    {"RemovePendingInvitation", &Online<&CFrontEndOnline::OnRemovePendingInvitation>},
    {"AcceptInvitation", &Online<&CFrontEndOnline::AcceptInvitation>},
    {"CheckAcceptedInvitation", &Online<&CFrontEndOnline::CheckAcceptedInvitation>},
};

}  // namespace

const char* CFrontEndScreens::GetTriggerName(uint32_t index) {
    // Any index from kTriggerCount up gives null, so a caller can count up from 0 until it meets
    // null. That relies on the table being full: an array with fewer entries than its size would
    // end in null names and null functions, which BindTriggers would call.
    return index < kTriggerCount ? kTriggers[index].mName : nullptr;
}

const char* CFrontEndScreens::StateMachineFile() {
    // The lite and the full game differ here only in the file of states; the triggers bound are
    // the same for both.
    return gLiteVersion ? "gui/game.states.lite.bin" : "gui/game.states.bin";
}

void CFrontEndScreens::BindTriggers() {
    if (mEngine.mStateManager == nullptr) {
        return;
    }
    for (const TTriggerBinding& binding : kTriggers) {
        // mBind is called for this engine now, and the resulting trigger is registered under the
        // hashed name. The name must match the one the state file uses.
        mEngine.mStateManager->AddTrigger(TName(binding.mName), binding.mBind(mEngine));
    }
}

void CFrontEndScreens::OnFrame() {
    if (!mFirstFrame) return;
    if (gui::CStateManager* states = mEngine.mStateManager) {
        // A failed load is logged and not retried, and "Start" is still requested after it.
        if (!states->Load(krt::io::CFileId(StateMachineFile()))) {
            std::printf("GR4: error: %s is missing or damaged: the front end has no states to show\n",
                        StateMachineFile());
        }
        states->SetState(TName("Start"));
    }
    // Cleared even when there was no state manager, so the load is tried on the first frame or not
    // at all. The state manager must exist by then.
    mFirstFrame = false;
}

void CFrontEndScreens::AnnounceInvitation() {
    if (!g_invitationPending()) return;
    // The display is told before the action is raised, so it already has the invitation when the
    // states react. The action goes out even without a display.
    if (CInvitationDisplay::sInstance != nullptr) {
        CInvitationDisplay::sInstance->OnShowInvitation();
    }
    RaiseAction(Key(gid_InvitationReceived));
}

void CFrontEndScreens::OnCommand(const std::vector<TName>& words) {
    gui::CStateManager* states = mEngine.mStateManager;
    // A command needs a verb and its argument. Words after the second are ignored, and so is an
    // unknown verb: "SetState Start" enters the state, "SetState" alone does nothing.
    if (words.size() < 2 || states == nullptr) {
        return;
    }
    if (words[0] == TName("RaiseAction")) {
        states->RaiseAction(words[1]);
    } else if (words[0] == TName("SetState")) {
        states->SetState(words[1]);
    }
}

void CFrontEndScreens::RaiseAction(const TName& action) {
    // CFrontEndOnline raises its actions through here as well, so this one test covers its hooks
    // when there is no state manager.
    if (mEngine.mStateManager != nullptr) {
        mEngine.mStateManager->RaiseAction(action);
    }
}

}  // namespace GR4
}  // namespace vdl

/*
 * Prepares the settings and the multiplayer modules for the session type picked in the menus, then
 * answers the UI state machine with an action. The hooks share the engine's settings: the Setup
 * hooks write "multiplayer_session_type", which CheckMultiplayerMode later reads to choose its
 * action. Invitation hooks work on the pending invitation held outside this class. Settings,
 * selector and multiplayer module may each be absent; the steps that need them are then skipped,
 * while the hook still raises its action.
 */
#include "frontend/CFrontEndOnline.h"

#include "frontend/CEngine.h"
#include "multiplayer/Invitations.h"
#include "gui/CSettings.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/libc/libc.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CEngine::TName;

// The match settings and the player's copies, in copy order.
const char* const kMatchSettings[][2] = {
    {"time_limit", "player_time_limit"},
    {"kills_limit", "player_kills_limit"},
    {"multiplayer_auto_target", "player_multiplayer_auto_target"},
    {"multiplayer_game_type", "player_multiplayer_game_type"},
};

// The name the local game's screen starts from: the player's name of the
// Options while none was typed there.
void NameFromOptions(gui::CSettings* settings) {
    if (settings == nullptr) return;
    const char* typed = settings->GetString(gui::CSettings::TStr("multiplayer_name"));
    // A name already typed for multiplayer wins; only a missing or empty one is filled in from
    // "player_name".
    if (typed != nullptr && *typed != 0) return;
    // The Options name is cleaned before it is stored, as SetupMultiplayerName does with the typed
    // one.
    const CGR4MultiplayerGameModule::TText name =
        CGR4MultiplayerGameModule::CleanPlayerName(settings->GetString(gui::CSettings::TStr("player_name")));
    settings->SetString(gui::CSettings::TStr("multiplayer_name"), name.GetText());
}

void SetSelectorOnline(CGR4MultiplayerSelectorModule* selector, bool online) {
    if (selector != nullptr) selector->mOnline = online;
}

}  // namespace

void CFrontEndOnline::RaiseAction(const char* action) { mEngine.Screens().RaiseAction(TName(action)); }

void CFrontEndOnline::SetText(const char* key, const char* text) {
    if (mEngine.mSettings != nullptr) {
        mEngine.mSettings->SetString(TName(key), text);
    }
}

void CFrontEndOnline::SetupOnlineMode() {
    // The selector's flag and the session type text below describe the same choice and must change
    // together: the selector goes by the flag, CheckMultiplayerMode by the text.
    SetSelectorOnline(mEngine.GetMultiplayerSelector(), true);
    SetText("multiplayer_title", "WI-FI ONLINE");
    if (mEngine.mSettings != nullptr) {
        mEngine.mSettings->SetTReal(TName("friend_icon_page"), 0.5f);
    }
    SetText("progress_title", "CONNECTING");
    SetText("multiplayer_session_type", "online");
    RaiseAction("SetupOnlineMode_done");
}

void CFrontEndOnline::SetupBluetoothMode() {
    SetSelectorOnline(mEngine.GetMultiplayerSelector(), false);
    // Both local modes fill in a starting name; the online mode leaves "multiplayer_name" alone.
    NameFromOptions(mEngine.mSettings);
    SetText("multiplayer_title", "BLUETOOTH");
    SetText("multiplayer_session_type", "bluetooth");
    SetText("progress_title", "BLUETOOTH");
    SetText("progress_message", "ACTIVATE BLUETOOTH");
    RaiseAction("DONE");
}

void CFrontEndOnline::SetupLocalWifiMode() {
    SetSelectorOnline(mEngine.GetMultiplayerSelector(), false);
    NameFromOptions(mEngine.mSettings);
    SetText("multiplayer_title", "WI-FI LOCAL");
    SetText("multiplayer_session_type", "wifi");
    SetText("progress_title", "WI-FI LOCAL");
    SetText("progress_message", "DISABLE_BLUETOOTH");
    // The session type stays "wifi" even when the network is not there; only the action raised
    // tells the screens apart.
    if (mEngine.IsLocalWifiAvailable()) {
        RaiseAction("AVAILABLE");
    } else {
        RaiseAction("NOT_AVAILABLE");
        SetText("error_message", "WIFI NOT AVAILABLE");
    }
}

void CFrontEndOnline::CheckOnlineAvailable() {
    if (mEngine.IsNetworkAvailable()) {
        RaiseAction("AVAILABLE");
    } else {
        RaiseAction("NOT_AVAILABLE");
        SetText("error_message", "NO NETWORK AVAILABLE");
    }
}

void CFrontEndOnline::CheckMultiplayerMode() {
    gui::CSettings* settings = mEngine.mSettings;
    const char* type = settings != nullptr ? settings->GetString(TName("multiplayer_session_type")) : nullptr;
    // Case is ignored in the comparison. A missing setting or any other text, such as "wifi" or
    // "bluetooth", counts as local.
    const bool online = type != nullptr && sal::StrCaseCompare(type, "online", -1) == 0;
    RaiseAction(online ? "Online" : "Local");
}

void CFrontEndOnline::SetupMultiplayerName() {
    gui::CSettings* settings = mEngine.mSettings;
    const char* name = settings != nullptr ? settings->GetString(TName("multiplayer_name")) : nullptr;
    if (CGR4MultiplayerGameModule* module = mEngine.GetMultiplayerModule()) {
        // The settings file is outside input: whole UTF-8 characters only.
        module->mPlayerName = CGR4MultiplayerGameModule::CleanPlayerName(name);
    }
    // The text field is taken down and the action raised even without a multiplayer module, so the
    // name screen can always be left.
    sal::input::RemoveTextInputView();
    RaiseAction("NameSetupDone");
}

void CFrontEndOnline::OnSaveMPConfig() {
    if (gui::CSettings* settings = mEngine.mSettings) {
        for (const auto& pair : kMatchSettings) {
            // Each pair is copied from its first name to its second, as numbers. With "time_limit"
            // at 10, "player_time_limit" becomes 10, and a later restore brings back 10 whatever
            // the match value has become since.
            settings->SetTReal(TName(pair[1]), settings->GetTReal(TName(pair[0])));
        }
    }
    RaiseAction("SaveMPConfigDone");
}

void CFrontEndOnline::OnRestoreMPConfig() {
    if (gui::CSettings* settings = mEngine.mSettings) {
        for (const auto& pair : kMatchSettings) {
            // The reverse of OnSaveMPConfig over the same table, so a pair added there is both
            // saved and restored. It overwrites the current match settings, so a save should have
            // come first.
            settings->SetTReal(TName(pair[0]), settings->GetTReal(TName(pair[1])));
        }
    }
    RaiseAction("RestoreMPConfigDone");
}

void CFrontEndOnline::IgnoreInvitation() {
    // The same drop as in OnRemovePendingInvitation; the two differ only in the action raised,
    // which lets each screen wait for its own answer.
    DropPendingInvitation();
    RaiseAction("InvitationIgnored");
}

void CFrontEndOnline::OnRemovePendingInvitation() {
    DropPendingInvitation();
    RaiseAction("RemovePendingInvitation_Done");
}

void CFrontEndOnline::AcceptInvitation() {
    // Without a pending invitation no action is raised at all, so the state machine stays where it
    // is.
    if (!g_invitationPending()) return;
    AcceptPendingInvitation();
    RaiseAction("AcceptInvitation_done");
}

void CFrontEndOnline::CheckAcceptedInvitation() {
    // Silence is the negative answer here: no action tells the screen that nothing is waiting.
    if (AcceptedInvitationPending()) RaiseAction("AcceptedInvitationPending");
}

}  // namespace GR4
}  // namespace vdl

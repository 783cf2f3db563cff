// The front end's multiplayer set-up operations: the session type and texts
// the multiplayer screens read, the selector's mode, the player's copy of
// the match settings and the pending invitation.
#include "frontend/CEngine.h"
#include "multiplayer/Invitations.h"
#include "gui/CSettings.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/libc/libc.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"

namespace vdl {
namespace GR4 {

namespace {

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
    // Fills "multiplayer_name" only when it is null or empty, so a name typed earlier survives a
    // change between Bluetooth and local Wi-Fi.
    if (settings == nullptr) return;
    const char* typed = settings->GetString(gui::CSettings::TStr("multiplayer_name"));
    if (typed != nullptr && *typed != 0) return;
    // The cleaned name is kept in a local object because GetText is read from it on the next line.
    const CGR4MultiplayerGameModule::TText name =
        CGR4MultiplayerGameModule::CleanPlayerName(settings->GetString(gui::CSettings::TStr("player_name")));
    settings->SetString(gui::CSettings::TStr("multiplayer_name"), name.GetText());
}

void SetSelectorOnline(CGR4MultiplayerSelectorModule* selector, bool online) {
    if (selector != nullptr) selector->mOnline = online;
}

}  // namespace

// Does nothing without settings, so the set-up operations below can write their texts
// unconditionally and still raise their actions.
void CEngine::SetText(const char* key, const char* text) {
    if (mSettings != nullptr) {
        mSettings->SetString(TName(key), text);
    }
}

// Unlike the two local modes, this one neither fills in a player name nor writes
// "progress_message", which keeps whatever text it had before.
void CEngine::SetupOnlineMode() {
    SetSelectorOnline(mMultiplayerSelector, true);
    SetText("multiplayer_title", "WI-FI ONLINE");
    if (mSettings != nullptr) {
        mSettings->SetTReal(TName("friend_icon_page"), 0.5f);
    }
    SetText("progress_title", "CONNECTING");
    // CheckMultiplayerMode later reads this value to tell online play from local play, so the word
    // must match the one it compares with.
    SetText("multiplayer_session_type", "online");
    RaiseActionNamed("SetupOnlineMode_done");
}

// Raises "DONE" without testing whether Bluetooth is on; the progress message asks the player to
// activate it.
void CEngine::SetupBluetoothMode() {
    SetSelectorOnline(mMultiplayerSelector, false);
    NameFromOptions(mSettings);
    SetText("multiplayer_title", "BLUETOOTH");
    SetText("multiplayer_session_type", "bluetooth");
    SetText("progress_title", "BLUETOOTH");
    SetText("progress_message", "ACTIVATE BLUETOOTH");
    RaiseActionNamed("DONE");
}

// Selects local play and writes its texts first, whatever the network state; the availability test
// at the end only decides which action is raised.
void CEngine::SetupLocalWifiMode() {
    SetSelectorOnline(mMultiplayerSelector, false);
    NameFromOptions(mSettings);
    SetText("multiplayer_title", "WI-FI LOCAL");
    SetText("multiplayer_session_type", "wifi");
    SetText("progress_title", "WI-FI LOCAL");
    SetText("progress_message", "DISABLE_BLUETOOTH");
    if (IsLocalWifiAvailable()) {
        RaiseActionNamed("AVAILABLE");
    } else {
        RaiseActionNamed("NOT_AVAILABLE");
        SetText("error_message", "WIFI NOT AVAILABLE");
    }
}

void CEngine::CheckOnlineAvailable() {
    if (IsNetworkAvailable()) {
        RaiseActionNamed("AVAILABLE");
    } else {
        RaiseActionNamed("NOT_AVAILABLE");
        SetText("error_message", "NO NETWORK AVAILABLE");
    }
}

// Only "online" counts as online, in upper or lower case. "bluetooth", "wifi", a missing value and
// missing settings all raise "Local".
void CEngine::CheckMultiplayerMode() {
    const char* type = mSettings != nullptr ? mSettings->GetString(TName("multiplayer_session_type")) : nullptr;
    const bool online = type != nullptr && sal::StrCaseCompare(type, "online", -1) == 0;
    RaiseActionNamed(online ? "Online" : "Local");
}

// Hands the typed name to the multiplayer module, if there is one. The text input view is removed
// and the action raised in either case.
void CEngine::SetupMultiplayerName() {
    const char* name = mSettings != nullptr ? mSettings->GetString(TName("multiplayer_name")) : nullptr;
    if (mMultiplayerModule != nullptr) {
        // The settings file is outside input: whole UTF-8 characters only.
        mMultiplayerModule->mPlayerName = CGR4MultiplayerGameModule::CleanPlayerName(name);
    }
    sal::input::RemoveTextInputView();
    RaiseActionNamed("NameSetupDone");
}

// Copies each match setting to its player's copy, for example "time_limit" to "player_time_limit".
// OnRestoreMPConfig walks the same table the other way, so a pair added there is saved and
// restored together.
void CEngine::OnSaveMPConfig() {
    if (mSettings != nullptr) {
        for (const auto& pair : kMatchSettings) {
            // Every pair is copied as a real number, so a setting that holds text does not belong
            // in the table.
            mSettings->SetTReal(TName(pair[1]), mSettings->GetTReal(TName(pair[0])));
        }
    }
    RaiseActionNamed("SaveMPConfigDone");
}

// Overwrites the match settings with whatever the player's copies hold; it does not check that
// OnSaveMPConfig ran before.
void CEngine::OnRestoreMPConfig() {
    if (mSettings != nullptr) {
        for (const auto& pair : kMatchSettings) {
            mSettings->SetTReal(TName(pair[0]), mSettings->GetTReal(TName(pair[1])));
        }
    }
    RaiseActionNamed("RestoreMPConfigDone");
}

// Does the same as OnRemovePendingInvitation and differs only in the action raised, which lets the
// state machine tell the two apart.
void CEngine::IgnoreInvitation() {
    DropPendingInvitation();
    RaiseActionNamed("InvitationIgnored");
}

void CEngine::OnRemovePendingInvitation() {
    DropPendingInvitation();
    RaiseActionNamed("RemovePendingInvitation_Done");
}

// With no invitation pending nothing happens and no action is raised, so a state must not count on
// "AcceptInvitation_done" arriving.
void CEngine::AcceptInvitation() {
    if (!g_invitationPending()) return;
    AcceptPendingInvitation();
    RaiseActionNamed("AcceptInvitation_done");
}

// Raises an action only for a positive answer; there is none for "no accepted invitation".
void CEngine::CheckAcceptedInvitation() {
    if (AcceptedInvitationPending()) RaiseActionNamed("AcceptedInvitationPending");
}

}  // namespace GR4
}  // namespace vdl

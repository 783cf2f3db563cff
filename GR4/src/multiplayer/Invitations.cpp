/*
 * Tracks a single invitation as two game ids, the pending one and the accepted one, plus the
 * inviter's name. The name lives in the front end's settings once an engine exists, and before
 * that in a static buffer which MovePendingInviterName empties into the settings. A new arrival or
 * a drop resets the acceptance, so the two ids match only after AcceptPendingInvitation.
 */
#include "multiplayer/Invitations.h"

#include <cstring>

#include "core/CGameEngine.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CSettings.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/libc/libc.h"
#include "multiplayer/CInvitationDisplay.h"

namespace vdl {
namespace GR4 {

int32_t gPendingInvitationGameId = -1;

namespace {

char sPendingInviterName[kPendingInviterNameSize] = "";
// The game id of the invitation the player accepted, -1 for none.
int32_t sAcceptedGameId = -1;

// Copies at most 1,023 bytes, never ending inside a UTF-8 character.
void KeepPendingName(const char* name) {
    // One byte of the buffer is left for the terminator written below.
    const size_t length = gui::Utf8PrefixLength(name, std::strlen(name), kPendingInviterNameSize - 1);
    std::memcpy(sPendingInviterName, name, length);
    sPendingInviterName[length] = 0;
}

gui::CSettings* FrontEndSettings() {
    return CGameEngine::Existing() != nullptr ? CGameEngine::Existing()->mSettings : nullptr;
}

}  // namespace

void g_invitationReceived(int gameId, const char* inviterName) {
    gPendingInvitationGameId = gameId;
    sAcceptedGameId = -1;
    const char* name = inviterName != nullptr ? inviterName : "?";
    if (CGameEngine::Existing() == nullptr) {
        KeepPendingName(name);
        return;
    }
    if (gui::CSettings* settings = FrontEndSettings()) {
        settings->SetString(gui::CSettings::TStr("inviterName"), name);
    }
}

bool g_invitationPending() { return gPendingInvitationGameId != -1; }

const char* PendingInviterName() { return sPendingInviterName; }

void MovePendingInviterName() {
    gui::CSettings* settings = FrontEndSettings();
    // Without settings the buffer keeps its name, so a later call can still move it.
    if (settings == nullptr || sPendingInviterName[0] == 0) {
        return;
    }
    settings->SetString(gui::CSettings::TStr("inviterName"), sPendingInviterName);
    // Emptying the buffer makes a second call do nothing, so it cannot overwrite a newer inviter's
    // name.
    sPendingInviterName[0] = 0;
}

void DropPendingInvitation() {
    if (CInvitationDisplay::sInstance != nullptr) {
        CInvitationDisplay::sInstance->OnHideInvitation();
    }
    gPendingInvitationGameId = -1;
    sAcceptedGameId = -1;
    if (CGameEngine::Existing() == nullptr) {
        KeepPendingName("?");
    } else if (gui::CSettings* settings = FrontEndSettings()) {
        settings->SetString(gui::CSettings::TStr("inviterName"), "?");
    }
}

void AcceptPendingInvitation() { sAcceptedGameId = gPendingInvitationGameId; }

bool AcceptedInvitationPending() {
    // The test against -1 matters when nothing is pending: both ids are then -1 and would
    // otherwise compare equal.
    return sAcceptedGameId != -1 && sAcceptedGameId == gPendingInvitationGameId;
}

void InstallInvitationHook() { vdl::g_invitationReceived = &GR4::g_invitationReceived; }

}  // namespace GR4
}  // namespace vdl

// The one pending game invitation, from a push notification or the online
// service, held from its arrival (possibly before the front end exists) until
// it is joined or dropped. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace GR4 {

// Capacity of the inviter name kept while no front end exists, terminator
// included: longer names are cut to 1,023 bytes.
constexpr size_t kPendingInviterNameSize = 1024;

// The pending invitation's game id; -1 while none is pending. The online
// facade joins it (VexorController::joinGameIdOnStartup is this one).
extern int32_t gPendingInvitationGameId;

// Records an invitation: the game id becomes the pending one; the inviter's
// name goes to the setting "inviterName" when a front end exists, else into
// the pending buffer. Null names count as "?". Installed as the platform's
// g_invitationReceived by InstallInvitationHook.
void g_invitationReceived(int gameId, const char* inviterName);
// Whether an invitation is pending (its game id is not -1).
bool g_invitationPending();
// The inviter name kept while no front end existed ("" when none).
const char* PendingInviterName();
// Front-end start-up: a non-empty pending name moves to "inviterName".
void MovePendingInviterName();
// Drops the pending invitation: hides its pop-up, forgets the game id and
// sets the inviter name to "?".
void DropPendingInvitation();
// The player accepted the pending invitation (its notice was touched).
void AcceptPendingInvitation();
// Whether the pending invitation is one the player accepted: false once it
// is dropped or joined, or a newer one (even for the same game) replaced it.
bool AcceptedInvitationPending();
// Points the platform's invitation callback at g_invitationReceived.
void InstallInvitationHook();

}  // namespace GR4
}  // namespace vdl

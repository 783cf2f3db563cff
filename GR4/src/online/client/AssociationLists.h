// The signed-in player's friends list, kept on the online service's
// association list "friendList": fetched after authentication, friends added
// and removed by user id, and turned into SampleUser records for the friends
// screens. A friends-changed flag tells the facade to refresh.
#pragma once

#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

struct SampleUser;

class AssociationLists : public Vexor::VexorStateEventHandler,
                         public Vexor::Association::AssociationListAPIListener {
public:
    static AssociationLists* get();

    void GetLists();
    // A new null-terminated array of new friend records, owned by the caller;
    // only the terminator before the list was fetched.
    SampleUser** GetListForCurrentUser();
    // Each sends one change of the list; its reply counts in the update
    // status. A list not fetched yet fails the change at once
    // (ASSOCIATIONLIST_ERR_LIST_NOT_FOUND).
    void addFriend(int32_t userId);
    void removeFriend(int32_t userId);
    // The changes sent since the last clearUpdates: 0 none, 2 some still
    // waiting for their reply, 1 all answered and one failed (the first
    // failure in updateError), 3 all answered and accepted.
    int32_t updateStatus() const;
    Vexor::VexorError updateError() const { return mUpdateError; }
    void clearUpdates();

    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;
    void onMembersRemoved(Vexor::Association::AssociationList* list) override;
    void onMemberUpdated(Vexor::Association::AssociationList* list,
                         Vexor::Association::AssociationListMember* member) override;

    void GetListsCB(Vexor::VexorError error, Vexor::JobId jobId,
                    Vexor::Association::AssociationListAPI::ListByNameMap* lists);
    void AddUsersToListCB(const Vexor::Association::AssociationList* list,
                          const Vexor::Association::AssociationList::MemberInfoVector* added, Vexor::VexorError error,
                          Vexor::JobId jobId);
    void RemoveUsersFromListCB(const Vexor::Association::AssociationList* list,
                               const Vexor::Association::AssociationList::MemberInfoVector* removed,
                               Vexor::VexorError error, Vexor::JobId jobId);

    // Set by every member notification and every finished add; the facade
    // reads and clears it.
    bool mFriendsChanged = false;

private:
    AssociationLists() = default;
    Vexor::Association::AssociationListAPI* api() const;
    void update(int32_t userId, bool add);
    void answered(Vexor::VexorError error);
    int32_t mUpdatesSent = 0;
    int32_t mUpdatesPending = 0;
    Vexor::VexorError mUpdateError = Vexor::ERR_OK;
};

}  // namespace GR4
}  // namespace vdl

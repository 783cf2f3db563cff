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
    void addFriend(int32_t userId);
    void removeFriend(int32_t userId);
    void initIfNeeded() {}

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
    void SubscribeToListCB(Vexor::VexorError error, Vexor::JobId jobId);

    // Set by every member notification and every finished add; the facade
    // reads and clears it.
    bool mFriendsChanged = false;

private:
    AssociationLists() = default;
    Vexor::Association::AssociationListAPI* api() const;
    void update(int32_t userId, bool add);
};

}  // namespace GR4
}  // namespace vdl

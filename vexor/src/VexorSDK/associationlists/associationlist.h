// One association list of the local user (friends, recent players, mute,
// block): a user group of object type 0x190001 owning its members. Requests
// change the list on the server; each completion first updates the local
// copy (only on success), then calls the caller's functor once on a later
// idle. Destroying the list drops its pending requests without calling them.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/associationlists/associationlistmember.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"
#include "VexorSDK/usergroup.h"
#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace Association {

class AssociationListAPI;
class AssociationListInfo;
class AssociationListMember;
class ListMemberId;
class ListMemberInfo;
class UpdateListResponse;
typedef uint32_t ListType;

class AssociationList : public UserGroup {
public:
    typedef TdfStructVector<ListMemberInfo> MemberInfoVector;
    typedef Functor4<const AssociationList*, const MemberInfoVector*, VexorError, JobId> UpdateListCb;
    typedef Functor2<VexorError, JobId> ListCb;
    typedef vector<AssociationListMember*> MemberList;

    AssociationList(AssociationListAPI* api, const AssociationListInfo& info, ListType type, MemoryGroupId memGroupId);
    ~AssociationList() override;
    AssociationList(const AssociationList&) = delete;
    AssociationList& operator=(const AssociationList&) = delete;

    JobId addUsersToList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback);
    JobId removeUsersFromList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback);
    JobId setUsersToList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback);
    JobId clearList(const ListCb& callback);
    JobId subscribeToList(const ListCb& callback);
    JobId unsubscribeFromList(const ListCb& callback);

    bool isMember(uint32_t vexorId) const { return getMemberByVexorId(vexorId) != nullptr; }
    AssociationListMember* getMemberByVexorId(uint32_t vexorId) const;

    // Replaces the members only; name, sizes, ids and subscription stay.
    void resetList(const AssociationListInfo& info);
    void onMembersRemoved(const MemberInfoVector& members) { removeAssocListMembers(members); }
    void clearLocalList();
    void addAssocListMembers(const MemberInfoVector& members);
    void addNewMembers(const MemberInfoVector& members) { addAssocListMembers(members); }
    // Replaces a member of the same user; null when no member could be made.
    AssociationListMember* addAssocListMember(const ListMemberInfo& info);
    void removeAssocListMembers(const MemberInfoVector& members);
    bool removeAssocListMember(const ListMemberInfo& info);
    void setSubscription(int8_t subscribed) { mSubscribed = subscribed; }

    const char* getName() const { return mName.c_str(); }
    uint32_t getListId() const { return mListId; }
    uint32_t getMaxSize() const { return mMaxSize; }
    bool getRollover() const { return mRollover; }
    bool getSubscription() const { return mSubscribed != 0; }
    ListType getListType() const { return mListType; }
    AssociationListAPI* getAssociationListAPI() const { return mAPI; }
    const MemberList& getMemberList() const { return mMemberList; }
    VexorObjectId getVexorObjectId() const { return getId(); }
    uint32_t getVexorEntityId() const { return getEntityId(getId()); }
    // Member slots and pool nodes reserved ahead: the server's maximum size, at
    // most AssociationListAPI::MEMBER_RESERVE_LIMIT, none when the API pools no lists.
    uint32_t getReservedMembers() const { return mReservedMembers; }

private:
    JobId sendUpdate(uint16_t command, const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback);
    JobId sendSubscription(bool subscribe, const ListCb& callback);
    void reserveMembers();
    void destroyMember(AssociationListMember* member);
    void addUsersToListCb(const UpdateListResponse* reply, VexorError error, JobId jobId, uint32_t callbackId);
    void removeUsersFromListCb(const UpdateListResponse* reply, VexorError error, JobId jobId, uint32_t callbackId);
    void clearListCb(VexorError error, JobId jobId, uint32_t callbackId);
    void subscribeToListCb(VexorError error, JobId jobId, uint32_t callbackId);
    void unsubscribeFromListCb(VexorError error, JobId jobId, uint32_t callbackId);
    void deliverUpdate(const UpdateListResponse* reply, VexorError error, JobId jobId, uint32_t callbackId);
    void deliver(VexorError error, JobId jobId, uint32_t callbackId);
    // The caller's functor waits in the scheduler's directory under the
    // returned id until its request completes; the list remembers the ids, so
    // its destruction takes the functors of requests that never complete.
    uint32_t storeCallback(const FunctorBase& callback);
    bool takeCallback(uint32_t callbackId, FunctorBase& callback);

    AssociationListAPI* mAPI;
    MemoryGroupId mMemGroupId;
    TdfString<33> mName;
    uint32_t mListId;
    uint32_t mMaxSize;
    bool mRollover;
    int8_t mSubscribed;
    ListType mListType;
    // Nodes for getReservedMembers() members, reserved once; more come from the group's allocator.
    MemPool<AssociationListMember> mMemberPool;
    MemberList mMemberList;
    uint32_t mReservedMembers = 0;
    fixed_vector<uint32_t, 4> mCallbackIds;
};

}  // namespace Association
}  // namespace Vexor

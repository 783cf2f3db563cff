#include "VexorSDK/associationlists/associationlist.h"

#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/associationlists/associationlistmember.h"
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "userdefines.h"

namespace Vexor {
namespace Association {

namespace {
const uint32_t kListRequestTimeoutMs = 10000;
}  // namespace

AssociationList::AssociationList(AssociationListAPI* api, const AssociationListInfo& info, ListType type,
                                 MemoryGroupId memGroupId)
    : UserGroup(::Vexor::getVexorObjectId(AssociationListAPI::LIST_OBJECT_TYPE, getEntityId(info.getVexorObjId()))),
      mAPI(api),
      mMemGroupId(memGroupId),
      mName(MEM_GROUP_FRAMEWORK_TEMP),
      mListId(info.getId()),
      mMaxSize(info.getMaxSize()),
      mRollover(info.getRollover() != 0),
      mSubscribed(info.getSubscprition()),
      mListType(type),
      mMemberPool(memGroupId),
      mMemberList(memGroupId, "AssociationList::mMemberList"),
      mCallbackIds(memGroupId, "AssociationList::mCallbackIds") {
    mName.set(info.getName());
    reserveMembers();
    addAssocListMembers(info.getListMemberInfoVector());
}

AssociationList::~AssociationList() {
    JobScheduler* scheduler = mAPI->getVexorHub()->getScheduler();
    scheduler->removeByAssociatedObject(this);
    for (uint32_t callbackId : mCallbackIds)
        scheduler->removeFunctorFromDirectory(callbackId);
    clearLocalList();
}

uint32_t AssociationList::storeCallback(const FunctorBase& callback) {
    uint32_t callbackId = mAPI->getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    mCallbackIds.push_back(callbackId);
    return callbackId;
}

bool AssociationList::takeCallback(uint32_t callbackId, FunctorBase& callback) {
    for (uint32_t i = 0; i < mCallbackIds.size(); ++i) {
        if (mCallbackIds[i] == callbackId) {
            mCallbackIds[i] = mCallbackIds[mCallbackIds.size() - 1];
            mCallbackIds.pop_back();
            break;
        }
    }
    return mAPI->getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true);
}

void AssociationList::reserveMembers() {
    if (mAPI->getApiParams().mListPoolSize == 0)
        return;
    // MaxSize is the server's figure: reserve no more than a pooled list holds.
    uint32_t count = mMaxSize < AssociationListAPI::MEMBER_RESERVE_LIMIT
                         ? mMaxSize
                         : uint32_t(AssociationListAPI::MEMBER_RESERVE_LIMIT);
    if (count > mMemberList.capacity() && mMemberList.reserve(count))
        mReservedMembers = count;
    if (mReservedMembers != 0)
        mMemberPool.reserve(mReservedMembers, "AL::MemberPool");  // once: later calls keep the first block
}

void AssociationList::resetList(const AssociationListInfo& info) {
    clearLocalList();
    reserveMembers();
    addAssocListMembers(info.getListMemberInfoVector());
}

void AssociationList::destroyMember(AssociationListMember* member) { mMemberPool.free(member); }

void AssociationList::clearLocalList() {
    for (AssociationListMember* member : mMemberList)
        destroyMember(member);
    mMemberList.clear();
}

void AssociationList::addAssocListMembers(const MemberInfoVector& members) {
    for (const ListMemberInfo* info : members)
        addAssocListMember(*info);
}

AssociationListMember* AssociationList::addAssocListMember(const ListMemberInfo& info) {
    removeAssocListMember(info);
    void* node = mMemberPool.alloc("OverflowMem");
    if (node == nullptr)
        return nullptr;
    auto* member = new (node) AssociationListMember(*this, info);
    if (!mMemberList.push_back(member)) {
        destroyMember(member);
        return nullptr;
    }
    return member;
}

void AssociationList::removeAssocListMembers(const MemberInfoVector& members) {
    for (const ListMemberInfo* info : members)
        removeAssocListMember(*info);
}

bool AssociationList::removeAssocListMember(const ListMemberInfo& info) {
    const uint32_t vexorId = info.getUserData().getUserInfo().getVexorId();
    for (uint32_t i = 0; i < mMemberList.size(); ++i) {
        AssociationListMember* member = mMemberList[i];
        if (member->getUser() != nullptr && member->getVexorId() == vexorId) {
            mMemberList.erase(mMemberList.begin() + i);
            destroyMember(member);
            return true;
        }
    }
    return false;
}

AssociationListMember* AssociationList::getMemberByVexorId(uint32_t vexorId) const {
    for (AssociationListMember* member : mMemberList)
        if (member->getVexorId() == vexorId)
            return member;
    return nullptr;
}

JobId AssociationList::addUsersToList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback) {
    return sendUpdate(AssociationListsComponent::CMD_ADDUSERSTOLIST, ids, callback);
}

JobId AssociationList::removeUsersFromList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback) {
    return sendUpdate(AssociationListsComponent::CMD_REMOVEUSERSFROMLIST, ids, callback);
}

JobId AssociationList::setUsersToList(const TdfStructVector<ListMemberId>& ids, const UpdateListCb& callback) {
    return sendUpdate(AssociationListsComponent::CMD_SETUSERSTOLIST, ids, callback);
}

JobId AssociationList::sendUpdate(uint16_t command, const TdfStructVector<ListMemberId>& ids,
                                  const UpdateListCb& callback) {
    AssociationListsComponent* proxy = mAPI->getAssociationListComponent();
    if (proxy == nullptr)
        return JobId();
    UpdateList request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setListName(getName());
    request.getUserListMemberIdList() = ids;
    uint32_t callbackId = storeCallback(callback);
    if (command == AssociationListsComponent::CMD_REMOVEUSERSFROMLIST) {
        return proxy->removeUsersFromList<uint32_t>(request, MakeFunctor(this, &AssociationList::removeUsersFromListCb),
                                                    callbackId, JobId(), kListRequestTimeoutMs);
    }
    if (command == AssociationListsComponent::CMD_SETUSERSTOLIST) {
        return proxy->setUsersToList<uint32_t>(request, MakeFunctor(this, &AssociationList::addUsersToListCb),
                                               callbackId, JobId(), kListRequestTimeoutMs);
    }
    return proxy->addUsersToList<uint32_t>(request, MakeFunctor(this, &AssociationList::addUsersToListCb), callbackId,
                                           JobId(), kListRequestTimeoutMs);
}

JobId AssociationList::clearList(const ListCb& callback) {
    AssociationListsComponent* proxy = mAPI->getAssociationListComponent();
    if (proxy == nullptr)
        return JobId();
    ClearList request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setListName(getName());
    uint32_t callbackId = storeCallback(callback);
    return proxy->clearList<uint32_t>(request, MakeFunctor(this, &AssociationList::clearListCb), callbackId, JobId(),
                                      kListRequestTimeoutMs);
}

JobId AssociationList::subscribeToList(const ListCb& callback) { return sendSubscription(true, callback); }

JobId AssociationList::unsubscribeFromList(const ListCb& callback) { return sendSubscription(false, callback); }

JobId AssociationList::sendSubscription(bool subscribe, const ListCb& callback) {
    AssociationListsComponent* proxy = mAPI->getAssociationListComponent();
    if (proxy == nullptr)
        return JobId();
    SubscriptionInfo request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getListNameVector().push_back(TdfString<33>(getName(), MEM_GROUP_FRAMEWORK_TEMP));
    uint32_t callbackId = storeCallback(callback);
    if (subscribe) {
        return proxy->subscribeToLists<uint32_t>(request, MakeFunctor(this, &AssociationList::subscribeToListCb),
                                                 callbackId, JobId(), kListRequestTimeoutMs);
    }
    return proxy->unsubscribeFromLists<uint32_t>(request, MakeFunctor(this, &AssociationList::unsubscribeFromListCb),
                                                 callbackId, JobId(), kListRequestTimeoutMs);
}

void AssociationList::addUsersToListCb(const UpdateListResponse* reply, VexorError error, JobId jobId,
                                       uint32_t callbackId) {
    if (error == ERR_OK && reply != nullptr) {
        removeAssocListMembers(reply->getListRemovedMemberInfoVector());
        addAssocListMembers(reply->getListMemberInfoVector());
    }
    deliverUpdate(reply, error, jobId, callbackId);
}

void AssociationList::removeUsersFromListCb(const UpdateListResponse* reply, VexorError error, JobId jobId,
                                            uint32_t callbackId) {
    if (error == ERR_OK && reply != nullptr)
        removeAssocListMembers(reply->getListMemberInfoVector());
    deliverUpdate(reply, error, jobId, callbackId);
}

void AssociationList::deliverUpdate(const UpdateListResponse* reply, VexorError error, JobId jobId,
                                    uint32_t callbackId) {
    UpdateListCb callback;
    if (!takeCallback(callbackId, callback))
        return;
    callback(this, error == ERR_OK && reply != nullptr ? &reply->getListMemberInfoVector() : nullptr, error, jobId);
}

void AssociationList::clearListCb(VexorError error, JobId jobId, uint32_t callbackId) {
    if (error == ERR_OK)
        clearLocalList();
    deliver(error, jobId, callbackId);
}

void AssociationList::subscribeToListCb(VexorError error, JobId jobId, uint32_t callbackId) {
    if (error == ERR_OK)
        setSubscription(1);
    deliver(error, jobId, callbackId);
}

void AssociationList::unsubscribeFromListCb(VexorError error, JobId jobId, uint32_t callbackId) {
    if (error == ERR_OK)
        setSubscription(0);
    deliver(error, jobId, callbackId);
}

void AssociationList::deliver(VexorError error, JobId jobId, uint32_t callbackId) {
    ListCb callback;
    if (takeCallback(callbackId, callback))
        callback(error, jobId);
}

}  // namespace Association
}  // namespace Vexor

#include "VexorSDK/playgroups/playgroup.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/usermanager.h"

#include "playgroupscomponent.h"

#include <new>

namespace Vexor {
namespace Playgroups {

Playgroup::Playgroup(PlaygroupAPI* api, const PlaygroupInfo* info, uint32_t joinCallbackId, MemoryGroupId memGroupId)
    : UserGroup(::Vexor::getVexorObjectId(OBJECT_TYPE, info ? info->getId() : 0)),
      mApi(api),
      mMemberPool(memGroupId),
      mInfo(memGroupId),
      mMembers(memGroupId, "Playgroup::mMemberList"),
      mLocalMember(nullptr),
      mNetworkAddress(memGroupId),
      mMigrating(false),
      mMemGroupId(memGroupId),
      mJoinCallbackId(joinCallbackId),
      mPendingMigrations(0),
      mMigrationError(0),
      mParked(memGroupId),
      mNoAttributes(Allocator::getAllocator(memGroupId), memGroupId, "Playgroup::mNoAttributes") {
    // With a playgroup limit the members come from one block sized once.
    const uint16_t capacity = api && api->getApiParams().mMaxPlaygroups != 0 && info ? info->getMaxMembers() : 0;
    if (capacity != 0)
        mMembers.reserve(capacity);
    mMemberPool.reserve(capacity, "PG::MemberPool");
    if (info) {
        info->copyInto(mInfo, false);
        info->getHostNetworkAddress().copyInto(mNetworkAddress, false);
    }
}

Playgroup::~Playgroup() {
    if (JobScheduler* jobs = scheduler()) {
        jobs->removeByAssociatedObject(this);
        mParked.dropAll(jobs);
    }
    for (PlaygroupMember* member : mMembers)
        mMemberPool.free(member);
    mMembers.clear();
}

JobScheduler* Playgroup::scheduler() const {
    VexorHub* hub = mApi ? mApi->getVexorHub() : nullptr;
    return hub ? hub->getScheduler() : nullptr;
}

PlaygroupsComponent* Playgroup::component() const { return mApi ? mApi->getPlaygroupsComponent() : nullptr; }

// ---------------------------------------------------------------------------
// Mesh and queries

bool Playgroup::isHosting() const { return mLocalMember == getMemberByVexorId(getHostId()); }

const MeshEndpoint* Playgroup::getMeshEndpointByIndex(uint16_t index) const {
    return index < mMembers.size() ? mMembers[index] : nullptr;
}

uint32_t Playgroup::getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const {
    publicCapacity = 64;
    privateCapacity = 0;
    return 64;
}

const MeshEndpoint* Playgroup::getMeshEndpointByName(const char* name) const {
    VexorHub* hub = mApi ? mApi->getVexorHub() : nullptr;
    UserManager::UserManager* users = hub ? hub->getUserManager() : nullptr;
    const UserManager::User* user = users && name ? users->getUserByName(name) : nullptr;
    return user ? getMeshEndpointById(user->getId()) : nullptr;
}

PlaygroupMember* Playgroup::getMemberByVexorId(uint32_t vexorId) const {
    for (PlaygroupMember* member : mMembers) {
        if (member && member->getId() == vexorId)
            return member;
    }
    return nullptr;
}

bool Playgroup::hasPermissions(PermissionType type) const {
    static const uint32_t kBits[] = {0x01, 0x04, 0x02, 0x08, 0x10};
    if (static_cast<uint32_t>(type) >= sizeof(kBits) / sizeof(kBits[0])) {
        Debug::Logf("[Playgroup:%p].hasPermissions : Invalid permission %d specified.\n",
                    static_cast<const void*>(this), int(type));
        return false;
    }
    if (!mLocalMember)
        return false;
    return (mLocalMember->getInfo().getPermissions().getBits() & kBits[type]) != 0;
}

// ---------------------------------------------------------------------------
// Requests

void Playgroup::answerLater(const PlaygroupCb& callback, VexorError error) {
    if (JobScheduler* jobs = scheduler())
        jobs->scheduleFunctor(callback, error, this, this);
}

void Playgroup::destroy(PlaygroupDestroyReason, const PlaygroupCb& callback) {
    PlaygroupsComponent* proxy = component();
    if (!proxy)
        return;
    // The server's record carries the id only: the reason is not sent.
    DestroyPlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setId(getId());
    proxy->destroyPlaygroup<uint32_t, uint32_t>(
        request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Playgroup::destroyPlaygroupCb),
        mParked.park(*scheduler(), callback), getId(), JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void Playgroup::leave(const PlaygroupCb& callback) {
    PlaygroupsComponent* proxy = component();
    if (!proxy)
        return;
    LeavePlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(getId());
    proxy->leavePlaygroup<uint32_t, uint32_t>(
        request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Playgroup::leavePlaygroupCb),
        mParked.park(*scheduler(), callback), getId(), JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void Playgroup::setPlaygroupAttributes(const AttributeMap* attributes, const PlaygroupCb& callback) {
    if (attributes == nullptr || attributes->empty())
        return answerLater(callback, ERR_OK);
    SetPlaygroupAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(getId());
    for (const auto& entry : *attributes)
        request.getPlaygroupAttributes()[entry.first] = entry.second.c_str();
    sendAttributes(request, callback);
}

void Playgroup::setPlaygroupAttributeValue(const char* key, const char* value, const PlaygroupCb& callback) {
    // Keys match without case, values byte for byte.
    if (GameManager::HoldsAttributeValue(mInfo.getPlaygroupAttributes(), key, value))
        return answerLater(callback, ERR_OK);
    SetPlaygroupAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(getId());
    GameManager::SetAttributeValue(request.getPlaygroupAttributes(), key, value);
    sendAttributes(request, callback);
}

void Playgroup::sendAttributes(const SetPlaygroupAttributesRequest& request, const PlaygroupCb& callback) {
    PlaygroupsComponent* proxy = component();
    if (!proxy)
        return;
    proxy->setPlaygroupAttributes<uint32_t, uint32_t>(
        request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Playgroup::setPlaygroupAttributesCb),
        mParked.park(*scheduler(), callback), getId(), JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void Playgroup::setPlaygroupJoinControls(PlaygroupJoinability joinability, const PlaygroupCb& callback) {
    PlaygroupsComponent* proxy = component();
    if (!proxy)
        return;
    SetJoinControlsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(getId());
    request.setPlaygroupJoinability(joinability);
    proxy->setPlaygroupJoinControls<uint32_t, uint32_t>(
        request, RpcJob2<void, void, uint32_t, uint32_t>::FunctorType(this, &Playgroup::setPlaygroupJoinControlsCb),
        mParked.park(*scheduler(), callback), getId(), JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void Playgroup::kickMember(uint32_t vexorId, PlaygroupMemberRemoveReason reason, const KickMemberCb& callback) {
    JobScheduler* jobs = scheduler();
    if (!jobs)
        return;
    if (reason < PLAYGROUP_MEMBER_REMOVE_REASON_KICKED) {
        Debug::Logf("[PG] Error: invalid kick reason code.\n");
        jobs->scheduleFunctor(callback, ERR_SYSTEM, this, static_cast<unsigned int>(vexorId), this);
        return;
    }
    PlaygroupsComponent* proxy = component();
    if (!proxy)
        return;
    KickPlaygroupMemberRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(getId());
    request.setVexorId(vexorId);
    request.setKickedReason(reason);
    proxy->kickPlaygroupMember<uint32_t, uint32_t, uint32_t>(
        request,
        RpcJob3<void, void, uint32_t, uint32_t, uint32_t>::FunctorType(this, &Playgroup::kickPlaygroupMemberCb),
        mParked.park(*jobs, callback), getId(), vexorId, JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void Playgroup::destroyPlaygroupCb(VexorError error, JobId, uint32_t callbackId, uint32_t playgroupId) {
    // The callback still sees a live playgroup; a successful destroy frees it right after.
    mParked.call<PlaygroupCb>(scheduler(), callbackId, error, this);
    if (error == ERR_OK && mApi)
        mApi->deleteLocalPlaygroup(playgroupId, nullptr);
}

void Playgroup::leavePlaygroupCb(VexorError error, JobId, uint32_t callbackId, uint32_t) {
    mParked.call<PlaygroupCb>(scheduler(), callbackId, error, this);
}

void Playgroup::setPlaygroupAttributesCb(VexorError error, JobId, uint32_t callbackId, uint32_t) {
    mParked.call<PlaygroupCb>(scheduler(), callbackId, error, this);
}

void Playgroup::setPlaygroupJoinControlsCb(VexorError error, JobId, uint32_t callbackId, uint32_t) {
    mParked.call<PlaygroupCb>(scheduler(), callbackId, error, this);
}

void Playgroup::kickPlaygroupMemberCb(VexorError error, JobId, uint32_t callbackId, uint32_t, uint32_t vexorId) {
    mParked.call<KickMemberCb>(scheduler(), callbackId, error, this, static_cast<unsigned int>(vexorId));
}

// ---------------------------------------------------------------------------
// Notifications

PlaygroupMember* Playgroup::createLocalPlayGroupMember(const PlaygroupMemberInfo& info) {
    void* node = mMemberPool.alloc("OverflowMem");
    if (node == nullptr)
        return nullptr;
    PlaygroupMember* member = new (node) PlaygroupMember(this, info, mMemGroupId);
    mMembers.push_back(member);
    return member;
}

void Playgroup::initPlaygroupInfo(const NotifyJoinPlaygroup& notification) {
    notification.getPlaygroupInfo().copyInto(mInfo, false);
    mInfo.getHostNetworkAddress().copyInto(mNetworkAddress, false);
    for (const PlaygroupMemberInfo* info : notification.getPlaygroupMemberInfos()) {
        if (!info)
            continue;
        PlaygroupMember* member = createLocalPlayGroupMember(*info);
        if (member && member->getVexorId() == notification.getJoiningVexorId()) {
            Debug::Logf("[Playgroup:%p].initPlaygroupInfo assigned local member object of joined playgroup.\n",
                        static_cast<void*>(this));
            mLocalMember = member;
        }
    }
}

void Playgroup::dispatchJoinCallback(VexorError error, bool withPlaygroup) {
    if (mJoinCallbackId == 0)
        return;
    const uint32_t callbackId = mJoinCallbackId;
    mJoinCallbackId = 0;
    PlaygroupCb callback;
    JobScheduler* jobs = scheduler();
    if (jobs && jobs->getFunctorFromDirectory(callbackId, callback, true))
        callback(error, withPlaygroup ? this : nullptr);
}

PlaygroupMember* Playgroup::initPlaygroupMember(const PlaygroupMemberInfo& info) {
    PlaygroupMember* member = createLocalPlayGroupMember(info);
    if (member && !isJoining() && mApi)
        mApi->getDispatcher().dispatch(&PlaygroupAPIListener::onPlaygroupMemberJoined, member);
    return member;
}

void Playgroup::onMemberRemoved(const NotifyMemberRemoveFromPlaygroup& notification) {
    const uint32_t vexorId = notification.getVexorId();
    const PlaygroupMemberRemoveReason reason = static_cast<PlaygroupMemberRemoveReason>(notification.getReason());
    if (mLocalMember && mLocalMember->getId() == vexorId) {
        if (!isJoining() && mApi)
            mApi->getDispatcher().dispatch(&PlaygroupAPIListener::onPlaygroupMemberRemoved, mLocalMember, reason);
        // This frees the playgroup: nothing of it is touched after.
        if (mApi)
            mApi->deleteLocalPlaygroup(getId(), nullptr);
        return;
    }
    removePlaygroupMember(vexorId, reason);
}

void Playgroup::removePlaygroupMember(uint32_t vexorId, PlaygroupMemberRemoveReason reason) {
    for (auto it = mMembers.begin(); it != mMembers.end(); ++it) {
        PlaygroupMember* member = *it;
        if (member && member->getId() == vexorId) {
            mMembers.erase(it);
            if (!isJoining() && mApi)
                mApi->getDispatcher().dispatch(&PlaygroupAPIListener::onPlaygroupMemberRemoved, member, reason);
            mMemberPool.free(member);
            return;
        }
    }
    Debug::Logf("[Playgroup:%p].removePlaygroupMember : Member (id=%x) not in playgroup %u(%s) member list.\n",
                static_cast<void*>(this), vexorId, getId(), getName());
}

void Playgroup::changeMemberPermissions(uint32_t vexorId, const MemberPermissions& permissions) {
    PlaygroupMember* member = getMemberByVexorId(vexorId);
    if (!member) {
        Debug::Logf("[Playgroup:%p].changeMemberPermissions : Member %u not found.\n", static_cast<void*>(this),
                    vexorId);
        return;
    }
    member->setMemberPermissions(permissions);
}

void Playgroup::changeLeader(uint32_t leaderId, uint8_t hostSlotId) {
    mInfo.setOwnerVexorId(leaderId);
    mInfo.setHostSlotId(hostSlotId);
    mMigrating = true;
    Debug::Logf("[Playgroup:%p].changeLeader : New leader (pgid,leader,slot) = (%u,%u, %u).\n",
                static_cast<void*>(this), getId(), leaderId, unsigned(hostSlotId));
    if (!isJoining() && mApi)
        mApi->getDispatcher().dispatch(&PlaygroupAPIListener::onPlaygroupLeaderChanged, getMemberByVexorId(leaderId));
}

void Playgroup::finishChangeLeader() {
    Debug::Logf("[Playgroup:%p].finishChangeLeader : Leader change completed (pgid,leader,slot) = (%u,%u, %u).\n",
                static_cast<void*>(this), getId(), getHostId(), unsigned(getHostSlotId()));
    mMigrating = false;
}

}  // namespace Playgroups
}  // namespace Vexor

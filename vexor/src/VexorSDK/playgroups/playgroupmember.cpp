/*
 * Builds a member from the record the server sent, takes a reference on its cached user and sends
 * attribute changes for it. A change is compared with the local record or checked for emptiness
 * first, and a request goes out only if something is left to send. The caller's callback is parked
 * in mParked under an id, the id travels with the request, and the completion uses it to find the
 * callback again. The scheduler and user manager are reached through the playgroup and its API at
 * each use, so the member must not outlive them.
 */
#include "VexorSDK/playgroups/playgroupmember.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/playgroups/playgroup.h"
#include "VexorSDK/playgroups/playgroupapi.h"

#include "playgroupscomponent.h"

namespace Vexor {
namespace Playgroups {

// The slot id is taken once from the record; mInfo and mNetworkAddress are filled by copying, so
// info is not needed after construction.
PlaygroupMember::PlaygroupMember(Playgroup* playgroup, const PlaygroupMemberInfo& info, MemoryGroupId memGroupId)
    : mPlaygroup(playgroup),
      mInfo(memGroupId),
      mUser(nullptr),
      mSlotId(info.getSlotId()),
      mNetworkAddress(memGroupId),
      mParked(memGroupId) {
    info.copyInto(mInfo, false);
    const UserIdentification& user = mInfo.getUser();
    // The user is looked up from the member's own copy in mInfo, which is why the copy comes
    // first. The destructor gives this reference back.
    mUser = addUser(userManager(), user.getVexorId(), user.getName(), user.getExternalId(), user.getAccountLocale(),
                    nullptr);
    info.getNetworkAddress().copyInto(mNetworkAddress, false);
}

PlaygroupMember::~PlaygroupMember() {
    // Jobs tied to this member go first, since a completion still queued would run on freed
    // memory. Then the callbacks those jobs would have answered are dropped uncalled.
    if (JobScheduler* jobs = scheduler()) {
        jobs->removeByAssociatedObject(this);
        mParked.dropAll(jobs);
    }
    removeUser(userManager(), mUser);
}

// Each link of the chain may be null, and the result is then null instead of a crash.
UserManager::UserManager* PlaygroupMember::userManager() const {
    PlaygroupAPI* api = mPlaygroup ? mPlaygroup->getPlaygroupAPI() : nullptr;
    VexorHub* hub = api ? api->getVexorHub() : nullptr;
    return hub ? hub->getUserManager() : nullptr;
}

JobScheduler* PlaygroupMember::scheduler() const {
    PlaygroupAPI* api = mPlaygroup ? mPlaygroup->getPlaygroupAPI() : nullptr;
    VexorHub* hub = api ? api->getVexorHub() : nullptr;
    return hub ? hub->getScheduler() : nullptr;
}

const Mesh* PlaygroupMember::getMesh() const { return mPlaygroup; }

// Without a cached user the id from the record stands in, so a member still has an identity for
// comparisons such as isLocalPlayer().
uint32_t PlaygroupMember::getId() const { return mUser ? mUser->getId() : getVexorId(); }

const char* PlaygroupMember::getName() const { return mUser ? mUser->getName() : mInfo.getUser().getName(); }

bool PlaygroupMember::isLocalPlayer() const {
    PlaygroupAPI* api = mPlaygroup ? mPlaygroup->getPlaygroupAPI() : nullptr;
    uint32_t localId = api ? api->getLocalUserId() : 0;
    // A local id of 0 means nobody is signed in; without the first test a member whose id is 0
    // would then count as local.
    return localId != 0 && localId == getId();
}

void PlaygroupMember::setMemberPermissions(const MemberPermissions& permissions) {
    mInfo.getPermissions().setBits(permissions.getBits());
    Debug::Logf("[PlaygroupMember:%p].setMemberPermissions : Permissions (%08x) set for member (pgid,member)=(%u,%u).\n",
                static_cast<void*>(this), permissions.getBits(), mPlaygroup ? mPlaygroup->getId() : 0u, getVexorId());
}

void PlaygroupMember::setMemberAttributes(const AttributeMap* attributes, const SetMemberAttributesCb& callback) {
    JobScheduler* jobs = scheduler();
    // Without a scheduler the callback is not called at all. A scheduler found here also proves
    // that mPlaygroup and its API are not null, which the code below and send() rely on.
    if (!jobs)
        return;
    if (attributes == nullptr || attributes->empty()) {
        jobs->scheduleFunctor(callback, ERR_OK, this, this);
        return;
    }
    SetMemberAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(mPlaygroup->getId());
    request.setVexorId(getVexorId());
    for (const auto& entry : *attributes)
        request.getMemberAttributes()[entry.first] = entry.second.c_str();
    send(request, callback);
}

void PlaygroupMember::setMemberAttributeValue(const char* key, const char* value,
                                              const SetMemberAttributesCb& callback) {
    JobScheduler* jobs = scheduler();
    if (!jobs)
        return;
    // Keys match without case, values byte for byte.
    if (GameManager::HoldsAttributeValue(mInfo.getMemberAttributes(), key, value)) {
        // The comparison is against the local record. If it holds "Team"="red", setting "team" to
        // "red" sends nothing, while "team" to "Red" is sent. A value requested but not yet
        // notified is not in the record, so asking for it again sends it again.
        jobs->scheduleFunctor(callback, ERR_OK, this, this);
        return;
    }
    SetMemberAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPlaygroupId(mPlaygroup->getId());
    request.setVexorId(getVexorId());
    GameManager::SetAttributeValue(request.getMemberAttributes(), key, value);
    send(request, callback);
}

// Both setters end here, after they have found a scheduler. Without a component the request is
// dropped and the callback stays silent.
void PlaygroupMember::send(const SetMemberAttributesRequest& request, const SetMemberAttributesCb& callback) {
    PlaygroupsComponent* component = mPlaygroup->getPlaygroupAPI()->getPlaygroupsComponent();
    if (!component)
        return;
    // Parking comes before the request so that the id exists when the job is made; only the id,
    // not the callback, is carried by the job.
    uint32_t callbackId = mParked.park(*scheduler(), callback);
    // The request job is associated with this member through its completion.
    component->setMemberAttributes<uint32_t>(
        request, RpcJob1<void, void, uint32_t>::FunctorType(this, &PlaygroupMember::setMemberAttributesCb), callbackId,
        JobId(), PlaygroupAPI::TIMEOUT_MS);
}

void PlaygroupMember::setMemberAttributesCb(VexorError error, JobId, uint32_t callbackId) {
    // Errors and success take the same path, so the caller gets the error code and this member in
    // both cases.
    mParked.call<SetMemberAttributesCb>(scheduler(), callbackId, error, this);
}

}  // namespace Playgroups
}  // namespace Vexor

// The client copy of one playgroup the local user is in. The API owns it:
// made from the create or join reply, it is "joining" while it holds the
// caller's callback id, until the join notification has been applied; while
// joining it announces no member or leader change. It is the mesh the
// network adapter builds a voice playgroup's peer network from, its members
// the endpoints. Its operations answer the caller at a later scheduler pass,
// never inside the call, and never once the playgroup is gone.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/playgroups/playgroupmember.h"
#include "VexorSDK/usergroup.h"
#include "VexorSDK/vexorerrors.h"

#include "networkaddress.h"
#include "playgroups.h"

#include <cstdint>

namespace Vexor {
namespace Playgroups {

class PlaygroupAPI;
class PlaygroupsComponent;

class Playgroup : public Mesh, public UserGroup {
public:
    enum : VexorObjectType { OBJECT_TYPE = 0x60001 };
    enum PermissionType {
        DESTROY_PLAYGROUP = 0,
        KICK_MEMBER = 1,
        JOIN_GAME = 2,
        MODIFY_ATTRIBUTES = 3,
        MODIFY_JOIN_CONTROLS = 4,
    };
    typedef Functor2<VexorError, Playgroup*> PlaygroupCb;
    typedef Functor3<VexorError, Playgroup*, unsigned int> KickMemberCb;
    typedef PlaygroupMember::AttributeMap AttributeMap;

    Playgroup(PlaygroupAPI* api, const PlaygroupInfo* info, uint32_t joinCallbackId, MemoryGroupId memGroupId);
    ~Playgroup() override;
    Playgroup(const Playgroup&) = delete;
    Playgroup& operator=(const Playgroup&) = delete;

    // Mesh.
    uint32_t getMeshType() const override { return MESH_TYPE_PLAYGROUP; }
    uint8_t getHostSlotId() const override { return mInfo.getHostSlotId(); }
    uint8_t getPlatformHostSlotId() const override { return mInfo.getHostSlotId(); }
    const char* getName() const override { return mInfo.getName(); }
    uint32_t getId() const override { return mInfo.getId(); }
    const char* getUUID() const override { return mInfo.getUUID(); }
    uint32_t getHostId() const override { return mInfo.getOwnerVexorId(); }
    int32_t getNetworkTopology() const override { return mInfo.getNetworkTopology(); }
    int32_t getVoipTopology() const override { return mInfo.getVoipNetwork(); }
    bool isMigrating() const override { return mMigrating; }
    bool isReplaySetup() const override { return false; }
    bool isMigratingPlatformHost() const override { return mMigrating; }
    // The local member leads (no local member and no leader among the members count alike).
    bool isHosting() const override;
    bool isPlatformHost() const override { return isHosting(); }
    const MeshEndpoint* getMeshEndpointByIndex(uint16_t index) const override;
    uint16_t getMeshEndpointCount() const override { return static_cast<uint16_t>(mMembers.size()); }
    // 64 public and 0 private, whatever the playgroup's maximum.
    uint32_t getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const override;
    bool isRanked() const override { return false; }
    const MeshEndpoint* getMeshEndpointById(uint32_t id) const override { return getMemberByVexorId(id); }
    const MeshEndpoint* getMeshEndpointByName(const char* name) const override;
    const NetworkAddress* getNetworkAddress() const override { return &mNetworkAddress; }
    const MeshEndpoint* getHostMeshEndpoint() const override { return getMemberByVexorId(getHostId()); }
    bool isHostMigrationEnabled() const override { return true; }
    const MeshEndpoint* getLocalMeshEndpoint() const override { return mLocalMember; }
    // A playgroup has none: always the empty map.
    const MeshAttributes& getMeshAttributes() const override { return mNoAttributes; }
    bool isJoinInProgressSupported() const override { return false; }

    uint32_t getVexorEntityId() const { return getId(); }
    VexorObjectId getVexorObjectId() const { return UserGroup::getId(); }
    const PlaygroupInfo& getInfo() const { return mInfo; }
    // The info the API's attribute and join-control notifications write into.
    PlaygroupInfo& getInfo() { return mInfo; }
    const PlaygroupInfo& getPlaygroupInfo() const { return mInfo; }
    PlaygroupAPI* getPlaygroupAPI() const { return mApi; }
    PlaygroupAPI* getAPI() const { return mApi; }
    PlaygroupMember* getLocalMember() const { return mLocalMember; }
    bool isJoining() const { return mJoinCallbackId != 0; }
    // The caller's callback in the scheduler's functor directory while joining, else 0.
    uint32_t getJoinCallbackId() const { return mJoinCallbackId; }
    uint32_t getMemberCount() const { return mMembers.size(); }
    PlaygroupMember* getMemberAt(uint32_t index) const { return index < mMembers.size() ? mMembers[index] : nullptr; }
    bool isMember(uint32_t vexorId) const { return getMemberByVexorId(vexorId) != nullptr; }
    PlaygroupMember* getMemberByVexorId(uint32_t vexorId) const;
    // Whether the local member holds the permission; false without one.
    bool hasPermissions(PermissionType type) const;

    // The local user's requests; none checks permissions first.
    void destroy(PlaygroupDestroyReason reason, const PlaygroupCb& callback);
    void leave(const PlaygroupCb& callback);
    // Null or empty: 0 on the next pass, nothing sent.
    void setPlaygroupAttributes(const AttributeMap* attributes, const PlaygroupCb& callback);
    // A key (without case) already holding exactly this value: 0 on the next pass, nothing sent.
    void setPlaygroupAttributeValue(const char* key, const char* value, const PlaygroupCb& callback);
    void setPlaygroupJoinControls(PlaygroupJoinability joinability, const PlaygroupCb& callback);
    // Reasons below KICKED answer ERR_SYSTEM on the next pass and send nothing.
    void kickMember(uint32_t vexorId, PlaygroupMemberRemoveReason reason, const KickMemberCb& callback);

    // What the API's notifications apply.
    void initPlaygroupInfo(const NotifyJoinPlaygroup& notification);
    PlaygroupMember* initPlaygroupMember(const PlaygroupMemberInfo& info);
    // The local member's removal announces it, then has the API delete this playgroup.
    void onMemberRemoved(const NotifyMemberRemoveFromPlaygroup& notification);
    void removePlaygroupMember(uint32_t vexorId, PlaygroupMemberRemoveReason reason);
    void changeMemberPermissions(uint32_t vexorId, const MemberPermissions& permissions);
    void changeLeader(uint32_t leaderId, uint8_t hostSlotId);
    void finishChangeLeader();
    // Calls the waiting create or join callback once with the error and this
    // playgroup (null when `withPlaygroup` is false); it is joined from now on.
    void dispatchJoinCallback(VexorError error, bool withPlaygroup = true);

    // The voice network's leader change: the migrations still to call back and the first error heard.
    void beginMigrations(int32_t count) {
        mPendingMigrations = count;
        mMigrationError = 0;
    }
    // One migration called back; true when it was the last one outstanding.
    bool migrationDone(int32_t error) {
        if (mMigrationError == 0)
            mMigrationError = error;
        if (mPendingMigrations > 0)
            --mPendingMigrations;
        return mPendingMigrations == 0;
    }
    int32_t getMigrationError() const { return mMigrationError; }

private:
    PlaygroupMember* createLocalPlayGroupMember(const PlaygroupMemberInfo& info);
    JobScheduler* scheduler() const;
    PlaygroupsComponent* component() const;
    void answerLater(const PlaygroupCb& callback, VexorError error);
    void sendAttributes(const SetPlaygroupAttributesRequest& request, const PlaygroupCb& callback);
    void destroyPlaygroupCb(VexorError error, JobId jobId, uint32_t callbackId, uint32_t playgroupId);
    void leavePlaygroupCb(VexorError error, JobId jobId, uint32_t callbackId, uint32_t playgroupId);
    void setPlaygroupAttributesCb(VexorError error, JobId jobId, uint32_t callbackId, uint32_t playgroupId);
    void setPlaygroupJoinControlsCb(VexorError error, JobId jobId, uint32_t callbackId, uint32_t playgroupId);
    void kickPlaygroupMemberCb(VexorError error, JobId jobId, uint32_t callbackId, uint32_t playgroupId,
                               uint32_t vexorId);

    PlaygroupAPI* mApi;
    MemPool<PlaygroupMember> mMemberPool;
    PlaygroupInfo mInfo;
    Vexor::vector<PlaygroupMember*> mMembers;
    PlaygroupMember* mLocalMember;
    NetworkAddress mNetworkAddress;
    bool mMigrating;
    MemoryGroupId mMemGroupId;
    uint32_t mJoinCallbackId;
    int32_t mPendingMigrations;
    int32_t mMigrationError;
    GameManager::ParkedFunctors mParked;
    MeshAttributes mNoAttributes;
};

}  // namespace Playgroups
}  // namespace Vexor

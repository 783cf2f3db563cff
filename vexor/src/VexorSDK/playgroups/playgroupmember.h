// The client copy of one member of a playgroup: its replicated record, one
// counted reference on its cached user, and the endpoint the network adapter
// connects in the playgroup's peer network. Only its playgroup makes and
// frees it. Setting attributes never changes the record: the server's
// notification does. Results reach the caller at a later scheduler pass,
// never inside the call, and never once the member is gone.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/gamemanager/parkedfunctors.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/usercontainer.h"
#include "VexorSDK/vexorerrors.h"

#include "networkaddress.h"
#include "playgroups.h"

#include <cstdint>

namespace Vexor {
namespace Playgroups {

class Playgroup;

class PlaygroupMember : public UserManager::UserContainer, public MeshEndpoint {
public:
    typedef Functor2<VexorError, PlaygroupMember*> SetMemberAttributesCb;
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> AttributeMap;

    PlaygroupMember(Playgroup* playgroup, const PlaygroupMemberInfo& info, MemoryGroupId memGroupId);
    ~PlaygroupMember() override;
    PlaygroupMember(const PlaygroupMember&) = delete;
    PlaygroupMember& operator=(const PlaygroupMember&) = delete;

    uint8_t getSlotId() const override { return mSlotId; }
    const Mesh* getMesh() const override;
    uint32_t getId() const override;
    const char* getName() const override;
    bool isLocalPlayer() const override;
    const NetworkAddress* getNetworkAddress() const override { return &mNetworkAddress; }
    uint32_t getMeshEndpointSlotType() const override { return 0; }

    const PlaygroupMemberInfo& getInfo() const { return mInfo; }
    // The record the playgroup's notifications write into.
    PlaygroupMemberInfo& getInfo() { return mInfo; }
    // The user id the record names (the user's own id once it is cached).
    uint32_t getVexorId() const { return mInfo.getUser().getVexorId(); }
    const UserManager::User* getUser() const { return mUser; }
    Playgroup* getPlaygroup() const { return mPlaygroup; }

    // All five permission bits become the given ones.
    void setMemberPermissions(const MemberPermissions& permissions);
    // Null or empty: 0 on the next pass, nothing sent.
    void setMemberAttributes(const AttributeMap* attributes, const SetMemberAttributesCb& callback);
    // A key already holding exactly this value: 0 on the next pass, nothing sent.
    void setMemberAttributeValue(const char* key, const char* value, const SetMemberAttributesCb& callback);

private:
    UserManager::UserManager* userManager() const;
    JobScheduler* scheduler() const;
    void send(const SetMemberAttributesRequest& request, const SetMemberAttributesCb& callback);
    void setMemberAttributesCb(VexorError error, JobId jobId, uint32_t callbackId);

    Playgroup* mPlaygroup;
    PlaygroupMemberInfo mInfo;
    UserManager::User* mUser;
    uint8_t mSlotId;
    NetworkAddress mNetworkAddress;
    GameManager::ParkedFunctors mParked;
};

}  // namespace Playgroups
}  // namespace Vexor

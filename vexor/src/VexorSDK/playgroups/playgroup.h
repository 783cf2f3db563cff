// The client copy of one playgroup the local user is in. The API owns it:
// made from the create or join reply, it is "joining" while it holds the
// caller's callback id, until the join notification has been applied.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/usergroup.h"

#include "playgroups.h"

#include <cstdint>

namespace Vexor {
namespace Playgroups {

class PlaygroupAPI;

class Playgroup : public UserGroup {
public:
    enum : VexorObjectType { OBJECT_TYPE = 0x60001 };

    Playgroup(PlaygroupAPI* api, const PlaygroupInfo& info, uint32_t joinCallbackId, MemoryGroupId memGroupId);
    Playgroup(const Playgroup&) = delete;
    Playgroup& operator=(const Playgroup&) = delete;

    uint32_t getId() const { return mInfo.getId(); }
    const char* getName() const { return mInfo.getName(); }
    const PlaygroupInfo& getPlaygroupInfo() const { return mInfo; }
    PlaygroupAPI* getPlaygroupAPI() const { return mApi; }
    bool isJoining() const { return mJoinCallbackId != 0; }
    // The caller's callback in the scheduler's functor directory while joining, else 0.
    uint32_t getJoinCallbackId() const { return mJoinCallbackId; }
    // The members the join notification listed, in its order.
    uint32_t getMemberCount() const { return mMembers.size(); }
    uint32_t getMemberIdAt(uint32_t index) const { return mMembers[index]->getUser().getVexorId(); }

    // Applies the join notification; returns the caller's callback id (0
    // when the playgroup was not joining) and leaves the playgroup joined.
    uint32_t applyJoin(const NotifyJoinPlaygroup& notification);

private:
    PlaygroupAPI* mApi;
    PlaygroupInfo mInfo;
    TdfStructVector<PlaygroupMemberInfo> mMembers;
    uint32_t mJoinCallbackId;
};

}  // namespace Playgroups
}  // namespace Vexor

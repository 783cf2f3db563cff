#include "VexorSDK/playgroups/playgroup.h"

namespace Vexor {
namespace Playgroups {

Playgroup::Playgroup(PlaygroupAPI* api, const PlaygroupInfo& info, uint32_t joinCallbackId, MemoryGroupId memGroupId)
    : UserGroup(getVexorObjectId(OBJECT_TYPE, info.getId())),
      mApi(api),
      mInfo(memGroupId),
      mMembers(Allocator::getAllocator(memGroupId), memGroupId, "Playgroup::mMembers"),
      mJoinCallbackId(joinCallbackId) {
    info.copyInto(mInfo, false);
}

uint32_t Playgroup::applyJoin(const NotifyJoinPlaygroup& notification) {
    notification.getPlaygroupInfo().copyInto(mInfo, false);
    mMembers = notification.getPlaygroupMemberInfos();
    uint32_t callbackId = mJoinCallbackId;
    mJoinCallbackId = 0;
    return callbackId;
}

}  // namespace Playgroups
}  // namespace Vexor

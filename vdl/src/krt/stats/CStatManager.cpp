/*
 * Looks statistic groups up by name with a linear scan over mGroups, and creates a missing one on
 * request while fewer than kMaxGroups exist.
 */
#include "krt/stats/CStatManager.h"

namespace vdl {
namespace krt {

CStatManager* sStatManager = nullptr;

CStatGroup* CStatManager::ExistsGroup(const TName& name) {
    for (CStatGroup& group : mGroups) {
        if (group.mName == name) {
            return &group;
        }
    }
    return nullptr;
}

CStatGroup* CStatManager::FindGroup(const TName& name) {
    if (CStatGroup* group = ExistsGroup(name)) {
        return group;
    }
    if (mGroups.size() >= kMaxGroups) {
        return nullptr;
    }
    // The argument is evaluated before the push, so the id is built from the index the new group
    // takes, 0 for the first.
    return mGroups.push_back(CStatGroup(GetGroupId(mGroups.size()), name));
}

uint32_t CStatManager::GetGroupId(const TName& name) {
    const CStatGroup* group = ExistsGroup(name);
    return group != nullptr ? group->mId : kNone;
}

void CStatManager::ResetStats(uint32_t groupId) {
    for (CStatGroup& group : mGroups) {
        if (groupId == kNone || group.mId == groupId) {
            group.ResetStats();
        }
    }
}

}  // namespace krt
}  // namespace vdl

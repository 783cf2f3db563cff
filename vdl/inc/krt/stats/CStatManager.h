// The process's statistics groups, in creation order. Group id = index x 65536;
// statistic id = group id + statistic index.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/stats/CStatGroup.h"

namespace vdl {
namespace krt {

class CStatManager {
public:
    using TName = CStatGroup::TName;
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kMaxGroups = 65536;

    // Group of that name, appended when missing; null when the manager is full
    // or no memory could be had.
    CStatGroup* FindGroup(const TName& name);
    // Group of that name or null; never creates.
    CStatGroup* ExistsGroup(const TName& name);
    uint32_t GetGroupId(const TName& name);
    static uint32_t GetGroupId(uint32_t index) { return index << 16; }
    static uint32_t GetStatId(uint32_t groupIndex, uint32_t statIndex) {
        return (groupIndex << 16) + (statIndex & 0xFFFFu);
    }
    uint32_t GetNumStatGroups() const { return mGroups.size(); }
    uint32_t GetNumStatsInGroup(uint32_t index) const {
        return index < mGroups.size() ? mGroups[index].GetNum() : 0u;
    }
    // The group a group or statistic id addresses, or null.
    CStatGroup* GroupOf(uint32_t id) {
        const uint32_t index = id >> 16;
        return index < mGroups.size() ? &mGroups[index] : nullptr;
    }
    // Resets the group with that id, or every group for kNone.
    void ResetStats(uint32_t groupId);

    dtl::svector<CStatGroup> mGroups;
};

// The manager; null before Stats_Init and after Stats_End.
extern CStatManager* sStatManager;

}  // namespace krt
}  // namespace vdl

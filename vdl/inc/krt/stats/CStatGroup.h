// One statistics group: defaults, current values and a shadow table that
// receives writes while the group is paused. A statistic sits at the same
// index in all three tables; that index is its statistic index.
#pragma once

#include <cstdint>

#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

class CStatGroup {
public:
    using TName = HashString<CHStrMgrNS>;
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kMaxStats = 65536;

    CStatGroup(uint32_t id, const TName& name);

    // Statistic id of (name, type), appending it with `defaultValue` to the
    // tables that lack it. kNone when the registry is missing, the group is full
    // or no memory could be had.
    uint32_t FindStat(const TName& name, const CPropType* type, const void* defaultValue);
    // Current values become a copy of the defaults, unless the group is held.
    void ResetStats();
    void SetHold(bool hold) { mHold = hold; }
    // Writes go to the shadow table while paused, to the current values otherwise.
    void SetPause(bool pause);
    // Number of statistics.
    uint32_t GetNum() const { return mDefaults.GetSize(); }
    // Property id of a statistic; 0 for kNone or an unknown statistic.
    CPropDef GetDef(uint32_t statId) const;

    uint32_t mId;
    TName mName;
    CPropTable mShadow;
    CPropTable mDefaults;
    CPropTable mCurrent;
    CPropTableConst mWritable;
    bool mHold;
    bool mPause;

private:
    void PointWritable();
};

}  // namespace krt
}  // namespace vdl

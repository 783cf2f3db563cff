#include "krt/stats/CStatGroup.h"

namespace vdl {
namespace krt {

CStatGroup::CStatGroup(uint32_t id, const TName& name)
    : mId(id), mName(name), mHold(false), mPause(false) {}

// Index of (name, type) in `table`, appending it with `defaultValue` when missing.
static uint32_t StatGroupEnsure(CPropTable& table, const CStatGroup::TName& name,
                                const CPropType* type, const void* defaultValue, CPropDef& def) {
    uint32_t index = table.Find(name, type);
    if (index != CPropTableConst::INVALID_PROPERTY) {
        return index;
    }
    if (!def.IsValid()) {
        def = CPropDef(name, type);
        if (!def.IsValid()) {
            return CPropTableConst::INVALID_PROPERTY;
        }
    }
    return table.Insert(table.GetSize(), def, defaultValue);
}

uint32_t CStatGroup::FindStat(const TName& name, const CPropType* type, const void* defaultValue) {
    if (type == nullptr || !mDefaults.EnsureTable()) {
        return kNone;
    }
    if (mDefaults.Find(name, type) == CPropTableConst::INVALID_PROPERTY &&
        mDefaults.GetSize() >= kMaxStats) {
        return kNone;
    }
    CPropDef def;
    const uint32_t index = StatGroupEnsure(mDefaults, name, type, defaultValue, def);
    if (index == CPropTableConst::INVALID_PROPERTY) {
        return kNone;
    }
    const uint32_t current = StatGroupEnsure(mCurrent, name, type, defaultValue, def);
    const uint32_t shadow = StatGroupEnsure(mShadow, name, type, defaultValue, def);
    PointWritable();
    if (current != index || shadow != index) {
        return kNone;  // a table could not take the entry: the statistic is unusable
    }
    return mId + index;
}

void CStatGroup::ResetStats() {
    if (!mHold) {
        mCurrent.Assign(mDefaults);
    }
}

void CStatGroup::SetPause(bool pause) {
    mPause = pause;
    PointWritable();
}

void CStatGroup::PointWritable() {
    if (mPause) {
        mWritable = mShadow;
    } else {
        mWritable = mCurrent;
    }
}

CPropDef CStatGroup::GetDef(uint32_t statId) const {
    const uint32_t index = statId & 0xFFFFu;
    if (statId == kNone || index >= mDefaults.GetSize()) {
        return CPropDef();
    }
    return mDefaults.GetDef(index);
}

}  // namespace krt
}  // namespace vdl

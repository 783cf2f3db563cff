/*
 * Implements the statistics calls as free functions over the one manager in sStatManager.
 * Stats_Init must run first and Stats_End destroys the manager; without it, calls return
 * STAT_NONE, zero, false or a default value, or do nothing. A statistic is addressed by an id:
 * StatsGroupOf resolves its group, and the low 16 bits index the entry in the group's tables.
 * Defaults go to mDefaults, stat_set and stat_add write through mWritable, and stat_get and the
 * log functions read mCurrent.
 */
#include "krt/stats/Stats.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/CStatManager.h"

namespace vdl {
namespace krt {

bool Stats_Init() {
    // A repeated call succeeds and keeps the existing manager with its groups.
    if (sStatManager != nullptr) {
        return true;
    }
    void* memory = mem::Alloc(static_cast<uint32_t>(sizeof(CStatManager)), mem::POOL_DEFAULT);
    if (memory == nullptr) {
        return false;
    }
    // Built by placement new in a block from mem::Alloc, so it cannot be deleted: Stats_End has to
    // call the destructor and mem::Free itself.
    sStatManager = ::new (memory) CStatManager();
    return true;
}

void Stats_End() {
    CStatManager* manager = sStatManager;
    if (manager == nullptr) {
        return;
    }
    // Cleared before the destructor runs, so that a statistics call made during destruction would
    // find no manager instead of a half-destroyed one.
    sStatManager = nullptr;
    manager->~CStatManager();
    mem::Free(manager);
}

uint32_t Stats_AddGroup(const TStatName& group) {
    if (sStatManager == nullptr) {
        return STAT_NONE;
    }
    const CStatGroup* found = sStatManager->FindGroup(group);
    // FindGroup gives null when the name is new and the group limit is reached; callers see that
    // as STAT_NONE.
    return found != nullptr ? found->mId : STAT_NONE;
}

// Looks up only: unlike Stats_AddGroup, an unknown name adds no group.
uint32_t Stats_GetGroupId(const TStatName& group) {
    return sStatManager != nullptr ? sStatManager->GetGroupId(group) : STAT_NONE;
}

// Only the manager's existence is checked here and in Stats_GetStatId. The indexes are passed on
// without being compared with the number of groups or statistics.
uint32_t Stats_GetGroupId(uint32_t groupIndex) {
    return sStatManager != nullptr ? CStatManager::GetGroupId(groupIndex) : STAT_NONE;
}

uint32_t Stats_GetStatId(uint32_t groupIndex, uint32_t statIndex) {
    return sStatManager != nullptr ? CStatManager::GetStatId(groupIndex, statIndex) : STAT_NONE;
}

uint32_t Stats_GetNumGroups() {
    return sStatManager != nullptr ? sStatManager->GetNumStatGroups() : 0u;
}

uint32_t Stats_GetNumInGroup(uint32_t groupIndex) {
    return sStatManager != nullptr ? sStatManager->GetNumStatsInGroup(groupIndex) : 0u;
}

template <class T>
uint32_t Stats_FindOrCreate(const TStatName& group, const TStatName& name) {
    if (sStatManager == nullptr) {
        return STAT_NONE;
    }
    // Adds the group when it is missing, so a first statistic needs no earlier Stats_AddGroup.
    CStatGroup* found = sStatManager->FindGroup(group);
    if (found == nullptr) {
        return STAT_NONE;
    }
    // A new statistic starts from the value-initialized T, such as 0 for int or false for bool.
    const T defaultValue = T();
    return found->FindStat(name, CPropTypeBuilder<T>::Type(), &defaultValue);
}

template <class T>
bool Stats_Exists(const TStatName& group, const TStatName& name) {
    if (sStatManager == nullptr) {
        return false;
    }
    // ExistsGroup and not FindGroup, so that asking about a statistic never uses up a group. The
    // value type takes part in the lookup as well as the name.
    const CStatGroup* found = sStatManager->ExistsGroup(group);
    return found != nullptr && found->mDefaults.Find(name, CPropTypeBuilder<T>::Type()) !=
                                   CPropTableConst::INVALID_PROPERTY;
}

// The group an id addresses, or null (no manager, "none", unknown group).
static CStatGroup* StatsGroupOf(uint32_t id) {
    if (sStatManager == nullptr || id == STAT_NONE) {
        return nullptr;
    }
    return sStatManager->GroupOf(id);
}

template <class T>
void Stats_SetDefault(uint32_t statId, const T& value) {
    if (CStatGroup* group = StatsGroupOf(statId)) {
        // The mask leaves the entry's index: for the id 0x00020005 it is 5.
        group->mDefaults.SetValue<T>(statId & 0xFFFFu, value);
    }
}

void Stats_SetGroupHold(uint32_t groupId, bool hold) {
    if (CStatGroup* group = StatsGroupOf(groupId)) {
        group->SetHold(hold);
    }
}

void Stats_SetGroupPause(uint32_t groupId, bool pause) {
    if (CStatGroup* group = StatsGroupOf(groupId)) {
        group->SetPause(pause);
    }
}

void Stats_ResetStats(uint32_t groupId) {
    if (sStatManager != nullptr) {
        sStatManager->ResetStats(groupId);
    }
}

void Stats_CloseFrame(uint32_t groupId) { Stats_ResetStats(groupId); }

// STAT_NONE goes directly to CStatManager::ResetStats; StatsGroupOf would turn it into null and
// nothing would be reset.
void Stats_ResetFrame() { Stats_ResetStats(STAT_NONE); }

void Stats_LogGroup(uint32_t groupId, CPropTable& out) {
    CStatGroup* group = StatsGroupOf(groupId);
    // For an unknown group, or one whose current view has no table, `out` keeps its earlier
    // contents.
    if (group == nullptr || !group->mCurrent.HasTable()) {
        return;
    }
    out.Assign(group->mCurrent);
}

// Value type of a statistic as the log hook sees it.
enum EStatsValueKind { STATS_VALUE_OTHER, STATS_VALUE_INT, STATS_VALUE_FLOAT, STATS_VALUE_BOOL,
                       STATS_VALUE_STRING };

static EStatsValueKind StatsValueKind(const CPropType* type) {
    // Types are compared by descriptor address, so a match needs the very object that
    // CPropTypeBuilder returns for that type.
    if (type == CPropTypeBuilder<int>::Type()) return STATS_VALUE_INT;
    if (type == CPropTypeBuilder<float>::Type()) return STATS_VALUE_FLOAT;
    if (type == CPropTypeBuilder<bool>::Type()) return STATS_VALUE_BOOL;
    if (type == CPropTypeBuilder<TStatName>::Type()) return STATS_VALUE_STRING;
    return STATS_VALUE_OTHER;
}

void Stats_LogGroup(uint32_t groupId) {
    const CStatGroup* group = StatsGroupOf(groupId);
    if (group == nullptr) {
        return;
    }
    // The hook classifies each value; it writes nothing.
    const uint32_t count = group->mCurrent.GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<void>(StatsValueKind(group->mCurrent.GetType(i)));
    }
}

void Stats_LogAll() {
    // Without a manager the count is 0 and the loop does not run.
    const uint32_t count = Stats_GetNumGroups();
    for (uint32_t i = 0; i < count; ++i) {
        Stats_LogGroup(CStatManager::GetGroupId(i));
    }
}

void Stats_DrawGroup() {}

// Reports a write of a statistic with another value type; off the write path.
template <class T>
__attribute__((noinline, cold)) static void StatsReportWrongType(uint32_t statId) {
    VDL_NOTIFY(dbg::LIB_KRT, "statistic %08x written with another value type", statId);
}

// Slot of a statistic in the group's writable view when it holds a direct T;
// null otherwise (a type mismatch is reported). The entry's type is read
// through PropTypeOf, as ptable::get_type reads it, without the call: every
// statistic write of a frame comes through.
template <class T>
static inline void* StatsWritableSlot(uint32_t statId, ptable*& table) {
    CStatGroup* group = StatsGroupOf(statId);
    if (group == nullptr) {
        return nullptr;
    }
    CPropTableConst::TPointerRef* record = group->mWritable.GetPointerRef();
    const uint32_t index = statId & 0xFFFFu;
    // Refuses a view without a table and an index at or past its size: index 5 needs at least six
    // entries. These cases return null silently; only a type mismatch is reported.
    if (record == nullptr || index >= record->mTable.size()) {
        return nullptr;
    }
    const CPropType* type = PropTypeOf(record->mTable.entry(index).mId);
    if (type != CPropTypeBuilder<T>::Type()) {
        StatsReportWrongType<T>(statId);
        return nullptr;
    }
    // Set only on success, so callers may use `table` only after getting a non-null slot.
    table = &record->mTable;
    return record->mTable.slot(index);
}

template <class T>
T stat_get(uint32_t statId) {
    const CStatGroup* group = StatsGroupOf(statId);
    if (group == nullptr) {
        // An id without a group reads as the value-initialized T, so the caller cannot tell it
        // from a stored zero.
        return T();
    }
    // A direct T, the usual entry, is read here; GetValue answers the rest
    // (pointer entries, other types, bad indexes).
    const uint32_t index = statId & 0xFFFFu;
    const CPropTableConst::TPointerRef* record = group->mCurrent.GetPointerRef();
    if (record != nullptr && index < record->mTable.size() &&
        PropTypeOf(record->mTable.entry(index).mId) == CPropTypeBuilder<T>::Type()) {
        return PropValueOps<T>::Load(record->mTable.slot(index));
    }
    return group->mCurrent.GetValue<T>(index);
}

template <class T>
void stat_set(uint32_t statId, const T& value) {
    ptable* table = nullptr;
    if (void* slot = StatsWritableSlot<T>(statId, table)) {
        PropValueOps<T>::Assign(slot, &value);
        // Marks the same entry whose slot was just written, in the table that StatsWritableSlot
        // handed back. A refused write leaves both value and mark untouched.
        table->entry(statId & 0xFFFFu).mModified = 1;
    }
}

template <class T>
void stat_add(uint32_t statId, const T& amount) {
    ptable* table = nullptr;
    if (void* slot = StatsWritableSlot<T>(statId, table)) {
        // The sum starts from the writable slot and not from mCurrent, so it builds on earlier
        // writes to that slot: with 10 stored, adding 3 and then 4 leaves 17.
        T sum = PropValueOps<T>::Load(slot);
        sum += amount;
        PropValueOps<T>::Assign(slot, &sum);
        table->entry(statId & 0xFFFFu).mModified = 1;
    }
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. A new value type needs its own line below, and a branch in StatsValueKind if
// the log is to classify it.
#define VDL_STATS_VALUE_TYPE(T)                                                      \
    template uint32_t Stats_FindOrCreate<T>(const TStatName&, const TStatName&); \
    template bool Stats_Exists<T>(const TStatName&, const TStatName&);           \
    template void Stats_SetDefault<T>(uint32_t, const T&);                       \
    template T stat_get<T>(uint32_t);                                            \
    template void stat_set<T>(uint32_t, const T&);

VDL_STATS_VALUE_TYPE(int)
VDL_STATS_VALUE_TYPE(float)
VDL_STATS_VALUE_TYPE(bool)
VDL_STATS_VALUE_TYPE(TStatName)
#undef VDL_STATS_VALUE_TYPE

template void stat_add<int>(uint32_t, const int&);
// stat_add is instantiated for int and float only; a call with bool or TStatName from another file
// would not link.
template void stat_add<float>(uint32_t, const float&);

}  // namespace krt
}  // namespace vdl

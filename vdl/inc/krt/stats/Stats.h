// Statistics and tunable values by group and name. A use site resolves its
// statistic once to a 32-bit id (Stats_FindOrCreate, usually through the
// VDL_STAT_* macros) and then reads, sets or adds by id. Once per frame
// Stats_ResetFrame returns every group not on hold to its defaults.
// Every function does nothing (or returns the value noted) while there is no
// manager; 0xFFFFFFFF is "none" for ids. Main thread only.
#pragma once

#include <cstdint>

#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

using TStatName = HashString<CHStrMgrNS>;
constexpr uint32_t STAT_NONE = 0xFFFFFFFF;

// Kernel start-up and end of the manager. Init is false when no memory could be had.
bool Stats_Init();
void Stats_End();

// Id of the group, created when missing [STAT_NONE].
uint32_t Stats_AddGroup(const TStatName& group);
// Id of an existing group or STAT_NONE; never creates.
uint32_t Stats_GetGroupId(const TStatName& group);
// index x 65536 [STAT_NONE].
uint32_t Stats_GetGroupId(uint32_t groupIndex);
// groupIndex x 65536 + statIndex mod 65536 [STAT_NONE].
uint32_t Stats_GetStatId(uint32_t groupIndex, uint32_t statIndex);
uint32_t Stats_GetNumGroups();
uint32_t Stats_GetNumInGroup(uint32_t groupIndex);

// Statistic id, creating the group and the statistic (default T()) when
// missing [STAT_NONE]. T is int, float, bool or TStatName.
template <class T>
uint32_t Stats_FindOrCreate(const TStatName& group, const TStatName& name);
// True when the group holds a statistic of that name and value type; never creates.
template <class T>
bool Stats_Exists(const TStatName& group, const TStatName& name);
// New default of a statistic (flagged modified); the current value follows at
// the group's next reset.
template <class T>
void Stats_SetDefault(uint32_t statId, const T& value);

void Stats_SetGroupHold(uint32_t groupId, bool hold);
void Stats_SetGroupPause(uint32_t groupId, bool pause);
// Resets the group with that id, every group for STAT_NONE; held groups are skipped.
void Stats_ResetStats(uint32_t groupId);
void Stats_CloseFrame(uint32_t groupId);
// The per-frame reset: Stats_ResetStats(STAT_NONE).
void Stats_ResetFrame();

// Copies the group's current values into `out` (created when it has none).
void Stats_LogGroup(uint32_t groupId, CPropTable& out);
// Log hooks: visit every statistic and its value type; they write nothing.
void Stats_LogGroup(uint32_t groupId);
void Stats_LogAll();
void Stats_DrawGroup();

// Access by id. An id that addresses no statistic (STAT_NONE, an unknown group
// or index) reads T() and ignores writes; a statistic of another value type is
// reported and likewise ignored.
template <class T>
T stat_get(uint32_t statId);
// Writes the writable view (the shadow table while paused) and flags the entry.
template <class T>
void stat_set(uint32_t statId, const T& value);
// Adds to the writable view's own value and flags the entry. T is int or float.
template <class T>
void stat_add(uint32_t statId, const T& amount);

}  // namespace krt
}  // namespace vdl

// Use-site forms: the id is resolved on first execution and kept in a
// function-local static.
#define VDL_STAT_ID(type, group, name)                                                    \
    ([]() -> uint32_t {                                                                   \
        static const uint32_t lStatId = ::vdl::krt::Stats_FindOrCreate<type>(group, name); \
        return lStatId;                                                                   \
    }())
#define VDL_STAT_GET(type, group, name) ::vdl::krt::stat_get<type>(VDL_STAT_ID(type, group, name))
#define VDL_STAT_SET(type, group, name, value) \
    ::vdl::krt::stat_set<type>(VDL_STAT_ID(type, group, name), (value))
#define VDL_STAT_ADD(type, group, name, amount) \
    ::vdl::krt::stat_add<type>(VDL_STAT_ID(type, group, name), (amount))

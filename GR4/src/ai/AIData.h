// Reading the AI table and behaviour files, which may come from the user's
// folder: times in seconds become ticks (x 30, truncated), values outside
// their range saturate, and each refusal or correction is reported with the
// place it was found in ("behaviour grunt: state shoot: ...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entity/EntityTypes.h"
#include "VdlExt/game/GameUtils.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

// Longest duration AI data may give: a day of ticks.
constexpr int32_t kMaxAITicks = 24 * 3600 * 30;
// Largest count a shot or miss counter may give.
constexpr int32_t kMaxAICount = 1000000;
// Most states a behaviour, links a state and conditions a link may hold.
constexpr uint32_t kMaxAIStates = 256;
constexpr uint32_t kMaxAILinks = 64;
constexpr uint32_t kMaxAIConditions = 32;

// Reports on the standard error with the current place as prefix; the last
// kKeptAIReports lines are kept for tests.
void AIReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr size_t kKeptAIReports = 64;
const std::vector<std::string>& GetAIReports();
void ClearAIReports();

// The place reports name while it lives ("behaviour grunt", "state shoot");
// places nest.
class CAIReportPlace {
public:
    CAIReportPlace(const char* kind, const char* name);
    ~CAIReportPlace();
    CAIReportPlace(const CAIReportPlace&) = delete;
    CAIReportPlace& operator=(const CAIReportPlace&) = delete;

private:
    size_t mLength;
};

// A [base, variation] pair (TRandValueInt32::Load; seconds become ticks):
// false for a cell that is no array (the value is left as it is). A base or
// variation that is negative (a count's variation may be -1: 30 % of the
// base), not a number or above the limit saturates to 0 or the limit with a
// report naming `key`.
bool LoadAIRandValue(const res::CResLock& cell, TRandValueInt32& value, int32_t defBase, int32_t defVariation,
                     bool seconds, const char* key);
// A real of the cell (ReadReal) kept within [low, high]: not a number gives
// the default, a value outside saturates; both with a report naming `key`.
float ReadAIReal(const res::CResLock& cell, float def, float low, float high, const char* key);
// Seconds as ticks, truncated, saturating within [0, kMaxAITicks] with a report.
int32_t AISecondsToTicks(float seconds, const char* key);
// The identifiers of an array cell (a single identifier counts as one);
// other elements are left out with a report.
std::vector<TEntityName> ReadAINames(const res::CResLock& cell, const char* key);

}  // namespace GR4
}  // namespace vdl

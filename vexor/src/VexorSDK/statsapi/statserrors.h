// Errors of the Stats component (7) that the stats and leaderboard APIs
// produce themselves: the component's number in the high half, 7 in the low.
#pragma once

#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace Stats {

enum : int32_t {
    STATS_ERR_RANK_OUT_OF_RANGE = 0x000E0007,
    STATS_ERR_BAD_SCOPE_INFO = 0x00100007,
    STATS_ERR_OPERATION_IN_PROGRESS = 0x00120007,
};

// Name keys of the APIs' caches: whole texts, byte for byte.
struct NameLess {
    bool operator()(const char* first, const char* second) const;
};

}  // namespace Stats
}  // namespace Vexor

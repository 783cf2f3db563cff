// The stats API (id 2, memory group 4). It shares the Stats proxy with the
// leaderboard API (whichever is created first creates it) and follows user
// 0's state.
#pragma once

#include "VexorSDK/api.h"

namespace Vexor {
namespace Stats {

class StatsAPI : public GroupAPI {
public:
    enum : uint16_t { API_ID = 2 };

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    using GroupAPI::GroupAPI;
};

}  // namespace Stats
}  // namespace Vexor

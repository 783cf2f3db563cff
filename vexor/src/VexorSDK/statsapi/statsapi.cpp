#include "VexorSDK/statsapi/statsapi.h"

#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

namespace Vexor {
namespace Stats {

void StatsAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_STATS, allocator, "[StatsAPI] Warning: Ignoring attempt to recreate API\n",
                      &StatsComponent::createComponent))
        createInGroup<StatsAPI>(hub, API_ID, MEM_GROUP_STATS, "StatsAPI");
}

}  // namespace Stats

Stats::StatsAPI* VexorHub::getStatsAPI() const {
    return static_cast<Stats::StatsAPI*>(getAPI(Stats::StatsAPI::API_ID));
}

}  // namespace Vexor

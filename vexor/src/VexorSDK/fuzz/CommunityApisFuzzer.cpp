// Server bytes through the stats, leaderboard and association-list APIs of a
// started hub (no connection): each input is a run of chunks [kind, length
// (2 bytes, little-endian), payload]; kind 0 is a tree node (notification 51)
// for the tree "F" requested first, kind 1 a list description the API makes a
// list of, kind 2 and 3 the member-updated (1) and members-removed (2)
// notifications, kind 4 stat values (notification 50) for the view 1 of the
// group "G", made first and still waiting for its stream. Then the APIs
// release everything and the hub shuts down.
// No block may exceed 1 MiB (a list reserves members by the server's MaxSize
// only up to the pool figure) and every block must come back.
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/statsapi/statsgroup.h"
#include "VexorSDK/vexorhub.h"
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "stats.h"
#include "statscomponent.h"

#include "RecordFuzzSupport.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The network library as started and online, with nothing to connect to.
int32_t Status(int32_t selector, int32_t, void*, int32_t) {
    if (selector == TavvyFourCC("vers"))
        return Vexor::VexorHub::TAVVY_VERSION;
    if (selector == TavvyFourCC("open"))
        return 1;
    return -1;
}
int32_t Control(int32_t, int32_t, int32_t, void*, void*) { return 0; }
int32_t Connect(const void*, const char*, int32_t) { return 0; }
int32_t Disconnect() { return 0; }
void Idle() {}
const char* Mac() { return ""; }
void Quiet(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 14))
        return 0;
    static vexorfuzz::MeasuringAllocator allocator;
    allocator.mMaxBlock = 1u << 20;
    static const Vexor::VexorHub::NetworkHooks hooks = {&Status, &Control, &Connect, &Disconnect, &Idle, &Mac};
    static bool started = [] {
        SocketCreate(0);
        Vexor::VexorHub::setNetworkHooks(&hooks);
        return true;
    }();
    (void)started;
    int64_t liveBefore = allocator.mLive;
    {
        Vexor::VexorHub::InitParameters params;
        for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
            std::strcpy(field, "fuzz");
        params.EnableQos = false;
        Vexor::VexorHub* hub = nullptr;
        if (Vexor::VexorHub::initialize(&hub, params, &allocator, &Quiet, nullptr) != Vexor::ERR_OK)
            abort();
        Vexor::Stats::StatsAPI::createAPI(hub, nullptr);
        Vexor::Stats::LeaderboardAPI::createAPI(hub, nullptr);
        Vexor::Association::AssociationListAPI::createAPI(hub, nullptr);
        Vexor::Stats::LeaderboardAPI* leaderboards = hub->getLeaderboardAPI();
        Vexor::Association::AssociationListAPI* lists = hub->getAssociationListAPI();
        Vexor::ComponentManager* manager = hub->getComponentManager(0);
        Vexor::Component* stats = manager->getStatsComponent();
        Vexor::Component* listProxy = manager->getAssociationListsComponent();
        leaderboards->requestLeaderboardTree(Vexor::Stats::LeaderboardAPI::GetLeaderboardTreeCb(), "F");
        Vexor::Stats::StatsAPI* statsApi = hub->getStatsAPI();
        {
            Vexor::Stats::StatGroupResponse group(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
            group.setName("G");
            statsApi->getStatGroupCb(&group, Vexor::ERR_OK, Vexor::JobId(), Vexor::Stats::StatsAPI::GetStatsGroupCb());
        }
        if (Vexor::Stats::StatsGroup* group = statsApi->findStatsGroup("G")) {
            const uint32_t entities[] = {11, 12};
            group->createStatsView(Vexor::Stats::StatsView::ViewCb(), entities, 2, 0, 0, nullptr, 0, nullptr, nullptr,
                                   0, 1);
        }

        size_t at = 0;
        while (at + 3 <= size) {
            uint8_t kind = data[at] % 5;
            size_t length = data[at + 1] | (size_t(data[at + 2]) << 8);
            at += 3;
            length = length < size - at ? length : size - at;
            std::vector<uint8_t> payload(data + at, data + at + length);
            at += length;
            if (kind == 0) {
                stats->handleNotification(51, payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 4) {
                stats->handleNotification(50, payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 1) {
                Vexor::Association::AssociationListInfo info(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
                if (vexorfuzz::decode(payload, info, false))
                    lists->createAssociationList(info);
            } else {
                listProxy->handleNotification(kind == 2 ? 1 : 2, payload.data(), static_cast<uint32_t>(payload.size()));
            }
        }
        leaderboards->deactivate();
        statsApi->deactivate();
        lists->onVexorStateChange(nullptr, 0, Vexor::VexorStateProvider::AUTHENTICATED,
                                  Vexor::VexorStateProvider::CONNECTED, Vexor::ERR_OK);
        Vexor::VexorHub::shutdown(hub);
    }
    if (allocator.mLive != liveBefore)
        abort();
    return 0;
}

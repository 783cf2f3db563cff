// Linking a leaderboard tree of 1000 and of 10 000 nodes (folders of ten
// leaderboards under one root; the 10x tree should cost at most 12x), and one
// member-updated notification over four lists of 100 members each, with the
// allocations per notification.
#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/leaderboardtree.h"
#include "VexorSDK/vexorhub.h"
#include "associationlists.h"
#include "stats.h"

#include "BenchAllocations.h"

#include <TavvySDK/tavvysock/netconn.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The root F (id 1) over folders of ten leaderboards each, the last node marked last.
std::vector<std::unique_ptr<Vexor::Stats::LeaderboardTreeNode>> TreeNodes(uint32_t count) {
    std::vector<std::unique_ptr<Vexor::Stats::LeaderboardTreeNode>> nodes;
    auto add = [&](uint32_t id, uint32_t firstChild, uint32_t next2Last) {
        auto node = std::make_unique<Vexor::Stats::LeaderboardTreeNode>(Vexor::MEM_GROUP_FRAMEWORK);
        char name[16];
        std::snprintf(name, sizeof(name), "n%06u", id);
        node->setNodeName(id == 1 ? "F" : name);
        node->setRootName("F");
        node->setNodeId(id);
        node->setFirstChild(firstChild);
        node->setNext2Last(next2Last);
        nodes.push_back(std::move(node));
    };
    const uint32_t folders = count / 11;
    add(1, 2, 2 + folders);
    for (uint32_t folder = 0; folder < folders; ++folder) {
        uint32_t first = 2 + folders + folder * 10;
        add(2 + folder, first, first + 10);
    }
    for (uint32_t id = 2 + folders; nodes.size() < count; ++id)
        add(id, 0, 0);
    nodes.back()->setLastNode(1);
    return nodes;
}

void BM_LeaderboardTreeLink(benchmark::State& state) {
    // The freed tree stays with the process: the pair measures linking, not the
    // kernel faulting the same pages in again after a trim.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    const auto nodes = TreeNodes(static_cast<uint32_t>(state.range(0)));
    runCounting(state, [&] {
        Vexor::Stats::LeaderboardTree tree("F", nullptr, Vexor::MEM_GROUP_LEADERBOARD);
        for (const auto& node : nodes)
            tree.addNode(node.get());
        benchmark::DoNotOptimize(tree.getLeaderboardTreeTopFolder());
    });
}
BENCHMARK(BM_LeaderboardTreeLink)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A started hub (no connection) holding four lists of 100 members; user 1050
// is in all four.
void BM_ListMemberUpdate(benchmark::State& state) {
    NetConnStartup("");
    Vexor::VexorHub::InitParameters params;
    for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
        std::strcpy(field, "bench");
    params.EnableQos = false;
    params.MaxCachedUserCount = 512;
    Vexor::VexorHub* hub = nullptr;
    if (Vexor::VexorHub::initialize(&hub, params, &gAllocator, nullptr, nullptr) != Vexor::ERR_OK) {
        state.SkipWithError("hub did not start");
        Vexor::VexorHub::shutdown(hub);
        NetConnShutdown(0);
        return;
    }
    Vexor::Association::AssociationListAPI::createAPI(hub, nullptr);
    Vexor::Association::AssociationListAPI* api = hub->getAssociationListAPI();
    const char* const names[] = {"friendList", "recentPlayerList", "persistentMuteList", "communicationBlockList"};
    for (uint32_t list = 0; list < 4; ++list) {
        Vexor::Association::AssociationListInfo info(Vexor::MEM_GROUP_FRAMEWORK);
        info.setName(names[list]);
        info.setMaxSize(100);
        info.setVexorObjId((uint64_t(0x190001) << 32) | (list + 1));
        for (uint32_t member = 0; member < 100; ++member)
            info.getListMemberInfoVector().pull_back()->getUserData().getUserInfo().setVexorId(1000 + member +
                                                                                               list * 25);
        api->createAssociationList(info);
    }
    Vexor::Association::MemberInfo update(Vexor::MEM_GROUP_FRAMEWORK);
    update.setVexorId(1099);
    int8_t online = 0;
    runCounting(state, [&] {
        online ^= 1;
        update.setIsOnline(online);
        api->onNotifyMemberUpdated(&update);
    });
    Vexor::VexorHub::shutdown(hub);
    NetConnShutdown(0);
}
BENCHMARK(BM_ListMemberUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

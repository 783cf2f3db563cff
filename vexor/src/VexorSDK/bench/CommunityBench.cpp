// A 100-row leaderboard view refresh through the proxy, the connection and
// the loopback fake server, against a bare loopback echo of the same bytes;
// linking a leaderboard tree of 1000 and of 10 000 nodes (folders of ten
// leaderboards under one root; the 10x tree should cost at most 12x), and one
// member-updated notification over four lists of 100 members each, with the
// allocations per notification; a population update of 1000 rooms applied
// to a rooms replica of 1000 against a std::map merge of the same pairs.
#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/lbview.h"
#include "VexorSDK/statsapi/leaderboardtree.h"
#include "VexorSDK/vexorhub.h"
#include "associationlists.h"
#include "online/FakeOnlineServer.h"
#include "online/FakePlaygroups.h"
#include "online/HeatWire.h"
#include "online/FakeStatsLists.h"
#include "stats.h"

#include "../fuzz/FuzzHub.h"
#include "BenchAllocations.h"
#include "BenchLoopback.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// What the view benchmark's callbacks received.
struct ViewTrip {
    Vexor::Stats::Leaderboard* board = nullptr;
    Vexor::Stats::GlobalLeaderboardView* view = nullptr;
    uint64_t refreshes = 0;
    size_t rows = 0;
    void onBoard(Vexor::VexorError, Vexor::JobId, Vexor::Stats::Leaderboard* made) { board = made; }
    void onView(Vexor::VexorError, Vexor::JobId, Vexor::Stats::GlobalLeaderboardView* made) { view = made; }
    void onRefresh(Vexor::VexorError error, Vexor::JobId, Vexor::Stats::LeaderboardView* refreshed) {
        ++refreshes;
        rows = error == Vexor::ERR_OK && refreshed != nullptr ? refreshed->getStatValues().getRows().size() : 0;
    }
};

// Sizes of the last view exchange, for the echo of the same bytes.
size_t gViewRequestBytes = 0;
size_t gViewReplyBytes = 0;

// The refreshes of BM_LeaderboardViewRefresh100 on a started hub.
void ViewRefreshes(benchmark::State& state, LoopbackOnline& online, vexortest::FakeStatsLists& stats) {
    Vexor::VexorHub* hub = online.hub;
    auto passUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200000 && !done(); ++i)
            online.pass();
        return done();
    };
    Vexor::Stats::LeaderboardAPI::createAPI(hub, nullptr);
    online.connect();
    ViewTrip trip;
    if (!passUntil([&] { return hub->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; }))
        state.SkipWithError("no connection");
    hub->getLeaderboardAPI()->requestLeaderboard(Vexor::MakeFunctor(&trip, &ViewTrip::onBoard), "Core");
    if (!passUntil([&] { return trip.board != nullptr; }))
        state.SkipWithError("no board");
    else
        trip.board->createGlobalLeaderboardView(Vexor::MakeFunctor(&trip, &ViewTrip::onView), 1, 100, nullptr, 0, 0,
                                                nullptr, 0);
    if (!passUntil([&] { return trip.view != nullptr; }))
        state.SkipWithError("no view");
    for (auto _ : state) {
        if (trip.view == nullptr)
            break;
        const uint64_t before = trip.refreshes;
        trip.view->refresh(Vexor::MakeFunctor(&trip, &ViewTrip::onRefresh));
        passUntil([&] { return trip.refreshes != before; });
        online.server.clearRequests();
    }
    if (trip.rows != 100)
        state.SkipWithError("the refresh did not bring 100 rows");
    // One more exchange, recorded, to size the echo.
    if (trip.view != nullptr) {
        trip.view->refresh(Vexor::MakeFunctor(&trip, &ViewTrip::onRefresh));
        passUntil([&] { return !online.server.requests().empty(); });
        if (!online.server.requests().empty()) {
            gViewRequestBytes = 12 + online.server.requests()[0].payload.size();
            gViewReplyBytes = 12 + stats.answer(online.server.requests()[0]).payload.size();
        }
        trip.view->release();
    }
}

// A connected hub's view of ranks 1 to 100 of "Core", refreshed: request,
// the fake server's 100-row reply decoded straight into the view's rows.
void BM_LeaderboardViewRefresh100(benchmark::State& state) {
    NetConnStartup("");
    {
        vexortest::FakeStatsLists stats;
        stats.coreRows = 100;
        LoopbackOnline online(&gAllocator);
        online.server.serveUtil();
        stats.serve(online.server);
        if (online.hub == nullptr)
            state.SkipWithError("hub did not start");
        else
            ViewRefreshes(state, online, stats);
    }
    NetConnShutdown(0);
}
BENCHMARK(BM_LeaderboardViewRefresh100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The view refresh's request and reply sizes (as BM_LeaderboardViewRefresh100
// measured them) over the bare loopback echo.
void BM_LeaderboardViewEcho100(benchmark::State& state) {
    EchoRoundTrips(state, gViewRequestBytes ? gViewRequestBytes : 80, gViewReplyBytes ? gViewReplyBytes : 5000);
}
BENCHMARK(BM_LeaderboardViewEcho100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One node notification as it arrives: name, id and child range.
struct TreeNodeRow {
    char name[16];
    uint32_t id;
    uint32_t firstChild;
    uint32_t next2Last;
};

// The root F (id 1) over folders of ten leaderboards each, the last node marked last.
std::vector<TreeNodeRow> TreeNodes(uint32_t count) {
    std::vector<TreeNodeRow> nodes;
    auto add = [&](uint32_t id, uint32_t firstChild, uint32_t next2Last) {
        TreeNodeRow row{};
        std::snprintf(row.name, sizeof(row.name), id == 1 ? "F" : "n%06u", id);
        row.id = id;
        row.firstChild = firstChild;
        row.next2Last = next2Last;
        nodes.push_back(row);
    };
    const uint32_t folders = count / 11;
    add(1, 2, 2 + folders);
    for (uint32_t folder = 0; folder < folders; ++folder) {
        uint32_t first = 2 + folders + folder * 10;
        add(2 + folder, first, first + 10);
    }
    for (uint32_t id = 2 + folders; nodes.size() < count; ++id)
        add(id, 0, 0);
    return nodes;
}

// Each node reaches the tree as the proxy hands it on: one notification
// record, just filled (decoded), per node.
void BM_LeaderboardTreeLink(benchmark::State& state) {
    // The freed tree stays with the process: the pair measures linking, not the
    // kernel faulting the same pages in again after a trim.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    const std::vector<TreeNodeRow> nodes = TreeNodes(static_cast<uint32_t>(state.range(0)));
    Vexor::Stats::LeaderboardTreeNode record(Vexor::MEM_GROUP_FRAMEWORK);
    record.setRootName("F");
    runCounting(state, [&] {
        Vexor::Stats::LeaderboardTree tree("F", nullptr, Vexor::MEM_GROUP_LEADERBOARD);
        for (size_t i = 0; i < nodes.size(); ++i) {
            record.setNodeName(nodes[i].name);
            record.setNodeId(nodes[i].id);
            record.setFirstChild(nodes[i].firstChild);
            record.setNext2Last(nodes[i].next2Last);
            record.setLastNode(i + 1 == nodes.size() ? 1 : 0);
            tree.addNode(&record);
        }
        benchmark::DoNotOptimize(tree.getLeaderboardTreeTopFolder());
    });
}
BENCHMARK(BM_LeaderboardTreeLink)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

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

// A started hub (no connection) whose rooms replica holds rooms 1 to 1000 in
// one category; each iteration applies one population update naming all.
void BM_RoomsPopulationUpdate(benchmark::State& state) {
    NetConnStartup("");
    Vexor::VexorHub::InitParameters params;
    for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
        std::strcpy(field, "bench");
    params.EnableQos = false;
    Vexor::VexorHub* hub = nullptr;
    if (Vexor::VexorHub::initialize(&hub, params, &gAllocator, nullptr, nullptr) != Vexor::ERR_OK) {
        state.SkipWithError("hub did not start");
        Vexor::VexorHub::shutdown(hub);
        NetConnShutdown(0);
        return;
    }
    using namespace Vexor::Rooms;
    RoomsAPI::createAPI(hub, nullptr);
    RoomsAPI* api = static_cast<RoomsAPI*>(hub->getAPI(RoomsAPI::API_ID));
    RoomViewData view(Vexor::MEM_GROUP_FRAMEWORK);
    view.setViewId(1);
    api->onRoomViewAddedNotification(&view);
    RoomCategoryData category(Vexor::MEM_GROUP_FRAMEWORK);
    category.setCategoryId(2);
    category.setViewId(1);
    api->onRoomCategoryAddedNotification(&category);
    RoomsPopulationUpdate update(Vexor::MEM_GROUP_FRAMEWORK);
    for (uint32_t id = 1; id <= 1000; ++id) {
        RoomData room(Vexor::MEM_GROUP_FRAMEWORK);
        room.setRoomId(id);
        room.setCategoryId(2);
        api->onRoomAddedNotification(&room);
        update.getPopulation()[id] = id % 17;
    }
    uint32_t shift = 0;
    runCounting(state, [&] {
        ++shift;
        for (auto& entry : update.getPopulation())
            entry.second = entry.first + shift;
        api->onRoomPopulationChangedNotification(&update);
    });
    Vexor::VexorHub::shutdown(hub);
    NetConnShutdown(0);
}
BENCHMARK(BM_RoomsPopulationUpdate)->Unit(benchmark::kMicrosecond);

// The same 1000 pairs merged into a std::map of the same 1000 rooms.
void BM_MapPopulationMerge(benchmark::State& state) {
    std::map<uint32_t, uint32_t> populations;
    std::vector<std::pair<uint32_t, uint32_t>> update;
    for (uint32_t id = 1; id <= 1000; ++id) {
        populations[id] = 0;
        update.emplace_back(id, id % 17);
    }
    uint32_t shift = 0;
    runCounting(state, [&] {
        ++shift;
        for (auto& entry : update)
            entry.second = entry.first + shift;
        for (const auto& entry : update) {
            auto found = populations.find(entry.first);
            if (found != populations.end())
                found->second = entry.second;
        }
        benchmark::DoNotOptimize(populations);
    });
}
BENCHMARK(BM_MapPopulationMerge)->Unit(benchmark::kMicrosecond);

// A started hub (no connection) holding one joined playgroup of 64 members
// (the local user and 63 others) made from the fake service's own answers;
// each iteration decodes and applies one member-joined notification (52) for
// a 65th member and the member-removed notification (53) that takes it out
// again: the cost of one member coming and going.
void BM_PlaygroupMemberJoinLeave(benchmark::State& state) {
    NetConnStartup("");
    Vexor::VexorHub::InitParameters params;
    for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
        std::strcpy(field, "bench");
    params.EnableQos = false;
    params.MaxCachedUserCount = 128;
    Vexor::VexorHub* hub = nullptr;
    if (Vexor::VexorHub::initialize(&hub, params, &gAllocator, nullptr, nullptr) != Vexor::ERR_OK) {
        state.SkipWithError("hub did not start");
        Vexor::VexorHub::shutdown(hub);
        NetConnShutdown(0);
        return;
    }
    using namespace Vexor::Playgroups;
    PlaygroupAPI::createAPI(hub, PlaygroupAPI::PlaygroupApiParams());
    PlaygroupAPI* api = hub->getPlaygroupAPI();
    Vexor::Component* proxy = hub->getComponentManager(0)->getPlaygroupsComponent();
    vexortest::FakePlaygroups fake;
    fake.vexorIdByUserIndex[0] = 4242;
    vexortest::HeatValue info;
    info.str(0xBA1B65, "bench");
    vexortest::HeatValue request;
    request.add(0xC27CB0, info);
    vexortest::WireFrame frame;
    frame.component = 6;
    frame.command = 1;
    frame.payload = vexortest::EncodeHeat(request);
    vexortest::FakeScript made = fake.answer(frame);
    std::vector<uint8_t> reply{0};
    reply.insert(reply.end(), made.payload.begin(), made.payload.end());
    CreatePlaygroupParameters parameters("bench", 64, false);
    Vexor::JobId job = api->createPlaygroup(parameters, PlaygroupAPI::CreatePlaygroupCb());
    vexorfuzz::Reply(hub, job, reply);
    auto apply = [proxy](uint16_t notification, const std::vector<uint8_t>& bytes) {
        proxy->handleNotification(notification, bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    for (const vexortest::FakePush& push : made.pushes)
        apply(push.notificationId, push.payload);
    for (uint32_t id = 1; id < 64; ++id)
        apply(52, vexortest::FakePlaygroups::MemberJoinedPayload(1, 1000 + id, static_cast<uint8_t>(id)));
    Playgroup* playgroup = api->getPlaygroupById(1);
    if (playgroup == nullptr || playgroup->isJoining() || playgroup->getMemberCount() != 64) {
        state.SkipWithError("the playgroup was not set up");
    } else {
        const std::vector<uint8_t> joined = vexortest::FakePlaygroups::MemberJoinedPayload(1, 2000, 64);
        const std::vector<uint8_t> removed = vexortest::FakePlaygroups::MemberRemovedPayload(1, 2000, 0);
        // The first 65th member grows what the playgroup reserved for 64
        // members: once, not a cost of each member coming and going.
        apply(52, joined);
        apply(53, removed);
        runCounting(state, [&] {
            apply(52, joined);
            apply(53, removed);
        });
        if (playgroup->getMemberCount() != 64)
            state.SkipWithError("a member was not removed");
    }
    Vexor::VexorHub::shutdown(hub);
    NetConnShutdown(0);
}
BENCHMARK(BM_PlaygroupMemberJoinLeave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

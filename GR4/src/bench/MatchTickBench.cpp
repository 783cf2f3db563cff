// The host's tick of a 10-player match: a host and nine clients on loopback
// in one process, every player moving. Timed: the host's match tick
// (movement records out, HUD info and player tags) and the network dispatch
// that follows (the clients' movement records in, checked and relayed by the
// host). The clients' own ticks run untimed; "match_tick_us" is the tick of
// all ten devices with their dispatch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "com/comMatchMaking.h"
#include "gui/CSettings.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/Clock.h"
#include "krt/time/KernelQueueManager.h"
#include "tests/TestProbes.h"
#include "scene/multiplayer/tests/RecordingMatchWorld.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

using TName = krt::HashString<krt::CHStrMgrNS>;
constexpr int kPlayers = 10;

struct TDevice {
    TDevice(const comGameSession& game, const uint32_t* ticks)
        : session(game), settings(TName("option")), config(nullptr, game, &settings), world(&config, ticks) {
        GPosQuat<float> far;
        far.mPos = GVec3<float>(50.0f, 0.0f, 0.0f);
        world.mAreas = {GPosQuat<float>(), far};
    }
    comGameSession session;
    gui::CSettings settings;
    CMatchConfig config;
    gr4test::RecordingMatchWorld world;
    CLevelMultiplayer match;
};

// The engine's clock runs by hand, one millisecond per dispatch: every task
// runs once and no pass waits out the queue manager's time budget.
uint64_t gNanos = 5000000000u;
uint64_t ReadNanos() { return gNanos; }
void Update() {
    gNanos += 1000000u;
    krt::QueueManagerUpdate();
}

void BM_MatchOnTick10Players(benchmark::State& state) {
    static bool started = [] {
        krt::CHStrMgr::Holder().Init();
        krt::time::SetClockSource(&ReadNanos);
        krt::QueueManagerInit();
        krt::NetCoreInit();
        return true;
    }();
    (void)started;
    comMatchMaking none;
    comGameSession server;
    if (!comGameSession_CreateLocalServer(&server, none, "Bench", kPlayers, 0, "Host",
                                          comGameSession::TResultListener())) {
        state.SkipWithError("no host");
        return;
    }
    for (int frame = 0; frame < 100000 && server.State() != comGameSession::eStateConnected; ++frame) Update();
    std::vector<comGameSession> clients(kPlayers - 1);
    comServerAddr address;
    address.Set("127.0.0.1", server.Get()->Connection().Port(), krtNetConnectionIdInvalid);
    for (size_t index = 0; index < clients.size(); ++index) {
        const std::string name = "Client" + std::to_string(index);
        comGameSession_CreateLocalClient(&clients[index], &address, server.ServiceId(), name.c_str(),
                                         comGameSession::TResultListener());
    }
    auto allListed = [&] {
        if (server.Players().size() != size_t(kPlayers)) return false;
        for (comGameSession& client : clients) {
            if (!client.IsOk() || client.Players().size() != size_t(kPlayers)) return false;
        }
        return true;
    };
    for (int frame = 0; frame < 1000000 && !allListed(); ++frame) Update();
    if (!allListed()) {
        state.SkipWithError("the clients did not join");
        return;
    }
    uint32_t ticks = 1;
    std::vector<std::unique_ptr<TDevice>> devices;
    devices.emplace_back(new TDevice(server, &ticks));
    for (comGameSession& client : clients) devices.emplace_back(new TDevice(client, &ticks));
    for (auto& device : devices) {
        device->config.FillInitialPlayersList();
        device->match.Init(device->session, &device->world);
        device->match.NotifyLevelLoaded();
    }
    auto allCreated = [&] {
        for (auto& device : devices) {
            if (CLevelMultiplayerProbe(device->match).GetPlayers().size() != size_t(kPlayers)) return false;
        }
        return true;
    };
    for (int frame = 0; frame < 1000000 && !allCreated(); ++frame) {
        for (auto& device : devices) device->match.OnTick();
        Update();
    }
    if (!allCreated()) {
        state.SkipWithError("the players were not created");
        return;
    }
    // Each player walks from where he spawned, within his run speed: the
    // host takes and relays every move.
    std::vector<GVec3<float>> spawns;
    for (auto& device : devices) {
        const TMatchPlayer* own = device->match.GetMyPlayerInfo();
        spawns.push_back(device->world.mEntities[own->entity].info.pose.mPos);
    }
    float step = 0.0f;
    auto move = [&](size_t index) {
        TDevice& device = *devices[index];
        const TMatchPlayer* own = device.match.GetMyPlayerInfo();
        gr4test::RecordedEntity& entity = device.world.mEntities[own->entity];
        entity.info.speed = 1.0f;
        entity.info.pose.mPos.x = spawns[index].x + step;
        entity.info.pose.mPos.y = spawns[index].y + step * 0.5f;
    };
    for (auto _ : state) {
        state.PauseTiming();
        ++ticks;
        step += 0.05f;
        for (size_t index = 1; index < devices.size(); ++index) {
            move(index);
            devices[index]->match.OnTick();
        }
        move(0);
        state.ResumeTiming();
        devices[0]->match.OnTick();
        Update();
    }
    // The whole match's tick, for the record.
    const int matchTicks = 300;
    const auto begin = std::chrono::steady_clock::now();
    for (int tick = 0; tick < matchTicks; ++tick) {
        ++ticks;
        step += 0.05f;
        for (size_t index = 0; index < devices.size(); ++index) {
            move(index);
            devices[index]->match.OnTick();
        }
        Update();
    }
    const double elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
    state.counters["match_tick_us"] = elapsed / matchTicks;
    state.counters["players"] = kPlayers;
    if (CLevelMultiplayerProbe(devices[0]->match).GetRefusedCount() != 0) {
        state.SkipWithError("the host refused moves: not the path measured");
    }
    for (auto& device : devices) device->match.End();
    devices.clear();
    clients.clear();
    server = comGameSession();
    for (int frame = 0; frame < 100; ++frame) Update();
}
BENCHMARK(BM_MatchOnTick10Players)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A createGame round trip through the game-manager proxy, the connection and
// the loopback fake server (the reply and the NotifyJoinGame it pushes),
// against a bare loopback echo of frames of the same sizes.
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/vexorhub.h"
#include "gamemanager.h"
#include "gamemanagercomponent.h"
#include "online/FakeGameManager.h"
#include "online/FakeOnlineServer.h"

#include "BenchAllocations.h"
#include "BenchLoopback.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstdint>
#include <functional>

namespace {

using Vexor::GameManager::CreateGameRequest;
using Vexor::GameManager::CreateGameResponse;

struct Created {
    uint64_t replies = 0;
    uint32_t lastGameId = 0;
    void onCreated(const CreateGameResponse* response, Vexor::VexorError error, Vexor::JobId, int) {
        ++replies;
        lastGameId = error == Vexor::ERR_OK && response != nullptr ? response->getGameId() : 0;
    }
};

// The sizes of one exchange, for the echo of the same frames.
size_t gCreateRequestBytes = 0;
size_t gCreateReplyBytes = 0;

void CreateRoundTrips(benchmark::State& state, LoopbackOnline& online, vexortest::FakeGameManager& games) {
    Vexor::VexorHub* hub = online.hub;
    auto passUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 200000 && !done(); ++i)
            online.pass();
        return done();
    };
    Vexor::GameManager::GameManager::createComponent(hub);
    online.connect();
    if (!passUntil([&] { return hub->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; })) {
        state.SkipWithError("no connection");
        return;
    }
    auto* proxy = static_cast<Vexor::GameManager::GameManager*>(hub->getComponentManager(0)->getGameManager());
    CreateGameRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    request.setGameName("bench");
    request.setNetworkTopology(130);  // a full peer mesh
    request.setMaxPlayerCapacity(8);
    request.setGameProtocolVersionString("match_any_protocol");
    Created created;
    const Vexor::RpcJob1<CreateGameResponse, void, int>::FunctorType callback(&created, &Created::onCreated);
    for (auto _ : state) {
        const uint64_t before = created.replies;
        proxy->createGame<int>(request, callback, 0);
        passUntil([&] { return created.replies != before; });
        online.server.clearRequests();
        games.games.clear();
    }
    if (created.lastGameId == 0)
        state.SkipWithError("no game was created");
    // One more exchange, recorded, to size the echo: the request, the reply and its push.
    proxy->createGame<int>(request, callback, 0);
    passUntil([&] { return !online.server.requests().empty(); });
    if (!online.server.requests().empty()) {
        gCreateRequestBytes = 12 + online.server.requests()[0].payload.size();
        const vexortest::FakeScript answer = games.answer(online.server.requests()[0]);
        gCreateReplyBytes = 12 + answer.payload.size();
        for (const vexortest::FakePush& push : answer.pushes)
            gCreateReplyBytes += 12 + push.payload.size();
    }
}

void BM_CreateGameRoundTrip(benchmark::State& state) {
    NetConnStartup("");
    {
        vexortest::FakeGameManager games;
        LoopbackOnline online(&gAllocator);
        online.server.serveUtil();
        games.serve(online.server);
        if (online.hub == nullptr)
            state.SkipWithError("hub did not start");
        else
            CreateRoundTrips(state, online, games);
    }
    NetConnShutdown(0);
}
BENCHMARK(BM_CreateGameRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The create's request and reply frames (as BM_CreateGameRoundTrip measured them) over the bare loopback echo.
void BM_CreateGameEcho(benchmark::State& state) {
    EchoRoundTrips(state, gCreateRequestBytes ? gCreateRequestBytes : 200, gCreateReplyBytes ? gCreateReplyBytes : 900);
}
BENCHMARK(BM_CreateGameEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

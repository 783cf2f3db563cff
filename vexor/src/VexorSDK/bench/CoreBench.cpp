// The job scheduler against a std::multimap timer queue, request/reply
// round trips (a small request, and an authentication login answered with
// two personas) through the proxy, the connection and the loopback fake
// server against a bare loopback echo of the same bytes, and one hub idle
// with the scheduler and 8 idlers against the 9 virtual calls it makes.
#include "BenchLoopback.h"
#include "BenchMallocAllocator.h"
#include "authenticationcomponent.h"
#include "example.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/vexorconnection.h"
#include "VexorSDK/vexorhub.h"
#include "online/FakeAuthentication.h"
#include "online/FakeOnlineServer.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Pairs SDK workloads with plain baselines that handle the same job count, byte counts or idle
// calls, so the difference shows what the SDK adds. The benchmarks that run SDK objects in their
// loop install gAllocator before building them. Scheduler and hub timings run on the fixed clock
// gBenchNow, while the network ones use the real tick and turn both the fake server and the hub
// from their own loop until a callback counts a reply. BM_LoginRoundTrip leaves its frame sizes in
// two globals for BM_LoginLoopbackEcho, so it has to run first for the echo to use measured sizes.
BenchMallocAllocator gAllocator;

// Nothing advances this value. Jobs scheduled at 1000 with delays of 1 to 60000 fall due between
// 1001 and 61000, which both queue benchmarks rely on for their drain limit.
uint32_t gBenchNow = 1000;
uint32_t BenchTick(void*) { return gBenchNow; }

// The counter is borrowed, so it must outlive the scheduler that runs the job; the benchmark
// declares it outside the loop for that reason.
struct CountingJob : Vexor::Job {
    explicit CountingJob(uint64_t* counter) : mCounter(counter) {}
    void execute() override { ++*mCounter; }
    uint64_t* mCounter;
};

// Also the factor in SetItemsProcessed of both queue benchmarks, which makes their rates jobs per
// second.
const int kDelayedJobs = 10000;

// The fixed seed gives both queue benchmarks the same delays in the same order. The modulo yields
// 0 to 59999 and the added 1 shifts that to 1 to 60000, so no job is due at once.
std::vector<uint32_t> Delays() {
    std::mt19937 random(7);
    std::vector<uint32_t> delays(kDelayedJobs);
    for (uint32_t& delay : delays)
        delay = 1 + random() % 60000;
    return delays;
}

// Building the scheduler, filling it, draining it and destroying it all fall inside the timed
// loop, as they do for the multimap.
void BM_SchedulerDelayedJobs(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gAllocator);
    NetTickSetSource(&BenchTick, nullptr);
    std::vector<uint32_t> delays = Delays();
    uint64_t ran = 0;
    for (auto _ : state) {
        Vexor::JobScheduler scheduler(Vexor::MEM_GROUP_FRAMEWORK);
        for (uint32_t delay : delays)
            scheduler.scheduleJob(Vexor::newJob<CountingJob>("bench", &ran), nullptr, delay);
        // One call at 61001 is past the latest possible due time of 61000, so no second idle is
        // needed to reach the longest delay.
        scheduler.idle(gBenchNow + 60001, 0);
    }
    // The fixed source has to go before other benchmarks run in this process: the round trips pass
    // NetTick() to the idlers and need a clock that moves.
    NetTickSetSource(nullptr, nullptr);
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kDelayedJobs);
}
BENCHMARK(BM_SchedulerDelayedJobs);

// Entries are keyed by absolute due time, and equal keys keep their insertion order. It reads
// gBenchNow directly, so no tick source is installed.
void BM_MultimapDelayedJobs(benchmark::State& state) {
    std::vector<uint32_t> delays = Delays();
    uint64_t ran = 0;
    for (auto _ : state) {
        std::multimap<uint32_t, std::function<void()>> queue;
        for (uint32_t delay : delays)
            queue.emplace(gBenchNow + delay, [&ran] { ++ran; });
        // The empty test comes first because begin() of an empty map must not be dereferenced. The
        // bound of 61001 exceeds every key, so the loop ends by emptying the queue.
        while (!queue.empty() && queue.begin()->first < gBenchNow + 60001) {
            // Called before the erase, since the function object lives in the node being erased.
            queue.begin()->second();
            queue.erase(queue.begin());
        }
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kDelayedJobs);
}
BENCHMARK(BM_MultimapDelayedJobs);

struct RoundTrip {
    void onConnect(Vexor::VexorError error) { connected = error == Vexor::ERR_OK; }
    void onDisconnect(Vexor::VexorError) {}
    void onPoke(const Vexor::Example::PokeResponse*, const Vexor::Example::PokeError*, Vexor::VexorError,
                Vexor::JobId) {
        // Counts errors as well as responses, so a failed call also ends the wait in the benchmark
        // loop.
        ++replies;
    }
    bool connected = false;
    uint64_t replies = 0;
};

void QuietLog(const char*, void*) {}

// Encodes the reply once with the SDK's own encoder. The bytes between data() and tail() are
// copied out because the block is on the stack. The fake server sends this payload and the echo
// takes its size from it.
std::vector<uint8_t> PokeReplyPayload() {
    Vexor::Example::PokeResponse response(Vexor::MEM_GROUP_FRAMEWORK);
    response.setNumber(42);
    response.setText("pong");
    uint8_t block[256];
    Vexor::RawBuffer buffer(block, sizeof(block));
    Vexor::HeatEncoder encoder;
    encoder.encode(&buffer, &response);
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

void BM_FakeServerRoundTrip(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gAllocator);
    Vexor::Debug::SetLoggingHook(&QuietLog, nullptr);
    SocketCreate(0);
    {
        // The inner scope destroys connection, hub and server before SocketDestroy takes the
        // socket layer down.
        vexortest::FakeOnlineServer server;
        vexortest::FakeScript script;
        script.payload = PokeReplyPayload();
        // The 3 is the same number getComponent takes below to find the example component; the two
        // must agree for poke to be answered.
        server.script(3, 1, script);
        Vexor::VexorHub hub(1);
        Vexor::VexorConnection connection(hub, 0, 0, 0, 0);
        Vexor::Example::ExampleComponent::createComponent(connection.getComponentManager(0));
        auto* example =
            static_cast<Vexor::Example::ExampleComponent*>(connection.getComponentManager(0)->getComponent(3));
        RoundTrip trip;
        // One turn of both ends: the server handles what has arrived, then the hub's idlers run.
        // Nothing else in this function drives either side, so every wait repeats it.
        auto pass = [&] {
            server.pump(0);
            hub.getIdlerDispatcher().dispatch(&Vexor::Idler::idle, NetTick(), 0u);
        };
        connection.connect("127.0.0.1", server.port(), false,
                           Vexor::VexorConnection::ConnectionFunctor(&trip, &RoundTrip::onConnect),
                           Vexor::VexorConnection::ConnectionFunctor(&trip, &RoundTrip::onDisconnect));
        // Connecting finishes in a later pass, so this waits until both the client callback and
        // the server have seen it. The cap keeps a failed connect from hanging the run.
        for (int i = 0; i < 100000 && !(trip.connected && server.hasClient()); ++i)
            pass();
        Vexor::Example::PokeRequest request(Vexor::MEM_GROUP_FRAMEWORK);
        request.setNumber(41);
        for (auto _ : state) {
            // Taken before the call so that exactly one request is in flight: with 5 replies
            // counted, the iteration ends when the count leaves 5.
            uint64_t before = trip.replies;
            example->poke(request, Vexor::Example::ExampleComponent::PokeCb(&trip, &RoundTrip::onPoke));
            for (int i = 0; i < 100000 && trip.replies == before; ++i)
                pass();
        }
        state.SetItemsProcessed(static_cast<int64_t>(trip.replies));
        // Disconnects while trip still exists. Locals are destroyed in reverse order, so trip goes
        // before the connection whose callbacks point at it.
        connection.disconnect();
    }
    SocketDestroy(0);
    Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
}
// Wall time is used because a round trip includes waiting that CPU time would not show.
BENCHMARK(BM_FakeServerRoundTrip)->UseRealTime();

// The same request and reply bytes as BM_FakeServerRoundTrip.
void BM_LoopbackEchoRoundTrip(benchmark::State& state) {
    EchoRoundTrips(state, 12 + 30, 12 + PokeReplyPayload().size());
}
BENCHMARK(BM_LoopbackEchoRoundTrip)->UseRealTime();

struct LoginTrip {
    void onConnect(Vexor::VexorError error) { connected = error == Vexor::ERR_OK; }
    void onDisconnect(Vexor::VexorError) {}
    void onLogin(const Vexor::Authentication::LoginResponse* reply, const Vexor::Authentication::CreateAccountResponse*,
                 Vexor::VexorError, Vexor::JobId) {
        // A null reply gives 0 personas, which the check after the loop turns into a skipped
        // benchmark.
        personas = reply ? reply->getPersonaDetailsList().size() : 0;
        ++replies;
    }
    bool connected = false;
    uint64_t replies = 0;
    size_t personas = 0;
};

// Sizes of the last login exchange, for the echo of the same bytes.
size_t gLoginRequestBytes = 0;
// Zero means not measured yet, and the echo then falls back to fixed sizes.
size_t gLoginReplyBytes = 0;

// An authentication login answered with two personas: proxy, connection and
// fake server (which checks the password and issues a token each time).
void BM_LoginRoundTrip(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gAllocator);
    Vexor::Debug::SetLoggingHook(&QuietLog, nullptr);
    SocketCreate(0);
    {
        vexortest::FakeOnlineServer server;
        vexortest::FakeAuthentication authentication;
        vexortest::FakeAccount account;
        // Email and password must match the request built below, or the login is refused and the
        // persona check fails.
        account.email = "player@example.test";
        account.password = "correct horse battery";
        account.userId = 0x100000001ll;
        account.personas = {{"Vandrel", 0x200000002ll, 1300000000}, {"Second", 0x200000003ll, 0}};
        authentication.accounts.push_back(account);
        server.serveAuthentication(&authentication);
        Vexor::VexorHub hub(1);
        Vexor::VexorConnection connection(hub, 0, 0, 0, 0);
        Vexor::ComponentManager* manager = connection.getComponentManager(0);
        Vexor::Authentication::AuthenticationComponent::createComponent(manager);
        auto* auth = static_cast<Vexor::Authentication::AuthenticationComponent*>(manager->getAuthenticationComponent());
        LoginTrip trip;
        auto pass = [&] {
            server.pump(0);
            hub.getIdlerDispatcher().dispatch(&Vexor::Idler::idle, NetTick(), 0u);
        };
        connection.connect("127.0.0.1", server.port(), false,
                           Vexor::VexorConnection::ConnectionFunctor(&trip, &LoginTrip::onConnect),
                           Vexor::VexorConnection::ConnectionFunctor(&trip, &LoginTrip::onDisconnect));
        for (int i = 0; i < 100000 && !(trip.connected && server.hasClient()); ++i)
            pass();
        Vexor::Authentication::LoginRequest request(Vexor::MEM_GROUP_FRAMEWORK);
        request.setEmail("player@example.test");
        request.setPassword("correct horse battery");
        request.setTokenType(Vexor::Authentication::UNKNOWN);
        for (auto _ : state) {
            uint64_t before = trip.replies;
            auth->login(request, Vexor::Authentication::AuthenticationComponent::LoginCb(&trip, &LoginTrip::onLogin));
            for (int i = 0; i < 100000 && trip.replies == before; ++i)
                pass();
            // Keeps the recorded requests from piling up, and leaves the list empty so that the
            // extra login after the loop is found at index 0.
            server.clearRequests();
        }
        if (trip.personas != 2)
            state.SkipWithError("the login reply did not carry two personas");
        state.SetItemsProcessed(static_cast<int64_t>(trip.replies));
        // One more exchange, recorded, to size the echo.
        auth->login(request, Vexor::Authentication::AuthenticationComponent::LoginCb(&trip, &LoginTrip::onLogin));
        // Waits for the server to record the request, not for the reply; the reply's size is
        // worked out by calling answer() on the recorded request.
        for (int i = 0; i < 100000 && server.requests().empty(); ++i)
            pass();
        if (!server.requests().empty()) {
            gLoginRequestBytes = 12 + server.requests()[0].payload.size();
            gLoginReplyBytes = 12 + authentication.answer(server.requests()[0]).payload.size();
        }
        connection.disconnect();
    }
    SocketDestroy(0);
    Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
}
BENCHMARK(BM_LoginRoundTrip)->UseRealTime();

// The login's request and reply sizes (as BM_LoginRoundTrip measured them)
// over the bare loopback echo.
void BM_LoginLoopbackEcho(benchmark::State& state) {
    // The fallbacks of 120 and 240 bytes apply when a filter runs this benchmark without the login
    // one.
    EchoRoundTrips(state, gLoginRequestBytes ? gLoginRequestBytes : 120, gLoginReplyBytes ? gLoginReplyBytes : 240);
}
BENCHMARK(BM_LoginLoopbackEcho)->UseRealTime();

struct NoopIdler : Vexor::Idler {
    void idle(uint32_t now, uint32_t) override { benchmark::DoNotOptimize(now); }
};

void BM_HubIdleEightIdlers(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gAllocator);
    NetTickSetSource(&BenchTick, nullptr);
    Vexor::VexorHub hub(1);
    NoopIdler idlers[8];
    for (NoopIdler& idler : idlers)
        hub.addIdler(&idler);
    for (auto _ : state)
        hub.idle();
    NetTickSetSource(nullptr, nullptr);
}
BENCHMARK(BM_HubIdleEightIdlers);

// The floor: the scheduler's empty idle and 8 idlers called directly.
void BM_NineVirtualIdles(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gAllocator);
    Vexor::JobScheduler scheduler(Vexor::MEM_GROUP_FRAMEWORK);
    NoopIdler idlers[8];
    // The scheduler takes slot 0 and the loop fills slots 1 to 8. Calling through Idler pointers
    // makes each call go through virtual dispatch.
    Vexor::Idler* all[9] = {&scheduler};
    for (int i = 0; i < 8; ++i)
        all[i + 1] = &idlers[i];
    for (auto _ : state) {
        for (Vexor::Idler* idler : all)
            idler->idle(gBenchNow, 0);
        // Makes the compiler treat memory as read and written here, so stores made by the idle
        // calls are not dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NineVirtualIdles);

}  // namespace

BENCHMARK_MAIN();

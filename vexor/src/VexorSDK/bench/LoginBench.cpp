// The hub's idle with 100 pending scheduler jobs against the same idle
// calls made directly; the user cache's getUserById at 32, 256 and 1024
// users against std::unordered_map; and the hub idle passes a login takes
// from `login` to AUTHENTICATED on loopback (reported as a counter); the
// terms state's 1 MiB download against libcurl fetching the same URL,
// blocking and pumped by a polling host loop.
#include "BenchLoopback.h"
#include "BenchMallocAllocator.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"
#include "online/FakeAuthentication.h"
#include "online/FakeOnlineServer.h"
#include "http/CScriptedHttpServer.h"

#include <curl/curl.h>

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

BenchMallocAllocator gLoginAllocator;

uint32_t gLoginBenchNow = 1000;
uint32_t LoginBenchTick(void*) { return gLoginBenchNow; }

struct PendingJob : Vexor::Job {
    void execute() override {}
};

const int kPendingJobs = 100;
const uint32_t kFarAwayMs = 3600000;

void BM_HubIdlePendingJobs(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gLoginAllocator);
    NetTickSetSource(&LoginBenchTick, nullptr);
    {
        Vexor::VexorHub hub(1);
        for (int i = 0; i < kPendingJobs; ++i)
            hub.getScheduler()->scheduleJob(Vexor::newJob<PendingJob>("bench"), nullptr, kFarAwayMs);
        for (auto _ : state)
            hub.idle();
    }
    NetTickSetSource(nullptr, nullptr);
}
BENCHMARK(BM_HubIdlePendingJobs);

// The floor: the scheduler's idle with the same pending jobs, called directly.
void BM_SchedulerIdlePendingJobsDirect(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gLoginAllocator);
    NetTickSetSource(&LoginBenchTick, nullptr);
    {
        Vexor::JobScheduler scheduler(Vexor::MEM_GROUP_FRAMEWORK);
        for (int i = 0; i < kPendingJobs; ++i)
            scheduler.scheduleJob(Vexor::newJob<PendingJob>("bench"), nullptr, kFarAwayMs);
        for (auto _ : state) {
            scheduler.idle(gLoginBenchNow, 0);
            benchmark::ClobberMemory();
        }
    }
    NetTickSetSource(nullptr, nullptr);
}
BENCHMARK(BM_SchedulerIdlePendingJobsDirect);

std::vector<uint32_t> UserIds(int count) {
    std::mt19937 random(11);
    std::vector<uint32_t> ids;
    while (static_cast<int>(ids.size()) < count) {
        uint32_t id = 1 + random() % 100000000u;
        ids.push_back(id);
    }
    return ids;
}

void BM_UserCacheGetUserById(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gLoginAllocator);
    const int count = static_cast<int>(state.range(0));
    Vexor::VexorHub::InitParameters params;
    params.UserCount = 1;
    params.MaxCachedUserCount = static_cast<uint32_t>(count);
    Vexor::VexorHub hub(params, Vexor::MEM_GROUP_FRAMEWORK);
    {
        Vexor::UserManager::UserManager users(&hub, Vexor::MEM_GROUP_FRAMEWORK);
        const std::vector<uint32_t> ids = UserIds(count);
        for (uint32_t id : ids)
            users.acquireUser(id, "", 0, 0, 0, "", Vexor::UserManager::User::HOLD_REFERENCE);
        size_t next = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(users.getUserById(ids[next]));
            next = next + 1 == ids.size() ? 0 : next + 1;
        }
        for (uint32_t id : ids)
            users.releaseUser(users.getUserById(id));
    }
}
BENCHMARK(BM_UserCacheGetUserById)->Arg(32)->Arg(256)->Arg(1024);

void BM_UnorderedMapFind(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<uint32_t> ids = UserIds(count);
    std::vector<int> values(ids.size());
    std::unordered_map<uint32_t, int*> map;
    for (size_t i = 0; i < ids.size(); ++i)
        map[ids[i]] = &values[i];
    size_t next = 0;
    for (auto _ : state) {
        auto found = map.find(ids[next]);
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_UnorderedMapFind)->Arg(32)->Arg(256)->Arg(1024);

// The login rounds of BM_LoginIdlePasses on a started hub.
void LoginIdlePasses(benchmark::State& state, LoopbackOnline& online) {
    Vexor::VexorHub* hub = online.hub;
    auto passUntil = [&](Vexor::VexorStateProvider::VexorState wanted, int64_t& passes) {
        for (passes = 0; passes < 200000 && hub->getUserState(0) != wanted; ++passes) {
            online.pass();
            std::this_thread::yield();
        }
        return hub->getUserState(0) == wanted;
    };
    online.connect();
    int64_t passes = 0;
    if (!passUntil(Vexor::VexorStateProvider::CONNECTED, passes))
        state.SkipWithError("no connection");
    Vexor::LoginManager::LoginManager* login = hub->getLoginManager(0);
    int64_t totalPasses = 0;
    int64_t logins = 0;
    for (auto _ : state) {
        login->startLoginProcess();
        for (int i = 0; i < 4; ++i)
            online.pass();
        login->login("player@example.test", "secret-password", nullptr, Vexor::Authentication::UNKNOWN);
        int64_t toPersona = 0;
        for (; toPersona < 200000 && login->getStateMachine() != nullptr && login->getPersonaId() == 0 &&
               hub->getUserState(0) == Vexor::VexorStateProvider::AUTHENTICATE_TRANSITION &&
               login->getLoginData()->getPersonaDetailsList().size() == 0;
             ++toPersona) {
            online.pass();
            std::this_thread::yield();
        }
        login->loginPersona("Vandrel");
        if (!passUntil(Vexor::VexorStateProvider::AUTHENTICATED, passes)) {
            state.SkipWithError("no login");
            break;
        }
        totalPasses += toPersona + passes;
        ++logins;
        login->logout();
        passUntil(Vexor::VexorStateProvider::CONNECTED, passes);
    }
    state.counters["idle_passes"] = logins ? static_cast<double>(totalPasses) / static_cast<double>(logins) : 0.0;
}

// Hub idle passes (each pumping the fake servers) from `login` at the
// prompt to AUTHENTICATED: login, loginPersona and postAuth answered, the
// user's extended data received.
void BM_LoginIdlePasses(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gLoginAllocator);
    NetConnStartup("");
    vexortest::FakeAuthentication authentication;
    vexortest::FakeAccount account;
    account.email = "player@example.test";
    account.password = "secret-password";
    account.vexorId = 4242;
    account.userId = 1;
    account.personas = {{"Vandrel", 2, 0}};
    authentication.accounts.push_back(account);
    {
        LoopbackOnline online(&gLoginAllocator);
        online.server.serveAuthentication(&authentication);
        online.server.serveUtil();
        if (online.hub == nullptr) {
            state.SkipWithError("hub did not start");
        } else {
            LoginIdlePasses(state, online);
        }
    }
    NetConnShutdown(0);
}
BENCHMARK(BM_LoginIdlePasses)->UseRealTime()->Iterations(20);

const size_t kTermsBytes = 1024 * 1024;

vexortest::CScriptedHttpServer* StartTermsServer(const std::string& body) {
    auto* server = new vexortest::CScriptedHttpServer();
    server->SetHandler([&body](const vexortest::THttpRequest&) {
        return vexortest::THttpReply::Make(200, "text/plain", body);
    });
    server->Start();
    return server;
}

// The terms state's whole download of a 1 MiB text (new connection, blocks
// of 50000 bytes, one assembled text), driven by the hub's idle.
void BM_TermsDownload(benchmark::State& state) {
    Vexor::Allocator::setAllocator(&gLoginAllocator);
    NetConnStartup("");
    const std::string body(kTermsBytes, 't');
    std::unique_ptr<vexortest::CScriptedHttpServer> http(StartTermsServer(body));
    Vexor::VexorHub* hub = StartBenchHub(&gLoginAllocator, 1);
    if (hub == nullptr) {
        state.SkipWithError("hub did not start");
        NetConnShutdown(0);
        return;
    }
    Vexor::LoginManager::LoginManager* login = hub->getLoginManager(0);
    Vexor::LoginManager::LoginData* data = login->getLoginData();
    const std::string host = "127.0.0.1:" + std::to_string(http->Port());
    auto* terms = static_cast<Vexor::LoginManager::LoginStateDisplayTos*>(
        login->getStateMachine()->getStateById(Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS));
    for (auto _ : state) {
        data->setTosHost(host.c_str());
        data->setTosVersion("/tos.txt");
        login->getStateMachine()->changeState(Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS,
                                              Vexor::LoginManager::LOGIN_STATE_ACCOUNT_CREATION, -1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The host's loop yields between idles, as a game's frame would, so
        // the loopback server's thread is not starved by a spinning client.
        while (terms->isDownloading() && std::chrono::steady_clock::now() < deadline) {
            hub->idle();
            std::this_thread::yield();
        }
        if (data->getTermsOfService() == nullptr || std::strlen(data->getTermsOfService()) != kTermsBytes) {
            state.SkipWithError("download failed");
            break;
        }
        data->freeTosTexts();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTermsBytes));
    Vexor::VexorHub::shutdown(hub);
    http->Stop();
    NetConnShutdown(0);
}
BENCHMARK(BM_TermsDownload)->UseRealTime();

size_t TermsCurlWrite(char* bytes, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(bytes, size * count);
    return size * count;
}

// The multi interface pumped by a host loop that yields between pumps and
// never waits in poll, as the hub pumps the terms state.
bool CurlPolledPerform(CURLM* multi, CURL* curl) {
    curl_multi_add_handle(multi, curl);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int running = 1;
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        curl_multi_perform(multi, &running);
        std::this_thread::yield();
    }
    int queued = 0;
    CURLMsg* done = curl_multi_info_read(multi, &queued);
    const bool fetched = done != nullptr && done->msg == CURLMSG_DONE && done->data.result == CURLE_OK;
    curl_multi_remove_handle(multi, curl);
    return fetched;
}

// The same URL fetched by libcurl into a fresh string of the body's size
// each time, as the terms state builds a fresh text of exactly that size;
// polled by the same host loop as the hub (the goal's anchor: a game embeds
// libcurl's multi interface in its frame loop so), or blocking in
// curl_easy_perform (reported). The anchor was the blocking call, which
// sleeps in poll until its socket is ready while the hub, pumped, yields
// between idles: on a busy machine a yield can cost a time slice, and the
// ratio moved with the load.
void CurlTermsFetch(benchmark::State& state, bool polled) {
    const std::string body(kTermsBytes, 't');
    std::unique_ptr<vexortest::CScriptedHttpServer> http(StartTermsServer(body));
    const std::string url = http->BaseUrl() + "/tos.txt";
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TermsCurlWrite);
    for (auto _ : state) {
        std::string text;
        text.reserve(kTermsBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
        const bool fetched = polled ? CurlPolledPerform(multi, curl) : curl_easy_perform(curl) == CURLE_OK;
        if (!fetched || text.size() != kTermsBytes) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTermsBytes));
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
    http->Stop();
}

void BM_CurlTermsGet(benchmark::State& state) { CurlTermsFetch(state, false); }
BENCHMARK(BM_CurlTermsGet)->UseRealTime();

void BM_CurlTermsPolled(benchmark::State& state) { CurlTermsFetch(state, true); }
BENCHMARK(BM_CurlTermsPolled)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

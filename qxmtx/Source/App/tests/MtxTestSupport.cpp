/*
 * Puts a test in charge of what the module takes from its surroundings: time, free space, network
 * class, folders, bundle keys and server. SetUp installs the replacements and registers
 * RecordEvent, which fills the shared list that EventsOf searches; TearDown takes them out again.
 * StartServer has to run before the module's first call, while routes may change at any time under
 * a mutex. Engine time stands still until Tick or AdvanceSeconds adds to gFakeNanoseconds, and
 * PumpUntil alternates socket waits with ticks so that requests and the controller both progress.
 */
#include "MtxTestSupport.h"

#include <cstdio>

#include "QXMTX_UrlConnection.h"
#include "TestPaths.h"
#include "krt/time/CScheduler.h"
#include "krt/time/Clock.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"

namespace mtxtest {

uint64_t gFakeNanoseconds = 0;
// Separate from the engine clock: neither Tick nor AdvanceSeconds moves it.
int64_t gFakeWallClock = 1700000000;  // 2023-11-14 22:13:20 UTC

namespace {
uint64_t FakeClock() { return gFakeNanoseconds; }
int64_t FakeWallClock() { return gFakeWallClock; }
// The value is 17179869184, which doesn't fit in 32 bits, so the literal has to be 64 bits wide
// before the shift.
uint64_t PlentyOfSpace() { return 1ull << 34; }
const char* WifiClass() { return "W"; }
}  // namespace

// An empty result can mean that the pipe failed to open, that the script failed or that it printed
// nothing, as the exit status is not looked at.
std::string RunPython(const std::string& script) {
    FILE* pipe = popen((std::string(VDL_PYTHON3) + " -c '" + script + "'").c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t got;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return output;
}

std::vector<TEvent>& Events() {
    // A local static is built at its first use, so the list is ready whichever source file asks
    // first. The reference lets callers clear it.
    static std::vector<TEvent> events;
    return events;
}

bool IsTextEvent(MTX_EventID event) {
    switch (event) {
        // These ids carry data that is not a string. An id missing from this list is read up to a
        // zero byte by RecordEvent, so a new event with other data must be added here.
        case 1: case 13: case 21: case 25: case 27: case 33: case 42: case 43: case 46: case 48: case 49:
            return false;
        default:
            return true;
    }
}

void RecordEvent(MTX_EventID event, int32_t requestId, const void* data) {
    // hasData tells an event without data from one with an empty text or with data that isn't
    // text; text is empty in all three.
    TEvent entry{event, requestId, std::string(), data != nullptr};
    if (data != nullptr && IsTextEvent(event)) {
        entry.text = static_cast<const char*>(data);
    }
    Events().push_back(entry);
}

void MtxTest::SetUp() {
    Events().clear();
    // Resetting comes before the replacements are installed, so nothing left by an earlier test
    // carries over into this one.
    qxmtx::host::Reset();
    vdl::sal::host::SetAppFolders(mDocuments.Path().c_str(), mDocuments.Path().c_str());
    vdl::sal::CHostSettings::Get().Clear();
    gFakeNanoseconds = 1000000000ull;
    vdl::krt::time::SetClockSource(FakeClock);
    qxmtx::host::SetWallClock(FakeWallClock);
    qxmtx::host::SetFreeSpaceQuery(PlentyOfSpace);
    qxmtx::host::SetNetworkClassQuery(WifiClass);
    qxmtx::host::SetCaFile("");
    auto& scheduler = vdl::krt::time::GetEngineScheduler();
    // End before Init drops whatever an earlier test left scheduled. Time is then paused, leaving
    // Tick to move the scheduler.
    scheduler.End();
    scheduler.Init();
    scheduler.SetTimePaused(true);
    MTX_RegisterHandler(RecordEvent);
}

void MtxTest::TearDown() {
    // The module goes first, while the server, the scheduler and the fake clock it may still use
    // are in place.
    qxmtx::host::Reset();
    mServer.Stop();
    vdl::krt::time::GetEngineScheduler().End();
    vdl::krt::time::SetClockSource(nullptr);
    qxmtx::host::SetWallClock(nullptr);
    qxmtx::host::SetFreeSpaceQuery(nullptr);
    qxmtx::host::SetNetworkClassQuery(nullptr);
    qxmtx::host::SetCaFile("");
    vdl::sal::CHostSettings::Get().Clear();
}

void MtxTest::SetBundle(const char* key, const char* value) {
    vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, key, value);
}

void MtxTest::StartServer(bool tls, const char* environment) {
    ASSERT_TRUE(mServer.Start(tls)) << "the loopback server must start";
    // The handler keeps a pointer to the fixture and runs on the server's thread, so TearDown
    // stops the server before the routes and the mutex are destroyed.
    mServer.SetHandler([this](const vexortest::THttpRequest& request) {
        std::function<vexortest::THttpReply(const vexortest::THttpRequest&)> route;
        {
            // The server answers on its own thread while the test changes routes.
            std::lock_guard<std::mutex> lock(mRoutesMutex);
            const auto it = mRoutes.find(request.mPath);
            // The function is copied out and called after the lock is released, so a reply may
            // itself call Route without a deadlock.
            if (it != mRoutes.end()) route = it->second;
        }
        if (!route) {
            return vexortest::THttpReply::Make(404, "text/plain", "no route");
        }
        return route(request);
    });
    const std::string host = "127.0.0.1:" + std::to_string(mServer.Port());
    // The scheme follows from the environment, not from tls: "test" leads to http and "stage" to
    // https. A TLS server therefore needs a matching environment passed in.
    SetBundle("ServerEnvironment", environment);
    SetBundle("MTXDirectorHost", host.c_str());
    SetBundle("MTXAssetHost", host.c_str());
}

void MtxTest::Route(const std::string& path,
                    std::function<vexortest::THttpReply(const vexortest::THttpRequest&)> reply) {
    std::lock_guard<std::mutex> lock(mRoutesMutex);
    // Assigning replaces an earlier reply for the same path, so a test can change an answer
    // midway.
    mRoutes[path] = std::move(reply);
}

void MtxTest::RouteJson(const std::string& path, const std::string& body) {
    Route(path, [body](const vexortest::THttpRequest&) { return vexortest::THttpReply::Json(body); });
}

std::string MtxTest::DirectorAnswer(int hwId, int sellId, int productId) const {
    const std::string base = mServer.BaseUrl();
    return "{\"resultCode\":0,\"hwId\":" + std::to_string(hwId) + ",\"KVBId\":9,\"sellId\":" +
           std::to_string(sellId) + ",\"productId\":" + std::to_string(productId) +
           ",\"bundleId\":\"com.example.game\",\"serverData\":["
           "{\"key\":\"solvane.m2u\",\"value\":\"" + base + "\"},"
           "{\"key\":\"solvane.user\",\"value\":\"" + base + "\"},"
           "{\"key\":\"solvane.product\",\"value\":\"" + base + "\"},"
           "{\"key\":\"solvane.tracking\",\"value\":\"" + base + "\"}]}";
}

void MtxTest::Tick() {
    // The clock moves before the scheduler runs, and by the same 167 ms, so callbacks run in this
    // tick already read the new time.
    gFakeNanoseconds += 167000000ull;
    vdl::krt::time::GetEngineScheduler().UpdateFixedStep(167);
}

bool MtxTest::PumpUntil(const std::function<bool()>& done, int maxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
        // Tested before ticking, so a condition that already holds costs no engine time, and once
        // more after the last tick. The default of 300 ticks is 50.1 seconds of engine time.
        if (done()) {
            return true;
        }
        qxmtx::urlconnections::Wait(20);
        Tick();
    }
    return done();
}

// Moves the clock alone and runs no callbacks; the jump is noticed at the next Tick. For example,
// 0.5 adds 500000000. The value must not be negative, as it is cast to an unsigned type.
void MtxTest::AdvanceSeconds(double seconds) { gFakeNanoseconds += static_cast<uint64_t>(seconds * 1e9); }

std::vector<TEvent> MtxTest::EventsOf(MTX_EventID event) const {
    std::vector<TEvent> found;
    for (const TEvent& entry : Events()) {
        if (entry.event == event) {
            found.push_back(entry);
        }
    }
    return found;
}

std::vector<vexortest::THttpRequest> MtxTest::RequestsTo(const std::string& path) const {
    std::vector<vexortest::THttpRequest> found;
    for (const auto& request : mServer.Requests()) {
        if (request.mPath == path) {
            found.push_back(request);
        }
    }
    return found;
}

}  // namespace mtxtest

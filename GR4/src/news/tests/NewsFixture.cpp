/*
 * Builds the surroundings a news test runs in and takes them down again. SetUp() starts from the
 * front end fixture, replaces the host's clock, disk, network and launcher hooks with fixed
 * answers, starts the loopback server and points the module's settings at it. A test then adds its
 * own answers with Route(), moves time on with Tick() and looks at RequestsTo() and Launched().
 * The hooks and pointers are global, so TearDown() has to undo them before the next test.
 */
#include "news/tests/NewsFixture.h"

#include "QXMTX_Main.h"
#include "QXMTX_UrlConnection.h"
#include "krt/time/CScheduler.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/net/CNetReachability.h"

namespace newstest {

// These constants are visible to other files only because the header declares them extern; a const
// at namespace scope is otherwise local to its file.
const char kTickersPath[] = "/m2u/api/core/getTickers";
const char kBannerPath[] = "/m2u/api/core/getBanner";
const char kEventLogPath[] = "/tracking/api/core/logEvent";

namespace {

int64_t FixedWallClock() { return 1700000000; }
uint64_t PlentyOfSpace() { return uint64_t(1) << 34; }
const char* WifiClass() { return "W"; }

}  // namespace

// Static, so that the launcher lambda, which captures nothing, can reach it. It outlives each
// test, which is why SetUp() clears it.
std::vector<std::string>& NewsFixture::Launched() {
    static std::vector<std::string> sLaunched;
    return sLaunched;
}

void NewsFixture::SetUp() {
    FrontEndFixture::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) {
        return;
    }
    Launched().clear();
    qxmtx::host::Reset();
    qxmtx::host::SetWallClock(&FixedWallClock);
    qxmtx::host::SetFreeSpaceQuery(&PlentyOfSpace);
    qxmtx::host::SetNetworkClassQuery(&WifiClass);
    qxmtx::host::SetCaFile("");
    vdl::krt::time::CScheduler& scheduler = vdl::krt::time::GetEngineScheduler();
    scheduler.End();
    scheduler.Init();
    scheduler.SetTimePaused(true);
    vdl::sal::app::host::SetUrlLauncher([](const char* url) {
        Launched().push_back(url);
        return true;
    });
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    vdl::sal::gAEGLLayer = &mLayer;

    ASSERT_TRUE(mServer.Start()) << "the loopback server must start";
    // The server has to be running before its address is read, because the routes and settings
    // below are built from its port.
    const std::string base = mServer.BaseUrl();
    const std::string host = "127.0.0.1:" + std::to_string(mServer.Port());
    Route("/director/api/iphone/getDirectionByBundle",
          "{\"resultCode\":0,\"hwId\":1234,\"KVBId\":9,\"sellId\":77,\"productId\":55,"
          "\"bundleId\":\"com.example.game\",\"serverData\":["
          "{\"key\":\"solvane.m2u\",\"value\":\"" + base + "\"},"
          "{\"key\":\"solvane.user\",\"value\":\"" + base + "\"},"
          "{\"key\":\"solvane.product\",\"value\":\"" + base + "\"},"
          "{\"key\":\"solvane.tracking\",\"value\":\"" + base + "\"}]}");
    Route("/user/api/iphone/getUid", "{\"resultCode\":0,\"uid\":4321}");
    Route("/m2u/api/core/getMessage", "{\"resultCode\":-1}");
    Route(kEventLogPath, "{\"resultCode\":0}");
    vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "ServerEnvironment", "test");
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "MTXDirectorHost", host.c_str());
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "MTXAssetHost", host.c_str());
}

void NewsFixture::TearDown() {
    // GoogleTest calls TearDown() even when SetUp() failed part way, so these steps also run after
    // an incomplete start.
    Stop();
    qxmtx::host::Reset();
    mServer.Stop();
    vdl::krt::time::GetEngineScheduler().End();
    qxmtx::host::SetWallClock(nullptr);
    qxmtx::host::SetFreeSpaceQuery(nullptr);
    qxmtx::host::SetNetworkClassQuery(nullptr);
    vdl::sal::app::host::SetUrlLauncher(nullptr);
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_UNKNOWN;
    // mLayer is a member of the fixture, so the global pointer to it must not outlive the test.
    vdl::sal::gAEGLLayer = nullptr;
    FrontEndFixture::TearDown();
}

void NewsFixture::Route(const std::string& path, const std::string& json) {
    mServer.SetRoute(path, vexortest::THttpReply::Json(json));
}

void NewsFixture::Tick() {
    qxmtx::urlconnections::Wait(20);
    // 167000000 ns is the same 167 ms that the scheduler is given below; the two have to change
    // together. The 300 ticks of PumpUntil() therefore cover 50.1 s of engine time.
    frontendtest::ClockNanoseconds() += 167000000u;
    vdl::krt::time::GetEngineScheduler().UpdateFixedStep(167);
}

std::vector<vexortest::THttpRequest> NewsFixture::RequestsTo(const std::string& path) const {
    std::vector<vexortest::THttpRequest> found;
    for (const vexortest::THttpRequest& request : mServer.Requests()) {
        if (request.mPath == path) {
            found.push_back(request);
        }
    }
    return found;
}

}  // namespace newstest

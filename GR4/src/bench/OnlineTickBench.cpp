// One frame of the online layer with a signed-in, idle hub: the facade's tick
// (the network library's idle and the hub's idle, nothing to deliver). The
// virtual clock stands still, so no keep-alive falls due during the run.
#include <benchmark/benchmark.h>

#include "online/client/LoginAndAccountCreation.h"
#include "online/client/tests/OnlineLayerFixture.h"

#include "LoginTestSupport.h"
#include "online/FakeAuthentication.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

using vdl::GR4::VexorController;

class SignedIn : public vdl::GR4::test::OnlineLayerFixture {
public:
    SignedIn() {
        vdl::GR4::VexorCore::setParameterHook(&vdl::GR4::test::PlainLoopback);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "correct horse battery"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPumped = {&mServer};
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        VexorController::init("US", "en");
        ok = hub() != nullptr &&
             framesUntil([&] { return hub()->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; });
        if (ok) {
            VexorController::login("player@example.test", "correct horse battery");
            ok = framesUntil([] { return VexorController::getLoginStatus() == 3; });
        }
    }
    ~SignedIn() {
        VexorController::disconnect(false);
        vdl::GR4::VexorCore::setParameterHook(nullptr);
        vdl::GR4::LoginAndAccountCreation::get()->reset();
    }
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    bool ok = false;
};

void BM_OnlineTickIdleAuthenticated(benchmark::State& state) {
    // The sign-in's log lines go nowhere; the report keeps standard output.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    SignedIn session;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (!session.ok) {
        state.SkipWithError("the fake server's sign-in did not complete");
        return;
    }
    for (auto _ : state) {
        VexorController::tick();
        if (session.hub()->getUserState(0) != Vexor::VexorStateProvider::AUTHENTICATED) {
            state.SkipWithError("the hub left AUTHENTICATED");
            break;
        }
    }
}
BENCHMARK(BM_OnlineTickIdleAuthenticated);

}  // namespace

BENCHMARK_MAIN();

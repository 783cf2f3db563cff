// The remote console's costs: a watch shown while no console runs, a frame
// of 100 watches with a console and one client, and one log line delivered
// to one client against the same bytes written on a raw loopback pair.
#include <poll.h>

#include <string>
#include <vector>

#include "NetBenchSupport.h"
#include "krt/app/CApplicationBase.h"
#include "krt/dbg/CConsoleClient.h"
#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/dbg/CDebugService_Watches.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/platform/info.h"

namespace {

using namespace vdl::krt::dbg;

class CBenchApplication : public vdl::krt::CApplicationBase {
public:
    const char* GetDataPath() const override { return "/tmp/"; }
    const char* GetApplicationName() const override { return "GR4"; }
};

// A console on loopback and one authenticated client.
struct Console {
    Console() {
        vdl::krt::PropRegistryInit();
        if (mkdtemp(mFolder) == nullptr) std::abort();
        std::strcat(mFolder, "/");
        vdl::sal::host::SetAppFolders(mFolder, mFolder);
        RegisterRemoteConsole();
        TRemoteConsoleConfig config;
        config.mEnabled = true;
        SetRemoteConsoleConfig(config);
        CBenchApplication application;
        krtDebugMgrInit(&application);
        mClient.Connect("127.0.0.1", RemoteConsoleManager()->Listener().Port(), RemoteConsoleToken());
        for (int frame = 0; frame < 2000 && !RemoteConsoleManager()->ConnectedClients(); ++frame) netbench::Frame();
        for (int frame = 0; frame < 50; ++frame) netbench::Frame();
        mClient.Received().clear();
    }
    ~Console() {
        mClient.Close();
        krtDebugMgrEnd();
        SetDebugMgrHooks({nullptr, nullptr});
        SetRemoteConsoleConfig({});
        unlink((std::string(mFolder) + kConsoleTokenFileName).c_str());
        rmdir(mFolder);
    }
    char mFolder[64] = "/tmp/vdl-console-bench-XXXXXX";
    CConsoleClient mClient;
};

void BM_DoShowNoConsole(benchmark::State& state) {
    // The value stays put: a counter kept in memory would time its own
    // store-to-load chain rather than the show.
    const int value = 100;
    for (auto _ : state) {
        DoShow<int>(nullptr, 0, 0, 0, value, "player/%s", "health");
        benchmark::ClobberMemory();
    }
}

void BM_WatchesFrame100Names(benchmark::State& state) {
    netbench::Kernel kernel;
    Console console;
    char names[100][16];
    for (int name = 0; name < 100; ++name) std::snprintf(names[name], sizeof names[name], "watch/%d", name);
    int value = 0;
    for (auto _ : state) {
        for (int name = 0; name < 100; ++name) DoShow<int>(nullptr, 0, 0, 0, ++value, "%s", names[name]);
        netbench::Frame();
        console.mClient.Received().clear();
    }
    state.SetLabel("per frame: 100 shows and one kernel update; a snapshot every 500 frames");
}

const char kLine[] = "weapon rifle: reloaded, 30 rounds in the magazine";

void BM_LogLineToOneClient(benchmark::State& state) {
    netbench::Kernel kernel;
    Console console;
    CDebugService_Log* log =
        static_cast<CDebugService_Log*>(CDebugMgr::s_pDefaultInstance->FindService(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("Log")));
    CLogger::TEntry entry;
    entry.mText = kLine;
    entry.mFile = "weapons.cpp";
    for (auto _ : state) {
        log->Logger()->AddEntry(entry);
        while (console.mClient.Received().empty()) netbench::Frame();
        console.mClient.Received().clear();
    }
}

void BM_RawLogLineBytes(benchmark::State& state) {
    netbench::RawPair pair;
    TLogLine line;
    line.mTag = "application";
    line.mText = kLine;
    line.mFile = "weapons.cpp";
    std::vector<uint8_t> bytes = BuildLogLineMsg(line);
    bytes.insert(bytes.begin(), 12, 0);
    std::vector<uint8_t> received(bytes.size());
    for (auto _ : state) {
        send(pair.mServer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        size_t have = 0;
        while (have < bytes.size()) {
            pollfd descriptor = {pair.mClient, POLLIN, 0};
            poll(&descriptor, 1, 0);
            const ssize_t count = recv(pair.mClient, received.data() + have, received.size() - have, MSG_DONTWAIT);
            if (count > 0) have += size_t(count);
        }
    }
}

}  // namespace

BENCHMARK(BM_DoShowNoConsole);
BENCHMARK(BM_WatchesFrame100Names);
BENCHMARK(BM_LogLineToOneClient);
BENCHMARK(BM_RawLogLineBytes);

int main(int argc, char** argv) { return netbench::RunNetBenchmarks(argc, argv); }

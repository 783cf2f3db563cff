#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krt/app/CApplicationBase.h"
#include "krt/app/KernelServices.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/net/krtNet.h"
#include "numeric/init.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

std::vector<std::string> gTrace;
bool gFileSystemResult = true;

// Every seam records its name, so the test sees the exact order of calls.
krt::TKernelServices TracingServices() {
    krt::TKernelServices s = {};
    s.PropRegistryInit = [] { gTrace.push_back("props.init"); return true; };
    s.PropRegistryEnd = [] { gTrace.push_back("props.end"); };
    s.StatsInit = [] { gTrace.push_back("stats.init"); return true; };
    s.StatsEnd = [] { gTrace.push_back("stats.end"); };
    s.QueueManagerInit = [] { gTrace.push_back("queues.init"); return true; };
    s.QueueManagerUpdate = [] { gTrace.push_back("queues.update"); };
    s.QueueManagerEnd = [] { gTrace.push_back("queues.end"); };
    s.FileSystemInit = [](const char*) { gTrace.push_back("fs.init"); return gFileSystemResult; };
    s.FileSystemEnd = [] { gTrace.push_back("fs.end"); };
    s.SchedulerInit = [] { gTrace.push_back("scheduler.init"); return true; };
    s.SchedulerUpdate = [] { gTrace.push_back("scheduler.update"); };
    s.SchedulerEnd = [] { gTrace.push_back("scheduler.end"); };
    s.CurrentMilli = [] { gTrace.push_back("clock"); return 1234u; };
    s.GatherInput = [](uint32_t ms) { gTrace.push_back("input." + std::to_string(ms)); };
    s.FlushEvents = [](bool both) { gTrace.push_back(both ? "events.flush.both" : "events.flush"); };
    return s;
}

class TracingApplication : public krt::CApplicationBase {
public:
    const char* GetDataPath() const override { return "/data/"; }
    void AddLoggers() override { gTrace.push_back("loggers.add"); }
    void RemoveLoggers() override { gTrace.push_back("loggers.remove"); }
    const char* GetApplicationName() const override { return "TracingApp"; }
};

class ApplicationBaseTest : public testing::Test {
protected:
    void SetUp() override {
        gTrace.clear();
        gFileSystemResult = true;
        krt::KernelServices() = TracingServices();
        SetNetHooks({[] { gTrace.push_back("net.init"); return true; },
                     [] { gTrace.push_back("net.end"); }});
        krt::dbg::SetDebugMgrHooks({[](const char*, const char*) {
                                        gTrace.push_back("console.start");
                                        return true;
                                    },
                                    [] { gTrace.push_back("console.stop"); }});
    }
    void TearDown() override {
        krt::KernelServices() = krt::DefaultKernelServices();
        SetNetHooks({nullptr, nullptr});
        krt::dbg::SetDebugMgrHooks({nullptr, nullptr});
        krt::dbg::SetRemoteConsoleConfig({});
    }
};

}  // namespace

TEST_F(ApplicationBaseTest, StartFrameAndEndRunInTheirFixedOrder) {
    TracingApplication app;
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(app.GetAppParams().IsInitialised());
    EXPECT_TRUE(numeric::mRSqrtInit) << "numeric tables are built at the end of start-up";
    const std::vector<std::string> start = {"props.init", "stats.init",  "queues.init",
                                            "net.init",   "fs.init",     "loggers.add",
                                            "scheduler.init"};
    EXPECT_EQ(gTrace, start) << "console stays off unless the settings turn it on";

    gTrace.clear();
    ASSERT_TRUE(app.Update());
    const std::vector<std::string> frame = {"queues.update", "clock", "input.1234",
                                            "scheduler.update"};
    EXPECT_EQ(gTrace, frame);

    gTrace.clear();
    app.End();
    const std::vector<std::string> end = {"events.flush.both", "scheduler.end", "loggers.remove",
                                          "fs.end",            "net.end",       "queues.end",
                                          "stats.end",         "props.end"};
    EXPECT_EQ(gTrace, end);
    EXPECT_FALSE(app.GetAppParams().IsInitialised());
}

TEST_F(ApplicationBaseTest, FailedFileSystemAddsLoggersAndLeavesTheSchedulerAlone) {
    gFileSystemResult = false;
    TracingApplication app;
    EXPECT_FALSE(app.Init());
    ASSERT_FALSE(gTrace.empty());
    EXPECT_EQ(gTrace.back(), "loggers.add") << "loggers exist whether start-up succeeded or not";
    for (const std::string& step : gTrace) {
        EXPECT_NE(step, "scheduler.init");
    }
    app.End();
}

TEST_F(ApplicationBaseTest, RemoteConsoleStartsOnlyWhenEnabledAndOnLoopbackByDefault) {
    static std::string sAddress;
    krt::dbg::SetDebugMgrHooks({[](const char*, const char* address) {
                                    sAddress = address;
                                    return true;
                                },
                                [] {}});
    TracingApplication app;
    ASSERT_TRUE(krt::dbg::krtDebugMgrInit(&app) == false) << "off by default";

    krt::dbg::TRemoteConsoleConfig config;
    config.mEnabled = true;
    config.mListenAddress = nullptr;
    krt::dbg::SetRemoteConsoleConfig(config);
    EXPECT_TRUE(krt::dbg::krtDebugMgrInit(&app));
    EXPECT_EQ(sAddress, "127.0.0.1");
    krt::dbg::krtDebugMgrEnd();

    class Console : public TracingApplication {
        const char* GetApplicationName() const override { return "TCPConsole"; }
    } console;
    EXPECT_FALSE(krt::dbg::krtDebugMgrInit(&console)) << "the console never starts itself";
    EXPECT_FALSE(krt::dbg::krtDebugMgrInit(nullptr));
}

TEST(ApplicationBase, DefaultFileSystemRootsOnlyAtAnExistingFolder) {
    const krt::TKernelServices defaults = krt::DefaultKernelServices();
    ASSERT_NE(defaults.FileSystemInit, nullptr);
    vdltest::TempDir folder;
    EXPECT_TRUE(defaults.FileSystemInit(folder.Path().c_str()));
    EXPECT_FALSE(defaults.FileSystemInit((folder.Path() + "missing/").c_str()));
    EXPECT_FALSE(defaults.FileSystemInit(""));
}

TEST(ApplicationBase, CommandLineIsEmptyNeverNull) {
    class App : public krt::CApplicationBase {
        const char* GetDataPath() const override { return "/"; }
    } app;
    ASSERT_NE(app.GetCommandLine(), nullptr);
    EXPECT_STREQ(app.GetCommandLine(), "");
    EXPECT_STREQ(app.krt::CApplicationBase::GetApplicationName(), "Vdl_Application");
}

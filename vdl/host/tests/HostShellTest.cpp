/*
 * Drives the application shell through its life cycle without a window and checks the host's
 * option parsing and two start-up checks. The shell tests swap in a recording application and
 * recording platform hooks, which append names to one shared list, so the order of calls can be
 * compared as plain strings. The fixture clears that list and puts the process-wide device, view,
 * delegate and platform state into a known condition before a test, then restores the platform
 * hooks after it. The option tests need no fixture: they feed tables of inputs to free functions
 * and compare the verdicts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CHeadlessBackend.h"
#include "HostOptions.h"
#include "krt/app/CApplicationBase.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/init.h"
#include "sal/platform/PlatformServices.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

// Shared at file level because the factory and the parameter callback are plain functions without
// a context argument to carry a recorder.
std::vector<std::string> gEvents;
bool gInitResult = true;

// Records its calls and owns its own lifetime: End() deletes the object, so whoever holds the
// pointer must drop it after End() or after Init() returns false.
class ShellApplication : public krt::CApplicationBase {
public:
    bool Init() override {
        gEvents.push_back("app.init");
        if (!gInitResult) {
            // End() has destroyed the object when it comes back, so nothing but the return may
            // follow; touching a member here would be a use after free.
            End();
            return false;
        }
        return true;
    }
    bool Update() override {
        gEvents.push_back("app.update");
        return true;
    }
    void End() override {
        gEvents.push_back("app.end");
        // Valid only for an object made with new, as CreateShellApplication() does; one on the
        // stack would break here.
        delete this;
    }
    const char* GetDataPath() const override { return "/"; }
};

krt::app::IApplication* CreateShellApplication(int, char**) {
    gEvents.push_back("app.create");
    return new ShellApplication();
}

void ShellParams(bool& logger, bool& profiler) {
    gEvents.push_back("params");
    logger = profiler = false;
}

class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        gInitResult = true;
        sal::host::SetLogRedirection(false);
        // These three resets act on state that outlives a test, so an orientation, interval or
        // device left by an earlier test cannot change this one's result.
        sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
        sal::app::iPhone::host::ResetViewState();
        sal::app::iPhone::host::ResetDelegateState();
        sal::host::SetAppFolders(mFolder.Path().c_str(), mFolder.Path().c_str());
        // Copied before the two hooks below are replaced. Taken afterwards, the copy would hold
        // the recording hooks and TearDown() would put those back.
        mSavedPlatform = sal::PlatformServices();
        sal::PlatformServices().StringManagerInit = [] { gEvents.push_back("strings.init"); };
        sal::PlatformServices().StringManagerEnd = [] { gEvents.push_back("strings.end"); };
    }
    void TearDown() override {
        // Runs even when an ASSERT in the test body returned early, so the recording hooks do not
        // outlast the test.
        sal::PlatformServices() = mSavedPlatform;
        sal::host::SetLogRedirection(true);
    }
    vdltest::TempDir mFolder;
    sal::TPlatformServices mSavedPlatform;
};

}  // namespace

TEST_F(ShellTest, LifeCycleRunsPlatformThenApplicationAndEndsInReverse) {
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    host::CHeadlessBackend backend;
    sal::app::THostRunOptions options;
    options.mFrameCount = 3;
    // A writable array, since argv holds char* and a string literal does not convert to that.
    char name[] = "test";
    char* argv[] = {name};
    EXPECT_EQ(backend.Run(shell, 1, argv, options), 0);
    // The application's span lies inside the platform's: strings.init comes before app.create and
    // strings.end after app.end. The three app.update entries match mFrameCount = 3.
    const std::vector<std::string> expected = {"params",     "strings.init", "app.create",
                                               "app.init",   "app.update",   "app.update",
                                               "app.update", "app.end",      "strings.end"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(shell.FrameCount(), 3u);
    // Three frames of 1/60 s put the clock at 0.05 s, counted from the frame interval and not from
    // real time.
    EXPECT_DOUBLE_EQ(backend.GetFrameClock(), 3 * sal::app::iPhone::kActiveAnimationInterval)
        << "frames advance on a 1/60 s clock";
    EXPECT_EQ(std::string(sal::host::GetLogPath()), mFolder.Path() + "/vdl_log.txt")
        << "the log path keeps the doubled separator";
}

TEST_F(ShellTest, FailedInitDropsTheApplicationAndRunsNoFrame) {
    gInitResult = false;
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    host::CHeadlessBackend backend;
    EXPECT_NE(backend.Run(shell, 0, nullptr, {}), 0);
    for (const std::string& event : gEvents) {
        EXPECT_NE(event, "app.update") << "no frame runs after a failed start";
    }
    // Compares only the last event, which leaves the order of the failed start's other calls open.
    EXPECT_EQ(gEvents.back(), "strings.end")
        << "terminating ends the platform layer even without an application";
    EXPECT_FALSE(shell.HasApplication());
}

TEST_F(ShellTest, ResignSlowsBackgroundStopsForegroundResumes) {
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    // ASSERT and not EXPECT, because the steps below depend on a launched and active shell.
    ASSERT_TRUE(shell.Launch());
    ASSERT_TRUE(shell.Activate());
    // The division is done in float and then widened. That gives about 0.0166666675, which differs
    // from the double 1.0 / 60.0 by far more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(shell.FrameInterval(), static_cast<double>(1.0f / 60.0f));
    shell.Resign();
    // 0.2 s a frame is five frames a second, against sixty while active.
    EXPECT_DOUBLE_EQ(shell.FrameInterval(), 0.2);
    shell.EnterBackground();
    EXPECT_FALSE(shell.DrawFrame()) << "no frames while in the background";
    shell.EnterForeground();
    // Coming to the foreground is followed by an activation, and the full rate is checked only
    // after both.
    ASSERT_TRUE(shell.Activate()) << "a second activation keeps the application";
    EXPECT_DOUBLE_EQ(shell.FrameInterval(), static_cast<double>(1.0f / 60.0f));
    EXPECT_TRUE(shell.DrawFrame());
    shell.Terminate();
    EXPECT_EQ(gEvents.back(), "strings.end");
}

TEST(HostOptions, ParsesAndRefusesBadInput) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // Valued options appear with a good value, with none and, for several, with an empty one, as
    // these are separate refusals. 4294967296 is 2^32, one more than 32 unsigned bits hold.
    // --transcript is accepted only together with --input.
    const Case cases[] = {
        {{"--frames", "10", "--content", "c", "--write", "w"}, true},
        {{"--frames"}, false},
        {{"--frames", "ten"}, false},
        {{"--frames", "-1"}, false},
        {{"--seed", "57"}, true},
        {{"--seed", "-3"}, false},
        {{"--seed", "4294967296"}, false},
        {{"--bogus"}, false},
        {{"--remote-console=0.0.0.0"}, true},
        {{"--remote-console="}, false},
        {{"--no-log-redirect", "--help"}, true},
        {{"--window", "--device", "tablet", "--screenshot", "a.ppm", "--screenshot-frame", "3"}, true},
        {{"--screenshot-frame", "0"}, false},
        {{"--screenshot"}, false},
        {{"--pace", "--zeroconf-folder", "services"}, true},
        {{"--zeroconf-folder"}, false},
        {{"--zeroconf-folder", ""}, false},
        {{"--text-sprites", "texts.txt"}, true},
        {{"--text-sprites"}, false},
        {{"--text-sprites", ""}, false},
        {{"--input", "s.txt", "--transcript", "t.txt"}, true},
        {{"--transcript", "t.txt"}, false},
        {{"--input", "s.txt", "--transcript"}, false},
        {{"--input", "s.txt", "--transcript", ""}, false},
        {{"--layout-log", "layout.txt"}, true},
        {{"--layout-log"}, false},
        {{"--layout-log", ""}, false},
    };
    for (const Case& c : cases) {
        // Owns the bytes argv points into. It must be complete before the pointers are taken: a
        // later insertion could move the strings and leave the pointers dangling. Slot 0 holds the
        // program name.
        std::vector<std::string> storage = {"vdl-game"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        // Made anew for each case, so an option set by one row cannot help the next.
        host::THostOptions options;
        std::string error;
        EXPECT_EQ(host::ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                  c.ok)
            << (c.args.empty() ? "" : c.args[0]) << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << "a refusal says why";
        }
    }
}

TEST(HostOptions, PaceDrawingAndTheServiceFolderAreKept) {
    std::vector<std::string> storage = {"vdl-game", "--pace", "--draw-all", "--zeroconf-folder", "/tmp/services"};
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    host::THostOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseHostOptions(int(argv.size()), argv.data(), options, error)) << error;
    EXPECT_TRUE(options.mPace);
    EXPECT_TRUE(options.mDrawAll);
    EXPECT_EQ(options.mZeroConfFolder, "/tmp/services");
    // Never passed to the parser, so these checks pin the member defaults themselves.
    host::THostOptions defaults;
    EXPECT_FALSE(defaults.mPace) << "frames back to back unless asked";
    EXPECT_FALSE(defaults.mDrawAll) << "only the frames shot are drawn unless asked";
    EXPECT_TRUE(defaults.mZeroConfFolder.empty()) << "the host's daemon unless a folder is named";
}

TEST(HostOptions, RemoteConsoleCheckRefusesWithoutAConsoleAndWarnsOffLoopback) {
    struct Case {
        bool asked;
        const char* address;
        bool built;
        bool refused;
        bool warned;
    } const cases[] = {
        {false, "127.0.0.1", false, false, false}, {true, "127.0.0.1", false, true, false},
        {true, "0.0.0.0", false, true, false},     {true, "127.0.0.1", true, false, false},
        {true, "127.1.2.3", true, false, false},   {true, "localhost", true, false, false},
        {true, "::1", true, false, false},         {true, "0.0.0.0", true, false, true},
        {true, "192.168.1.5", true, false, true},
    };
    for (const Case& c : cases) {
        host::THostOptions options;
        options.mRemoteConsole = c.asked;
        options.mRemoteConsoleAddress = c.address;
        // Starts non-empty to prove that the check clears it; otherwise the rows that expect no
        // warning would fail.
        std::string warning = "stale";
        const std::string error = host::CheckRemoteConsole(options, c.built, warning);
        EXPECT_EQ(!error.empty(), c.refused) << c.address << " built " << c.built << ": " << error;
        EXPECT_EQ(!warning.empty(), c.warned) << c.address << ": " << warning;
    }
}

// A variable set to an empty string counts the same as an unset one, and any one of the three is
// enough.
TEST(HostOptions, WindowNeedsADisplayOrAChosenDriver) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* driver;
        bool expected;
    } const cases[] = {{nullptr, nullptr, nullptr, false}, {"", "", "", false},
                       {":0", nullptr, nullptr, true},     {nullptr, "wayland-0", nullptr, true},
                       {nullptr, nullptr, "offscreen", true}};
    for (const Case& c : cases) {
        // Static so that the lambda can read the current row without capturing it, which keeps it
        // convertible to a plain function pointer. It is set again for each row.
        static const Case* sCurrent;
        sCurrent = &c;
        const bool has = host::HasWindowSystem([](const char* name) -> const char* {
            const std::string n = name;
            return n == "DISPLAY" ? sCurrent->display
                   : n == "WAYLAND_DISPLAY" ? sCurrent->wayland
                   : n == "SDL_VIDEODRIVER" ? sCurrent->driver
                                            : nullptr;
        });
        EXPECT_EQ(has, c.expected) << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
    }
}

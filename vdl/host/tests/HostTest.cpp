/*
 * Checks the host at two levels: in process, by running the shell with a recording application,
 * and from outside, by starting the built game and examining what it leaves behind. The in-process
 * tests share an event list that the fixture clears, and compare the order of platform and
 * application calls. The game tests pass a command line to a helper that returns the exit code and
 * the combined output, then read the log and screenshot from a temporary folder. Those files are
 * read only after the helper has waited for the process to end.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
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

std::vector<std::string> gEvents;
// Lets a test make Init() fail without reaching the application, which the shell creates itself.
// SetUp() sets it back to true.
bool gInitResult = true;

// Stands in for a game: it does no work, reports success and notes each call. After End() the
// object is gone.
class ShellApplication : public krt::CApplicationBase {
public:
    bool Init() override {
        gEvents.push_back("app.init");
        if (!gInitResult) {
            // Cleans up after itself before reporting failure, so the caller gets false and a
            // pointer it may no longer use.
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
        delete this;
    }
    const char* GetDataPath() const override { return "/"; }
};

krt::app::IApplication* CreateShellApplication(int, char**) {
    gEvents.push_back("app.create");
    return new ShellApplication();
}

// Both arguments are outputs and are written here, so the caller gets definite values whatever
// they held before.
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
        sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
        sal::app::iPhone::host::ResetViewState();
        sal::app::iPhone::host::ResetDelegateState();
        sal::host::SetAppFolders(mFolder.Path().c_str(), mFolder.Path().c_str());
        // A copy by value, needed before the assignments below change the shared table through the
        // returned reference.
        mSavedPlatform = sal::PlatformServices();
        sal::PlatformServices().StringManagerInit = [] { gEvents.push_back("strings.init"); };
        sal::PlatformServices().StringManagerEnd = [] { gEvents.push_back("strings.end"); };
    }
    void TearDown() override {
        sal::PlatformServices() = mSavedPlatform;
        sal::host::SetLogRedirection(true);
    }
    // A member, so each test gets a folder of its own: googletest builds a new fixture object for
    // every test.
    vdltest::TempDir mFolder;
    sal::TPlatformServices mSavedPlatform;
};

}  // namespace

TEST_F(ShellTest, LifeCycleRunsPlatformThenApplicationAndEndsInReverse) {
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    host::CHeadlessBackend backend;
    sal::app::THostRunOptions options;
    options.mFrameCount = 3;
    char name[] = "test";
    char* argv[] = {name};
    EXPECT_EQ(backend.Run(shell, 1, argv, options), 0);
    const std::vector<std::string> expected = {"params",     "strings.init", "app.create",
                                               "app.init",   "app.update",   "app.update",
                                               "app.update", "app.end",      "strings.end"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(shell.FrameCount(), 3u);
    EXPECT_DOUBLE_EQ(backend.GetFrameClock(), 3 * sal::app::iPhone::kActiveAnimationInterval)
        << "frames advance on a 1/60 s clock";
    // The folder's path already ends in a separator, and the log path adds another before the file
    // name.
    EXPECT_EQ(std::string(sal::host::GetLogPath()), mFolder.Path() + "/vdl_log.txt")
        << "the log path keeps the doubled separator";
}

TEST_F(ShellTest, FailedInitDropsTheApplicationAndRunsNoFrame) {
    gInitResult = false;
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    host::CHeadlessBackend backend;
    // The null argv is fine for this factory, which ignores both of its arguments.
    EXPECT_NE(backend.Run(shell, 0, nullptr, {}), 0);
    for (const std::string& event : gEvents) {
        EXPECT_NE(event, "app.update") << "no frame runs after a failed start";
    }
    EXPECT_EQ(gEvents.back(), "strings.end")
        << "terminating ends the platform layer even without an application";
    // The application deleted itself inside Init(), so a pointer still held by the shell would
    // dangle.
    EXPECT_FALSE(shell.HasApplication());
}

TEST_F(ShellTest, ResignSlowsBackgroundStopsForegroundResumes) {
    sal::app::CAppShell shell(&CreateShellApplication, &ShellParams);
    ASSERT_TRUE(shell.Launch());
    ASSERT_TRUE(shell.Activate());
    EXPECT_DOUBLE_EQ(shell.FrameInterval(), static_cast<double>(1.0f / 60.0f));
    shell.Resign();
    EXPECT_DOUBLE_EQ(shell.FrameInterval(), 0.2);
    shell.EnterBackground();
    // Drawing is refused by its return value, which is true again once the shell is back in the
    // foreground and active.
    EXPECT_FALSE(shell.DrawFrame()) << "no frames while in the background";
    shell.EnterForeground();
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
    // A row lists the arguments after the program name. Zero is refused as a screenshot frame
    // while 3 is accepted, and --remote-console= is refused because nothing follows the equals
    // sign.
    const Case cases[] = {
        {{"--frames", "10", "--content", "c", "--write", "w"}, true},
        {{"--frames"}, false},
        {{"--frames", "ten"}, false},
        {{"--frames", "-1"}, false},
        {{"--bogus"}, false},
        {{"--remote-console=0.0.0.0"}, true},
        {{"--remote-console="}, false},
        {{"--no-log-redirect", "--help"}, true},
        {{"--window", "--device", "tablet", "--screenshot", "a.ppm", "--screenshot-frame", "3"}, true},
        {{"--screenshot-frame", "0"}, false},
        {{"--screenshot"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"vdl-game"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            // Points into the string itself, which is null-terminated. No null pointer closes the
            // list, so the count passed below is what bounds it.
            argv.push_back(s.data());
        }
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

namespace {
// An exitCode of -1 means that no exit code was obtained: the pipe did not open or the process did
// not exit normally. Real codes lie between 0 and 255.
struct RunResult {
    int exitCode;
    std::string output;
};

// The command goes through the shell, which splits the arguments at spaces, so callers pass them
// as they would be typed. The 2>&1 sends error messages into the same pipe, as popen() reads
// standard output alone.
RunResult RunGame(const std::string& arguments) {
    const std::string command = std::string(VDL_GAME_PATH) + " " + arguments + " 2>&1";
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 256> buffer;
    // Takes at most 255 characters a call and appends them, so long lines are rejoined: 601
    // characters arrive as 255, 255 and 91. Reading to the end before closing lets the process
    // write all its output.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        result.output += buffer.data();
    }
    const int status = pclose(pipe);
    // pclose() waits for the process and returns a wait status, not the code itself; on Linux an
    // exit with 2 comes back as 512.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(GameDriver, HeadlessRunEndsWithZeroAndWritesTheLog) {
    vdltest::TempDir content;
    vdltest::TempDir write;
    // Joined without a slash because the folder's path ends in one.
    const std::string shot = write.Path() + "shot.ppm";
    const RunResult run = RunGame("--frames 600 --content " + content.Path() + " --write " +
                                  write.Path() + " --screenshot " + shot);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    EXPECT_NE(log.find("engine started"), std::string::npos) << log;
    EXPECT_NE(log.find("display 320 x 480 (oriented 480 x 320)"), std::string::npos) << log;
    EXPECT_NE(log.find("ending after 600 frames"), std::string::npos) << log;
    EXPECT_NE(run.output.find("vdl_log.txt"), std::string::npos) << "says where the log went";
    // The first frame as the display's framebuffer held it: cleared to the
    // demo's colour, top-left pixel.
    const std::string image = ReadFile(shot);
    const std::string header = "P6\n320 480\n255\n";
    // The header takes 15 bytes and the pixels 320 * 480 * 3 = 460800, so the file must have
    // 460815. ASSERT stops the test here on a short file, before the indexing below could run past
    // its end.
    ASSERT_EQ(image.size(), header.size() + 320u * 480u * 3u) << run.output;
    EXPECT_EQ(image.compare(0, header.size(), header), 0);
    // The cast matters where char is signed: a byte of 204 would otherwise read as -52. The three
    // bytes after the header are red, green and blue of the first pixel.
    EXPECT_EQ(static_cast<uint8_t>(image[header.size()]), 51);
    EXPECT_EQ(static_cast<uint8_t>(image[header.size() + 1]), 102);
    EXPECT_EQ(static_cast<uint8_t>(image[header.size() + 2]), 204);
}

TEST(GameDriver, MountsTheCompiledContentPackage) {
    vdltest::TempDir write;
    // The std::string comes first so that + joins strings; two literals cannot be added.
    const RunResult run = RunGame(std::string("--frames 3 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    // The bracket is left open in the searched text, so the log may say more after the folder
    // name.
    EXPECT_NE(log.find("core.pak (base folder iphone"), std::string::npos) << log;
    EXPECT_NE(log.find("data/game_info.bin: title \"Demo content\", version 1, 3 screens"), std::string::npos)
        << "a resource compiled from content/ is read through the package: " << log;
}

TEST(GameDriver, BadSettingsFileIsRefusedWithItsLine) {
    vdltest::TempDir write;
    {
        // The inner scope closes the stream, which flushes the settings to disk before the game
        // starts and reads them.
        std::ofstream settings(write.Path() + "vdl_settings.txt");
        settings << "[bundle]\nUIFileSharingEnabled = true\nno equals sign here\n";
    }
    const RunResult run = RunGame("--frames 1 --write " + write.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("line 3"), std::string::npos) << run.output;
}

TEST(GameDriver, FailedStartExitsNonZeroWithAClearMessage) {
    vdltest::TempDir write;
    // The missing folder is named inside a fresh temporary one, so it cannot exist by chance,
    // while the write folder does exist and can take the log.
    const RunResult run = RunGame("--frames 5 --content " + write.Path() + "no-such-folder --write " +
                                  write.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("file system cannot be rooted"), std::string::npos) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    EXPECT_NE(log.find("cannot be rooted"), std::string::npos) << "the log says it too: " << log;
}

// An unusable option ends with the same exit code, 2, as an unusable settings file.
TEST(GameDriver, BadOptionsExitWithUsage) {
    const RunResult run = RunGame("--frames abc");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

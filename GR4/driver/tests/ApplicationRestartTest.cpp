// The application started and ended twice in one process, the second start
// playing as the first. As in the game's own process the platform layer
// starts and ends the shared-string manager with each start (the test
// program's manager is ended for the test and started again after it), so
// names interned by the first start (the animation tables' keys, the
// objectives list's name) must not be kept into the second, whose end would
// free them again. The level each start plays replays the same ticks: the
// same log of positions and events, line for line.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptedRun.h"
#include "TestPaths.h"
#include "krt/strings/CHStrMgr.h"
#include "VdlExt/gui/IStatsProvider.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl;

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct TArenaRun {
    unsigned victoryFrame = 0;
    bool objectivesListed = false;
    // The game's log lines but the driver's own and the news module's, which
    // its network thread writes at its own pace.
    std::vector<std::string> log;
};

std::vector<std::string> ReplayedLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("vdl-game:", 0) == 0 || line.rfind("MTX:", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// A touch script of the game's fixtures played to the victory or `frames`,
// each start in a write folder of its own.
TArenaRun PlayArena(std::string& error, const char* script = "mission_arena_touch.txt", unsigned frames = 60 * 60) {
    const vdltest::TempDir write("vdl-restart-test");
    driver::TScriptedRun run;
    run.mScript = std::string(VDL_GAME_FIXTURES) + "/" + script;
    run.mContent = VDL_CONTENT_DIR;
    run.mWrite = write.Path();
    run.mFrameBound = frames;
    TArenaRun result;
    testing::internal::CaptureStdout();
    driver::RunScripted(run, [&](const driver::TScriptedFrame& frame) {
        const std::string state = Lower(frame.mState);
        if (state == "ingame" &&
            gui::FindStatsProvider(gui::IStatsProvider::TStr("objectives")) != nullptr) {
            result.objectivesListed = true;
        }
        if (state != "victory") return true;
        result.victoryFrame = frame.mFrame;
        return false;
    }, error);
    result.log = ReplayedLines(testing::internal::GetCapturedStdout());
    return result;
}

class ApplicationRestart : public testing::Test {
protected:
    void SetUp() override { krt::CHStrMgr::Holder().End(); }
    void TearDown() override {
        if (!krt::CHStrMgr::Holder().IsRunning()) krt::CHStrMgr::Holder().Init();
    }
};

TEST_F(ApplicationRestart, ASecondStartInOneProcessPlaysTheArenaAsTheFirst) {
    std::string error;
    const TArenaRun first = PlayArena(error);
    ASSERT_EQ(error, "") << "the first start";
    ASSERT_GT(first.victoryFrame, 0u) << "the first start wins the arena";
    EXPECT_TRUE(first.objectivesListed) << "the pause screen's objectives list finds its provider";
    const TArenaRun second = PlayArena(error);
    ASSERT_EQ(error, "") << "the second start";
    EXPECT_EQ(second.victoryFrame, first.victoryFrame) << "the second start wins on the same frame";
    EXPECT_TRUE(second.objectivesListed) << "the second start's objectives list finds its provider";
}

// The first line where the second log differs from the first, "" when none.
std::string FirstDifference(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    if (at == first.size() && at == second.size()) return "";
    return "line " + std::to_string(at + 1) + " of " + std::to_string(second.size()) + " (first " +
           std::to_string(first.size()) + ")\n  second: " + (at < second.size() ? second[at] : "(end)") +
           "\n  first:  " + (at < first.size() ? first[at] : "(end)");
}

// Each level played twice in one process (two starts of the application)
// replays the same ticks: the players' positions each second, the soldiers'
// states and places, the shots, kills, spawns and objectives at the same
// ticks.
TEST_F(ApplicationRestart, ALevelPlayedTwiceInOneProcessLogsTheSameTicks) {
    struct TCase {
        const char* script;
        unsigned frames;
    };
    const TCase cases[] = {
        {"mission_arena_touch.txt", 60 * 60},
        {"player_fight.txt", 1800},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        const TArenaRun first = PlayArena(error, c.script, c.frames);
        ASSERT_EQ(error, "") << "the first start";
        ASSERT_GT(first.log.size(), 100u) << "the first start's log";
        const TArenaRun second = PlayArena(error, c.script, c.frames);
        ASSERT_EQ(error, "") << "the second start";
        EXPECT_EQ(FirstDifference(first.log, second.log), "");
    }
}

}  // namespace

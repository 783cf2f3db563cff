// The application started and ended twice in one process, the second start
// playing as the first. As in the game's own process the platform layer
// starts and ends the shared-string manager with each start (the test
// program's manager is ended for the test and started again after it), so
// names interned by the first start (the animation tables' keys, the
// objectives list's name) must not be kept into the second, whose end would
// free them again.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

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
};

// The arena's touch script to its victory, each start in a write folder of
// its own.
TArenaRun PlayArena(std::string& error) {
    const vdltest::TempDir write("vdl-restart-test");
    driver::TScriptedRun run;
    run.mScript = std::string(VDL_GAME_FIXTURES) + "/mission_arena_touch.txt";
    run.mContent = VDL_CONTENT_DIR;
    run.mWrite = write.Path();
    run.mFrameBound = 60 * 60;
    TArenaRun result;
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

}  // namespace

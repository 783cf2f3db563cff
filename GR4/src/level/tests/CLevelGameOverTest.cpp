// The level's end of the game: the player's death is counted and the running
// game mode of the level's kind is told.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "GR4/app/CGameManager.h"
#include "GR4/core/CSingleton.h"
#include "GR4/level/CLevelImpl.h"
#include "krt/mem/Mem.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl::GR4;

class CEndingMode : public CGameMode {
public:
    explicit CEndingMode(const char* name) : mName(name) {}
    const char* GetName() override { return mName; }
    bool Init() override { return true; }
    void End() override {}
    void ProcessInput(vdl::krt::input::TInputEvent&) override {}
    void UpdateLogic(double, unsigned) override {}
    void Render(int, float) override {}
    void GameOver() override { ++mGameOvers; }

    const char* mName;
    int mGameOvers = 0;
};

TEST(LevelGameOver, CountsTheDeathAndTellsTheSinglePlayerMode) {
    CGameManager& manager = CSingleton<CGameManager>::Get();
    ASSERT_EQ(manager.FindGameMode(CGameManager::TName("CFPSGame")), nullptr) << "no other test left one";
    CEndingMode* mode = new (vdl::krt::mem::Alloc(sizeof(CEndingMode))) CEndingMode("CFPSGame");
    ASSERT_TRUE(manager.RegisterGameMode(mode));
    progresstest::StatsBinding stats;
    stats.Set("stat_sp_deaths", 4.0f);
    {
        CLevelImpl level(CLevel::TStr("ending"));
        level.GameOver();
    }
    EXPECT_EQ(mode->mGameOvers, 1) << "the running single-player mode hears of it";
    EXPECT_EQ(stats.Real("stat_sp_deaths"), 5.0f) << "the death is counted";
    EXPECT_EQ(stats.Real("stat_sp_level_deaths"), 1.0f) << "and in the mission's own count";
    EXPECT_TRUE(manager.UnregisterGameMode(mode));
    mode->~CEndingMode();
    vdl::krt::mem::Free(mode);
}

}  // namespace

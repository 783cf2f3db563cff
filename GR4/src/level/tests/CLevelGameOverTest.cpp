// The level's end of the game: the player's death is counted and the game
// mode of the level's kind is told, through the front end the level runs on.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "level/CLevelImpl.h"
#include "krt/mem/Mem.h"
#include "level/tests/LevelFixture.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl::GR4;

// Stands in for a real mode: apart from the name and the GameOver count, its methods do nothing,
// so registering it sets no game going. The name is kept as a pointer, not copied, so the text
// must outlive the mode; the fixture passes literals.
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
    bool RunOrder(const std::vector<std::string>&, std::string&) override { return false; }

    const char* mName;
    int mGameOvers = 0;
};

// The front end's own modes give way to recording ones of the same names.
class LevelGameOver : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        CGameManager& manager = CSingleton<CGameManager>::Get();
        for (int i = 0; i < 2; ++i) {
            // Stored before the checks below, since TearDown reads it to know which modes have to
            // go back.
            mOwn[i] = manager.FindGameMode(CGameManager::TName(mModes[i].mName));
            ASSERT_NE(mOwn[i], nullptr) << "the front end registers " << mModes[i].mName;
            // The own mode leaves before the recording one comes under the same name, so that a
            // lookup by that name can find only the recorder.
            ASSERT_TRUE(manager.UnregisterGameMode(mOwn[i]));
            ASSERT_TRUE(manager.RegisterGameMode(&mModes[i]));
        }
    }
    void TearDown() override {
        CGameManager& manager = CSingleton<CGameManager>::Get();
        for (int i = 0; i < 2; ++i) {
            // Still null if SetUp stopped before finding this mode; gtest runs TearDown even then.
            if (mOwn[i] == nullptr) continue;
            // The recorders are members of the fixture and die with it, so the manager has to let
            // go of them here.
            manager.UnregisterGameMode(&mModes[i]);
            manager.RegisterGameMode(mOwn[i]);
        }
        LevelFixture::TearDown();
    }

    CEndingMode mModes[2] = {CEndingMode("CFPSGame"), CEndingMode("CMultiplayer")};
    CGameMode* mOwn[2] = {nullptr, nullptr};
};

TEST_F(LevelGameOver, CountsTheDeathAndTellsTheModeOfItsKind) {
    const struct {
        ELevelLoadType type;
        // An index into mModes, so 1 - told is the other mode.
        int told;  // the mode that hears of it
    } cases[] = {{eLoadNewGame, 0}, {eLoadMultiplayer, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type == eLoadNewGame ? "single player" : "match");
        progresstest::StatsBinding stats;
        // Starts at 4 so that the expected 5 shows a count raised by one, not one set afresh.
        stats.Set("stat_sp_deaths", 4.0f);
        // The recorders live through both cases, so their counts start again for each.
        mModes[0].mGameOvers = mModes[1].mGameOvers = 0;
        NewLevel("{ }", c.type).GameOver();
        EXPECT_EQ(mModes[c.told].mGameOvers, 1) << "the mode of the level's kind hears of it";
        EXPECT_EQ(mModes[1 - c.told].mGameOvers, 0) << "the other does not";
        if (c.type == eLoadNewGame) {
            EXPECT_EQ(stats.Real("stat_sp_deaths"), 5.0f) << "the death is counted";
            EXPECT_EQ(stats.Real("stat_sp_level_deaths"), 1.0f) << "and in the mission's own count";
        }
        EndLevel();
    }
}

}  // namespace

// The Stats, Scores and Levels screens' providers over the settings the
// statistics recorder writes: a fresh profile shows nothing played, nothing
// won and every level but the first locked; a mission started and won in the
// recorder shows on the next call of each provider (the level's plays, its
// win time, the levels won, the kills), and a level the campaign opened
// shows open.
#include "progress/CProgressScreens.h"

#include <gtest/gtest.h>

#include <string>

#include "level/CLevel.h"
#include "progress/CLevelLibrary.h"
#include "progress/CStatsProvider.h"
#include "GuiResFixture.h"
#include "ProgressRecorders.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"

namespace {

using namespace vdl::GR4;
using TStr = vdl::gui::CSettings::TStr;

// Two campaign levels: the arena, then the docks in two parts.
const char* const kCampaign =
    "{ .levels_single [ @\"levels/arena/arena.bin\" [ @\"levels/docks_a.bin\" @\"levels/docks_b.bin\" ] ] }";

class ProgressScreens : public testing::Test {
protected:
    ProgressScreens() : mFile(kCampaign) { mLibrary.Load(mFile.Root()); }
    vdl::gui::CSettings& Settings() { return mBinding.Settings(); }
    // The value the stats list shows in the row of that text key.
    std::string StatValue(vdl::gui::IStatsProvider& list, const char* text) {
        for (uint32_t row = 0; row < list.GetStatCount(); ++row) {
            if (std::string(list.GetStatText(row)) == text) {
                const char* value = list.GetStatValue(row);
                return value != nullptr ? value : "(none)";
            }
        }
        return "(no row)";
    }

    progresstest::StatsBinding mBinding;
    guitest::TextRes mFile;
    CLevelLibrary mLibrary;
};

TEST_F(ProgressScreens, AFreshProfileShowsNothingPlayedAndTheLaterLevelsLocked) {
    CPlayerStatsList stats(&Settings(), &mLibrary);
    CCampaignProgressList progress(&Settings(), &mLibrary, nullptr);
    CBestResultsTable scores(&Settings(), &mLibrary);
    EXPECT_EQ(StatValue(stats, "stats.levels_done"), "0 / 2");
    EXPECT_EQ(StatValue(stats, "stats.kills"), "0");
    EXPECT_TRUE(stats.GetStatTitle(0)) << "the campaign's heading row";
    EXPECT_EQ(stats.GetStatValue(0), nullptr) << "a heading shows no value";

    ASSERT_EQ(progress.GetStatCount(), 2u) << "one row a campaign level";
    EXPECT_STREQ(progress.GetStatText(1), "LEVEL_02");
    EXPECT_STREQ(progress.GetStatValue(0), "progress.open") << "the first level is never locked";
    EXPECT_STREQ(progress.GetStatValue(1), "progress.locked");

    ASSERT_EQ(scores.GetRowCount(), 3u) << "the title row and one row a level";
    EXPECT_STREQ(scores.GetCellText(0, 2), "scores.win_time");
    EXPECT_STREQ(scores.GetCellText(1, 0), "LEVEL_01");
    EXPECT_STREQ(scores.GetCellText(1, 1), "0");
    EXPECT_STREQ(scores.GetCellText(1, 2), "-") << "not won";
    EXPECT_STREQ(scores.GetCellText(1, 3), "") << "past the columns";
    EXPECT_STREQ(scores.GetCellText(7, 0), "") << "past the rows";
}

TEST_F(ProgressScreens, AWonMissionShowsOnEveryScreenAtOnce) {
    CPlayerStatsList stats(&Settings(), &mLibrary);
    CCampaignProgressList progress(&Settings(), &mLibrary, nullptr);
    CBestResultsTable scores(&Settings(), &mLibrary);
    CStatsProvider& recorder = progresstest::StatsBinding::Stats();
    recorder.OnMissionStart(eLoadNewGame, TStr("arena"));
    recorder.OnEnemiesKilled(3, -1, 0, 0);
    // 2 min 5.5 s of 60 Hz ticks: the shown time drops the part second.
    recorder.OnMissionVictory(7530);

    EXPECT_EQ(stats.GetTimeStamp(), Settings().GetTimeStampValue()) << "the screens redraw on the store's stamp";
    EXPECT_EQ(scores.GetTimeStamp(), Settings().GetTimeStampValue());
    EXPECT_EQ(StatValue(stats, "stats.levels_done"), "1 / 2");
    EXPECT_EQ(StatValue(stats, "stats.kills"), "3");
    EXPECT_STREQ(progress.GetStatValue(0), "4:11") << "7530 ticks at 30 a second";
    EXPECT_NE(progress.GetStatColor(0).g, progress.GetStatColor(1).g) << "a won level stands out";
    EXPECT_STREQ(progress.GetStatValue(1), "progress.locked") << "until the campaign opens it";
    EXPECT_STREQ(scores.GetCellText(1, 1), "1") << "played once";
    EXPECT_STREQ(scores.GetCellText(1, 2), "4:11");
    EXPECT_STREQ(scores.GetCellText(2, 2), "-");

    // The campaign moves on to the docks: the second level opens.
    Settings().SetTReal(TStr("max_level_played"), 1.0f);
    EXPECT_STREQ(progress.GetStatValue(1), "progress.open");
}

// The logic runs 30 ticks a second: the campaign's wins of 9.5 s, 52 s and
// 103 s read as such.
TEST(ProgressTimes, TicksAreShownAsMinutesAndSeconds) {
    ASSERT_EQ(TICKS_PER_SECOND, 30) << "the game's logic rate";
    const struct {
        uint32_t ticks;
        const char* shown;
    } cases[] = {{0, "0:00"},     {29, "0:00"},    {30, "0:01"},    {285, "0:09"},     {1560, "0:52"},
                 {1799, "0:59"},  {1800, "1:00"},  {3090, "1:43"},  {108000, "60:00"}, {7530, "4:11"}};
    for (const auto& c : cases) EXPECT_EQ(FormatTicks(c.ticks), c.shown) << c.ticks;
}

TEST(ProgressRecords, NoSettingsNoRecords) {
    guitest::TextRes file(kCampaign);
    CLevelLibrary library;
    library.Load(file.Root());
    EXPECT_TRUE(ReadLevelRecords(nullptr, library).empty());
    CPlayerStatsList stats(nullptr, &library);
    EXPECT_EQ(std::string(stats.GetStatValue(1)), "0 / 0") << "no profile: nothing to count";
}

}  // namespace

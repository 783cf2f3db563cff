// The leaderboard "Core" entered into the match layer's table, and the user
// look-ups, over the real SDK against the fake online server.
#include "online/client/tests/SignedInFixture.h"
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/community/tests/support/VexorTestController.h"
#include "tests/OnlineProbes.h"
#include "core/CSingleton.h"
#include "multiplayer/CLeaderBoard.h"
#include "scene/multiplayer/CScoreBoard.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

static bool operator==(const CLeaderBoard::TScore& a, const CLeaderBoard::TScore& b) {
    return a.rank == b.rank && a.name == b.name && a.score == b.score;
}

static std::ostream& operator<<(std::ostream& out, const CLeaderBoard::TScore& line) {
    return out << line.rank << " " << line.name.GetText() << " " << line.score;
}

namespace test {
namespace {

TEST(LeaderboardValueTest, ReadsTheLeadingDecimalInteger) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"12.5", 12},          {"300", 300},           {"  42x", 42},         {"+3", 3},
        {"-7", -7},            {"", 0},                {"abc", 0},            {"-", 0},
        {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeaderboardValue(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(LeaderboardValue(nullptr), 0);
}

class LeaderboardTest : public SignedInTest {};

TEST_F(LeaderboardTest, RowsWithoutValuesLeaveRankGapsAndValuesReadAsIntegers) {
    mStatsLists.coreRows = 5;
    mStatsLists.coreValues = {{2, {}}, {3, {"12.5", "7"}}, {5, {"none"}}};
    CLeaderBoard board;
    AddLeaderboardLine(99, "stale", 1);
    signIn();
    VexorTestController::testStats();
    ASSERT_TRUE(framesUntil([] { return VexorController::didServerUpdateLeaderboard(); }));
    EXPECT_FALSE(VexorController::didServerUpdateLeaderboard()) << "read and cleared";
    EXPECT_EQ(board.GetLines(), (std::vector<CLeaderBoard::TScore>{
                                         {1, "ace", 300}, {3, "cy", 12}, {4, "player4", 997}, {5, "player5", 0}}));
    EXPECT_EQ(VexorTestController::getLeaderboardString(), nullptr);
}

TEST_F(LeaderboardTest, WithoutAHubNothingIsAskedAndTheFlagStaysClear) {
    StatsAndLeaderboards::get()->mLeaderboardUpdated = true;
    VexorTestController::testStats();
    EXPECT_FALSE(VexorController::didServerUpdateLeaderboard()) << "a new fetch clears the flag";
}

// A match's game report as the game sends it, one score per player, under
// GamePlay's reporting id.
void ReportScores(const std::vector<std::pair<int32_t, int32_t>>& scores) {
    std::vector<SampleUser> users(scores.size());
    std::vector<SampleUser*> players;
    CNetUserScores& net = CSingleton<CNetUserScores>::Get();
    net.Clear();
    for (size_t index = 0; index < scores.size(); ++index) {
        users[index].mUserId = scores[index].first;
        krtNetInt64 key;
        key.Set(int64_t(scores[index].first));
        net[key] = scores[index].second;
        players.push_back(&users[index]);
    }
    players.push_back(nullptr);
    VexorController::submitGameReport(players.data());
    net.Clear();
}

TEST_F(LeaderboardTest, TheServiceRanksWhatTheGameReportsGaveEachPlayer) {
    mStatsLists.boardFromReports = true;
    mStatsLists.playerNames = {{4242, "Vandrel"}, {4243, "Oska"}};
    CLeaderBoard board;
    signIn();
    VexorTestController::testStats();
    ASSERT_TRUE(framesUntil([] { return VexorController::didServerUpdateLeaderboard(); }));
    EXPECT_TRUE(board.GetLines().empty()) << "no match reported yet: an empty board";

    // Two matches, the second reported by both of its players.
    const struct {
        uint32_t reportingId;
        std::vector<std::pair<int32_t, int32_t>> scores;
    } reports[] = {
        {2001, {{4242, 3}, {4243, 1}}},
        {2002, {{4243, 4}, {4242, -1}, {77, 0}}},
        {2002, {{4243, 4}, {4242, -1}, {77, 0}}},
    };
    for (const auto& report : reports) {
        GameReporterProbe::Reset(*GameReporter::get());
        GamePlay::get()->mGameReportingId = report.reportingId;
        ReportScores(report.scores);
        ASSERT_TRUE(framesUntil([] { return VexorTestController::getGameReportStatus() == 2; }));
    }
    VexorTestController::testStats();
    ASSERT_TRUE(framesUntil([] { return VexorController::didServerUpdateLeaderboard(); }));
    EXPECT_EQ(board.GetLines(), (std::vector<CLeaderBoard::TScore>{{1, "Oska", 5}, {2, "Vandrel", 2}, {3, "user77", 0}}))
        << "the totals of both matches, each counted once, best first";
    GameReporterProbe::Reset(*GameReporter::get());
    GamePlay::get()->reset();
}

class UserLookupTest : public SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        vexortest::FakeUser quill;
        quill.vexorId = 5150;
        quill.name = "Quill";
        vexortest::FakeUser wren;
        wren.vexorId = 5151;
        wren.name = std::string(300, 'w').substr(0, 255);
        mUsers.users = {quill, wren};
    }
    std::string retrievedName() const {
        SampleUser* user = VexorController::getRetrievedUser();
        return user == nullptr ? "(none)" : std::to_string(user->mUserId) + " " + user->mPersonaName;
    }
};

TEST_F(UserLookupTest, LookUpsByPersonaName) {
    signIn();
    struct Case {
        const char* persona;
        std::string found;
    };
    const Case cases[] = {
        {"Quill", "5150 Quill"},
        {"Nobody", "(none)"},
        {"Quill", "5150 Quill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persona);
        VexorController::goGetUser(c.persona);
        EXPECT_FALSE(VexorController::didServerRetrieveUser()) << "the look-up clears the flag";
        ASSERT_TRUE(framesUntil([] { return VexorController::didServerRetrieveUser(); }));
        EXPECT_EQ(retrievedName(), c.found);
    }
}

TEST_F(UserLookupTest, TwoLookUpsInARowKeepTheSecondAndNamesAreWhole) {
    signIn();
    VexorController::goGetUser("Quill");
    VexorController::goGetUser(mUsers.users[1].name.c_str());
    std::string second = "5151 " + mUsers.users[1].name;
    ASSERT_TRUE(framesUntil([&] { return retrievedName() == second; }));
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(retrievedName(), second);
}

TEST_F(UserLookupTest, SigningInLogsTheGeoLocation) {
    mUsers.geoRows = {{4242, "EE", "Tallinn", 59, 24}};
    testing::internal::CaptureStdout();
    signIn();
    bool logged = framesUntil([] { return std::string(VexorTestController::lastLogLine()).rfind("Country:", 0) == 0; });
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(logged) << log;
    for (const char* line : {"Vexor: Latitude:     59\n", "Vexor: Longitude:    24\n", "Vexor: City:         Tallinn\n",
                             "Vexor: Country:      EE\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl

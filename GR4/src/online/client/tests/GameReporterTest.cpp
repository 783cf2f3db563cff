// The game report over the fake online server, signed in for real, on the
// hub's virtual clock. The expected request is written with the server's own
// Heat writer from the report's tag table.
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/tests/SignedInFixture.h"
#include "online/community/tests/support/VexorTestController.h"
#include "tests/OnlineProbes.h"

#include "core/CSingleton.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "online/HeatWire.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

using vexortest::HeatValue;

void SetScore(int32_t user, int32_t score) {
    krtNetInt64 key;
    key.Set(int64_t(user));
    CSingleton<CNetUserScores>::Get()[key] = score;
}

// The report as the tag table lays it out; empty maps are not written.
std::vector<uint8_t> ExpectedReport(uint32_t reportingId, const std::vector<std::pair<uint32_t, std::string>>& scores) {
    HeatValue players = HeatValue::Map(vexortest::HEAT_UINT32, vexortest::HEAT_STRUCT);
    for (const auto& score : scores) {
        HeatValue report;
        report.add(0xCB0CB4, HeatValue::TextMap({{"scoreIncrementValue", score.second}}));
        players.entries.emplace_back(HeatValue::Integer(vexortest::HEAT_UINT32, score.first), report);
    }
    HeatValue record;
    record.i8(0x9AECE8, 1).u32(0x9F2A64, reportingId).u32(0x9F4E70, 101).i8(0xC328F3, 1);
    if (!scores.empty())
        record.add(0xCB0CB4, players);
    return vexortest::EncodeHeat(record);
}

class GameReporterTest : public SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        GameReporterProbe::Reset(*GameReporter::get());
        GamePlay::get()->reset();
        CSingleton<CNetUserScores>::Get().Clear();
    }
    void TearDown() override {
        for (SampleUser* user : mUsers)
            delete user;
        CSingleton<CNetUserScores>::Get().Clear();
        GamePlay::get()->reset();
        GameReporterProbe::Reset(*GameReporter::get());
        SignedInTest::TearDown();
    }
    // A null-terminated traffic report of these user ids.
    SampleUser** players(const std::vector<int32_t>& ids) {
        mArray.clear();
        for (int32_t id : ids) {
            mUsers.push_back(new SampleUser());
            mUsers.back()->mUserId = id;
            mArray.push_back(mUsers.back());
        }
        mArray.push_back(nullptr);
        return mArray.data();
    }
    const vexortest::WireFrame* reportRequest() const {
        for (const vexortest::WireFrame& frame : mServer.requests())
            if (frame.component == 12 && frame.command == 1)
                return &frame;
        return nullptr;
    }

    std::vector<SampleUser*> mUsers;
    std::vector<SampleUser*> mArray;
};

TEST_F(GameReporterTest, TheReportCarriesEveryPlayersScoreAndIsStored) {
    signIn();
    GamePlay::get()->mGameReportingId = 4321;
    SetScore(30, 12);
    SetScore(7, 0);
    SetScore(9, -3);
    VexorController::submitGameReport(players({30, 7, 30, 9}));
    EXPECT_EQ(VexorTestController::getGameReportStatus(), 1) << "submitted";
    EXPECT_TRUE(VexorTestController::didServerUpdateGameReportStatus());
    EXPECT_FALSE(VexorTestController::didServerUpdateGameReportStatus()) << "the flag is read and cleared";

    ASSERT_TRUE(framesUntil([] { return VexorTestController::getGameReportStatus() != 1; }));
    EXPECT_EQ(VexorTestController::getGameReportStatus(), 2) << "the result notification without error stores it";
    EXPECT_TRUE(VexorTestController::didServerUpdateGameReportStatus());
    ASSERT_NE(reportRequest(), nullptr);
    EXPECT_EQ(requestsOf(12, 1), 1u);
    // One entry per user id (30 twice gives one), by id; 0 and negative as decimal text.
    EXPECT_EQ(reportRequest()->payload, ExpectedReport(4321, {{7, "0"}, {9, "-3"}, {30, "12"}}));
}

TEST_F(GameReporterTest, AnEmptyTrafficReportSendsAReportWithoutPlayers) {
    signIn();
    GamePlay::get()->mGameReportingId = 5;
    VexorController::submitGameReport(players({}));
    ASSERT_TRUE(framesUntil([] { return VexorTestController::getGameReportStatus() == 2; }));
    ASSERT_NE(reportRequest(), nullptr);
    EXPECT_EQ(reportRequest()->payload, ExpectedReport(5, {}));
}

TEST_F(GameReporterTest, ANullArraySendsNothing) {
    signIn();
    VexorController::submitGameReport(nullptr);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(requestsOf(12, 1), 0u);
    EXPECT_EQ(VexorTestController::getGameReportStatus(), 0);
    EXPECT_FALSE(VexorTestController::didServerUpdateGameReportStatus());
}

TEST_F(GameReporterTest, EveryFailureEndsInStatusThree) {
    struct Case {
        const char* name;
        std::function<vexortest::FakeScript(const vexortest::WireFrame&)> answer;
    };
    const Case cases[] = {
        {"error reply", [](const vexortest::WireFrame&) { return vexortest::ErrorScript(7); }},
        {"notification with an error",
         [](const vexortest::WireFrame&) {
             HeatValue result;
             result.i32(0x972BF2, 0x00070001).i8(0x9AEB00, 0).u32(0x9F2A64, 5);
             vexortest::FakeScript script;
             script.pushes.push_back({12, 114, vexortest::EncodeHeat(result)});
             return script;
         }},
        {"no answer: the 10 s time-out",
         [](const vexortest::WireFrame&) {
             vexortest::FakeScript script;
             script.action = vexortest::FakeAction::Silence;
             return script;
         }},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mServer.respond(12, 1, c.answer);
        const uint32_t sentAt = mClock.now();
        VexorController::submitGameReport(players({30}));
        ASSERT_TRUE(framesUntil([] { return VexorTestController::getGameReportStatus() != 1; }));
        EXPECT_EQ(VexorTestController::getGameReportStatus(), 3);
        EXPECT_TRUE(VexorTestController::didServerUpdateGameReportStatus());
        EXPECT_EQ(std::string(VexorTestController::lastLogLine()).rfind("VexorSDK Error [", 0), 0u)
            << "the error goes to the core's report, not " << VexorTestController::lastLogLine();
        if (c.answer(vexortest::WireFrame()).action == vexortest::FakeAction::Silence) {
            EXPECT_GE(mClock.now() - sentAt, 10000u) << "not before the time-out";
        }
    }
}

TEST_F(GameReporterTest, AReplyWithoutNotificationLeavesTheReportSubmitted) {
    mServer.respond(12, 1, [](const vexortest::WireFrame&) { return vexortest::ReplyScript({}); });
    signIn();
    VexorController::submitGameReport(players({30}));
    ASSERT_TRUE(framesUntil([] { return VexorTestController::lastLogLine() != nullptr &&
                                        std::string(VexorTestController::lastLogLine()).find("NO ERROR") !=
                                            std::string::npos; }));
    for (int i = 0; i < 700; ++i)
        frame();
    EXPECT_EQ(VexorTestController::getGameReportStatus(), 1) << "the verdict comes only with the notification";
}

TEST(GameReporterOfflineTest, WithoutAHubTheReportFails) {
    GameReporterProbe::Reset(*GameReporter::get());
    SampleUser user;
    SampleUser* players[] = {&user, nullptr};
    VexorController::submitGameReport(players);
    EXPECT_EQ(VexorTestController::getGameReportStatus(), 3) << "nothing could carry it";
    EXPECT_TRUE(VexorTestController::didServerUpdateGameReportStatus());
    GameReporterProbe::Reset(*GameReporter::get());
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl

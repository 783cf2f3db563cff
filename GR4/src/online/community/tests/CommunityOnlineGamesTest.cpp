// The community module's online games on the real UI state machine and
// settings store, the module's frame clock given by hand and no online
// online layer running (every request fails at once): the list's hand-over to its table, the guards of the create and
// join triggers, the invitation join and the session's results as actions.
#include "online/community/CCommunityGameModule_vexor.h"

#include "online/client/GameManagement.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/community/VexorController.h"
#include "tests/OnlineProbes.h"

#include "multiplayer/Invitations.h"

#include "gui/CSettings.h"
#include "gui/CStateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vdl::GR4::CCommunityGameModule_vexor;
using vdl::GR4::CCommunityGameModule_vexorProbe;
using vdl::GR4::GameManagement;
using vdl::GR4::gInvitationInviter;
using vdl::GR4::SampleGame;
using vdl::GR4::VexorController;
using vdl::GR4::test::RecordingStates;
using TStr = vdl::gui::CStateManager::TStr;

class CommunityOnlineGamesTest : public ::testing::Test, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        GameManagement::get()->reset();
        vdl::GR4::VexorCore::get()->mLastError = Vexor::ERR_OK;
        VexorController::joinGameIdOnStartup = -1;
        CCommunityGameModule_vexor::TCreateInfo info;
        info.stateManager = &mStates;
        info.settings = &mSettings;
        mModule = CCommunityGameModule_vexor::Create(info);
    }
    void TearDown() override {
        mModule->End();
        GameManagement::get()->reset();
        VexorController::joinGameIdOnStartup = -1;
    }
    // A list as the game manager stores it: (name, id, players) each.
    struct Listed {
        const char* name;
        int32_t id;
        int32_t players;
    };
    static SampleGame** List(const std::vector<Listed>& games) {
        SampleGame** list = new SampleGame*[games.size() + 1];
        for (size_t index = 0; index < games.size(); ++index) {
            list[index] = new SampleGame();
            vdl::GR4::SampleUser::SetText(list[index]->mName, games[index].name);
            list[index]->mGameId = games[index].id;
            list[index]->mPlayerCount = games[index].players;
            list[index]->mGameState = SampleGame::STATE_PRE_GAME;
        }
        list[games.size()] = nullptr;
        return list;
    }
    void Give(const std::vector<Listed>& games) {
        SampleGame** list = List(games);
        mModule->UpdateGamesList(list);
        vdl::GR4::ReleaseSampleGames(list);
    }
    std::vector<int32_t> TableIds() {
        std::vector<int32_t> ids;
        for (const vdl::GR4::CHostsList::TGame& game : CCommunityGameModule_vexorProbe(*mModule).HostsList().GetGames())
            ids.push_back(game.serviceId);
        return ids;
    }
    std::string Text(const char* key) const { return mSettings.GetString(TStr(key)); }

    RecordingStates mStates;
    vdl::gui::CSettings mSettings{TStr("option")};
    CCommunityGameModule_vexor* mModule = nullptr;
};

// The first list reaches the table at once, with its settings parsed from
// the name and full games left out; later lists wait until 6 s have passed
// since the last hand-over, the newest replacing any that came between.
TEST_F(CommunityOnlineGamesTest, TheTableGetsTheNewestListAtMostEverySixSeconds) {
    Give({{"Oska\t10\t2\t1\t3\t1\t0", 700, 3}, {"Crowd\t16\t0\t0\t0\t0\t0", 701, 10}});
    mModule->Update(1000);
    ASSERT_EQ(TableIds(), (std::vector<int32_t>{700})) << "a game of ten players is full";
    const vdl::GR4::CHostsList::TGame& shown = CCommunityGameModule_vexorProbe(*mModule).HostsList().GetGames()[0];
    EXPECT_EQ(shown.players, 3);
    EXPECT_EQ(shown.maxPlayers, 10);
    EXPECT_EQ(shown.level, 2);
    EXPECT_EQ(shown.killsLimit, 3) << "kills limit is the fifth field";

    struct Step {
        uint32_t at;
        std::vector<Listed> list;  // empty: no update this frame
        std::vector<int32_t> table;
    };
    const std::vector<Step> steps = {
        {3000, {{"A\t10", 710, 1}}, {700}},
        {5000, {{"B\t10", 720, 1}, {"C\t10", 721, 2}}, {700}},
        {7000, {}, {700}},
        {7001, {}, {720, 721}},
        {9000, {{"D\t10", 730, 1}}, {720, 721}},
        {13002, {}, {730}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        if (!step.list.empty())
            Give(step.list);
        mModule->Update(step.at);
        EXPECT_EQ(TableIds(), step.table);
    }
}

// A create while one waits does nothing; while a join waits it fails. A
// selection past the table fails before anything is sent. A failed join
// shows the error's key and goes back to the list.
TEST_F(CommunityOnlineGamesTest, CreateAndJoinRefuseWhatTheScreenCannotDo) {
    mModule->OnDoCreateGame();
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_DoCreateGame_WaitingServer);
    mModule->OnDoCreateGame();
    EXPECT_TRUE(mStates.actions.empty()) << "a create already waits";
    EXPECT_EQ(GameManagement::get()->mCreateStatus, GameManagement::STATUS_FAILED) << "no online layer";
    mModule->Update(16);
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoCreateGame_error"}));
    EXPECT_EQ(Text("error_message"), "UNABLE TO CREATE GAME");
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_None);

    mStates.actions.clear();
    mSettings.SetTReal(TStr("host"), 0.0f);
    mModule->OnDoJoinGame();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoJoinGame_error"})) << "the table is empty";
    EXPECT_EQ(Text("error_message"), "GAME NOT AVAILABLE");

    mStates.actions.clear();
    mModule->OnDoQuickJoinGame();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoJoinGame_begin"}));
    EXPECT_EQ(Text("progress_title"), "JOINING GAME");
    EXPECT_EQ(mSettings.GetTReal(TStr("time_limit")), 3.0f);
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_DoJoinGame_WaitingResponse);
    mModule->OnDoCreateGame();
    EXPECT_EQ(mStates.actions.back(), "DoCreateGame_error") << "a join waits";
    EXPECT_EQ(Text("error_message"), "UNABLE TO CREATE GAME");

    mStates.actions.clear();
    GameManagement::get()->mJoinStatus = GameManagement::STATUS_FAILED;
    vdl::GR4::VexorCore::get()->mLastError = Vexor::GAMEMANAGER_ERR_GAME_FULL;
    mModule->Update(32);
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoJoinGame_error"}));
    EXPECT_EQ(Text("error_message"), "SERVER FULL");
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_StartListingHosts) << "back to the list";
}

// Joining an invitation consumes it: the pending game id is cleared and the
// inviter forgotten; the join waits like any other.
TEST_F(CommunityOnlineGamesTest, JoiningAnInvitationClearsThePendingOne) {
    VexorController::joinGameIdOnStartup = 77;
    mModule->OnDoJoinInvitation();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoJoinGame_begin"}));
    EXPECT_EQ(VexorController::joinGameIdOnStartup, -1);
    EXPECT_STREQ(vdl::GR4::PendingInviterName(), "?") << "the inviter is forgotten";
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_DoJoinGame_WaitingResponse);
}

// Each session result the screens follow, as one table; the others raise
// nothing. A leave with no session answers at once.
TEST_F(CommunityOnlineGamesTest, SessionResultsBecomeActions) {
    struct Row {
        vdl::comGameSession::EResult result;
        std::vector<std::string> actions;
        const char* key;  // a setting written, or null
        const char* value;
    };
    const std::vector<Row> rows = {
        {vdl::comGameSession::ePlayerRemoved, {"PlayerLost"}, "LastPlayerLost_Name", "Oska"},
        {vdl::comGameSession::eConnectionFailed,
         {"GameSession_ConnectionError", "JoinLocalGame_error", "CreateLocalGame_error"},
         "error_message",
         "CONNECTION ERROR"},
        {vdl::comGameSession::eGameStarted, {"StartGameReady"}, nullptr, nullptr},
        {vdl::comGameSession::eGameEnded, {"DoLeaveGame_done"}, nullptr, nullptr},
        {vdl::comGameSession::eKicked, {"PlayerKicked"}, "LastPlayerKicked_Name", "Oska"},
        {vdl::comGameSession::eKickedOther, {"PlayerKicked"}, "LastPlayerKicked_Name", "Oska"},
        {vdl::comGameSession::eGameEndedWithReason, {"GameSession_GameEnded"}, "error_message",
         "SDK_ERR_SERVER_DISCONNECT"},
        {vdl::comGameSession::ePlayerConnecting, {}, nullptr, nullptr},
        {vdl::comGameSession::ePlayerAdded, {}, nullptr, nullptr},
        {vdl::comGameSession::eJoinRefusedFull, {}, nullptr, nullptr},
    };
    vdl::comGameSession none;
    vdl::comPlayerInfo player;
    std::strcpy(player.mName, "Oska");
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result));
        mStates.actions.clear();
        mSettings.SetString(TStr("LastPlayerLost_Name"), "");
        mSettings.SetString(TStr("LastPlayerKicked_Name"), "");
        mSettings.SetString(TStr("error_message"), "");
        mModule->GameSessionResult(none, &player, row.result, vdl::comGameSession::TStr(""));
        EXPECT_EQ(mStates.actions, row.actions);
        if (row.key != nullptr) {
            EXPECT_EQ(Text(row.key), row.value);
        }
    }
    mStates.actions.clear();
    mModule->OnDoLeaveGame();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoLeaveGame_done"}));
    mModule->OnInitMatchConfig();
    EXPECT_EQ(CCommunityGameModule_vexorProbe(*mModule).MatchConfig(), nullptr) << "no lobby without a session";
}

// A create whose game never reaches pre-game (the service silent, the
// status left at "sent") fails once the create timeout of the frame clock
// has passed since the button, with the timeout's error key.
TEST_F(CommunityOnlineGamesTest, ACreateWithoutAGameTimesOut) {
    const uint32_t start = 5000;
    mModule->Update(start);
    mModule->OnDoCreateGame();
    GameManagement::get()->mCreateStatus = GameManagement::STATUS_SENT;
    mModule->Update(start + CCommunityGameModule_vexor::kCreateTimeoutMs - 1);
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_DoCreateGame_WaitingServer)
        << "the screen waits until the timeout";
    EXPECT_TRUE(mStates.actions.empty());
    mModule->Update(start + CCommunityGameModule_vexor::kCreateTimeoutMs);
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoCreateGame_error"}));
    EXPECT_EQ(Text("error_message"), "ERR_TIMEOUT");
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_None);
}

// A lookup that never answers gives up on the 602nd frame of waiting.
TEST_F(CommunityOnlineGamesTest, ASearchWithoutAnswerGivesUpOnThe602ndFrame) {
    mSettings.SetString(TStr("Friend"), "Ghost");
    mModule->OnDoSearchFriend();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoSearchFriend_begin"}));
    EXPECT_EQ(Text("progress_title"), "SEARCHING FRIEND");
    for (uint32_t frame = 1; frame <= 601; ++frame)
        mModule->Update(frame * 16);
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_DoSearchFriend_Searching) << "601 frames wait";
    mModule->Update(602 * 16);
    EXPECT_EQ(mStates.actions.back(), "DoSearchFriend_error");
    EXPECT_EQ(Text("error_message"), "FRIEND NOT FOUND");
    EXPECT_EQ(mModule->GetState(), CCommunityGameModule_vexor::eSt_None);

    mStates.actions.clear();
    mSettings.SetString(TStr("Friend"), "");
    mModule->OnDoSearchFriend();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoSearchFriend_error"}));
    EXPECT_EQ(Text("error_message"), "FRIEND NAME EMPTY");
    mModule->OnDoAddFriend();
    EXPECT_EQ(mStates.actions.back(), "DoSearchFriend_error") << "nobody found to add";
    EXPECT_EQ(Text("error_message"), "FRIEND NOT FOUND");
}

// An invitation names the inviter by persona only: without one the name is
// empty, never the e-mail typed at login. Nothing selected sends nothing.
TEST_F(CommunityOnlineGamesTest, InvitationsNeverCarryTheEmail) {
    mSettings.SetString(TStr("LoginEmail"), "player@example.test");
    std::strcpy(gInvitationInviter, "stale");
    mModule->OnDoSendFriendNotifications();
    EXPECT_STREQ(gInvitationInviter, "") << "no persona: no name, not the e-mail";
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"DoSendFriendNotification_error"}));
    EXPECT_EQ(Text("error_message"), "FRIEND NOT FOUND");
    EXPECT_TRUE(CCommunityGameModule_vexorProbe(*mModule).PendingNotifications().empty());
    mStates.actions.clear();
    mModule->OnDoSendNextFriendNotification();
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"NoMoreNotifications"}));
}

}  // namespace

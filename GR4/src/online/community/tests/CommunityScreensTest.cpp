// The online screens of the content's state file over the real front end,
// its community module and the fake online service on loopback: the way
// from the main menu through the login form and back, the account form's
// checks and the password reminder, as the screens' buttons raise them.
#include "frontend/tests/FrontEndFixture.h"
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/community/CGameSession_vexor.h"
#include "online/client/CNetSocket_vexor.h"
#include "online/client/NetworkSession.h"
#include "online/client/VexorCore.h"
#include "VexorSDK/connectionmanager.h"
#include "multiplayer/CLeaderBoard.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "core/CSingleton.h"
#include "account/CPlayerProfileProvider.h"
#include "multiplayer/CPlayerFriendsList.h"
#include "multiplayer/Invitations.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/community/VexorController.h"
#include "online/community/CCommunityGameModule_vexor.h"
#include "krt/net/krtNetMsg.h"
#include "krt/time/KernelQueueManager.h"

#include "VdlExt/gui/CTableView.h"
#include "VexorSDK/gamemanager/game.h"
#include "com/comGameSession.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "online/FakeServerStack.h"
#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace {

using TName = vdl::GR4::CEngine::TName;

std::vector<vexortest::FakeAccount> Accounts() {
    std::vector<vexortest::FakeAccount> accounts;
    std::string error;
    EXPECT_TRUE(vexortest::ReadFakeAccounts("player@example.test | correct horse battery | Vandrel Second\n"
                                            "other@example.test | another secret | Oska\n",
                                            accounts, error))
        << error;
    return accounts;
}

class CommunityScreensTest : public frontendtest::FrontEndFixture, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        // The bundle a local service is named by, as the driver's settings do.
        vdl::sal::CHostSettings& bundle = vdl::sal::CHostSettings::Get();
        const std::string redirector = "127.0.0.1:" + std::to_string(mService.port());
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorServiceName", "ashenpact2-iphone");
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorSkuId", "ashenpact2-sku");
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorRedirector", redirector.c_str());
        bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain", "1");
        Start();
        mEngine->Update(0.0);  // the first frame loads the states
        mEngine->mStateManager->SetState(TName("MainMenu"));
        ASSERT_EQ(State(), "mainmenu");
    }
    void TearDown() override {
        if (mEngine != nullptr && State() != "mainmenu")
            mEngine->mStateManager->SetState(TName("MainMenu"));  // leaves the module
        FrontEndFixture::TearDown();
    }
    std::string State() {
        std::string name = mEngine->mStateManager->GetCurrentStateName().GetText();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    // A button of the current screen.
    void Press(const char* action) { mEngine->mStateManager->RaiseAction(TName(action)); }
    // Front-end frames (16 ms of engine clock each), the service pumped
    // before each, until the state is reached. The service answers over
    // loopback sockets: the wait is bounded by real time, and the online
    // layer's clock follows real time, so that no time-out runs ahead of it.
    void Frame() {
        if (mSteppedClock)
            mClock.advance(1);
        mService.pump(mSteppedClock ? mClock.now() : mPace.update());
        mNow += 16;
        frontendtest::FrontEndFixture::AdvanceTo(mNow);
        mEngine->Update(0.016);
        if (mKernelQueues)
            vdl::krt::QueueManagerUpdate();
    }
    bool FramesUntil(const char* state) {
        return VexorTest::PassUntilFor([this] { Frame(); }, [&] { return State() == state; },
                                       std::chrono::seconds(60));
    }
    void Type(const char* key, const char* text) { Settings().SetString(vdl::gui::CSettings::TStr(key), text); }

public:
    // A trigger standing for a screen that leaves the online screens at once.
    void LeaveTheOnlineScreens() {
        ++mLeavings;
        mTickingAtTheLeaving = vdl::GR4::VexorController::isTicking();
        mEngine->mStateManager->SetState(TName("MainMenu"));
    }
    int mLeavings = 0;
    bool mTickingAtTheLeaving = false;

protected:
    const char* Translated(const char* key) { return mEngine->mTranslate->Translate(key); }

    vexortest::FakeServerStack mService{Accounts()};
    VexorTest::RealPace mPace{mClock};
    uint32_t mNow = 0;
    // The kernel's task queues run after each frame, as the application's loop does.
    bool mKernelQueues = false;
    // The online layer's clock moves 1 ms a frame, whatever real time does:
    // a wait of a few hundred frames runs out none of its time-outs.
    bool mSteppedClock = false;
};

TEST_F(CommunityScreensTest, LoginFromTheMainMenuAndBack) {
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry == 0 ? "first entry" : "entered again");
        Settings().SetString(vdl::gui::CSettings::TStr("multiplayer_session_type"), "wifi");
        Press("Online");
        ASSERT_EQ(State(), "onlineconnecting") << "the online screens start with the connection";
        EXPECT_EQ(Text("multiplayer_session_type"), "online") << "the online mode is set up first";
        const vdl::GR4::CGR4MultiplayerSelectorModule* selector = mEngine->GetMultiplayerSelector();
        ASSERT_NE(selector, nullptr);
        EXPECT_TRUE(selector->mOnline)
            << "the match screens run the community module";
        ASSERT_TRUE(FramesUntil("onlinelogin")) << "connected, the login form prepared";

        Type("LoginEmail", "player@example.test");
        Type("LoginPassword", "wrong");
        Press("login");
        EXPECT_EQ(State(), "onlineloggingin");
        EXPECT_EQ(Text("progress_title"), "CONNECTING");
        ASSERT_TRUE(FramesUntil("onlineloginerror"));
        EXPECT_EQ(Text("error_message"), "AUTH_ERR_INVALID_PASSWORD");
        EXPECT_STREQ(Translated("AUTH_ERR_INVALID_PASSWORD"), "The password is wrong.");
        Press("Back");
        ASSERT_EQ(State(), "onlinelogin");

        Type("LoginPassword", "");
        Press("login");
        EXPECT_EQ(State(), "onlineloginerror") << "found before anything is sent";
        EXPECT_EQ(Text("error_message"), "PASSWORD EMPTY");
        EXPECT_STREQ(Translated("PASSWORD EMPTY"), "PASSWORD EMPTY") << "a fixed text shows as it stands";
        Press("Back");

        Type("LoginPassword", "correct horse battery");
        Press("login");
        ASSERT_TRUE(FramesUntil("onlinemenu"));
        EXPECT_EQ(Text("loginname"), "Vandrel") << "the signed-in screen names the persona";
        Press("logout");
        EXPECT_EQ(State(), "onlinelogin");
        Press("Back");
        EXPECT_EQ(State(), "mainmenu");
        EXPECT_FALSE(mEngine->mStateManager->IsModuleActive(TName("Community_Vexor"))) << "left with the screens";
        EXPECT_EQ(hub(), nullptr) << "the online layer is shut down";
    }
}

TEST_F(CommunityScreensTest, AccountFormChecksAndTheReminder) {
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlinelogin"));
    Type("CreateAccount_LoginEmail", "stale@example.test");
    Press("create");
    ASSERT_EQ(State(), "onlinecreateaccount");
    EXPECT_EQ(Text("CreateAccount_LoginEmail"), "") << "the form is cleared on the way in";

    // The form as typed into the screen's boxes, the error it shows and that
    // error's English and French texts.
    struct Case {
        vdl::GR4::TAccountForm form;
        const char* error;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {{"", "pw", "pw", "US", "1990-01-01"}, "E-MAIL EMPTY", "E-MAIL EMPTY", "E-MAIL EMPTY"},
        {{"new.example.test", "", "", "US", "1990-01-01"}, "AUTH_ERR_INVALID_EMAIL", "The e-mail is not valid.",
         "L'e-mail n'est pas valide."},
        {{"new@example.test", "pw", "pW", "US", "1990-01-01"}, "PASSWORDS DONT MATCH", "PASSWORDS DONT MATCH",
         "PASSWORDS DONT MATCH"},
        {{"new@example.test", "pw", "pw", "", "1990-01-01"}, "COUNTRY EMPTY", "COUNTRY EMPTY", "COUNTRY EMPTY"},
        {{"new@example.test", "pw", "pw", "US", "2090-01-01"}, "TOO YOUNG", "TOO YOUNG", "TOO YOUNG"},
    };
    for (const Case& c : cases) {
        Type("CreateAccount_LoginEmail", c.form.email);
        Type("CreateAccount_Passw0", c.form.password0);
        Type("CreateAccount_Passw1", c.form.password1);
        Type("logincountry", c.form.country);
        Type("loginbirthday", c.form.birthday);
        Press("create");
        EXPECT_EQ(State(), "onlineaccounterror") << c.error;
        EXPECT_EQ(Text("error_message"), c.error);
        EXPECT_STREQ(Translated(c.error), c.english);
        mEngine->mTranslate->SetLanguage(1);
        EXPECT_STREQ(Translated(c.error), c.french);
        mEngine->mTranslate->SetLanguage(0);
        Press("Back");
        EXPECT_EQ(State(), "onlinecreateaccount") << "back to the form";
        EXPECT_EQ(Text("CreateAccount_LoginEmail"), c.form.email) << "the form keeps what was typed";
    }

    Press("Back");
    ASSERT_EQ(State(), "onlinelogin");
    Type("LoginEmail", "");
    Press("forgot");
    EXPECT_EQ(State(), "onlineloginerror");
    EXPECT_EQ(Text("error_message"), "E-MAIL EMPTY");
    Press("Back");
    Type("LoginEmail", "player@example.test");
    Press("forgot");
    EXPECT_EQ(State(), "onlinereminder");
    EXPECT_EQ(Text("progress_message"), "A PASSWORD RECOVERY E-MAIL HAS BEEN SENT");
    ASSERT_TRUE(FramesUntil("onlinelogin")) << "the reminder went out";
    EXPECT_EQ(mService.authentication().reminders, std::vector<std::string>{"player@example.test"});
}

// Service messages at the connection show one by one before the login form;
// a refused connection shows its key and leads back to the main menu.
TEST_F(CommunityScreensTest, ServiceMessagesComeFirstAndAFailedConnectionLeadsBack) {
    mService.redirector().scriptRedirectorError(5, {"Maintenance tonight.", "<b>New</b> version out."});
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlineservermessage"));
    EXPECT_EQ(Text("server_message"), "Maintenance tonight.");
    Press("More");
    EXPECT_EQ(State(), "onlineservermessage");
    EXPECT_EQ(Text("server_message"), "<b>New</b> version out.") << "shown as the service wrote it";
    Press("More");
    EXPECT_EQ(State(), "onlinelogin") << "no message left: the login form";
    Press("Back");
    ASSERT_EQ(State(), "mainmenu");

    mService.redirector().scriptRedirectorError(6, {});
    Press("Online");
    ASSERT_TRUE(FramesUntil("onlineconnectionerror")) << State();
    EXPECT_EQ(Text("error_message"), "REDIRECTOR_CLIENT_UNKNOWN");
    EXPECT_STREQ(Translated("REDIRECTOR_CLIENT_UNKNOWN"), "The online service does not know this game.");
    Press("Back");
    EXPECT_EQ(State(), "mainmenu");
    EXPECT_EQ(hub(), nullptr);
}

// The connection error comes from an SDK callback inside the online layer's
// tick. Its screen, made a trigger here, leaves the online screens at once,
// which ends the online layer: the state machine takes the change once the
// tick has returned, so that the hub is never freed under its own frames.
TEST_F(CommunityScreensTest, AScreenChangeRaisedByAnSdkCallbackWaitsForTheTickToReturn) {
    mService.redirector().scriptRedirectorError(6, {});
    mEngine->mStateManager->AddTrigger(
        TName("OnlineConnectionError"),
        vdl::gui::CStateManager::TTrigger(static_cast<CommunityScreensTest*>(this),
                                          &CommunityScreensTest::LeaveTheOnlineScreens));
    Press("Online");
    ASSERT_TRUE(FramesUntil("mainmenu")) << State();
    mEngine->mStateManager->RemoveTrigger(TName("OnlineConnectionError"));
    EXPECT_EQ(mLeavings, 1);
    EXPECT_FALSE(mTickingAtTheLeaving) << "the screens changed while the SDK's callback was still running";
    EXPECT_FALSE(mEngine->mStateManager->IsModuleActive(TName("Community_Vexor")));
    EXPECT_EQ(hub(), nullptr) << "leaving the online screens ended the online layer";
}

// The connecting screen never waits for ever: without a service to talk to
// (a bundle that names none, so the online layer cannot start) it shows
// the connection error at once; with a service that never answers, once
// the connection's time-out of frame clock ran out. Either error pop-up
// leads back to the main menu. The online layer's clock moves by frames,
// so that no time-out of its own comes first.
TEST_F(CommunityScreensTest, ConnectingShowsAnErrorWhenNoServiceAnswers) {
    using Module = vdl::GR4::CCommunityGameModule_vexor;
    mSteppedClock = true;
    const struct {
        const char* name;
        bool unnamed;  // the bundle names no service
        const char* error;
        int minimumFrames;
        int maximumFrames;
    } cases[] = {
        {"no service named", true, "SDK_ERR_CONN_FAILED", 0, 2},
        {"a redirector that never answers", false, "ERR_TIMEOUT", int(Module::kConnectTimeoutMs / 16) - 1,
         int(Module::kConnectTimeoutMs / 16) + 2},
    };
    vdl::sal::CHostSettings& bundle = vdl::sal::CHostSettings::Get();
    const std::string sku = bundle.Find(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorSkuId");
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mService.redirector().script(5, 1, silence);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.unnamed)
            bundle.Remove(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorSkuId");
        else
            bundle.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorSkuId", sku.c_str());
        Press("Online");
        ASSERT_EQ(State(), "onlineconnecting");
        int frames = 0;
        while (State() == "onlineconnecting" && frames <= row.maximumFrames) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(State(), "onlineconnectionerror") << "after " << frames << " frames";
        EXPECT_GE(frames, row.minimumFrames) << "not before the time-out";
        EXPECT_EQ(Text("error_message"), row.error);
        Press("Back");
        EXPECT_EQ(State(), "mainmenu");
    }
}

class CommunityGamesScreensTest : public CommunityScreensTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::QueueManagerInit());
        ASSERT_TRUE(vdl::krt::NetCoreInit());
        mKernelQueues = true;
        CommunityScreensTest::SetUp();
        mService.setRequestObserver(
            [this](uint16_t component, uint16_t command) { mRequests.emplace_back(component, command); });
        // Listed: a game of three and a game whose four slots are taken;
        // not listed: an ended game, another title's game, a game of ten.
        AddGame(700, "r05_Oska\t10\t2\t1\t1\t0\t0", Vexor::GameManager::PRE_GAME, 3, 8);
        AddGame(701, "r05_Full\t4\t0\t0\t0\t0\t0", Vexor::GameManager::PRE_GAME, 4, 4);
        AddGame(702, "r05_Ended\t10\t0\t0\t0\t0\t0", Vexor::GameManager::POST_GAME, 2, 8);
        AddGame(703, "Other", Vexor::GameManager::PRE_GAME, 2, 8);
        AddGame(704, "r05_Crowd\t16\t0\t0\t0\t0\t0", Vexor::GameManager::IN_GAME, 10, 16);
    }
    void TearDown() override {
        CommunityScreensTest::TearDown();
        vdl::GR4::CNetSocket_vexor::ClearAll();
        vdl::GR4::CGameSession_vexor::DropPendingRequests();
        vdl::GR4::NetworkSession::destroy();
        vdl::krt::NetCoreEnd();
        vdl::krt::QueueManagerEnd();
    }
    void AddGame(uint32_t id, const char* name, int32_t state, uint32_t players, uint16_t slots) {
        vexortest::FakeGameEntry entry;
        entry.game.gameId = id;
        entry.game.name = name;
        entry.game.state = state;
        entry.game.publicSlots = slots;
        entry.game.maxPlayers = slots;
        entry.game.settings = 0x107;
        entry.game.protocolVersionText = "match_any_protocol";
        for (uint32_t player = 0; player < players; ++player) {
            vexortest::FakeGamePlayer member;
            member.playerId = id * 100 + player;
            member.gameId = id;
            member.name = "player" + std::to_string(player);
            member.state = Vexor::GameManager::ACTIVE_CONNECTED;
            member.slotId = uint8_t(player);
            entry.roster.push_back(member);
        }
        entry.game.hostId = players > 0 ? entry.roster.front().playerId : 0;
        mService.gameManager().games.push_back(entry);
    }
    // Signed in, and (unless told otherwise) the connection's QoS pass
    // over, which games wait for.
    void SignIn(bool qosPassed = true) {
        Press("Online");
        LogIn();
        ASSERT_TRUE(FramesUntil("onlinemenu"));
        if (qosPassed) {
            ASSERT_TRUE(FramesUntilQosPassed());
        }
    }
    // Frames until the connection's QoS pass is over.
    bool FramesUntilQosPassed() {
        Vexor::ConnectionManager::ConnectionManager* connection =
            vdl::GR4::VexorCore::get()->getVexorHub()->getConnectionManager();
        return VexorTest::PassUntilFor([this] { Frame(); },
                                       [connection] { return connection->initialQosPingSiteLatencyRetrieved(); },
                                       std::chrono::seconds(60));
    }
    // The login form's account, once the form is up.
    void LogIn() {
        ASSERT_TRUE(FramesUntil("onlinelogin"));
        Type("LoginEmail", "player@example.test");
        Type("LoginPassword", "correct horse battery");
        Press("login");
    }
    vdl::gui::ITableProvider* Table() {
        return vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("online_hosts_list"));
    }
    // The first column of every row: the host name of each listed game.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        if (vdl::gui::ITableProvider* table = Table())
            for (uint32_t row = 0; row < table->GetRowCount(); ++row) {
                std::string text = table->GetCellText(row, 0);
                text.erase(0, text.find_first_not_of(' '));
                rows.push_back(text);
            }
        return rows;
    }
    bool FramesUntilRows(size_t count) {
        return VexorTest::PassUntilFor([this] { Frame(); }, [&] { return Rows().size() == count; },
                                       std::chrono::seconds(60));
    }
    vdl::comGameSession& Session() { return mEngine->GetGameSession(); }
    size_t Requests(uint16_t command) {
        size_t count = 0;
        for (const std::pair<uint16_t, uint16_t>& request : mRequests)
            count += request.first == 4 && request.second == command;
        return count;
    }
    std::vector<std::pair<uint16_t, uint16_t>> mRequests;
};

// The list shows the service's own open games that are not full; a
// selection past its end is refused before anything is sent, a game the
// service refuses shows the service's reason and leads back to the list; a
// joined game opens the lobby as a client, and leaving it returns to the list.
TEST_F(CommunityGamesScreensTest, TheListShowsOpenGamesAndJoinErrorsLeadBack) {
    SignIn();
    Press("games");
    ASSERT_EQ(State(), "onlinegames");
    ASSERT_NE(Table(), nullptr) << "the table is published while the module runs";
    ASSERT_TRUE(FramesUntilRows(2)) << "the first list reaches the table at once";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Oska", "Full"}));

    Settings().SetTReal(vdl::gui::CSettings::TStr("host"), 2.0f);
    Press("join");
    EXPECT_EQ(State(), "onlinejoinerror") << "row 2 is past the list";
    EXPECT_EQ(Text("error_message"), "GAME NOT AVAILABLE");
    Press("Back");
    ASSERT_EQ(State(), "onlinegames");

    Settings().SetTReal(vdl::gui::CSettings::TStr("host"), 1.0f);
    Press("join");
    EXPECT_EQ(State(), "onlinejoining");
    EXPECT_EQ(Text("progress_title"), "JOINING GAME");
    ASSERT_TRUE(FramesUntil("onlinejoinerror"));
    EXPECT_EQ(Text("error_message"), "SERVER FULL") << "the service's refusal of a full game";
    Press("Back");
    EXPECT_EQ(State(), "onlinegames");
    EXPECT_FALSE(Session().IsOk()) << "no session for a refused join";

    Settings().SetTReal(vdl::gui::CSettings::TStr("host"), 0.0f);
    Press("join");
    ASSERT_TRUE(FramesUntil("onlinelobby")) << State() << " " << Text("error_message");
    ASSERT_TRUE(Session().IsOk());
    EXPECT_FALSE(Session().IsServer()) << "a joiner is a client of the game's admin";
    EXPECT_EQ(vdl::GR4::CGameSession_vexor::GetGameId(), 700);
    Press("Back");
    ASSERT_TRUE(FramesUntil("onlinegames")) << "left: the game is gone and the session ended";
    EXPECT_FALSE(Session().IsOk());
}

// Creating goes to a pooled server named after the persona and the
// screen's settings; the engine session over the new game makes this side
// its server and opens the lobby; leaving returns the server to the pool,
// whose emptying ends the session and the game and returns to the list.
TEST_F(CommunityGamesScreensTest, ACreatedGameOpensTheLobbyAndLeavingEndsIt) {
    SignIn();
    Press("games");
    ASSERT_TRUE(FramesUntilRows(2));
    Press("create");
    ASSERT_EQ(State(), "onlinecreate");
    Press("create");
    EXPECT_EQ(State(), "onlinecreating");
    ASSERT_TRUE(FramesUntil("onlinelobby")) << State() << " " << Text("error_message");
    ASSERT_TRUE(Session().IsOk()) << "the engine session over the online game";
    EXPECT_TRUE(Session().IsServer()) << "the creator is the game's admin";
    EXPECT_EQ(Requests(25), 1u) << "one reset of a pooled server";
    bool named = false;
    for (const vexortest::FakeGameEntry& entry : mService.gameManager().games)
        named = named || entry.game.name.rfind("r05_Vandrel\t10\t", 0) == 0;
    EXPECT_TRUE(named) << "r05_, the persona (never the e-mail) and the settings";

    Press("Back");
    ASSERT_TRUE(VexorTest::PassUntilFor([this] { Frame(); }, [this] { return Requests(20) == 1; },
                                        std::chrono::seconds(60)))
        << "the creator returns the server to the pool";
    // The service empties the pooled server: its removal ends the game here.
    ASSERT_TRUE(FramesUntil("onlinegames")) << State();
    EXPECT_FALSE(Session().IsOk()) << "the ended session is released";
}

// A search waits for the connection's QoS pass: while the service's QoS
// responder keeps its answers, the game manager refuses the search before
// anything is sent, and the screen shows why and leads back to the list;
// once the probes are answered the pass ends, the same search makes a game
// and opens its lobby, and the service holds this player at the address it
// was seen at. The clock moves by frames, so that the pass cannot end by
// its own time-out (5 s) on a slow machine.
TEST_F(CommunityGamesScreensTest, ASearchWaitsForTheQosPass) {
    ASSERT_TRUE(mService.qosRunning());
    mSteppedClock = true;
    vexortest::TQosServerSettings held;
    held.mHoldLatency = true;
    mService.qos().SetSettings(held);
    SignIn(false);
    Press("games");
    ASSERT_TRUE(VexorTest::PassUntilFor([this] { Frame(); }, [this] { return mService.qos().HeldProbes() > 0; },
                                        std::chrono::seconds(60)))
        << "the pass probes the service's site";
    Press("quick");
    ASSERT_TRUE(FramesUntil("onlinejoinerror"));
    EXPECT_EQ(Text("error_message"), "SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED");
    EXPECT_EQ(Requests(13), 0u) << "the refused search never reached the service";
    Press("Back");
    ASSERT_EQ(State(), "onlinegames");

    mService.qos().SetSettings(vexortest::TQosServerSettings());
    mService.qos().ReleaseHeldProbes();
    ASSERT_TRUE(FramesUntilQosPassed()) << "the answered probes end the pass";
    Press("quick");
    ASSERT_TRUE(FramesUntil("onlinelobby")) << State() << " " << Text("error_message");
    EXPECT_EQ(Requests(13), 1u);
    const vexortest::FakeGamePlayer* searcher = nullptr;
    for (const vexortest::FakeGameEntry& entry : mService.gameManager().games)
        for (const vexortest::FakeGamePlayer& player : entry.roster)
            if (player.playerId == 4242)
                searcher = &player;
    ASSERT_NE(searcher, nullptr) << "the search made a game holding this player";
    EXPECT_EQ(searcher->address.externalIp, 0x7F000001u) << "the address the QoS responder saw";
    EXPECT_NE(searcher->address.externalPort, 0u);
    EXPECT_EQ(searcher->address.port, Vexor::VexorHub::InitParameters::GamePort)
        << "the port the game listens on (the QoS pass's, when the asked one was taken)";
}

// An invitation is joined only once its notice was touched: signed in
// without that, the signed-in screen stays. Accepted, the notice opens the
// online screens and the signed-in screen shows the invitation with the
// inviter's name; its "join" joins the invited game, waiting and opening the
// lobby as for a listed game, the invitation used up, and its "decline"
// forgets it without a join. A newer invitation arriving in between is not
// shown; one to a full game shows the service's reason and leads to the list.
TEST_F(CommunityGamesScreensTest, AnAcceptedInvitationIsJoinedOnceSignedIn) {
    using vdl::GR4::VexorController;
    auto accept = [this] {
        ASSERT_EQ(State(), "mainmenu");
        Press("InvitationAccepted");  // as the notice raises it when touched
        ASSERT_EQ(State(), "onlineconnecting") << "accepting opens the online screens";
    };
    auto stays = [this](int32_t pending) {
        for (int frame = 0; frame < 30; ++frame)
            Frame();
        EXPECT_EQ(State(), "onlinemenu") << "nothing is joined";
        EXPECT_EQ(VexorController::joinGameIdOnStartup, pending) << "the invitation is still pending";
        EXPECT_EQ(Requests(9), 0u) << "no join was sent";
        Press("Back");
    };
    Press("InvitationAccepted");
    EXPECT_EQ(State(), "mainmenu") << "with none pending there is nothing to accept";
    vdl::GR4::g_invitationReceived(700, "Oska");
    SignIn();
    stays(700);

    accept();
    vdl::GR4::g_invitationReceived(701, "Ada");
    LogIn();
    ASSERT_TRUE(FramesUntil("onlinemenu"));
    stays(701);

    accept();
    LogIn();
    ASSERT_TRUE(FramesUntil("onlineinvitation")) << State();
    EXPECT_EQ(Text("inviterName"), "Ada");
    EXPECT_EQ(Requests(9), 0u) << "nothing is joined before the player's answer";
    ASSERT_TRUE(FramesUntilQosPassed());
    Press("join");
    ASSERT_TRUE(FramesUntil("onlinejoinerror")) << State();
    EXPECT_EQ(Text("error_message"), "SERVER FULL") << "the service's refusal of the full game";
    EXPECT_EQ(VexorController::joinGameIdOnStartup, -1) << "the invitation is used up";
    Press("Back");
    EXPECT_EQ(State(), "onlinegames");
    Press("Back");
    ASSERT_EQ(State(), "onlinemenu");
    Frame();
    EXPECT_EQ(State(), "onlinemenu") << "a used invitation is not joined again";
    Press("Back");

    vdl::GR4::g_invitationReceived(700, "Oska");
    accept();
    LogIn();
    ASSERT_TRUE(FramesUntil("onlineinvitation")) << State();
    Press("decline");
    EXPECT_EQ(State(), "onlinemenu");
    EXPECT_EQ(VexorController::joinGameIdOnStartup, -1) << "a declined invitation is forgotten";
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_EQ(State(), "onlinemenu") << "and not shown again";
    EXPECT_EQ(Requests(9), 1u) << "only the full game's join was sent";
    Press("Back");

    vdl::GR4::g_invitationReceived(700, "Oska");
    accept();
    LogIn();
    ASSERT_TRUE(FramesUntil("onlineinvitation")) << State();
    EXPECT_EQ(Text("inviterName"), "Oska");
    ASSERT_TRUE(FramesUntilQosPassed());
    Press("join");
    // The joining pop-up opens on the press; the service may answer within
    // the next frame, which then leaves it.
    ASSERT_EQ(State(), "onlinejoining");
    EXPECT_EQ(Text("progress_title"), "JOINING GAME");
    ASSERT_TRUE(FramesUntil("onlinelobby")) << State() << " " << Text("error_message");
    ASSERT_TRUE(Session().IsOk());
    EXPECT_FALSE(Session().IsServer()) << "the invited player is a client";
    EXPECT_EQ(vdl::GR4::CGameSession_vexor::GetGameId(), 700) << "the invited game";
    EXPECT_EQ(VexorController::joinGameIdOnStartup, -1);
    EXPECT_EQ(Text("inviterName"), "?") << "the inviter is forgotten";
}

class CommunityFriendsTest : public CommunityGamesScreensTest {
protected:
    // A trigger of the online screens, as a screen's action would fire it.
    void Fire(const char* trigger) { mEngine->mStateManager->SetState(TName(trigger)); }
    // The friends grid the community module registers; null when none.
    static vdl::gui::IListProvider* FriendsGrid() {
        return vdl::gui::IListProvider::GetProvider(vdl::gui::IListProvider::TStr("player_friends"));
    }
    // The friends the service's list holds now.
    static size_t FriendCount() {
        size_t count = 0;
        vdl::GR4::SampleUser** friends = vdl::GR4::VexorController::getFriends();
        for (vdl::GR4::SampleUser** record = friends; record != nullptr && *record != nullptr; ++record, ++count)
            delete *record;
        delete[] friends;
        return count;
    }
    bool FramesUntilText(const char* key, const char* text) {
        return VexorTest::PassUntilFor([this] { Frame(); }, [&] { return Text(key) == text; },
                                       std::chrono::seconds(60));
    }
};

// The players met in online games, as the lobby put them in the history:
// the friends screen's "played" shows them, and "add" makes the selected
// ones friends on the service, which the friends grid then shows.
TEST_F(CommunityFriendsTest, PlayersMetAreAddedAsFriends) {
    vdl::GR4::CPlayerProfileProvider& profile = vdl::GR4::CSingleton<vdl::GR4::CPlayerProfileProvider>::Get();
    profile.AddPlayerToHistory("Oska", 4243, 0);
    profile.AddPlayerToHistory("Stranger", 9999, 0);
    SignIn();
    Press("friends");
    ASSERT_TRUE(VexorTest::PassUntilFor([this] { Frame(); }, [] { return FriendCount() == 1; },
                                        std::chrono::seconds(60)))
        << "the service's list as it starts";
    Press("played");
    ASSERT_EQ(State(), "onlinehistory");
    vdl::gui::IListProvider* played =
        vdl::gui::IListProvider::GetProvider(vdl::gui::IListProvider::TStr("players_history"));
    ASSERT_NE(played, nullptr) << "the grid's list";
    ASSERT_EQ(played->GetCount(), 2u);
    // The grid tells its list which cells are selected: Oska only.
    vdl::dtl::svector<bool> selection;
    for (uint32_t row = 0; row < played->GetCount(); ++row)
        selection.push_back(std::string(played->GetText(row)) == "Oska");
    played->OnIconGridViewSelectionChange(selection);
    Press("add");
    EXPECT_EQ(State(), "onlinehistoryadding") << "waits for the service";
    ASSERT_TRUE(FramesUntil("onlinefriends")) << State() << " " << Text("error_message");
    EXPECT_EQ(Text("progress_message"), "FRIENDS ADDED");
    const std::vector<uint32_t>& listed = mService.statsLists().friends();
    EXPECT_NE(std::find(listed.begin(), listed.end(), 4243u), listed.end()) << "the service's list holds Oska";
    EXPECT_EQ(std::find(listed.begin(), listed.end(), 9999u), listed.end()) << "only the selected player";
    ASSERT_TRUE(VexorTest::PassUntilFor([this] { Frame(); }, [] { return FriendCount() == 2; },
                                        std::chrono::seconds(60)));
    Fire("DoUpdateFriendsList");
    ASSERT_EQ(FriendsGrid()->GetCount(), 2u);
    EXPECT_STREQ(FriendsGrid()->GetText(1), "Oska");
    profile.Clear();
}

// A found player is added once the service accepted him, not before; a
// refusal shows the service's error key. Searching oneself sends nothing.
TEST_F(CommunityFriendsTest, AFriendChangeIsShownFromTheReply) {
    SignIn();
    Type("Friend", "vANDREL");
    Fire("DoSearchFriend");
    EXPECT_EQ(Text("error_message"), "FRIEND NOT FOUND") << "one's own persona, in any case";

    Type("Friend", "Oska");
    Type("FriendPersona", "");
    Fire("DoSearchFriend");
    EXPECT_EQ(Text("progress_title"), "SEARCHING FRIEND");
    ASSERT_TRUE(FramesUntilText("FriendPersona", "Oska")) << "the lookup found the player";

    Type("progress_message", "");
    Fire("DoAddFriend");
    EXPECT_EQ(Text("progress_message"), "") << "no success before the reply";
    ASSERT_TRUE(FramesUntilText("progress_message", "FRIEND ADDED"));

    mService.statsLists().refused = {4243};  // Oska's user
    Type("error_message", "");
    Type("progress_message", "");
    Fire("DoAddFriend");
    ASSERT_TRUE(FramesUntilText("error_message", "ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS"));
    EXPECT_EQ(Text("progress_message"), "") << "a refused add never shows success";
}

// The friends screens: the grid is filled on entry, a search shows the
// player found, "add" waits for the service and comes back to the grid; a
// friend already in the grid is not searched; removing waits for the
// service too, a selection past the grid fails at once.
TEST_F(CommunityFriendsTest, TheFriendsScreensSearchAddAndRemove) {
    SignIn();
    Press("friends");
    ASSERT_EQ(State(), "onlinefriends");
    ASSERT_NE(FriendsGrid(), nullptr) << "the grid is published while the module runs";
    Type("Friend", "Oska");
    Press("search");
    EXPECT_EQ(State(), "onlinefriendsearching");
    ASSERT_TRUE(FramesUntil("onlinefriendfound"));
    EXPECT_EQ(Text("FriendPersona"), "Oska");
    Press("add");
    EXPECT_EQ(State(), "onlinefriendadding") << "waits for the service";
    ASSERT_TRUE(FramesUntil("onlinefriends"));
    EXPECT_EQ(Text("progress_message"), "FRIEND ADDED");
    // The service's list holds the new friend once its notification came;
    // the grid is filled as the screen's entry does it.
    ASSERT_TRUE(VexorTest::PassUntilFor([this] { Frame(); }, [] { return FriendCount() == 2; },
                                        std::chrono::seconds(60)));
    Fire("DoUpdateFriendsList");
    std::vector<std::string> names;
    for (uint32_t row = 0; row < FriendsGrid()->GetCount(); ++row) names.push_back(FriendsGrid()->GetText(row));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.back(), "Oska");

    Press("search");
    EXPECT_EQ(State(), "onlinefriendserror");
    EXPECT_EQ(Text("error_message"), "FRIEND ALREADY ADDED") << "found in the grid, nothing sent";
    Press("Back");
    ASSERT_EQ(State(), "onlinefriends");

    Settings().SetTReal(vdl::gui::CSettings::TStr("friend_icon"), 2.0f);
    Press("remove");
    ASSERT_TRUE(FramesUntil("onlinefriendserror"));
    EXPECT_EQ(Text("error_message"), "FRIEND NOT FOUND") << "the selection is past the grid";
    Press("Back");

    Settings().SetTReal(vdl::gui::CSettings::TStr("friend_icon"), 1.0f);
    Press("remove");
    EXPECT_EQ(State(), "onlinefriendremoving") << "waits for the service";
    ASSERT_TRUE(FramesUntil("onlinefriends"));
    EXPECT_EQ(Text("progress_message"), "FRIEND REMOVED");
}

// The signed-in screen's leaderboard waits in its pop-up for the service's
// board and opens the screen on the filled table; a board that never comes
// shows the time-out and leads back to the signed-in screen.
TEST_F(CommunityFriendsTest, TheLeaderboardOpensOnceTheBoardCame) {
    // Two matches reported before: the service ranks their totals.
    mService.statsLists().addScore(4243, 2);
    mService.statsLists().addScore(4242, 7);
    mService.statsLists().addScore(4243, 3);
    SignIn();
    Press("leaderboard");
    EXPECT_EQ(State(), "onlineleaderboardloading");
    ASSERT_TRUE(FramesUntil("onlineleaderboard"));
    ASSERT_NE(vdl::GR4::CLeaderBoard::mInstance, nullptr);
    std::vector<std::string> names;
    for (const vdl::GR4::CLeaderBoard::TScore& line : vdl::GR4::CLeaderBoard::mInstance->GetLines())
        names.push_back(std::to_string(line.rank) + " " + line.name.GetText() + " " + std::to_string(line.score));
    EXPECT_EQ(names, (std::vector<std::string>{"1 Vandrel 7", "2 Oska 5"})) << "the service's rows";
    Press("Back");
    ASSERT_EQ(State(), "onlinemenu");

    // The global view (stats command 12) goes unanswered.
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mService.service().script(7, 12, silence);
    Press("leaderboard");
    ASSERT_TRUE(FramesUntil("onlineleaderboarderror")) << State();
    EXPECT_EQ(Text("error_message"), "SERVER NOT RESPONDING");
    Press("Back");
    EXPECT_EQ(State(), "onlinemenu");
}

}  // namespace

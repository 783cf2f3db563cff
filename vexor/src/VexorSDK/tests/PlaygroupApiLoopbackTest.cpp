// The playgroup API of a signed-in hub on loopback: the real hub, connection
// and login, the fake server's playgroups over its table and the recording
// network adapter. Each test reads what the callbacks heard, what the API
// holds and what reached the server.
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/vexorerrors.h"

#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "RecordingNetworkAdapter.h"
#include "online/FakeAuthentication.h"
#include "online/FakePlaygroups.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Vexor::Playgroups::CreatePlaygroupParameters;
using Vexor::Playgroups::Playgroup;
using Vexor::Playgroups::PlaygroupAPI;
using vexortest::HeatValue;
using vexortest::WireFrame;

const uint32_t kLocal = 4242;  // the signed-in user
const uint32_t kTagCreateInfo = 0xC27CB0;
const uint32_t kTagHostAddress = 0xA2E974;
const uint32_t kTagTopology = 0xBB4BF0;
const uint32_t kTagVoip = 0xDAFA70;
const uint32_t kTagId = 0xC27A64;
const uint32_t kTagUser = 0xD73972;

// What the create and join callbacks heard, one line each: "error id", the
// id "null" for no playgroup; with the length of the hub log by then.
class Answers {
public:
    void onResult(Vexor::VexorError error, Playgroup* playgroup) {
        char text[64];
        std::snprintf(text, sizeof(text), "%08x %s", static_cast<uint32_t>(error),
                      playgroup ? std::to_string(playgroup->getId()).c_str() : "null");
        lines.push_back(text);
        logSeen.push_back(log ? log->size() : 0);
    }
    PlaygroupAPI::JoinPlaygroupCb callback() { return PlaygroupAPI::JoinPlaygroupCb(this, &Answers::onResult); }

    const std::vector<std::string>* log = nullptr;  // the hub's log lines
    std::vector<std::string> lines;
    std::vector<size_t> logSeen;  // the log's length at each callback
};

class PlaygroupApiLoopbackTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "first secret"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPlaygroups.vexorIdByUserIndex[0] = kLocal;
        mPlaygroups.serve(mServer);
        mPumped = {&mRedirector, &mServer};
        mAnswers.log = &mLog;
    }
    void TearDown() override {
        if (mHub)
            settle(20);
        stop();
        EXPECT_EQ(mAllocator.live(), 0u) << "the API and its playgroups leave nothing behind";
    }
    bool begin(bool qos) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = qos;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        if (start(params) != Vexor::ERR_OK)
            return false;
        PlaygroupAPI::PlaygroupApiParams apiParams;
        apiParams.mNetworkAdapter = &mAdapter;
        PlaygroupAPI::createAPI(mHub, apiParams);
        mApi = mHub->getPlaygroupAPI();
        if (!mApi)
            return false;
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        return true;
    }
    bool signIn(bool qos = false) {
        if (!begin(qos))
            return false;
        VexorTest::LoginEvents events;
        return VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); });
    }
    void settle(int passes = 200) {
        for (int i = 0; i < passes; ++i)
            pass();
    }
    // The playgroup requests since the last clear: their commands, in order.
    std::vector<uint16_t> sent() const {
        std::vector<uint16_t> out;
        for (const WireFrame& request : mServer.requests())
            if (request.component == 6)
                out.push_back(request.command);
        return out;
    }
    bool logHasPart(const std::string& part) const {
        for (const std::string& line : mLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    void notify(uint16_t notification, const std::vector<uint8_t>& payload) {
        std::vector<uint32_t> open = mServer.openConnections();
        ASSERT_FALSE(open.empty());
        mServer.notifyConnection(open.back(), 0, 6, notification, payload);
    }
    HeatValue lastRequest(uint16_t command) const {
        HeatValue record;
        for (const WireFrame& request : mServer.requests())
            if (request.component == 6 && request.command == command)
                vexortest::DecodeHeat(request.payload, &record);
        return record;
    }
    vexortest::FakeOnlineServer mRedirector;
    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::FakePlaygroups mPlaygroups;
    VexorTest::RecordingNetworkAdapter mAdapter;  // outlives the hub
    PlaygroupAPI* mApi = nullptr;
    Answers mAnswers;
};

// Create and join through the fake server, one row each: what the callback
// hears, the requests sent, and what the request carried.
TEST_F(PlaygroupApiLoopbackTest, CreateAndJoinAnswerAfterTheJoinNotification) {
    ASSERT_TRUE(signIn());
    struct Row {
        const char* operation;
        std::string answer;           // the callback's line
        std::vector<uint16_t> sent;   // the playgroup commands, in order
    } rows[] = {
        // Success calls back only after notification 51, finalize sent first.
        {"create", "00000000 1", {1, 9}},
        // A reply error calls back with null, and no playgroup is kept.
        {"join 77", "00050006 null", {3}},
        {"join by name", "00050006 null", {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        mServer.clearRequests();
        mAnswers.lines.clear();
        mAnswers.logSeen.clear();
        mLog.clear();
        const std::string operation = row.operation;
        size_t before = mApi->getPlaygroupList().size();
        if (operation == "create") {
            CreatePlaygroupParameters parameters("lounge", 4, false);
            mApi->createPlaygroup(parameters, mAnswers.callback());
        } else if (operation == "join 77") {
            mApi->joinPlaygroupById(77, mAnswers.callback());
        } else {
            mApi->joinPlaygroupByUserName("Ossa", mAnswers.callback());
        }
        EXPECT_TRUE(mAnswers.lines.empty()) << "nothing completes inside the call";
        settle();
        ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{row.answer}));
        EXPECT_EQ(sent(), row.sent);
        if (row.sent.size() == 2) {
            bool finalizedFirst = false;
            for (size_t line = 0; line < mAnswers.logSeen[0]; ++line)
                finalizedFirst |= mLog[line].find("-> req:") != std::string::npos &&
                                  mLog[line].find("finalizePlaygroupCreation") != std::string::npos;
            EXPECT_TRUE(finalizedFirst) << "the finalize request went out before the callback";
        }
        if (row.answer.find("null") != std::string::npos) {
            EXPECT_EQ(mApi->getPlaygroupList().size(), before) << "a refused join keeps no playgroup";
        }
    }
    // What the requests carried.
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mServer.clearRequests();
    mApi->createPlaygroup(parameters, mAnswers.callback());
    mApi->joinPlaygroupByUserName("Ossa", mAnswers.callback());
    settle();
    const HeatValue create = lastRequest(1);
    const HeatValue* info = create.find(kTagCreateInfo);
    ASSERT_NE(info, nullptr);
    const HeatValue* address = info->find(kTagHostAddress);
    EXPECT_TRUE(address == nullptr || address->members.empty()) << "voice off sends no address";
    EXPECT_EQ(info->numberOf(kTagTopology), 0u) << "voice off sends no topology";
    EXPECT_EQ(info->numberOf(kTagVoip), 0u) << "voice off sends no voice network";
    const HeatValue join = lastRequest(3);
    EXPECT_EQ(join.numberOf(kTagId, 99), 0u) << "a join by name sends id 0";
    const HeatValue* user = join.find(kTagUser);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->textOf(0xBA1B65), "Ossa");
    EXPECT_EQ(user->numberOf(0xA64000), 0u) << "the name only: no user id";
    EXPECT_EQ(user->numberOf(0x978A64), 0u) << "the name only: no external id";
}

TEST_F(PlaygroupApiLoopbackTest, JoinBeforeQosIsReadyAnswersOnTheNextIdleAndSendsNothing) {
    // QoS on: before the first QoS pass has finished its latency is unknown.
    ASSERT_TRUE(begin(true));
    ASSERT_FALSE(mHub->getConnectionManager()->initialQosPingSiteLatencyRetrieved());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    mApi->joinPlaygroupById(5, mAnswers.callback());
    EXPECT_TRUE(mAnswers.lines.empty()) << "nothing completes inside the call";
    mHub->idle();
    EXPECT_EQ(mAnswers.lines, (std::vector<std::string>{"80190000 null", "80190000 null"}));
    VexorTest::LoginEvents events;
    ASSERT_TRUE(VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); }));
    settle(20);
    EXPECT_TRUE(sent().empty()) << "nothing was sent for the refused requests";
    EXPECT_EQ(mAnswers.lines.size(), 2u) << "each refusal is heard once";
}

TEST_F(PlaygroupApiLoopbackTest, JoinNotificationBeforeTheReplyIsDropped) {
    ASSERT_TRUE(signIn());
    vexortest::FakePlaygroup early;
    early.id = 1;
    early.name = "lounge";
    early.ownerVexorId = kLocal;
    early.members = {kLocal};
    // The reply comes late and pushes nothing; the join notification comes first.
    mServer.respond(6, 1, [this](const WireFrame& request) {
        vexortest::FakeScript script = mPlaygroups.answer(request);
        script.pushes.clear();
        script.delayMs = 500;
        return script;
    });
    mServer.clearRequests();
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return !sent().empty(); }));
    notify(51, vexortest::FakePlaygroups::NotifyJoinPlaygroupPayload(early, kLocal));
    ASSERT_TRUE(pumpUntil([&] { return logHasPart("NotifyJoinPlaygroup"); })) << "the early notification arrived";
    EXPECT_EQ(mApi->getPlaygroupById(1), nullptr);
    mClock.advance(600);
    ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(1) != nullptr; })) << "the late reply made the playgroup";
    settle();
    EXPECT_TRUE(mAnswers.lines.empty()) << "the early notification was dropped: nobody is called back";
    EXPECT_TRUE(mApi->getPlaygroupById(1)->isJoining()) << "it waits for a notification that came too early";
    EXPECT_EQ(sent(), (std::vector<uint16_t>{1})) << "no finalize without the applied notification";
}

// A destroy while the playgroup is joining fails the join, and is the one
// event listeners hear of a joining playgroup. A destroy of a joined
// playgroup tells them too and frees it.
TEST_F(PlaygroupApiLoopbackTest, DestroyFailsAJoiningPlaygroupAndTellsListenersOfBoth) {
    ASSERT_TRUE(signIn());
    struct Listener : Vexor::Playgroups::PlaygroupAPIListener {
        void onPlaygroupDestroyed(Playgroup* playgroup, Vexor::Playgroups::PlaygroupDestroyReason reason) override {
            heard.push_back(std::to_string(playgroup->getId()) + " reason " + std::to_string(int(reason)));
        }
        std::vector<std::string> heard;
    } listener;
    mApi->addListener(&listener);
    auto destroy = [this](uint32_t id, int32_t reason) {
        HeatValue note;
        note.u32(kTagId, id).i32(0xCA5873, reason);
        notify(50, vexortest::EncodeHeat(note));
    };
    // Joining: the reply made the playgroup, its notification never came.
    mServer.respond(6, 1, [this](const WireFrame& request) {
        vexortest::FakeScript script = mPlaygroups.answer(request);
        script.pushes.clear();
        return script;
    });
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(1) != nullptr; }));
    destroy(1, 0);
    ASSERT_TRUE(pumpUntil([&] { return !mAnswers.lines.empty(); }));
    EXPECT_EQ(mAnswers.lines, (std::vector<std::string>{"00050006 null"}));
    EXPECT_EQ(mApi->getPlaygroupById(1), nullptr);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"1 reason 0"})) << "the destroy is told even while joining";
    listener.heard.clear();
    // Joined: the fake's own answer with its join notification.
    mServer.respond(6, 1, [this](const WireFrame& request) { return mPlaygroups.answer(request); });
    mAnswers.lines.clear();
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return !mAnswers.lines.empty(); }));
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 2"}));
    destroy(2, 1);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"2 reason 1"}));
    EXPECT_TRUE(mApi->getPlaygroupList().empty());
    mApi->removeListener(&listener);
}

TEST_F(PlaygroupApiLoopbackTest, LostAuthenticationEmptiesTheListAndUserGroupsGoByObjectType) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    settle();
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 1"}));
    Playgroup* playgroup = mApi->getPlaygroupById(1);
    ASSERT_NE(playgroup, nullptr);
    EXPECT_EQ(playgroup->getMemberCount(), 1u);
    EXPECT_EQ(playgroup->getMemberAt(0)->getId(), kLocal);
    struct Case {
        uint64_t id;
        bool found;
    } cases[] = {
        {0x0006000100000001ull, true},
        {0x0004000100000001ull, false},  // a game's type with the same lower half
        {0x0006000100000002ull, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mHub->getUserGroupById(c.id) != nullptr, c.found) << std::hex << c.id;
        EXPECT_EQ(mApi->getUserGroupById(c.id) != nullptr, c.found) << std::hex << c.id;
    }
    EXPECT_EQ(mHub->getUserGroupById(0x0006000100000001ull), static_cast<Vexor::UserGroup*>(playgroup));
    // A second playgroup stays joining: its notification never comes.
    const uint32_t directory = mHub->getScheduler()->getFunctorDirectorySize();
    mServer.respond(6, 1, [this](const WireFrame& request) {
        vexortest::FakeScript script = mPlaygroups.answer(request);
        script.pushes.clear();
        return script;
    });
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(2) != nullptr; }));
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory + 1) << "the joining caller is held";
    mHub->getLoginManager(0)->logout();
    ASSERT_TRUE(pumpUntil([&] { return mHub->getUserState(0) < Vexor::VexorStateProvider::AUTHENTICATED; }));
    EXPECT_TRUE(mApi->getPlaygroupList().empty()) << "losing authentication drops every playgroup";
    EXPECT_EQ(mHub->getUserGroupById(0x0006000100000001ull), nullptr);
    EXPECT_EQ(mAnswers.lines.size(), 1u) << "nobody is told";
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory)
        << "the dropped join callback left the functor directory";
}

}  // namespace

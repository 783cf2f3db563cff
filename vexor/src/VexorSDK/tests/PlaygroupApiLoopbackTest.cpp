// The playgroup API of a signed-in hub on loopback: the real hub, connection
// and login, the fake server's playgroups over its table and the recording
// network adapter. Each test reads what the callbacks heard, what the API
// holds and what reached the server.
#include "VexorSDK/censusdata/censusdataapi.h"
#include "censusdata.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/usermanager.h"
#include "userextendeddatatypes.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/vexorerrors.h"

#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"
#include "LoginTestSupport.h"
#include "RecordingNetworkAdapter.h"
#include "online/FakeAuthentication.h"
#include "online/FakePlaygroups.h"
#include "online/FakeStatsLists.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using Vexor::Playgroups::CreatePlaygroupParameters;
using Vexor::Playgroups::Playgroup;
using Vexor::Playgroups::PlaygroupAPI;
using Vexor::Playgroups::PlaygroupMember;
using vexortest::HeatValue;
using vexortest::WireFrame;

const uint32_t kLocal = 4242;  // the signed-in user
// These tags address fields inside HEAT records, both in the requests the tests decode and in the
// notifications they build by hand. Tags used in few places, such as 0xCA5873 for a reason and
// 0x969900 for a member id, stand inline instead.
const uint32_t kTagCreateInfo = 0xC27CB0;
const uint32_t kTagHostAddress = 0xA2E974;
const uint32_t kTagTopology = 0xBB4BF0;
const uint32_t kTagVoip = 0xDAFA70;
const uint32_t kTagId = 0xC27A64;
const uint32_t kTagUser = 0xD73972;

// Makes `census` a census of one number.
Vexor::CensusData::NotifyServerCensusData* CensusOf(Vexor::CensusData::NotifyServerCensusData& census, uint32_t key,
                                                    uint32_t number) {
    // The map is sized to one entry and that entry is then written in place through data(), so
    // there is no key order to restore. The value is reached through a pointer, and setNumValue
    // makes it a number and not a text. The result points at the caller's own census, which must
    // stay alive for as long as the pointer is used.
    census.getCensusDataByIndexMap().initMap(1);
    census.getCensusDataByIndexMap().data()[0].first = key;
    census.getCensusDataByIndexMap().data()[0].second->setNumValue(number);
    return &census;
}

// What the create and join callbacks heard, one line each: "error id", the
// id "null" for no playgroup; with the length of the hub log by then.
class Answers {
public:
    // createPlaygroup takes the same functor type as the join calls, so this one method hears
    // both. The error is printed as eight hex digits, so a successful create of playgroup 1 reads
    // "00000000 1" and a refused join reads like "00050006 null".
    void onResult(Vexor::VexorError error, Playgroup* playgroup) {
        char text[64];
        std::snprintf(text, sizeof(text), "%08x %s", static_cast<uint32_t>(error),
                      playgroup ? std::to_string(playgroup->getId()).c_str() : "null");
        lines.push_back(text);
        // lines and logSeen grow together, so logSeen[i] tells how much had been logged when
        // lines[i] was heard. A test that reads logSeen has to clear both vectors and the log at
        // the same point, or the lengths no longer fit the log.
        logSeen.push_back(log ? log->size() : 0);
    }
    PlaygroupAPI::JoinPlaygroupCb callback() { return PlaygroupAPI::JoinPlaygroupCb(this, &Answers::onResult); }

    const std::vector<std::string>* log = nullptr;  // the hub's log lines
    std::vector<std::string> lines;
    std::vector<size_t> logSeen;  // the log's length at each callback
};

// Every listener event, one line each, with the ids it names.
class Events : public Vexor::Playgroups::PlaygroupAPIListener {
public:
    void onPlaygroupMemberJoined(PlaygroupMember* member) override { add("joined " + id(member)); }
    void onPlaygroupMemberRemoved(PlaygroupMember* member, Vexor::Playgroups::PlaygroupMemberRemoveReason reason) override {
        add("removed " + id(member) + " reason " + std::to_string(int(reason)));
    }
    void onPlaygroupLeaderChanged(PlaygroupMember* member) override { add("leader " + id(member)); }
    void onPlaygroupDestroyed(Playgroup* playgroup, Vexor::Playgroups::PlaygroupDestroyReason reason) override {
        add("destroyed " + std::to_string(playgroup->getId()) + " reason " + std::to_string(int(reason)));
    }
    void onPlaygroupAttributesSet(Playgroup* playgroup, const Playgroup::AttributeMap& pairs) override {
        // The pairs are those the notification brought, not the whole map the playgroup holds. A
        // playgroup with mode=solo that is sent only map=keep would be recorded with map=keep
        // alone.
        add("attributes " + std::to_string(playgroup->getId()) + text(pairs));
    }
    void onPlaygroupMemberAttributesSet(PlaygroupMember* member, const Playgroup::AttributeMap& pairs) override {
        add("memberAttributes " + id(member) + text(pairs));
    }
    void onPlaygroupJoinControlsChanged(Playgroup* playgroup) override {
        // The joinability is read from the playgroup during the event and is not an argument of
        // it, so the recorded number also shows that the copy was updated before the listeners
        // were called.
        add("joinControls " + std::to_string(playgroup->getId()) + " " +
            std::to_string(int(playgroup->getInfo().getPlaygroupJoinability())));
    }
    std::vector<std::string> lines;

private:
    // A leader change that names someone who is no member reaches the listener with a null member,
    // which is recorded as "leader none". The other member events share this helper.
    static std::string id(const PlaygroupMember* member) { return member ? std::to_string(member->getId()) : "none"; }
    static std::string text(const Playgroup::AttributeMap& pairs) {
        std::string out;
        // The text follows the map's own order, not the order of sending. A notification with MODE
        // and then map is expected as " map=keep MODE=duel", which is the order of keys compared
        // without regard to case.
        for (const auto& entry : pairs)
            out += std::string(" ") + entry.first.c_str() + "=" + entry.second.c_str();
        return out;
    }
    void add(const std::string& line) { lines.push_back(line); }
};

// Every test goes through the same stages: SetUp prepares the fake servers, the test calls begin
// or signIn to start the hub, and TearDown stops it and checks for leaks. The hub, its log, the
// clock and the counting allocator come from the base fixture.
class PlaygroupApiLoopbackTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:

    // No hub exists yet when this returns, so a test can still choose its QoS and census settings
    // in begin. The account must match the name and password signIn uses, and user index 0 must
    // map to kLocal so that the fake treats the signed-in user as 4242.
    void SetUp() override {
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "first secret"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPlaygroups.vexorIdByUserIndex[0] = kLocal;
        mPlaygroups.serve(mServer);
        mStats.serve(mServer);
        mPumped = {&mRedirector, &mServer};
        mAnswers.log = &mLog;
    }
    void TearDown() override {
        // The hub may be missing when a test failed before start, so the last passes run only when
        // there is one. They let answers still under way arrive before stop. The allocator is
        // counted after stop, because the hub and its APIs hold memory until then.
        if (mHub)
            settle(20);
        stop();
        EXPECT_EQ(mAllocator.live(), 0u) << "the API and its playgroups leave nothing behind";
    }
    // Starts the hub and its APIs without signing in, and returns false as soon as a stage fails.
    // Tests that need the state before login call this directly; the others call signIn, which
    // continues from here.
    bool begin(bool qos, bool census = false) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = qos;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        if (start(params) != Vexor::ERR_OK)
            return false;
        PlaygroupAPI::PlaygroupApiParams apiParams;
        apiParams.mNetworkAdapter = &mAdapter;
        if (census)
            Vexor::CensusData::CensusDataAPI::createAPI(mHub, nullptr);
        // The result is not taken from createAPI; a null from getPlaygroupAPI below is what shows
        // that creation failed. mApi is borrowed from the hub and is of no use once the hub has
        // stopped.
        PlaygroupAPI::createAPI(mHub, apiParams);
        mApi = mHub->getPlaygroupAPI();
        if (!mApi)
            return false;
        // The redirector is told to send the hub on to mServer's port on loopback, without a
        // secure connection, in line with params.Secure. Without this answer a sign-in would not
        // find the server that holds the account and the playgroups.
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        return true;
    }
    // The lambda hands the fixture's pass to the sign-in helper, so the hub and the fake servers
    // advance while the helper waits. The events object is local, as no test using this method
    // looks at the login events.
    bool signIn(bool qos = false, bool census = false) {
        if (!begin(qos, census))
            return false;
        VexorTest::LoginEvents events;
        return VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); });
    }
    // A fixed number of passes is for showing that something does not happen, or that nothing more
    // follows. For a change that must come, the tests use pumpUntil, which ends as soon as its
    // condition holds.
    void settle(int passes = 200) {
        for (int i = 0; i < passes; ++i)
            pass();
    }
    // The playgroup requests since the last clear: their commands, in order.
    std::vector<uint16_t> sent() const {
        // Component 6 is the playgroups component; requests of other components, such as those of
        // the login, are left out. The commands met in these tests are 1 create, 2 destroy, 3
        // join, 4 leave, 5 playgroup attributes, 6 member attributes, 7 kick, 8 join controls, 9
        // finalize and 10 lookup.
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
    // Pushes a playgroup notification that no request caused. The numbers used here are 50
    // destroyed, 51 join, 52 member joined, 53 member removed, 54 attributes, 75 member
    // attributes, 79 leader, 80 permissions and 85 join controls.
    void notify(uint16_t notification, const std::vector<uint8_t>& payload) {
        std::vector<uint32_t> open = mServer.openConnections();
        // This assertion leaves only notify, not the test that called it. The last entry of the
        // open connections is the one that gets the notification, so the list must not be empty
        // when back() is read.
        ASSERT_FALSE(open.empty());
        mServer.notifyConnection(open.back(), 0, 6, notification, payload);
    }
    // The ids of the finalize requests (command 9) since the last clear, in order.
    std::vector<uint32_t> finalized() const {
        std::vector<uint32_t> ids;
        for (const WireFrame& request : mServer.requests()) {
            // The record is made afresh for each request, so nothing from an earlier one can show
            // up in a later id. A request whose payload does not decode adds no id at all.
            HeatValue record;
            if (request.component == 6 && request.command == 9 && vexortest::DecodeHeat(request.payload, &record))
                ids.push_back(static_cast<uint32_t>(record.numberOf(kTagId)));
        }
        return ids;
    }
    // Walks all requests since the last clear and decodes each match into the same record, so
    // callers clear the requests first to know which one they read. When nothing matches, the
    // result is an empty record and not an error.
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
    vexortest::FakeStatsLists mStats;
    VexorTest::RecordingNetworkAdapter mAdapter;  // outlives the hub
    PlaygroupAPI* mApi = nullptr;
    Answers mAnswers;
};

// Create and join through the fake server, one row each: what the callback
// hears, the requests sent, and what the request carried.
TEST_F(PlaygroupApiLoopbackTest, CreateAndJoinAnswerAfterTheJoinNotification) {
    ASSERT_TRUE(signIn());
    // The rows run in order on one signed-in hub and share its state: the playgroup made by the
    // first row is still held while the two joins are refused.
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
        // The count is compared with itself instead of with zero, because the create row leaves a
        // playgroup behind. It is 0 before the create and 1 before each of the two joins, and must
        // still be 1 after them.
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
        // This has to be fatal: the code below reads logSeen[0], which exists only when a callback
        // was heard.
        ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{row.answer}));
        EXPECT_EQ(sent(), row.sent);
        // Of the three rows only the create sends two commands, so this picks the successful row.
        // The loop then looks at no more log lines than existed when the callback ran; a finalize
        // request logged later would not be found and the check would fail.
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
    // Both requests go out before either is answered, which also covers a create and a join that
    // are open together. Only what they carried is examined here, as the answers were covered by
    // the rows above.
    mApi->createPlaygroup(parameters, mAnswers.callback());
    mApi->joinPlaygroupByUserName("Ossa", mAnswers.callback());
    settle();
    const HeatValue create = lastRequest(1);
    const HeatValue* info = create.find(kTagCreateInfo);
    ASSERT_NE(info, nullptr);
    const HeatValue* address = info->find(kTagHostAddress);
    // The address may be left out of the record or be sent as a structure without members; either
    // form counts as no address.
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
    // One idle of the hub, not a pass of the fixture: both refusals come from work the hub has
    // queued for itself, without a server taking part.
    mHub->idle();
    EXPECT_EQ(mAnswers.lines, (std::vector<std::string>{"80190000 null", "80190000 null"}));
    VexorTest::LoginEvents events;
    ASSERT_TRUE(VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); }));
    settle(20);
    // The requests were not cleared at any point in this test, so the list covers everything since
    // the start. A create or join that had been held back until the connection existed would
    // appear here after the sign-in.
    EXPECT_TRUE(sent().empty()) << "nothing was sent for the refused requests";
    EXPECT_EQ(mAnswers.lines.size(), 2u) << "each refusal is heard once";
}

TEST_F(PlaygroupApiLoopbackTest, JoinNotificationBeforeTheReplyIsDropped) {
    ASSERT_TRUE(signIn());
    // This stands for the playgroup the fake is about to create. Its id must be 1, the number the
    // fake gives its first playgroup, because the test shows that even a notification with the
    // right id is dropped while the reply is outstanding.
    vexortest::FakePlaygroup early;
    early.id = 1;
    early.name = "lounge";
    early.ownerVexorId = kLocal;
    early.members = {kLocal};
    // The reply comes late and pushes nothing; the join notification comes first.
    mServer.respond(6, 1, [this](const WireFrame& request) {
        // The fake's normal answer is still asked for, so the playgroup really exists on its side
        // and the reply carries a valid id. Only the pushes are removed and the reply is held for
        // 500 ms.
        vexortest::FakeScript script = mPlaygroups.answer(request);
        script.pushes.clear();
        script.delayMs = 500;
        return script;
    });
    mServer.clearRequests();
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    // The notification must fall between request and reply. Waiting until the server holds the
    // request makes sure the hub is already waiting for an answer when notification 51 arrives.
    ASSERT_TRUE(pumpUntil([&] { return !sent().empty(); }));
    notify(51, vexortest::FakePlaygroups::NotifyJoinPlaygroupPayload(early, kLocal));
    ASSERT_TRUE(pumpUntil([&] { return logHasPart("NotifyJoinPlaygroup"); })) << "the early notification arrived";
    EXPECT_EQ(mApi->getPlaygroupById(1), nullptr);
    // The reply is due 500 ms after the request, so moving the test clock by 600 releases it
    // without real waiting. Until then getPlaygroupById(1) has to stay null, as checked on the
    // line before.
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
    // Reason and id are free, so one helper serves both halves: destroy(1, 0) ends the joining
    // playgroup and destroy(2, 1) the joined one. The hand-built records in these tests add their
    // fields in rising tag order, here kTagId before 0xCA5873.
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
    // The caller of the create hears the same code as a caller whose join was refused by the
    // server, and gets null instead of the playgroup that is being destroyed.
    EXPECT_EQ(mAnswers.lines, (std::vector<std::string>{"00050006 null"}));
    EXPECT_EQ(mApi->getPlaygroupById(1), nullptr);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"1 reason 0"})) << "the destroy is told even while joining";
    listener.heard.clear();
    // Joined: the fake's own answer with its join notification.
    mServer.respond(6, 1, [this](const WireFrame& request) { return mPlaygroups.answer(request); });
    mAnswers.lines.clear();
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return !mAnswers.lines.empty(); }));
    // The id is 2 although the first playgroup is gone: the fake goes on counting and does not
    // give 1 out again.
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 2"}));
    destroy(2, 1);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"2 reason 1"}));
    EXPECT_TRUE(mApi->getPlaygroupList().empty());
    // The listener is a local of this test, while the API lives until TearDown. It has to be
    // removed before the scope ends, or the API would keep a pointer to a dead object.
    mApi->removeListener(&listener);
}

TEST_F(PlaygroupApiLoopbackTest, LostAuthenticationEmptiesTheListAndUserGroupsGoByObjectType) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    settle();
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 1"}));
    // This pointer is good only while the user is signed in. After the logout further down the
    // playgroup has been freed, so the later checks go by id.
    Playgroup* playgroup = mApi->getPlaygroupById(1);
    ASSERT_NE(playgroup, nullptr);
    EXPECT_EQ(playgroup->getMemberCount(), 1u);
    EXPECT_EQ(playgroup->getMemberAt(0)->getId(), kLocal);
    // An object id is split into parts: 0x0006000100000001 has component 6 in its top 16 bits,
    // type 1 in the next 16 and the playgroup id 1 in its lower 32 bits. The second case keeps the
    // lower half but names component 4, and the third asks for playgroup 2, which does not exist
    // yet at this point.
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
    // The lookup by object id must give the very same object as the lookup by playgroup id. The
    // cast turns the pointer into its UserGroup base, so that both sides are compared as the same
    // type.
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
    // The baseline was taken after the first create had been answered, so the one extra entry is
    // the callback of the second create. It is parked there until its join ends in some way.
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory + 1) << "the joining caller is held";
    mHub->getLoginManager(0)->logout();
    // The user states are ordered, and any state below AUTHENTICATED counts as signed out here.
    ASSERT_TRUE(pumpUntil([&] { return mHub->getUserState(0) < Vexor::VexorStateProvider::AUTHENTICATED; }));
    EXPECT_TRUE(mApi->getPlaygroupList().empty()) << "losing authentication drops every playgroup";
    EXPECT_EQ(mHub->getUserGroupById(0x0006000100000001ull), nullptr);
    // The single line is the answer to the first create, heard long before the logout. The caller
    // of the joining playgroup gets no error, so its parked callback has to be released without
    // being called, which the directory size below shows.
    EXPECT_EQ(mAnswers.lines.size(), 1u) << "nobody is told";
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory)
        << "the dropped join callback left the functor directory";
}

// The member, attribute, join-control, permission, leader and removal
// notifications, one table applied twice: to a voice playgroup still joining
// (its network never comes up: the join notification was applied, the
// callback not yet called) and to a joined one. Both update the copy; only
// the joined one announces. The local member's removal ends both: the
// joining one's caller hears ERR_SYSTEM.
TEST_F(PlaygroupApiLoopbackTest, NotificationsUpdateAJoiningPlaygroupSilentlyAndAnnounceOnAJoinedOne) {
    ASSERT_TRUE(signIn());
    Events events;
    mApi->addListener(&events);
    CreatePlaygroupParameters voice("lounge", 4, true);
    Vexor::GameManager::SetAttributeValue(voice.mAttributeMap, "mode", "solo");
    mApi->createPlaygroup(voice, mAnswers.callback());
    // The local member appears when the join notification has been applied, not with the reply.
    // Waiting for it puts playgroup 1 into the state wanted here: notification applied, voice
    // network not yet up, caller not yet called.
    ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(1) && mApi->getPlaygroupById(1)->getLocalMember(); }));
    ASSERT_TRUE(mApi->getPlaygroupById(1)->isJoining()) << "the voice network is not up yet";
    CreatePlaygroupParameters plain("den", 4, false);
    Vexor::GameManager::SetAttributeValue(plain.mAttributeMap, "mode", "solo");
    mApi->createPlaygroup(plain, mAnswers.callback());
    // Exactly one answer is expected although two playgroups were created. It belongs to playgroup
    // 2, which has no voice and so no network to wait for; playgroup 1 keeps its caller waiting.
    ASSERT_TRUE(pumpUntil([&] { return mAnswers.lines.size() == 1; }));
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 2"}));

    typedef std::function<void(Playgroup&)> Check;
    // The rows build on each other within one playgroup: member 77 joins in the first, is given
    // attributes, permissions and the lead in the middle, and is removed in the last. A row moved
    // or left out can therefore break the ones after it.
    struct Row {
        const char* what;
        uint16_t notification;
        std::function<std::vector<uint8_t>(uint32_t)> payload;  // for a playgroup id
        std::string event;                                      // "%" stands for the playgroup id
        Check check;
    };
    auto attributes = [](uint32_t tag, uint32_t id, std::vector<std::pair<std::string, std::string>> pairs,
                         uint32_t member) {
        HeatValue note;
        note.add(0x874D32, HeatValue::TextMap(pairs));
        // A member id of 0 means that the note is for the playgroup itself, and the member field
        // is then left out. With a member id the same helper builds the payload of notification
        // 75.
        if (member != 0)
            note.u32(0x969900, member);
        note.u32(kTagId, id);
        (void)tag;
        return vexortest::EncodeHeat(note);
    };
    const Row rows[] = {
        {"member 77 joins", 52, [](uint32_t id) { return vexortest::FakePlaygroups::MemberJoinedPayload(id, 77, 1); },
         "joined 77",
         [](Playgroup& pg) {
             // The check is a lambda, so a fatal failure here ends only this check, in time to
             // keep the next line from using a null member; the loop over the rows goes on.
             ASSERT_NE(pg.getMemberByVexorId(77), nullptr);
             EXPECT_EQ(pg.getMemberByVexorId(77)->getSlotId(), 1);
             EXPECT_EQ(pg.getMemberCount(), 2u);
         }},
        {"attributes, a key in another case", 54,
         [&](uint32_t id) { return attributes(0, id, {{"MODE", "duel"}, {"map", "keep"}}, 0); },
         "attributes % map=keep MODE=duel",
         [](Playgroup& pg) {
             const Playgroup::AttributeMap& held = pg.getInfo().getPlaygroupAttributes();
             // The playgroup began with mode=solo. MODE=duel meets that entry because keys are
             // compared without regard to case, and map=keep is new, so the map ends with two
             // entries and not three.
             EXPECT_EQ(held.size(), 2u) << "MODE replaced mode's value";
             EXPECT_STREQ(Vexor::GameManager::FindAttributeValue(held, "mode"), "duel");
             EXPECT_STREQ(Vexor::GameManager::FindAttributeValue(held, "map"), "keep");
         }},
        {"member attributes", 75, [&](uint32_t id) { return attributes(0, id, {{"rank", "gold"}}, 77); },
         "memberAttributes 77 rank=gold",
         [](Playgroup& pg) {
             EXPECT_STREQ(Vexor::GameManager::FindAttributeValue(
                              pg.getMemberByVexorId(77)->getInfo().getMemberAttributes(), "RANK"),
                          "gold");
         }},
        {"member attributes of a stranger", 75, [&](uint32_t id) { return attributes(0, id, {{"rank", "tin"}}, 99); },
         "", [](Playgroup& pg) { EXPECT_EQ(pg.getMemberCount(), 2u); }},
        {"join controls", 85,
         [](uint32_t id) {
             HeatValue note;
             note.i32(0xBF096E, 1).u32(kTagId, id);
             return vexortest::EncodeHeat(note);
         },
         "joinControls % 1", [](Playgroup& pg) { EXPECT_EQ(int(pg.getInfo().getPlaygroupJoinability()), 1); }},
        {"permissions", 80, [](uint32_t id) { return vexortest::FakePlaygroups::PermissionsChangePayload(id, 77, 0x0C); },
         "", [](Playgroup& pg) { EXPECT_EQ(pg.getMemberByVexorId(77)->getInfo().getPermissions().getBits(), 0x0Cu); }},
        {"permissions replace every bit", 80,
         [](uint32_t id) { return vexortest::FakePlaygroups::PermissionsChangePayload(id, 77, 0x01); }, "",
         [](Playgroup& pg) { EXPECT_EQ(pg.getMemberByVexorId(77)->getInfo().getPermissions().getBits(), 0x01u); }},
        {"leader 77", 79, [](uint32_t id) { return vexortest::FakePlaygroups::LeaderChangePayload(id, 77, 1); },
         "leader 77",
         [](Playgroup& pg) {
             // All ways of asking for the leader must agree after the change: id, slot, endpoint
             // and the local user's own role. isMigrating is already false, because the adapter
             // has finished or was not needed by the time the row settles.
             EXPECT_EQ(pg.getHostId(), 77u);
             EXPECT_EQ(pg.getHostSlotId(), 1);
             EXPECT_EQ(pg.getHostMeshEndpoint(), pg.getMemberByVexorId(77));
             EXPECT_FALSE(pg.isHosting());
             EXPECT_FALSE(pg.isMigrating()) << "the leader change finished";
         }},
        {"leader who is no member", 79, [](uint32_t id) { return vexortest::FakePlaygroups::LeaderChangePayload(id, 55, 3); },
         "leader none",
         [](Playgroup& pg) {
             // The leader's id is taken from the notification even when no member has it. The
             // endpoint is looked up among the members, so it is null, and code that uses the
             // endpoint must allow for that.
             EXPECT_EQ(pg.getHostId(), 55u);
             EXPECT_EQ(pg.getHostMeshEndpoint(), nullptr);
         }},
        {"removal of a stranger", 53, [](uint32_t id) { return vexortest::FakePlaygroups::MemberRemovedPayload(id, 99, 2); },
         "", [](Playgroup& pg) { EXPECT_EQ(pg.getMemberCount(), 2u); }},
        {"member 77 kicked", 53, [](uint32_t id) { return vexortest::FakePlaygroups::MemberRemovedPayload(id, 77, 2); },
         "removed 77 reason 2",
         [](Playgroup& pg) {
             EXPECT_EQ(pg.getMemberByVexorId(77), nullptr);
             EXPECT_EQ(pg.getMemberCount(), 1u);
         }},
    };
    // Playgroup 1 is the voice one that is still joining and playgroup 2 the joined one. Each gets
    // the whole table and is then ended, so the second round starts with a playgroup the first has
    // not touched.
    for (uint32_t id : {1u, 2u}) {
        const bool joining = id == 1;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (joining ? " (joining)" : " (joined)"));
            events.lines.clear();
            // Clearing the log makes the wait below specific to this row, since the part "Notify"
            // could otherwise be found in a line of an earlier row. Rows without an event have
            // nothing else to wait for.
            mLog.clear();
            notify(row.notification, row.payload(id));
            ASSERT_TRUE(pumpUntil([&] { return logHasPart("Notify"); })) << "the notification arrived";
            settle(5);
            std::string event = row.event;
            const size_t mark = event.find('%');
            // Only some events carry the playgroup id: "joinControls % 1" becomes "joinControls 2
            // 1" for playgroup 2, while "joined 77" has no mark and is left as it is.
            if (mark != std::string::npos)
                event.replace(mark, 1, std::to_string(id));
            // The condition is (joining or no event) as a whole, so nothing may be heard in either
            // case. Only a joined playgroup with an expected event gives a list of one line.
            EXPECT_EQ(events.lines, joining || event.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{event});
            Playgroup* playgroup = mApi->getPlaygroupById(id);
            ASSERT_NE(playgroup, nullptr);
            EXPECT_EQ(playgroup->isJoining(), joining);
            row.check(*playgroup);
        }
        // The local member's removal announces it (when joined), then ends the playgroup.
        events.lines.clear();
        mAnswers.lines.clear();
        notify(53, vexortest::FakePlaygroups::MemberRemovedPayload(id, kLocal, 0));
        // The playgroup frees itself when the local user is removed, so its disappearance from the
        // API is the condition to wait for. Pointers to it from the loop above are dead from here
        // on.
        ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(id) == nullptr; }));
        settle(5);
        if (joining) {
            EXPECT_TRUE(events.lines.empty());
            EXPECT_EQ(mAnswers.lines, (std::vector<std::string>{"40010000 null"})) << "the join fails";
        } else {
            EXPECT_EQ(events.lines, (std::vector<std::string>{"removed 4242 reason 0"}));
            EXPECT_TRUE(mAnswers.lines.empty());
        }
    }
    mApi->removeListener(&events);
}

// What the playgroup and member operations heard, one line each:
// "<operation> <error> <playgroup or member id>[ <kicked id>]".
class Outcomes {
public:
    // The callback does not say which operation it answers, so the names wait in a queue and each
    // answer takes the first. This holds only while answers come in the order of the requests; a
    // request that stays unanswered would leave its name for the next answer.
    Playgroup::PlaygroupCb playgroup(const std::string& name) {
        mNames.push_back(name);
        return Playgroup::PlaygroupCb(this, &Outcomes::nextPlaygroup);
    }
    Playgroup::KickMemberCb kick() { return Playgroup::KickMemberCb(this, &Outcomes::onKick); }
    PlaygroupMember::SetMemberAttributesCb member() {
        return PlaygroupMember::SetMemberAttributesCb(this, &Outcomes::onMember);
    }
    std::vector<std::string> lines;
    PlaygroupAPI* api = nullptr;  // to see whether the playgroup is still held during its callback

private:
    void nextPlaygroup(Vexor::VexorError error, Playgroup* playgroup) {
        std::string name = mNames.empty() ? "?" : mNames.front();
        if (!mNames.empty())
            mNames.erase(mNames.begin());
        std::string line = name + " " + hex(error) + " " + (playgroup ? std::to_string(playgroup->getId()) : "null");
        // "held" is added only when the API returns this same object for the id during the
        // callback. It separates a playgroup that is still registered from one that is merely
        // still readable.
        if (playgroup && api && api->getPlaygroupById(playgroup->getId()) == playgroup)
            line += " held";
        lines.push_back(line);
    }
    void onKick(Vexor::VexorError error, Playgroup* playgroup, unsigned int id) {
        // The playgroup is used without a null check. That fits the kicks made here, which hand
        // over the playgroup even when they are refused with an error.
        lines.push_back("kick " + hex(error) + " " + std::to_string(playgroup->getId()) + " " + std::to_string(id));
    }
    void onMember(Vexor::VexorError error, PlaygroupMember* member) {
        lines.push_back("member " + hex(error) + " " + std::to_string(member->getId()));
    }
    static std::string hex(Vexor::VexorError error) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08x", static_cast<uint32_t>(error));
        return text;
    }
    std::vector<std::string> mNames;
};

// The local user's requests through the fake server, each answered on a
// later pass: what is sent, what the callback hears and what the server's
// notification then changes. Requests that would change nothing, and kicks
// with a reason below KICKED, answer without sending.
TEST_F(PlaygroupApiLoopbackTest, PlaygroupAndMemberOperationsThroughTheServer) {
    ASSERT_TRUE(signIn());
    Events events;
    mApi->addListener(&events);
    Outcomes outcomes;
    outcomes.api = mApi;
    vexortest::FakePlaygroup theirs;
    theirs.name = "hall";
    theirs.ownerVexorId = 77;
    theirs.members = {77};
    theirs.attributes = {{"mode", "solo"}};
    // The fake picks the id, as none was set on theirs, and the expected texts below are built
    // from it. The local user is a joiner here, since 77 owns the playgroup.
    const uint32_t id = mPlaygroups.add(theirs);
    mApi->joinPlaygroupById(id, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return !mAnswers.lines.empty(); }));
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 " + std::to_string(id)}));
    Playgroup* playgroup = mApi->getPlaygroupById(id);
    ASSERT_NE(playgroup, nullptr);
    ASSERT_NE(playgroup->getLocalMember(), nullptr);
    EXPECT_EQ(playgroup->getLocalMember()->getId(), kLocal);
    EXPECT_TRUE(playgroup->getLocalMember()->isLocalPlayer());
    EXPECT_FALSE(playgroup->getMemberByVexorId(77)->isLocalPlayer());
    EXPECT_FALSE(playgroup->isHosting());
    EXPECT_FALSE(playgroup->hasPermissions(Playgroup::KICK_MEMBER)) << "a joiner holds no permission";
    // The types run from 0 to 4, so 5 lies just outside. The answer is false, and the log names
    // the value, which the next line checks.
    EXPECT_FALSE(playgroup->hasPermissions(static_cast<Playgroup::PermissionType>(5)));
    EXPECT_TRUE(logHasPart("Invalid permission 5"));
    // The private capacity starts at 9 so that the 0 found afterwards must have been written by
    // the call. The public part of 64 and the private part of 0 together make the returned total.
    uint16_t publicCapacity = 0, privateCapacity = 9;
    EXPECT_EQ(playgroup->getMeshEndpointCapacity(publicCapacity, privateCapacity), 64u);
    EXPECT_EQ(publicCapacity, 64);
    EXPECT_EQ(privateCapacity, 0);
    // Two members are present, the local one and 77, at indexes 0 and 1; index 2 is the first one
    // past the end.
    EXPECT_EQ(playgroup->getMeshEndpointByIndex(2), nullptr);
    EXPECT_EQ(playgroup->getMeshEndpointByName("nobody known"), nullptr);
    EXPECT_EQ(mHub->getUserManager()->getUserById(77) != nullptr, true) << "members hold their users";

    Playgroup::AttributeMap empty(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP),
                                  Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    Playgroup::AttributeMap pairs(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP),
                                  Vexor::MEM_GROUP_FRAMEWORK_TEMP, "test");
    Vexor::GameManager::SetAttributeValue(pairs, "team", "red");
    // Borrowed from the playgroup and used by the member rows. It becomes invalid when 77 is
    // kicked below, so nothing after that may use it.
    PlaygroupMember* other = playgroup->getMemberByVexorId(77);
    // Without these passes the finalize request of the join could still be on its way when the
    // first row runs, and command 9 would turn up among that row's requests.
    settle(20);  // the join's finalize goes out first
    HeatValue memberRequest;
    // Each row sees what the earlier ones changed. The playgroup starts with mode=solo: setting
    // MODE to solo sends nothing, while setting mode to Solo sends command 5, so keys are compared
    // without regard to case and values exactly. In the same way TEAM=red is not sent at the end,
    // because the member received team=red one row before.
    struct Row {
        const char* what;
        std::function<void()> call;
        std::vector<uint16_t> sent;
        std::vector<std::string> heard;
    } rows[] = {
        {"same value under a key in another case", [&] { playgroup->setPlaygroupAttributeValue("MODE", "solo", outcomes.playgroup("attr")); },
         {}, {"attr 00000000 " + std::to_string(id) + " held"}},
        {"a value differing in case", [&] { playgroup->setPlaygroupAttributeValue("mode", "Solo", outcomes.playgroup("attr")); },
         {5}, {"attr 00000000 " + std::to_string(id) + " held"}},
        {"no pairs", [&] { playgroup->setPlaygroupAttributes(nullptr, outcomes.playgroup("attrs")); }, {},
         {"attrs 00000000 " + std::to_string(id) + " held"}},
        {"an empty map", [&] { playgroup->setPlaygroupAttributes(&empty, outcomes.playgroup("attrs")); }, {},
         {"attrs 00000000 " + std::to_string(id) + " held"}},
        {"pairs", [&] { playgroup->setPlaygroupAttributes(&pairs, outcomes.playgroup("attrs")); }, {5},
         {"attrs 00000000 " + std::to_string(id) + " held"}},
        {"join controls", [&] { playgroup->setPlaygroupJoinControls(Vexor::Playgroups::PLAYGROUP_CLOSED, outcomes.playgroup("controls")); },
         {8}, {"controls 00000000 " + std::to_string(id) + " held"}},
        {"kick, reason default", [&] { playgroup->kickMember(77, Vexor::Playgroups::PLAYGROUP_MEMBER_REMOVE_REASON_DEFAULT, outcomes.kick()); },
         {}, {"kick 40010000 " + std::to_string(id) + " 77"}},
        {"kick, reason disconnected", [&] { playgroup->kickMember(77, Vexor::Playgroups::PLAYGROUP_MEMBER_REMOVE_REASON_DISCONNECTED, outcomes.kick()); },
         {}, {"kick 40010000 " + std::to_string(id) + " 77"}},
        {"member value", [&] { other->setMemberAttributeValue("rank", "gold", outcomes.member()); }, {6},
         {"member 00000000 77"}},
        {"member attributes, none", [&] { other->setMemberAttributes(nullptr, outcomes.member()); }, {},
         {"member 00000000 77"}},
        {"member attributes", [&] { other->setMemberAttributes(&pairs, outcomes.member()); }, {6},
         {"member 00000000 77"}},
        {"member value now held", [&] { other->setMemberAttributeValue("TEAM", "red", outcomes.member()); }, {},
         {"member 00000000 77"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mServer.clearRequests();
        outcomes.lines.clear();
        row.call();
        EXPECT_TRUE(outcomes.lines.empty()) << "nothing answers inside the call";
        // The passes have to cover the reply and also the notification after it, since the next
        // row compares its value with what the playgroup then holds.
        settle(60);
        EXPECT_EQ(sent(), row.sent);
        EXPECT_EQ(outcomes.lines, row.heard);
        // Two rows send command 6, and the second overwrites the first, so the record examined
        // after the loop is that of the last member request.
        if (row.sent == std::vector<uint16_t>{6})
            memberRequest = lastRequest(6);
    }
    // What the notifications after those requests changed.
    EXPECT_STREQ(Vexor::GameManager::FindAttributeValue(playgroup->getInfo().getPlaygroupAttributes(), "mode"), "Solo");
    EXPECT_STREQ(Vexor::GameManager::FindAttributeValue(playgroup->getInfo().getPlaygroupAttributes(), "team"), "red");
    EXPECT_EQ(int(playgroup->getInfo().getPlaygroupJoinability()), 1);
    // The member request carried the member's own id, not the local user's.
    EXPECT_EQ(memberRequest.numberOf(0x969900), 77u);
    EXPECT_EQ(memberRequest.numberOf(kTagId), id);

    // Kicking the leader: the server removes it, makes the local user
    // leader and grants it every permission.
    events.lines.clear();
    outcomes.lines.clear();
    mServer.clearRequests();
    playgroup->kickMember(77, Vexor::Playgroups::PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON, outcomes.kick());
    // Permission changes reach no listener, so the permission itself is polled. The settle after
    // it gives the kick's answer and the finalize request time to arrive, whichever comes last.
    ASSERT_TRUE(pumpUntil([&] { return playgroup->hasPermissions(Playgroup::KICK_MEMBER); }));
    settle(20);
    EXPECT_EQ(outcomes.lines, (std::vector<std::string>{"kick 00000000 " + std::to_string(id) + " 77"}));
    // The title's base reason is 3 and must travel unchanged; the event below repeats it as
    // "removed 77 reason 3". The two lower reasons tried in the table were refused with an error
    // before anything was sent.
    EXPECT_EQ(lastRequest(7).numberOf(0xCA5873), 3u) << "the title reason is sent";
    EXPECT_EQ(events.lines, (std::vector<std::string>{"removed 77 reason 3", "leader 4242"}));
    EXPECT_TRUE(playgroup->isHosting());
    EXPECT_EQ(playgroup->getHostMeshEndpoint(), playgroup->getLocalMember());
    EXPECT_EQ(sent(), (std::vector<uint16_t>{7, 9})) << "a leader change without voice finalises at once";
    for (int type = 0; type <= 4; ++type)
        EXPECT_TRUE(playgroup->hasPermissions(static_cast<Playgroup::PermissionType>(type))) << type;

    // A failed destroy leaves the playgroup; a successful one calls back
    // while it is still held, then it is gone.
    outcomes.lines.clear();
    // This replaces the fake's answer to the destroy command by an error until the normal answer
    // is put back below. The fake itself never sees the request, so its playgroup stays as it is.
    mServer.respond(6, 2, [](const WireFrame&) {
        return vexortest::ErrorScript(vexortest::ErrorField(Vexor::PLAYGROUPS_ERR_NOT_AUTHORIZED));
    });
    playgroup->destroy(Vexor::Playgroups::PLAYGROUP_DESTROY_REASON_DEFAULT, outcomes.playgroup("destroy"));
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.lines.empty(); }));
    char denied[64];
    std::snprintf(denied, sizeof(denied), "destroy %08x %u held", static_cast<uint32_t>(Vexor::PLAYGROUPS_ERR_NOT_AUTHORIZED), id);
    EXPECT_EQ(outcomes.lines, (std::vector<std::string>{denied}));
    // Fatal because the next destroy is called through the same pointer, which is valid only when
    // the refused destroy left the playgroup in place.
    ASSERT_EQ(mApi->getPlaygroupById(id), playgroup);
    mServer.respond(6, 2, [this](const WireFrame& request) { return mPlaygroups.answer(request); });
    outcomes.lines.clear();
    playgroup->destroy(Vexor::Playgroups::PLAYGROUP_DESTROY_REASON_DEFAULT, outcomes.playgroup("destroy"));
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.lines.empty(); }));
    // The word "held" was determined inside the callback, while the null on the next line is read
    // afterwards. Together they fix the order: the caller is told first, then the playgroup is
    // removed, so the caller may use it during the callback but must not keep it.
    EXPECT_EQ(outcomes.lines, (std::vector<std::string>{"destroy 00000000 " + std::to_string(id) + " held"}));
    EXPECT_EQ(mApi->getPlaygroupById(id), nullptr);
    settle(20);
    mApi->removeListener(&events);
}

// A playgroup ended while its leave and member requests are out never calls
// them back, and leaves none of their callbacks in the functor directory.
TEST_F(PlaygroupApiLoopbackTest, RequestsCutOffByTheEndOfTheirPlaygroupNeverAnswer) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return !mAnswers.lines.empty(); }));
    Playgroup* playgroup = mApi->getPlaygroupById(1);
    ASSERT_NE(playgroup, nullptr);
    settle(20);
    // Taken after the create has been answered and its finalize has gone out, so that only the two
    // requests below can change the size.
    const uint32_t directory = mHub->getScheduler()->getFunctorDirectorySize();
    // With this script the server accepts a request and gives no reply at all. That keeps the
    // leave and the member request open until the playgroup is destroyed under them.
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mServer.respond(6, 4, [silence](const WireFrame&) { return silence; });
    mServer.respond(6, 6, [silence](const WireFrame&) { return silence; });
    Outcomes outcomes;
    mServer.clearRequests();
    playgroup->leave(outcomes.playgroup("leave"));
    playgroup->getLocalMember()->setMemberAttributeValue("rank", "gold", outcomes.member());
    ASSERT_TRUE(pumpUntil([&] { return sent().size() == 2; }));
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory + 2);
    HeatValue note;
    note.u32(kTagId, 1).i32(0xCA5873, 0);
    notify(50, vexortest::EncodeHeat(note));
    ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(1) == nullptr; }));
    // The clock is moved far ahead once the playgroup is gone, so that a time-out still pending
    // for either request would fire in the passes that follow. An answer at that point would refer
    // to a playgroup and a member that no longer exist.
    mClock.advance(11000);
    settle(50);
    EXPECT_TRUE(outcomes.lines.empty()) << "neither the leave nor the member request answers, not even its time-out";
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), directory) << "no parked callback outlives its playgroup";
}

// Voice playgroups build their peer network through the adapter: the host
// hosts it, a joiner joins it, and the join completes only once the network
// is up (finalize first); a failed network fails the join with ERR_SYSTEM and
// keeps the playgroup. Members joining and leaving are connected and
// disconnected by the topology's rule; the playgroup's end leaves the network.
TEST_F(PlaygroupApiLoopbackTest, VoicePlaygroupsBuildTheirPeerNetworkThroughTheAdapter) {
    ASSERT_TRUE(signIn());
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> adapterCalls;  // since the step began
        std::vector<uint32_t> finalized;
        std::vector<std::string> answers;
        // Most steps can be waited for through an adapter call, an answer or a finalize request.
        // The steps that name the local member again need the log line, since for the host nothing
        // else shows that the notification was handled.
        const char* logged = nullptr;  // a log line the step waits for
    };
    CreatePlaygroupParameters voice("voice", 4, true);
    vexortest::FakePlaygroup theirs;
    theirs.name = "mesh";
    theirs.ownerVexorId = 77;
    theirs.members = {77};
    theirs.enableVoip = 1;
    theirs.topology = Vexor::PEER_TO_PEER_FULL_MESH;
    // Returns an action instead of acting at once. The table is built before any playgroup exists,
    // so the lookup by id has to wait until the step runs.
    auto networkOf = [this](uint32_t id, Vexor::VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error) {
        return [this, id, error] { ASSERT_TRUE(mAdapter.reportNetworkCreated(mApi->getPlaygroupById(id), error)); };
    };
    // The payload is the opposite case: it depends only on fixed ids, so it is built with the
    // table and copied into the action.
    auto push = [this](uint16_t notification, std::vector<uint8_t> payload) {
        return [this, notification, payload] { notify(notification, payload); };
    };
    const Step steps[] = {
        {"host creates", [&] { mApi->createPlaygroup(voice, mAnswers.callback()); }, {"hostGame 1"}, {}, {}},
        {"host's network is up", networkOf(1, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK), {}, {1},
         {"00000000 1"}},
        {"a member joins the host", push(52, vexortest::FakePlaygroups::MemberJoinedPayload(1, 77, 1)),
         {"hostConnect 77"}, {}, {}},
        {"the host's own member named again", push(52, vexortest::FakePlaygroups::MemberJoinedPayload(1, kLocal, 0)),
         {}, {}, {}, "Member 4242 already in playgroup 1."},
        {"the member leaves", push(53, vexortest::FakePlaygroups::MemberRemovedPayload(1, 77, 0)),
         {"hostDisconnect 77"}, {}, {}},
        {"a second host", [&] { mApi->createPlaygroup(voice, mAnswers.callback()); }, {"hostGame 2"}, {}, {}},
        {"its network fails", networkOf(2, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_CANNOT_INIT_NETWORK),
         {}, {}, {"40010000 2"}},
        {"a joiner", [&] { mApi->joinPlaygroupById(mPlaygroups.add(theirs), mAnswers.callback()); }, {"joinGame 3"},
         {}, {}},
        {"joiner's network is up", networkOf(3, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK), {}, {3},
         {"00000000 3"}},
        {"a peer joins the mesh", push(52, vexortest::FakePlaygroups::MemberJoinedPayload(3, 88, 2)),
         {"peerConnect 88"}, {}, {}},
        {"the mesh's own member named again", push(52, vexortest::FakePlaygroups::MemberJoinedPayload(3, kLocal, 1)),
         {"peerConnect 77", "peerConnect 88"}, {}, {}, "Member 4242 already in playgroup 3."},
        {"the mesh ends", push(50, [] {
             // The surrounding lambda is called on the spot, so push receives finished bytes.
             // Playgroup 3 is the mesh joined earlier: its id follows from the two hosted
             // playgroups created before it.
             HeatValue note;
             note.u32(kTagId, 3).i32(0xCA5873, 0);
             return vexortest::EncodeHeat(note);
         }()),
         {"peerDisconnect 4242"}, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        mAdapter.calls.clear();
        mServer.clearRequests();
        mAnswers.lines.clear();
        mLog.clear();
        step.act();
        // The result is not checked, because a missing call or answer shows more clearly in the
        // comparisons below. Empty expectations are met at once, so for extra calls nobody
        // expected it is the settle after this that gives them time to appear.
        pumpUntil([&] {
            return mAdapter.calls.size() >= step.adapterCalls.size() && finalized().size() >= step.finalized.size() &&
                   mAnswers.lines.size() >= step.answers.size() && (!step.logged || logHasPart(step.logged));
        });
        settle(20);
        EXPECT_EQ(mAdapter.calls, step.adapterCalls);
        EXPECT_EQ(finalized(), step.finalized);
        EXPECT_EQ(mAnswers.lines, step.answers);
        if (step.logged) {
            EXPECT_TRUE(logHasPart(step.logged));
        }
    }
    EXPECT_EQ(mAdapter.lastGameName, "QXO/Vexor/PlayGroup");
    EXPECT_EQ(mAdapter.lastGamePort, 1899);
    // The failed network was reported as "40010000 2", an error together with the playgroup and
    // not with null. The playgroup is no longer joining and still has its one member, so the
    // caller has to leave or destroy it itself.
    Playgroup* failed = mApi->getPlaygroupById(2);
    ASSERT_NE(failed, nullptr) << "a failed network keeps the playgroup";
    EXPECT_FALSE(failed->isJoining());
    EXPECT_EQ(failed->getMemberCount(), 1u);
    EXPECT_EQ(mApi->getPlaygroupById(3), nullptr);
    // The voice request carried the adapter's address and the topologies.
    mServer.clearRequests();
    mApi->createPlaygroup(voice, mAnswers.callback());
    settle(20);
    const HeatValue voiceCreate = lastRequest(1);
    const HeatValue* info = voiceCreate.find(kTagCreateInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->numberOf(kTagVoip), 2u);
    EXPECT_NE(info->find(kTagHostAddress), nullptr);
}

// Two voice playgroups changing leader at once: each finishes its leader
// change only after both of its own migrations have called back, and an
// error from either of them is logged instead of finalising.
TEST_F(PlaygroupApiLoopbackTest, EachPlaygroupFinishesItsLeaderChangeAfterBothOfItsMigrations) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters voice("voice", 4, true);
    // Each network is reported as up before the next playgroup is created, so both are fully
    // joined, and their answers come in the order 1, 2, when the leader changes begin.
    for (uint32_t id : {1u, 2u}) {
        mApi->createPlaygroup(voice, mAnswers.callback());
        ASSERT_TRUE(pumpUntil([&] { return mApi->getPlaygroupById(id) && mApi->getPlaygroupById(id)->getLocalMember(); }));
        ASSERT_TRUE(mAdapter.reportNetworkCreated(mApi->getPlaygroupById(id)));
    }
    settle(20);
    ASSERT_EQ(mAnswers.lines, (std::vector<std::string>{"00000000 1", "00000000 2"}));
    Playgroup* first = mApi->getPlaygroupById(1);
    Playgroup* second = mApi->getPlaygroupById(2);
    // From here the adapter records the migration calls but does not call back until
    // finishMigration is used. Without that both migrations could finish at once, and the state
    // between them would not be seen.
    mAdapter.deferMigrations = true;
    mAdapter.calls.clear();
    mServer.clearRequests();
    // The local user already leads both playgroups and is named leader again. That still starts a
    // topology and a platform migration for each, as the four adapter calls show.
    notify(79, vexortest::FakePlaygroups::LeaderChangePayload(1, kLocal, 0));
    notify(79, vexortest::FakePlaygroups::LeaderChangePayload(2, kLocal, 0));
    ASSERT_TRUE(pumpUntil([&] { return first->isMigrating() && second->isMigrating(); }));
    EXPECT_EQ(mAdapter.calls, (std::vector<std::string>{"migrateTopologyHost 1", "migratePlatformHost 1",
                                                        "migrateTopologyHost 2", "migratePlatformHost 2"}));
    const Vexor::VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError failed =
        Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_CANNOT_INIT_NETWORK;
    // The steps interleave the two playgroups. Playgroup 1 gets an error first and stays
    // migrating, playgroup 2 gets its first and second success and sends its finalize request, and
    // then playgroup 1 gets its second call, a success. It stops migrating but sends nothing,
    // because the earlier error still counts.
    struct Step {
        uint32_t mesh;
        Vexor::VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error;
        bool firstMigrating, secondMigrating;
        // The requests are not cleared between steps, so each list holds everything since the
        // leader changes. The last step expects {2} again and not an empty list.
        std::vector<uint32_t> finalized;  // since the leader changes
    } steps[] = {
        {1, failed, true, true, {}},
        {2, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK, true, true, {}},
        {2, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK, true, false, {2}},
        {1, Vexor::VexorNetworkAdapter::GameNetworkAdapter::ERR_OK, false, false, {2}},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        ASSERT_TRUE(mAdapter.finishMigration(step.mesh, step.error));
        settle(20);
        EXPECT_EQ(first->isMigrating(), step.firstMigrating);
        EXPECT_EQ(second->isMigrating(), step.secondMigrating);
        EXPECT_EQ(finalized(), step.finalized);
    }
    EXPECT_TRUE(logHasPart("Error migrating playgroup topology host (group: 1, host: 4242, error: 3)"))
        << "the first migration's error is kept until the second";
    // Playgroup 2 had no failed migration. An error kept in a place shared by both playgroups
    // would show up in a line for group 2.
    EXPECT_FALSE(logHasPart("(group: 2,"));
}

// The census counts of the playgroups component: component 6's indexes 0
// and 1, by number; other components and indexes are ignored. Losing
// authentication withdraws the consumer, regaining it registers it again.
TEST_F(PlaygroupApiLoopbackTest, CensusCountsFollowTheCensusWhileSignedIn) {
    ASSERT_TRUE(signIn(false, true));
    Vexor::CensusData::CensusDataAPI* census = mHub->getCensusDataAPI();
    ASSERT_NE(census, nullptr);
    // A census key has the component in its upper 16 bits and the index in the lower 16: 0x60000
    // is component 6, index 0, and 0x60001 is index 1. The keys 0x40000, 0x70001 and 0x60002 miss
    // by component or by index.
    auto number = [](uint32_t key, uint32_t value) {
        vexortest::FakeCensusItem item;
        item.key = key;
        item.number = value;
        return item;
    };
    vexortest::FakeCensusItem text;
    text.key = 0x60001;
    text.isText = true;
    text.text = "99";
    mServer.notify(0, 10, 1,
                   vexortest::FakeStatsLists::CensusPayload(
                       {number(0x40000, 500), number(0x60000, 7), text, number(0x60002, 40), number(0x70001, 41)}));
    ASSERT_TRUE(pumpUntil([&] { return mApi->getCensusData().getNumOfPlaygroup() == 7; }));
    EXPECT_EQ(mApi->getCensusData().getNumOfPlayersInPlaygroup(), 0u) << "a text is no count; others are ignored";
    // This census names only index 1. The number of playgroups must stay at 7, so a key that is
    // missing from a census leaves its count as it was and does not reset it.
    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload({number(0x60001, 12)}));
    ASSERT_TRUE(pumpUntil([&] { return mApi->getCensusData().getNumOfPlayersInPlaygroup() == 12; }));
    EXPECT_EQ(mApi->getCensusData().getNumOfPlaygroup(), 7u);

    mHub->getLoginManager(0)->logout();
    ASSERT_TRUE(pumpUntil([&] { return mHub->getUserState(0) < Vexor::VexorStateProvider::AUTHENTICATED; }));
    // Signed out, the census API hears nothing from the server: handed a census
    // directly, it reaches only the consumers still registered.
    Vexor::CensusData::NotifyServerCensusData direct(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // The value 8 differs from the 7 already held, so a consumer still registered after the logout
    // would be seen. The call is direct and needs no passes before the check.
    census->onNotifyServerCensusData(CensusOf(direct, 0x60000, 8));
    EXPECT_EQ(mApi->getCensusData().getNumOfPlaygroup(), 7u) << "no consumer while signed out";
    VexorTest::LoginEvents events;
    ASSERT_TRUE(VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); }));
    // The value 9 has not been used before, so reaching it can only come from this notification,
    // heard after the second sign-in.
    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload({number(0x60000, 9)}));
    ASSERT_TRUE(pumpUntil([&] { return mApi->getCensusData().getNumOfPlaygroup() == 9; }))
        << "signed in again, the consumer is back";
}

// A playgroup API that ends while the hub and its census API live on leaves
// the census consumers: a census that follows reaches only the hub's own API.
// The ended API lies in storage the test owns, and a tripwire consumer takes
// the place of its consumer part, so a registration left behind is counted
// instead of calling into a destroyed object.
TEST_F(PlaygroupApiLoopbackTest, AnEndedApiHearsNoMoreCensus) {
    struct Tripwire : Vexor::CensusData::CensusConsumerListener {
        explicit Tripwire(int* count) : hits(count) {}
        void onCensusDataUpdate(const Vexor::CensusData::CensusDataByIndexMap*) override { ++*hits; }
        int* hits;
    };
    ASSERT_TRUE(begin(false, true));
    // Units of max_align_t give the storage the alignment the API needs, and the added one makes
    // up for the division rounding down. With units of 16 bytes, an object of 100 bytes would get
    // 100 / 16 + 1 = 7 units, which is 112 bytes.
    std::vector<std::max_align_t> storage(sizeof(PlaygroupAPI) / sizeof(std::max_align_t) + 1);
    PlaygroupAPI::PlaygroupApiParams apiParams;
    PlaygroupAPI* ended = new (storage.data()) PlaygroupAPI(mHub, apiParams, Vexor::MEM_GROUP_PLAYGROUPS);
    Vexor::CensusData::CensusConsumerListener* consumerPart = ended;
    // The consumer part is one base of the API and need not lie at its start. The offset is
    // measured on the living object, because after the destructor has run the conversion to the
    // base may no longer be done.
    const size_t offset = reinterpret_cast<unsigned char*>(consumerPart) - reinterpret_cast<unsigned char*>(ended);
    ASSERT_LE(offset + sizeof(Tripwire), sizeof(PlaygroupAPI));
    VexorTest::LoginEvents events;
    // The sign-in comes after the second API was built, so that API hears the authentication and
    // registers as a consumer just as the hub's own does.
    ASSERT_TRUE(VexorTest::SignIn(*mHub, events, "player@example.test", "first secret", [this] { pass(); }));
    Vexor::CensusData::CensusDataAPI* census = mHub->getCensusDataAPI();
    ASSERT_NE(census, nullptr);
    Vexor::CensusData::NotifyServerCensusData direct(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    census->onNotifyServerCensusData(CensusOf(direct, 0x60000, 5));
    EXPECT_EQ(ended->getCensusData().getNumOfPlaygroup(), 5u) << "signed in, the second API is a consumer too";
    EXPECT_EQ(mApi->getCensusData().getNumOfPlaygroup(), 5u);

    ended->~PlaygroupAPI();
    int hits = 0;
    // The tripwire is placed at the exact address the census API would still hold if the ended API
    // had not withdrawn. A call through such a pointer would then reach a living object with the
    // same interface and raise hits.
    new (reinterpret_cast<unsigned char*>(storage.data()) + offset) Tripwire(&hits);
    vexortest::FakeCensusItem item;
    item.key = 0x60000;
    item.number = 6;
    mServer.notify(0, 10, 1, vexortest::FakeStatsLists::CensusPayload({item}));
    // The hub's own API reaching 6 shows that this census has been handed out to the consumers.
    // Only after that does a count of 0 hits mean anything.
    ASSERT_TRUE(pumpUntil([&] { return mApi->getCensusData().getNumOfPlaygroup() == 6; }));
    EXPECT_EQ(hits, 0) << "the ended API left the census consumers";
}

// Members of two playgroups for the same user share one cached user, each
// holding one reference; the member that goes gives back only its own.
TEST_F(PlaygroupApiLoopbackTest, MembersOfTwoPlaygroupsShareTheirUser) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return mAnswers.lines.size() == 2; }));
    // The same user is added to both playgroups, each with its own member object. The playgroup
    // ids are 1 and 2 because the two creates above were the first in the fake.
    for (uint32_t id : {1u, 2u})
        notify(52, vexortest::FakePlaygroups::MemberJoinedPayload(id, 77, 1));
    ASSERT_TRUE(pumpUntil([&] {
        return mApi->getPlaygroupById(1)->isMember(77) && mApi->getPlaygroupById(2)->isMember(77);
    }));
    // The member is the holder of the reference, and this pointer adds none. It stays good after
    // the removal from playgroup 1 only because the member in playgroup 2 still holds the user.
    const Vexor::UserManager::User* user = mApi->getPlaygroupById(1)->getMemberByVexorId(77)->getUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(mApi->getPlaygroupById(2)->getMemberByVexorId(77)->getUser(), user);
    EXPECT_EQ(user->getReferenceCount(), 2u);
    notify(53, vexortest::FakePlaygroups::MemberRemovedPayload(1, 77, 0));
    ASSERT_TRUE(pumpUntil([&] { return !mApi->getPlaygroupById(1)->isMember(77); }));
    EXPECT_EQ(mApi->getPlaygroupById(2)->getMemberByVexorId(77)->getUser(), user);
    EXPECT_EQ(user->getReferenceCount(), 1u) << "the other playgroup's member still holds it";
}

// Looking up a user's playgroups: the playgroup ids of the user's extended
// data are asked for (other object types are not); a user without extended
// data, or without playgroups, is answered on the next pass without sending.
// Every answer comes under the job id the call returned.
TEST_F(PlaygroupApiLoopbackTest, LookupAsksForTheUsersPlaygroupsOnly) {
    ASSERT_TRUE(signIn());
    CreatePlaygroupParameters parameters("lounge", 4, false);
    mApi->createPlaygroup(parameters, mAnswers.callback());
    ASSERT_TRUE(pumpUntil([&] { return mAnswers.lines.size() == 1; }));
    settle(20);
    struct Heard {
        // lines and jobs are filled together, so the job heard can be compared with the one the
        // call returned. A null list is kept apart from an empty one: null adds the word, while an
        // empty list adds nothing after the error.
        void onLookup(Vexor::VexorError error, Vexor::JobId job, const Vexor::Playgroups::LookupPlaygroupInfoList* list) {
            char text[32];
            std::snprintf(text, sizeof(text), "%08x", static_cast<uint32_t>(error));
            std::string line = text;
            if (list == nullptr) {
                line += " null";
            } else {
                for (const Vexor::Playgroups::PlaygroupInfo* info : list->getPlaygroupInfoList())
                    line += " " + std::to_string(info->getId());
            }
            lines.push_back(line);
            jobs.push_back(job);
        }
        std::vector<std::string> lines;
        std::vector<Vexor::JobId> jobs;
    } heard;
    Vexor::UserManager::UserManager* users = mHub->getUserManager();
    // Builds a user whose extended data lists the given object ids. HOLD_REFERENCE makes the
    // caller an owner of the result, so each user made this way has to be released, as the end of
    // the test does.
    auto withObjects = [&](uint32_t id, std::vector<uint64_t> objects) {
        Vexor::UserData data(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        data.getUserInfo().setVexorId(id);
        for (uint64_t object : objects)
            data.getExtendedData().getVexorObjectIdList().push_back(object);
        return users->acquireUser(&data, Vexor::UserManager::User::HOLD_REFERENCE);
    };
    // This user is acquired from an id and a name and not from a UserData, which is why it has no
    // extended data and gets a different error from the user who merely has no playgroups.
    const Vexor::UserManager::User* bare =
        users->acquireUser(88, "bare", 0, 0, 0, nullptr, Vexor::UserManager::User::HOLD_REFERENCE);
    const Vexor::UserManager::User* gamer = withObjects(89, {0x0004000100000009ull});
    // Of the three objects, the first belongs to component 4 and is filtered out. The other two
    // are playgroups 1 and 99, as 0x63 is 99. Both are asked for, but only 1 exists on the server,
    // so the answer lists 1 alone and is still a success.
    const Vexor::UserManager::User* member = withObjects(90, {0x0004000100000009ull, 0x0006000100000001ull,
                                                              0x0006000100000063ull});
    ASSERT_TRUE(bare && gamer && member);
    struct Row {
        const char* what;
        const Vexor::UserManager::User* user;
        std::string heard;
        std::vector<uint32_t> asked;  // the ids command 10 carried; empty: nothing sent
    } rows[] = {
        {"no extended data", bare, "80130000 null", {}},
        {"no playgroups", gamer, "00070006 null", {}},
        {"playgroups 1 and 99", member, "00000000 1", {1, 99}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mServer.clearRequests();
        heard.lines.clear();
        heard.jobs.clear();
        // The id is in hand before any answer can arrive, since the callback never runs inside the
        // call, as the next line checks. A caller can therefore store the job first and match the
        // answer to it later.
        const Vexor::JobId job = mApi->lookupPlaygroupsByUser(
            row.user, PlaygroupAPI::LookupPlaygroupsCb(&heard, &Heard::onLookup));
        EXPECT_TRUE(heard.lines.empty()) << "nothing answers inside the call";
        ASSERT_TRUE(pumpUntil([&] { return !heard.lines.empty(); }));
        settle(5);
        EXPECT_EQ(heard.lines, (std::vector<std::string>{row.heard}));
        EXPECT_EQ(heard.jobs, (std::vector<Vexor::JobId>{job}));
        std::vector<uint32_t> asked;
        for (const WireFrame& request : mServer.requests()) {
            HeatValue record;
            if (request.component == 6 && request.command == 10 && vexortest::DecodeHeat(request.payload, &record))
                if (const HeatValue* ids = record.find(0xC2CCF4))
                    for (const HeatValue& element : ids->elements)
                        asked.push_back(static_cast<uint32_t>(element.number));
        }
        EXPECT_EQ(asked, row.asked);
    }
    // Gives back the three references taken above. A user still held here would count against the
    // allocator check in TearDown.
    for (const Vexor::UserManager::User* user : {bare, gamer, member})
        users->releaseUser(user);
}

// Writes the playgroup fuzz target's corpus from the fake service's own
// answers to the requests of its seeds (playgroups 1 to 3 of user 4242),
// when VEXOR_PLAYGROUPS_CORPUS names a folder.
TEST(PlaygroupsFuzzCorpus, WrittenFromTheFakeServiceWhenAsked) {
    const char* folder = std::getenv("VEXOR_PLAYGROUPS_CORPUS");
    if (folder == nullptr)
        GTEST_SKIP() << "VEXOR_PLAYGROUPS_CORPUS not set";
    // No hub or connection takes part: the requests go straight to the fake. Its state builds up
    // from one request to the next, so the order of the blocks below decides what later answers
    // contain.
    vexortest::FakePlaygroups fake;
    fake.vexorIdByUserIndex[0] = kLocal;
    fake.vexorIdByUserIndex[1] = 8;
    // The position in this array is the chunk kind in the corpus, so 50 is kind 0, 52 is kind 2,
    // 53 is kind 3 and 85 is kind 8. Kinds 9, 10 and 11 are used below for the replies to create,
    // join and lookup. Reordering the array would change the meaning of the files.
    const uint16_t notifications[9] = {50, 51, 52, 53, 54, 75, 79, 80, 85};
    // A chunk is its kind, its length in two bytes with the low byte first, and the bytes
    // themselves. A payload of 300 bytes gets the length bytes 0x2C and 0x01. Two bytes limit a
    // chunk to 65535 bytes.
    auto chunk = [](std::vector<uint8_t>& input, uint8_t kind, const std::vector<uint8_t>& bytes) {
        input.push_back(kind);
        input.push_back(static_cast<uint8_t>(bytes.size()));
        input.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        input.insert(input.end(), bytes.begin(), bytes.end());
    };
    // Turns each notification the fake wants to push into a chunk of the matching kind, in the
    // order of the pushes. One whose number is not in the array is left out.
    auto pushes = [&](std::vector<uint8_t>& input, const vexortest::FakeScript& script) {
        for (const auto& pushed : script.pushes)
            for (uint8_t kind = 0; kind < 9; ++kind)
                if (notifications[kind] == pushed.notificationId)
                    chunk(input, kind, pushed.payload);
    };
    auto ask = [&](uint8_t userIndex, uint16_t command, const HeatValue& request) {
        WireFrame frame;
        frame.component = 6;
        frame.command = command;
        frame.userIndex = userIndex;
        frame.payload = vexortest::EncodeHeat(request);
        return fake.answer(frame);
    };
    // The stream creates the file but not the folder, so the folder has to exist beforehand.
    // Binary mode keeps the bytes unchanged on platforms that translate line ends.
    auto write = [&](const char* name, const std::vector<uint8_t>& input) {
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    };
    HeatValue create;
    create.add(kTagCreateInfo, HeatValue().str(0xBA1B65, "made"));
    // Three creates by the first user give the fake playgroups 1, 2 and 3, the ids the
    // hand-written chunks and later requests refer to.
    for (int seed = 0; seed < 3; ++seed)
        ask(0, 1, create);
    HeatValue byId;
    byId.u32(kTagId, 2);
    ask(1, 3, byId);  // user 8 joins playgroup 2, as the fuzz target's seed has it
    std::vector<uint8_t> input;
    {
        vexortest::FakeScript made = ask(0, 1, create);
        // A reply chunk starts with one byte for its outcome: 0 is followed by the payload, while
        // 1 stands alone for an error, as the next block uses it.
        std::vector<uint8_t> reply{0};
        reply.insert(reply.end(), made.payload.begin(), made.payload.end());
        chunk(input, 9, reply);
        pushes(input, made);
        write("create-reply-and-join", input);
    }
    {
        input.clear();
        vexortest::FakeScript joined = ask(0, 3, byId);
        std::vector<uint8_t> reply{1};
        chunk(input, 10, reply);
        // The same buffer is turned from the error reply into a success by changing its first byte
        // and adding the payload. The input so holds two answers to a join, first the error and
        // then the success with its pushes.
        reply[0] = 0;
        reply.insert(reply.end(), joined.payload.begin(), joined.payload.end());
        chunk(input, 10, reply);
        pushes(input, joined);
        write("join-error-then-reply", input);
    }
    input.clear();
    chunk(input, 2, vexortest::FakePlaygroups::MemberJoinedPayload(1, 9, 2));
    chunk(input, 3, vexortest::FakePlaygroups::MemberRemovedPayload(1, 9, 2));
    // User 99 was not added by this input, so this chunk covers the removal of someone who is no
    // member, right after the removal of a member who was.
    chunk(input, 3, vexortest::FakePlaygroups::MemberRemovedPayload(1, 99, 2));
    write("voice-member-joined-and-left", input);
    input.clear();
    chunk(input, 6, vexortest::FakePlaygroups::LeaderChangePayload(1, 9, 1));
    chunk(input, 7, vexortest::FakePlaygroups::PermissionsChangePayload(1, kLocal, 0x0C));
    write("voice-leader-change", input);
    input.clear();
    HeatValue kick;
    // Here the second user, 8, asks for the kick of 4242 from playgroup 2. The notifications
    // written are whatever the fake pushes in answer, so the file follows its rules for passing on
    // the lead.
    kick.u32(0x969900, kLocal).u32(kTagId, 2).i32(0xCA5873, 2);
    pushes(input, ask(1, 7, kick));
    write("leader-kicked", input);
    input.clear();
    HeatValue attributes;
    // MODE is written in capitals and the rank is set for member 8, who joined playgroup 2 above.
    // All three requests of this block go into one input, so their notifications follow each other
    // there.
    attributes.add(0x874D32, HeatValue::TextMap({{"MODE", "duel"}})).u32(kTagId, 2);
    pushes(input, ask(0, 5, attributes));
    HeatValue memberAttributes;
    memberAttributes.add(0x874D32, HeatValue::TextMap({{"rank", "gold"}})).u32(0x969900, 8).u32(kTagId, 2);
    pushes(input, ask(0, 6, memberAttributes));
    HeatValue controls;
    controls.i32(0xBF096E, 1).u32(kTagId, 2);
    pushes(input, ask(0, 8, controls));
    write("attributes-and-join-controls", input);
    input.clear();
    {
        HeatValue lookup;
        HeatValue ids = HeatValue::List(vexortest::HEAT_UINT32);
        ids.elements.push_back(HeatValue::Integer(vexortest::HEAT_UINT32, 1));
        ids.elements.push_back(HeatValue::Integer(vexortest::HEAT_UINT32, 2));
        lookup.add(0xC2CCF4, ids);
        // This must come before the destroy in the last block, which takes playgroup 1 out of the
        // fake; the lookup asks for 1 and 2.
        vexortest::FakeScript found = ask(0, 10, lookup);
        std::vector<uint8_t> reply{0};
        reply.insert(reply.end(), found.payload.begin(), found.payload.end());
        chunk(input, 11, reply);
        write("lookup-reply", input);
    }
    input.clear();
    // Kind 3 with the local user's own id ends playgroup 3 from the view of that user, and the
    // destroy of playgroup 1 follows in the same input.
    chunk(input, 3, vexortest::FakePlaygroups::MemberRemovedPayload(3, kLocal, 0));
    HeatValue destroy;
    destroy.u32(kTagId, 1);
    pushes(input, ask(0, 2, destroy));
    write("joining-left-and-destroyed", input);
}

}  // namespace

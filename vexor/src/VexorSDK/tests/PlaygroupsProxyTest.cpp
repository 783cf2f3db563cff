// The playgroups proxy over a real loopback connection: each of the ten
// notifications reaches only the handler of its slot; every command goes out
// as the client encoded it and completes once, never inside the call, with
// its carried values unchanged, on a reply from the fake playgroups service,
// a time-out and no connection.
#include "playgroupscomponent.h"

#include "ConnectionTestSupport.h"
#include "online/FakePlaygroups.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Vexor::Playgroups;
using Vexor::JobId;
using Vexor::VexorError;
using vexortest::FakeAction;
using vexortest::FakeScript;
using vexortest::HeatValue;

class PlaygroupsProxyTest : public VexorTest::ConnectionTest {
public:
    void makeProxies() { createProxies<PlaygroupsComponent>(); }
    PlaygroupsComponent* playgroups(uint32_t user) { return proxyOf<PlaygroupsComponent>(user); }
    void note(const std::string& text) { mHandled.push_back(text); }
    void onDestroy(const NotifyDestroyPlaygroup* r) { note("50 " + std::to_string(r->getId())); }
    void onJoin(const NotifyJoinPlaygroup* r) {
        note("51 " + std::to_string(r->getPlaygroupInfo().getId()) + " members " +
             std::to_string(r->getPlaygroupMemberInfos().size()));
    }
    void onMemberJoined(const NotifyMemberJoinedPlaygroup* r) { note("52 " + std::to_string(r->getPlaygroupId())); }
    void onRemoved(const NotifyMemberRemoveFromPlaygroup* r) {
        note("53 " + std::to_string(r->getVexorId()) + " reason " + std::to_string(r->getReason()));
    }
    void onAttributes(const NotifyPlaygroupAttributesSet* r) {
        note("54 " + std::to_string(r->getPlaygroupAttributes().size()));
    }
    void onMemberAttributes(const NotifyMemberAttributesSet* r) { note("75 " + std::to_string(r->getVexorId())); }
    void onLeader(const NotifyLeaderChange* r) {
        note("79 " + std::to_string(r->getPlaygroupId()) + " " + std::to_string(r->getNewLeaderId()) + " " +
             std::to_string(r->getNewHostSlotId()));
    }
    void onPermissions(const NotifyMemberPermissionsChange* r) {
        note("80 " + std::to_string(r->getPermissions().getBits()));
    }
    void onJoinControls(const NotifyJoinControlsChange* r) {
        note("85 " + std::to_string(r->getPlaygroupJoinability()));
    }
    void onJoin2(const NotifyDestroyPlaygroup*) { note("replaced"); }
    void onDestroyAgain(const NotifyDestroyPlaygroup* r) { note("50 again " + std::to_string(r->getId())); }
    void onXbox(const NotifyXboxSessionInfo* r) { note("86 " + std::to_string(r->getXboxSessionBlobA().getCount())); }
    void install(PlaygroupsComponent* proxy) {
        proxy->setNotifyDestroyPlaygroupHandler(PlaygroupsComponent::NotifyDestroyPlaygroupCb(this, &PlaygroupsProxyTest::onDestroy));
        proxy->setNotifyJoinPlaygroupHandler(PlaygroupsComponent::NotifyJoinPlaygroupCb(this, &PlaygroupsProxyTest::onJoin));
        proxy->setNotifyMemberJoinedPlaygroupHandler(
            PlaygroupsComponent::NotifyMemberJoinedPlaygroupCb(this, &PlaygroupsProxyTest::onMemberJoined));
        proxy->setNotifyMemberRemovedFromPlaygroupHandler(
            PlaygroupsComponent::NotifyMemberRemovedFromPlaygroupCb(this, &PlaygroupsProxyTest::onRemoved));
        proxy->setNotifyPlaygroupAttributesSetHandler(
            PlaygroupsComponent::NotifyPlaygroupAttributesSetCb(this, &PlaygroupsProxyTest::onAttributes));
        proxy->setNotifyMemberAttributesSetHandler(
            PlaygroupsComponent::NotifyMemberAttributesSetCb(this, &PlaygroupsProxyTest::onMemberAttributes));
        proxy->setNotifyLeaderChangeHandler(PlaygroupsComponent::NotifyLeaderChangeCb(this, &PlaygroupsProxyTest::onLeader));
        proxy->setNotifyMemberPermissionsChangeHandler(
            PlaygroupsComponent::NotifyMemberPermissionsChangeCb(this, &PlaygroupsProxyTest::onPermissions));
        proxy->setNotifyJoinControlsChangeHandler(
            PlaygroupsComponent::NotifyJoinControlsChangeCb(this, &PlaygroupsProxyTest::onJoinControls));
        proxy->setNotifyXboxSessionInfoHandler(PlaygroupsComponent::NotifyXboxSessionInfoCb(this, &PlaygroupsProxyTest::onXbox));
    }
    std::vector<std::string> mHandled;
};

std::vector<uint8_t> heatOf(const HeatValue& record) { return vexortest::EncodeHeat(record); }

}  // namespace

TEST_F(PlaygroupsProxyTest, EachNotificationReachesOnlyItsSlot) {
    makeProxies();
    connect();
    install(playgroups(0));
    vexortest::FakePlaygroup group;
    group.id = 4;
    group.members = {7, 8, 9};
    HeatValue blob;
    blob.type = vexortest::HEAT_BLOB;
    blob.text = "abc";
    HeatValue attributes = HeatValue::Map(vexortest::HEAT_STRING, vexortest::HEAT_STRING);
    attributes.entries.emplace_back(HeatValue::String("mode"), HeatValue::String("ranked"));
    struct Case {
        uint16_t id = 0;
        std::vector<uint8_t> payload;
        std::string handled;
        std::string logged;
    };
    const Case cases[] = {
        {50, heatOf(HeatValue().u32(0xc27a64, 4).i32(0xca5873, 1)), "50 4", "NotifyDestroyPlaygroup"},
        {51, vexortest::FakePlaygroups::NotifyJoinPlaygroupPayload(group, 8), "51 4 members 3", "NotifyJoinPlaygroup"},
        {52, heatOf(HeatValue().add(0xb65b62, HeatValue().add(0xd73972, HeatValue())).u32(0xc27a64, 4)), "52 4",
         "NotifyMemberJoinedPlaygroup"},
        {53, heatOf(HeatValue().u32(0xb6ccf4, 9).u32(0xc27a64, 4).i32(0xca5873, 2)), "53 9 reason 2",
         "NotifyMemberRemovedFromPlaygroup"},
        {54, heatOf(HeatValue().add(0x874d32, attributes).u32(0xc27a64, 4)), "54 1", "NotifyPlaygroupAttributesSet"},
        {75, heatOf(HeatValue().add(0x874d32, attributes).u32(0x969900, 8).u32(0xc27a64, 4)), "75 8",
         "NotifyMemberAttributesSet"},
        {79, heatOf(HeatValue().u8(0xa33a64, 2).u32(0xb29900, 9).u32(0xc27a64, 4)), "79 4 9 2", "NotifyLeaderChange"},
        {79, {}, "79 0 0 0", "NotifyLeaderChange"},
        {80, heatOf(HeatValue().u32(0xb29900, 8).u32(0xc25cad, 0x14).u32(0xc27a64, 4)), "80 20",
         "NotifyMemberPermissionsChange"},
        {85, heatOf(HeatValue().i32(0xbf096e, 1).u32(0xc27a64, 4)), "85 1", "NotifyJoinControlsChange"},
        {86, heatOf(HeatValue().u32(0xc27a64, 4).add(0xe2eba3, blob)), "86 3", "NotifyXboxSessionInfo"},
        {55, heatOf(HeatValue()), "", ""},
        {76, heatOf(HeatValue()), "", ""},
        {87, heatOf(HeatValue()), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("notification " + std::to_string(c.id));
        mHandled.clear();
        mLog.clear();
        deliverNotification(0, 6, c.id, c.payload);
        if (c.handled.empty()) {
            EXPECT_TRUE(mHandled.empty());
            EXPECT_TRUE(logHas("PlaygroupsComponent could not handle unknown notification type " + std::to_string(c.id) +
                               ".\n"));
        } else {
            EXPECT_EQ(mHandled, std::vector<std::string>{c.handled}) << "only the notification's own slot runs";
            char numbers[32];
            snprintf(numbers, sizeof(numbers), " [0x0006::0x%04X]\n", c.id);
            EXPECT_TRUE(logHas("<- async: ID[0], PlaygroupsComponent::" + c.logged + numbers));
        }
    }

    // User 1's proxy has no handlers; user 0's handlers replaced and cleared.
    mHandled.clear();
    deliverNotification(1, 6, 50, cases[0].payload);
    EXPECT_TRUE(mHandled.empty()) << "only user 0's handlers pass notifications on";
    playgroups(0)->clearNotifyDestroyPlaygroupHandler();
    deliverNotification(0, 6, 50, cases[0].payload);
    EXPECT_TRUE(mHandled.empty()) << "a cleared slot calls nothing";
    playgroups(0)->setNotifyDestroyPlaygroupHandler(PlaygroupsComponent::NotifyDestroyPlaygroupCb(static_cast<PlaygroupsProxyTest*>(this), &PlaygroupsProxyTest::onJoin2));
    playgroups(0)->setNotifyDestroyPlaygroupHandler(PlaygroupsComponent::NotifyDestroyPlaygroupCb(static_cast<PlaygroupsProxyTest*>(this), &PlaygroupsProxyTest::onDestroyAgain));
    deliverNotification(0, 6, 50, cases[0].payload);
    EXPECT_EQ(mHandled, std::vector<std::string>{"50 again 4"}) << "the replacing handler alone runs";
}

namespace {

struct CarriedOutcome {
    bool hasReply = false;
    VexorError error = 0;
    std::vector<uint32_t> carried;
    uint32_t playgroupId = 0;  // from the reply, when there is one
};

class PlaygroupCommandsTest : public PlaygroupsProxyTest {
public:
    void done(bool hasReply, VexorError error, std::vector<uint32_t> carried, uint32_t id = 0) {
        mCompleted.push_back({hasReply, error, carried, id});
    }
    void onJoined(const JoinPlaygroupResponse* reply, VexorError error, JobId, uint32_t a) {
        done(reply != nullptr, error, {a}, reply ? reply->getPlaygroupInfo().getId() : 0);
    }
    void onLookup(const LookupPlaygroupInfoList* reply, VexorError error, JobId, uint32_t a) {
        done(reply != nullptr, error, {a}, reply && reply->getPlaygroupInfoList().size() == 1
                                                ? reply->getPlaygroupInfoList()[0]->getId() : 0);
    }
    void onDone0(VexorError error, JobId) { done(false, error, {}); }
    void onDone1(VexorError error, JobId, uint32_t a) { done(false, error, {a}); }
    void onDone2(VexorError error, JobId, uint32_t a, uint32_t b) { done(false, error, {a, b}); }
    void onDone3(VexorError error, JobId, uint32_t a, uint32_t b, uint32_t c) { done(false, error, {a, b, c}); }

    vexortest::FakePlaygroups mFake;
    std::vector<CarriedOutcome> mCompleted;
};

typedef PlaygroupCommandsTest T;
typedef Vexor::RpcFunctorOf<JoinPlaygroupResponse, void, uint32_t>::type JoinedCb;
typedef Vexor::RpcFunctorOf<LookupPlaygroupInfoList, void, uint32_t>::type LookupCb;
typedef Vexor::RpcFunctorOf<void, void, uint32_t>::type Done1Cb;
typedef Vexor::RpcFunctorOf<void, void, uint32_t, uint32_t>::type Done2Cb;
typedef Vexor::RpcFunctorOf<void, void, uint32_t, uint32_t, uint32_t>::type Done3Cb;

const uint32_t kA = 0xA1, kB = 0xB2, kC = 0xFFFFFFFFu;
const uint32_t kUser0 = 100;

// One command as the playgroup API sends it for playgroup 1, carrying kA, kB
// and kC as far as the command carries values; returns the request's bytes.
struct Command {
    uint16_t id = 0;
    size_t carried = 0;
    bool hasReply = false;
    std::string pushed;  // what the pushed notification's handler notes on a reply, if any
    std::function<std::vector<uint8_t>(T&)> send;
};

// In the order the fake service's table can serve them one after the other.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {1, 1, true, "51 1 members 1",
         [](T& t) {
             CreatePlaygroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getPlaygroupInfo().setName("club");
             request.getPlaygroupInfo().setMaxMembers(8);
             t.playgroups(0)->createPlaygroup(request, JoinedCb(&t, &T::onJoined), kA);
             return VexorTest::heat(request);
         }},
        {3, 1, true, "51 1 members 2",
         [](T& t) {
             JoinPlaygroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getUser().setVexorId(kUser0);  // by a member's user id
             t.playgroups(0)->joinPlaygroup(request, JoinedCb(&t, &T::onJoined), kA);
             return VexorTest::heat(request);
         }},
        {5, 2, false, "54 2",
         [](T& t) {
             SetPlaygroupAttributesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlaygroupId(1);
             for (const char* name : {"mode", "map"}) {
                 Vexor::TdfString<33> key;
                 key.set(name);
                 request.getPlaygroupAttributes()[key].set("x");
             }
             t.playgroups(0)->setPlaygroupAttributes(request, Done2Cb(&t, &T::onDone2), kA, kB);
             return VexorTest::heat(request);
         }},
        {6, 1, false, "75 100",
         [](T& t) {
             SetMemberAttributesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlaygroupId(1);
             request.setVexorId(kUser0);
             t.playgroups(0)->setMemberAttributes(request, Done1Cb(&t, &T::onDone1), kA);
             return VexorTest::heat(request);
         }},
        {8, 2, false, "85 1",
         [](T& t) {
             SetJoinControlsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlaygroupId(1);
             request.setPlaygroupJoinability(PLAYGROUP_CLOSED);
             t.playgroups(0)->setPlaygroupJoinControls(request, Done2Cb(&t, &T::onDone2), kA, kB);
             return VexorTest::heat(request);
         }},
        {7, 3, false, "53 200 reason 3",
         [](T& t) {
             KickPlaygroupMemberRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlaygroupId(1);
             request.setVexorId(200);
             request.setKickedReason(PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON);
             t.playgroups(0)->kickPlaygroupMember(request, Done3Cb(&t, &T::onDone3), kA, kB, kC);
             return VexorTest::heat(request);
         }},
        {10, 1, true, "",
         [](T& t) {
             LookupPlaygroupInfoRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getPlaygroupIdList().push_back(1);
             t.playgroups(0)->lookupPlaygroupInfo(request, LookupCb(&t, &T::onLookup), kA);
             return VexorTest::heat(request);
         }},
        {9, 0, false, "",
         [](T& t) {
             UpdatePlaygroupSessionRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setId(1);
             t.playgroups(0)->finalizePlaygroupCreation(
                 request, PlaygroupsComponent::FinalizePlaygroupCreationCb(&t, &T::onDone0));
             return VexorTest::heat(request);
         }},
        {4, 2, false, "53 100 reason 0",
         [](T& t) {
             LeavePlaygroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlaygroupId(1);
             t.playgroups(0)->leavePlaygroup(request, Done2Cb(&t, &T::onDone2), kA, kB);
             return VexorTest::heat(request);
         }},
        {2, 2, false, "50 1",
         [](T& t) {
             DestroyPlaygroupRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setId(1);
             t.playgroups(0)->destroyPlaygroup(request, Done2Cb(&t, &T::onDone2), kA, kB);
             return VexorTest::heat(request);
         }},
    };
    return list;
}

}  // namespace

TEST_F(PlaygroupCommandsTest, EveryCommandOnEveryOutcome) {
    typedef CommandOutcome Outcome;
    const Outcome REPLY = COMMAND_REPLY, TIME_OUT = COMMAND_TIME_OUT, NOT_CONNECTED = COMMAND_NOT_CONNECTED;
    const std::vector<uint32_t> carried = {kA, kB, kC};
    for (Outcome outcome : {REPLY, TIME_OUT, NOT_CONNECTED}) {
        makeConnection(0, 0);
        makeProxies();
        install(playgroups(0));
        if (outcome != NOT_CONNECTED)
            connect();
        for (uint16_t id = 1; id <= 10; ++id) {
            if (outcome == REPLY) {
                mFake.vexorIdByUserIndex[0] = kUser0;
                mFake.serve(mServer);
            } else {
                FakeScript silence;
                silence.action = FakeAction::Silence;
                mServer.script(6, id, silence);
            }
        }
        for (const Command& command : commands()) {
            SCOPED_TRACE("command " + std::to_string(command.id) + ", outcome " + std::to_string(outcome));
            mCompleted.clear();
            mHandled.clear();
            bool expectPush = outcome == REPLY && !command.pushed.empty();
            driveCommand(outcome, command.id, [&] { return command.send(*this); },
                         [&] { return mCompleted.size(); }, [&] { return !expectPush || !mHandled.empty(); });
            if (HasFatalFailure())
                return;
            const CarriedOutcome& done = mCompleted[0];
            EXPECT_EQ(done.carried, std::vector<uint32_t>(carried.begin(), carried.begin() + command.carried))
                << "carried values come back unchanged";
            if (outcome == REPLY) {
                EXPECT_EQ(done.error, Vexor::ERR_OK);
                EXPECT_EQ(done.hasReply, command.hasReply);
                if (command.hasReply) {
                    EXPECT_EQ(done.playgroupId, 1u);
                }
                EXPECT_EQ(mHandled, expectPush ? std::vector<std::string>{command.pushed} : std::vector<std::string>{});
            } else {
                EXPECT_FALSE(done.hasReply);
                EXPECT_EQ(done.error, outcome == TIME_OUT ? Vexor::SDK_ERR_RPC_TIMEOUT : Vexor::SDK_ERR_NOT_CONNECTED);
            }
        }
    }
    EXPECT_TRUE(mFake.playgroups().empty()) << "the last command destroyed the playgroup";
}

// The rooms proxy over a real loopback connection: each of the sixteen
// notifications reaches only the handler of its own slot, also where two ids
// share a record; every command goes out as the client encoded it and
// completes once, never inside the call, with its carried values unchanged,
// on a reply from the fake rooms service, a time-out and no connection; no
// password reaches the log, record dumps on.
#include "roomscomponent.h"

#include "ConnectionTestSupport.h"
#include "online/FakeRooms.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Vexor::Rooms;
using Vexor::JobId;
using Vexor::VexorError;
using vexortest::FakeAction;
using vexortest::FakeScript;
using vexortest::HeatValue;

class RoomsProxyTest : public VexorTest::ConnectionTest {
public:
    void makeProxies() { createProxies<RoomsComponent>(); }
    RoomsComponent* rooms(uint32_t user) { return proxyOf<RoomsComponent>(user); }
    // Notes the slot's notification id and the record's class.
    template <int Id, typename Record>
    void on(const Record*) {
        mHandled.push_back(Id);
    }
    template <int Id, typename Record>
    Vexor::FunctorN<const Record*> slot() {
        return Vexor::FunctorN<const Record*>(static_cast<RoomsProxyTest*>(this), &RoomsProxyTest::on<Id, Record>);
    }
    void install(RoomsComponent* proxy) {
        proxy->setRoomViewUpdatedNotificationHandler(slot<10, RoomViewData>());
        proxy->setRoomViewAddedNotificationHandler(slot<11, RoomViewData>());
        proxy->setRoomViewRemovedNotificationHandler(slot<12, RoomViewRemoved>());
        proxy->setRoomCategoryUpdatedNotificationHandler(slot<20, RoomCategoryData>());
        proxy->setRoomCategoryAddedNotificationHandler(slot<21, RoomCategoryData>());
        proxy->setRoomCategoryRemovedNotificationHandler(slot<22, RoomCategoryRemoved>());
        proxy->setRoomUpdatedNotificationHandler(slot<30, RoomData>());
        proxy->setRoomAddedNotificationHandler(slot<31, RoomData>());
        proxy->setRoomRemovedNotificationHandler(slot<32, RoomRemoved>());
        proxy->setRoomPopulationUpdatedHandler(slot<40, RoomsPopulationUpdate>());
        proxy->setRoomMemberJoinedHandler(slot<50, RoomMemberData>());
        proxy->setRoomMemberLeftHandler(slot<51, RoomMemberRemoved>());
        proxy->setRoomMemberUpdatedHandler(slot<52, RoomMemberData>());
        proxy->setRoomKickHandler(slot<60, RoomMemberKicked>());
        proxy->setRoomHostTransferHandler(slot<70, RoomHostTransfered>());
        proxy->setRoomAttributesSetHandler(slot<80, RoomAttributesSet>());
    }
    std::vector<int> mHandled;
};

}  // namespace

TEST_F(RoomsProxyTest, EachNotificationReachesOnlyItsSlot) {
    makeProxies();
    connect();
    install(rooms(0));
    const std::vector<uint8_t> payload;  // every member at its default
    struct Case {
        uint16_t id = 0;
        const char* name = "";
    };
    const Case cases[] = {
        {10, "RoomViewUpdatedNotification"}, {11, "RoomViewAddedNotification"},
        {12, "RoomViewRemovedNotification"}, {20, "RoomCategoryUpdatedNotification"},
        {21, "RoomCategoryAddedNotification"}, {22, "RoomCategoryRemovedNotification"},
        {30, "RoomUpdatedNotification"},     {31, "RoomAddedNotification"},
        {32, "RoomRemovedNotification"},     {40, "RoomPopulationUpdated"},
        {50, "RoomMemberJoined"},            {51, "RoomMemberLeft"},
        {52, "RoomMemberUpdated"},           {60, "RoomKick"},
        {70, "RoomHostTransfer"},            {80, "RoomAttributesSet"},
        {13, ""},                            {41, ""},
        {61, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("notification " + std::to_string(c.id));
        mHandled.clear();
        mLog.clear();
        deliverNotification(0, 21, c.id, payload);
        if (c.name[0] == 0) {
            EXPECT_TRUE(mHandled.empty());
            EXPECT_TRUE(logHas("RoomsComponent could not handle unknown notification type " + std::to_string(c.id) + ".\n"));
            continue;
        }
        EXPECT_EQ(mHandled, std::vector<int>{c.id}) << "only the notification's own slot runs";
        char numbers[32];
        snprintf(numbers, sizeof(numbers), " [0x0015::0x%04X]\n", c.id);
        EXPECT_TRUE(logHas(std::string("<- async: ID[0], RoomsComponent::") + c.name + numbers));
    }

    mHandled.clear();
    deliverNotification(1, 21, 60, payload);
    EXPECT_TRUE(mHandled.empty()) << "only user 0's handlers pass notifications on";
    rooms(0)->setRoomKickHandler(slot<61, RoomMemberKicked>());
    deliverNotification(0, 21, 60, payload);
    EXPECT_EQ(mHandled, std::vector<int>{61}) << "the replacing handler alone runs";
    mHandled.clear();
    rooms(0)->clearRoomKickHandler();
    deliverNotification(0, 21, 60, payload);
    EXPECT_TRUE(mHandled.empty()) << "a cleared slot calls nothing";

    RoomsComponent* first = rooms(1);
    makeProxies();
    EXPECT_EQ(rooms(1), first) << "a second creation keeps the first proxy";
}

namespace {

struct RoomOutcome {
    bool hasReply = false;
    VexorError error = 0;
    std::vector<uint32_t> carried;
};

class RoomCommandsTest : public RoomsProxyTest {
public:
    template <typename Reply>
    void reply0(const Reply* reply, VexorError error, JobId) {
        mCompleted.push_back({reply != nullptr, error, {}});
    }
    template <typename Reply>
    void reply1(const Reply* reply, VexorError error, JobId, uint32_t a) {
        mCompleted.push_back({reply != nullptr, error, {a}});
    }
    template <typename Reply>
    void reply2(const Reply* reply, VexorError error, JobId, uint32_t a, uint32_t b) {
        mCompleted.push_back({reply != nullptr, error, {a, b}});
    }
    void done0(VexorError error, JobId) { mCompleted.push_back({false, error, {}}); }
    void done1(VexorError error, JobId, uint32_t a) { mCompleted.push_back({false, error, {a}}); }

    vexortest::FakeRooms mFake;
    std::vector<RoomOutcome> mCompleted;
};

typedef RoomCommandsTest R;
const uint32_t kA = 0xA1, kB = 0xFFFFFFFFu;

template <typename Reply>
using Reply1 = typename Vexor::RpcFunctorOf<Reply, void, uint32_t>::type;
template <typename Reply>
using Reply2 = typename Vexor::RpcFunctorOf<Reply, void, uint32_t, uint32_t>::type;
typedef Vexor::RpcFunctorOf<void, void, uint32_t>::type Done1;

struct RoomCommand {
    uint16_t id = 0;
    size_t carried = 0;
    bool hasReply = false;
    int pushed = 0;  // the notification the fake service pushes on a reply, 0 for none
    std::function<std::vector<uint8_t>(R&)> send;
};

// In an order the fake service's table can serve one after the other: view 1
// holds category 10, which holds room 100 with the password "pw-secret".
const std::vector<RoomCommand>& roomCommands() {
    static const std::vector<RoomCommand> list = {
        {10, 0, false, 11,
         [](R& t) {
             SelectViewUpdatesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setUpdates(1);
             t.rooms(0)->selectViewUpdates(request, RoomsComponent::SelectViewUpdatesCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
        {11, 0, true, 21,
         [](R& t) {
             SelectCategoryUpdatesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setViewId(1);
             t.rooms(0)->selectCategoryUpdates(
                 request, RoomsComponent::SelectCategoryUpdatesCb(&t, &R::reply0<SelectCategoryUpdatesResponse>));
             return VexorTest::heat(request);
         }},
        {11, 1, true, 0,
         [](R& t) {
             SelectCategoryUpdatesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.rooms(0)->selectCategoryUpdates(
                 request, Reply1<SelectCategoryUpdatesResponse>(&t, &R::reply1<SelectCategoryUpdatesResponse>), kA);
             return VexorTest::heat(request);
         }},
        {11, 2, true, 0,
         [](R& t) {
             SelectCategoryUpdatesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.rooms(0)->selectCategoryUpdates(
                 request, Reply2<SelectCategoryUpdatesResponse>(&t, &R::reply2<SelectCategoryUpdatesResponse>), kA, kB);
             return VexorTest::heat(request);
         }},
        {20, 1, true, 50,
         [](R& t) {
             JoinRoomRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             request.setCategoryId(10);
             request.setPassword("pw-secret");
             t.rooms(0)->joinRoom(request, Reply1<JoinRoomResponse>(&t, &R::reply1<JoinRoomResponse>), kA);
             return VexorTest::heat(request);
         }},
        {130, 1, false, 80,
         [](R& t) {
             SetRoomAttributesRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             Vexor::TdfString<33> key;
             key.set("mode");
             request.getRoomAttributes()[key].set("ranked");
             t.rooms(0)->setRoomAttributes(request, Done1(&t, &R::done1), kA);
             return VexorTest::heat(request);
         }},
        {40, 0, false, 70,
         [](R& t) {
             TransferRoomHostRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             request.setUserId(77);
             t.rooms(0)->transferRoomHost(request, RoomsComponent::TransferRoomHostCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
        {31, 0, false, 60,
         [](R& t) {
             KickUserRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             request.setUserId(77);
             request.setBanUser(1);
             t.rooms(0)->kickUser(request, RoomsComponent::KickUserCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
        {120, 1, true, 0,
         [](R& t) {
             LookupRoomDataRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.getRoomIdList().push_back(100);
             t.rooms(0)->lookupRoomData(request, Reply1<LookupRoomDataList>(&t, &R::reply1<LookupRoomDataList>), kA);
             return VexorTest::heat(request);
         }},
        {140, 1, true, 0,
         [](R& t) {
             CheckEntryCriteriaRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             t.rooms(0)->checkEntryCriteria(
                 request, Reply1<CheckEntryCriteriaResponse>(&t, &R::reply1<CheckEntryCriteriaResponse>), kA);
             return VexorTest::heat(request);
         }},
        {21, 1, true, 51,
         [](R& t) {
             LeaveRoomRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             t.rooms(0)->leaveRoom(request, Reply1<LeaveRoomResponse>(&t, &R::reply1<LeaveRoomResponse>), kA);
             return VexorTest::heat(request);
         }},
        {102, 1, true, 31,
         [](R& t) {
             CreateRoomRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setCategoryId(10);
             request.setName("den");
             request.setPassword("pw-secret");
             t.rooms(0)->createRoom(request, Reply1<CreateRoomResponse>(&t, &R::reply1<CreateRoomResponse>), kA);
             return VexorTest::heat(request);
         }},
        {100, 2, true, 21,
         [](R& t) {
             CreateCategoryRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setViewId(1);
             request.setCategoryText("new");
             request.setPassword("pw-secret");
             t.rooms(0)->createRoomCategory(
                 request, Reply2<CreateCategoryResponse>(&t, &R::reply2<CreateCategoryResponse>), kA, kB);
             return VexorTest::heat(request);
         }},
        {103, 0, false, 32,
         [](R& t) {
             RemoveRoomRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setRoomId(100);
             t.rooms(0)->removeRoom(request, RoomsComponent::RemoveRoomCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
        {101, 0, false, 22,
         [](R& t) {
             RemoveCategoryRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setCategoryId(10);
             t.rooms(0)->removeRoomCategory(request, RoomsComponent::RemoveRoomCategoryCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
        {150, 0, false, 0,
         [](R& t) {
             ToggleRoomNotificationsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setReceiveNotifications(1);
             t.rooms(0)->toggleJoinedRoomNotifications(request,
                                                       RoomsComponent::ToggleJoinedRoomNotificationsCb(&t, &R::done0));
             return VexorTest::heat(request);
         }},
    };
    return list;
}

}  // namespace

TEST_F(RoomCommandsTest, EveryCommandOnEveryOutcome) {
    typedef CommandOutcome Outcome;
    const Outcome REPLY = COMMAND_REPLY, TIME_OUT = COMMAND_TIME_OUT, NOT_CONNECTED = COMMAND_NOT_CONNECTED;
    const std::vector<uint32_t> carried = {kA, kB};
    mFake.views.push_back({1, "top"});
    mFake.categories.push_back({10, 1, "hall"});
    vexortest::FakeRoom room;
    room.id = 100;
    room.categoryId = 10;
    room.name = "den";
    room.password = "pw-secret";
    mFake.rooms.push_back(room);
    mFake.userIdByIndex[0] = 42;
    for (Outcome outcome : {REPLY, TIME_OUT, NOT_CONNECTED}) {
        makeConnection(0, 0);
        makeProxies();
        install(rooms(0));
        Vexor::VexorConnection::setRecordDumps(true);
        if (outcome != NOT_CONNECTED)
            connect();
        for (const RoomCommand& command : roomCommands()) {
            if (outcome == REPLY) {
                mFake.serve(mServer);
            } else {
                FakeScript silence;
                silence.action = FakeAction::Silence;
                mServer.script(21, command.id, silence);
            }
        }
        for (const RoomCommand& command : roomCommands()) {
            SCOPED_TRACE("command " + std::to_string(command.id) + " carrying " + std::to_string(command.carried) +
                         ", outcome " + std::to_string(outcome));
            mCompleted.clear();
            mHandled.clear();
            bool expectPush = outcome == REPLY && command.pushed != 0;
            driveCommand(outcome, command.id, [&] { return command.send(*this); },
                         [&] { return mCompleted.size(); }, [&] { return !expectPush || !mHandled.empty(); });
            if (HasFatalFailure())
                return;
            const RoomOutcome& done = mCompleted[0];
            EXPECT_EQ(done.carried, std::vector<uint32_t>(carried.begin(), carried.begin() + command.carried))
                << "carried values come back unchanged";
            if (outcome == REPLY) {
                EXPECT_EQ(done.error, Vexor::ERR_OK);
                EXPECT_EQ(done.hasReply, command.hasReply);
                if (expectPush) {
                    EXPECT_EQ(mHandled, std::vector<int>{command.pushed});
                }
            } else {
                EXPECT_FALSE(done.hasReply);
                EXPECT_EQ(done.error, outcome == TIME_OUT ? Vexor::SDK_ERR_RPC_TIMEOUT : Vexor::SDK_ERR_NOT_CONNECTED);
            }
        }
    }
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("pw-secret"), std::string::npos) << "a password reached the log: " << line;
}

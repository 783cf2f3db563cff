// The user-sessions proxy over a real loopback connection: notifications
// written by the fake server's own Heat writer reach the handlers of the
// user they are addressed to; every sending operation completes through its
// callback on each outcome.
#include "usersessions.h"

#include "redirector.h"
#include "utilcomponent.h"

#include "ConnectionTestSupport.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::JobId;
using Vexor::UserSessions;
using Vexor::VexorError;
using vexortest::FakeAction;
using vexortest::FakeScript;
using vexortest::HeatValue;

// Notification payloads as the service writes them: every member present.
std::vector<uint8_t> userIdentificationPayload(const std::string& name, uint32_t vexorId, int8_t online) {
    Vexor::UserIdentification user(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    user.setName(name.c_str());
    user.setVexorId(vexorId);
    user.setIsOnline(online);
    return VexorTest::heat(user);
}

std::vector<uint8_t> extendedDataUpdatePayload(const std::string& text, uint32_t userId) {
    Vexor::UserSessionExtendedDataUpdate update(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    update.getExtendedData().setExtendedText(text.c_str());
    update.setUserId(userId);
    return VexorTest::heat(update);
}

std::vector<uint8_t> disconnectPayload(int32_t reason) {
    Vexor::UserSessionDisconnectReason record(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    record.setDisconnectReason(static_cast<Vexor::UserSessionDisconnectReason::DisconnectReason>(reason));
    return VexorTest::heat(record);
}

// A UserIdentification behind 40 nested records of an unknown tag: deeper than the decoder goes.
std::vector<uint8_t> deepPayload() {
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "10 00 00 00 ";
    for (int i = 0; i < 40; ++i)
        deep += "00 ";
    return VexorTest::hexBytes(deep + "BA 1B 65 06 61 6C 69 63 65 00");
}

// Records what each handler saw, tagged with the recorder's name.
struct HandlerLog {
    explicit HandlerLog(const char* name) : mName(name) {}
    void onExtendedData(const Vexor::UserSessionExtendedDataUpdate* update) {
        calls.push_back(mName + " extended " + std::to_string(update->getUserId()) + " " +
                        update->getExtendedData().getExtendedText());
    }
    void onAdded(const Vexor::UserIdentification* user) {
        calls.push_back(mName + " added " + user->getName() + " " + std::to_string(user->getVexorId()));
    }
    void onUnsubscribed(const Vexor::UserIdentification* user) {
        calls.push_back(mName + " unsubscribed " + user->getName() + " online " +
                        std::to_string(user->getIsOnline()));
    }
    void onDisconnected(const Vexor::UserSessionDisconnectReason* reason) {
        calls.push_back(mName + " disconnected " + std::to_string(reason->getDisconnectReason()));
    }
    void install(UserSessions* proxy) {
        proxy->setUserSessionExtendedDataUpdateHandler(
            UserSessions::UserSessionExtendedDataUpdateCb(this, &HandlerLog::onExtendedData));
        proxy->setUserAddedHandler(UserSessions::UserAddedCb(this, &HandlerLog::onAdded));
        proxy->setUserSessionUnsubscribedHandler(UserSessions::UserSessionUnsubscribedCb(this, &HandlerLog::onUnsubscribed));
        proxy->setUserSessionDisconnectedHandler(UserSessions::UserSessionDisconnectedCb(this, &HandlerLog::onDisconnected));
    }
    std::string mName;
    std::vector<std::string> calls;
};

struct SessionOutcome {
    bool hasReply;
    VexorError error;
    uint64_t first;
    uint64_t second;
};

class UserSessionsTest : public VexorTest::ConnectionTest {
public:
    void SetUp() override {
        ConnectionTest::SetUp();
        makeSessions();
    }
    void makeSessions() {
        for (uint32_t user = 0; user < 2; ++user)
            UserSessions::createComponent(mConnection->getComponentManager(user));
    }
    UserSessions* sessions(uint32_t user) {
        return static_cast<UserSessions*>(mConnection->getComponentManager(user)->getUserSessions());
    }
    void deliver(uint8_t user, uint16_t id, const std::vector<uint8_t>& payload) {
        deliverNotification(user, 0x7802, id, payload);
    }
    size_t countLog(const std::string& line) const {
        size_t count = 0;
        for (const std::string& each : mLog)
            count += each == line ? 1 : 0;
        return count;
    }

    template <typename Reply>
    void onReply1(const Reply* reply, VexorError error, JobId, uint64_t carried) {
        mSessionOutcomes.push_back({reply != nullptr, error, carried, 0});
    }
    void onReply2(const Vexor::UserDataResponse* reply, VexorError error, JobId, uint64_t first, const char* second) {
        mSessionOutcomes.push_back({reply != nullptr, error, first, reinterpret_cast<uintptr_t>(second)});
    }
    void onDone(VexorError error, JobId) { mSessionOutcomes.push_back({false, error, 0, 0}); }
    void onDone1(VexorError error, JobId, uint64_t carried) { mSessionOutcomes.push_back({false, error, carried, 0}); }

    std::vector<SessionOutcome> mSessionOutcomes;
};

}  // namespace

TEST_F(UserSessionsTest, NotificationsReachTheAddressedUsersHandlers) {
    connect();
    HandlerLog first("user0"), second("user1");
    first.install(sessions(0));
    second.install(sessions(1));
    struct Case {
        uint16_t id;
        std::vector<uint8_t> payload;
        const char* logLine;  // the one line the notification leaves
        const char* call;     // the handler call on user 1, or null
    } cases[] = {
        {0, userIdentificationPayload("alice", 7, 1), "UserSessions could not handle unknown notification type 0.\n",
         nullptr},
        {1, extendedDataUpdatePayload("lobby", 7), "<- async: ID[0], UserSessions::UserSessionExtendedDataUpdate [0x7802::0x0001]\n",
         "user1 extended 7 lobby"},
        {2, userIdentificationPayload("alice", 7, 1), "<- async: ID[0], UserSessions::UserAdded [0x7802::0x0002]\n",
         "user1 added alice 7"},
        {3, userIdentificationPayload("bob", 8, 0), "<- async: ID[0], UserSessions::UserSessionUnsubscribed [0x7802::0x0003]\n",
         "user1 unsubscribed bob online 0"},
        {4, disconnectPayload(0), "<- async: ID[0], UserSessions::UserSessionDisconnected [0x7802::0x0004]\n",
         "user1 disconnected 0"},
        {4, {}, "<- async: ID[0], UserSessions::UserSessionDisconnected [0x7802::0x0004]\n", "user1 disconnected 0"},
        {5, userIdentificationPayload("alice", 7, 1), "UserSessions could not handle unknown notification type 5.\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("notification " + std::to_string(c.id) + " with " + std::to_string(c.payload.size()) + " bytes");
        mLog.clear();
        second.calls.clear();
        deliver(1, c.id, c.payload);
        EXPECT_EQ(countLog(c.logLine), 1u) << "exactly one line for the notification; log: " << testing::PrintToString(mLog);
        EXPECT_EQ(second.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    EXPECT_TRUE(first.calls.empty()) << "user 0's handlers never hear of user 1's notifications";
}

TEST_F(UserSessionsTest, ReplacedAndClearedHandlers) {
    connect();
    HandlerLog replaced("old"), current("new");
    replaced.install(sessions(1));
    current.install(sessions(1));
    deliver(1, 2, userIdentificationPayload("carol", 9, 1));
    EXPECT_TRUE(replaced.calls.empty()) << "a second setter call replaces the first callback";
    EXPECT_EQ(current.calls, std::vector<std::string>{"new added carol 9"});

    sessions(1)->clearUserAddedHandler();
    mLog.clear();
    deliver(1, 2, userIdentificationPayload("carol", 9, 1));
    EXPECT_EQ(current.calls.size(), 1u) << "a cleared slot calls nobody";
    EXPECT_EQ(countLog("<- async: ID[0], UserSessions::UserAdded [0x7802::0x0002]\n"), 1u)
        << "what arrives on a cleared slot is still logged";
    deliver(1, 3, userIdentificationPayload("carol", 9, 1));
    EXPECT_EQ(current.calls.back(), "new unsubscribed carol online 1") << "other slots stay set";
}

TEST_F(UserSessionsTest, PayloadTheDecoderRefusesIsDroppedNotHandedOn) {
    connect();
    HandlerLog handlers("user0");
    handlers.install(sessions(0));
    struct Case {
        const char* name;
        uint16_t id;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"nesting too deep", 2, deepPayload()},
        // ExtendedData's DataMap (0x92D870) claiming 2^21 - 1 entries where one follows.
        {"forged map count", 1, VexorTest::hexBytes("92 1D 21 00 92 D8 70 CF FF FF 7F 74 00 00 00 01 64 00 00 00 02 00")},
        // UserIdentification's ExternalBlob (0x9788A2) of 0xFFFFFFF0 bytes, then its VexorId.
        {"impossible blob size", 2, VexorTest::hexBytes("97 88 A2 BF 8F FF FF FF 70 01 02 A6 40 00 64 00 00 00 07")},
        // Its Name (0xBA1B65) of 0x7FFFFFFF characters where six follow.
        {"impossible string length", 2, VexorTest::hexBytes("BA 1B 65 1F 87 FF FF FF 7F 61 6C 69 63 65 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        deliver(0, c.id, c.payload);
        EXPECT_TRUE(handlers.calls.empty()) << "no half-read record reaches the handler";
        EXPECT_EQ(countLog("UserSessions dropped notification " + std::to_string(c.id) +
                           ": its payload does not decode.\n"),
                  1u);
    }
}

TEST_F(UserSessionsTest, ProxiesWithoutNotificationsOnlyLogAndCreationKeepsTheFirstProxy) {
    Vexor::ComponentManager* manager = mConnection->getComponentManager(0);
    mLog.clear();
    UserSessions* before = sessions(0);
    UserSessions::createComponent(manager);
    EXPECT_EQ(sessions(0), before) << "a second createComponent keeps the first proxy";
    Vexor::Redirector::RedirectorComponent::createComponent(manager);
    Vexor::Util::UtilComponent::createComponent(manager);
    manager->getRedirectorComponent()->handleNotification(2, nullptr, 0);
    manager->getUtilComponent()->handleNotification(3, nullptr, 0);
    EXPECT_EQ(mLog, (std::vector<std::string>{"RedirectorComponent could not handle unknown notification type 2.\n",
                                              "UtilComponent could not handle unknown notification type 3.\n"}));
}

TEST_F(UserSessionsTest, EverySendingOperationOnEveryOutcome) {
    static const char kCarriedText[] = "carried";
    const uint64_t kCarried = 0x8000000000000005ull;
    struct Operation {
        const char* name;
        uint16_t command;
        bool hasReply;
        int carried;
        std::function<void(UserSessionsTest&)> send;
    };
    const Operation operations[] = {
        {"updateExtendedDataAttribute", 5, false, 0,
         [](UserSessionsTest& t) {
             Vexor::UpdateUserSessionAttributeRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.sessions(0)->updateExtendedDataAttribute(
                 request, UserSessions::UpdateExtendedDataAttributeCb(&t, &UserSessionsTest::onDone));
         }},
        {"updateHardwareFlags", 8, false, 0,
         [](UserSessionsTest& t) {
             Vexor::UpdateHardwareFlagsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.sessions(0)->updateHardwareFlags(request,
                                                UserSessions::UpdateHardwareFlagsCb(&t, &UserSessionsTest::onDone));
         }},
        {"lookupUser", 12, true, 1,
         [&](UserSessionsTest& t) {
             Vexor::UserIdentification request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             typedef Vexor::RpcJob1<Vexor::UserData, void, uint64_t>::FunctorType Callback;
             t.sessions(0)->lookupUser<uint64_t>(request, Callback(&t, &UserSessionsTest::onReply1<Vexor::UserData>),
                                                 kCarried);
         }},
        {"lookupUsers", 13, true, 2,
         [&](UserSessionsTest& t) {
             Vexor::LookupUsersRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             typedef Vexor::RpcJob2<Vexor::UserDataResponse, void, uint64_t, const char*>::FunctorType Callback;
             t.sessions(0)->lookupUsers<uint64_t, const char*>(request, Callback(&t, &UserSessionsTest::onReply2),
                                                               kCarried, kCarriedText);
         }},
        {"updateNetworkInfo", 20, false, 0,
         [](UserSessionsTest& t) {
             Vexor::NetworkInfo request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.sessions(0)->updateNetworkInfo(request, UserSessions::UpdateNetworkInfoCb(&t, &UserSessionsTest::onDone));
         }},
        {"lookupUserGeoIPData", 23, true, 1,
         [&](UserSessionsTest& t) {
             Vexor::UserIdentification request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             typedef Vexor::RpcJob1<Vexor::GeoLocationData, void, uint64_t>::FunctorType Callback;
             t.sessions(0)->lookupUserGeoIPData<uint64_t>(
                 request, Callback(&t, &UserSessionsTest::onReply1<Vexor::GeoLocationData>), kCarried);
         }},
        {"overrideUserGeoIPData", 24, false, 1,
         [&](UserSessionsTest& t) {
             Vexor::GeoLocationData request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             typedef Vexor::RpcJob1<void, void, uint64_t>::FunctorType Callback;
             t.sessions(0)->overrideUserGeoIPData<uint64_t>(request, Callback(&t, &UserSessionsTest::onDone1),
                                                            kCarried);
         }},
    };
    enum Outcome { REPLY, ERROR, TIMEOUT, OFFLINE };
    for (const Operation& op : operations) {
        for (Outcome outcome : {REPLY, ERROR, TIMEOUT, OFFLINE}) {
            SCOPED_TRACE(std::string(op.name) + " outcome " + std::to_string(outcome));
            makeConnection(0, 0);
            makeSessions();
            mServer.clearRequests();
            mSessionOutcomes.clear();
            if (outcome != OFFLINE) {
                connect();
                FakeScript script;
                script.action = outcome == TIMEOUT ? FakeAction::Silence
                                : outcome == ERROR ? FakeAction::ErrorReply
                                                   : FakeAction::Reply;
                script.errorCode = outcome == ERROR ? 0x0002 : 0;
                // Replies whole, as the service writes them.
                if (outcome == REPLY && op.command == 12)
                    script.payload = VexorTest::heat(Vexor::UserData(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
                if (outcome == REPLY && op.command == 13)
                    script.payload = VexorTest::heat(Vexor::UserDataResponse(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
                if (outcome == REPLY && op.command == 23)
                    script.payload = VexorTest::heat(Vexor::GeoLocationData(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
                mServer.script(0x7802, op.command, script);
            }
            op.send(*this);
            EXPECT_TRUE(mSessionOutcomes.empty()) << "never within the sending call";
            if (outcome == TIMEOUT) {
                ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
                mClock.advance(10001);
            }
            ASSERT_TRUE(passUntil([&] { return !mSessionOutcomes.empty(); }));
            const VexorError expected[] = {Vexor::ERR_OK, 0x00027802u, Vexor::SDK_ERR_RPC_TIMEOUT,
                                           Vexor::SDK_ERR_NOT_CONNECTED};
            EXPECT_EQ(mSessionOutcomes[0].error, expected[outcome]);
            EXPECT_EQ(mSessionOutcomes[0].hasReply, op.hasReply && outcome == REPLY);
            if (op.carried >= 1) {
                EXPECT_EQ(mSessionOutcomes[0].first, kCarried) << "the carried 64-bit value comes back whole";
            }
            if (op.carried == 2) {
                EXPECT_EQ(mSessionOutcomes[0].second, reinterpret_cast<uintptr_t>(kCarriedText))
                    << "the carried pointer comes back at full width";
            }
            if (outcome != OFFLINE) {
                ASSERT_FALSE(mServer.requests().empty());
                EXPECT_EQ(mServer.requests()[0].component, 0x7802);
                EXPECT_EQ(mServer.requests()[0].command, op.command);
            }
        }
    }
}

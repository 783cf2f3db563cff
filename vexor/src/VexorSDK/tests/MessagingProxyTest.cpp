// The messaging proxy over a real loopback connection: notifications written
// by the fake server's own Heat writer reach only the handler of the proxy
// they are addressed to; each command's request arrives as the client encoded
// it and completes once, never inside the call, on every outcome.
#include "messagingcomponent.h"

#include "ConnectionTestSupport.h"
#include "online/FakeMessaging.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::JobId;
using Vexor::VexorError;
using Vexor::Messaging::MessagingComponent;
using Vexor::Messaging::ServerMessage;
using vexortest::FakeAction;
using vexortest::FakeScript;

class MessagingProxyTest : public VexorTest::ConnectionTest {
public:
    void makeProxies() { createProxies<MessagingComponent>(); }
    MessagingComponent* messaging(uint32_t user) { return proxyOf<MessagingComponent>(user); }
    void onMessage(const ServerMessage* message) {
        std::string text = message->getSourceName();
        for (const auto& entry : message->getPayload().getAttrMap())
            text += " " + std::to_string(entry.first) + "=" + entry.second.c_str();
        mMessages.push_back(mHandlerName + ":" + std::to_string(message->getMessageId()) + ":" + text);
    }
    MessagingComponent::NotifyMessageCb handler() {
        return MessagingComponent::NotifyMessageCb(static_cast<MessagingProxyTest*>(this), &MessagingProxyTest::onMessage);
    }
    void deliver(uint8_t user, uint16_t id, const std::vector<uint8_t>& payload) {
        deliverNotification(user, 15, id, payload);
    }

    std::string mHandlerName = "first";
    std::vector<std::string> mMessages;
};

std::vector<uint8_t> messagePayload(uint32_t id, const std::string& name, const std::string& text) {
    vexortest::FakeMessage message;
    message.messageId = id;
    message.sourceName = name;
    message.attributes = {{0xff01, text}};
    return vexortest::FakeMessaging::ServerMessagePayload(message);
}

}  // namespace

TEST_F(MessagingProxyTest, NotificationsReachOnlyTheHandlerOfTheirSlot) {
    makeProxies();
    connect();
    messaging(0)->setNotifyMessageHandler(handler());

    deliver(0, 1, messagePayload(7, "ann", "hello"));
    EXPECT_EQ(mMessages, std::vector<std::string>{"first:7:ann 65281=hello"});
    EXPECT_TRUE(logHas("<- async: ID[0], MessagingComponent::NotifyMessage [0x000F::0x0001]\n"));

    mMessages.clear();
    deliver(0, 2, messagePayload(8, "ann", "x"));
    EXPECT_TRUE(mMessages.empty()) << "notification 2 has no slot";
    EXPECT_TRUE(logHas("MessagingComponent could not handle unknown notification type 2.\n"));

    deliver(0, 1, {});
    EXPECT_EQ(mMessages, std::vector<std::string>{"first:0:"}) << "an empty payload gives every default";

    mMessages.clear();
    deliver(0, 1, VexorTest::hexBytes("B6 7A 64 74 00 00 00"));
    EXPECT_TRUE(mMessages.empty()) << "a payload the decoder refuses is dropped";
    EXPECT_TRUE(logHas("MessagingComponent dropped notification 1: its payload does not decode.\n"));

    deliver(1, 1, messagePayload(9, "bob", "to user 1"));
    EXPECT_TRUE(mMessages.empty()) << "user 1's proxy has no handler: decoded, logged, dropped";

    mHandlerName = "second";
    messaging(0)->setNotifyMessageHandler(handler());
    deliver(0, 1, messagePayload(10, "cy", "again"));
    EXPECT_EQ(mMessages, std::vector<std::string>{"second:10:cy 65281=again"}) << "the replaced handler alone runs";

    mMessages.clear();
    messaging(0)->clearNotifyMessageHandler();
    deliver(0, 1, messagePayload(11, "cy", "cleared"));
    EXPECT_TRUE(mMessages.empty()) << "a cleared handler calls nothing";
}

TEST_F(MessagingProxyTest, ASecondCreationKeepsTheFirstProxy) {
    makeProxies();
    MessagingComponent* first = messaging(1);
    ASSERT_NE(first, nullptr);
    makeProxies();
    EXPECT_EQ(messaging(1), first) << "a second creation keeps the first proxy";
    EXPECT_EQ(first->getComponentId(), 15);
}

namespace {

struct MessagingOutcome {
    bool hasReply = false;
    uint32_t value = 0;
    VexorError error = 0;
};

class MessagingCommandsTest : public MessagingProxyTest {
public:
    template <typename Reply>
    void onReply(const Reply* reply, VexorError error, JobId) {
        mOutcomes2.push_back({reply != nullptr, reply ? value(*reply) : 0, error});
    }
    static uint32_t value(const Vexor::Messaging::SendMessageResponse& reply) { return reply.getMessageId(); }
    template <typename Reply>
    static uint32_t value(const Reply& reply) {
        return reply.getResultValue();
    }

    // Sends command `command` as the messaging API would; returns the request's bytes.
    std::vector<uint8_t> send(uint16_t command) {
        using namespace Vexor::Messaging;
        MessagingComponent* proxy = messaging(0);
        switch (command) {
        case 1: {
            ClientMessage request(Vexor::MEM_GROUP_FRAMEWORK);
            Vexor::TdfString<1025> text;
            text.set("private words");
            request.getAttrMap()[0xff01] = text;
            request.setTarget(vexortest::FakeMessaging::USER_OBJECT_TYPE | 0x22);
            proxy->sendMessage(request, MessagingComponent::SendMessageCb(this, &MessagingCommandsTest::onReply));
            return VexorTest::heat(request);
        }
        case 2: {
            FetchMessageRequest request(Vexor::MEM_GROUP_FRAMEWORK);
            request.setOrder(ORDER_TIME_DESC);
            proxy->fetchMessages(request, MessagingComponent::FetchMessagesCb(this, &MessagingCommandsTest::onReply));
            return VexorTest::heat(request);
        }
        case 3: {
            PurgeMessageRequest request(Vexor::MEM_GROUP_FRAMEWORK);
            request.setMessageId(1);
            proxy->purgeMessages(request, MessagingComponent::PurgeMessagesCb(this, &MessagingCommandsTest::onReply));
            return VexorTest::heat(request);
        }
        default: {
            TouchMessageRequest request(Vexor::MEM_GROUP_FRAMEWORK);
            request.setSource(5);
            proxy->touchMessages(request, MessagingComponent::TouchMessagesCb(this, &MessagingCommandsTest::onReply));
            return VexorTest::heat(request);
        }
        }
    }

    vexortest::FakeMessaging mFake;
    std::vector<MessagingOutcome> mOutcomes2;
};

}  // namespace

TEST_F(MessagingCommandsTest, EveryCommandOnEveryOutcome) {
    typedef CommandOutcome Outcome;
    const Outcome REPLY = COMMAND_REPLY, TIME_OUT = COMMAND_TIME_OUT, NOT_CONNECTED = COMMAND_NOT_CONNECTED;
    struct Case {
        uint16_t command = 0;
        Outcome outcome = REPLY;
        uint32_t value = 0;  // the reply's number, when there is a reply
    };
    // The fake's list: after sendMessage one message (number 1), which fetch
    // finds, purge removes and touch then no longer sees.
    const Case cases[] = {
        {1, REPLY, 1},     {2, REPLY, 1},     {3, REPLY, 1},     {4, REPLY, 0},
        {1, TIME_OUT, 0},  {2, TIME_OUT, 0},  {3, TIME_OUT, 0},  {4, TIME_OUT, 0},
        {1, NOT_CONNECTED, 0}, {2, NOT_CONNECTED, 0}, {3, NOT_CONNECTED, 0}, {4, NOT_CONNECTED, 0},
    };
    makeProxies();
    mFake.userIndexByEntity[0x22] = 0;
    Outcome connectedFor = NOT_CONNECTED;
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + ", outcome " + std::to_string(c.outcome));
        if (c.outcome != connectedFor) {
            makeConnection(0, 0);
            makeProxies();
            if (c.outcome != NOT_CONNECTED)
                connect();
            connectedFor = c.outcome;
        }
        if (c.outcome == REPLY) {
            mFake.serve(mServer);
        } else {
            FakeScript silence;
            silence.action = FakeAction::Silence;
            mServer.script(15, c.command, silence);
        }
        mOutcomes2.clear();
        driveCommand(c.outcome, c.command, [&] { return send(c.command); },
                     [&] { return mOutcomes2.size(); }, [] { return true; });
        if (HasFatalFailure())
            return;
        const MessagingOutcome& outcome = mOutcomes2[0];
        if (c.outcome == REPLY) {
            EXPECT_EQ(outcome.error, Vexor::ERR_OK);
            EXPECT_TRUE(outcome.hasReply);
            EXPECT_EQ(outcome.value, c.value);
            EXPECT_EQ(mServer.requests()[0].component, 15);
        } else {
            EXPECT_EQ(outcome.error, c.outcome == TIME_OUT ? Vexor::SDK_ERR_RPC_TIMEOUT : Vexor::SDK_ERR_NOT_CONNECTED);
        }
    }
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("private words"), std::string::npos) << "message texts stay out of the log: " << line;
}

TEST_F(MessagingCommandsTest, SentMessageIsDeliveredToItsTarget) {
    makeProxies();
    connect();
    mFake.userIndexByEntity[0x22] = 0;
    mFake.userIndexByEntity[0x33] = 1;
    mFake.nameByUserIndex[1] = "bob";
    mFake.serve(mServer);
    messaging(0)->setNotifyMessageHandler(handler());

    Vexor::Messaging::ClientMessage request(Vexor::MEM_GROUP_FRAMEWORK);
    Vexor::TdfString<1025> text;
    text.set("hi there");
    request.getAttrMap()[0xff01] = text;
    request.setTarget(vexortest::FakeMessaging::USER_OBJECT_TYPE | 0x22);
    messaging(1)->sendMessage(request, MessagingComponent::SendMessageCb(this, &MessagingCommandsTest::onReply));
    ASSERT_TRUE(passUntil([&] { return !mOutcomes2.empty() && !mMessages.empty(); }));
    EXPECT_EQ(mOutcomes2[0].value, 1u);
    EXPECT_EQ(mMessages, std::vector<std::string>{"first:1:bob 65281=hi there"})
        << "user 1's message reaches user 0, named by its sender";
    ASSERT_EQ(mFake.messages().size(), 1u);
    EXPECT_EQ(mFake.messages()[0].source, vexortest::FakeMessaging::USER_OBJECT_TYPE | 0x33);
}

// The message dispatchers (order, duplicates, changes made during a walk)
// and the messaging API against the fake server's mailbox on loopback:
// messages to the signed-in user or to a group holding it come back through
// notification 1, the flagged road keeps the job id, fetch, purge and touch round trips, a
// refused notification payload is dropped, and an API destroyed with a
// filtered send waiting is never called.
#include "VexorSDK/messagingapi.h"
#include "VexorSDK/user.h"
#include "VexorSDK/utilapi.h"
#include "messagingcomponent.h"

#include "GameTestSupport.h"
#include "LoginTestSupport.h"
#include "online/FakeMessaging.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vexor::JobId;
using Vexor::Messaging::GlobalDispatcher;
using Vexor::Messaging::MessagingAPI;
using Vexor::Messaging::ServerMessage;

const Vexor::VexorObjectId kPlayerTarget = (static_cast<uint64_t>(0x78020001) << 32) | 4242;
using Vexor::GameManager::Game;

struct Recorder {
    void onMessage(const ServerMessage*) {
        order->push_back(index);
        if (action) {
            std::function<void()> once = action;
            action = nullptr;
            once();
        }
    }
    GlobalDispatcher::Callback callback() { return GlobalDispatcher::Callback(this, &Recorder::onMessage); }
    int index = 0;
    std::vector<int>* order = nullptr;
    std::function<void()> action;
};

class MessageDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, &mAllocator); }
    void TearDown() override {
        Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, nullptr);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    VexorTest::CountingAllocator mAllocator;
};

TEST_F(MessageDispatcherTest, OrderDuplicatesAndChangesDuringTheWalk) {
    struct Case {
        const char* name;
        int registered = 0;  // recorders 1..n added in order
        // Set up before the first message; may change the dispatcher from a callback.
        std::function<void(GlobalDispatcher&, std::vector<Recorder>&)> arrange;
        std::vector<int> first;
        std::vector<int> second;
    } cases[] = {
        {"nine callbacks in order", 9, nullptr, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"duplicate add is held once", 2,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) { EXPECT_FALSE(d.addCallback(r[0].callback())); },
         {1, 2}, {1, 2}},
        {"absent remove", 2,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) {
             EXPECT_FALSE(d.removeCallback(r[5].callback()));
             EXPECT_TRUE(d.removeCallback(r[0].callback()));
             EXPECT_FALSE(d.removeCallback(r[0].callback()));
         },
         {2}, {2}},
        {"self-removal during the walk", 3,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) {
             r[1].action = [&d, &r] { EXPECT_TRUE(d.removeCallback(r[1].callback())); };
         },
         {1, 2, 3}, {1, 3}},
        {"a later callback removed during the walk is not called", 3,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) {
             r[0].action = [&d, &r] { EXPECT_TRUE(d.removeCallback(r[2].callback())); };
         },
         {1, 2}, {1, 2}},
        {"addition during the walk counts from the next message", 3,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) {
             r[0].action = [&d, &r] {
                 EXPECT_TRUE(d.addCallback(r[3].callback()));
                 EXPECT_FALSE(d.addCallback(r[3].callback())) << "a pending addition is a duplicate too";
             };
         },
         {1, 2, 3}, {1, 2, 3, 4}},
        {"removed and added back during the walk", 2,
         [](GlobalDispatcher& d, std::vector<Recorder>& r) {
             r[0].action = [&d, &r] {
                 EXPECT_TRUE(d.removeCallback(r[1].callback()));
                 EXPECT_TRUE(d.addCallback(r[1].callback()));
             };
         },
         {1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> order;
        std::vector<Recorder> recorders(10);
        for (size_t i = 0; i < recorders.size(); ++i) {
            recorders[i].index = static_cast<int>(i) + 1;
            recorders[i].order = &order;
        }
        GlobalDispatcher dispatcher;
        for (int i = 0; i < c.registered; ++i)
            EXPECT_TRUE(dispatcher.addCallback(recorders[static_cast<size_t>(i)].callback()));
        if (c.arrange)
            c.arrange(dispatcher, recorders);
        ServerMessage message(Vexor::MEM_GROUP_FRAMEWORK);
        dispatcher.dispatch(nullptr, &message);
        EXPECT_EQ(order, c.first);
        order.clear();
        dispatcher.dispatch(nullptr, &message);
        EXPECT_EQ(order, c.second);
    }
}

class MessagingApiTest : public VexorTest::LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        mMessaging.userIndexByEntity[4242] = 0;
        mMessaging.nameByUserIndex[0] = "Vandrel";
        mMessaging.serve(mServer);
    }
    void onUserMessage(const ServerMessage* message, const Vexor::UserManager::User* user) {
        mCalls.push_back(std::string("user ") + (user ? user->getName() : "(none)") + " " +
                         attribute(message, 1));
    }
    void onGameMessage(const ServerMessage* message, Game* game) {
        mCalls.push_back("game " + (game ? std::to_string(game->getId() & 0xFFFFFFFFu) : std::string("(none)")) + " " +
                         attribute(message, 1));
    }
    void onFirstGlobal(const ServerMessage* message) { mCalls.push_back("global1 " + attribute(message, 1)); }
    void onSecondGlobal(const ServerMessage*) { mCalls.push_back("global2"); }
    void onSent(const Vexor::Messaging::SendMessageResponse* response, Vexor::VexorError error, JobId id) {
        mSent.push_back({error, id.get(), response ? response->getMessageId() : 0u});
    }
    void onResult(uint32_t result, Vexor::VexorError error) {
        mResults.push_back(error == Vexor::ERR_OK ? static_cast<int>(result) : -1);
    }
    void onFetched(const Vexor::Messaging::FetchMessageResponse* r, Vexor::VexorError e, JobId) {
        onResult(r ? r->getResultValue() : 0, e);
    }
    void onPurged(const Vexor::Messaging::PurgeMessageResponse* r, Vexor::VexorError e, JobId) {
        onResult(r ? r->getResultValue() : 0, e);
    }
    void onTouched(const Vexor::Messaging::TouchMessageResponse* r, Vexor::VexorError e, JobId) {
        onResult(r ? r->getResultValue() : 0, e);
    }
    static std::string attribute(const ServerMessage* message, uint32_t key) {
        auto found = message->getPayload().getAttrMap().find(key);
        return found != message->getPayload().getAttrMap().end() ? found->second.c_str() : "";
    }
    MessagingAPI::SendMessageCb sentCb() { return MessagingAPI::SendMessageCb(this, &MessagingApiTest::onSent); }
    MessagingAPI::MessageCb firstGlobal() { return MessagingAPI::MessageCb(this, &MessagingApiTest::onFirstGlobal); }
    MessagingAPI::MessageCb secondGlobal() { return MessagingAPI::MessageCb(this, &MessagingApiTest::onSecondGlobal); }
    Vexor::Functor2<const ServerMessage*, Game*> gameCb() {
        return Vexor::Functor2<const ServerMessage*, Game*>(this, &MessagingApiTest::onGameMessage);
    }
    MessagingAPI::UserMessageCb userCb() { return MessagingAPI::UserMessageCb(this, &MessagingApiTest::onUserMessage); }
    MessagingAPI::FetchMessagesCb fetchedCb() { return MessagingAPI::FetchMessagesCb(this, &MessagingApiTest::onFetched); }
    MessagingAPI::PurgeMessagesCb purgedCb() { return MessagingAPI::PurgeMessagesCb(this, &MessagingApiTest::onPurged); }
    MessagingAPI::TouchMessagesCb touchedCb() { return MessagingAPI::TouchMessagesCb(this, &MessagingApiTest::onTouched); }
    MessagingAPI* signedInApi() {
        connect();
        signIn();
        MessagingAPI::createAPI(mHub);
        return MessagingAPI::getAPI(mHub);
    }
    JobId sendToPlayer(MessagingAPI& api, const char* text, bool filtered, Vexor::VexorObjectId target = kPlayerTarget) {
        Vexor::Messaging::SendMessageParameters parameters;
        parameters.setTarget(target);
        parameters.getAttrMap()[1] = text;
        parameters.getAttrMap()[0x10000] = "above the filtered keys";
        if (filtered)
            parameters.getFlags().setFilterProfanity();
        return api.sendMessage(parameters, sentCb());
    }

    struct Sent {
        Vexor::VexorError error;
        uint32_t jobId;
        uint32_t messageId;
    };
    vexortest::FakeMessaging mMessaging;
    std::vector<std::string> mCalls;
    std::vector<Sent> mSent;
    std::vector<int> mResults;
};

TEST_F(MessagingApiTest, MessagesToTheSignedInUserAndMailboxRoundTrips) {
    MessagingAPI* api = signedInApi();
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->registerCallback(firstGlobal()));
    EXPECT_TRUE(api->registerCallback(secondGlobal()));
    EXPECT_TRUE(api->registerCallback(userCb()));

    const JobId plain = sendToPlayer(*api, "hello", false);
    EXPECT_TRUE(mSent.empty()) << "never from inside the call";
    ASSERT_TRUE(pumpUntil([&] { return mSent.size() == 1 && mCalls.size() == 3; }));
    EXPECT_EQ(mSent[0].error, Vexor::ERR_OK);
    EXPECT_EQ(mSent[0].jobId, plain.get());
    EXPECT_EQ(mSent[0].messageId, 1u);
    EXPECT_EQ(mCalls, (std::vector<std::string>{"user Vandrel hello", "global1 hello", "global2"}))
        << "the user callback first, then the global ones in registration order";

    mCalls.clear();
    const JobId filtered = sendToPlayer(*api, "drat it", true);
    ASSERT_NE(filtered.get(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return mSent.size() == 2 && mCalls.size() == 3; }));
    EXPECT_EQ(mSent[1].jobId, filtered.get()) << "the filtered road keeps the filter's job id";
    EXPECT_EQ(mSent[1].messageId, 2u);
    EXPECT_EQ(mCalls[0], "user Vandrel drat it") << "the client filter passes the text through unchanged";
    ASSERT_EQ(mMessaging.messages().size(), 2u);
    EXPECT_EQ(mMessaging.messages()[1].attributes,
              (std::vector<std::pair<uint32_t, std::string>>{{1, "drat it"}, {0x10000, "above the filtered keys"}}));

    mCalls.clear();
    Vexor::Messaging::FetchMessageParameters fetch;
    api->fetchMessages(fetch, fetchedCb());
    ASSERT_TRUE(pumpUntil([&] { return mResults.size() == 1 && mCalls.size() == 6; }));
    EXPECT_EQ(mResults[0], 2) << "both stored messages, delivered again";
    Vexor::Messaging::TouchMessageParameters touch;
    touch.setMessageId(1);
    api->touchMessages(touch, touchedCb());
    ASSERT_TRUE(pumpUntil([&] { return mResults.size() == 2; }));
    EXPECT_EQ(mResults[1], 1);
    EXPECT_TRUE(mMessaging.messages()[0].touched);
    EXPECT_FALSE(mMessaging.messages()[1].touched);
    Vexor::Messaging::PurgeMessageParameters purge;
    api->purgeMessages(purge, purgedCb());
    ASSERT_TRUE(pumpUntil([&] { return mResults.size() == 3; }));
    EXPECT_EQ(mResults[2], 2);
    EXPECT_TRUE(mMessaging.messages().empty());

    mCalls.clear();
    mServer.notify(0, 15, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x07});
    vexortest::FakeMessage after;
    after.target = kPlayerTarget;
    after.attributes = {{1, "after"}};
    mServer.notify(0, 15, 1, vexortest::FakeMessaging::ServerMessagePayload(after));
    ASSERT_TRUE(pumpUntil([&] { return mCalls.size() >= 3; })) << "the message behind the refused one arrives";
    EXPECT_EQ(mCalls, (std::vector<std::string>{"user Vandrel after", "global1 after", "global2"}))
        << "a payload the decoder refuses reaches no callback and the connection carries on";
    EXPECT_TRUE(logHas("MessagingComponent dropped notification 1: its payload does not decode.\n"));
}

// A message to a game holding the signed-in user comes back to the game
// callbacks with the game the hub resolves, then to the global ones; one to
// a game without the user is stored and comes back to nobody.
TEST_F(MessagingApiTest, MessagesToAGroupHoldingTheSignedInUser) {
    vexortest::FakeGame table;
    table.gameId = 7;
    table.name = "table";
    table.publicSlots = 4;
    table.maxPlayers = 4;
    VexorTest::DecodedGame decoded(table, {});
    ASSERT_TRUE(decoded.decoded);
    MessagingAPI* api = signedInApi();
    ASSERT_NE(api, nullptr);
    // The game manager API holds the game and is the hub's provider of games.
    Vexor::GameManager::GameManagerAPI games(mHub, Vexor::GameManager::GameManagerAPI::GameManagerApiParams(), nullptr);
    Game* game = games.createLocalGame(decoded.data(), &decoded.roster(), nullptr);
    ASSERT_NE(game, nullptr);
    const Vexor::VexorObjectId withUser = game->getVexorObjectId();
    const Vexor::VexorObjectId withoutUser = Vexor::getVexorObjectId(Game::OBJECT_TYPE, 8);
    EXPECT_EQ(mHub->getUserGroupById(withUser), static_cast<Vexor::UserGroup*>(game));
    mMessaging.memberEntitiesByGroup[withUser] = {17, 4242};
    mMessaging.memberEntitiesByGroup[withoutUser] = {17};
    EXPECT_TRUE(api->registerCallback(firstGlobal()));
    EXPECT_TRUE(api->registerCallback(gameCb()));
    EXPECT_TRUE(api->registerCallback(userCb()));

    sendToPlayer(*api, "nobody here", false, withoutUser);
    sendToPlayer(*api, "to the table", false, withUser);
    ASSERT_TRUE(pumpUntil([&] { return mSent.size() == 2 && mCalls.size() == 2; }));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"game 7 to the table", "global1 to the table"}))
        << "the game callback with the resolved game, then the global one; not the user callback";
    EXPECT_EQ(mMessaging.messages().size(), 2u) << "both messages stored";
    EXPECT_TRUE(api->removeCallback(gameCb()));
}

// The API goes while its filtered send waits for the filter: neither the
// filter's answer nor a later notification calls into it (ASan watches).
TEST_F(MessagingApiTest, DestroyedWithAFilteredSendWaiting) {
    connect();
    signIn();
    Vexor::Util::UtilAPI::createAPI(mHub);
    Vexor::Messaging::MessagingComponent::createComponent(mHub);
    {
        MessagingAPI api(mHub, Vexor::MEM_GROUP_FRAMEWORK);
        EXPECT_TRUE(api.registerCallback(firstGlobal()));
        EXPECT_NE(sendToPlayer(api, "late", true).get(), 0u);
    }
    mServer.notify(0, 15, 1, vexortest::FakeMessaging::ServerMessagePayload(vexortest::FakeMessage()));
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_TRUE(mSent.empty()) << "the waiting send is withdrawn";
    EXPECT_TRUE(mCalls.empty()) << "the component's handler was cleared";
    EXPECT_TRUE(mMessaging.messages().empty()) << "nothing was sent";
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), 0u);
}

TEST_F(MessagingApiTest, SecondCreateKeepsTheFirst) {
    connect();
    MessagingAPI::createAPI(mHub);
    MessagingAPI* first = MessagingAPI::getAPI(mHub);
    MessagingAPI::createAPI(mHub);
    EXPECT_EQ(MessagingAPI::getAPI(mHub), first);
    EXPECT_TRUE(logHas("[MessagingAPI] Warning: Ignoring attempt to recreate API\n"));
    EXPECT_FALSE(first->removeCallback(userCb()))
        << "no user dispatcher yet";
}

}  // namespace

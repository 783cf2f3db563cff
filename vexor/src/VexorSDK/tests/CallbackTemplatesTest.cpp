#include "VexorSDK/messagingapi.h"

#include "VexorSDK/rpcjob.h"

#include "GameTestSupport.h"
#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vexor::JobId;
using Vexor::VexorError;
using Vexor::GameManager::Game;
using Vexor::Messaging::ServerMessage;
using GameMessageCb = Vexor::Functor2<const ServerMessage*, Game*>;

struct Base {
    virtual ~Base() = default;
    virtual void onResult(VexorError error, JobId) { calls.push_back("base " + std::to_string(error)); }
    std::vector<std::string> calls;
};

struct Derived : Base {
    void onResult(VexorError error, JobId) override { calls.push_back("derived " + std::to_string(error)); }
};

std::vector<std::pair<VexorError, uint32_t>>& FreeCalls() {
    static std::vector<std::pair<VexorError, uint32_t>> calls;
    return calls;
}
void FreeResult(VexorError error, JobId id) { FreeCalls().push_back({error, id.get()}); }

class CallbackTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { Vexor::Debug::SetLoggingHook(nullptr, nullptr); }
    void TearDown() override {
        Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault{&mAllocator};
    VexorTest::VirtualClock mClock{1000};
};

}  // namespace

TEST_F(CallbackTemplatesTest, MemberFunctorsCallTheOverride) {
    Derived derived;
    Vexor::Functor2<VexorError, JobId> functor(static_cast<Base*>(&derived), &Base::onResult);
    functor(7, JobId(1));
    EXPECT_EQ(derived.calls, std::vector<std::string>{"derived 7"}) << "a virtual member is called through the object";
}

TEST_F(CallbackTemplatesTest, RequestJobsWithoutReplyRecord) {
    Vexor::VexorHub hub(1);
    Vexor::JobScheduler& scheduler = *hub.getScheduler();
    FreeCalls().clear();

    // An empty callback completes without calling anything.
    auto* empty = Vexor::newJob<Vexor::RpcJob<void, void>>("empty", 3, 2, Vexor::RpcJob<void, void>::FunctorType());
    scheduler.scheduleJob(empty, nullptr, 0);
    scheduler.idle(mClock.now(), 0);

    // A plain function hears the time-out with its job id.
    auto* timed = Vexor::newJob<Vexor::RpcJob<void, void>>("timed", 3, 2,
                                                           Vexor::RpcJob<void, void>::FunctorType(&FreeResult));
    JobId id = scheduler.scheduleJob(timed, nullptr, 10000);
    mClock.advance(10001);
    scheduler.idle(mClock.now(), 0);
    ASSERT_EQ(FreeCalls().size(), 1u);
    EXPECT_EQ(FreeCalls()[0].first, Vexor::SDK_ERR_RPC_TIMEOUT);
    EXPECT_EQ(FreeCalls()[0].second, id.get());

    // Cancelling reports once with the cancel error.
    auto* cancelled = Vexor::newJob<Vexor::RpcJob<void, void>>(
        "cancelled", 3, 2, Vexor::RpcJob<void, void>::FunctorType(&FreeResult));
    JobId cancelId = scheduler.scheduleJob(cancelled, nullptr, 10000);
    EXPECT_TRUE(scheduler.cancelJob(cancelId));
    EXPECT_FALSE(scheduler.cancelJob(cancelId));
    ASSERT_EQ(FreeCalls().size(), 2u);
    EXPECT_EQ(FreeCalls()[1].first, Vexor::SDK_ERR_RPC_CANCELED);
    EXPECT_EQ(FreeCalls()[1].second, cancelId.get());
}

TEST_F(CallbackTemplatesTest, GameMessagesReachEveryCallbackInOrder) {
    VexorTest::CountingAllocator messagingAllocator;
    Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, &messagingAllocator);
    Vexor::VexorHub hub(1);
    vexortest::FakeGame gameData;
    gameData.gameId = 7;
    VexorTest::DecodedGame decoded(gameData, {});
    ASSERT_TRUE(decoded.decoded);
    struct Games : Vexor::UserGroupProvider {
        explicit Games(const VexorTest::DecodedGame& data)
            : api(nullptr, Vexor::GameManager::GameManagerAPI::GameManagerApiParams(), nullptr,
                  Vexor::MEM_GROUP_FRAMEWORK),
              game(api.createLocalGame(data.data(), &data.roster(), nullptr)) {}
        Vexor::UserGroup* getUserGroupById(Vexor::VexorObjectId id) override {
            return Vexor::getEntityId(id) == 7 ? game : nullptr;
        }
        Vexor::GameManager::GameManagerAPI api;
        Game* game;
    } games(decoded);
    hub.addUserGroupProvider(Game::OBJECT_TYPE, &games);

    struct Listener {
        void onMessage(const ServerMessage*, Game* game) {
            order->push_back(index * 100 + (game ? static_cast<int>(Vexor::getEntityId(game->getId())) : 0));
        }
        int index;
        std::vector<int>* order;
    };
    std::vector<int> order;
    std::vector<Listener> listeners(9);
    {
        Vexor::Messaging::MessagingAPI messaging(&hub, Vexor::MEM_GROUP_FRAMEWORK);
        for (int i = 0; i < 9; ++i) {
            listeners[i] = {i + 1, &order};
            EXPECT_TRUE(messaging.registerCallback(GameMessageCb(&listeners[i], &Listener::onMessage)));
        }
        EXPECT_FALSE(messaging.registerCallback(GameMessageCb(&listeners[0], &Listener::onMessage)))
            << "a duplicate is held once";
        EXPECT_EQ(messagingAllocator.mAllocs, 1) << "the ninth callback moves the list to the messaging group";

        ServerMessage message(Vexor::MEM_GROUP_FRAMEWORK);
        message.getPayload().setTarget(Vexor::getVexorObjectId(Game::OBJECT_TYPE, 7));
        messaging.onMessageNotification(&message);
        EXPECT_EQ(order, (std::vector<int>{107, 207, 307, 407, 507, 607, 707, 807, 907}))
            << "nine callbacks in registration order, each once, with the game";

        order.clear();
        message.getPayload().setTarget(Vexor::getVexorObjectId(Game::OBJECT_TYPE, 8));
        EXPECT_TRUE(messaging.removeCallback(GameMessageCb(&listeners[4], &Listener::onMessage)));
        messaging.onMessageNotification(&message);
        EXPECT_EQ(order, (std::vector<int>{100, 200, 300, 400, 600, 700, 800, 900}))
            << "an unknown game reaches every callback with no game; removal keeps the order";

        order.clear();
        message.getPayload().setTarget(Vexor::getVexorObjectId(0x60001, 7));
        messaging.onMessageNotification(&message);
        EXPECT_TRUE(order.empty()) << "a playgroup message is not the game dispatcher's";
    }
    EXPECT_EQ(messagingAllocator.live(), 0u) << "the dispatcher's moved storage is returned";
    Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, nullptr);
}

/*
 * Checks how the SDK's callback objects carry calls to their targets: functors bound to a virtual
 * member, request jobs that report a time-out or a cancel, and the messaging dispatcher that hands
 * game messages to registered listeners. The fixture puts a counting allocator behind the default
 * one and a virtual clock starting at 1000 under the scheduler, so tests drive time by advancing
 * the clock and then calling idle. Listeners and job callbacks write into vectors, whose contents
 * and order the assertions compare. A test that installs a local allocator for the messaging group
 * must reset the group to null before that allocator goes away.
 */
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

// A plain function has no object to record into, so its calls land in this static. It outlives a
// test, so a test that reads it must clear it first.
std::vector<std::pair<VexorError, uint32_t>>& FreeCalls() {
    static std::vector<std::pair<VexorError, uint32_t>> calls;
    return calls;
}
void FreeResult(VexorError error, JobId id) { FreeCalls().push_back({error, id.get()}); }

class CallbackTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { Vexor::Debug::SetLoggingHook(nullptr, nullptr); }
    // Runs after the test body's locals are destroyed but while mDefault is still in place, so a
    // block still live here was not given back by the test's objects.
    void TearDown() override {
        Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    // Declared before mDefault, which holds its address: members are destroyed in reverse order,
    // so the allocator outlasts its time as the default.
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault{&mAllocator};
    VexorTest::VirtualClock mClock{1000};
};

}  // namespace

TEST_F(CallbackTemplatesTest, MemberFunctorsCallTheOverride) {
    Derived derived;
    // A pointer to a virtual member still dispatches on the object's real type, so binding through
    // Base records "derived 7" and not "base 7".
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
    // With a delay of 0 the job is due at once, so idle runs it without the clock moving.
    scheduler.scheduleJob(empty, nullptr, 0);
    scheduler.idle(mClock.now(), 0);

    // A plain function hears the time-out with its job id.
    auto* timed = Vexor::newJob<Vexor::RpcJob<void, void>>("timed", 3, 2,
                                                           Vexor::RpcJob<void, void>::FunctorType(&FreeResult));
    JobId id = scheduler.scheduleJob(timed, nullptr, 10000);
    // The clock goes from 1000 to 11001, one past 1000 + 10000, so the job has expired when idle
    // looks at it.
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
    // The first cancel already ended the job, so the same id is refused and the list stays at two
    // entries: the time-out at index 0 and one cancel at index 1.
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
    // Resolves entity id 7 to a local game and answers null for other ids. api is declared before
    // game because game's initializer calls api.
    struct Games : Vexor::UserGroupProvider {
        explicit Games(const VexorTest::DecodedGame& data)
            : api(VexorTest::ApiParams(nullptr, 0), Vexor::MEM_GROUP_FRAMEWORK, nullptr, nullptr),
              game(api.createLocalGame(data.data(), data.roster(), nullptr)) {}
        Vexor::UserGroup* getUserGroupById(Vexor::VexorObjectId id) override {
            return Vexor::getEntityId(id) == 7 ? game : nullptr;
        }
        Vexor::GameManager::GameManagerAPI api;
        Game* game;
    } games(decoded);
    hub.addUserGroupProvider(Game::OBJECT_TYPE, &games);

    struct Listener {
        void onMessage(const ServerMessage*, Game* game) {
            // Packs listener and game into one number: listener 3 records 307 for game 7 and 300
            // when the game is null.
            order->push_back(index * 100 + (game ? static_cast<int>(Vexor::getEntityId(game->getId())) : 0));
        }
        int index;
        std::vector<int>* order;
    };
    std::vector<int> order;
    // Sized once and then filled in place: the callbacks keep the address of their element, so the
    // vector must not reallocate.
    std::vector<Listener> listeners(9);
    {
        // The inner scope destroys the dispatcher before the live count is checked, since that is
        // when its moved storage is given back.
        Vexor::Messaging::MessagingAPI messaging(&hub, Vexor::MEM_GROUP_FRAMEWORK);
        for (int i = 0; i < 9; ++i) {
            listeners[i] = {i + 1, &order};
            EXPECT_TRUE(messaging.registerCallback(GameMessageCb(&listeners[i], &Listener::onMessage)));
        }
        // The same object and method compare equal to the first registration, so this one is
        // refused and takes no storage.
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
        // listeners[4] carries index 5, so 500 is the entry missing from the expected list.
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
    // The group must stop pointing at messagingAllocator before that local is destroyed.
    Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, nullptr);
}

TEST_F(CallbackTemplatesTest, TheNinthGameCallbackMovesTheListToTheMessagingGroupOrTheDefault) {
    struct Listener {
        // The sign tells whether a game came along: listener 3 records 3 for a null game and -3
        // otherwise.
        void onMessage(const ServerMessage*, Game* game) { order->push_back(game == nullptr ? index : -index); }
        int index;
        std::vector<int>* order;
    };
    struct Case {
        const char* name;
        // When false, the group has no allocator of its own and the growth is expected from the
        // default one, mAllocator.
        bool messagingAllocator;
        bool growthRefused;
    };
    for (const Case& c : {Case{"messaging group", true, false}, Case{"default allocator", false, false},
                          Case{"growth refused", true, true}}) {
        SCOPED_TRACE(c.name);
        VexorTest::CountingAllocator messagingAllocator;
        Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, c.messagingAllocator ? &messagingAllocator : nullptr);
        VexorTest::CountingAllocator& target = c.messagingAllocator ? messagingAllocator : mAllocator;
        Vexor::VexorHub hub(1);
        std::vector<int> order;
        std::vector<Listener> listeners(9);
        {
            Vexor::Messaging::MessagingAPI messaging(&hub, Vexor::MEM_GROUP_FRAMEWORK);
            for (int i = 0; i < 8; ++i) {
                listeners[i] = {i + 1, &order};
                EXPECT_TRUE(messaging.registerCallback(GameMessageCb(&listeners[i], &Listener::onMessage)));
            }
            // Taken after eight registrations, so the differences below belong to the ninth alone.
            const int allocsBefore = target.mAllocs;
            const size_t liveBefore = target.live();
            // Setting the limit to the current count makes the next allocation from this allocator
            // fail.
            if (c.growthRefused)
                target.mFailAfter = target.mAllocs;
            listeners[8] = {9, &order};
            EXPECT_EQ(messaging.registerCallback(GameMessageCb(&listeners[8], &Listener::onMessage)),
                      !c.growthRefused)
                << "a callback the list cannot hold is not reported as registered";
            target.mFailAfter = -1;
            // A refused request is not counted as an allocation, hence 0, and the live count does
            // not move either.
            EXPECT_EQ(target.mAllocs - allocsBefore, c.growthRefused ? 0 : 1);
            EXPECT_EQ(target.live() - liveBefore, c.growthRefused ? 0u : 1u);
            if (!c.messagingAllocator) {
                EXPECT_EQ(messagingAllocator.mAllocs, 0);
            }

            ServerMessage message(Vexor::MEM_GROUP_FRAMEWORK);
            // No group provider is registered in this test, so game 77 cannot be resolved and the
            // listeners record positive numbers.
            message.getPayload().setTarget(Vexor::getVexorObjectId(Game::OBJECT_TYPE, 77));
            messaging.onMessageNotification(&message);
            std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 8};
            if (!c.growthRefused)
                expected.push_back(9);
            EXPECT_EQ(order, expected) << "registration order survives the move; an unknown game reaches each "
                                          "callback once with no game";
        }
        EXPECT_EQ(target.mMisSizedFrees, 0) << "moved storage goes back with its size in bytes";
        // The number of frees is checked just for the messaging group, because mAllocator also
        // serves as the default for the rest of the test.
        if (c.messagingAllocator && !c.growthRefused) {
            EXPECT_EQ(messagingAllocator.mFrees, 1);
            EXPECT_EQ(messagingAllocator.mUnsizedFrees, 0) << "moved storage goes back with its size in bytes";
        }
        EXPECT_EQ(messagingAllocator.live(), 0u);
        Vexor::Allocator::setAllocator(Vexor::MEM_GROUP_MESSAGING, nullptr);
    }
}

namespace {

// Records what the job base hands to the derived class's doCallback.
class RecordingVoidJob : public Vexor::RpcJobBaseTemplate<void, void> {
public:
    using RpcJobBaseTemplate::RpcJobBaseTemplate;
    struct Call {
        const Vexor::Tdf* reply;
        const Vexor::Tdf* error;
        VexorError code;
    };
    // Must be set before the job can report, as doCallback uses it directly, and the vector must
    // outlive the job.
    std::vector<Call>* calls = nullptr;
    Vexor::Tdf* response(Vexor::MemoryGroupId& group) { return createResponseTdf(group); }
    Vexor::Tdf* errorRecord(Vexor::MemoryGroupId& group) { return createErrorTdf(group); }

protected:
    void doCallback(const Vexor::Tdf* reply, const Vexor::Tdf* error, VexorError code) override {
        calls->push_back({reply, error, code});
    }
};

}  // namespace

TEST_F(CallbackTemplatesTest, CancellingHandsTheCallersRecordAndTheCancelError) {
    Vexor::VexorHub hub(1);
    Vexor::JobScheduler& scheduler = *hub.getScheduler();
    ServerMessage callersRecord(Vexor::MEM_GROUP_FRAMEWORK);
    for (Vexor::Tdf* provided : {static_cast<Vexor::Tdf*>(nullptr), static_cast<Vexor::Tdf*>(&callersRecord)}) {
        SCOPED_TRACE(provided ? "caller's record" : "no record");
        std::vector<RecordingVoidJob::Call> calls;
        auto* job = Vexor::newJob<RecordingVoidJob>("recording", 3, 2, provided);
        job->calls = &calls;
        Vexor::MemoryGroupId group = Vexor::MEM_GROUP_MESSAGING;
        EXPECT_EQ(job->response(group), nullptr);
        EXPECT_EQ(job->errorRecord(group), nullptr);
        EXPECT_EQ(group, Vexor::MEM_GROUP_MESSAGING) << "no record is made, the group is left as it was";

        JobId id = scheduler.scheduleJob(job, nullptr, 10000);
        EXPECT_TRUE(scheduler.cancelJob(id));
        ASSERT_EQ(calls.size(), 1u);
        // Holds in both passes: null comes back as null, and the caller's record comes back as the
        // same address, not as a copy.
        EXPECT_EQ(calls[0].reply, provided);
        EXPECT_EQ(calls[0].error, nullptr);
        EXPECT_EQ(calls[0].code, Vexor::SDK_ERR_RPC_CANCELED);

        // The cancelled job is gone: its expiry passes without a second call.
        mClock.advance(10001);
        scheduler.idle(mClock.now(), 0);
        EXPECT_EQ(calls.size(), 1u);
    }
}

/*
 * Takes a hub through start-up, idling and shutdown and checks what a caller can observe: error
 * codes, log lines, user states and allocations. A test passes Params(), perhaps changed, to
 * start(), which sets mHub and sends log text to mLog, and ends with stop() or leaves that to
 * TearDown. Network status and the bundle value come from static settings in HubEnvironment, so
 * they are set before start(). A second start is refused while a hub exists, so a loop has to stop
 * each hub before the next.
 */
#include "VexorSDK/vexorhub.h"

#include "VexorSDK/api.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/userstateprovider.h"

#include "HubTestSupport.h"
#include "gamemanagercomponent.h"
#include "redirector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::VexorHub;
using State = Vexor::VexorStateProvider::VexorState;

// An API that counts how often its start-up parameters are logged, which shows whether createAPI
// accepted it.
class CountingApi : public Vexor::API {
public:
    CountingApi(VexorHub* hub, int* logged) : Vexor::API(hub), mLogged(logged) {}
    void logStartupParameters() const override { ++*mLogged; }

private:
    // Points to a counter in the test, because the const method above could not change a plain
    // member.
    int* mLogged;
};

class HubTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void TearDown() override {
        // Comes first, because a running hub still holds its blocks and the count below would not
        // be zero. After a test that already stopped its hub, this passes null to shutdown.
        stop();
        EXPECT_EQ(mAllocator.live(), 0u) << "everything the hub made is freed at shutdown";
        EXPECT_EQ(mAllocator.mBadFrees, 0);
    }
    // Allocates from the framework group because the hub frees a registered API with that group at
    // shutdown. An API the hub does not take has to be released by the test with the same group,
    // or TearDown counts it as live.
    CountingApi* newApi(int* logged, VexorHub* hub) {
        return new (QX::Allocator::detail::opNonArrayNew(),
                    Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK), "TestApi", 1) CountingApi(hub, logged);
    }
};

}  // namespace

// The first four cases show the order of the text checks. Each leaves one more text filled in than
// the case before, so the error moves from name to version to SKU to service.
TEST_F(HubTest, InitializeChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(VexorHub::InitParameters&)> change;
        // What the network status hook answers for 'vers'; the next field is its answer for
        // 'open'.
        int32_t version;
        int32_t open;
        Vexor::VexorError expected;
        const char* logLine;  // a line the refusal logs, or null for none at all
    } cases[] = {
        {"all texts empty",
         [](VexorHub::InitParameters& p) {
             p.ClientName[0] = p.ClientVersion[0] = p.ClientSkuId[0] = p.ServiceName[0] = 0;
         },
         VexorHub::TAVVY_VERSION, 1, Vexor::SDK_ERR_NO_CLIENT_NAME_PROVIDED, nullptr},
        {"no version",
         [](VexorHub::InitParameters& p) { p.ClientVersion[0] = p.ClientSkuId[0] = p.ServiceName[0] = 0; },
         VexorHub::TAVVY_VERSION, 1, Vexor::SDK_ERR_NO_CLIENT_VERSION_PROVIDED, nullptr},
        {"no SKU", [](VexorHub::InitParameters& p) { p.ClientSkuId[0] = p.ServiceName[0] = 0; },
         VexorHub::TAVVY_VERSION, 1, Vexor::SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED, nullptr},
        {"no service", [](VexorHub::InitParameters& p) { p.ServiceName[0] = 0; }, VexorHub::TAVVY_VERSION, 1,
         Vexor::SDK_ERR_NO_SERVICE_NAME_PROVIDED, nullptr},
        {"library version -1", [](VexorHub::InitParameters&) {}, -1, 1, Vexor::ERR_OK, nullptr},
        {"library version 0x07070000", [](VexorHub::InitParameters&) {}, 0x07070000, 1, Vexor::ERR_OK, nullptr},
        {"other library version", [](VexorHub::InitParameters&) {}, 0x07060000, 1, Vexor::SDK_ERR_TV_VERSION_MISMATCH,
         "[VexorHub::Initialize]: Included TV Version (0x7070000) does not match binary TV version (0x7060000). "
         "Aborting init.\n"},
        {"library not started", [](VexorHub::InitParameters&) {}, VexorHub::TAVVY_VERSION, 0,
         Vexor::SDK_ERR_TAVVYSOCK_UNINITIALIZED, nullptr},
    };
    for (const Case& c : cases) {
        VexorHub::InitParameters params = Params();
        c.change(params);
        VexorTest::HubEnvironment::version() = c.version;
        VexorTest::HubEnvironment::open() = c.open;
        mLog.clear();
        Vexor::Debug::SetLoggingHook(&VexorTest::CaptureHubLog, &mLog);
        EXPECT_EQ(start(params), c.expected) << c.name;
        if (c.expected == Vexor::ERR_OK) {
            ASSERT_NE(mHub, nullptr) << c.name;
            EXPECT_TRUE(logHas("VexorHub::initialize - VexorSDK Version: \"2.11.5.3\"\n")) << c.name;
            EXPECT_EQ(mHub->getUserState(0), Vexor::VexorStateProvider::INITIALIZED) << c.name;
            // Without this the next case would get the already-initialized error instead of its
            // own result.
            stop();
        } else {
            EXPECT_EQ(mHub, nullptr) << c.name << ": the out pointer is untouched";
            if (c.logLine)
                EXPECT_EQ(mLog, std::vector<std::string>{c.logLine}) << c.name;
            else
                EXPECT_TRUE(mLog.empty()) << c.name << ": " << mLog.front();
        }
    }
}

TEST_F(HubTest, ReinitialisingKeepsTheFirstHub) {
    ASSERT_EQ(start(Params()), Vexor::ERR_OK);
    VexorHub* first = mHub;
    mLog.clear();
    EXPECT_EQ(start(Params()), Vexor::SDK_ERR_VEXOR_HUB_ALREADY_INITIALIZED);
    // start() passes &mHub again. If the refused call cleared it, the test would lose its pointer
    // to the running hub and TearDown could not shut that hub down.
    EXPECT_EQ(mHub, first);
    EXPECT_EQ(mLog, std::vector<std::string>{"[VexorHub] Warning: Ignoring attempt to reinitialize hub"});
    EXPECT_EQ(mHub->getUserState(0), Vexor::VexorStateProvider::INITIALIZED);
}

// The match is case-sensitive: "stage" selects ENVIRONMENT_SCERT, while "Stage" gives
// ENVIRONMENT_PROD, the same as a missing key.
TEST_F(HubTest, ServerEnvironmentComesFromTheBundleOnly) {
    struct Case {
        const char* value;  // null: no key
        Vexor::EnvironmentType expected;
    } cases[] = {{"stage", Vexor::ENVIRONMENT_SCERT}, {"Stage", Vexor::ENVIRONMENT_PROD},
                 {"prod", Vexor::ENVIRONMENT_PROD},   {nullptr, Vexor::ENVIRONMENT_PROD},
                 {"dev", Vexor::ENVIRONMENT_SDEV},    {"int", Vexor::ENVIRONMENT_STEST}};
    for (const Case& c : cases) {
        std::string value = c.value ? c.value : "";
        // bundle() hands out a pointer into this string, so the string has to live past start(). A
        // null pointer makes the hook return null for the key, which is not the same as an empty
        // text.
        VexorTest::HubEnvironment::serverEnvironment() = c.value ? &value : nullptr;
        VexorHub::InitParameters params = Params();
        // Differs from the expected result in every row but "int", so a caller's value that
        // slipped through would show.
        params.Environment = Vexor::ENVIRONMENT_STEST;  // the caller's choice is always replaced
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        EXPECT_EQ(mHub->getInitParams().Environment, c.expected) << (c.value ? c.value : "no key");
        EXPECT_TRUE(logHas(std::string("                   Environment: ") +
                           Vexor::EnvironmentTypeToString(c.expected) + "\n"))
            << (c.value ? c.value : "no key");
        stop();
    }
    EXPECT_STREQ(Vexor::EnvironmentTypeToString(4), "ENVIRONMENT_UNKNOWN");
}

// The text is compared character by character, leading spaces and newlines included. Flags are not
// uniform: UseTunnelForP2P prints as 0, Secure and EnableQos as true.
TEST_F(HubTest, ParametersAreLoggedVerbatim) {
    VexorHub::InitParameters params = Params();
    params.UseTunnelForP2P = false;
    std::strcpy(params.RedirectorAddressOverride, "redirector.example.test");
    params.RedirectorPortOverride = 4200;
    // Logged as hex digits without 0x, then as four characters from the highest byte down: 0x66
    // 'f', 0x72 'r', 0x46 'F', 0x52 'R'.
    params.Locale = 0x66724652;  // frFR
    ASSERT_EQ(start(params), Vexor::ERR_OK);
    std::vector<std::string> expected = {
        "VexorHub::initialize - VexorSDK Version: \"2.11.5.3\"\n",
        "VexorHub Parameters: \n",
        "                    ClientType: \"CLIENT_TYPE_CONSOLE_USER\"\n",
        "                    ClientName: \"Vandrel iPhone\"\n",
        "                   ClientSkuId: \"vandrel-sku\"\n",
        "                 ClientVersion: \"1.0.3\"\n",
        "    IsConnectToDedicatedServer: 0 (DEPRECATED - not in use)\n",
        "               UseTunnelForP2P: 0\n",
        "                   Environment: ENVIRONMENT_PROD\n",
        "                   ServiceName: \"vandrel-2011-iphone\"\n",
        "                        Secure: true\n",
        "         LocalInterfaceAddress: \"\"\n",
        "       AdditionalNetConnParams: \"\"\n",
        "                     UserCount: 1\n",
        "            MaxCachedUserCount: 0\n",
        "          MaxCachedUserLookups: 100\n",
        "            OutgoingBufferSize: 65536\n",
        "     DefaultIncomingPacketSize: 32768\n",
        "         MaxIncomingPacketSize: 65536\n",
        "                        Locale: 66724652(frFR)\n",
        "        PS3SysutilCallbackSlot: 0\n",
        "                      GamePort: 7673\n",
        "    RedirectorAddress Override: \"redirector.example.test\"\n",
        "       RedirectorPort Override: 4200\n",
        "                     EnableQos: true\n",
    };
    // Has to hold before the next line, where begin() plus the expected size would otherwise run
    // past the end. Lines after that prefix are not compared.
    ASSERT_GE(mLog.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(mLog.begin(), mLog.begin() + static_cast<long>(expected.size())), expected);
}

// The first loop tries the ids just outside the range, 0 and 32, and the largest uint16_t.
TEST_F(HubTest, CreateApiTakesIdsOneTo31Once) {
    ASSERT_EQ(start(Params()), Vexor::ERR_OK);
    int logged = 0;
    for (uint16_t id : {uint16_t(0), uint16_t(32), uint16_t(65535)}) {
        CountingApi* api = newApi(&logged, mHub);
        mHub->createAPI(id, api);
        EXPECT_EQ(mHub->getAPI(id), nullptr) << id;
        // A refused API stays with the caller, so it is freed here.
        QX::Allocator::detail::DeleteObject(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK), api);
    }
    mHub->createAPI(5, nullptr);
    EXPECT_EQ(mHub->getAPI(5), nullptr);
    EXPECT_EQ(logged, 0) << "an ignored API logs nothing";

    // The hub does not free id 31: this API outlives it, so it listens to no user state.
    CountingApi* last = newApi(&logged, nullptr);
    mHub->createAPI(31, last);
    EXPECT_EQ(mHub->getAPI(31), last);
    EXPECT_EQ(logged, 1) << "a registered API logs its start-up parameters";
    CountingApi* first = newApi(&logged, mHub);
    CountingApi* second = newApi(&logged, mHub);
    mHub->createAPI(9, first);
    mHub->createAPI(9, second);
    EXPECT_EQ(mHub->getAPI(9), first) << "the same id twice keeps the first API";
    EXPECT_EQ(first->getId(), 9u);
    EXPECT_EQ(mHub->getOverallState(0)->getProviderCount(), 3u) << "the user state and two APIs";

    // APIs follow user 0's state.
    mHub->getUserStateProvider(0)->setState(Vexor::VexorStateProvider::CONNECTED, 0, Vexor::ERR_OK);
    EXPECT_EQ(first->getState(), Vexor::VexorStateProvider::CONNECTED);
    // second was refused, so the test frees it, while the hub it was built with still exists. last
    // was built with a null hub and can wait until after stop().
    QX::Allocator::detail::DeleteObject(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK), second);
    stop();  // frees id 9 with the framework group; id 31 is the caller's
    QX::Allocator::detail::DeleteObject(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK), last);
}

TEST_F(HubTest, IdleStarvationNestingAndProviders) {
    ASSERT_EQ(start(Params()), Vexor::ERR_OK);
    // Calls back into the hub from inside its idle. If the hub ran its idlers again for the nested
    // call, the two would recurse without end.
    struct Nester : Vexor::Idler {
        void idle(uint32_t, uint32_t) override {
            ++calls;
            hub->idle();
        }
        VexorHub* hub;
        int calls = 0;
    } nester;
    nester.hub = mHub;
    mHub->addIdler(&nester);
    mHub->idle();
    EXPECT_EQ(nester.calls, 1) << "a nested idle returns at once";

    mLog.clear();
    // The gap since the idle above is exactly 10000 ms and logs nothing, so that length is still
    // allowed.
    mClock.advance(10000);
    mHub->idle();
    EXPECT_TRUE(mLog.empty()) << "10000 ms is no starvation";
    // The logged gap is 12000, not 22000, so the quiet idle in between also moved the last idle
    // time.
    mClock.advance(12000);
    mHub->idle();
    EXPECT_EQ(mLog, std::vector<std::string>{"VexorHub::Idle >> Idle starved - 12000 ms\n"});
    EXPECT_EQ(mHub->getLastIdleTime(), mClock.now());
    // nester is a local and the hub runs on until TearDown, so it has to leave the hub's list
    // before the test returns.
    mHub->removeIdler(&nester);

    // Returns its own address as the group, a mark that the test compares and does not
    // dereference, and keeps the id it was asked for.
    struct Groups : Vexor::UserGroupProvider {
        Vexor::UserGroup* getUserGroupById(Vexor::VexorObjectId id) override {
            asked = id;
            return reinterpret_cast<Vexor::UserGroup*>(this);
        }
        Vexor::VexorObjectId asked = 0;
    } games;
    // The second call fails because the type is taken, the third because the provider is null.
    EXPECT_TRUE(mHub->addUserGroupProvider(0x40001, &games));
    EXPECT_FALSE(mHub->addUserGroupProvider(0x40001, &games));
    EXPECT_FALSE(mHub->addUserGroupProvider(0x60001, nullptr));
    // The upper 32 bits of the id select the provider, and the whole id is passed on: 0x40001
    // finds games, and games.asked still has the 7 in its low half.
    EXPECT_EQ(mHub->getUserGroupById((uint64_t(0x40001) << 32) | 7), reinterpret_cast<Vexor::UserGroup*>(&games));
    EXPECT_EQ(games.asked, (uint64_t(0x40001) << 32) | 7);
    EXPECT_EQ(mHub->getUserGroupById(uint64_t(0x60001) << 32), nullptr);
    EXPECT_FALSE(mHub->removeUserGroupProvider(0x60001, &games)) << "nothing registered for that type";
    EXPECT_TRUE(mHub->removeUserGroupProvider(0x40001, &games));

    // The parameters ask for one user, so 0 is the last valid index.
    EXPECT_EQ(mHub->getUserState(1), Vexor::VexorStateProvider::UNINITIALIZED) << "out of range";
    EXPECT_EQ(mHub->getLoginManager(1), nullptr);
    EXPECT_EQ(mHub->getComponentManager(1), nullptr);
    // Null is accepted and mHub keeps running; TearDown does the real shutdown.
    VexorHub::shutdown(nullptr);
}

// What the hub makes, in which order, and the reverse at shutdown, seen
// through the names of the allocations.
TEST_F(HubTest, CreationAndDestructionOrder) {
    VexorHub::InitParameters params = Params();
    // With two users, objects made per user appear twice in the trace and shared ones once.
    params.UserCount = 2;
    ASSERT_EQ(start(params), Vexor::ERR_OK);
    // Drops the entries for other allocations, so the expected lists cover just these names.
    // substr(1) removes the '+' or '-' before the lookup.
    auto pick = [](const std::vector<std::string>& trace) {
        static const std::vector<std::string> kNames = {
            "VexorHub",          "VexorHub::mUserStates", "VexorHub::mLoginManagers", "VexorHub::mOverallStateHelpers",
            "VexorHub::mCrit",   "ServiceResolver",       "ConnectionManager",        "UtilComponent",
            "AuthenticationComponent", "UserSessions",    "UserManager",              "LoginManager",
            "RedirectorComponent"};
        std::vector<std::string> picked;
        for (const std::string& entry : trace)
            if (std::find(kNames.begin(), kNames.end(), entry.substr(1)) != kNames.end())
                picked.push_back(entry);
        return picked;
    };
    // Components are made type by type across the users, both UtilComponents before either
    // AuthenticationComponent. Shutdown groups them by user instead.
    EXPECT_EQ(pick(mAllocator.mTrace),
              (std::vector<std::string>{"+VexorHub", "+VexorHub::mUserStates", "+VexorHub::mLoginManagers",
                                        "+VexorHub::mOverallStateHelpers", "+VexorHub::mCrit", "+ServiceResolver",
                                        "+RedirectorComponent", "+ConnectionManager", "+UtilComponent",
                                        "+UtilComponent", "+AuthenticationComponent", "+AuthenticationComponent",
                                        "+UserSessions", "+UserSessions", "+UserManager", "+LoginManager",
                                        "+LoginManager"}));
    // Wiring: the hub hears both managers and passes changes on to the user named.
    mHub->getLoginManager(1)->setState(Vexor::VexorStateProvider::PROFILE_LOADED, 1, Vexor::ERR_OK);
    EXPECT_EQ(mHub->getUserState(1), Vexor::VexorStateProvider::PROFILE_LOADED);
    EXPECT_EQ(mHub->getUserState(0), Vexor::VexorStateProvider::INITIALIZED);
    mHub->getConnectionManager()->setStateHelper(Vexor::VexorStateProvider::NETWORK_INITIALIZED, Vexor::ERR_OK);
    EXPECT_EQ(mHub->getUserState(0), Vexor::VexorStateProvider::NETWORK_INITIALIZED)
        << "the connection manager's change reaches user 0";

    // Clears the record of creation but not mNames, from which Free() takes the name for each '-'
    // entry.
    mAllocator.mTrace.clear();
    stop();
    EXPECT_EQ(pick(mAllocator.mTrace),
              // Each user's proxies go with its component manager, in the manager's slot order.
              (std::vector<std::string>{"-LoginManager", "-LoginManager", "-UserManager", "-AuthenticationComponent",
                                        "-UserSessions", "-UtilComponent", "-AuthenticationComponent",
                                        "-UserSessions", "-UtilComponent", "-ConnectionManager",
                                        "-RedirectorComponent", "-ServiceResolver", "-VexorHub::mCrit",
                                        "-VexorHub::mOverallStateHelpers", "-VexorHub::mLoginManagers",
                                        "-VexorHub::mUserStates", "-VexorHub"}));
}

TEST_F(HubTest, GameManagerProxyOnEveryUserIndexAndOnlyOnce) {
    Vexor::VexorHub::InitParameters params = Params();
    params.UserCount = 3;
    ASSERT_EQ(start(params), Vexor::ERR_OK);
    Vexor::GameManager::GameManager::createComponent(mHub);
    Vexor::Component* made[3] = {};
    for (uint32_t user = 0; user < 3; ++user) {
        made[user] = mHub->getComponentManager(user)->getComponent(4);
        EXPECT_NE(made[user], nullptr) << "user " << user << " has a game-manager proxy";
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[1], made[2]);
    // If this call replaced a proxy, a pointer fetched earlier, like those in made, would no
    // longer be the one in use.
    Vexor::GameManager::GameManager::createComponent(mHub);
    for (uint32_t user = 0; user < 3; ++user)
        EXPECT_EQ(mHub->getComponentManager(user)->getComponent(4), made[user]) << "a second call keeps the proxies";
    stop();
}

TEST_F(HubTest, ProxyCreatedThroughTheHubOnEveryUserIndexAndOnlyOnce) {
    Vexor::VexorHub::InitParameters params = Params();
    params.UserCount = 3;
    ASSERT_EQ(start(params), Vexor::ERR_OK);
    Vexor::Redirector::RedirectorComponent::createComponent(mHub);
    Vexor::Component* first = mHub->getComponentManager(1)->getRedirectorComponent();
    for (uint32_t user = 0; user < 3; ++user)
        EXPECT_NE(mHub->getComponentManager(user)->getRedirectorComponent(), nullptr) << "user " << user;
    // Asks again in two ways, for one user through its component manager and for every user
    // through the hub. Neither may replace what is there.
    Vexor::Redirector::RedirectorComponent::createComponent(mHub->getComponentManager(1));
    Vexor::Redirector::RedirectorComponent::createComponent(mHub);
    EXPECT_EQ(mHub->getComponentManager(1)->getRedirectorComponent(), first) << "the first proxy stays";
    stop();
}

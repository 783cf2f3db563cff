// The online layer's start-up over the online SDK's loopback stand-ins: the
// hub's parameters, its APIs, the connection outcome and the flags the state
// handler raises.
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/community/tests/support/VexorTestController.h"
#include "tests/OnlineProbes.h"

#include "VexorSDK/allocator.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/vexorerrors.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <string>
#include <vector>

namespace {

using vdl::GR4::VexorController;
using vdl::GR4::VexorTestController;
using vdl::GR4::VexorCore;
using vdl::GR4::VexorCoreProbe;
using State = Vexor::VexorStateProvider::VexorState;

class VexorCoreTest : public ::testing::Test, public vdl::GR4::test::OnlineLayerFixture {};

std::vector<std::string> ServiceMessages() {
    std::vector<std::string> texts;
    for (char** text = VexorController::getServiceMessages(); text != nullptr && *text != nullptr; ++text)
        texts.push_back(*text);
    return texts;
}

TEST_F(VexorCoreTest, StartUpHandsTheGameIdentityToTheHubAndCreatesEveryApi) {
    testing::internal::CaptureStdout();
    VexorController::init("US", "en");
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(hub(), nullptr);
    EXPECT_NE(printed.find("Locale In: Language=en - Country=US -> Language=25966 - Country=21843 -> Out: "
                           "Language=en - Country=US.\n"),
              std::string::npos)
        << printed;

    const Vexor::VexorHub::InitParameters& sent = VexorCoreProbe(*VexorCore::get()).LastParameters();
    EXPECT_EQ(sent.Environment, Vexor::ENVIRONMENT_STEST);
    const Vexor::VexorHub::InitParameters& params = hub()->getInitParams();
    EXPECT_STREQ(params.ClientName, "Karvenmoor: Ashen Pact 2 iPhone");
    EXPECT_STREQ(params.ServiceName, "ashenpact2-iphone");
    EXPECT_STREQ(params.ClientSkuId, "ashenpact2-sku");
    EXPECT_EQ(params.Locale, 0x656E5553u);
    EXPECT_EQ(params.Environment, Vexor::ENVIRONMENT_PROD) << "no ServerEnvironment key: live";
    EXPECT_TRUE(params.Secure);
    EXPECT_TRUE(params.UseTunnelForP2P);
    EXPECT_EQ(params.UserCount, 1u);
    EXPECT_EQ(params.MaxCachedUserLookups, 0u);
    EXPECT_EQ(params.OutgoingBufferSize, 65536u);
    EXPECT_EQ(Vexor::VexorHub::InitParameters::GamePort, 22000) << "the game manager's listen port";

    // Game manager, stats, leaderboard, playgroups, rooms, messaging, census, association lists.
    for (uint16_t id : {1, 2, 3, 4, 5, 6, 7, 11})
        EXPECT_NE(hub()->getAPI(id), nullptr) << "API " << id;
    EXPECT_NE(VexorCore::get()->getConnApiAdapter(), nullptr);
    EXPECT_GE(VexorCore::get()->mCurrentState, Vexor::VexorStateProvider::INITIALIZED) << "and connecting";
    EXPECT_TRUE(VexorController::isRunning());
    EXPECT_STREQ(VexorCoreProbe(*VexorCore::get()).GetUserName(), "dummyUser");

    // A second init starts no second hub.
    Vexor::VexorHub* first = hub();
    VexorController::init("US", "en");
    EXPECT_EQ(hub(), first);

    VexorController::disconnect(false);
    EXPECT_EQ(hub(), nullptr);
    EXPECT_EQ(VexorCore::get()->getConnApiAdapter(), nullptr);
    EXPECT_EQ(VexorCore::get()->mCurrentState, Vexor::VexorStateProvider::UNINITIALIZED);
    EXPECT_FALSE(VexorController::isRunning());
    EXPECT_EQ(vdl::GR4::NetworkSession::instance(), nullptr);
}

TEST_F(VexorCoreTest, LocaleWordOfLanguageAndCountry) {
    EXPECT_EQ(VexorCore::LocaleOf("en", "US"), 0x656E5553u);
    EXPECT_EQ(VexorCore::LocaleOf("fr", "CA"), 0x66724341u);
    EXPECT_EQ(VexorCore::LocaleOf("", ""), 0u) << "empty texts read no byte past their end";
}

TEST_F(VexorCoreTest, FailedStartCreatesNoApiAndShutdownStillRuns) {
    VexorTest::HubEnvironment::version() = 0x01000000;  // a network library the SDK refuses
    VexorController::init("US", "en");
    EXPECT_EQ(hub(), nullptr);
    EXPECT_EQ(VexorCore::get()->getConnApiAdapter(), nullptr);
    EXPECT_NE(VexorTestController::lastLogLine(), std::string()) << "the failure is logged";
    for (int i = 0; i < 20; ++i)
        frame();  // the idle does nothing without a hub
    EXPECT_EQ(VexorCore::get()->mCurrentState, Vexor::VexorStateProvider::DEACTIVATED);
    VexorController::disconnect(false);
    EXPECT_EQ(hub(), nullptr);
    EXPECT_EQ(VexorCore::get()->mCurrentState, Vexor::VexorStateProvider::UNINITIALIZED);
}

TEST_F(VexorCoreTest, OutdatedClientGetsTheServiceMessagesAndTheUpgradeFlag) {
    mRedirector.scriptRedirectorError(5, {"Servers are down for maintenance.", "Please update the game."});
    VexorController::init("US", "en");
    ASSERT_NE(hub(), nullptr);
    ASSERT_TRUE(framesUntil([] { return VexorController::getServiceMessages() != nullptr; }));
    EXPECT_EQ(ServiceMessages(),
              (std::vector<std::string>{"Servers are down for maintenance.", "Please update the game."}));
    EXPECT_TRUE(VexorController::clientNeedsToUpgrade);
    ASSERT_TRUE(framesUntil([&] { return hub()->getUserState(0) == Vexor::VexorStateProvider::INITIALIZED; }));
    EXPECT_FALSE(VexorTestController::isDuplicateLogin());
}

TEST_F(VexorCoreTest, DuplicateLoginIsFlaggedUntilTheHubIsUninitialized) {
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mRedirector.script(5, 1, silence);
    VexorController::init("US", "en");
    ASSERT_NE(hub(), nullptr);
    ASSERT_TRUE(framesUntil([&] { return hub()->getUserState(0) >= Vexor::VexorStateProvider::NETWORK_INITIALIZED; }));
    EXPECT_FALSE(VexorTestController::isDuplicateLogin());
    VexorTest::HubEnvironment::connStatus() = TavvyFourCC("-dup");  // signed in elsewhere
    ASSERT_TRUE(framesUntil([] { return VexorCore::get()->mDuplicateLogin; }));
    EXPECT_EQ(VexorCore::get()->mCurrentState, Vexor::VexorStateProvider::INITIALIZED);
    EXPECT_TRUE(VexorController::isRunning());
    EXPECT_TRUE(VexorTestController::isDuplicateLogin());
    EXPECT_FALSE(VexorController::isRunning()) << "the per-frame tick stops";
    EXPECT_FALSE(VexorController::clientNeedsToUpgrade);

    VexorController::disconnect(false);
    EXPECT_FALSE(VexorCore::get()->mDuplicateLogin);
}

TEST_F(VexorCoreTest, PlainConnectionOnlyForALoopbackRedirectorThatAsksForIt) {
    struct TCase {
        const char* redirector;
        const char* plainKey;  // null: no key
        bool plain;
    };
    const TCase cases[] = {
        {"127.0.0.1:42127", "1", true},
        {"localhost:42127", "1", true},
        {"127.200.3.4:1", "1", true},
        {"127.0.0.1", "1", true},
        {"127.0.0.1:42127", "0", false},
        {"127.0.0.1:42127", "true", false},
        {"127.0.0.1:42127", nullptr, false},
        {"127.0.0.1.example.test:42127", "1", false},
        {"localhost.example.test:42127", "1", false},
        {"example.test:42127", "1", false},
        {"10.0.0.1:42127", "1", false},
        {"128.0.0.1:42127", "1", false},
        {"127.0.0.256:42127", "1", false},
        {"127.1:42127", "1", false},
        {"0127.0.0.1:42127", "1", false},
        {"[::1]:42127", "1", false},
        {"", "1", false},
    };
    vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
    const std::string fixtureRedirector =
        settings.Find(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorRedirector");
    for (const TCase& test : cases) {
        settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorRedirector", test.redirector);
        if (test.plainKey != nullptr)
            settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain", test.plainKey);
        else
            settings.Remove(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain");
        EXPECT_EQ(VexorCore::isPlainLoopbackAllowed(), test.plain)
            << test.redirector << " " << (test.plainKey != nullptr ? test.plainKey : "(no key)");
    }

    // Over the plain fake server with no start-up hook: the bundle alone does it.
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorRedirector", fixtureRedirector.c_str());
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain", "1");
    vexortest::FakeOnlineServer server;
    server.serveUtil();
    mPumped = {&server};
    connectTo(server);
    EXPECT_FALSE(VexorCoreProbe(*VexorCore::get()).LastParameters().Secure);
    EXPECT_TRUE(VexorCoreProbe(*VexorCore::get()).LastParameters().EnableQos)
        << "the QoS pass runs against a local service too";
    VexorController::disconnect(false);
    mPumped.clear();
}


// A state handler that ends the online layer from inside the hub's idle,
// as a screen that leaves the online states on a state change would, and
// with `restart` starts it again at once; it notes what it saw.
class DisconnectingHandler : public Vexor::VexorStateEventHandler {
public:
    explicit DisconnectingHandler(bool restart) : mRestart(restart) {}
    void onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, State, State newState, Vexor::VexorError) override {
        if (newState != Vexor::VexorStateProvider::CONNECTED || mDone)
            return;
        mDone = true;
        VexorController::disconnect(false);
        if (mRestart)
            VexorController::init("US", "en");
        mHubAfterwards = VexorCore::get()->getVexorHub();
        mRunningAfterwards = VexorController::isRunning();
    }
    const bool mRestart;
    bool mDone = false;
    Vexor::VexorHub* mHubAfterwards = nullptr;
    bool mRunningAfterwards = true;
};

TEST_F(VexorCoreTest, AnEndAskedForBySdkCallbackWaitsForTheTickToReturn) {
    vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "VexorLoopbackPlain", "1");
    vexortest::FakeOnlineServer server;
    server.serveUtil();
    mPumped = {&server};
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "ended and started again" : "ended");
        mRedirector.scriptRedirector("", 0x7F000001, server.port(), false);
        VexorController::init("US", "en");
        Vexor::VexorHub* first = hub();
        ASSERT_NE(first, nullptr);
        DisconnectingHandler handler(restart);
        first->addUserStateEventHandler(&handler, 0);
        ASSERT_TRUE(framesUntil([&] { return handler.mDone; }));
        EXPECT_EQ(handler.mHubAfterwards, first) << "the hub lives on under its own callback";
        EXPECT_FALSE(handler.mRunningAfterwards) << "the layer counts as ended at once";
        EXPECT_FALSE(VexorController::isTicking());
        if (!restart) {
            EXPECT_EQ(hub(), nullptr) << "ended once the tick returned";
            EXPECT_EQ(vdl::GR4::NetworkSession::instance(), nullptr);
            EXPECT_FALSE(VexorController::isRunning());
            continue;
        }
        ASSERT_NE(hub(), nullptr) << "the start held behind the end ran after it";
        EXPECT_TRUE(VexorController::isRunning());
        EXPECT_TRUE(framesUntil([&] { return hub()->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; }))
            << "the new hub connects";
        VexorController::disconnect(false);
        EXPECT_EQ(hub(), nullptr);
    }
    mPumped.clear();
}

// The checker sees the SDK's blocks: one the hub's heap freed is poisoned,
// which no block inside the debug heap's cores ever is.
TEST_F(VexorCoreTest, AddressSanitizerSeesTheBlocksOfTheSdk) {
#if defined(__SANITIZE_ADDRESS__)
    VexorController::init("US", "en");
    ASSERT_NE(hub(), nullptr);
    QX::Allocator::ICoreAllocator* heap = Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK);
    ASSERT_NE(heap, nullptr);
    void* block = heap->Alloc(64, "VexorCoreTest", 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(__asan_address_is_poisoned(block), 0);
    heap->Free(block, 0);
    EXPECT_NE(__asan_address_is_poisoned(block), 0) << "a freed SDK block the checker cannot see";
    VexorController::disconnect(false);
#else
    GTEST_SKIP() << "an AddressSanitizer build's check";
#endif
}

}  // namespace

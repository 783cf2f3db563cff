#include "VexorSDK/serviceresolver.h"

#include "VexorSDK/userstateprovider.h"
#include "redirector.h"

#include "HubTestSupport.h"
#include "online/FakeOnlineServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Vexor::ServiceResolver;
using Vexor::VexorHub;

struct Answer {
    Vexor::VexorError error;
    std::string name;  // "<null>" for none
    bool hasInfo;
    std::string host;
    uint16_t port;
    int secure;
    std::vector<std::string> messages;  // of the error record
    bool hasErrorRecord;
};

// One member of a flat record on the wire, read without the SDK's decoder.
struct WireMember {
    uint32_t tag;
    int type;
    std::string text;
    uint64_t number;
};

uint32_t readVarsize(const std::vector<uint8_t>& bytes, size_t& at) {
    uint32_t value = 0;
    while (at < bytes.size()) {
        uint8_t byte = bytes[at++];
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

std::vector<WireMember> readFlatRecord(const std::vector<uint8_t>& bytes) {
    std::vector<WireMember> members;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        WireMember member{(uint32_t(bytes[at]) << 16) | (uint32_t(bytes[at + 1]) << 8) | bytes[at + 2],
                          bytes[at + 3] >> 4, "", 0};
        uint32_t size = bytes[at + 3] & 15;
        at += 4;
        if (member.type == 1) {  // string: size with its terminating zero
            if (size == 15)
                size = readVarsize(bytes, at);
            member.text.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size - 1));
            at += size;
        } else if (member.type == 13) {  // union: the index, 127 for none
            member.number = readVarsize(bytes, at);
            EXPECT_EQ(member.number, 127u) << "only an empty union is expected here";
        } else {
            for (uint32_t i = 0; i < size; ++i)
                member.number = (member.number << 8) | bytes[at++];
        }
        members.push_back(member);
    }
    return members;
}

class ServiceResolverTest : public ::testing::Test, public VexorTest::HubFixtureBase {
protected:
    void SetUp() override {
        VexorHub::InitParameters params = Params();
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = mRedirector.port();
        startWith(params);
    }
    void startWith(const VexorHub::InitParameters& params) {
        stop();
        ASSERT_EQ(start(params), Vexor::ERR_OK);
        mHub->getUserStateProvider(0)->setState(Vexor::VexorStateProvider::NETWORK_INITIALIZED, 0, Vexor::ERR_OK);
    }
    void TearDown() override {
        stop();
        Vexor::ServiceResolver::setRedirectorHost(Vexor::ENVIRONMENT_SCERT, nullptr);
        EXPECT_EQ(mAllocator.live(), 0u);
    }
    void onAnswer(Vexor::VexorError error, const char* name, const Vexor::Redirector::ServerInstanceInfo* info,
                  const Vexor::Redirector::ServerInstanceError* errorRecord) {
        Answer answer{error, name ? name : "<null>", info != nullptr, "", 0, 0, {}, errorRecord != nullptr};
        if (info && info->getAddress().getIpAddress()) {
            answer.host = info->getAddress().getIpAddress()->getHostname();
            answer.port = info->getAddress().getIpAddress()->getPort();
            answer.secure = info->getSecure();
        }
        if (errorRecord)
            for (uint32_t i = 0; i < errorRecord->getMessages().size(); ++i)
                answer.messages.push_back(errorRecord->getMessages()[i].c_str());
        mAnswers.push_back(answer);
        if (mOnAnswer)
            mOnAnswer();
    }
    Vexor::JobId resolve(const char* name) {
        return mHub->getServiceResolver()->resolveService(name,
                                                          ServiceResolver::ResolveCb(this, &ServiceResolverTest::onAnswer));
    }
    void pass() {
        mRedirector.pump(mClock.now());
        mHub->idle();
    }
    bool passUntil(const std::function<bool()>& done, int passes = 20000) {
        return VexorTest::PassUntil([this] { pass(); }, done, passes);
    }
    bool logEndsWith(const std::string& tail) const {
        for (const std::string& line : mLog)
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }

    vexortest::FakeOnlineServer mRedirector;
    std::vector<Answer> mAnswers;
    std::function<void()> mOnAnswer;
};

}  // namespace

TEST_F(ServiceResolverTest, RequestMembersAndAnswer) {
    mRedirector.scriptRedirector("online.example.test", 0, 10041, true);
    std::string longName(130, 'n');
    longName[126] = 'Z';
    resolve(longName.c_str());
    EXPECT_TRUE(mAnswers.empty()) << "never inside the call";
    ASSERT_TRUE(passUntil([&] { return !mAnswers.empty(); }));
    ASSERT_EQ(mAnswers.size(), 1u);
    EXPECT_EQ(mAnswers[0].error, Vexor::ERR_OK);
    EXPECT_EQ(mAnswers[0].name, longName.substr(0, 127)) << "a name is kept to 127 characters";
    EXPECT_EQ(mAnswers[0].host, "online.example.test");
    EXPECT_EQ(mAnswers[0].port, 10041);
    EXPECT_EQ(mAnswers[0].secure, 1);

    ASSERT_EQ(mRedirector.requests().size(), 1u);
    const vexortest::WireFrame& frame = mRedirector.requests()[0];
    EXPECT_EQ(frame.component, 5);
    EXPECT_EQ(frame.command, 1);
    std::vector<WireMember> members = readFlatRecord(frame.payload);
    struct Expected {
        uint32_t tag;
        int type;
        std::string text;
        uint64_t number;
    } expected[] = {
        {0x8B392B, 1, "2.11.5.3", 0},
        {0x8B4A6D, 1, "Dec 20 2010 15:06:48", 0},
        {0x8ECBB4, 1, "Vandrel iPhone", 0},
        {0x8F3AF5, 1, "vandrel-sku", 0},
        {0x8F6972, 1, "1.0.3", 0},
        {0x93392B, 1, "7.7.0.0", 0},
        {0x96ED80, 1, "prod", 0},
        {0x9B0A64, 13, "", 127},  // FirstPartyId without a member
        {0xB2F8C0, 7, "", 0x656E5553},
        {0xBA1B65, 1, longName.substr(0, 64), 0},  // the record's string holds 64 characters
        {0xC2C874, 1, "iPhone", 0},
        {0xC32BE6, 1, "standardSecure", 0},
    };
    ASSERT_EQ(members.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].tag, expected[i].tag) << i;
        EXPECT_EQ(members[i].type, expected[i].type) << std::hex << expected[i].tag;
        EXPECT_EQ(members[i].text, expected[i].text) << std::hex << expected[i].tag;
        EXPECT_EQ(members[i].number, expected[i].number) << std::hex << expected[i].tag;
    }
    EXPECT_TRUE(logEndsWith("Connecting to insecure 127.0.0.1:" + std::to_string(mRedirector.port()) + "\n"))
        << "a secure client still reaches the redirector in plain text";
}

TEST_F(ServiceResolverTest, ALookupNotStartedWhenTheHubStopsIsFreed) {
    // The hub stops before the idle that would start it (the game quit
    // while the online screens connected); TearDown finds nothing left.
    resolve("svc");
    stop();
    EXPECT_TRUE(mAnswers.empty());
}

TEST_F(ServiceResolverTest, RefusalsComeInALaterIdle) {
    resolve("");
    resolve(nullptr);
    EXPECT_TRUE(mAnswers.empty());
    pass();
    ASSERT_EQ(mAnswers.size(), 2u);
    EXPECT_EQ(mAnswers[0].error, Vexor::SDK_ERR_NO_SERVICE_NAME_PROVIDED);
    EXPECT_EQ(mAnswers[0].name, "<null>");
    EXPECT_EQ(mAnswers[1].error, Vexor::SDK_ERR_NO_SERVICE_NAME_PROVIDED);

    mHub->getUserStateProvider(0)->setState(Vexor::VexorStateProvider::NETWORK_INITIALIZE_TRANSITION, 0, 0);
    resolve("svc");
    pass();
    ASSERT_EQ(mAnswers.size(), 3u);
    EXPECT_EQ(mAnswers[2].error, Vexor::SDK_ERR_INVALID_STATE) << "before NETWORK_INITIALIZED";
    EXPECT_EQ(mAnswers[2].name, "svc");
    EXPECT_EQ(mRedirector.connections(), 0u);
}

TEST_F(ServiceResolverTest, LookupsInCallOrderEachOverItsOwnConnection) {
    mRedirector.scriptRedirector("", 0x7F000001, 1, false);
    resolve("first");
    resolve("second");
    ASSERT_TRUE(passUntil([&] { return mAnswers.size() == 2; }));
    EXPECT_EQ(mAnswers[0].name, "first");
    EXPECT_EQ(mAnswers[1].name, "second");
    EXPECT_EQ(mRedirector.connections(), 2u);
    ASSERT_EQ(mRedirector.requests().size(), 2u);
    ASSERT_TRUE(passUntil([&] {
        return mHub->getServiceResolver()->getConnection().getConnectionState() ==
               Vexor::VexorConnection::STATE_DISCONNECTED;
    })) << "closed after the last answer";
}

TEST_F(ServiceResolverTest, LookupFromInsideTheCallbackIsAnsweredOnce) {
    mRedirector.scriptRedirector("", 0x7F000001, 1, false);
    mOnAnswer = [&] {
        mOnAnswer = nullptr;
        resolve("nested");
    };
    resolve("outer");
    ASSERT_TRUE(passUntil([&] { return mAnswers.size() == 2; }));
    for (int i = 0; i < 200; ++i)
        pass();
    ASSERT_EQ(mAnswers.size(), 2u) << "answered once";
    EXPECT_EQ(mAnswers[1].name, "nested");
    EXPECT_EQ(mAnswers[1].error, Vexor::ERR_OK);
    EXPECT_EQ(mRedirector.connections(), 2u) << "the open connection is closed and a new one made";
    EXPECT_EQ(mRedirector.requests().size(), 3u) << "sent at once on the old connection, then again";
}

TEST_F(ServiceResolverTest, RedirectorHostAndPort) {
    // Override without a port: 42100. Nothing listens there, so the lookup fails.
    VexorHub::InitParameters params = Params();
    std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
    startWith(params);
    resolve("svc");
    ASSERT_TRUE(passUntil([&] { return !mAnswers.empty(); }, 200000));
    EXPECT_TRUE(logEndsWith("Connecting to insecure 127.0.0.1:42100\n"));

    // No override: the environment's setting, on 42100.
    std::string stage = "stage";
    VexorTest::HubEnvironment::serverEnvironment() = &stage;
    Vexor::ServiceResolver::setRedirectorHost(Vexor::ENVIRONMENT_SCERT, "127.0.0.1");
    startWith(Params());
    mLog.clear();
    resolve("svc");
    ASSERT_TRUE(passUntil([&] { return mAnswers.size() == 2; }, 200000));
    EXPECT_TRUE(logEndsWith("Connecting to insecure 127.0.0.1:42100\n"));

    // An environment without a host answers at once with a log line.
    Vexor::ServiceResolver::setRedirectorHost(Vexor::ENVIRONMENT_SCERT, nullptr);
    mLog.clear();
    resolve("svc");
    pass();
    ASSERT_EQ(mAnswers.size(), 3u);
    EXPECT_EQ(mAnswers[2].error, Vexor::SDK_ERR_CONN_FAILED);
    EXPECT_TRUE(logEndsWith("ServiceResolver: no redirector host for environment ENVIRONMENT_SCERT.\n"));
}

TEST_F(ServiceResolverTest, FailuresReachTheCallbackOnce) {
    // A drop while the request waits: answered with the drop, then connected again anyway.
    vexortest::FakeScript close;
    close.action = vexortest::FakeAction::Close;
    mRedirector.script(5, 1, close);
    resolve("dropped");
    ASSERT_TRUE(passUntil([&] { return !mAnswers.empty(); }));
    EXPECT_EQ(mAnswers[0].error, Vexor::SDK_ERR_SERVER_DISCONNECT);
    EXPECT_FALSE(mAnswers[0].hasErrorRecord);
    ASSERT_TRUE(passUntil([&] { return mRedirector.connections() == 2; }));
    ASSERT_TRUE(passUntil([&] {
        return mHub->getServiceResolver()->getConnection().getConnectionState() ==
               Vexor::VexorConnection::STATE_DISCONNECTED;
    })) << "the new connection is closed once up";

    // No answer within 10000 ms.
    vexortest::FakeScript silence;
    silence.action = vexortest::FakeAction::Silence;
    mRedirector.script(5, 1, silence);
    resolve("silent");
    ASSERT_TRUE(passUntil([&] { return mRedirector.requests().size() == 2; }));
    mClock.advance(10001);
    ASSERT_TRUE(passUntil([&] { return mAnswers.size() == 2; }));
    EXPECT_EQ(mAnswers[1].error, Vexor::SDK_ERR_RPC_TIMEOUT);

    // Cancelled while the request is out.
    Vexor::JobId id = resolve("cancelled");
    ASSERT_TRUE(passUntil([&] { return mRedirector.requests().size() == 3; }));
    EXPECT_TRUE(mHub->getScheduler()->cancelJob(id));
    ASSERT_EQ(mAnswers.size(), 3u);
    EXPECT_EQ(mAnswers[2].error, Vexor::SDK_ERR_RPC_CANCELED);

    // The redirector's error record is passed on.
    mRedirector.scriptRedirectorError(5, {"client too old"});
    resolve("refused");
    ASSERT_TRUE(passUntil([&] { return mAnswers.size() == 4; }));
    EXPECT_EQ(static_cast<uint32_t>(mAnswers[3].error), 0x50005u);
    EXPECT_STREQ(Vexor::ErrorHelp::getErrorName(mAnswers[3].error), "REDIRECTOR_CLIENT_NOT_COMPATIBLE");
    EXPECT_TRUE(mAnswers[3].hasErrorRecord);
    EXPECT_EQ(mAnswers[3].messages, std::vector<std::string>{"client too old"});
    EXPECT_FALSE(mAnswers[3].hasInfo);
}

/*
 * Exercises one connection from request to callback: against a scripted fake server on loopback,
 * against an in-memory link for the long run over message numbers, and against an SSL test server.
 * A test usually scripts the answer for a component and command, sends through a component proxy
 * and runs passes until the callback has added an entry to an outcome list. Sending never runs the
 * callback; a later pass does, while cancelJob() runs it at once. Replies are matched to jobs by
 * message number, so several tests write frames by hand to control that number. Time-outs depend
 * on the virtual clock, which the tests move themselves.
 */
#include "VexorSDK/vexorconnection.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/vexorhub.h"

#include "ConnectionTestSupport.h"
#include "RecordsTestSupport.h"
#include "SchedulerTestSupport.h"
#include "example.h"
#include "utilcomponent.h"
#include "online/FakeOnlineServer.h"
#include "online/MemoryProtoSSL.h"
#include "SslTestSupport.h"

#include <TavvySDK/proto/protossl.h>

#include <TavvySDK/tavvysock/tavvynet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>



namespace {

using namespace VexorTest;

// The reply record has two possible owners. Without a record from the caller the job makes one, so
// the callback copies what it needs into mOutcomes; with one, the callback gets the caller's own
// pointer back.
TEST_F(ConnectionTest, ReplyIntoACreatedAndIntoTheCallersRecord) {
    connect();
    scriptReply(42, "pong");
    JobId id = poke(41);
    EXPECT_TRUE(id.isWaitSet()) << "a sent request waits on the server";
    EXPECT_TRUE(mOutcomes.empty()) << "never inside the call";
    ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }));
    EXPECT_EQ(mOutcomes[0].error, 0);
    EXPECT_EQ(mOutcomes[0].number, 42);
    EXPECT_EQ(mOutcomes[0].text, "pong");
    EXPECT_EQ(mOutcomes[0].id, id.get());
    ASSERT_EQ(mServer.requests().size(), 1u);
    PokeRequest sent(Vexor::MEM_GROUP_FRAMEWORK);
    // The payload is decoded again with the SDK's own decoder to see what really went over the
    // wire. The cast is needed because the buffer takes a writable pointer, and put() then
    // declares the bytes already lying there as its content.
    Vexor::RawBuffer payload(const_cast<uint8_t*>(mServer.requests()[0].payload.data()),
                             static_cast<uint32_t>(mServer.requests()[0].payload.size()));
    payload.put(static_cast<uint32_t>(mServer.requests()[0].payload.size()));
    Vexor::HeatDecoder decoder(nullptr, false, 0);
    EXPECT_TRUE(decoder.decode(&payload, &sent));
    EXPECT_EQ(sent.getNumber(), 41) << "the server reads the request record";

    PokeResponse mine(Vexor::MEM_GROUP_FRAMEWORK);
    // The server still has the script from above, so this request is answered with 42 as well,
    // whatever number it sends.
    poke(1, 0, &mine);
    ASSERT_TRUE(passUntil([&] { return mOutcomes.size() == 2; }));
    EXPECT_EQ(mOutcomes[1].response, &mine) << "the reply is decoded into the caller's record";
    EXPECT_EQ(mine.getNumber(), 42);
}

// An error code becomes the upper half of the error value. For 0x0003 the lower half is the
// component, giving 0x00030003; for 0x4005 the lower half stays 0, giving 0x40050000, so such an
// error is the same for all components.
TEST_F(ConnectionTest, ErrorRepliesBecomeErrors) {
    connect();
    struct Case {
        uint16_t code;
        uint32_t error;
    } cases[] = {{0x4005, 0x40050000u}, {0x0003, 0x00030003u}};
    for (const Case& c : cases) {
        PokeError reason(Vexor::MEM_GROUP_FRAMEWORK);
        reason.setReason("no poking");
        FakeScript script;
        script.action = FakeAction::ErrorReply;
        script.errorCode = c.code;
        script.payload = heat(reason);
        mServer.script(3, 1, script);
        mOutcomes.clear();
        poke(1);
        ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }));
        EXPECT_EQ(static_cast<uint32_t>(mOutcomes[0].error), c.error) << std::hex << c.code;
        EXPECT_FALSE(mOutcomes[0].hasResponse);
        EXPECT_EQ(mOutcomes[0].reason, "no poking") << "the error record is decoded";
    }

    // A component error takes its component id from the frame that carries it.
    FakeScript silence;
    // The server stays silent so that the test can write the answer itself, with a component that
    // differs from the request's.
    silence.action = FakeAction::Silence;
    mServer.script(3, 1, silence);
    mOutcomes.clear();
    poke(1);
    ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty() && mServer.requests().back().component == 3; }));
    vexortest::WireFrame reply;
    reply.component = 4;
    reply.command = 1;
    // In these hand-written frames 1 is a reply, 2 a notification and 3 an error reply.
    reply.msgType = 3;
    reply.errorCode = 0x0003;
    // The message number alone ties this frame to the waiting job: the job is found although the
    // frame names component 4 and the request went to component 3.
    reply.msgNum = mServer.requests().back().msgNum;
    mServer.sendFrame(reply);
    ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }));
    EXPECT_EQ(static_cast<uint32_t>(mOutcomes[0].error), 0x00030004u) << "0x0003 of component 4";
}

TEST_F(ConnectionTest, TimeoutOnceOnTheFirstIdleAfterTenSecondsAndLateReplyDropped) {
    connect();
    FakeScript silence;
    silence.action = FakeAction::Silence;
    mServer.script(3, 1, silence);
    poke(1);
    ASSERT_TRUE(passUntil([&] { return mServer.requests().size() == 1; }));
    // The limit is strict: a job that has waited exactly 10000 ms stays, and one more millisecond
    // ends it. The clock moves only after the server has the request, so the wait is known to have
    // begun.
    mClock.advance(10000);
    pass();
    EXPECT_TRUE(mOutcomes.empty()) << "not at 10000 ms";
    mClock.advance(1);
    pass();
    ASSERT_EQ(mOutcomes.size(), 1u);
    EXPECT_EQ(mOutcomes[0].error, Vexor::SDK_ERR_RPC_TIMEOUT);
    EXPECT_TRUE(logHas("<- resp: ID[0], ExampleComponent::poke [0x0003::0x0001], ERR[SDK_ERR_RPC_TIMEOUT]\n"));

    vexortest::WireFrame late;
    late.component = 3;
    late.command = 1;
    late.msgType = 1;
    // The first request of a connection has number 0, so this frame would match the job if it were
    // still there. Waiting for the drop line proves that the frame was read before the outcomes
    // are counted again.
    late.msgNum = 0;
    mServer.sendFrame(late);
    ASSERT_TRUE(passUntil([&] { return logHas("<- drop: ID[0], ExampleComponent::poke [0x0003::0x0001]\n"); }));
    EXPECT_EQ(mOutcomes.size(), 1u) << "reported once";
}

// Three ways to end without a server answer, which differ in timing. Without a connection, or when
// the send fails, the callback comes on the next pass; cancelJob() calls it before it returns.
TEST_F(ConnectionTest, NotConnectedSendFailedAndCancel) {
    JobId id = poke(1);
    EXPECT_FALSE(id.isWaitSet()) << "reports on the next idle";
    EXPECT_TRUE(mOutcomes.empty());
    pass();
    ASSERT_EQ(mOutcomes.size(), 1u);
    EXPECT_EQ(mOutcomes[0].error, Vexor::SDK_ERR_NOT_CONNECTED);

    connect();
    FakeScript silence;
    silence.action = FakeAction::Silence;
    mServer.script(3, 1, silence);
    JobId pending = poke(2);
    EXPECT_TRUE(mHub->getScheduler()->cancelJob(pending));
    ASSERT_EQ(mOutcomes.size(), 2u);
    EXPECT_EQ(mOutcomes[1].error, Vexor::SDK_ERR_RPC_CANCELED);
    EXPECT_FALSE(mOutcomes[1].hasResponse) << "no record of the job's making";
    // Cancelling does not take back what was sent. The request still reaches the server, and its
    // number is needed to write the late reply.
    ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
    vexortest::WireFrame late;
    late.component = 3;
    late.command = 1;
    late.msgType = 1;
    late.msgNum = mServer.requests().back().msgNum;
    mServer.sendFrame(late);
    ASSERT_TRUE(passUntil([&] { return logHas("<- drop: ID[0], ExampleComponent::poke [0x0003::0x0001]\n"); }));
    EXPECT_EQ(mOutcomes.size(), 2u) << "a cancelled request reports once";

    makeConnection(16, 0);  // no room for header and record
    connect();
    mOutcomes.clear();
    poke(3);
    pass();
    ASSERT_EQ(mOutcomes.size(), 1u);
    EXPECT_EQ(mOutcomes[0].error, Vexor::SDK_ERR_RPC_SEND_FAILED);
}

// The user index in the frame selects the handler, and the recorded text is "user:number". The
// frame is then sent again for a component nobody has registered, which must be logged and
// otherwise ignored.
TEST_F(ConnectionTest, NotificationReachesOnlyItsUser) {
    connect();
    PokeNotice notice(Vexor::MEM_GROUP_FRAMEWORK);
    notice.setNumber(9);
    vexortest::WireFrame frame;
    frame.component = 3;
    frame.command = 1;
    frame.msgType = 2;
    frame.userIndex = 1;
    frame.payload = heat(notice);
    mServer.sendFrame(frame);
    ASSERT_TRUE(passUntil([&] { return !mNotices.empty(); }));
    EXPECT_EQ(mNotices, std::vector<std::string>{"1:9"});
    EXPECT_TRUE(logHas("<- async: ID[0], ExampleComponent:: [0x0003::0x0001]\n"))
        << "notification names come from the notification table, which has none for this component";

    frame.component = 8;
    mServer.sendFrame(frame);
    ASSERT_TRUE(passUntil(
        [&] { return logHas("ComponentManager: Could not handle notification 1 for unknown component type 8.\n"); }));
}

// Callers of pending requests hear nothing from their own callbacks when the server closes; the
// disconnect notification is the only sign. Code that waits for a reply has to handle that
// notification as well.
TEST_F(ConnectionTest, ServerCloseDropsPendingJobsAndNumbersContinue) {
    connect();
    FakeScript silence;
    silence.action = FakeAction::Silence;
    mServer.script(3, 1, silence);
    poke(1);
    poke(2);
    ASSERT_TRUE(passUntil([&] { return mServer.requests().size() == 2; }));
    EXPECT_EQ(mServer.requests()[0].msgNum, 0u);
    EXPECT_EQ(mServer.requests()[1].msgNum, 1u);
    mServer.closeClient();
    ASSERT_TRUE(passUntil([&] { return !mDisconnects.empty(); }));
    EXPECT_EQ(mDisconnects.front(), Vexor::SDK_ERR_SERVER_DISCONNECT);
    EXPECT_EQ(mConnection->getConnectionState(), VexorConnection::STATE_DISCONNECTED);
    EXPECT_TRUE(mOutcomes.empty()) << "pending requests are freed uncalled";
    // Twice the request time-out. If the jobs were still queued, they would report a time-out on
    // this pass.
    mClock.advance(20000);
    pass();
    EXPECT_TRUE(mOutcomes.empty());

    connect();
    scriptReply(1, "again");
    poke(3);
    ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }));
    EXPECT_EQ(mServer.requests().back().msgNum, 2u) << "numbers continue across a reconnect";
}

// Every request takes the next of 2^20 numbers: 0, 1 ... 0xFFFFF, then 0
// again; a reconnect half-way neither resets nor skips the counter. The
// million round trips go through the in-process connection stand-in, the
// test answering each request frame with the fake server's frame code.
TEST_F(ConnectionTest, MessageNumbersWrapAfter0xFFFFFAndContinueAcrossAReconnect) {
    Vexor::Debug::SetLoggingHook(nullptr, nullptr);  // two million log lines are of no interest here
    vexortest::MemoryProtoSSL link;
    // The API is taken up when the connection is made, so it is set just before makeConnection()
    // and put back right after. Connections made later then use the normal sockets again.
    Vexor::ProtoFire::setSocketApi(vexortest::MemoryProtoSSL::socketApi());
    makeConnection(0, 0);
    Vexor::ProtoFire::setSocketApi(nullptr);
    // Locals are destroyed in reverse order, so this guard, declared after `link`, resets the
    // connection while the link still exists. It also does so when an ASSERT leaves the test
    // early.
    struct DropFirst {
        std::unique_ptr<VexorConnection>& connection;
        ~DropFirst() { connection.reset(); }
    } dropFirst{mConnection};  // the transport goes before its link
    // Runs the hub's idlers directly, as there is no socket server to serve here. The clock does
    // not move during the test, so no job can time out, however long the run takes.
    auto idle = [&] { mHub->getIdlerDispatcher().dispatch(&Vexor::Idler::idle, mClock.now(), 0u); };
    auto connectLink = [&] {
        startConnect("memory", 1, false);
        for (int i = 0; i < 4 && mConnects.empty(); ++i)
            idle();
        ASSERT_EQ(mConnects, std::vector<VexorError>{Vexor::ERR_OK});
    };
    connectLink();

    // Two more than the 1048576 numbers there are, so requests 1048576 and 1048577 must carry 0
    // and 1 again.
    const uint32_t total = 0x100000 + 2;
    const uint32_t half = 0x80000;
    uint32_t expected = 0;
    std::vector<uint8_t> pending;
    for (uint32_t sent = 0; sent < total;) {
        // True exactly once, because batches are cut to end at `half`. All replies have come in by
        // then, so closing the link loses no job.
        if (sent == half) {
            link.serverClose();
            for (int i = 0; i < 4 && mDisconnects.empty(); ++i)
                idle();
            ASSERT_EQ(mDisconnects, std::vector<VexorError>{Vexor::SDK_ERR_SERVER_DISCONNECT});
            connectLink();
            pending.clear();
        }
        // At most 128 requests are open at a time, far fewer than there are numbers, so no two
        // open jobs share one after the wrap. The second half is 4096 full batches and a last one
        // of 2.
        uint32_t count = std::min<uint32_t>(128, (sent < half ? half : total) - sent);
        mOutcomes.clear();
        for (uint32_t i = 0; i < count; ++i)
            poke(1);
        std::vector<uint8_t> bytes = link.takeSent();
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        vexortest::WireFrame request;
        std::vector<uint8_t> replies;
        size_t at = 0;
        uint32_t seen = 0;
        std::vector<uint8_t> rest;
        while (true) {
            // The decoder reads from the start of a vector, so the unread part is copied each
            // time. It returns 0 when no complete frame is left, which ends the loop.
            rest.assign(pending.begin() + static_cast<long>(at), pending.end());
            size_t used = vexortest::DecodeWireFrame(rest, &request);
            if (used == 0)
                break;
            at += used;
            ASSERT_EQ(request.msgNum, expected & 0xFFFFFu) << "request " << expected;
            ++expected;
            ++seen;
            vexortest::WireFrame reply;
            reply.component = request.component;
            reply.command = request.command;
            reply.msgType = 1;
            // The number is echoed from the request, which is what lets the client find the job.
            // The payload stays empty, since only the match is of interest here.
            reply.msgNum = request.msgNum;
            std::vector<uint8_t> encoded = vexortest::EncodeWireFrame(reply);
            replies.insert(replies.end(), encoded.begin(), encoded.end());
        }
        // Removes only what was decoded, so a frame cut off at the end would be completed by the
        // next batch.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
        ASSERT_EQ(seen, count) << "one frame per request";
        link.serverWrite(replies);
        for (int i = 0; i < 4 && mOutcomes.size() < count; ++i)
            idle();
        ASSERT_EQ(mOutcomes.size(), count);
        for (const Outcome& outcome : mOutcomes)
            ASSERT_EQ(outcome.error, Vexor::ERR_OK) << "every reply finds its job, also after the wrap";
        sent += count;
    }
    EXPECT_EQ(link.connects(), 2u);
    EXPECT_EQ(expected, total);
}

TEST_F(ConnectionTest, LogLinesAndNoSecretInDumps) {
    VexorConnection::setRecordDumps(true);
    connect();
    scriptReply(5, "five");
    poke(4);
    ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }));
    EXPECT_TRUE(logHas("-> req: ID[0], ExampleComponent::poke [0x0003::0x0001]\n"));
    EXPECT_TRUE(logHas("<- resp: ID[0], ExampleComponent::poke [0x0003::0x0001]\n"));
    // Guards the check in the loop: if dumps were off, no line could contain a secret member and
    // the test would pass without having looked at anything.
    bool dumped = false;
    for (const std::string& line : mLog) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << "secret members never reach the log: " << line;
        if (line.find("five") != std::string::npos)
            dumped = true;
    }
    EXPECT_TRUE(dumped) << "record dumps are on in this test";
}

// One round trip with secure = 1: the SSL 3.0 test server answers each
// request record with a reply frame written by the fake server's frame code.
TEST_F(ConnectionTest, SecureRoundTripThroughTheSslTestServer) {
    VexorTest::ScopedTrustFolder trust;
    ASSERT_EQ(trust.trusted(), 4);
    // The connection is opened by host name, so the lookup is answered by a test resolver instead
    // of real DNS. The last line of the test takes the resolver out again.
    SocketLookupSetResolver(&VexorTest::ResolveOnlineHost, nullptr);
    vexortest::SslServerOptions options = VexorTest::OnlineServerOptions(7);
    PokeResponse response(Vexor::MEM_GROUP_FRAMEWORK);
    response.setNumber(77);
    response.setText("secure");
    std::vector<uint8_t> replyPayload = heat(response);
    // The payload is captured by value, because the lambda moves into the server with the options.
    // Copying the request keeps component, command and message number, so only type and payload
    // change. A record without a whole frame gets an empty answer.
    options.answer = [replyPayload](const std::vector<uint8_t>& record) {
        vexortest::WireFrame request;
        if (vexortest::DecodeWireFrame(record, &request) == 0)
            return std::vector<uint8_t>();
        vexortest::WireFrame reply = request;
        reply.msgType = 1;
        reply.payload = replyPayload;
        return vexortest::EncodeWireFrame(reply);
    };
    vexortest::SslTestServer server(std::move(options));
    uint16_t port = server.Start();

    startConnect("online.example.test", port, true);
    ASSERT_TRUE(passUntil([&] { return !mConnects.empty(); }, 200000));
    ASSERT_EQ(mConnects.front(), Vexor::ERR_OK);
    poke(1);
    ASSERT_TRUE(passUntil([&] { return !mOutcomes.empty(); }, 200000));
    EXPECT_EQ(mOutcomes[0].error, 0);
    EXPECT_EQ(mOutcomes[0].number, 77);
    EXPECT_EQ(mOutcomes[0].text, "secure");
    // The client closes before Finish() collects the server's result, so the server is not left
    // with an open connection.
    mConnection->disconnect();
    const vexortest::SslServerResult& result = server.Finish();
    EXPECT_TRUE(result.handshakeDone) << result.error;
    SocketLookupSetResolver(nullptr, nullptr);
}

// An unknown id gives an empty text, not null, so callers can print it directly. The pair 4 and 1
// names a command but no notification, which shows that the two lookups do not share a table.
TEST(ComponentNames, Lookups) {
    EXPECT_STREQ(Vexor::ComponentManager::getComponentName(0x7802), "UserSessions");
    EXPECT_STREQ(Vexor::ComponentManager::getCommandName(4, 1), "createGame");
    EXPECT_STREQ(Vexor::ComponentManager::getCommandName(9, 1), "fetchClientConfig");
    EXPECT_STREQ(Vexor::ComponentManager::getNotificationName(4, 1), "") << "notifications have their own table";
    EXPECT_STREQ(Vexor::ComponentManager::getComponentName(2), "");
}

}  // namespace

namespace {
// Keeps the carried pointer itself and not a copy of its text, so a test can compare addresses.
struct CarriedOutcome {
    bool hasResponse;
    bool hasError;
    VexorError error;
    uint64_t first;
    const char* second;
};
}  // namespace

// Adds a request that carries two extra values past the server: they are given with the call, stay
// with the job and come back as the last callback arguments.
class CarryingTest : public ConnectionTest {
protected:
    void onCarried(const PokeResponse* response, const PokeError* error, VexorError err, JobId, uint64_t first,
                   const char* second) {
        mCarried.push_back({response != nullptr, error != nullptr, err, first, second});
    }
    JobId pokeCarrying(uint64_t first, const char* second) {
        PokeRequest request(Vexor::MEM_GROUP_FRAMEWORK);
        typedef Vexor::RpcJob2<PokeResponse, PokeError, uint64_t, const char*>::FunctorType Callback;
        return example(0)->pokeCarrying<uint64_t, const char*>(request, Callback(this, &CarryingTest::onCarried),
                                                               first, second);
    }
    std::vector<CarriedOutcome> mCarried;
};

TEST_F(CarryingTest, CarriedValuesComeBackUnchangedOnEveryOutcome) {
    // Static, so the address stays valid for as long as a job may hold it; the job carries the
    // pointer only.
    static const char kMarker[] = "marker";
    // Both halves are non-zero and differ, so a value squeezed through 32 bits would come back as
    // 0x76543210 and fail.
    const uint64_t kWide = 0xFEDCBA9876543210ull;
    struct Case {
        const char* name;
        bool connected;
        FakeAction action;
        VexorError error;
        bool hasResponse;
        bool hasError;
    };
    const Case cases[] = {
        {"reply", true, FakeAction::Reply, Vexor::ERR_OK, true, false},
        {"error reply", true, FakeAction::ErrorReply, 0x00090003u, false, true},
        {"time-out", true, FakeAction::Silence, Vexor::SDK_ERR_RPC_TIMEOUT, false, false},
        {"not connected", false, FakeAction::Reply, Vexor::SDK_ERR_NOT_CONNECTED, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case: the "not connected" case must not inherit the open
        // connection of the one before it.
        makeConnection(0, 0);
        mCarried.clear();
        if (c.connected) {
            connect();
            FakeScript script;
            script.action = c.action;
            // 0x0009 from component 3 becomes 0x00090003, the value in the table.
            script.errorCode = c.action == FakeAction::ErrorReply ? 0x0009 : 0;
            script.payload = c.action == FakeAction::ErrorReply ? heat(PokeError(Vexor::MEM_GROUP_FRAMEWORK))
                                                                : heat(PokeResponse(Vexor::MEM_GROUP_FRAMEWORK));
            mServer.script(3, 2, script);
        }
        pokeCarrying(kWide, kMarker);
        EXPECT_TRUE(mCarried.empty()) << "the callback never runs within the sending call";
        if (c.action == FakeAction::Silence) {
            ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
            // Moved only after the server has the request, and one millisecond past the limit, so
            // the next pass reports the time-out.
            mClock.advance(10001);
        }
        ASSERT_TRUE(passUntil([&] { return !mCarried.empty(); }));
        ASSERT_EQ(mCarried.size(), 1u);
        EXPECT_EQ(mCarried[0].error, c.error);
        EXPECT_EQ(mCarried[0].hasResponse, c.hasResponse);
        EXPECT_EQ(mCarried[0].hasError, c.hasError);
        EXPECT_EQ(mCarried[0].first, kWide) << "a 64-bit value keeps its high half";
        EXPECT_EQ(mCarried[0].second, kMarker) << "a pointer comes back at full width";
    }
}

// The bad frame goes first on purpose: once the empty one has reached the handler, the bad one
// must already have been dealt with. It also shows that a bad payload does not cost the
// connection. An empty payload leaves the record at its defaults, hence "0:0".
TEST_F(ConnectionTest, NotificationTheDecoderRefusesIsDroppedAndAnEmptyOneIsHandled) {
    connect();
    vexortest::WireFrame frame;
    frame.component = 3;
    frame.command = 1;
    frame.msgType = 2;
    frame.userIndex = 0;
    // A member the record does not know, a map claiming more entries than there are bytes.
    frame.payload = VexorTest::hexBytes("10 00 00 CF FF 7F 74 00 00 00 01 1F 02 61 00");
    mServer.sendFrame(frame);
    frame.payload.clear();
    mServer.sendFrame(frame);
    ASSERT_TRUE(passUntil([&] { return !mNotices.empty(); }));
    EXPECT_EQ(mNotices, std::vector<std::string>{"0:0"}) << "only the empty payload reaches the handler";
    EXPECT_TRUE(logHas("ExampleComponent dropped notification 1: its payload does not decode.\n"));
}

// Handlers are set per user index, so clearing the one for user 1 leaves user 0 alone. User 1's
// frame is sent first; when user 0's arrives, the other has been read and had its chance to call a
// handler.
TEST_F(ConnectionTest, ClearedNotificationHandlerIsNotCalled) {
    connect();
    example(1)->clearPokeNoticeHandler();
    vexortest::WireFrame frame;
    frame.component = 3;
    frame.command = 1;
    frame.msgType = 2;
    frame.userIndex = 1;
    frame.payload = heat(PokeNotice(Vexor::MEM_GROUP_FRAMEWORK));
    mServer.sendFrame(frame);
    frame.userIndex = 0;
    mServer.sendFrame(frame);
    ASSERT_TRUE(passUntil([&] { return !mNotices.empty(); }));
    EXPECT_EQ(mNotices, std::vector<std::string>{"0:0"});
    EXPECT_TRUE(logHas("<- async: ID[0], ExampleComponent:: [0x0003::0x0001]\n"))
        << "the cleared slot still logs what arrived";
}

namespace {
// One shape for all util callbacks: `hasReply` stays false for operations without a reply record,
// and `carried` is 0 unless the operation takes a carried value.
struct UtilOutcome {
    bool hasReply;
    VexorError error;
    uint32_t carried;
};
}  // namespace

// Collects the outcomes of the util operations in one list, although their callbacks have
// different signatures. The methods are public because the operation table calls them through a
// reference to the test.
class UtilProxyTest : public ConnectionTest {
public:
    // Creates the component before fetching it on every call, so it works for the first call after
    // makeConnection() has replaced the connection as well as for later ones.
    Vexor::Util::UtilComponent* util() {
        Vexor::ComponentManager* manager = mConnection->getComponentManager(0);
        Vexor::Util::UtilComponent::createComponent(manager);
        return static_cast<Vexor::Util::UtilComponent*>(manager->getUtilComponent());
    }
    template <typename Reply>
    void onReply(const Reply* reply, VexorError error, JobId) { mUtil.push_back({reply != nullptr, error, 0}); }
    void onMetrics(VexorError error, JobId) { mUtil.push_back({false, error, 0}); }
    // Receives two job ids: the unnamed one belongs to this request, the last is the value the
    // caller sent along.
    void onFilter(const Vexor::Util::FilterUserTextResponse* reply, VexorError error, JobId, JobId carried) {
        mUtil.push_back({reply != nullptr, error, carried.get()});
    }
    std::vector<UtilOutcome> mUtil;
};

// Five operations with four outcomes each make twenty runs, each on a new connection. A new
// sending operation is covered by adding a row with its command number, whether it has a reply
// record and how to send it.
TEST_F(UtilProxyTest, EverySendingOperationOnEveryOutcome) {
    using namespace Vexor::Util;
    struct Operation {
        const char* name;
        uint16_t command;
        bool hasReply;
        std::function<void(UtilProxyTest&)> send;
    };
    const Operation operations[] = {
        {"ping", 2, true,
         [](UtilProxyTest& t) { t.util()->ping(UtilComponent::PingCb(&t, &UtilProxyTest::onReply<PingResponse>)); }},
        {"preAuth", 7, true,
         [](UtilProxyTest& t) {
             PreAuthRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.util()->preAuth(request, UtilComponent::PreAuthCb(&t, &UtilProxyTest::onReply<PreAuthResponse>));
         }},
        {"postAuth", 8, true,
         [](UtilProxyTest& t) {
             t.util()->postAuth(UtilComponent::PostAuthCb(&t, &UtilProxyTest::onReply<PostAuthResponse>));
         }},
        {"setClientMetrics", 22, false,
         [](UtilProxyTest& t) {
             Vexor::ClientMetrics metrics(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             t.util()->setClientMetrics(metrics, UtilComponent::SetClientMetricsCb(&t, &UtilProxyTest::onMetrics));
         }},
        {"filterForProfanity", 20, true,
         [](UtilProxyTest& t) {
             FilterUserTextResponse request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             typedef Vexor::RpcJob1<FilterUserTextResponse, void, JobId>::FunctorType Callback;
             t.util()->filterForProfanity<JobId>(request, Callback(&t, &UtilProxyTest::onFilter), JobId(0x77));
         }},
    };
    // The values index `expected` below, so both must keep the same order.
    enum Outcome { REPLY, ERROR, TIMEOUT, OFFLINE };
    for (const Operation& op : operations) {
        for (Outcome outcome : {REPLY, ERROR, TIMEOUT, OFFLINE}) {
            SCOPED_TRACE(std::string(op.name) + " outcome " + std::to_string(outcome));
            makeConnection(0, 0);
            mUtil.clear();
            mLog.clear();
            if (outcome != OFFLINE) {
                // The ordinary answers come first and the fault is scripted over the one command
                // under test. Without a connection there is nothing to script.
                connect();
                // Replies come from the fake server's util component, whole as the service writes them.
                mServer.serveUtil();
                if (outcome != REPLY) {
                    FakeScript script;
                    script.action = outcome == TIMEOUT ? FakeAction::Silence : FakeAction::ErrorReply;
                    script.errorCode = outcome == ERROR ? 0x0064 : 0;
                    mServer.script(9, op.command, script);
                }
            }
            op.send(*this);
            EXPECT_TRUE(mUtil.empty()) << "never within the sending call";
            if (outcome == TIMEOUT) {
                ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
                mClock.advance(10001);
            }
            ASSERT_TRUE(passUntil([&] { return !mUtil.empty(); }));
            // The error reply uses code 0x0064 from component 9, which gives 0x00640009 by the
            // same rule as for other component errors.
            const VexorError expected[] = {Vexor::ERR_OK, 0x00640009u, Vexor::SDK_ERR_RPC_TIMEOUT,
                                           Vexor::SDK_ERR_NOT_CONNECTED};
            EXPECT_EQ(mUtil[0].error, expected[outcome]);
            EXPECT_EQ(mUtil[0].hasReply, op.hasReply && outcome == REPLY);
            if (op.command == 20) {
                EXPECT_EQ(mUtil[0].carried, 0x77u) << "the carried job id comes back unchanged";
            }
            // The log was cleared at the start of this run, so a matching line can only come from
            // this operation.
            if (outcome == ERROR) {
                bool named = false;
                for (const std::string& line : mLog)
                    named = named || line.find("ERR[UTIL_CONFIG_NOT_FOUND]") != std::string::npos;
                EXPECT_TRUE(named) << "the error is logged by name";
            }
        }
    }
}

TEST_F(UtilProxyTest, EmptyCallbackCompletesSilentlyAndNotificationsAreOnlyLogged) {
    connect();
    mServer.script(9, 22, FakeScript());
    Vexor::ClientMetrics metrics(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    util()->setClientMetrics(metrics, Vexor::Util::UtilComponent::SetClientMetricsCb());
    ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
    // The request has arrived, but its answer may still be on the way. These passes give the
    // client time to handle it with the empty callback, which must be skipped and not called.
    for (int i = 0; i < 20; ++i)
        pass();
    EXPECT_TRUE(mUtil.empty());
    // Called directly with no payload: the component has no notifications of its own, so the type
    // is logged before the data would matter.
    util()->handleNotification(1, nullptr, 0);
    EXPECT_TRUE(logHas("UtilComponent could not handle unknown notification type 1.\n"));
}

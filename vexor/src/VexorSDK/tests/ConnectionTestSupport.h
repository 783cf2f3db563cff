// The connection fixture shared by the connection and proxy tests: a hub of
// two users, one server connection to the loopback fake online server on a
// virtual clock, the example proxy on both users, and the captured log.
#pragma once

#include "VexorSDK/vexorconnection.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/vexorhub.h"

#include "RecordsTestSupport.h"
#include "SchedulerTestSupport.h"
#include "example.h"
#include "online/FakeOnlineServer.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VexorTest {


using Vexor::JobId;
using Vexor::VexorConnection;
using Vexor::VexorError;
using Vexor::Example::ExampleComponent;
using Vexor::Example::PokeError;
using Vexor::Example::PokeNotice;
using Vexor::Example::PokeRequest;
using Vexor::Example::PokeResponse;
using vexortest::FakeAction;
using vexortest::FakeScript;

// The hook's data pointer is the vector to append to, which SetUp sets to mLog. Each text is
// copied into a string, so a captured line does not depend on the logger's buffer.
inline void CaptureLog(const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); }

// Encodes into a 4096-byte scratch block and returns a copy of just the bytes between data() and
// tail(), so the unused end of the block is not part of the result. A record that does not fit in
// the block has to fail the expectation here; the function still returns, since the check is not
// fatal.
inline std::vector<uint8_t> heat(const Vexor::Tdf& record) {
    std::vector<uint8_t> block(4096);
    Vexor::RawBuffer buffer(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    EXPECT_TRUE(encoder.encode(&buffer, &record));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// One completion of a poke, flattened so that a test can compare it after the callback has
// returned. The texts are copies, while response is the bare pointer the callback received and
// keeps nothing alive.
struct Outcome {
    bool hasResponse;
    int32_t number;
    std::string text;
    std::string reason;
    VexorError error;
    uint32_t id;
    const PokeResponse* response;
};

class ConnectionTest : public testing::Test {
protected:
    ConnectionTest() : mDefault(&mAllocator) {}
    void SetUp() override {
        // A fatal failure here leaves SetUp at once, with no hub or connection made. The test body
        // is then skipped but TearDown still runs, which is why it has to cope with empty
        // pointers.
        ASSERT_EQ(SocketCreate(0), 0);
        Vexor::Debug::SetLoggingHook(&CaptureLog, &mLog);
        makeConnection(0, 0);
    }
    void TearDown() override {
        // The connection was built on a reference to the hub, so it goes first. Both must be gone
        // before the allocator's live count is read below, or their own memory would be reported
        // as leaked.
        mConnection.reset();
        mHub.reset();
        // The dump switch and the logging hook belong to the whole process and not to this
        // fixture. Without putting them back, the next test would inherit them, and the hook would
        // write into a destroyed mLog.
        VexorConnection::setRecordDumps(false);
        Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
        SocketDestroy(0);
        EXPECT_EQ(mAllocator.live(), 0u) << "jobs, records, proxies and buffers are all freed";
        EXPECT_EQ(mAllocator.mBadFrees, 0);
    }
    // SetUp calls this with 0 for both sizes, and a test may call it again for other sizes. The
    // old connection is released before its hub is replaced, and pointers from example() or
    // proxyOf() taken earlier are stale afterwards.
    void makeConnection(uint32_t outgoing, uint32_t overflow) {
        mConnection.reset();
        mHub.reset(new Vexor::VexorHub(2));
        mConnection.reset(new VexorConnection(*mHub, 0, 0, outgoing, overflow));
        for (uint32_t user = 0; user < 2; ++user) {
            // The component has to exist before example(user) looks it up on the next line.
            ExampleComponent::createComponent(mConnection->getComponentManager(user));
            example(user)->setPokeNoticeHandler(ExampleComponent::PokeNoticeCb(this, &ConnectionTest::onNotice));
        }
    }
    // The cast is unchecked and relies on component id 3 being the example component, which
    // makeConnection puts on both users' managers.
    ExampleComponent* example(uint32_t user) {
        return static_cast<ExampleComponent*>(mConnection->getComponentManager(user)->getComponent(3));
    }

    void onConnect(VexorError error) { mConnects.push_back(error); }
    void onDisconnect(VexorError error) { mDisconnects.push_back(error); }
    // Either record may be null: a missing response is stored as number 0 and empty text, a
    // missing error as an empty reason. hasResponse tells a null response from one that really
    // holds 0.
    void onPoke(const PokeResponse* response, const PokeError* error, VexorError err, JobId id) {
        mOutcomes.push_back({response != nullptr, response ? response->getNumber() : 0,
                             response ? response->getText() : "", error ? error->getReason() : "", err, id.get(),
                             response});
    }
    // Stored as "user:number", so a notice with number 5 for user 1 reads "1:5".
    void onNotice(const PokeNotice* notice, uint32_t userIndex) {
        mNotices.push_back(std::to_string(userIndex) + ":" + std::to_string(notice->getNumber()));
    }

    // One hub pass: the fake server, then every idler at the virtual time.
    void pass() {
        // The server is pumped before the idlers, so what it sends at this time can already be
        // read by the client in the same pass.
        mServer.pump(mClock.now());
        mHub->getIdlerDispatcher().dispatch(&Vexor::Idler::idle, mClock.now(), 0u);
    }
    bool passUntil(const std::function<bool()>& done, int passes = 20000) {
        return VexorTest::PassUntil([this] { pass(); }, done, passes);
    }
    void startConnect(const char* host, uint16_t port, bool secure) {
        // Results of an earlier attempt are dropped, since connect() waits for mConnects to become
        // non-empty. mDisconnects is left to accumulate.
        mConnects.clear();
        mConnection->connect(host, port, secure, VexorConnection::ConnectionFunctor(this, &ConnectionTest::onConnect),
                             VexorConnection::ConnectionFunctor(this, &ConnectionTest::onDisconnect));
    }
    void connect() {
        startConnect("127.0.0.1", mServer.port(), false);
        // The client's callback and the server's view of the connection can come in different
        // passes, so both are awaited. The ASSERT lines leave only this helper; the calling test
        // goes on unless it checks for a fatal failure.
        ASSERT_TRUE(passUntil([&] { return !mConnects.empty() && mServer.hasClient(); }));
        ASSERT_EQ(mConnects.front(), Vexor::ERR_OK);
        ASSERT_EQ(mConnection->getConnectionState(), VexorConnection::STATE_CONNECTED);
    }
    // The request is a local that ends with this call, while the result comes later through
    // onPoke. The timeout of 10000 is what driveCommand's clock step of 10001 is just enough to
    // pass.
    JobId poke(int32_t number, uint32_t user = 0, PokeResponse* reply = nullptr) {
        PokeRequest request(Vexor::MEM_GROUP_FRAMEWORK);
        request.setNumber(number);
        request.setToken("hunter2-secret-token");
        return example(user)->poke(request, ExampleComponent::PokeCb(this, &ConnectionTest::onPoke), JobId(), 10000,
                                   reply);
    }
    // The payload goes through heat(), so the client's decoder is fed what the SDK's own encoder
    // wrote.
    void scriptReply(int32_t number, const char* text) {
        PokeResponse response(Vexor::MEM_GROUP_FRAMEWORK);
        response.setNumber(number);
        response.setText(text);
        FakeScript script;
        script.payload = heat(response);
        mServer.script(3, 1, script);
    }
    // A component proxy on both user indexes' managers (a manager keeps the proxy it has).
    template <typename Proxy>
    void createProxies() {
        for (uint32_t user = 0; user < 2; ++user)
            Proxy::createComponent(mConnection->getComponentManager(user));
    }
    template <typename Proxy>
    Proxy* proxyOf(uint32_t user) {
        // The id and the cast type both come from Proxy, so they agree as long as createProxies
        // ran for the same Proxy on the current connection.
        return static_cast<Proxy*>(mConnection->getComponentManager(user)->getComponent(Proxy::COMPONENT_ID));
    }
    enum CommandOutcome { COMMAND_REPLY, COMMAND_TIME_OUT, COMMAND_NOT_CONNECTED };
    // Sends one command through `send` (which returns the request's bytes) and
    // pumps until `completions()` is 1 and, on a reply, `pushed()` holds;
    // nothing may complete inside the call, nothing twice, and on a reply the
    // server read the bytes the client encoded under `command`.
    void driveCommand(CommandOutcome outcome, uint16_t command, const std::function<std::vector<uint8_t>()>& send,
                      const std::function<size_t()>& completions, const std::function<bool()>& pushed) {
        // Requests of earlier commands are forgotten, so the size check at the end counts this
        // command alone.
        mServer.clearRequests();
        std::vector<uint8_t> sent = send();
        EXPECT_EQ(completions(), 0u) << "the completion never runs inside the call";
        // The clock moves only after the server has read the request, so what expires is a command
        // already sent and not one still waiting to go out. The step suits commands whose timeout
        // is at most 10000. COMMAND_NOT_CONNECTED has no branch of its own and just waits for its
        // completion.
        if (outcome == COMMAND_TIME_OUT) {
            ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
            mClock.advance(10001);
        }
        ASSERT_TRUE(passUntil([&] { return completions() != 0 && (outcome != COMMAND_REPLY || pushed()); }));
        // Twenty more passes give a second completion the chance to arrive before the count is
        // checked.
        for (int extra = 0; extra < 20; ++extra)
            pass();
        ASSERT_EQ(completions(), 1u) << "one completion";
        if (outcome == COMMAND_REPLY) {
            ASSERT_EQ(mServer.requests().size(), 1u);
            EXPECT_EQ(mServer.requests()[0].command, command);
            EXPECT_EQ(mServer.requests()[0].payload, sent) << "the server reads the bytes the client encoded";
        }
    }
    // Sends and pumps until both frames arrived: the notification, then a
    // marker notification of the example component, which is handled after it.
    void deliverNotification(uint8_t user, uint16_t component, uint16_t id, const std::vector<uint8_t>& payload) {
        // Only a notice from now on may end the wait. The marker reaches onNotice because it is
        // component 3, notification 1; a payload sent under that same pair would end the wait by
        // itself.
        mNotices.clear();
        mServer.notify(user, component, id, payload);
        PokeNotice marker(Vexor::MEM_GROUP_FRAMEWORK);
        mServer.notify(user, 3, 1, heat(marker));
        ASSERT_TRUE(passUntil([&] { return !mNotices.empty(); }));
    }
    // Matches a whole captured line, not a part of one.
    bool logHas(const std::string& line) {
        for (const std::string& each : mLog)
            if (each == line)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the allocator outlives the scope that installs it
    // as the default, and also the hub and connection declared below it.
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault;
    VexorTest::VirtualClock mClock{5000};
    vexortest::FakeOnlineServer mServer;
    std::unique_ptr<Vexor::VexorHub> mHub;
    std::unique_ptr<VexorConnection> mConnection;
    std::vector<std::string> mLog;
    std::vector<VexorError> mConnects;
    std::vector<VexorError> mDisconnects;
    std::vector<Outcome> mOutcomes;
    std::vector<std::string> mNotices;
};

}  // namespace VexorTest

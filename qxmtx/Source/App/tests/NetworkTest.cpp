// One request object against the scripted server: ranges, empty bodies and
// how an asset answer is handed on.
#include <gtest/gtest.h>

#include "MtxTestSupport.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Network.h"
#include "sal/platform/CHostSettings.h"

using mtxtest::MtxTest;
using vexortest::THttpReply;

namespace {

class NetworkTest : public MtxTest {
protected:
    void SetUp() override {
        MtxTest::SetUp();
        // The server has to start before the first module call below, because that is when the
        // bundle keys naming it are read.
        StartServer();
        MTX_StopTimer();  // creates the module; the test drives the connections itself
        // Requests the module queued while starting are dropped, so the server sees just those the
        // test sends.
        qxmtx::gMtx.controller->requestsQ.clear();
    }
    // Sends one GET and returns the response record it queued.
    QXMTX_ResponseRecord Fetch(QXMTX_Network& network, const std::string& path) {
        QXMTX_Controller& controller = *qxmtx::gMtx.controller;
        controller.responseQ.clear();
        // EXPECT is used because a failing ASSERT returns without a value, which this function
        // can't do.
        EXPECT_TRUE(network.NetworkingURLRequest(mServer.BaseUrl() + path, {}, "GET"));
        // Only the connections are driven here, not the scheduler through Tick, so the response
        // record stays in the queue for the test to read. The count of 300 rounds stops a lost
        // answer from hanging the run.
        for (int i = 0; i < 300 && controller.responseQ.empty(); ++i) {
            qxmtx::urlconnections::Wait(20);
            qxmtx::urlconnections::Perform();
        }
        EXPECT_EQ(controller.responseQ.size(), 1u) << "exactly one response record";
        // front() on an empty queue is undefined, so a missing answer yields a default record and
        // the size check above reports the failure.
        return controller.responseQ.empty() ? QXMTX_ResponseRecord() : controller.responseQ.front();
    }
};

// Both ends are inclusive, so 100 to 199 asks for 100 bytes. The second object keeps its default
// indexes and must send no Range header at all. Fetch waits for each answer, which fixes the order
// of the two recorded requests.
TEST_F(NetworkTest, RangeHeaderOnlyForAStartingByte) {
    mServer.SetHandler([](const vexortest::THttpRequest&) { return THttpReply::Make(200, "text/plain", "x"); });
    QXMTX_Network ranged(*qxmtx::gMtx.controller);
    ranged.startingByteIdx = 100;
    ranged.endingByteIdx = 199;
    Fetch(ranged, "/a");
    QXMTX_Network whole(*qxmtx::gMtx.controller);
    Fetch(whole, "/b");
    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=100-199");
    EXPECT_FALSE(requests[1].HasHeader("Range"));
}

TEST_F(NetworkTest, BodiesAreTrimmedTextExceptBinaryAssets) {
    struct TCase {
        const char* name;
        int32_t state;
        THttpReply reply;
        bool download;
        // Tells an empty body from one that couldn't be read as text. Both give an empty response,
        // but the empty body has true here and the bytes C3 28, which are not valid UTF-8, have
        // false. Neither counts as an error.
        bool hasResponse;
        std::string response;
    };
    // The state alone doesn't make an answer a download. An asset sent as JSON is trimmed like
    // other text, so "{\"b\":2} " loses its last space, while one sent as application/octet-stream
    // keeps its spaces and sets download.
    const std::vector<TCase> cases = {
        {"empty body", MTX_STATE_BANNER, THttpReply::Make(200, "application/json", ""), false, true, ""},
        {"trimmed", MTX_STATE_BANNER, THttpReply::Make(200, "text/plain", " \r\n{\"a\":1}\n\t"), false, true,
         "{\"a\":1}"},
        {"asset as JSON", MTX_STATE_ASSET, THttpReply::Make(200, "application/json; charset=utf-8", "{\"b\":2} "),
         false, true, "{\"b\":2}"},
        {"asset binary", MTX_STATE_ASSET, THttpReply::Make(200, "application/octet-stream", " \x01 "), true, true,
         " \x01 "},
        {"invalid UTF-8 text", MTX_STATE_BANNER, THttpReply::Make(200, "text/plain", "\xC3\x28"), false, false, ""},
        {"split in pieces", MTX_STATE_BANNER,
         [] {
             // The splits are a field set after Make, so the reply is built in a lambda called on
             // the spot. However the reply is cut up, the body must come back joined as "abcdef".
             THttpReply reply = THttpReply::Make(200, "text/plain", "abcdef");
             reply.mSplits = {3, 10, 1, 20};
             return reply;
         }(),
         false, true, "abcdef"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Holding the case by reference works because Fetch waits for the answer within the same
        // round of the loop.
        mServer.SetHandler([&](const vexortest::THttpRequest&) { return test.reply; });
        QXMTX_Network network(*qxmtx::gMtx.controller);
        // Set before the request is sent, since the state helps decide how the body is handled.
        network.networkState = test.state;
        const QXMTX_ResponseRecord record = Fetch(network, "/x");
        EXPECT_FALSE(record.error);
        EXPECT_EQ(record.download, test.download);
        EXPECT_EQ(record.hasResponse, test.hasResponse);
        EXPECT_EQ(record.response, test.response);
    }
}

// Sent as it stands, the line break in the value would begin a second header line. The request is
// refused as a whole with false, and the count of 0 shows that nothing reached the server.
TEST_F(NetworkTest, HeaderWithLineBreakNeverLeaves) {
    QXMTX_Network network(*qxmtx::gMtx.controller);
    EXPECT_FALSE(network.NetworkingURLRequest(mServer.BaseUrl() + "/x", {{"X-A", "1\r\nX-Injected: 1"}}, "GET"));
    EXPECT_EQ(mServer.RequestCount(), 0u);
}

// "test" and "dev" share http on port 8079, "int" differs just in using 8081, and "stage" and
// "live" use https with no port. "STAGE" shows that letter case doesn't matter. The asset address
// follows the same choice of scheme but never gets a port.
TEST(ServerDirectory, DefaultAddressesByEnvironment) {
    struct TCase {
        const char* environment;
        const char* director;
        const char* asset;
    };
    const TCase cases[] = {
        {"test", "http://dir.example:8079", "http://cdn.example/plixasset/gameasset/"},
        {"dev", "http://dir.example:8079", "http://cdn.example/plixasset/gameasset/"},
        {"int", "http://dir.example:8081", "http://cdn.example/plixasset/gameasset/"},
        {"stage", "https://dir.example", "https://cdn.example/plixasset/gameasset/"},
        {"STAGE", "https://dir.example", "https://cdn.example/plixasset/gameasset/"},
        {"live", "https://dir.example", "https://cdn.example/plixasset/gameasset/"},
    };
    auto& settings = vdl::sal::CHostSettings::Get();
    // The settings are shared by the whole process and this test has no fixture to clear them, so
    // it does so itself before and after.
    settings.Clear();
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "MTXDirectorHost", "dir.example");
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "MTXAssetHost", "cdn.example");
    for (const TCase& test : cases) {
        EXPECT_EQ(qxmtx::GetDefaultServerAddress(test.environment, "director"), test.director) << test.environment;
        EXPECT_EQ(qxmtx::GetDefaultServerAddress(test.environment, "akamai"), test.asset) << test.environment;
        // There is no default for this service in any environment listed, so a fixed placeholder
        // comes back. A usable address comes from the director, whose answer in the fixture has an
        // entry for it.
        EXPECT_EQ(qxmtx::GetDefaultServerAddress(test.environment, "m2u"), "http://<not-specified>");
    }
    settings.Clear();
}

}  // namespace

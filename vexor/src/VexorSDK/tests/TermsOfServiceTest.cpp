// The terms state against the scripted loopback HTTP server: bodies around
// the block size arrive whole, failures and refused locations give
// SDK_ERR_TOS_UNAVAILABLE (without a request where the location is refused),
// the privacy policy follows the terms, and a download left behind calls
// nothing afterwards.
#include "VexorSDK/loginstatemachine.h"

#include "LoginTestSupport.h"
#include "http/CScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Vexor::LoginManager::LoginStateDisplayTos;
using VexorTest::LoginEvents;
using vexortest::THttpReply;

const int32_t kDisplayTos = Vexor::LoginManager::LOGIN_STATE_DISPLAY_TOS;
const int32_t kAccountCreation = Vexor::LoginManager::LOGIN_STATE_ACCOUNT_CREATION;

std::string Body(size_t size) {
    std::string body(size, 'x');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 50000) % 26);  // blocks differ, so order shows
    return body;
}

// A 200 whose body comes in chunks of 40000 bytes, its length never announced.
THttpReply Chunked(const std::string& body) {
    THttpReply reply;
    reply.mBytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 40000) {
        const std::string piece = body.substr(at, 40000);
        char size[16];
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        reply.mBytes += size + piece + "\r\n";
    }
    reply.mBytes += "0\r\n\r\n";
    return reply;
}

class TermsOfServiceTest : public VexorTest::LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        ASSERT_TRUE(mHttp.Start());
    }
    void TearDown() override {
        LoginFixture::TearDown();
        mHttp.Stop();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(mHttp.Port()); }
    // DisplayTos as after an age check: the first hint is AccountCreation.
    void enterTerms(const std::string& tosHost, const std::string& uri, const std::string& privacyUri = "") {
        Vexor::LoginManager::LoginData* data = manager()->getLoginData();
        data->setTosHost(tosHost.c_str());
        data->setTosVersion(uri.c_str());
        data->setPrivacyPolicyVersion(privacyUri.c_str());
        manager()->getStateMachine()->changeState(kDisplayTos, kAccountCreation, -1);
    }
    bool shownOrFailed() {
        return pumpUntil([&] { return mEvents.has("tos") || mEvents.has(unavailable()); });
    }
    static std::string unavailable() { return LoginEvents::withError("sdkError", Vexor::SDK_ERR_TOS_UNAVAILABLE); }
    LoginStateDisplayTos* terms() const {
        return static_cast<LoginStateDisplayTos*>(manager()->getStateMachine()->getStateById(kDisplayTos));
    }

    vexortest::CScriptedHttpServer mHttp;
};

TEST_F(TermsOfServiceTest, DownloadsAndStatusesTable) {
    struct Case {
        const char* name;
        int status = 200;
        size_t size = 0;
        bool shown = false;  // else SDK_ERR_TOS_UNAVAILABLE
        bool chunked = false;  // no length announced: the body comes in chunks
    } cases[] = {
        {"one byte short of a block", 200, 49999, true},
        {"chunked, one byte into a second block", 200, 50001, true, true},
        {"chunked, the whole cap", 200, LoginStateDisplayTos::MAX_TEXT_BYTES, true, true},
        {"chunked, one byte past the cap", 200, LoginStateDisplayTos::MAX_TEXT_BYTES + 1, false, true},
        {"chunked, empty", 200, 0, true, true},
        {"exactly one block", 200, 50000, true},
        {"one byte into a second block", 200, 50001, true},
        {"empty 200", 200, 0, true},
        {"204", 204, 0, true},
        {"the whole cap", 200, LoginStateDisplayTos::MAX_TEXT_BYTES, true},
        {"one byte past the cap", 200, LoginStateDisplayTos::MAX_TEXT_BYTES + 1, false},
        {"199", 199, 10, false},
        {"301", 301, 10, false},
        {"404", 404, 10, false},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEvents.events.clear();
        mHttp.ClearRequests();
        const std::string body = Body(c.size);
        mHttp.Enqueue(c.chunked ? Chunked(body) : THttpReply::Make(c.status, "text/plain", body));
        enterTerms(host(), "/legal/tos.txt");
        ASSERT_TRUE(shownOrFailed());
        EXPECT_EQ(mEvents.has("tos"), c.shown);
        EXPECT_EQ(mEvents.has(unavailable()), !c.shown);
        EXPECT_EQ(mHttp.RequestCount(), 1u);
        EXPECT_EQ(loginState(), kDisplayTos) << "account creation waits in the terms state either way";
        EXPECT_FALSE(terms()->isDownloading());
        if (c.shown) {
            pass();
            EXPECT_EQ(mEvents.tosText, body) << "the text arrives whole and in order";
            ASSERT_NE(manager()->getLoginData()->getTermsOfService(), nullptr);
            EXPECT_EQ(std::string(manager()->getLoginData()->getTermsOfService()), body);
        }
        ASSERT_EQ(mHttp.Requests()[0].mPath, "/legal/tos.txt");
        manager()->getLoginData()->freeTosTexts();
    }
}

// Locations the server may not name: no request is made. A one-character
// URI or host means the server switched the download off.
TEST_F(TermsOfServiceTest, LocationsThatMakeNoRequest) {
    struct Case {
        const char* name;
        std::string host;
        std::string uri;
        bool shown = false;  // onDisplayTos with no text; else SDK_ERR_TOS_UNAVAILABLE
    } cases[] = {
        {"one-character host", "x", "/tos.txt", true},
        {"one-character uri", "127.0.0.1:1", "-", true},
        {"path and user part in the host", "a/b@c", "/tos.txt", false},
        {"user part", "user@127.0.0.1", "/tos.txt", false},
        {"scheme", "http:", "/tos.txt", false},
        {"blank", "127.0.0.1 evil", "/tos.txt", false},
        {"control character", "127.0.0.1\r\nX:", "/tos.txt", false},
        {"port with letters", "127.0.0.1:80a", "/tos.txt", false},
        {"uri without slash", "127.0.0.1:1", "tos.txt", false},
        {"uri with a line break", "127.0.0.1:1", "/tos\r\nHost: x", false},
    };
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEvents.events.clear();
        enterTerms(c.host, c.uri);
        ASSERT_TRUE(shownOrFailed());
        EXPECT_EQ(mEvents.has("tos"), c.shown);
        if (c.shown) {
            EXPECT_EQ(mEvents.tosText, "(null)") << "nothing was downloaded";
        }
        EXPECT_FALSE(terms()->isDownloading());
    }
    EXPECT_EQ(mHttp.ConnectionCount(), 0u) << "no location of the table reaches a server";
}

TEST_F(TermsOfServiceTest, PrivacyPolicyFollowsBeforeTheTermsAreShown) {
    connect();
    mHttp.Enqueue(THttpReply::Make(200, "text/plain", "the terms"));
    mHttp.Enqueue(THttpReply::Make(200, "text/plain", "the privacy policy"));
    enterTerms(host(), "/tos.txt", "/privacy.txt");
    ASSERT_TRUE(shownOrFailed());
    ASSERT_TRUE(mEvents.has("tos"));
    ASSERT_EQ(mHttp.RequestCount(), 2u) << "the terms are shown only after the second download";
    EXPECT_EQ(mHttp.Requests()[1].mPath, "/privacy.txt");
    pass();
    EXPECT_EQ(mEvents.tosText, "the terms") << "only the terms go to the listener";
    EXPECT_STREQ(manager()->getPrivacyPolicy(), "the privacy policy");
}

TEST_F(TermsOfServiceTest, ContentTypeHeaderOnlyWhenAskedFor) {
    for (bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "UseTosContentType" : "default");
        connect([ask](Vexor::VexorHub::InitParameters& params) { params.UseTosContentType = ask; });
        mHttp.ClearRequests();
        mEvents.events.clear();
        mHttp.Enqueue(THttpReply::Make(200, "text/plain", "terms"));
        enterTerms(host(), "/tos.txt");
        ASSERT_TRUE(shownOrFailed());
        ASSERT_EQ(mHttp.RequestCount(), 1u);
        EXPECT_EQ(mHttp.Requests()[0].Header("Content-Type"), ask ? "text/plain" : "");
        manager()->removeListener(&mEvents);
        manager()->removeStateEventHandler(&mStates);
        stop();
    }
}

// A download left behind stops: no idler, no client, and no late failure
// that would move the machine out of the state it is in.
TEST_F(TermsOfServiceTest, LeavingMidDownloadCallsNothingAfterwards) {
    connect();
    mHttp.Enqueue(THttpReply::Silent());
    enterTerms(host(), "/tos.txt");
    ASSERT_TRUE(mHttp.WaitForRequests(1, 10000));
    ASSERT_TRUE(terms()->isDownloading());
    manager()->getStateMachine()->changeState(Vexor::LoginManager::LOGIN_STATE_LOGIN_PROMPT, -1, -1);
    EXPECT_FALSE(terms()->isDownloading()) << "leaving the state stops the download";
    mHttp.Stop();  // the connection closes under the stopped client
    mEvents.events.clear();
    mClock.advance(70000);
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_EQ(loginState(), Vexor::LoginManager::LOGIN_STATE_LOGIN_PROMPT);
    EXPECT_FALSE(mEvents.has(unavailable()));
    EXPECT_FALSE(mEvents.has("tos"));
}

}  // namespace

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/proto/protossl.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "TestPaths.h"
#include "http/CScriptedHttpServer.h"
#include "ssl/SslTestServer.h"

extern char** environ;

namespace {

using vexortest::CScriptedHttpServer;
using vexortest::THttpReply;
using vexortest::THttpRequest;

int32_t HttpResolveExampleToLoopback(const char* name, uint32_t* hostAddr, void*) {
    if (std::strstr(name, "example.test") == nullptr)
        return -1;
    *hostAddr = 0x7F000001u;
    return 0;
}

THttpReply Raw(const std::string& bytes, std::vector<size_t> splits = {}) {
    THttpReply reply;
    reply.mBytes = bytes;
    reply.mSplits = std::move(splits);
    return reply;
}

// A keep-alive response with a Content-Length body.
THttpReply KeptOpen(const std::string& body) {
    THttpReply reply = Raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    reply.mKeepOpen = true;
    return reply;
}

class ProtoHttp : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        SocketLookupSetResolver(HttpResolveExampleToLoopback, nullptr);
        ref_ = ProtoHttpCreate(4096);
        ASSERT_NE(ref_, nullptr);
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override {
        server_.Stop();
        if (ref_ != nullptr)
            ProtoHttpDestroy(ref_);
        SocketDestroy(0);
        SocketLookupSetResolver(nullptr, nullptr);
        NetTickSetSource(nullptr, nullptr);
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
    }

    std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }
    int32_t Done() { return ProtoHttpStatus(ref_, TavvyFourCC("done"), nullptr, 0); }
    int32_t Code() { return ProtoHttpStatus(ref_, TavvyFourCC("code"), nullptr, 0); }

    // Runs the request to its end, gathering the body with ProtoHttpRecvAll.
    // Gives the final RecvAll result.
    int32_t Finish(std::string* body, int32_t size = 8192) {
        std::vector<char> buffer(static_cast<size_t>(size));
        int32_t result = 0;
        tavvytest::RunUntil(
            [&] {
                ProtoHttpUpdate(ref_);
                result = ProtoHttpRecvAll(ref_, buffer.data(), size);
            },
            [&] { return result != 0 || Done() != 0; });
        if (result == 0)
            result = ProtoHttpRecvAll(ref_, buffer.data(), size);
        if (result > 0 && body != nullptr)
            body->assign(buffer.data(), static_cast<size_t>(result));
        return result;
    }

    std::string Get(const std::string& path, int32_t* result = nullptr) {
        EXPECT_EQ(ProtoHttpGet(ref_, Url(path).c_str(), 0), 0);
        std::string body;
        int32_t got = Finish(&body);
        if (result != nullptr)
            *result = got;
        return body;
    }

    tavvytest::CountingAllocator allocator_;
    ProtoHttpRefT* ref_ = nullptr;
    CScriptedHttpServer server_;
};

TEST(ProtoHttpUrl, ParseSplitsSchemeHostPortAndRest) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int32_t port;
        int32_t secure;
        const char* rest;
    } cases[] = {
        {"http://game.example.test:8080/a/b?c=1", "http", "game.example.test", 8080, 0, "/a/b?c=1"},
        {"https://game.example.test/x", "https", "game.example.test", 443, 1, "/x"},
        {"  http://h", "http", "h", 80, 0, ""},
        {"HTTP://h:81/p", "", "HTTP", 80, 0, "//h:81/p"},
        {"//h:0/p", "", "h", 80, 0, "/p"},
        {"http://h:99999/p", "http", "h", 80, 0, "/p"},
        {"h?q", "", "h", 80, 0, "?q"},
    };
    for (const Case& c : cases) {
        char scheme[8];
        char host[256];
        int32_t port = -1;
        int32_t secure = -1;
        const char* rest = ProtoHttpUrlParse(c.url, scheme, sizeof(scheme), host, sizeof(host), &port, &secure);
        EXPECT_STREQ(scheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(secure, c.secure) << c.url;
        EXPECT_STREQ(rest, c.rest) << c.url;
    }
}

TEST(ProtoHttpUrl, EncodeParametersWithinTheBuffer) {
    char buffer[64] = "http://h/q?";
    ProtoHttpUrlEncodeIntParm(buffer, sizeof(buffer), "n=", -42);
    ProtoHttpUrlEncodeStrParm(buffer, sizeof(buffer), "&s=", "a b-c");
    EXPECT_STREQ(buffer, "http://h/q?n=-42&s=a%20b%2Dc");

    // An encoded character that does not fit whole is dropped, plain ones still fit.
    char tight[7] = "";
    ProtoHttpUrlEncodeStrParm(tight, sizeof(tight), "", "abcd ef");
    EXPECT_STREQ(tight, "abcd") << "the space needs three places but only three remain with the terminator";
    char exact[9] = "";
    ProtoHttpUrlEncodeStrParm(exact, sizeof(exact), "", "abcd e");
    EXPECT_STREQ(exact, "abcd%20e");
}

TEST(ProtoHttpHeaders, FieldValuesNamesAndFoldedLines) {
    const char header[] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Long: one\r\n  two\r\n\tthree\r\nSet-Cookie:a=b\r\n";
    char value[64];
    EXPECT_EQ(ProtoHttpGetHeaderValue(nullptr, header, "x-long", value, sizeof(value), nullptr), 0);
    EXPECT_STREQ(value, "onetwothree") << "continuation lines join without their line breaks and leading blanks";
    EXPECT_EQ(ProtoHttpGetHeaderValue(nullptr, header, "X-LONG", nullptr, 0, nullptr), 12);
    EXPECT_EQ(ProtoHttpGetHeaderValue(nullptr, header, "x-long", value, 11, nullptr), -1) << "needs 12 bytes";
    EXPECT_STREQ(value, "");
    EXPECT_EQ(ProtoHttpGetHeaderValue(nullptr, header, "HTTP/1.1 200 OK", value, sizeof(value), nullptr), -1);
    EXPECT_EQ(ProtoHttpGetHeaderValue(nullptr, header, "missing", value, sizeof(value), nullptr), -1);

    std::vector<std::pair<std::string, std::string>> fields;
    char name[32];
    const char* next = header;
    while (ProtoHttpGetNextHeader(nullptr, next, name, sizeof(name), value, sizeof(value), &next) == 0)
        fields.emplace_back(name, value);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>("Content-Type", "text/plain")));
    EXPECT_EQ(fields[1].second, "onetwothree");
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>("Set-Cookie", "a=b")));
}

TEST_F(ProtoHttp, GetSendsTheExactRequestHeader) {
    server_.Enqueue(THttpReply::Make(200, "text/plain", "hello"));
    EXPECT_EQ(Get("/path?x=1"), "hello");
    ASSERT_EQ(server_.RequestCount(), 1u);
    const THttpRequest request = server_.Requests()[0];
    EXPECT_EQ(request.mMethod, "GET");
    EXPECT_EQ(request.mTarget, "/path?x=1");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "127.0.0.1:" + std::to_string(server_.Port())},
        {"Content-Length", "0"},
        {"Connection", "Close"},
        {"User-Agent", "ProtoHttp 1.3/TV 7.7.0.0"},
        {"Accept", "*/*"},
    };
    EXPECT_EQ(request.mHeaders, expected);

    char text[1024];
    ProtoHttpStatus(ref_, TavvyFourCC("rtxt"), text, sizeof(text));
    const std::string line = "GET /path?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.Port()) + "\r\n";
    EXPECT_EQ(std::string(text).substr(0, line.size()), line);
    EXPECT_EQ(std::string(text).substr(std::strlen(text) - 4), "\r\n\r\n");

    // An appended header with its own User-Agent replaces the default one and the Accept line.
    server_.Enqueue(THttpReply::Make(200, "text/plain", "again"));
    ASSERT_EQ(ProtoHttpControl(ref_, TavvyFourCC("apnd"), 0, 0, const_cast<char*>("User-Agent: mine\r\nX-A: 1\r\n")),
              0);
    EXPECT_EQ(Get("/"), "again");
    const THttpRequest second = server_.Requests()[1];
    EXPECT_EQ(second.Header("User-Agent"), "mine");
    EXPECT_EQ(second.Header("X-A"), "1");
    EXPECT_FALSE(second.HasHeader("Accept"));
    EXPECT_FALSE(second.HasHeader("Connection")) << "the keep-alive count became 1 after the first request";
}

TEST_F(ProtoHttp, PostAndPutCarryTheirBodies) {
    server_.Enqueue(THttpReply::Make(201, "text/plain", "made"));
    EXPECT_EQ(ProtoHttpPost(ref_, Url("/p").c_str(), "a=1&b=2", 0, 0), 7) << "a text body of length 0 is measured";
    std::string body;
    EXPECT_EQ(Finish(&body), 4);
    server_.Enqueue(THttpReply::Make(200, "text/plain", "put"));
    const std::string large(6000, 'x');
    const int32_t placed = ProtoHttpPost(ref_, Url("/q").c_str(), large.data(), 6000, 1);
    ASSERT_GT(placed, 0);
    ASSERT_LT(placed, 6000) << "the buffer holds only part of the body";
    int32_t sent = placed;
    tavvytest::RunUntil(
        [&] {
            ProtoHttpUpdate(ref_);
            int32_t count = ProtoHttpSend(ref_, large.data() + sent, 6000 - sent);
            if (count > 0)
                sent += count;
        },
        [&] { return sent == 6000 || Done() != 0; });
    EXPECT_EQ(Finish(&body), 3);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].mMethod, "POST");
    EXPECT_EQ(requests[0].mBody, "a=1&b=2");
    EXPECT_EQ(requests[1].mMethod, "PUT");
    EXPECT_EQ(requests[1].mBody, large);

    // A chunked upload: null data, then chunks and the empty end chunk.
    server_.Enqueue(THttpReply::Make(200, "text/plain", "ok"));
    EXPECT_EQ(ProtoHttpPost(ref_, Url("/c").c_str(), nullptr, 0, 0), 0);
    // A piece counts once the client took all of it: before the connection is
    // up a send takes nothing and answers 0. The end chunk is sent after both
    // pieces went in, so the connection is up and its 0 means it was queued.
    const char* pieces[] = {"first,", "second", ""};
    size_t next = 0;
    size_t offset = 0;
    tavvytest::RunUntil(
        [&] {
            ProtoHttpUpdate(ref_);
            if (next == 3 || ProtoHttpStatus(ref_, TavvyFourCC("done"), nullptr, 0) != 0)
                return;
            const size_t length = std::strlen(pieces[next]);
            const int32_t count =
                ProtoHttpSend(ref_, pieces[next] + offset, static_cast<int32_t>(length - offset));
            if (length == 0 ? count == 0 : count > 0)
                offset += static_cast<size_t>(count);
            else
                return;
            if (offset == length) {
                ++next;
                offset = 0;
            }
        },
        [&] { return next == 3; });
    EXPECT_EQ(Finish(&body), 2);
    ASSERT_TRUE(server_.WaitForRequests(3, 10000));
    EXPECT_EQ(server_.Requests()[2].Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(server_.Requests()[2].mBody, "first,second") << "the chunks in order, decoded";
}

// One request per case against the scripted server: the response bytes and
// what the client must make of them.
TEST_F(ProtoHttp, ResponseCases) {
    struct Case {
        const char* name;
        std::vector<THttpReply> replies;
        int32_t result;  // final RecvAll result: a length or a failure
        int32_t code;
        std::string body;
        size_t requests = 1;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::vector<Case> cases = {
        {"content length", {THttpReply::Make(200, "text/plain", "0123456789")}, 10, 200, "0123456789"},
        {"close delimited", {Raw("HTTP/1.1 200 OK\r\n\r\nuntil the close")}, 15, 200, "until the close"},
        {"http 1.0 length 0 with bytes", {Raw("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nmore")}, 4, 200, "more"},
        {"cut body", {Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234")}, -2, 200, ""},
        {"negative length", {Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc")}, -2, 200, ""},
        {"length past 31 bits",
         {Raw("HTTP/1.1 200 OK\r\nContent-Length: 4294967306\r\n\r\nabc")},
         -2,
         200,
         ""},
        {"length with junk", {Raw("HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc")}, -2, 200, ""},
        {"chunked", {Raw(chunked + "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\n\r\n")}, 12, 200, "hello, world"},
        {"chunked with trailer", {Raw(chunked + "2\r\nab\r\n0\r\nX-T: 1\r\n\r\n")}, 2, 200, "ab"},
        {"chunk size past 31 bits", {Raw(chunked + "100000000\r\nab\r\n0\r\n\r\n")}, -2, 200, ""},
        {"chunk size not hex", {Raw(chunked + "-5\r\nab\r\n0\r\n\r\n")}, -2, 200, ""},
        {"chunked cut before the last chunk", {Raw(chunked + "5\r\nhello\r\n")}, -2, 200, ""},
        {"100 continue first",
         {Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")},
         2,
         200,
         "ok"},
        {"not http", {Raw("SSH-2.0-x\r\n\r\n")}, -2, -1, ""},
        {"closed before any byte", {THttpReply::Drop()}, -2, -1, ""},
        {"404 body", {THttpReply::Make(404, "text/plain", "nope")}, 4, 404, "nope"},
        {"redirect to a path",
         {THttpReply::Redirect(302, "/next"), THttpReply::Make(200, "text/plain", "moved")},
         5,
         200,
         "moved",
         2},
        {"fourth redirection fails",
         {THttpReply::Redirect(301, "/a"), THttpReply::Redirect(302, "/b"), THttpReply::Redirect(303, "/c"),
          THttpReply::Redirect(307, "/d")},
         -2,
         307,
         "",
         4},
        {"redirect without location", {THttpReply::Make(302, "text/plain", "")}, -2, 302, ""},
        {"300 is delivered", {THttpReply::Make(300, "text/plain", "choices")}, 7, 300, "choices"},
    };
    for (Case& c : cases) {
        server_.ClearRequests();
        for (const THttpReply& reply : c.replies)
            server_.Enqueue(reply);
        int32_t result = 0;
        std::string body = Get("/start", &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
        EXPECT_EQ(Code(), c.code) << c.name;
        if (result == PROTOHTTP_RECVFAIL) {
            EXPECT_EQ(Done(), -1) << c.name;
        }
        EXPECT_EQ(server_.RequestCount(), c.requests) << c.name;
        ASSERT_TRUE(server_.WaitForIdle(10000)) << c.name;
    }
}

// A hostile server's framing and Location fields, one request per case from
// /dir/start. A second server stands for another origin: the redirections
// refused must reach neither server again.
TEST_F(ProtoHttp, HostileFramingAndLocations) {
    CScriptedHttpServer other;
    ASSERT_TRUE(other.Start());
    server_.SetHandler([](const THttpRequest&) { return THttpReply::Make(200, "text/plain", "here"); });
    other.SetHandler([](const THttpRequest&) { return THttpReply::Make(200, "text/plain", "there"); });
    const std::string home = "127.0.0.1:" + std::to_string(server_.Port());
    const std::string away = "127.0.0.1:" + std::to_string(other.Port());
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const auto moved = [](const std::string& location) {
        return Raw("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    };
    struct Case {
        const char* name;
        THttpReply reply;
        int32_t result;  // final RecvAll result: a length or a failure
        std::string body;
        std::string homeTarget{};  // the second request's target at home, "" for none
        std::string awayTarget{};  // the request's target at the other server, "" for none
    };
    const Case cases[] = {
        {"body longer than its length", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"), 5, "hello"},
        {"equal lengths twice",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhelloEXTRA"), 5, "hello"},
        {"conflicting lengths",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 10\r\n\r\nhelloEXTRA"), -2, ""},
        {"200-character length",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::string(199, '0') + "5\r\n\r\nhelloEXTRA"), -2, ""},
        {"chunk without its line break", Raw(chunked + "5\r\nhelloXX0\r\n\r\n"), -2, ""},
        {"bare LF in a chunk size line", Raw(chunked + "5;x\ny\r\nhello\r\n0\r\n\r\n"), -2, ""},
        {"bare LF in a field", Raw("HTTP/1.1 200 OK\r\nX-A: a\nContent-Length: 3\r\n\r\nabcdef"), -2, ""},
        {"bare CR in a field", Raw("HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 3\r\n\r\nabc"), -2, ""},
        {"Location with LF", moved("http://" + away + "/x\nX-Injected: 1"), -2, ""},
        {"Location with CR", moved("http://" + away + "/x\rX-Injected: 1"), -2, ""},
        {"Location with a tab", moved("http://" + away + "/x\tX-Injected: 1"), -2, ""},
        {"Location with a blank", moved("http://" + away + "/x HTTP/1.0"), -2, ""},
        {"Location with userinfo", moved("http://" + home + "@" + away + "/x"), -2, ""},
        {"Location with another scheme", moved("ftp://" + away + "/x"), -2, ""},
        {"Location with an encoded line break", moved("http://" + away + "/x%0d%0aX-Injected:%201"), 5, "there", "",
         "/x%0d%0aX-Injected:%201"},
        {"relative path", moved("x?q=1#part"), 4, "here", "/dir/x?q=1"},
        {"dot segments", moved("../y/./x"), 4, "here", "/y/x"},
        {"query only", moved("?page=2"), 4, "here", "/dir/start?page=2"},
        {"scheme-relative", moved("//" + away + "/x"), 5, "there", "", "/x"},
        {"scheme in capitals", moved("HTTP://" + away + "/x"), 5, "there", "", "/x"},
    };
    for (const Case& c : cases) {
        server_.ClearRequests();
        other.ClearRequests();
        server_.Enqueue(c.reply);
        int32_t result = 0;
        const std::string body = Get("/dir/start", &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
        const auto homeRequests = server_.Requests();
        EXPECT_EQ(homeRequests.size(), c.homeTarget.empty() ? 1u : 2u) << c.name;
        if (!c.homeTarget.empty() && homeRequests.size() == 2) {
            EXPECT_EQ(homeRequests[1].mTarget, c.homeTarget) << c.name;
        }
        const auto awayRequests = other.Requests();
        EXPECT_EQ(awayRequests.size(), c.awayTarget.empty() ? 0u : 1u) << c.name << ": the other origin";
        if (!c.awayTarget.empty() && awayRequests.size() == 1) {
            EXPECT_EQ(awayRequests[0].mTarget, c.awayTarget) << c.name;
            EXPECT_FALSE(awayRequests[0].HasHeader("X-Injected")) << c.name;
        }
        ASSERT_TRUE(server_.WaitForIdle(10000)) << c.name;
        ASSERT_TRUE(other.WaitForIdle(10000)) << c.name;
    }
    other.Stop();
}

// Before any request there is no base: only absolute references resolve.
TEST_F(ProtoHttp, LocationWithoutARequestNeedsAnAbsoluteReference) {
    char location[128];
    EXPECT_EQ(ProtoHttpGetHeaderValue(ref_, "HTTP/1.1 302 Found\r\nLocation: x\r\n", "location", location,
                                      sizeof(location), nullptr),
              -1);
    ASSERT_EQ(ProtoHttpGetHeaderValue(ref_, "HTTP/1.1 302 Found\r\nLocation: HTTPS://h/a/../p?q#f \r\n", "Location",
                                      location, sizeof(location), nullptr),
              0);
    EXPECT_STREQ(location, "https://h:443/p?q") << "scheme folded, port made explicit, dots and fragment gone";
}

TEST_F(ProtoHttp, RedirectsChangeMethodOnlyAsAllowed) {
    // A POST answered with 307 is delivered as it is; with 302 it goes on as a GET.
    server_.Enqueue(THttpReply::Redirect(307, "/again"));
    ProtoHttpPost(ref_, Url("/p").c_str(), "x", 1, 0);
    std::string body;
    EXPECT_EQ(Finish(&body), 0) << "an empty body ends at once";
    EXPECT_EQ(Code(), 307);
    server_.Enqueue(THttpReply::Redirect(302, "/next"));
    server_.Enqueue(THttpReply::Make(200, "text/plain", "got"));
    ProtoHttpPost(ref_, Url("/p").c_str(), "x", 1, 0);
    EXPECT_EQ(Finish(&body), 3);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].mMethod, "GET");
    EXPECT_EQ(requests[2].mPath, "/next");
    EXPECT_EQ(requests[2].mBody, "");

    char location[128];
    EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("locn"), location, sizeof(location)), -1)
        << "the final response has no Location";
}

TEST_F(ProtoHttp, RedirectToAnotherOriginDropsCredentials) {
    CScriptedHttpServer other;
    ASSERT_TRUE(other.Start());
    other.Enqueue(THttpReply::Make(200, "text/plain", "there"));
    server_.Enqueue(THttpReply::Redirect(302, "/same"));
    server_.Enqueue(THttpReply::Redirect(302, other.BaseUrl() + "/other"));
    ProtoHttpControl(ref_, TavvyFourCC("apnd"), 0, 0,
                     const_cast<char*>("Cookie: sessionID=secret\r\nX-Keep: yes\r\nAuthorization: Basic eA==\r\n"));
    EXPECT_EQ(Get("/first"), "there");
    const auto local = server_.Requests();
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[1].Header("Cookie"), "sessionID=secret") << "the same origin keeps the credentials";
    ASSERT_EQ(other.RequestCount(), 1u);
    const THttpRequest moved = other.Requests()[0];
    EXPECT_FALSE(moved.HasHeader("Cookie")) << "the cookie must not follow to another port";
    EXPECT_FALSE(moved.HasHeader("Authorization"));
    EXPECT_EQ(moved.Header("X-Keep"), "yes");

    // The caller's next request to its own origin carries them again.
    server_.Enqueue(THttpReply::Make(200, "text/plain", "home"));
    EXPECT_EQ(Get("/home"), "home");
    EXPECT_EQ(server_.Requests()[2].Header("Authorization"), "Basic eA==");
    other.Stop();
}

TEST_F(ProtoHttp, KeepAliveReusesTheConnectionAndRetriesOnceWhenItIsGone) {
    ProtoHttpControl(ref_, TavvyFourCC("keep"), 1, 0, nullptr);
    server_.Enqueue(KeptOpen("one"));
    server_.Enqueue(KeptOpen("two"));
    EXPECT_EQ(Get("/1"), "one");
    EXPECT_EQ(ProtoHttpCheckKeepAlive(ref_, Url("/x").c_str()), 1);
    EXPECT_EQ(ProtoHttpCheckKeepAlive(ref_, "http://127.0.0.1:1/x"), 0) << "another port is another connection";
    EXPECT_EQ(Get("/2"), "two");
    EXPECT_EQ(server_.ConnectionCount(), 1u) << "two requests to one host share a connection";
    EXPECT_FALSE(server_.Requests()[0].HasHeader("Connection"));

    // The server drops the kept connection when the third request arrives:
    // the GET goes out once more on a new connection.
    server_.Enqueue(THttpReply::Drop());
    server_.Enqueue(THttpReply::Make(200, "text/plain", "three"));
    EXPECT_EQ(Get("/3"), "three");
    EXPECT_EQ(server_.ConnectionCount(), 2u);
    EXPECT_EQ(server_.RequestCount(), 4u);

    // A POST is never retried.
    server_.Enqueue(KeptOpen("four"));
    EXPECT_EQ(Get("/4"), "four");
    server_.Enqueue(THttpReply::Drop());
    ProtoHttpPost(ref_, Url("/5").c_str(), "x", 1, 0);
    EXPECT_EQ(Finish(nullptr), -2);
    EXPECT_EQ(server_.RequestCount(), 6u);
}

TEST_F(ProtoHttp, PipelinedRequestsShareOneConnection) {
    ProtoHttpControl(ref_, TavvyFourCC("keep"), 1, 0, nullptr);
    ProtoHttpControl(ref_, TavvyFourCC("pipe"), 1, 0, nullptr);
    server_.Enqueue(KeptOpen("first"));
    server_.Enqueue(KeptOpen("second!"));
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/a").c_str(), 0), 0);
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/b").c_str(), 0), 0);
    EXPECT_EQ(server_.RequestCount(), 0u) << "queued requests wait for the null URL";
    ASSERT_EQ(ProtoHttpGet(ref_, nullptr, 0), 0);
    std::vector<std::string> bodies(1);
    int32_t got = 0;
    int ended = 0;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            ProtoHttpUpdate(ref_);
            char buffer[64];
            got = ProtoHttpRecv(ref_, buffer, 1, sizeof(buffer));
            if (got > 0) {
                bodies.back().append(buffer, static_cast<size_t>(got));
            } else if (got == PROTOHTTP_RECVDONE && ++ended == 1) {
                bodies.emplace_back();
                ProtoHttpControl(ref_, TavvyFourCC("pnxt"), 0, 0, nullptr);
            }
        },
        [&] { return ended == 2 || got == PROTOHTTP_RECVFAIL; }));
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second!"})) << "each body ends at its own length";
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].mPath, "/b");
    EXPECT_EQ(server_.ConnectionCount(), 1u);
    EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("plst"), nullptr, 0), 0);
}

TEST_F(ProtoHttp, KeepZeroClosesAfterTheResponse) {
    server_.Enqueue(KeptOpen("a"));
    EXPECT_EQ(Get("/"), "a");
    EXPECT_TRUE(server_.WaitForIdle(10000)) << "the client closes because it asked for Connection: Close";
    EXPECT_EQ(ProtoHttpCheckKeepAlive(ref_, Url("/").c_str()), 0);
}

TEST_F(ProtoHttp, ChunkedBodySplitAtEveryByte) {
    const std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "4\r\nWiki\r\n6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\n\r\n";
    const std::string expected = "Wikipedia in \r\n\r\nchunks.";
    THttpReply reply = Raw(bytes, std::vector<size_t>(bytes.size(), 1));
    reply.mPaced = true;
    server_.Enqueue(reply);
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
    std::string body;
    int32_t last = 0;
    for (size_t piece = 1; piece <= bytes.size() && last != PROTOHTTP_RECVDONE; ++piece) {
        server_.AllowPieces(piece);
        ASSERT_TRUE(server_.WaitPiecesWritten(piece, 10000));
        ProtoHttpUpdate(ref_);
        char buffer[64];
        do {
            last = ProtoHttpRecv(ref_, buffer, 1, sizeof(buffer));
            if (last > 0)
                body.append(buffer, static_cast<size_t>(last));
        } while (last > 0);
        ASSERT_NE(last, PROTOHTTP_RECVFAIL) << "piece " << piece;
    }
    if (last != PROTOHTTP_RECVDONE)
        tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); last = ProtoHttpRecv(ref_, nullptr, 1, 64); },
                            [&] { return last < 0; });
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    EXPECT_EQ(body, expected);
    EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("body"), nullptr, 0), static_cast<int32_t>(expected.size()));
}

TEST_F(ProtoHttp, ChunkWithoutItsLineBreakComesInHalves) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nE\r\n";
    THttpReply reply = Raw(head + "in \r\n\r\nchunks." + "\r\n0\r\n\r\n", {head.size() + 14});
    reply.mPaced = true;
    server_.Enqueue(reply);
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
    server_.AllowPieces(1);
    ASSERT_TRUE(server_.WaitPiecesWritten(1, 10000));
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); },
                        [&] { return ProtoHttpStatus(ref_, TavvyFourCC("data"), nullptr, 0) >= int32_t(head.size()) + 14; });
    std::vector<int32_t> sizes;
    std::string body;
    char buffer[64];
    for (int32_t got; (got = ProtoHttpRecv(ref_, buffer, 1, sizeof(buffer))) > 0;) {
        sizes.push_back(got);
        body.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{7, 3, 2, 1})) << "halves, keeping the chunk's last byte back";
    server_.AllowPieces(2);
    int32_t got = 0;
    tavvytest::RunUntil([&] {
        ProtoHttpUpdate(ref_);
        got = ProtoHttpRecv(ref_, buffer, 1, sizeof(buffer));
        if (got > 0)
            body.append(buffer, static_cast<size_t>(got));
    }, [&] { return got < 0; });
    EXPECT_EQ(got, PROTOHTTP_RECVDONE);
    EXPECT_EQ(body, "in \r\n\r\nchunks.");
}

TEST_F(ProtoHttp, InformationalHeaderIsReportedOnce) {
    THttpReply reply = Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", {25});
    reply.mPaced = true;
    server_.Enqueue(reply);
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
    server_.AllowPieces(1);
    ASSERT_TRUE(server_.WaitPiecesWritten(1, 10000));
    char text[128];
    int32_t info = 0;
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); },
                        [&] { return (info = ProtoHttpStatus(ref_, TavvyFourCC("info"), text, sizeof(text))) != 0; });
    EXPECT_EQ(info, 100);
    EXPECT_EQ(std::string(text), "HTTP/1.1 100 Continue\r\n");
    EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("info"), nullptr, 0), 0) << "the mark is cleared once queried";
    server_.AllowPieces(2);
    std::string body;
    EXPECT_EQ(Finish(&body), 2);
    EXPECT_EQ(Code(), 200);
}

TEST_F(ProtoHttp, ReceiveLimits) {
    // RecvAll: a buffer two bytes larger than the body holds it, one byte larger does not.
    for (int32_t extra : {2, 1}) {
        server_.Enqueue(THttpReply::Make(200, "text/plain", "abcdef"));
        ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
        std::string body;
        EXPECT_EQ(Finish(&body, 6 + extra), extra == 2 ? 6 : PROTOHTTP_RECVBUFF) << "extra " << extra;
    }

    // Recv with a minimum of 10 while 5 of 15 bytes are in gives 0; the last 5 come at the end.
    THttpReply reply = Raw("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n01234" "56789" "abcde", {44, 5});
    reply.mPaced = true;
    server_.Enqueue(reply);
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
    server_.AllowPieces(1);
    ASSERT_TRUE(server_.WaitPiecesWritten(1, 10000));
    char buffer[32];
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); },
                        [&] { return ProtoHttpStatus(ref_, TavvyFourCC("data"), nullptr, 0) > 0; });
    EXPECT_EQ(ProtoHttpRecv(ref_, buffer, 10, 20), 0) << "5 bytes are fewer than the minimum";
    server_.AllowPieces(2);
    ASSERT_TRUE(server_.WaitPiecesWritten(2, 10000));
    int32_t got = 0;
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); got = ProtoHttpRecv(ref_, buffer, 10, 10); },
                        [&] { return got != 0; });
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "0123456789");
    server_.AllowPieces(3);
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); got = ProtoHttpRecv(ref_, buffer, 10, 10); },
                        [&] { return got != 0; });
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "abcde") << "the end of the body comes below the minimum";
    EXPECT_EQ(ProtoHttpRecv(ref_, buffer, 10, 10), PROTOHTTP_RECVDONE);

    // HEAD: the header only.
    server_.Enqueue(THttpReply::Make(200, "text/plain", ""));
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 1), 0);
    tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); }, [&] { return Done() != 0; });
    EXPECT_EQ(Done(), 1);
    EXPECT_EQ(ProtoHttpRecv(ref_, buffer, 1, 10), PROTOHTTP_RECVHEAD);
    EXPECT_EQ(server_.Requests().back().mMethod, "HEAD");
}

uint32_t HttpManualTick(void* ref) {
    return static_cast<std::atomic<uint32_t>*>(ref)->load();
}

TEST_F(ProtoHttp, NoAnswerWithinTheTimeOutFails) {
    std::atomic<uint32_t> now{0xFFFFF000u};  // the deadline wraps past zero
    NetTickSetSource(HttpManualTick, &now);
    ProtoHttpControl(ref_, TavvyFourCC("time"), 5000, 0, nullptr);
    server_.Enqueue(THttpReply::Silent());
    ASSERT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), 0);
    ASSERT_TRUE(tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); }, [&] { return server_.RequestCount() == 1; }));
    for (int step = 0; step < 100; ++step)
        ProtoHttpUpdate(ref_);
    now += 4999;
    ProtoHttpUpdate(ref_);
    EXPECT_EQ(Done(), 0) << "one millisecond is left";
    now += 1;
    ProtoHttpUpdate(ref_);
    EXPECT_EQ(Done(), -1);
    EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("time"), nullptr, 0), 1);
    EXPECT_TRUE(server_.WaitForIdle(10000)) << "the failed request closes its connection";
}

// A server that sends one byte a second never lets the idle time-out run
// out; the request still ends at its overall deadline.
TEST_F(ProtoHttp, DribblingServerFailsAtTheOverallDeadline) {
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\nX-Padding: " + std::string(20, 'p') + "\r\n\r\n";
    const std::string body(40, 'b');
    THttpReply slowBody = THttpReply::Dribbled(header + body);
    slowBody.mSplits.erase(slowBody.mSplits.begin() + 1, slowBody.mSplits.begin() + static_cast<long>(header.size()));
    slowBody.mSplits[0] = header.size();
    const struct {
        const char* name;
        THttpReply reply;
    } cases[] = {{"slow header", THttpReply::Dribbled(header + body)}, {"slow body", slowBody}};
    std::atomic<uint32_t> now{0xFFFFF000u};  // the deadlines wrap past zero
    NetTickSetSource(HttpManualTick, &now);
    ProtoHttpControl(ref_, TavvyFourCC("time"), 5000, 0, nullptr);
    ProtoHttpControl(ref_, TavvyFourCC("tmax"), 20000, 0, nullptr);
    for (const auto& c : cases) {
        CScriptedHttpServer dribbler;
        ASSERT_TRUE(dribbler.Start()) << c.name;
        dribbler.Enqueue(c.reply);
        const uint32_t start = now;
        ASSERT_EQ(ProtoHttpGet(ref_, (dribbler.BaseUrl() + "/").c_str(), 0), 0);
        ASSERT_TRUE(tavvytest::RunUntil([&] { ProtoHttpUpdate(ref_); },
                                        [&] { return Done() != 0 || dribbler.RequestCount() > 0; }));
        // One piece a second: each arrives well within the idle time-out.
        for (size_t piece = 1; piece <= c.reply.mSplits.size() && Done() == 0; ++piece) {
            dribbler.AllowPieces(piece);
            ASSERT_TRUE(dribbler.WaitPiecesWritten(piece, 10000)) << c.name;
            ProtoHttpUpdate(ref_);
            now += 1000;
            ProtoHttpUpdate(ref_);
        }
        EXPECT_EQ(Done(), -1) << c.name << ": the request must not outlive its deadline";
        EXPECT_EQ(ProtoHttpStatus(ref_, TavvyFourCC("time"), nullptr, 0), 1) << c.name;
        EXPECT_EQ(now - start, 20000u) << c.name << ": it ends at the deadline, not at an idle time-out";
        dribbler.Stop();
    }
}

TEST_F(ProtoHttp, CustomHeaderCallbackCanWriteOrStop) {
    struct Seen {
        int calls = 0;
        int32_t result = 0;
    } seen;
    auto callback = [](ProtoHttpRefT*, char* header, uint32_t space, const char*, uint32_t, void* ref) -> int32_t {
        auto* state = static_cast<Seen*>(ref);
        ++state->calls;
        if (state->result < 0)
            return state->result;
        std::snprintf(header, space, "X-Custom: %d\r\n", state->calls);
        return 0;
    };
    ProtoHttpCallback3(ref_, callback, nullptr, &seen);
    server_.Enqueue(THttpReply::Make(200, "text/plain", "c"));
    EXPECT_EQ(Get("/"), "c");
    EXPECT_EQ(server_.Requests()[0].Header("X-Custom"), "1");
    seen.result = -7;
    EXPECT_EQ(ProtoHttpGet(ref_, Url("/").c_str(), 0), -7) << "a negative callback result stops the request";
    EXPECT_EQ(server_.RequestCount(), 1u);
}

// The SSL 3.0 test server as game.example.test, trusted through the
// built-in authorities, answering the request gathered into `seen` with
// `response` once its header is in.
vexortest::SslServerOptions HttpsServerOptions(const std::string& response, std::string* seen) {
    static const std::string trust = vexortest::WriteBuiltinTrustFile(tavvytest::TempDir());
    EXPECT_EQ(ProtoSSLSetTrustFile(trust.c_str()), 4);
    static const vexortest::TestCert cert = [] {
        vexortest::CertSpec spec;
        spec.subject = {"US", "Oregon", "Portland", "Example Games", {"Online"}, "game.example.test"};
        spec.issuer = &vexortest::BuiltinAuthorities()[2];
        return vexortest::MakeCert(spec);
    }();
    vexortest::SslServerOptions options;
    options.chain = {cert.der, vexortest::BuiltinAuthorities()[2].der};
    options.key = cert.key;
    options.echoCount = 1;  // the request is one record
    options.answer = [response, seen](const std::vector<uint8_t>& record) {
        seen->append(record.begin(), record.end());
        if (seen->find("\r\n\r\n") == std::string::npos)
            return std::vector<uint8_t>();
        return std::vector<uint8_t>(response.begin(), response.end());
    };
    return options;
}

// HTTPS through the SSL 3.0 test server; a redirection to plain http fails.
TEST_F(ProtoHttp, HttpsThroughTheSsl3Server) {
    for (bool redirect : {false, true}) {
        std::string seen;
        const std::string response =
            redirect ? "HTTP/1.1 302 Found\r\nLocation: " + Url("/plain") + "\r\nContent-Length: 0\r\n\r\n"
                     : std::string("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        vexortest::SslTestServer tls(HttpsServerOptions(response, &seen));
        const uint16_t port = tls.Start();
        const std::string url = "https://game.example.test:" + std::to_string(port) + "/s";
        ASSERT_EQ(ProtoHttpGet(ref_, url.c_str(), 0), 0);
        std::string body;
        const int32_t result = Finish(&body);
        const int32_t sslFailure = ProtoHttpStatus(ref_, TavvyFourCC("essl"), nullptr, 0);
        ProtoHttpAbort(ref_);
        EXPECT_TRUE(tls.Finish().handshakeDone) << tls.Finish().error << " client " << sslFailure;
        EXPECT_EQ(seen.substr(0, 6), "GET /s");
        EXPECT_NE(seen.find("Host: game.example.test:" + std::to_string(port) + "\r\n"), std::string::npos);
        if (!redirect) {
            EXPECT_EQ(result, 6);
            EXPECT_EQ(body, "secret");
        } else {
            EXPECT_EQ(result, PROTOHTTP_RECVFAIL) << "https must not be redirected to http";
            EXPECT_EQ(server_.RequestCount(), 0u) << "nothing may reach the plain server";
        }
    }
}

// A body read until the close is whole only when the secure stream ended
// with close_notify.
TEST_F(ProtoHttp, HttpsBodyCutWithoutCloseNotifyFails) {
    const struct {
        vexortest::SslEnding ending;
        int32_t result;
        const char* label;
    } cases[] = {
        {vexortest::SslEnding::CloseNotify, 11, "close_notify"},
        {vexortest::SslEnding::Close, PROTOHTTP_RECVFAIL, "close without close_notify"},
        {vexortest::SslEnding::CutRecord, PROTOHTTP_RECVFAIL, "record cut in half"},
    };
    for (const auto& c : cases) {
        std::string seen;
        vexortest::SslServerOptions options = HttpsServerOptions("HTTP/1.1 200 OK\r\n\r\nsecret body", &seen);
        options.ending = c.ending;
        vexortest::SslTestServer tls(std::move(options));
        const std::string url = "https://game.example.test:" + std::to_string(tls.Start()) + "/s";
        ASSERT_EQ(ProtoHttpGet(ref_, url.c_str(), 0), 0);
        std::string body;
        EXPECT_EQ(Finish(&body), c.result) << c.label;
        if (c.result > 0) {
            EXPECT_EQ(body, "secret body") << c.label;
        }
        ProtoHttpAbort(ref_);
        EXPECT_EQ(tls.Finish().error, "") << c.label;
    }
}

// A response from an independent server: Python's http.server.
TEST_F(ProtoHttp, PythonHttpServer) {
    const std::string folder = tavvytest::TempDir() + "/pyhttp";
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    std::string content;
    for (int line = 0; line < 600; ++line)
        content += "line " + std::to_string(line) + " of the served file\n";
    std::ofstream(folder + "/file.txt") << content;
    const uint16_t port = tavvytest::FreeLoopbackPort();
    const std::string portText = std::to_string(port);
    const char* argv[] = {VDL_PYTHON3, "-m", "http.server", portText.c_str(), "--bind", "127.0.0.1",
                          "--directory", folder.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VDL_PYTHON3, &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool listening = tavvytest::WaitUntil([&] {
        int check = ::socket(AF_INET, SOCK_STREAM, 0);
        bool ok = connect(check, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(check);
        return ok || waitpid(pid, nullptr, WNOHANG) == pid;
    });
    if (listening) {
        const std::string url = "http://127.0.0.1:" + portText + "/file.txt";
        ASSERT_EQ(ProtoHttpGet(ref_, url.c_str(), 0), 0);
        std::string body;
        EXPECT_EQ(Finish(&body, 65536), static_cast<int32_t>(content.size()));
        EXPECT_EQ(body, content);
        EXPECT_EQ(Code(), 200);
        EXPECT_GT(ProtoHttpStatus(ref_, TavvyFourCC("date"), nullptr, 0), 0) << "Last-Modified is read";
        const std::string missing = "http://127.0.0.1:" + portText + "/missing";
        ASSERT_EQ(ProtoHttpGet(ref_, missing.c_str(), 0), 0);
        Finish(&body, 65536);
        EXPECT_EQ(Code(), 404);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(listening) << "python3 -m http.server did not start";
}

}  // namespace

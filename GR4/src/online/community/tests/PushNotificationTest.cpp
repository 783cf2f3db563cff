// Push registration and invitations against the scripted HTTPS server on
// loopback: endpoints by environment, the two bodies (read back as JSON), the
// digest against libcrypto, the answer's result code, requests that overlap
// or cannot go out, and the community module registering after a sign-in.
#include "online/community/PushNotification.h"

#include "online/client/LoginAndAccountCreation.h"
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/client/BundleSettings.h"
#include "online/community/CCommunityGameModule_vexor.h"
#include "online/community/tests/support/VexorTestController.h"
#include "tests/OnlineProbes.h"
#include "multiplayer/CPlayerFriendsList.h"

#include "FrontEndRecorders.h"
#include "telemetry/Telemetry.h"
#include "LoginTestSupport.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_Util.h"
#include "gui/CSettings.h"
#include "http/CScriptedHttpServer.h"
#include "online/FakeAuthentication.h"
#include "sal/platform/CHostSettings.h"
#include "vdltest/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using vdl::GR4::gInvitationGameId;
using vdl::GR4::gInvitationInviter;
using vdl::GR4::IPushNotificationListener;
using vdl::GR4::PushNotification;
using vdl::GR4::PushNotificationProbe;
using vexortest::THttpReply;
using vexortest::THttpRequest;
using nlohmann::json;
using TStr = vdl::gui::CStateManager::TStr;

// The expected text for outcomes that have no message of their own: unlisted result codes,
// malformed answers, requests that could not go out and an invitation dropped because another is
// in flight.
const char* const kSendError = "Error sending invitation";

// The digest computed independently of PushNotification::md5, so the tests compare two
// implementations. The hex is upper case because that is the form the product code returns.
std::string LibcryptoMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminator that snprintf writes. "%02X" keeps a leading zero: the
    // byte 10 becomes "0A", so an MD5 digest of 16 bytes gives 32 characters.
    char byte[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", digest[i]);
        hex += byte;
    }
    return hex;
}

// With exceptions switched off in the last argument, a malformed body becomes a discarded value.
// The comparison in the test then fails and prints the body, instead of an exception ending the
// test.
json Body(const THttpRequest& request) { return json::parse(request.mBody, nullptr, false); }

// A null value removes the key, which is a different case from storing "". The endpoint test
// relies on both, since a missing ServerEnvironment and an empty one are separate rows there.
void SetBundle(const char* key, const char* value) {
    vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
    if (value != nullptr)
        settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, key, value);
    else
        settings.Remove(vdl::sal::CHostSettings::SECTION_BUNDLE, key);
}

class RecordingListener : public IPushNotificationListener {
public:
    // The text is copied into a std::string, so a recorded result does not depend on how long the
    // caller's pointer stays valid.
    void OnPushNotificationResult(EResult result, const char* text) override { results.emplace_back(result, text); }
    // One entry per call, in order of arrival. The tests compare the whole vector, so an outcome
    // reported twice fails as surely as a wrong one.
    std::vector<std::pair<EResult, std::string>> results;
};

// Holds the server's answers until opened (bounded: a forgotten gate lets
// them go after a minute).
class Gate {
public:
    // The flag is set under the same mutex that Wait holds while checking it. A waiter therefore
    // cannot miss the notification between its check and its sleep. The gate never closes again,
    // so later waits return at once.
    void Open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers spurious wake-ups and a gate opened before anyone waits. The return
        // value is ignored: after the time limit the handler simply goes on and answers.
        mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

// The login controller's player replaced by one with `kernovaId` (null: none
// signed in) for the scope; its own record is given back.
class SignedInAs {
public:
    // The member initialiser saves the controller's current pointer before the body replaces it.
    // Scopes may nest: in the registration test `nobody` keeps the pointer to `player`'s user and,
    // being destroyed first, hands it back.
    explicit SignedInAs(const char* kernovaId) : mKept(vdl::GR4::LoginAndAccountCreation::get()->mUser) {
        vdl::GR4::SampleUser::SetText(mUser.mKernovaId, kernovaId);
        vdl::GR4::LoginAndAccountCreation::get()->mUser = &mUser;
    }
    // This body runs before mUser is destroyed, so the controller is not left pointing at a dead
    // object.
    ~SignedInAs() { vdl::GR4::LoginAndAccountCreation::get()->mUser = mKept; }

private:
    vdl::GR4::SampleUser mUser;
    vdl::GR4::SampleUser* mKept;
};

// The process's push object as a fresh one: no request, listener, target or endpoint.
void ResetProcessPush() {
    // The object outlives each test, while the listeners are locals of the test bodies and are
    // gone by tear-down. Its pointer and endpoints have to be cleared here, or the next test would
    // start with them.
    PushNotification& push = vdl::GR4::ThePushNotification();
    push.DropRequests();
    push.mListener = nullptr;
    push.targetKernovaId.clear();
    PushNotificationProbe(push).SetStoreKernovaIdURL("");
    PushNotificationProbe(push).SetSendPushNotificationTemplateURL("");
}

// Runs `frame` until `done` holds, waiting on the connections' sockets
// between frames; false after a minute.
bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all. The limit is looked at only between frames and does not interrupt a frame that blocks.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        frame();
        qxmtx::urlconnections::Wait(10);
    }
    return true;
}

// Drives a push object of its own, mPush, against an HTTPS server whose answers to invitations
// wait at the gate. The mobile id, game id, inviter, CA file and host settings belong to the
// process, so SetUp keeps or replaces them and TearDown puts them back or clears them.
class PushNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Held as a string copy, because the next calls replace the id this pointer reads from.
        mKeptMobileId = vdl::GR4::GetQXMobileUId();
        mKeptGameId = gInvitationGameId;
        std::memcpy(mKeptInviter, gInvitationInviter, sizeof gInvitationInviter);
        // This id comes back in three places: "myQXMUserID" of a registration, "uid" of an
        // invitation, and the middle of the text behind the verification code.
        vdl::GR4::OnNewQXMobileUId("QX-77");
        // Has to come before the certificate and the base URL are read below. The argument asks
        // for TLS, which the registration test confirms on the request it receives.
        ASSERT_TRUE(mServer.Start(true));
        const std::string caFile = mFolder.File("ca.pem");
        FILE* file = std::fopen(caFile.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(mServer.CertificatePem().data(), 1, mServer.CertificatePem().size(), file);
        // Closing flushes the certificate to disk before the client is told to read the file.
        std::fclose(file);
        // Makes the client accept this server's certificate. The second server in
        // InvitationsThatCannotGoOutReportAnError is not covered by the file, and its connection
        // is refused for that reason.
        qxmtx::host::SetCaFile(caFile);
        // The handler captures a shared copy, not the fixture, so the gate stays alive for as long
        // as the handler can still be waiting on it.
        std::shared_ptr<Gate> gate = mGate;
        // Invitations are held at the gate and answered with the result code of their "targetUserId".
        mServer.SetHandler([gate](const THttpRequest& request) {
            // Registrations are answered without waiting. That lets one finish while an invitation
            // is still held, as RegistrationDuringAnInvitation needs.
            if (request.mPath != "/push")
                return THttpReply::Json("{\"resultCode\":0,\"status\":\"stored\"}");
            gate->Wait();
            const json body = json::parse(request.mBody, nullptr, false);
            // The checks run in this order because a discarded or non-object body must not be
            // indexed. Anything without a string "targetUserId" counts as an empty target and is
            // answered with code 0.
            const std::string target = body.is_object() && body.contains("targetUserId") &&
                                               body["targetUserId"].is_string()
                                           ? body["targetUserId"].get<std::string>()
                                           : std::string();
            // A test picks its outcome through the target: "404" gets -51001, "1001" gets -51005,
            // and any other, such as "555", gets 0.
            const char* code = target == "404" ? "-51001" : target == "1001" ? "-51005" : "0";
            return THttpReply::Json(std::string("{\"resultCode\":") + code + "}");
        });
        SetBundle("ServerEnvironment", "dev");
        SetBundle("VexorKernovaIdURL_dev", (mServer.BaseUrl() + "/kernova").c_str());
        SetBundle("VexorSendPushNotificationURL_dev", (mServer.BaseUrl() + "/push").c_str());
        SetBundle("CFBundleIdentifier", vdl::GR4::kBundleIdPhone);
        SetBundle("VexorSellId_NAJP", "77");
        // Reads the bundle keys set above, so it must follow them. Changing a key later has no
        // effect on mPush until this is called again.
        mPush.setSolvaneURLs();
        gInvitationGameId = 1234;
        std::snprintf(gInvitationInviter, sizeof gInvitationInviter, "%s", "Vandrel");
    }
    void TearDown() override {
        // Opened first, since a handler may still be blocked at the gate and would otherwise stay
        // there for up to a minute while the server is being stopped.
        mGate->Open();
        mPush.DropRequests();
        // SecondInvitationWhileOneIsInFlight works on the process's object instead of mPush, so
        // both are cleaned up whichever one the test used.
        ResetProcessPush();
        mServer.Stop();
        qxmtx::host::SetCaFile("");
        // The SetBundle calls in SetUp and in the test bodies have no undo of their own; this one
        // call covers them.
        vdl::sal::CHostSettings::Get().Clear();
        vdl::GR4::OnNewQXMobileUId(mKeptMobileId.c_str());
        gInvitationGameId = mKeptGameId;
        std::memcpy(gInvitationInviter, mKeptInviter, sizeof gInvitationInviter);
    }
    // Advances mPush alone. A test that uses the process's object calls FramesUntil with
    // UpdatePushNotification instead.
    bool UpdateUntil(const std::function<bool()>& done) {
        return FramesUntil([this] { mPush.Update(); }, done);
    }
    // The send takes no arguments and works from these two members, so they are set first. The
    // listener is kept as a plain pointer and must live until the outcome has been reported.
    void Invite(const char* target, RecordingListener* listener) {
        mPush.targetKernovaId = target;
        mPush.mListener = listener;
        mPush.sendPushNotificationTemplate();
    }
    // Returns copies in order of arrival, so index 1 is the second request to that path whatever
    // went to other paths in between.
    std::vector<THttpRequest> RequestsTo(const std::string& path) const {
        std::vector<THttpRequest> found;
        for (const THttpRequest& request : mServer.Requests())
            if (request.mPath == path)
                found.push_back(request);
        return found;
    }

    // Invitations log their telemetry event here, not in the news module.
    gr4test::TelemetryScope mTelemetry;
    vdltest::TempDir mFolder;
    vexortest::CScriptedHttpServer mServer;
    // Each test gets a new fixture and with it a closed gate. Tests that want an immediate answer
    // open it before they invite.
    std::shared_ptr<Gate> mGate = std::make_shared<Gate>();
    PushNotification mPush;
    std::string mKeptMobileId;
    int32_t mKeptGameId = 0;
    // Sized from the global buffer itself, so the two memcpy calls move the whole text whatever
    // its length.
    char mKeptInviter[sizeof gInvitationInviter] = {};
};

// Each environment gets a host of its own, so the URL that results shows which key was read.
// Matching is exact: "Stage" and "qa" fall back to live without a warning, while an empty or
// missing name falls back to live with one.
TEST_F(PushNotificationTest, EndpointsFollowTheServerEnvironment) {
    for (const char* name : {"dev", "int", "stage", "live"}) {
        SetBundle(("VexorKernovaIdURL_" + std::string(name)).c_str(), ("https://" + std::string(name) + ".example.test/id").c_str());
        SetBundle(("VexorSendPushNotificationURL_" + std::string(name)).c_str(),
                  ("https://" + std::string(name) + ".example.test/push").c_str());
    }
    struct TCase {
        const char* environment;  // null: no key
        const char* chosen;
        bool warned;
    };
    const TCase cases[] = {
        {"dev", "dev", false},     {"int", "int", false},  {"stage", "stage", false}, {"live", "live", false},
        {"Stage", "live", false},  {"qa", "live", false},  {"", "live", true},        {nullptr, "live", true},
    };
    for (const TCase& test : cases) {
        SetBundle("ServerEnvironment", test.environment);
        // Capturing starts right before the call, so the warning searched for below can only come
        // from this row.
        testing::internal::CaptureStdout();
        mPush.setSolvaneURLs();
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string label = test.environment != nullptr ? test.environment : "(none)";
        const std::string host = "https://" + std::string(test.chosen) + ".example.test";
        EXPECT_EQ(PushNotificationProbe(mPush).StoreKernovaIdURL(), host + "/id") << label;
        EXPECT_EQ(PushNotificationProbe(mPush).SendPushNotificationTemplateURL(), host + "/push") << label;
        // The log names the environment as configured, even after a fallback. For "qa" it reads
        // "Using qa Solvane environment" above the two live URLs; an empty or missing name is
        // shown as "live".
        const std::string shown = test.environment != nullptr && *test.environment != 0 ? test.environment : "live";
        EXPECT_EQ(std::string(vdl::GR4::VexorTestController::lastLogLine()),
                  "Using " + shown + " Solvane environment, URLs are:\n" + host + "/id\n" + host + "/push")
            << label;
        EXPECT_EQ(printed.find("WARNING: ServerEnvironment is not specified in the info.plist file. SDK is connecting "
                               "to live server.") != std::string::npos,
                  test.warned)
            << label;
    }
    SetBundle("ServerEnvironment", "dev");
    // The endpoint must keep the user information and the query, because the request needs them.
    // Only the logged form loses "user:pw@" and "?key=k3y".
    SetBundle("VexorKernovaIdURL_dev", "https://user:pw@dev.example.test/id?key=k3y");
    mPush.setSolvaneURLs();
    EXPECT_EQ(PushNotificationProbe(mPush).StoreKernovaIdURL(), "https://user:pw@dev.example.test/id?key=k3y");
    EXPECT_EQ(std::string(vdl::GR4::VexorTestController::lastLogLine()),
              "Using dev Solvane environment, URLs are:\nhttps://dev.example.test/id\nhttps://dev.example.test/push")
        << "no query or user information in the log";

    // The "int" URLs were set in the loop above, and just the identity one is removed. The
    // endpoint must then become empty and not keep the dev URL from the previous call.
    SetBundle("ServerEnvironment", "int");
    SetBundle("VexorKernovaIdURL_int", nullptr);
    mPush.setSolvaneURLs();
    EXPECT_EQ(PushNotificationProbe(mPush).StoreKernovaIdURL(), "") << "a missing key leaves the endpoint empty";
}

// The percent sign passes through so that text already escaped is not escaped twice: "%20" stays
// "%20" and does not become "%2520". Carriage return and line feed are escaped, so a URL cannot
// begin a new header line, and a non-ASCII character is escaped byte by byte.
TEST_F(PushNotificationTest, UrlTextIsEscapedButKeepsPercentAndReservedCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.example.test/a/b?x=1&y=%20#f", "https://h.example.test/a/b?x=1&y=%20#f"},
        {"https://h.example.test/a b", "https://h.example.test/a%20b"},
        {"https://h.example.test/\r\nHost: evil", "https://h.example.test/%0D%0AHost:%20evil"},
        {"https://h.example.test/<\"{|}\\^`>", "https://h.example.test/%3C%22%7B%7C%7D%5C%5E%60%3E"},
        {"https://h.example.test/\xC3\xA9\x7F", "https://h.example.test/%C3%A9%7F"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(qxmtx::EscapeUrlText(test.first), test.second) << test.first;
}

TEST_F(PushNotificationTest, RegistrationSendsTheIdentityLink) {
    // The id is 2^32 + 1, one that does not fit in 32 bits. The body must carry it as text, digit
    // for digit.
    SignedInAs player("4294967297");
    mPush.registerKernovaId();
    // The request counts as in flight as soon as the call returns; the updates that follow carry
    // it to its end.
    ASSERT_TRUE(mPush.registrationInFlight());
    ASSERT_TRUE(UpdateUntil([&] { return !mPush.registrationInFlight(); }));
    const std::vector<THttpRequest> requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mMethod, "POST");
    EXPECT_EQ(requests[0].mPath, "/kernova");
    EXPECT_TRUE(requests[0].mTls) << "over HTTPS with the certificate checked";
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(Body(requests[0]), json({{"myQXMUserID", "QX-77"}, {"myKernovaID", "4294967297"}})) << requests[0].mBody;
    EXPECT_EQ(mPush.action(), 0) << "a registration is no invitation";
    EXPECT_EQ(std::string(vdl::GR4::VexorTestController::lastLogLine()), "Result: {\"resultCode\":0,\"status\":\"stored\"}");

    // Declared while `player` is still in scope, so it replaces that user for the rest of the
    // test. With a null id the call must return without starting a request.
    SignedInAs nobody(nullptr);
    mPush.registerKernovaId();
    EXPECT_FALSE(mPush.registrationInFlight()) << "no player signed in: nothing to link";
}

TEST_F(PushNotificationTest, OverlongMobileIdIsIgnored) {
    // 63 characters and the terminator fill 64 bytes exactly. One more character makes the whole
    // id be refused, not cut short, so the previous one is still there afterwards.
    const std::string longest(63, 'm');
    vdl::GR4::OnNewQXMobileUId(longest.c_str());
    vdl::GR4::OnNewQXMobileUId((longest + "n").c_str());
    EXPECT_EQ(std::string(vdl::GR4::GetQXMobileUId()), longest) << "64 bytes do not fit: the kept id stays";
    SignedInAs player("42");
    mPush.registerKernovaId();
    ASSERT_TRUE(UpdateUntil([&] { return !mPush.registrationInFlight(); }));
    ASSERT_EQ(mServer.RequestCount(), 1u);
    EXPECT_EQ(Body(mServer.Requests()[0])["myQXMUserID"], longest) << "the telemetry module's id is the one sent";
}

TEST_F(PushNotificationTest, DigestMatchesLibcrypto) {
    // The explicit length 10 keeps the zero byte and the text after it, where a plain C string
    // would stop at "nul". The lengths added below sit where MD5 padding changes: 55 bytes plus
    // one marker byte and eight length bytes fill one 64-byte block, while 56 need a second. 119
    // and 120 do the same between two and three blocks.
    std::vector<std::string> texts = {"", "a", "abc", "message digest", "77QX-77555", "\xC3\xA9t\xC3\xA9",
                                      std::string("nul\0inside", 10)};
    // Lengths around the 56- and 64-byte block boundaries, and several blocks.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u})
        texts.push_back(std::string(length, char('a' + length % 26)));
    for (const std::string& text : texts)
        EXPECT_EQ(PushNotification::md5(text), LibcryptoMd5(text)) << text.size() << " bytes";
    EXPECT_EQ(PushNotification::md5("abc"), "900150983CD24FB0D6963F7D28E17F72") << "RFC 1321, upper-case hex";
}

TEST_F(PushNotificationTest, InvitationBodyAndDigest) {
    // Without this the server would hold the answer and the wait below would last until the gate's
    // time limit.
    mGate->Open();
    RecordingListener listener;
    Invite("555", &listener);
    EXPECT_EQ(mPush.requestState(), 1);
    // Checked before any update has run, so the event belongs to the sending and does not depend
    // on the answer.
    EXPECT_EQ(gr4test::Telemetry().events, (std::vector<gr4test::TLoggedEvent>{gr4test::Logged(50011)}));
    ASSERT_TRUE(UpdateUntil([&] { return !listener.results.empty(); }));
    EXPECT_EQ(listener.results,
              (std::vector<std::pair<IPushNotificationListener::EResult, std::string>>{
                  {IPushNotificationListener::RESULT_OK, "Inivitation Sent"}}));
    EXPECT_EQ(mPush.requestState(), 0);
    EXPECT_EQ(mPush.action(), 0);

    const std::vector<THttpRequest> sent = RequestsTo("/push");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    // The verification code is the digest of sell id, mobile id and target joined without
    // separators: "77", "QX-77" and "555" give "77QX-77555". The custom value is the game id, a
    // tab and the inviter, and the numbers travel as strings.
    const json expected = {{"uid", "QX-77"},
                           {"sellId", "77"},
                           {"language", "en"},
                           {"templateId", "1"},
                           {"targetUserId", "555"},
                           {"targetUserNamespace", "KernovaID"},
                           {"verificationCode", LibcryptoMd5("77QX-77555")},
                           {"customMessages", {{"name", "gameId"}, {"value", "1234\tVandrel"}}}};
    EXPECT_EQ(Body(sent[0]), expected) << sent[0].mBody;

    // Texts that JSON must escape stay intact: quotes, a backslash, a line break.
    std::snprintf(gInvitationInviter, sizeof gInvitationInviter, "%s", "Va\"nd\\rel\n");
    // Target "1001" makes the server answer -51005. The same listener is reused, so the wait is
    // for a second entry, not for a non-empty list.
    Invite("1001", &listener);
    ASSERT_TRUE(UpdateUntil([&] { return listener.results.size() == 2; }));
    EXPECT_EQ(listener.results[1].second, "User hasn't played the App yet");
    // The parsed value is compared, not the raw bytes, so the check holds for any valid escaping
    // the sender chooses.
    EXPECT_EQ(Body(RequestsTo("/push").at(1))["customMessages"]["value"], "1234\tVa\"nd\\rel\n");
}

// A code counts only as an integer in the top-level object of a complete JSON text. Strings,
// fractions, exponents, null, arrays, nested objects, repeated keys and trailing text all end in
// the general error.
TEST_F(PushNotificationTest, ResultCodesReadAsIntegers) {
    const IPushNotificationListener::EResult ok = IPushNotificationListener::RESULT_OK;
    const IPushNotificationListener::EResult error = IPushNotificationListener::RESULT_ERROR;
    struct TCase {
        const char* answer;
        IPushNotificationListener::EResult result;
        const char* text;
    };
    // Several rows would fool a search by prefix: -40001 begins like -4, -30001 like -3000 and
    // -510011 like -51001. The value 18446744073709551616 is 2^64, one more than an unsigned
    // 64-bit integer holds, so it must not wrap round to 0 and pass as success.
    const TCase cases[] = {
        {"{\"resultCode\":0}", ok, "Inivitation Sent"},
        {"{ \"status\": \"sent\", \"resultCode\" : 0 }", ok, "Inivitation Sent"},
        {"{\"resultCode\":-51001}", error, "Error, user not found"},
        {"{\"resultCode\":-51005}", error, "User hasn't played the App yet"},
        {"{\"resultCode\":-3000}", error, "Invalid uid"},
        {"{\"resultCode\":-4}", error, "User not found"},
        {"{\"resultCode\":-40001}", error, kSendError},
        {"{\"resultCode\":-30001}", error, kSendError},
        {"{\"resultCode\":-510011}", error, kSendError},
        {"{\"resultCode\":\"0\"}", error, kSendError},
        {"{\"resultCode\":0.0}", error, kSendError},
        {"{\"resultCode\":0e0}", error, kSendError},
        {"{\"resultCode\":null}", error, kSendError},
        {"{\"resultCode\":[0]}", error, kSendError},
        {"{\"resultCode\":18446744073709551616}", error, kSendError},
        {"{\"resultCode\":0,\"resultCode\":-4}", error, kSendError},
        {"{\"inner\":{\"resultCode\":0}}", error, kSendError},
        {"{\"note\":\"\\\"resultCode\\\":0\"}", error, kSendError},
        {"[{\"resultCode\":0}]", error, kSendError},
        {"\"resultCode\":0", error, kSendError},
        {"{\"resultCode\":0", error, kSendError},
        {"{\"resultCode\":0} trailing", error, kSendError},
        {"<html>\"resultCode\":0</html>", error, kSendError},
        {"", error, kSendError},
    };
    for (const TCase& test : cases) {
        const vdl::GR4::TPushAnswer answer = vdl::GR4::ReadPushAnswer(test.answer);
        EXPECT_EQ(answer.result, test.result) << test.answer;
        EXPECT_STREQ(answer.text, test.text) << test.answer;
    }
    // The text is well formed and its code is 0, yet it must be refused. A reader that recursed
    // once per level would need 100000 stack frames here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_STREQ(vdl::GR4::ReadPushAnswer("{\"a\":" + deep + ",\"resultCode\":0}").text, kSendError)
        << "deep nesting is no answer";
}

TEST_F(PushNotificationTest, RegistrationDuringAnInvitation) {
    SignedInAs player("4294967297");
    RecordingListener listener;
    // The gate is still closed, so this invitation stays unanswered while the registration below
    // runs from start to end.
    Invite("1001", &listener);
    ASSERT_TRUE(UpdateUntil([&] { return RequestsTo("/push").size() == 1; })) << "the invitation is held at the server";
    mPush.registerKernovaId();
    ASSERT_TRUE(UpdateUntil([&] { return !mPush.registrationInFlight(); }));
    ASSERT_EQ(RequestsTo("/kernova").size(), 1u);
    // Extra frames after the registration has ended, so that an answer handed to the wrong request
    // would have time to reach the listener.
    for (int frame = 0; frame < 10; ++frame)
        mPush.Update();
    EXPECT_TRUE(listener.results.empty()) << "the registration's answer (code 0) is not the invitation's";
    EXPECT_EQ(mPush.requestState(), 1) << "the invitation is still in flight";
    // Now the invitation gets its own answer, -51005 for "1001". Its text differs from that of
    // code 0, which shows the two answers were not mixed up.
    mGate->Open();
    ASSERT_TRUE(UpdateUntil([&] { return !listener.results.empty(); }));
    EXPECT_EQ(listener.results,
              (std::vector<std::pair<IPushNotificationListener::EResult, std::string>>{
                  {IPushNotificationListener::RESULT_ERROR, "User hasn't played the App yet"}}));
}

// Covers both ways of failing: a URL that is refused before anything is sent, and a connection
// that breaks later. Either way the listener hears of it exactly once, from an update.
TEST_F(PushNotificationTest, InvitationsThatCannotGoOutReportAnError) {
    mGate->Open();
    mServer.SetRoute("/drop", THttpReply::Drop());
    // A second HTTPS server with a certificate that the CA file from SetUp does not contain.
    vexortest::CScriptedHttpServer untrusted;
    ASSERT_TRUE(untrusted.Start(true));
    struct TCase {
        const char* label;
        std::string url;
        bool failsAtOnce;
    };
    const TCase cases[] = {
        {"no URL", "", true},
        {"not http", "ftp://127.0.0.1:" + std::to_string(mServer.Port()) + "/push", true},
        {"closed without an answer", mServer.BaseUrl() + "/drop", false},
        {"certificate not trusted", untrusted.BaseUrl() + "/push", false},
    };
    for (const TCase& test : cases) {
        RecordingListener listener;
        PushNotificationProbe(mPush).SetSendPushNotificationTemplateURL(test.url);
        Invite("555", &listener);
        if (test.failsAtOnce) {
            // Nothing is in flight, but the outcome is kept as a pending action. The listener is
            // not called from inside the send; the next update delivers the error and sets the
            // action back to 0.
            EXPECT_EQ(mPush.requestState(), 0) << test.label;
            EXPECT_EQ(mPush.action(), 1) << test.label << ": the failure waits for the next frame";
            mPush.Update();
        } else {
            ASSERT_TRUE(UpdateUntil([&] { return !listener.results.empty(); })) << test.label;
        }
        // Further frames must not repeat the report, which is why the whole list is compared with
        // a single entry below.
        for (int frame = 0; frame < 5; ++frame)
            mPush.Update();
        EXPECT_EQ(listener.results,
                  (std::vector<std::pair<IPushNotificationListener::EResult, std::string>>{
                      {IPushNotificationListener::RESULT_ERROR, kSendError}}))
            << test.label << ": reported once";
        EXPECT_EQ(mPush.action(), 0) << test.label;
    }
    // The connection ends at the certificate check, so the server must not have seen a request,
    // let alone its body.
    EXPECT_EQ(untrusted.RequestCount(), 0u) << "nothing goes over an unverified connection";

    // The same push object has now failed four times in a row; a normal invitation must still go
    // through it.
    RecordingListener listener;
    PushNotificationProbe(mPush).SetSendPushNotificationTemplateURL(mServer.BaseUrl() + "/push");
    Invite("555", &listener);
    ASSERT_TRUE(UpdateUntil([&] { return !listener.results.empty(); }));
    EXPECT_EQ(listener.results[0].second, "Inivitation Sent") << "the next invitation goes out";
    untrusted.Stop();
}

TEST_F(PushNotificationTest, SecondInvitationWhileOneIsInFlight) {
    // SetUp gave its endpoints to mPush only. The process's object, which the free functions below
    // use, gets them from this call.
    vdl::GR4::InitPushNotifications();
    RecordingListener first;
    RecordingListener second;
    vdl::GR4::SendPushNotification("404", &first);
    // The first invitation is still open, so this one is dropped, not queued. The error must go to
    // `second`, although `first` is the listener of the request in flight.
    vdl::GR4::SendPushNotification("555", &second);
    vdl::GR4::UpdatePushNotification();
    EXPECT_EQ(second.results,
              (std::vector<std::pair<IPushNotificationListener::EResult, std::string>>{
                  {IPushNotificationListener::RESULT_ERROR, kSendError}}))
        << "the dropped invitation is reported to its own caller";
    EXPECT_TRUE(first.results.empty());
    EXPECT_EQ(vdl::GR4::ThePushNotification().requestState(), 1);
    mGate->Open();
    ASSERT_TRUE(FramesUntil([] { vdl::GR4::UpdatePushNotification(); }, [&] { return !first.results.empty(); }));
    EXPECT_EQ(first.results,
              (std::vector<std::pair<IPushNotificationListener::EResult, std::string>>{
                  {IPushNotificationListener::RESULT_ERROR, "Error, user not found"}}));
    // Still one entry after the first answer arrived: that answer did not reach the second caller
    // as well.
    EXPECT_EQ(second.results.size(), 1u);
    const std::vector<THttpRequest> sent = RequestsTo("/push");
    ASSERT_EQ(sent.size(), 1u) << "only the first went out";
    EXPECT_EQ(Body(sent[0])["targetUserId"], "404");
}

// The community module over the fake online server: signing in registers the
// identity link with the push back end.
class CommunityPushTest : public ::testing::Test, public vdl::GR4::test::OnlineLayerFixture {
protected:
    void SetUp() override {
        // The login controller is shared by the process, so a player left by an earlier test must
        // not count as signed in here.
        vdl::GR4::LoginAndAccountCreation::get()->reset();
        // Installed before the module exists, so that it is in place when the module opens its
        // first connection; TearDown removes it again after the module has ended.
        vdl::GR4::VexorCore::setParameterHook(&vdl::GR4::test::PlainLoopback);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "correct horse battery"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        // Plain HTTP this time, so no CA file is needed; the certificate checks belong to the
        // other fixture.
        ASSERT_TRUE(mHttp.Start(false));
        SetBundle("ServerEnvironment", "stage");
        SetBundle("VexorKernovaIdURL_stage", (mHttp.BaseUrl() + "/kernova").c_str());
        mHttp.SetRoute("/kernova", THttpReply::Json("{\"resultCode\":0}"));
        vdl::GR4::CCommunityGameModule_vexor::TCreateInfo info;
        info.stateManager = &mStates;
        info.settings = &mSettings;
        mModule = vdl::GR4::CCommunityGameModule_vexor::Create(info);
    }
    void TearDown() override {
        // Null when SetUp stopped at a failed assertion, or when a test has ended the module
        // itself and cleared the pointer. End must not be called on it then.
        if (mModule != nullptr)
            mModule->End();
        vdl::GR4::VexorCore::setParameterHook(nullptr);
        vdl::GR4::LoginAndAccountCreation::get()->reset();
        ResetProcessPush();
        mHttp.Stop();
    }
    // The servers and the module all see the same time, and the clock moves on only at the end.
    // The push server is not pumped here: it answers in real time, so waits for it go through
    // FramesUntil, while waits for the online server use PassUntil.
    void Frame() {
        mRedirector.pump(mClock.now());
        mServer.pump(mClock.now());
        mModule->Update(mClock.now());
        mClock.advance(16);
    }
    // The login is triggered only once the module reports its connection. A failed assertion in
    // here leaves just this helper, so the test body would still carry on.
    void SignIn() {
        mModule->OnEnter();
        ASSERT_TRUE(VexorTest::PassUntil([this] { Frame(); }, [&] { return Raised("CommunityModule_Connected"); }, 20000));
        mSettings.SetString(TStr("LoginEmail"), "player@example.test");
        mSettings.SetString(TStr("LoginPassword"), "correct horse battery");
        mStates.SetState(TStr("DoLogin"));
        ASSERT_TRUE(VexorTest::PassUntil([this] { Frame(); }, [&] { return Raised("DoLogin_done"); }, 20000));
    }
    // Searches everything raised since the start of the record, so an action from an earlier step
    // still counts. A test that expects repeats has to count them or clear the record first.
    bool Raised(const std::string& action) const {
        for (const std::string& each : mStates.actions)
            if (each == action)
                return true;
        return false;
    }

    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    vexortest::CScriptedHttpServer mHttp;
    vdl::GR4::test::RecordingStates mStates;
    vdl::gui::CSettings mSettings{TStr("option")};
    vdl::GR4::CCommunityGameModule_vexor* mModule = nullptr;
};

TEST_F(CommunityPushTest, SignInRegistersTheIdentityForInvitations) {
    mModule->OnEnter();
    // Read straight after entering, before any frame has run, so the endpoints do not depend on
    // the connection being up.
    EXPECT_EQ(PushNotificationProbe(vdl::GR4::ThePushNotification()).StoreKernovaIdURL(), mHttp.BaseUrl() + "/kernova")
        << "entering takes the environment's endpoints";
    ASSERT_TRUE(VexorTest::PassUntil([this] { Frame(); }, [&] { return Raised("CommunityModule_Connected"); }, 20000));
    EXPECT_EQ(mHttp.RequestCount(), 0u) << "nothing before the sign-in";
    mSettings.SetString(TStr("LoginEmail"), "player@example.test");
    mSettings.SetString(TStr("LoginPassword"), "correct horse battery");
    mStates.SetState(TStr("DoLogin"));
    ASSERT_TRUE(VexorTest::PassUntil([this] { Frame(); }, [&] { return Raised("DoLogin_done"); }, 20000));
    // Tested before any further frame, so the request must have been started no later than the one
    // that raised "DoLogin_done".
    EXPECT_TRUE(vdl::GR4::ThePushNotification().registrationInFlight()) << "registered with the sign-in";
    // The module's frame drives the request.
    ASSERT_TRUE(FramesUntil([this] { Frame(); }, [&] { return !vdl::GR4::ThePushNotification().registrationInFlight(); }));
    const std::vector<THttpRequest> requests = mHttp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const char* kernovaId = vdl::GR4::VexorController::getLoggedInUser()->mKernovaId;
    // Stops the test here, because the JSON below cannot be built from a null text.
    ASSERT_NE(kernovaId, nullptr);
    EXPECT_EQ(Body(requests[0]), json({{"myQXMUserID", vdl::GR4::GetQXMobileUId()}, {"myKernovaID", kernovaId}}));
}

TEST_F(CommunityPushTest, EndingTheModuleDropsAnOpenRequest) {
    // Replaces the route from SetUp with one that takes the request and never answers.
    mHttp.SetRoute("/kernova", THttpReply::Silent());
    SignIn();
    // Waiting until the server has the request means the module ends with a connection really
    // open, not with one still being set up.
    ASSERT_TRUE(FramesUntil([this] { Frame(); }, [&] { return mHttp.RequestCount() == 1; }));
    ASSERT_TRUE(vdl::GR4::ThePushNotification().registrationInFlight()) << "the back end never answers";
    mModule->End();
    // Tells TearDown that the module has already ended.
    mModule = nullptr;
    EXPECT_FALSE(vdl::GR4::ThePushNotification().registrationInFlight());
    EXPECT_TRUE(mHttp.WaitForIdle(60000)) << "the connection is closed";
}

// Three friends selected: one invitation per trigger, to each in grid
// order, each outcome raised; then "NoMoreNotifications". The inviter is
// the persona.
TEST_F(CommunityPushTest, SelectedFriendsAreInvitedOneAtATime) {
    // Set before SignIn, because entering the module is what reads the endpoints. SetUp leaves the
    // invitation URL out, as the other tests do not invite.
    SetBundle("VexorSendPushNotificationURL_stage", (mHttp.BaseUrl() + "/push").c_str());
    SetBundle("CFBundleIdentifier", vdl::GR4::kBundleIdPhone);
    SetBundle("VexorSellId_NAJP", "77");
    mHttp.SetRoute("/push", THttpReply::Json("{\"resultCode\":0}"));
    SignIn();
    // The registration is finished first, so the frames below deal with invitations alone.
    ASSERT_TRUE(FramesUntil([this] { Frame(); }, [&] { return !vdl::GR4::ThePushNotification().registrationInFlight(); }));
    vdl::GR4::CPlayerFriendsList* friends = vdl::GR4::CCommunityGameModule_vexorProbe(*mModule).FriendsList();
    ASSERT_NE(friends, nullptr);
    using TName = vdl::GR4::CPlayerFriendsList::TStr;
    // The third value is the id an invitation is addressed to; the targets expected at the end are
    // these three in this order.
    friends->Add(TName("Oska"), 11, TName("k11"));
    friends->Add(TName("Bren"), 12, TName("k12"));
    friends->Add(TName("Cyl"), 13, TName("k13"));
    // One flag per row of the list; all three are set, so every friend added above is selected.
    vdl::dtl::svector<bool> selection;
    for (int row = 0; row < 3; ++row)
        selection.push_back(true);
    friends->OnIconGridViewSelectionChange(selection);

    size_t outcomes = 0;
    for (const char* trigger : {"DoSendFriendNotifications", "DoSendNextFriendNotification",
                                "DoSendNextFriendNotification"}) {
        SCOPED_TRACE(trigger);
        mStates.SetState(TStr(trigger));
        ++outcomes;
        // The same action is raised once per invitation, so it is counted. Raised would already
        // hold from the first round and let the second and third pass without waiting.
        ASSERT_TRUE(FramesUntil([this] { Frame(); }, [&] {
            size_t done = 0;
            for (const std::string& action : mStates.actions)
                done += action == "DoSendFriendNotification_done";
            return done == outcomes;
        }));
        EXPECT_EQ(mSettings.GetString(TStr("progress_message")), std::string("NOTIFICATION SENT"));
    }
    EXPECT_STREQ(gInvitationInviter, "Vandrel") << "the persona, never the e-mail";
    std::vector<std::string> targets;
    for (const THttpRequest& request : mHttp.Requests())
        if (request.mPath == "/push")
            targets.push_back(Body(request)["targetUserId"]);
    // Each friend appears once and in list order, so no trigger skipped, repeated or combined an
    // invitation.
    EXPECT_EQ(targets, (std::vector<std::string>{"k11", "k12", "k13"}));
    // Cleared so that the exact comparison sees just what the last trigger raises. No frame runs
    // in between: with no friend left, the answer must come from within the state change itself.
    mStates.actions.clear();
    mStates.SetState(TStr("DoSendNextFriendNotification"));
    EXPECT_EQ(mStates.actions, (std::vector<std::string>{"NoMoreNotifications"}));
}

}  // namespace

/*
 * Runs the qxmtx image loader, login and conversion ping against a local test server, and checks
 * what they leave in the Documents folder. Starting a fetch does not complete it: transfers
 * advance only while the test pumps the connections, so a test sets its replies first, starts the
 * work, pumps until a condition holds, then reads the recorded requests and files. Replies come
 * either from a handler tied to a path or from a queue used in turn. The login and ping read their
 * server address from the bundle, which must be set before they are called.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "MtxTestSupport.h"
#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBLogin.h"
#include "QXMTX_MMTracking.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_UserInfo.h"
#include "krt/time/CScheduler.h"
#include "sal/platform/CHostSettings.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"

namespace {

using qxmtx::KVBImageLoader;
using qxmtx::KVBLogin;
using qxmtx::QXMTX_MMTracking;
using vdltest::Exists;
using vdltest::ReadFile;
using vexortest::THttpReply;
using vexortest::THttpRequest;

// Drives sockets until the predicate holds; bounded.
bool PumpConnections(const std::function<bool()>& done, const std::function<void()>& tick = nullptr) {
    // The condition is tested before the first wait, so one that already holds returns without
    // touching the sockets.
    for (int i = 0; i < 400; ++i) {
        if (done()) {
            return true;
        }
        // The tick comes before the sockets, so a transfer it starts is already performed in the
        // same round.
        if (tick) {
            tick();
        }
        qxmtx::urlconnections::Wait(20);
        qxmtx::urlconnections::Perform();
    }
    // Asks once more, since the last round's Perform may have been what fulfilled the condition.
    return done();
}

// Adds to the base fixture the server start in plain or TLS form and a way to drive a loader
// without the scheduler.
class KVBTest : public mtxtest::MtxTest {
protected:
    // Cleans up KVB before the base fixture's own tear-down, so a login that a failed test left in
    // flight does not outlast it.
    void TearDown() override {
        MTXKVB_CleanUp();
        mtxtest::MtxTest::TearDown();
    }
    void StartPlain() {
        StartServer(false);
    }
    // The server must be running before its certificate can be read. Naming that certificate as
    // the CA file is what lets the client accept the https address of this server.
    void StartTls() {
        StartServer(true);
        const std::string caFile = mDocuments.File("ca.pem");
        FILE* file = std::fopen(caFile.c_str(), "wb");
        std::fwrite(mServer.CertificatePem().data(), 1, mServer.CertificatePem().size(), file);
        std::fclose(file);
        qxmtx::host::SetCaFile(caFile);
    }
    // Calls Run by hand in each round, so the result does not depend on scheduler time.
    bool RunLoader(KVBImageLoader& loader) {
        return PumpConnections([&] { return loader.imgLoadingFinished(); }, [&] { loader.Run(); });
    }
};

TEST_F(KVBTest, Md5NameMatchesHashlib) {
    const std::string text = "http://127.0.0.1/img/a.png?x=1&y=2";
    // The text is pasted into a Python bytes literal, so it must hold no quote or backslash. The
    // name is the digest in upper-case hex.
    const std::string expected = mtxtest::RunPython(
        "import hashlib,sys; sys.stdout.write(hashlib.md5(b\"" + text + "\").hexdigest().upper())");
    EXPECT_EQ(qxmtx::KVBMd5Name(text), expected);
}

TEST_F(KVBTest, LoaderFetchesImagesInOrderAndWritesTheirBytes) {
    StartPlain();
    // The length is given because the body holds a zero byte: built or written as a C string it
    // would end after the first A.
    Route("/a.png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", std::string("A\0A", 3)); });
    Route("/b%20png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", "BBB"); });
    KVBImageLoader loader;
    const std::string a = mServer.BaseUrl() + "/a.png";
    const std::string b = mServer.BaseUrl() + "/b png";
    ASSERT_TRUE(loader.addImage(a, qxmtx::KVBMd5Name(a)));
    ASSERT_TRUE(loader.addImage(b, qxmtx::KVBMd5Name(b)));
    EXPECT_FALSE(loader.imgLoadingFinished());
    ASSERT_TRUE(RunLoader(loader));
    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].mPath, "/a.png");
    EXPECT_EQ(requests[1].mTarget, "/b%20png") << "a space in the address is escaped";
    EXPECT_EQ(ReadFile(KVBImageLoader::ImagePath(qxmtx::KVBMd5Name(a))), std::string("A\0A", 3));
    EXPECT_EQ(ReadFile(KVBImageLoader::ImagePath(qxmtx::KVBMd5Name(b))), "BBB");
}

TEST_F(KVBTest, LoaderGivesUpAtTheFifthFailureAndWritesNoErrorPage) {
    StartPlain();
    Route("/missing.png", [](const THttpRequest&) { return THttpReply::Make(404, "text/html", "<h1>404</h1>"); });
    KVBImageLoader loader;
    const std::string url = mServer.BaseUrl() + "/missing.png";
    const std::string name = qxmtx::KVBMd5Name(url);
    ASSERT_TRUE(loader.addImage(url, name));
    ASSERT_TRUE(RunLoader(loader));
    EXPECT_EQ(RequestsTo("/missing.png").size(), 5u) << "four retries, then the image is given up";
    EXPECT_FALSE(Exists(KVBImageLoader::ImagePath(name))) << "a 404 body is not an image";
}

// Both addresses are queued before anything runs. The second call still returns true, but it
// replaces the address under that name instead of adding a download.
TEST_F(KVBTest, LoaderFetchesARepeatedNameOnceFromTheLaterAddress) {
    StartPlain();
    Route("/old.png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", "old"); });
    Route("/new.png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", "new"); });
    KVBImageLoader loader;
    const std::string name = qxmtx::KVBMd5Name("x");
    ASSERT_TRUE(loader.addImage(mServer.BaseUrl() + "/old.png", name));
    ASSERT_TRUE(loader.addImage(mServer.BaseUrl() + "/new.png", name));
    ASSERT_TRUE(RunLoader(loader));
    EXPECT_EQ(mServer.RequestCount(), 1u);
    EXPECT_EQ(RequestsTo("/new.png").size(), 1u);
    EXPECT_EQ(ReadFile(KVBImageLoader::ImagePath(name)), "new");
}

// The loader is never run by hand here: it is driven by the engine scheduler alone. The steps 49 +
// 1 reach 50 exactly, which shows that the tick falls on the boundary and not before it.
TEST_F(KVBTest, LoaderTicksOnTheEngineSchedulerEvery50Ms) {
    StartPlain();
    Route("/a.png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", "A"); });
    auto& scheduler = vdl::krt::time::GetEngineScheduler();
    KVBImageLoader loader;
    const std::string url = mServer.BaseUrl() + "/a.png";
    ASSERT_TRUE(loader.addImage(url, qxmtx::KVBMd5Name(url)));
    scheduler.UpdateFixedStep(49);
    EXPECT_FALSE(loader.requestStarted()) << "nothing is fetched before the first tick";
    scheduler.UpdateFixedStep(1);
    EXPECT_TRUE(loader.requestStarted()) << "the 50 ms tick starts the download";
    // Each round steps a full 50 ms, so the loader gets its tick every time the sockets are
    // served.
    ASSERT_TRUE(PumpConnections([&] { return loader.imgLoadingFinished(); }, [&] { scheduler.UpdateFixedStep(50); }));
    EXPECT_EQ(ReadFile(KVBImageLoader::ImagePath(qxmtx::KVBMd5Name(url))), "A");
}

TEST_F(KVBTest, LoaderWithAnEmptyQueueIsFinished) {
    KVBImageLoader loader;
    EXPECT_TRUE(loader.imgLoadingFinished()) << "a loader never given an image must not block the page cache";
}

TEST_F(KVBTest, LoaderRefusesBadNamesAndSchemes) {
    // The first three pair a good address with a bad name: a path that climbs out of the folder,
    // lower-case digits, and 31 digits instead of 32. The last two pair a good name with a scheme
    // that is not http, so only the address can cause the refusal.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://127.0.0.1/a.png", "../../etc/passwd"},
        {"http://127.0.0.1/a.png", "0123456789abcdef0123456789ABCDEF"},
        {"http://127.0.0.1/a.png", "0123456789ABCDEF0123456789ABCDE"},
        {"file:///etc/passwd", "0123456789ABCDEF0123456789ABCDEF"},
        {"javascript:alert(1)", "0123456789ABCDEF0123456789ABCDEF"},
    };
    KVBImageLoader loader;
    for (const auto& c : cases) {
        EXPECT_FALSE(loader.addImage(c.url, c.name)) << c.url << " " << c.name;
    }
    EXPECT_EQ(loader.queued(), 0u);
}

// Unescaped, the & and = in the first value would begin a field of their own, and a bare + would
// be read as a space by a form decoder.
TEST_F(KVBTest, LoginBodyEscapesEveryValue) {
    EXPECT_EQ(KVBLogin::LoginBody("a&b=c", "p w+", 77),
              "socialid=a%26b%3Dc&password=p%20w%2B&networkname=apple&screenname=guest&gameid=77&clienttype=iphone");
}

TEST_F(KVBTest, LoginPostsTheSecretAndWritesTheFlagOn200BeforeTheBody) {
    StartTls();
    SetBundle("MGServerAddr", mServer.BaseUrl().c_str());
    // The header promises more body than is ever sent: the flag must already be
    // written when the status arrives.
    Route("/w5pane-rest/auth/login", [](const THttpRequest&) {
        // Only 4 of the promised 100 bytes arrive before the connection closes, so the transfer
        // itself cannot end well and the flag can only come from the status.
        THttpReply reply;
        reply.mBytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npart";
        return reply;
    });
    MTXKVB_SendLogin(77);
    ASSERT_NE(MTXKVB_CurrentLogin(), nullptr);
    // The current login is non-null while the request is under way and becomes null once it has
    // ended, whether well or badly.
    ASSERT_TRUE(PumpConnections([] { return MTXKVB_CurrentLogin() == nullptr; }));
    EXPECT_TRUE(KVBLogin::loadLoginFlag()) << "status 200 writes the flag even though the body never completed";

    const auto requests = RequestsTo("/w5pane-rest/auth/login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mMethod, "POST");
    const std::string secret = ReadFile(mDocuments.File("kvbsecret"));
    ASSERT_EQ(secret.size(), 64u);
    // The & on both sides makes the match cover the whole value, so a longer or cut secret would
    // not pass.
    EXPECT_NE(requests[0].mBody.find("&password=" + secret + "&"), std::string::npos) << requests[0].mBody;
    EXPECT_NE(requests[0].mBody.find("&gameid=77&"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(mDocuments.File("kvbsecret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the secret is private to the user";

    // Logged in: the next directory answer sends nothing and keeps no object.
    MTXKVB_SendLogin(77);
    EXPECT_EQ(MTXKVB_CurrentLogin(), nullptr);
    EXPECT_EQ(mServer.RequestCount(), 1u);
}

TEST_F(KVBTest, LoginAnswered500LeavesTheFlagUnsetEvenWhenSavedMeanwhile) {
    StartTls();
    SetBundle("MGServerAddr", mServer.BaseUrl().c_str());
    // The server takes this request but never answers, which holds the login open while the save
    // happens.
    mServer.Enqueue(THttpReply::Silent());
    MTXKVB_SendLogin(5);
    ASSERT_NE(MTXKVB_CurrentLogin(), nullptr);
    // The save must come after the request has reached the server, or it would not test a login
    // that is waiting for its answer.
    PumpConnections([&] { return mServer.RequestCount() == 1; });
    MTXKVB_SaveData();
    EXPECT_FALSE(KVBLogin::loadLoginFlag()) << "a save while the login is unanswered must not mark it done";
    // Ends the waiting login, so that the next send starts a fresh one.
    MTXKVB_LoginDone();

    mServer.Enqueue(THttpReply::Make(500, "text/plain", "oops"));
    MTXKVB_SendLogin(5);
    ASSERT_TRUE(PumpConnections([] { return MTXKVB_CurrentLogin() == nullptr; }));
    EXPECT_FALSE(KVBLogin::loadLoginFlag());
    EXPECT_EQ(mServer.RequestCount(), 2u) << "an unanswered login is sent again";
}

// Only a 1 between two quotes counts as true. The lone quote checks that a single character is not
// taken for both the opening and the closing one.
TEST_F(KVBTest, LoginFlagReadsBackOnlyATrueArchive) {
    const struct {
        const char* bytes;
        bool flag;
    } cases[] = {{"\"1\"", true}, {"\"0\"", false}, {"", false}, {"1", false}, {"null", false}, {"\"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(KVBLogin::ReadLoginFlag(c.bytes), c.flag) << c.bytes;
    }
    KVBLogin::saveLoginFlag();
    EXPECT_TRUE(KVBLogin::loadLoginFlag()) << "the written flag reads back as true";
}

// The installation secret's file, and the temporary it is written through,
// lie in the Documents folder: whatever stands there is read without
// blocking, named in the log when refused, and a new secret replaces all but
// a valid one (a folder cannot be replaced: no secret then, and one at the
// temporary's name is named too).
TEST_F(KVBTest, TheInstallationSecretRefusesHostileFilesPromptly) {
    const std::string valid = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // The oversized content is one byte above the limit, the smallest size that must be refused.
    const vdltest::THostileContents contents{valid, std::string(qxmtx::kMaxFileBytes + 1, 'a')};
    for (const char* name : {"kvbsecret", "kvbsecret.tmp"}) {
        for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
            SCOPED_TRACE(std::string(name) + ": " + kind.mName);
            const std::string path = mDocuments.File(name);
            ASSERT_TRUE(vdltest::PutHostileFile(path, kind.mKind, contents));
            // Flushed first, so that earlier buffered output does not end up in the captured log.
            std::fflush(stdout);
            testing::internal::CaptureStdout();
            std::string secret;
            vdltest::WithinSeconds(30, std::string("the secret's read of ") + kind.mName,
                                   [&] { secret = KVBLogin::installationSecret(); });
            const std::string log = testing::internal::GetCapturedStdout();
            const bool onSecret = std::string(name) == "kvbsecret";
            // A valid file counts as the secret only under the secret's own name. Under the
            // temporary's name it is merely in the way, and a new secret is expected.
            if (kind.mKind == vdltest::EHostileFile::VALID && onSecret) {
                EXPECT_EQ(secret, valid) << "the kept secret";
                continue;
            }
            if (kind.mKind == vdltest::EHostileFile::FOLDER) {
                EXPECT_EQ(secret, "") << "no secret without a file to keep it";
                // The same folder is reported differently by name: the secret's path fails when
                // read, the temporary's when written.
                EXPECT_NE(log.find(onSecret ? path + " refused: it is a folder"
                                            : path + " cannot be written: it is a folder"),
                          std::string::npos)
                    << log;
            } else {
                EXPECT_EQ(secret.size(), 64u) << "a new secret";
                EXPECT_EQ(ReadFile(mDocuments.File("kvbsecret")), secret) << "kept for the next start";
            }
            if (onSecret && kind.mKind != vdltest::EHostileFile::VALID) {
                EXPECT_NE(log.find(path + " refused: it "), std::string::npos) << log;
            }
            struct stat info;
            // lstat does not follow links, so even a link standing at that name would be noticed.
            EXPECT_NE(lstat((path + ".gone").c_str(), &info), 0) << "no link's target was made";
            // unlink does not remove a folder, so this kind needs rmdir.
            if (kind.mKind == vdltest::EHostileFile::FOLDER) rmdir(path.c_str());
            // Without this the next kind placed at the temporary's name would find a kept secret,
            // and nothing would be written through the temporary.
            unlink(mDocuments.File("kvbsecret").c_str());
        }
    }
}

TEST_F(KVBTest, LoginGoesOnlyToHttps) {
    StartPlain();
    // Covers a plain http address with a live server behind it and an empty address. Both are
    // turned down before a login object exists.
    for (const std::string& address : {mServer.BaseUrl(), std::string()}) {
        SetBundle("MGServerAddr", address.c_str());
        MTXKVB_SendLogin(5);
        EXPECT_EQ(MTXKVB_CurrentLogin(), nullptr) << "'" << address << "'";
    }
    EXPECT_EQ(mServer.RequestCount(), 0u);
}

TEST_F(KVBTest, ConversionPingSetsItsFlagOnAnyAnswerButNotOnFailure) {
    StartPlain();
    SetBundle("CFBundleDisplayName", "Game");
    SetBundle("MMConversionAddr", mServer.BaseUrl().c_str());
    EXPECT_EQ(QXMTX_MMTracking::DoneKey(), "Game_MMIRegister");

    EXPECT_FALSE(QXMTX_MMTracking::startConversionTrackerWithGoalId("")) << "an empty goal starts nothing";

    // The connection is dropped without an answer, so the ping ends as a failure and the flag
    // stays unset, which the second ping below relies on.
    mServer.Enqueue(THttpReply::Drop());
    ASSERT_TRUE(QXMTX_MMTracking::startConversionTrackerWithGoalId("g&1 x"));
    ASSERT_TRUE(PumpConnections([] { return QXMTX_MMTracking::InFlight() == 0; }));
    EXPECT_FALSE(QXMTX_MMTracking::IsDone()) << "a failed ping is tried again later";

    mServer.Enqueue(THttpReply::Make(500, "text/plain", "no"));
    ASSERT_TRUE(QXMTX_MMTracking::startConversionTrackerWithGoalId("g&1 x"));
    ASSERT_TRUE(PumpConnections([] { return QXMTX_MMTracking::InFlight() == 0; }));
    EXPECT_TRUE(QXMTX_MMTracking::IsDone()) << "any completed answer counts";
    // Reads the settings file from disk into a separate object, so a flag held only in memory
    // would not pass.
    vdl::sal::CHostSettings saved;
    ASSERT_TRUE(saved.Load(mDocuments.File("vdl_settings.txt").c_str()));
    EXPECT_STREQ(saved.Find(vdl::sal::CHostSettings::SECTION_DEFAULTS, "Game_MMIRegister"), "true")
        << "the flag outlives the process";

    const auto requests = RequestsTo("/handleConversion");
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 matches only at the start of the query. The & and the space of the
    // goal arrive as %26 and %20, and the value after auid is left unchecked.
    EXPECT_EQ(requests[1].mQuery.rfind("goalid=g%261%20x&auid=", 0), 0u) << requests[1].mQuery;

    EXPECT_FALSE(QXMTX_MMTracking::startConversionTrackerWithGoalId("g2")) << "done: nothing is sent";
    EXPECT_EQ(mServer.RequestCount(), 2u);
}

}  // namespace

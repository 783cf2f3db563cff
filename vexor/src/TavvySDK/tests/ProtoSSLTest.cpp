/*
 * Exercises the ProtoSSL client over loopback against a scripted SSL server, plus plain
 * connections and an external openssl server. The fixture brackets a test with a counting
 * allocator, the socket layer, a fake name resolver and one client ref, and takes them down again
 * in an order that lets leaked blocks show. A typical test fills in server options, starts the
 * server, drives the client by polling until its state leaves 0, and then checks the state, the
 * failure code and what the server recorded. The client ref is reused between table cases, so a
 * case disconnects before the next one connects.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "TavvySDK/crypt/crypt.h"
#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protossl.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "TavvyTestSupport.h"
#include "ssl/SslTestServer.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp below so that the
// child process inherits the environment.
extern char** environ;

namespace {

using vexortest::CertSpec;
using vexortest::SslEnding;
using vexortest::SslMisbehaviour;
using vexortest::SslServerOptions;
using vexortest::SslTestServer;
using vexortest::TestCert;

// The default certificate carries this name and ConnectTo uses it as the default host. It contains
// "example.test", which the resolver below needs in order to answer.
const char kServerName[] = "game.example.test";

int32_t ResolveToLoopback(const char* name, uint32_t* hostAddr, void*) {
    if (std::strstr(name, "example.test") == nullptr)
        return -1;
    *hostAddr = 0x7F000001u;
    return 0;
}

// The authority argument is an index into BuiltinAuthorities and has to be a valid one, since
// operator[] does not check it. The null digest and zero times are passed on to MakeCert
// unchanged.
TestCert ServerCert(const std::string& common, int authority = 2, const EVP_MD* digest = nullptr, time_t notBefore = 0,
                    time_t notAfter = 0) {
    CertSpec spec;
    spec.subject = {"US", "Oregon", "Portland", "Example Games", {"Online"}, common};
    spec.issuer = &vexortest::BuiltinAuthorities()[static_cast<size_t>(authority)];
    spec.digest = digest;
    spec.notBefore = notBefore;
    spec.notAfter = notAfter;
    spec.serial = 42;
    return vexortest::MakeCert(spec);
}

// Built on first use and then kept for the whole run, so tests that don't care about the
// certificate share one key and one MakeCert call.
const TestCert& DefaultServerCert() {
    static const TestCert cert = ServerCert(kServerName);
    return cert;
}

// The chain is the leaf followed by authority 2, whichever authority signed the leaf. A
// certificate signed by authority 0, 1 or 3 is therefore sent with an authority that is not its
// issuer.
SslServerOptions Options(const TestCert& cert = DefaultServerCert()) {
    SslServerOptions options;
    options.chain = {cert.der, vexortest::BuiltinAuthorities()[2].der};
    options.key = cert.key;
    return options;
}

class ProtoSSLClient : public testing::Test {
protected:
    // Runs once before the first test of the suite, because the trust file is set without naming a
    // ref. The expected 4 covers the authority indexes 0 to 3 that the certificate cases use.
    static void SetUpTestSuite() {
        std::string path = vexortest::WriteBuiltinTrustFile(tavvytest::TempDir());
        ASSERT_EQ(ProtoSSLSetTrustFile(path.c_str()), 4);
    }
    // The memory group is entered first so that blocks allocated by the socket layer and by
    // ProtoSSLCreate are counted. The resolver goes in after SocketCreate and before any connect
    // can look up a name.
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        ASSERT_EQ(SocketCreate(0), 0);
        SocketLookupSetResolver(ResolveToLoopback, nullptr);
        ref_ = ProtoSSLCreate();
        ASSERT_NE(ref_, nullptr);
    }
    // Runs even when SetUp stopped at a failed assertion, hence the null check. The ref goes
    // before the socket layer, and both go before the group is left; the live count is read last,
    // when nothing should remain. The random source is reset here because a test that replaces it
    // may end early.
    void TearDown() override {
        if (ref_ != nullptr)
            ProtoSSLDestroy(ref_);
        SocketDestroy(0);
        TavvyMemGroupLeave();
        SocketLookupSetResolver(nullptr, nullptr);
        CryptRandSetSource(nullptr, nullptr);
        EXPECT_EQ(allocator_.Live(), 0u) << "every block is freed under the group it came from";
        EXPECT_EQ(allocator_.ForeignFrees(), 0u);
    }

    // Reads 0 while a connect is under way, 1 once connected and -1 after a failure. The polling
    // loops rely on 0 meaning undecided.
    int32_t Stat() { return ProtoSSLStat(ref_, TavvyFourCC("stat"), nullptr, 0); }
    // Gives the reason behind a failed state as a negative code, and 0 after a successful connect,
    // which the certificate table relies on.
    int32_t Fail() { return ProtoSSLStat(ref_, TavvyFourCC("fail"), nullptr, 0); }

    // Connects to the server and runs updates until the outcome is known.
    int32_t ConnectTo(uint16_t port, const char* host = kServerName, int32_t secure = 1) {
        std::string text = std::string(host) + ":" + std::to_string(port);
        // A non-fatal check, because the ASSERT macros can only be used in functions that return
        // void.
        EXPECT_EQ(ProtoSSLConnect(ref_, secure, text.c_str(), 0, 1), 0);
        // If the wait ends without an outcome, Stat is still 0. That matches neither the 1 nor the
        // -1 callers compare with, so a stalled handshake fails the test.
        tavvytest::RunUntil([&] { ProtoSSLUpdate(ref_); }, [&] { return Stat() != 0; });
        return Stat();
    }

    // Collects bytes until at least the wanted number has arrived or a read returns a negative
    // value. A result of 0 means nothing is there yet and polling goes on. The returned vector may
    // be shorter than asked, so callers have to check its size.
    std::vector<uint8_t> ReadRecord(size_t size, int32_t bufferSize = 16384) {
        std::vector<uint8_t> got;
        std::vector<char> buffer(static_cast<size_t>(bufferSize));
        tavvytest::WaitUntil([&] {
            int32_t count = ProtoSSLRecv(ref_, buffer.data(), bufferSize);
            if (count > 0)
                got.insert(got.end(), buffer.begin(), buffer.begin() + count);
            return got.size() >= size || count < 0;
        });
        return got;
    }

    tavvytest::CountingAllocator allocator_;
    // Stays null until SetUp has created the client, which is how TearDown knows whether there is
    // anything to destroy.
    ProtoSSLRefT* ref_ = nullptr;
};

// Sends a range of sizes under each suite and compares the echo byte for byte, then offers more
// than a record can hold.
TEST_F(ProtoSSLClient, BothSuitesCarryRecordsOfEverySizeBothWays) {
    for (uint16_t suite : {0x0005, 0x0004}) {
        const std::vector<int> sizes = {1, 2, 15, 16, 100, 1000, 8191, 16000};
        SslServerOptions options = Options();
        options.suite = suite;
        // One echo for each of the eight sizes and one for the oversized send at the end, nine in
        // all. The count of received records is checked against the same sum.
        options.echoCount = static_cast<int>(sizes.size()) + 1;
        SslTestServer server(options);
        ASSERT_EQ(ConnectTo(server.Start()), 1) << "suite " << suite << " fail " << Fail();
        for (int size : sizes) {
            std::vector<char> data(static_cast<size_t>(size));
            // The pattern depends on position and size, so shifted or stale data would not compare
            // equal. For size 16 the first bytes are 16, 47 and 78; the cast keeps the low eight
            // bits.
            for (int index = 0; index < size; ++index)
                data[static_cast<size_t>(index)] = static_cast<char>(index * 31 + size);
            int32_t taken = 0;
            // A return of 0 means the send could not be taken yet, so the same data is offered
            // again. The first nonzero result has to be the full size.
            ASSERT_TRUE(tavvytest::RunUntil([&] { taken = ProtoSSLSend(ref_, data.data(), size); },
                                            [&] { return taken != 0; }));
            ASSERT_EQ(taken, size);
            std::vector<uint8_t> echoed = ReadRecord(static_cast<size_t>(size));
            ASSERT_EQ(echoed.size(), static_cast<size_t>(size)) << "suite " << suite << " size " << size;
            EXPECT_EQ(std::memcmp(echoed.data(), data.data(), echoed.size()), 0);
        }
        std::vector<char> big(20000, 'b');
        int32_t taken = 0;
        // The 4000 bytes that were not taken are not offered again, so exactly 16000 come back.
        tavvytest::RunUntil([&] { taken = ProtoSSLSend(ref_, big.data(), 20000); }, [&] { return taken != 0; });
        EXPECT_EQ(taken, 16000) << "one record takes at most 16000 bytes";
        EXPECT_EQ(ReadRecord(16000).size(), 16000u);
        ProtoSSLDisconnect(ref_);
        const vexortest::SslServerResult& result = server.Finish();
        EXPECT_TRUE(result.handshakeDone) << result.error;
        ASSERT_EQ(result.received.size(), sizes.size() + 1) << result.error;
        // The first send was a single byte, so this shows that the server got it as a record of
        // its own, not merged with the later ones.
        EXPECT_EQ(result.received[0].size(), 1u);
    }
}

TEST_F(ProtoSSLClient, SmallReadsCloseNotifyAndTerminator) {
    SslServerOptions options = Options();
    // Two greeting records, of 100 and 5 bytes. Reads of 10 use up the first in exactly ten
    // pieces, and the next read must then return 5.
    options.greeting = {std::vector<uint8_t>(100, 'g'), std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}};
    options.closeNotifyAfterGreeting = true;
    SslTestServer server(options);
    ASSERT_EQ(ConnectTo(server.Start()), 1) << Fail();
    char buffer[10];
    for (int piece = 0; piece < 10; ++piece) {
        int32_t count = 0;
        ASSERT_TRUE(tavvytest::RunUntil([&] { count = ProtoSSLRecv(ref_, buffer, 10); }, [&] { return count != 0; }));
        ASSERT_EQ(count, 10) << "piece " << piece << " of the 100-byte record";
    }
    int32_t count = 0;
    ASSERT_TRUE(tavvytest::RunUntil([&] { count = ProtoSSLRecv(ref_, buffer, 10); }, [&] { return count != 0; }));
    ASSERT_EQ(count, 5) << "records are never joined";
    // The buffer still holds ten 'g' characters from the earlier reads, and building a string from
    // it needs a terminator. Without the zero byte the text would run on past "hello".
    EXPECT_EQ(std::string(buffer), "hello") << "a zero byte follows a short read";
    ASSERT_TRUE(tavvytest::RunUntil([&] { count = ProtoSSLRecv(ref_, buffer, 10); }, [&] { return count != 0; }));
    EXPECT_EQ(count, -1) << "close_notify ends the stream";
    ProtoSSLDisconnect(ref_);
    EXPECT_EQ(server.Finish().error, "") << "the server saw a clean exchange";
}

// A reader until the close learns whether the stream ended with close_notify.
TEST_F(ProtoSSLClient, CloseWithoutCloseNotifyIsATruncation) {
    // Pairs the way the server ends the stream with the final value the reader should see. The end
    // values are all negative, so the loop below stops on any of them, and the exact one is
    // compared afterwards.
    const struct {
        SslEnding ending;
        int32_t end;
        const char* label;
    } cases[] = {
        {SslEnding::CloseNotify, -1, "close_notify"},
        {SslEnding::Close, PROTOSSL_RECV_TRUNCATED, "close without close_notify"},
        {SslEnding::CutRecord, PROTOSSL_RECV_TRUNCATED, "record cut in half"},
    };
    for (const auto& c : cases) {
        SslServerOptions options = Options();
        options.greeting = {std::vector<uint8_t>(100, 'g')};
        options.ending = c.ending;
        SslTestServer server(options);
        ASSERT_EQ(ConnectTo(server.Start()), 1) << c.label << " fail " << Fail();
        std::string got;
        int32_t count = 0;
        ASSERT_TRUE(tavvytest::RunUntil(
            [&] {
                // With 64 bytes, the 100-byte greeting takes more than one read, so the end has to
                // be reported only after the rest of the record was handed out.
                char buffer[64];
                count = ProtoSSLRecv(ref_, buffer, sizeof(buffer));
                if (count > 0)
                    got.append(buffer, static_cast<size_t>(count));
            },
            [&] { return count < 0; }))
            << c.label;
        // An exact comparison: in the cut case no byte of the incomplete record may be added to
        // the greeting.
        EXPECT_EQ(got, std::string(100, 'g')) << c.label << ": the whole records arrive";
        EXPECT_EQ(count, c.end) << c.label;
        ProtoSSLDisconnect(ref_);
        EXPECT_EQ(server.Finish().error, "") << c.label;
    }
}

// The hook's user pointer is the vector to fill. The text is copied into a std::string, so the
// caller's buffer need not outlive the call.
void CaptureNetPrintf(const char* text, void* lines) {
    static_cast<std::vector<std::string>*>(lines)->push_back(text);
}

// Keys down to the minimum still connect; below 1024 bits with a warning.
TEST_F(ProtoSSLClient, SmallServerKeyConnectsWithAWarning) {
    for (int bits : {768, 1024}) {
        CertSpec spec;
        spec.subject = {"US", "", "", "Example Games", {}, kServerName};
        spec.keyBits = bits;
        spec.issuer = &vexortest::BuiltinAuthorities()[2];
        const TestCert cert = vexortest::MakeCert(spec);
        std::vector<std::string> lines;
        // The hook is in place only while connecting, so unrelated output is not counted. It is
        // removed before the checks because it points at a vector that lives for one pass of the
        // loop.
        NetPrintfSetHook(CaptureNetPrintf, &lines);
        SslTestServer server(Options(cert));
        const int32_t stat = ConnectTo(server.Start());
        NetPrintfSetHook(nullptr, nullptr);
        EXPECT_EQ(stat, 1) << bits << " bits, fail " << Fail();
        ProtoSSLDisconnect(ref_);
        server.Finish();
        if (bits < 1024) {
            ASSERT_EQ(lines.size(), 1u) << "one warning for a " << bits << "-bit key";
            // The literal 768 fits because it is the only size in the list below 1024.
            EXPECT_NE(lines[0].find("768-bit RSA key"), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << "no warning at 1024 bits";
        }
    }
}

// Turns on both optional server messages. The connect must still reach state 1, and the server
// must have noted the alert the client sent in place of a certificate.
TEST_F(ProtoSSLClient, CertificateRequestIsAnsweredAndHandshakeGoesOn) {
    SslServerOptions options = Options();
    options.sendServerKeyExchange = true;
    options.sendCertificateRequest = true;
    SslTestServer server(options);
    ASSERT_EQ(ConnectTo(server.Start()), 1) << Fail();
    ProtoSSLDisconnect(ref_);
    EXPECT_TRUE(server.Finish().sawNoCertificateAlert) << "the client sends the no_certificate warning";
}

TEST_F(ProtoSSLClient, LargestRecordIsAccepted) {
    SslServerOptions options = Options();
    // The upper side of the size limit: 17403 bytes must pass here, while the misbehaviour table
    // expects the 17404-byte record to fail with -7.
    options.misbehaviour = SslMisbehaviour::LargestRecord;
    SslTestServer server(options);
    EXPECT_EQ(ConnectTo(server.Start()), 1) << "a 17403-byte record fits; fail " << Fail();
    ProtoSSLDisconnect(ref_);
}

// Runs a handshake against one protocol violation per case. Faults in the record itself, its
// version, size or MAC, end in -7; faults in the content or order of handshake messages end in -6.
TEST_F(ProtoSSLClient, ServerMisbehaviourEndsInItsFailure) {
    struct Case {
        SslMisbehaviour misbehaviour;
        int32_t fail;
        const char* label;
    };
    const Case cases[] = {
        {SslMisbehaviour::RecordVersion31, -7, "record version 3.1"},
        {SslMisbehaviour::OversizedRecord, -7, "17404-byte record"},
        {SslMisbehaviour::BadMac, -7, "bad MAC"},
        {SslMisbehaviour::HelloVersion31, -6, "ServerHello version 3.1"},
        {SslMisbehaviour::Suite000a, -6, "suite 0x000a"},
        {SslMisbehaviour::SkipCertificate, -6, "Certificate skipped"},
        {SslMisbehaviour::DoneFirst, -6, "ServerHelloDone first"},
        {SslMisbehaviour::Alert, -6, "fatal alert"},
        {SslMisbehaviour::OversizedInnerLength, -6, "certificate length past the message"},
        {SslMisbehaviour::LongSessionId, -6, "session identifier past the message"},
        {SslMisbehaviour::AppDataEarly, -6, "application data before Finished"},
        {SslMisbehaviour::BadFinished, -6, "Finished mismatch"},
        {SslMisbehaviour::ShortFinished, -6, "Finished of 35 bytes"},
    };
    for (const Case& c : cases) {
        SslServerOptions options = Options();
        options.misbehaviour = c.misbehaviour;
        SslTestServer server(options);
        EXPECT_EQ(ConnectTo(server.Start()), -1) << c.label;
        EXPECT_EQ(Fail(), c.fail) << c.label;
        char buffer[16];
        // A failed connection must answer reads with an error and not with 0, or a caller polling
        // for data would wait forever.
        EXPECT_EQ(ProtoSSLRecv(ref_, buffer, sizeof(buffer)), -1) << c.label << ": no data after a failure";
        ProtoSSLDisconnect(ref_);
        server.Finish();
    }
}

// Checks which certificates are accepted for which host. The code tells the reason: -3 for the
// validity dates, -4 for the name, -5 for the issuer or signature, and 0 for a certificate that is
// accepted.
TEST_F(ProtoSSLClient, ServerCertificateChecks) {
    struct Case {
        TestCert cert;
        const char* host;
        int32_t fail;
        const char* label;
    };
    // The validity windows are built around the current time in seconds, 86400 to a day. The
    // expired case runs from thirty days ago to yesterday, and the other from tomorrow to thirty
    // days ahead.
    time_t now = time(nullptr);
    CertSpec unknown;
    unknown.subject = {"US", "", "", "Nobody Trusts Me", {}, "Unknown CA"};
    TestCert unknownAuthority = vexortest::MakeCert(unknown);
    CertSpec byUnknown;
    byUnknown.subject = {"US", "", "", "Example Games", {}, kServerName};
    // Only the address is stored, so the authority has to stay alive until MakeCert runs in the
    // table below.
    byUnknown.issuer = &unknownAuthority;
    // No issuer is set, which gives the self-signed case. Its subject equals that of the previous
    // one, so the name matches and only the signer is at issue.
    CertSpec selfSigned;
    selfSigned.subject = byUnknown.subject;
    CertSpec severalNames;
    severalNames.subject = {"US", "", "", "Example Games", {}, kServerName};
    // The extra name does not match the host, so the case passes only if the first one is
    // considered.
    severalNames.subject.moreCommons = {"other.example.test"};
    severalNames.issuer = &vexortest::BuiltinAuthorities()[2];
    // A 31-character host and a certificate for a longer name that begins with it.
    const char* longHost = "secure-logins.game.example.test";
    // A star stands for exactly one label: "*.example.test" covers "game.example.test" but not
    // "a.game.example.test", which has one label more. A pattern made only of stars is refused
    // even though the number of labels agrees.
    const Case cases[] = {
        {ServerCert("other.example.test"), kServerName, -4, "wrong name"},
        {ServerCert(std::string(longHost) + ".attacker.test"), longHost, -4, "name cut to 31 characters"},
        {ServerCert("*.example.test"), kServerName, 0, "wildcard"},
        {ServerCert("*.example.test"), "a.game.example.test", -4, "wildcard spans one label"},
        {ServerCert("*.*.*"), kServerName, -4, "wildcards in every label"},
        {vexortest::MakeCert(severalNames), kServerName, 0, "the first of several names"},
        {ServerCert(kServerName, 0), kServerName, 0, "authority with exponent 3"},
        {ServerCert(kServerName, 3), kServerName, 0, "2048-bit authority"},
        {ServerCert(kServerName, 1), kServerName, 0, "1000-bit authority"},
        {vexortest::MakeCert(byUnknown), kServerName, -5, "unknown issuer"},
        {vexortest::MakeCert(selfSigned), kServerName, -5, "self-signed"},
        {ServerCert(kServerName, 2, EVP_md5()), kServerName, -5, "MD5 signature"},
        {ServerCert(kServerName, 2, nullptr, now - 86400 * 30, now - 86400), kServerName, -3, "expired"},
        {ServerCert(kServerName, 2, nullptr, now + 86400, now + 86400 * 30), kServerName, -3, "not yet valid"},
    };
    for (const Case& c : cases) {
        SslServerOptions options = Options(c.cert);
        SslTestServer server(options);
        int32_t stat = ConnectTo(server.Start(), c.host);
        EXPECT_EQ(Fail(), c.fail) << c.label;
        // The expected state follows from the expected code: 0 means connected, and anything else
        // means failed.
        EXPECT_EQ(stat, c.fail == 0 ? 1 : -1) << c.label;
        ProtoSSLDisconnect(ref_);
        server.Finish();
    }
}

// Reports failure without writing to the buffer, so a client that ignored the result would go on
// with whatever the buffer held.
int32_t BrokenRandom(void*, uint8_t*, int32_t) {
    return -1;
}

TEST_F(ProtoSSLClient, FailedRandomSourceFailsTheConnect) {
    // Replaces the source for the whole library, not for one ref; TearDown puts the default back.
    CryptRandSetSource(BrokenRandom, nullptr);
    SslTestServer server(Options());
    EXPECT_EQ(ConnectTo(server.Start()), -1);
    EXPECT_EQ(Fail(), -8);
    ProtoSSLDisconnect(ref_);
    server.Finish();
}

TEST_F(ProtoSSLClient, LookupAndConnectFailures) {
    // The resolver refuses this name, so port 1 is never tried.
    EXPECT_EQ(ConnectTo(1, "nowhere.invalid"), -1);
    EXPECT_EQ(Fail(), -1) << "a failed lookup";
    // The numeric host does not contain "example.test", which the resolver would refuse. Getting
    // -2 and not -1 shows that the connect got past the lookup.
    EXPECT_EQ(ConnectTo(tavvytest::FreeLoopbackPort(), "127.0.0.1"), -1);
    EXPECT_EQ(Fail(), -2) << "a refused connection";
    EXPECT_EQ(ProtoSSLSend(ref_, "x", 1), -1);
}

// Covers the unencrypted path with two more refs, a listener and the connection it accepts, while
// the fixture's ref acts as the client.
TEST_F(ProtoSSLClient, PlainConnectionsListenAcceptAndCarryBytes) {
    ProtoSSLRefT* listener = ProtoSSLCreate();
    TavvySockaddrT any;
    SockaddrInit(&any, TAVVY_AF_INET);
    SockaddrInSetAddr(&any, 0x7F000001u);
    ASSERT_EQ(ProtoSSLBind(listener, &any, sizeof(any)), 0);
    ASSERT_EQ(ProtoSSLListen(listener, 2), 0);
    SocketT* listenSocket = nullptr;
    ASSERT_EQ(ProtoSSLStat(listener, TavvyFourCC("sock"), &listenSocket, sizeof(listenSocket)), 0);
    TavvySockaddrT bound;
    // The test picks no port itself, so the real one is read back from the listening socket before
    // the client connects.
    SocketInfo(listenSocket, TavvyFourCC("bind"), 0, &bound, sizeof(bound));
    EXPECT_EQ(ProtoSSLStat(listener, TavvyFourCC("sock"), &listenSocket, 4), -1) << "a handle needs a pointer-sized buffer";

    // The connect completes before anything is accepted, because the system finishes the TCP
    // handshake for connections in the listen queue.
    ASSERT_EQ(ConnectTo(static_cast<uint16_t>(SockaddrInGetPort(&bound)), "127.0.0.1", 0), 1);
    TavvySockaddrT peer;
    int32_t peerLength = sizeof(peer);
    // The secure flag is refused although a connection is waiting, and that connection must remain
    // for the plain accept that follows.
    EXPECT_EQ(ProtoSSLAccept(listener, 1, &peer, &peerLength), nullptr) << "no secure accept";
    ProtoSSLRefT* accepted = nullptr;
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return (accepted = ProtoSSLAccept(listener, 0, &peer, &peerLength)) != nullptr; }));
    // A length of -1 makes the call measure the string, which gives 5.
    EXPECT_EQ(ProtoSSLSend(ref_, "plain", -1), 5);
    char buffer[16];
    int32_t count = 0;
    ASSERT_TRUE(tavvytest::RunUntil([&] { count = ProtoSSLRecv(accepted, buffer, sizeof(buffer)); },
                                    [&] { return count != 0; }));
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(buffer, "plain");
    EXPECT_EQ(ProtoSSLControl(ref_, TavvyFourCC("xdns"), 1), 0);
    EXPECT_EQ(ProtoSSLControl(ref_, TavvyFourCC("what"), 1), -1);
    // The fixture destroys only its own ref. These two were allocated in the same group and would
    // show up as live blocks in TearDown.
    ProtoSSLDestroy(accepted);
    ProtoSSLDestroy(listener);
}

// A modern TLS server as a peer: the client must never call it connected.
TEST_F(ProtoSSLClient, ModernServerNeverConnects) {
    CertSpec spec;
    spec.subject = {"US", "", "", "Example Games", {}, kServerName};
    spec.keyBits = 2048;
    spec.issuer = &vexortest::BuiltinAuthorities()[2];
    TestCert cert = vexortest::MakeCert(spec);
    std::string directory = tavvytest::TempDir();
    std::string certPath = directory + "/server-cert.pem";
    std::string keyPath = directory + "/server-key.pem";
    FILE* file = std::fopen(certPath.c_str(), "wb");
    std::string pem = vexortest::ToPem(cert.der);
    std::fwrite(pem.data(), 1, pem.size(), file);
    std::fclose(file);
    file = std::fopen(keyPath.c_str(), "wb");
    // The null cipher writes the key unencrypted, so the server can load it without asking for a
    // passphrase.
    PEM_write_PrivateKey(file, cert.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);

    struct sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(tavvytest::FreeLoopbackPort());
    std::string accept = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Security level 0 lets it load the SHA-1 signed certificate; it still speaks no SSL 3.0.
    const char* argv[] = {"openssl", "s_server", "-quiet", "-cipher", "DEFAULT:@SECLEVEL=0", "-accept", accept.c_str(),
                          "-cert", certPath.c_str(), "-key", keyPath.c_str(), nullptr};
    pid_t pid = 0;
    // The program is searched for in PATH. The cast is needed because the parameter type is an
    // array of pointers to non-const char.
    ASSERT_EQ(posix_spawnp(&pid, "openssl", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    bool exited = false;
    // Polls until a TCP connect succeeds or the child has exited. Both end the wait with true, so
    // the exit flag is tested as well to tell them apart.
    bool listening = tavvytest::WaitUntil([&] {
        // WNOHANG makes this a check that doesn't block. A match also reaps the child, after which
        // its pid may be reused, so the flag keeps the cleanup below from signalling it.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            exited = true;
            return true;
        }
        // A fresh socket for each attempt, since the state of a socket after a failed connect is
        // unspecified in POSIX.
        int check = ::socket(AF_INET, SOCK_STREAM, 0);
        bool ok = connect(check, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0;
        close(check);
        return ok;
    }) && !exited;
    if (listening) {
        std::string host = std::string(kServerName) + ":" + std::to_string(ntohs(address.sin_port));
        ASSERT_EQ(ProtoSSLConnect(ref_, 1, host.c_str(), 0, 0), 0);
        bool ended = tavvytest::RunUntil([&] { ProtoSSLUpdate(ref_); }, [&] { return Stat() != 0; });
        EXPECT_TRUE(ended);
        EXPECT_EQ(Stat(), -1) << "an SSL 3.0 client and a modern server never agree";
        // Only the sign is checked, as the exact code depends on how the installed server turns
        // the client away.
        EXPECT_LT(Fail(), 0);
        ProtoSSLDisconnect(ref_);
    }
    if (!exited) {
        kill(pid, SIGTERM);
        // Waits for the child to end, so that no zombie process is left behind.
        waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(listening) << "openssl s_server started";
}

}  // namespace

// A loopback SSL 3.0 server for tests: its own record and handshake code
// over libcrypto (RSA decryption, RC4, MD5, SHA-1), one connection per
// Start, run on its own thread with blocking sockets and bounded waits.
// Scripted misbehaviour lets tests drive each failure of the client.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ssl/CertFactory.h"

namespace vexortest {

enum class SslMisbehaviour {
    None,
    RecordVersion31,       // ServerHello record header says 3.1
    OversizedRecord,       // a record header announcing 17404 bytes
    LargestRecord,         // a 17403-byte handshake record padding the ServerHello
    BadMac,                // the Finished record's MAC is flipped
    HelloVersion31,        // ServerHello body names 3.1
    Suite000a,             // ServerHello chooses 0x000a
    SkipCertificate,       // ServerHelloDone straight after ServerHello
    DoneFirst,             // ServerHelloDone before ServerHello
    Alert,                 // a fatal alert instead of ServerHello
    OversizedInnerLength,  // the certificate list length runs past the message
    LongSessionId,         // session identifier length above the message
    AppDataEarly,          // application data before the server's Finished
    BadFinished,           // Finished body one byte off
    ShortFinished,         // Finished of 35 bytes
};

// How the server leaves once the greeting and the echoes are done.
enum class SslEnding {
    WaitForClient,  // read until the client goes away
    CloseNotify,    // send close_notify, then close
    Close,          // close without close_notify
    CutRecord,      // write the first half of one more application record, then close
};

struct SslServerOptions {
    std::vector<std::vector<uint8_t>> chain;  // DER, first is the server's
    KeyPtr key;                               // the server certificate's key
    uint16_t suite = 0x0005;
    SslMisbehaviour misbehaviour = SslMisbehaviour::None;
    bool sendServerKeyExchange = false;
    bool sendCertificateRequest = false;
    // After the handshake: records sent at once, then each received
    // application record is echoed; close_notify after `echoCount` echoes.
    std::vector<std::vector<uint8_t>> greeting;
    int echoCount = 0;
    // When set, each received application record is answered with what it
    // returns (nothing for an empty result) instead of the echo. Runs on the
    // server's thread.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> answer;
    bool closeNotifyAfterGreeting = false;
    SslEnding ending = SslEnding::WaitForClient;
    int waitSeconds = 10;
};

struct SslServerResult {
    bool handshakeDone = false;
    bool sawNoCertificateAlert = false;
    std::string error;
    std::vector<std::vector<uint8_t>> received;  // application records
    uint8_t masterSecret[48] = {};
};

class SslTestServer {
public:
    explicit SslTestServer(SslServerOptions options);
    ~SslTestServer();
    SslTestServer(const SslTestServer&) = delete;
    SslTestServer& operator=(const SslTestServer&) = delete;

    // Listens on 127.0.0.1 at an ephemeral port and serves one connection.
    uint16_t Start();
    // Waits for the connection's end (bounded) and gives what happened.
    const SslServerResult& Finish();

    // SSL 3.0 derivations with libcrypto, independent of the client's.
    static void DeriveMaster(const uint8_t* preMaster, const uint8_t* clientRandom, const uint8_t* serverRandom,
                             uint8_t* master);
    static void DeriveKeyBlock(const uint8_t* master, const uint8_t* clientRandom, const uint8_t* serverRandom,
                               uint8_t* keyBlock, int size);
    static void Mac(const uint8_t* secret, int macSize, uint64_t sequence, uint8_t type, const uint8_t* data,
                    int length, uint8_t* mac);
    static void Finished(const std::vector<uint8_t>& handshake, const char* sender, const uint8_t* master,
                         uint8_t* out36);

private:
    void Serve();

    SslServerOptions options_;
    SslServerResult result_;
    int listenFd_ = -1;
    std::thread thread_;
};

}  // namespace vexortest

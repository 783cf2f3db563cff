// Loopback stand-in for the online service: one TCP listener on 127.0.0.1
// (ephemeral port), poll-based and single-threaded, pumped by the test. It
// reads and writes frame headers with its own code and answers each request
// by the script of its (component, command), on the connection it came on.
// By default a new connection replaces the one before; with concurrent
// clients every connection stays until its peer closes it. Time is the
// test's virtual clock: delayed answers go out on the first pump at or after
// their due time.
#pragma once

#include "VexorSDK/vexorerrors.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

class FakeAuthentication;

struct WireFrame {
    uint16_t component = 0;
    uint16_t command = 0;
    uint16_t errorCode = 0;
    uint8_t msgType = 0;
    uint8_t userIndex = 0;
    uint8_t options = 0;
    uint32_t msgNum = 0;
    uint32_t context = 0;
    std::vector<uint8_t> payload;
    // The server's number of the connection a request came on, from 1.
    uint32_t connection = 0;
};

// Header bytes by the wire layout: 12 fixed bytes, the size's high half when
// the payload is longer than 0xFFFF (or forceJumbo), the context when non-zero.
std::vector<uint8_t> EncodeWireFrame(const WireFrame& frame, bool forceJumbo = false);
// Parses one frame at the front of `bytes`; 0 while incomplete, else the bytes it took.
size_t DecodeWireFrame(const std::vector<uint8_t>& bytes, WireFrame* frame);

enum class FakeAction {
    Reply,         // reply (type 1) with the scripted payload
    ErrorReply,    // error reply (type 3) with errorCode and the payload
    Notify,        // a reply, then a notification to notifyUser
    Silence,       // nothing
    Close,         // close the connection
    Raw,           // the raw bytes instead of a frame
    Pieces,        // the reply, one piece of pieceSize bytes per pump
    TwoInOneWrite, // the reply twice, in one write
};

// A notification frame that follows a reply, to the requesting user index.
struct FakePush {
    uint16_t component = 0;
    uint16_t notificationId = 0;
    std::vector<uint8_t> payload;
};

struct FakeScript {
    FakeAction action = FakeAction::Reply;
    uint16_t errorCode = 0;
    std::vector<uint8_t> payload;
    uint32_t delayMs = 0;  // virtual milliseconds after the request arrived
    uint8_t notifyUser = 0;
    uint16_t notificationId = 0;
    std::vector<uint8_t> notificationPayload;
    std::vector<uint8_t> raw;
    size_t pieceSize = 1;
    bool jumbo = false;    // write the reply with a 14-byte header
    std::vector<FakePush> pushes;  // after a Reply or ErrorReply, in order
};

// A reply carrying the payload; an error reply with the error number.
inline FakeScript ReplyScript(const std::vector<uint8_t>& payload) {
    FakeScript script;
    script.payload = payload;
    return script;
}
// The 16-bit error field of a reply that carries the client's code `error`:
// its error number (the client adds the component id back).
inline uint16_t ErrorField(Vexor::VexorError error) { return static_cast<uint16_t>(static_cast<uint32_t>(error) >> 16); }
inline FakeScript ErrorScript(uint16_t errorCode, const std::vector<uint8_t>& payload = {}) {
    FakeScript script;
    script.action = FakeAction::ErrorReply;
    script.errorCode = errorCode;
    script.payload = payload;
    return script;
}

// The redirector's answers, written with this file's own Heat writer from
// the member tables (tags, types, order), not with the SDK's encoder.
// A ServerInstanceInfo naming the server by host name (when not empty) and by
// number, its port, whether to connect with SSL and the redirector's messages.
std::vector<uint8_t> ServerInstanceInfoPayload(const std::string& hostName, uint32_t ip, uint16_t port, bool secure,
                                               const std::vector<std::string>& messages = {});
// A ServerInstanceError with its message texts.
std::vector<uint8_t> ServerInstanceErrorPayload(const std::vector<std::string>& messages);

// The util component (9) as the fake service answers it: preAuth with the
// configuration section and version below and a QoS record without ping
// sites; ping with ServerTime, the virtual clock in whole seconds; postAuth
// with telemetry and ticker descriptions; setClientMetrics with an empty
// reply; filterForProfanity marks each text holding offensiveWord
// OFFENSIVE (1) and the others PASSED (0).
struct FakePingSite {
    std::string alias;
    std::string address;  // empty: a site that cannot be measured
    uint16_t port = 0;    // the QoS service's HTTP port
};
struct FakeUtilSettings {
    std::map<std::string, std::string> config;
    // preAuth's QoS settings: the ping sites and the bandwidth site.
    std::vector<FakePingSite> pingSites;
    FakePingSite bandwidthSite;
    uint16_t latencyProbes = 10;
    std::string serverVersion = "Fake Online Server 1.0";
    std::string offensiveWord = "drat";
};
// The answer to one util request at virtual time `nowMs`; Silence for a
// command the component does not serve.
FakeScript UtilAnswer(const WireFrame& request, const FakeUtilSettings& settings, uint32_t nowMs);

class FakeOnlineServer {
public:
    // Decides the answer from the request itself (payload included).
    typedef std::function<FakeScript(const WireFrame& request)> Responder;

    FakeOnlineServer();
    ~FakeOnlineServer();
    FakeOnlineServer(const FakeOnlineServer&) = delete;
    FakeOnlineServer& operator=(const FakeOnlineServer&) = delete;

    uint16_t port() const { return port_; }
    void script(uint16_t component, uint16_t command, const FakeScript& script) {
        scripts_[{component, command}] = script;
        responders_.erase({component, command});
    }
    void respond(uint16_t component, uint16_t command, const Responder& responder) {
        responders_[{component, command}] = responder;
    }
    // Holds every answer to the command `ms` virtual milliseconds longer,
    // scripted or served: a slow service for that request alone.
    void delay(uint16_t component, uint16_t command, uint32_t ms) { delays_[{component, command}] = ms; }
    // Holds every answer `ms` virtual milliseconds longer, on top of any
    // delay of its own: a service that answers everything late. Answers
    // keep their order.
    void delayEveryAnswer(uint32_t ms) { everyAnswerDelay_ = ms; }
    // The redirector role: getServerInstance (component 5, command 1) is
    // answered with this server instance, or with an error reply.
    void scriptRedirector(const std::string& hostName, uint32_t ip, uint16_t port, bool secure);
    void scriptRedirectorError(uint16_t errorCode, const std::vector<std::string>& messages);
    // Serves authentication commands 10, 20, 28, 30, 40, 41, 42, 45, 50, 51,
    // 60, 70, 80, 100, 110, 120, 141, 143 and 300 by the given component, which must outlive the
    // server's pumps.
    void serveAuthentication(FakeAuthentication* authentication);
    // Serves util commands 2, 7, 8, 20 and 22 by UtilAnswer.
    void serveUtil(const FakeUtilSettings& settings = FakeUtilSettings());
    // A notification frame of `component` to a user index of the latest
    // connection (or of the numbered one), sent on the next pump.
    void notify(uint8_t userIndex, uint16_t component, uint16_t notificationId, const std::vector<uint8_t>& payload);
    void notifyConnection(uint32_t connection, uint8_t userIndex, uint16_t component, uint16_t notificationId,
                          const std::vector<uint8_t>& payload);
    // Told of each connection its peer closed, by number, once it was
    // dropped (a close the server scripted is not told): what the service
    // learns of a client that went away without a word.
    void addPeerClosedObserver(const std::function<void(uint32_t connection)>& observer) {
        peerClosedObservers_.push_back(observer);
    }
    // Keeps every connection open, each answered on its own.
    void setConcurrentClients(bool concurrent) { concurrent_ = concurrent; }
    // Accepts, reads, answers and writes what is due at virtual time `nowMs`. Never blocks.
    void pump(uint32_t nowMs);
    // Queues bytes for the latest client (sent on the next pump).
    void sendRaw(const std::vector<uint8_t>& bytes) { queue(bytes); }
    void sendFrame(const WireFrame& frame, bool jumbo = false) { queue(EncodeWireFrame(frame, jumbo)); }
    // Closes every connection.
    void closeClient();

    bool hasClient() const { return !clients_.empty(); }
    // The connections open now, by number.
    std::vector<uint32_t> openConnections() const;
    uint32_t connections() const { return connections_; }
    const std::vector<WireFrame>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    struct Delayed {
        uint32_t dueMs;
        WireFrame request;
        FakeScript script;
    };
    struct Client {
        int fd = -1;
        uint32_t number = 0;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        std::vector<std::vector<uint8_t>> pieces;
        bool closeAfterFlush = false;
    };
    void answer(const WireFrame& request, const FakeScript& script);
    Client* clientNumbered(uint32_t number);
    void queue(const std::vector<uint8_t>& bytes) {
        if (!clients_.empty())
            queueTo(clients_.back(), bytes);
    }
    static void queueTo(Client& client, const std::vector<uint8_t>& bytes) {
        client.out.insert(client.out.end(), bytes.begin(), bytes.end());
    }
    // Reads and answers what one client sent; false once its peer closed.
    bool serve(Client& client, uint32_t nowMs);
    static void flush(Client& client);
    void dropClient(uint32_t number);

    int listener_ = -1;
    uint16_t port_ = 0;
    uint32_t connections_ = 0;
    bool concurrent_ = false;
    std::map<std::pair<uint16_t, uint16_t>, FakeScript> scripts_;
    std::map<std::pair<uint16_t, uint16_t>, Responder> responders_;
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> delays_;
    uint32_t everyAnswerDelay_ = 0;
    std::vector<Client> clients_;
    std::vector<Delayed> delayed_;
    std::vector<WireFrame> requests_;
    std::vector<std::function<void(uint32_t)>> peerClosedObservers_;
    uint32_t now_ = 0;
};

}  // namespace vexortest

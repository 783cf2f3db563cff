/*
 * Plays an online server on a loopback socket, driven entirely by calls to pump. Each pump accepts
 * connections, reads and decodes requests, picks an answer from a responder or a fixed script,
 * sends answers whose delay has run out, and flushes what is queued. Replies and notifications are
 * built as WireFrame values and pass through EncodeWireFrame; a partial frame waits in its
 * client's input buffer for the next pump. Clients are referred to by connection number, because
 * delayed answers can outlive the connection they were meant for.
 */
#include "online/FakeOnlineServer.h"

#include "online/HeatWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vexortest {

namespace {

// Big-endian: 0x1234 is written as 0x12, 0x34. Higher bits are dropped, so callers split wider
// values themselves.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Does not check the length; DecodeWireFrame compares the buffer with the header size before it
// reads. The result is 32 bits wide so that it can be shifted up by 16.
uint32_t get16(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 8) | bytes[at + 1];
}

// Adds the flag to those already set. pump relies on it: accept and recv must return at once when
// nothing is waiting.
void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Messages (0xB739F3): a list of strings; left out when there are none.
void addMessages(HeatValue& record, const std::vector<std::string>& messages) {
    HeatValue list = HeatValue::List(HEAT_STRING);
    for (const std::string& message : messages)
        list.elements.push_back(HeatValue::String(message));
    record.add(0xB739F3, list);
}

}  // namespace

std::vector<uint8_t> ServerInstanceInfoPayload(const std::string& hostName, uint32_t ip, uint16_t port, bool secure,
                                               const std::vector<std::string>& messages) {
    HeatValue address;  // IpAddress: Hostname, Ip, Port
    address.str(0xA2FCF4, hostName).u32(0xA70000, ip).u16(0xC2FCB4, port);
    HeatValue info;
    info.add(0x864932, HeatValue::Union(0xDA1B35, 0, &address));  // Address: alternative 0
    // The messages stand between address and secure flag to keep the tags ascending: 0x864932,
    // 0xB739F3, 0xCE58F5, 0xE24BB3.
    addMessages(info, messages);
    info.i8(0xCE58F5, secure ? 1 : 0).u32(0xE24BB3, 0);            // Secure, InstanceInfoValue
    return EncodeHeat(info);
}

std::vector<uint8_t> ServerInstanceErrorPayload(const std::vector<std::string>& messages) {
    HeatValue error;
    addMessages(error, messages);
    return EncodeHeat(error);
}

void FakeOnlineServer::scriptRedirector(const std::string& hostName, uint32_t ip, uint16_t port, bool secure) {
    FakeScript answer;
    answer.payload = ServerInstanceInfoPayload(hostName, ip, port, secure);
    // serve falls back to this script for component 5, command 1, when no responder is registered
    // for that pair.
    script(5, 1, answer);
}

void FakeOnlineServer::scriptRedirectorError(uint16_t errorCode, const std::vector<std::string>& messages) {
    FakeScript answer;
    answer.action = FakeAction::ErrorReply;
    answer.errorCode = errorCode;
    answer.payload = ServerInstanceErrorPayload(messages);
    script(5, 1, answer);
}

// Works from its arguments alone, without a server. The cases fill reply, which is encoded once
// after the switch; the early returns skip that and leave the payload unset.
FakeScript UtilAnswer(const WireFrame& request, const FakeUtilSettings& settings, uint32_t nowMs) {
    FakeScript answer;
    HeatValue reply;
    switch (request.command) {
    case 2:  // ping: PingResponse.ServerTime
        // The clock is in milliseconds and the reply in whole seconds: 12500 gives 12.
        reply.u32(0xCF4A6D, nowMs / 1000);
        break;
    case 7: {  // preAuth: PreAuthResponse
        HeatValue ids = HeatValue::List(HEAT_UINT16);
        for (uint16_t id : {1, 5, 9, 0x7802})
            ids.elements.push_back(HeatValue::Integer(HEAT_UINT16, id));
        HeatValue entries = HeatValue::Map(HEAT_STRING, HEAT_STRING);
        for (const auto& entry : settings.config)
            entries.entries.emplace_back(HeatValue::String(entry.first), HeatValue::String(entry.second));
        HeatValue config;
        config.add(0x8EFBA6, entries);
        auto siteRecord = [](const FakePingSite& site) {  // QosPingSiteInfo
            HeatValue record;
            record.str(0xC33840, site.address).u16(0xC33C00, site.port).str(0xCEE840, site.alias);
            return record;
        };
        HeatValue sites = HeatValue::Map(HEAT_STRING, HEAT_STRUCT);
        for (const FakePingSite& site : settings.pingSites)
            sites.entries.emplace_back(HeatValue::String(site.alias), siteRecord(site));
        HeatValue qos;  // QosConfigInfo
        qos.add(0x8B7C33, siteRecord(settings.bandwidthSite)).u16(0xB2EC00, settings.latencyProbes);
        // Without sites the member is left out instead of being sent as an empty map. It is added
        // here, between 0xB2EC00 and 0xCF6A64, to keep the tags ascending.
        if (!settings.pingSites.empty())
            qos.add(0xB34C33, sites);
        qos.u32(0xCF6A64, 0);
        reply.add(0x8E9933, ids).add(0x8EFBA6, config).add(0xC6FCF3, qos).str(0xCF6972, settings.serverVersion);
        break;
    }
    case 8: {  // postAuth: PostAuthResponse with telemetry and ticker servers
        HeatValue telemetry;
        telemetry.str(0x864CB3, "telemetry.example.test").u32(0xC2FCB4, 9988);
        HeatValue ticker;
        ticker.str(0x864CB3, "ticker.example.test").u32(0xC2FCB4, 8999);
        reply.add(0xD25B25, telemetry).add(0xD298EB, ticker);
        break;
    }
    case 20: {  // filterForProfanity: FilterUserTextResponse both ways
        HeatValue asked;
        if (!DecodeHeat(request.payload, &asked)) {
            answer.action = FakeAction::ErrorReply;
            answer.errorCode = 1;
            return answer;
        }
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        // A request without the list gets an empty list back. Otherwise the reply has one entry
        // per text, in the order asked.
        if (const HeatValue* texts = asked.find(0xD2CCF4)) {
            for (const HeatValue& entry : texts->elements) {
                std::string text = entry.textOf(0xD74E34);
                // The empty check comes first because an empty word is found in every text and
                // would flag them all. The match is case-sensitive and also hits inside longer
                // words; the text goes back unchanged, with 1 or 0 beside it.
                bool offensive = !settings.offensiveWord.empty() && text.find(settings.offensiveWord) != std::string::npos;
                HeatValue filtered;
                filtered.i32(0x929CB4, offensive ? 1 : 0).str(0xD74E34, text);
                list.elements.push_back(filtered);
            }
        }
        reply.add(0xD2CCF4, list);
        break;
    }
    case 22:  // setClientMetrics: no reply record
        break;
    default:
        answer.action = FakeAction::Silence;
        return answer;
    }
    answer.payload = EncodeHeat(reply);
    return answer;
}

void FakeOnlineServer::serveUtil(const FakeUtilSettings& settings) {
    // The settings are captured by value, so later changes to the caller's object have no effect
    // here, while now_ is read when the request arrives. The list names the commands UtilAnswer
    // has a case for.
    for (uint16_t command : {2, 7, 8, 20, 22})
        respond(9, command, [this, settings](const WireFrame& request) { return UtilAnswer(request, settings, now_); });
}

void FakeOnlineServer::notify(uint8_t userIndex, uint16_t component, uint16_t notificationId,
                              const std::vector<uint8_t>& payload) {
    // Goes to the connection accepted last. With no client open the lookup in notifyConnection
    // finds none and the notification is dropped.
    notifyConnection(clients_.empty() ? 0 : clients_.back().number, userIndex, component, notificationId, payload);
}

void FakeOnlineServer::notifyConnection(uint32_t connection, uint8_t userIndex, uint16_t component,
                                        uint16_t notificationId, const std::vector<uint8_t>& payload) {
    Client* client = clientNumbered(connection);
    if (client == nullptr)
        return;
    WireFrame note;
    note.component = component;
    note.command = notificationId;
    note.msgType = 2;
    note.userIndex = userIndex;
    note.payload = payload;
    queueTo(*client, EncodeWireFrame(note));
}

// Writes a 12-byte header, then the optional size and context extensions in that order, then the
// payload; DecodeWireFrame reads the same layout.
std::vector<uint8_t> EncodeWireFrame(const WireFrame& frame, bool forceJumbo) {
    uint32_t size = static_cast<uint32_t>(frame.payload.size());
    uint8_t options = frame.options;
    // Option bit 1 announces the upper half of the size. A payload of 70000 bytes (0x11170) puts
    // 0x1170 in the first field and 0x0001 in the extension; forceJumbo adds the extension to
    // small frames too, with 0 in it.
    if (size > 0xFFFF || forceJumbo)
        options |= 1;
    if (frame.context != 0)
        options |= 2;
    std::vector<uint8_t> out;
    put16(out, size & 0xFFFF);
    put16(out, frame.component);
    put16(out, frame.command);
    put16(out, frame.errorCode);
    // Type and user index share a byte, so the user index keeps 4 bits. The next byte holds the
    // options and the top 4 bits of the 20-bit message number: 0x12345 is split into 1 and 0x2345.
    out.push_back(static_cast<uint8_t>((frame.msgType << 4) | (frame.userIndex & 0xF)));
    out.push_back(static_cast<uint8_t>((options << 4) | ((frame.msgNum >> 16) & 0xF)));
    put16(out, frame.msgNum & 0xFFFF);
    if (options & 1)
        put16(out, size >> 16);
    if (options & 2) {
        put16(out, frame.context >> 16);
        put16(out, frame.context & 0xFFFF);
    }
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

// Takes one frame from the start of the buffer and returns the bytes it used, or 0 while the frame
// is incomplete, leaving *frame untouched. A whole frame has at least 12 bytes, so 0 cannot be
// mistaken for one. With both extensions and a 5-byte payload the result is 12 + 2 + 4 + 5 = 23.
size_t DecodeWireFrame(const std::vector<uint8_t>& bytes, WireFrame* frame) {
    if (bytes.size() < 12)
        return 0;
    uint8_t options = bytes[9] >> 4;
    size_t header = 12 + ((options & 1) ? 2 : 0) + ((options & 2) ? 4 : 0);
    if (bytes.size() < header)
        return 0;
    // Held in 64 bits so that adding the header to a size near 4 GiB cannot wrap in the comparison
    // below.
    uint64_t size = get16(bytes, 0);
    if (options & 1)
        size |= uint64_t(get16(bytes, 12)) << 16;
    if (bytes.size() < header + size)
        return 0;
    frame->component = static_cast<uint16_t>(get16(bytes, 2));
    frame->command = static_cast<uint16_t>(get16(bytes, 4));
    frame->errorCode = static_cast<uint16_t>(get16(bytes, 6));
    frame->msgType = bytes[8] >> 4;
    frame->userIndex = bytes[8] & 0xF;
    frame->options = options;
    frame->msgNum = ((uint32_t(bytes[9]) & 0xF) << 16) | get16(bytes, 10);
    // The context comes after the size extension, so it starts at byte 14 when there is one and at
    // byte 12 otherwise.
    size_t at = 12 + ((options & 1) ? 2 : 0);
    frame->context = (options & 2) ? ((get16(bytes, at) << 16) | get16(bytes, at + 2)) : 0;
    frame->payload.assign(bytes.begin() + static_cast<long>(header), bytes.begin() + static_cast<long>(header + size));
    return header + static_cast<size_t>(size);
}

FakeOnlineServer::FakeOnlineServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("fake online server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in address is still 0, so the system picks a free one at bind; getsockname then
    // reads it back for port_.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fake online server: cannot listen on loopback");
    makeNonBlocking(listener_);
    port_ = ntohs(address.sin_port);
}

FakeOnlineServer::~FakeOnlineServer() {
    closeClient();
    close(listener_);
}

// Closes every connection, not just one, and forgets all answers still waiting for their time.
void FakeOnlineServer::closeClient() {
    for (Client& client : clients_)
        close(client.fd);
    clients_.clear();
    delayed_.clear();
}

void FakeOnlineServer::dropClient(uint32_t number) {
    for (size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i].number == number) {
            close(clients_[i].fd);
            clients_.erase(clients_.begin() + static_cast<long>(i));
            break;
        }
    }
    // Delayed answers of other connections stay. The index moves on only when nothing was erased,
    // since erasing shifts the next entry into its place.
    for (size_t i = 0; i < delayed_.size();) {
        if (delayed_[i].request.connection == number)
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

// The pointer goes into clients_ and is valid only until a client is added or removed, so callers
// look it up anew by number instead of keeping it.
FakeOnlineServer::Client* FakeOnlineServer::clientNumbered(uint32_t number) {
    for (Client& client : clients_) {
        if (client.number == number)
            return &client;
    }
    return nullptr;
}

std::vector<uint32_t> FakeOnlineServer::openConnections() const {
    std::vector<uint32_t> numbers;
    for (const Client& client : clients_)
        numbers.push_back(client.number);
    return numbers;
}

void FakeOnlineServer::answer(const WireFrame& request, const FakeScript& script) {
    WireFrame reply;
    reply.component = request.component;
    reply.command = request.command;
    // The reply repeats the request's message number and user index, by which the client can tell
    // which request it answers. Message type 1 is a reply, 2 a notification and 3 an error.
    reply.msgNum = request.msgNum;
    reply.userIndex = request.userIndex;
    reply.msgType = script.action == FakeAction::ErrorReply ? 3 : 1;
    reply.errorCode = script.errorCode;
    reply.payload = script.payload;
    std::vector<uint8_t> bytes = EncodeWireFrame(reply, script.jumbo);
    Client* client = clientNumbered(request.connection);
    // A delayed answer can come due after its connection is gone; it is dropped then.
    if (client == nullptr)
        return;
    auto queue = [client](const std::vector<uint8_t>& out) { queueTo(*client, out); };
    switch (script.action) {
    case FakeAction::Reply:
    case FakeAction::ErrorReply:
        queue(bytes);
        // Pushes follow the reply on the same connection, in script order, and address the
        // requester's user index. Each names its own component, unlike the single notification of
        // the Notify action, which uses the request's.
        for (const FakePush& push : script.pushes) {
            WireFrame note;
            note.component = push.component;
            note.command = push.notificationId;
            note.msgType = 2;
            note.userIndex = request.userIndex;
            note.payload = push.payload;
            queue(EncodeWireFrame(note));
        }
        break;
    case FakeAction::Notify: {
        queue(bytes);
        WireFrame note;
        note.component = request.component;
        note.command = script.notificationId;
        note.msgType = 2;
        note.userIndex = script.notifyUser;
        note.payload = script.notificationPayload;
        queue(EncodeWireFrame(note));
        break;
    }
    case FakeAction::Silence:
        break;
    case FakeAction::Close:
        // No reply is queued. pump drops the client once its output is empty, so frames queued
        // earlier still leave first.
        client->closeAfterFlush = true;
        break;
    case FakeAction::Raw:
        queue(script.raw);
        break;
    case FakeAction::Pieces:
        // Cuts the reply for flush, which starts one piece per pump: 30 bytes at a piece size of
        // 12 become 12, 12 and 6.
        for (size_t at = 0; at < bytes.size(); at += script.pieceSize)
            client->pieces.emplace_back(bytes.begin() + static_cast<long>(at),
                                 bytes.begin() + static_cast<long>(std::min(bytes.size(), at + script.pieceSize)));
        break;
    case FakeAction::TwoInOneWrite: {
        // Both copies sit in one buffer and carry the same message number, so the receiver can
        // find two whole frames in one read.
        std::vector<uint8_t> twice = bytes;
        reply.msgNum = request.msgNum;
        twice.insert(twice.end(), bytes.begin(), bytes.end());
        queue(twice);
        break;
    }
    }
}

void FakeOnlineServer::flush(Client& client) {
    // The next piece is taken only when the one before has left completely, and at most one per
    // call, so pieces go out in separate pumps.
    if (client.out.empty() && !client.pieces.empty()) {
        client.out = client.pieces.front();
        client.pieces.erase(client.pieces.begin());
    }
    // Bounded: a loopback socket that takes nothing leaves the rest for the next pump.
    for (int round = 0; round < 64 && !client.out.empty(); ++round) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error result instead of a SIGPIPE
        // that would end the test process. A partial send removes just the bytes that were taken.
        ssize_t sent = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        client.out.erase(client.out.begin(), client.out.begin() + sent);
    }
}

bool FakeOnlineServer::serve(Client& client, uint32_t nowMs) {
    uint8_t chunk[65536];
    bool peerClosed = false;
    for (int round = 0; round < 256; ++round) {
        ssize_t got = recv(client.fd, chunk, sizeof(chunk), 0);
        // 0 means the peer closed its side. A negative result, as when nothing is waiting, just
        // ends the reading.
        if (got == 0) {
            peerClosed = true;
            break;
        }
        if (got < 0)
            break;
        client.in.insert(client.in.end(), chunk, chunk + got);
    }
    WireFrame request;
    const uint32_t number = client.number;
    // Handles every complete frame received so far; the rest stays in client.in. The loop keeps
    // using client after a responder returns, so a responder must not add or drop connections.
    while (size_t used = DecodeWireFrame(client.in, &request)) {
        client.in.erase(client.in.begin(), client.in.begin() + static_cast<long>(used));
        request.connection = number;
        // Recorded before an answer is looked up, so requests that nothing answers show up too.
        requests_.push_back(request);
        FakeScript chosen;
        auto responder = responders_.find({request.component, request.command});
        // A responder takes precedence over a fixed script for the same component and command.
        if (responder != responders_.end()) {
            chosen = responder->second(request);
        } else {
            auto found = scripts_.find({request.component, request.command});
            if (found == scripts_.end())
                continue;
            chosen = found->second;
        }
        // Delays add up: 100 ms from the script, 50 for the command and 25 for every answer make
        // it due at nowMs + 175. The responder has already run by then; only the sending waits.
        auto held = delays_.find({request.component, request.command});
        if (held != delays_.end())
            chosen.delayMs += held->second;
        chosen.delayMs += everyAnswerDelay_;
        if (chosen.delayMs != 0)
            delayed_.push_back({nowMs + chosen.delayMs, request, chosen});
        else
            answer(request, chosen);
    }
    // Requests that came with the close are recorded; nobody is left to answer.
    return !peerClosed;
}

void FakeOnlineServer::pump(uint32_t nowMs) {
    // Set before any request is served, because the util responder reads it.
    now_ = nowMs;
    for (int accepts = 0; accepts < (concurrent_ ? 8 : 1); ++accepts) {
        int accepted = accept(listener_, nullptr, nullptr);
        if (accepted < 0)
            break;
        // Without concurrent_ a new connection replaces the old one, whose delayed answers go too.
        // The peer-closed observers are not called for that.
        if (!concurrent_)
            closeClient();
        makeNonBlocking(accepted);
        Client client;
        client.fd = accepted;
        client.number = ++connections_;
        clients_.push_back(client);
    }
    // Closed clients are collected first and removed after the loop. The order of the stages
    // matters as well: answers queued here or below are flushed at the end of the same pump.
    std::vector<uint32_t> closed;
    // By number: a responder may queue to any client, but none is added here.
    for (uint32_t number : openConnections()) {
        Client* client = clientNumbered(number);
        if (client != nullptr && !serve(*client, nowMs))
            closed.push_back(number);
    }
    for (uint32_t number : closed) {
        if (concurrent_)
            dropClient(number);
        else
            closeClient();
        // Called after the client is removed, so a notification an observer sends to this number
        // goes nowhere while the remaining clients can be reached.
        for (const std::function<void(uint32_t)>& observer : peerClosedObservers_)
            observer(number);
    }
    for (size_t i = 0; i < delayed_.size();) {
        // The signed difference stays right when the 32-bit clock wraps: due at 5 and now
        // 0xFFFFFFFB gives -10, not yet due.
        if (static_cast<int32_t>(nowMs - delayed_[i].dueMs) >= 0) {
            // Copied out because the erase below destroys the entry that answer still needs.
            Delayed due = delayed_[i];
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
            answer(due.request, due.script);
        } else {
            ++i;
        }
    }
    // Gathered by number, since dropping a client inside the loop would erase from the vector
    // being walked.
    std::vector<uint32_t> finished;
    for (Client& client : clients_) {
        flush(client);
        if (client.closeAfterFlush && client.out.empty())
            finished.push_back(client.number);
    }
    for (uint32_t number : finished)
        dropClient(number);
}

}  // namespace vexortest

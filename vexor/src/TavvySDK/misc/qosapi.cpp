/*
 * Measures the latency, bandwidth and NAT type of network paths with UDP probes, and answers the
 * probes of others on the same socket. A request to a peer sends latency probes alone, while a
 * service request also walks through numbered phases that alternate HTTP questions with UDP
 * probing. Sending, timeouts and callbacks run from the host's idle list through _QosApiUpdate,
 * and arriving datagrams enter through _QosApiRecvCB and _QosApiHandleDatagram. Both sides meet in
 * the request records, whose status flags, phase and allSent are changed under the prober's
 * section. A request is filled in before it is linked, and stays in the list after it ends until
 * it is cancelled or the prober is destroyed.
 */
#include "TavvySDK/misc/qosapi.h"

#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/proto/protoname.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/xml/xmlparse.h"
#include "misc/qosapipriv.h"

namespace {

constexpr int32_t kQosTag = TavvyFourCC("dqos");
constexpr int32_t kQosAnswerSize = 4096;
constexpr int32_t kQosMaxDatagram = 2048;
// The length alone tells a probe from a reply: 20 bytes is a probe to answer, 30 or more is a
// reply to one of our own requests.
constexpr int32_t kQosProbeSize = 20;
constexpr int32_t kQosReplyHeader = 30;
constexpr int32_t kQosMaxInterfaces = 2;
constexpr int32_t kQosFirewallSets = 5;
constexpr int32_t kQosDefaultPort = 7673;
constexpr int32_t kQosMinBandwidthProbe = 20;
// The listener answers each source address at most this often per window:
// room for a 64-probe request and its reissues, not for a flood.
constexpr int32_t kQosSourceSlots = 32;
constexpr uint32_t kQosSourceWindow = 5000;
constexpr uint32_t kQosSourceAnswers = 256;

// The extra state of a service request, zeroed when allocated, so it starts in phase 0 with no
// HTTP transfer running. The HTTP handle and the lookup belong to it and go in QosDestroyRequest.
struct QosServiceT {
    ProtoHttpRefT* http;
    HostentT* lookup;
    uint16_t probePort;
    // The 'sprt' setting when the request was made: each request keeps its own.
    uint16_t servicePort;
    char serverText[128];
    char answer[kQosAnswerSize];
    // Set from the start of a GET until its answer is accepted or refused. While it is set,
    // QosServiceWork polls the transfer and starts no other step.
    int32_t httpBusy;
    // 0 resolves the name and asks for latency settings, 1 sends latency probes, 2 asks for
    // bandwidth settings, 3 sends the burst, 4 waits for its replies, 5 asks for firewall
    // interfaces, 6 asks for the firewall type while sending probe sets, 7 waits after the last
    // set.
    int32_t phase;
    int32_t bandwidthProbeSize;
    int32_t bandwidthProbesSent;
    int32_t bandwidthProbeCount;
    int32_t bandwidthReplies;
    // Tick of the first burst reply, the base from which the download rate is timed.
    uint32_t firstBandwidthReply;
    uint32_t serviceRequestId;
    uint32_t serviceSecret;
    int32_t interfaceCount;
    uint32_t interfaceAddr[kQosMaxInterfaces];
    uint16_t interfacePort[kQosMaxInterfaces];
    int32_t firewallSets;
    uint32_t firewallRequestId;
    uint32_t firewallSecret;
};

// One measurement. The receive path finds it by its id through the list, so no field may be half
// set once QosLinkRequest has run.
struct QosRequestT {
    QosRequestT* next;
    QosApiRequestInfoT info;
    // The flags last handed to the callback; a difference from the current ones makes the next
    // update report.
    uint32_t lastReportedStatus;
    uint32_t requestFlags;
    // Kept in ascending order by QosLatencyReply, so the minimum is the first entry and the median
    // can be read by index.
    uint32_t samples[QOSAPI_MAXPROBES];
    int32_t sampleCount;
    uint32_t targetAddr;
    uint16_t targetPort;
    QosServiceT* service;
    // Non-zero stops the update from doing any sending work for this request, including the HTTP
    // steps of a service. The receive path clears it to start the next phase.
    int32_t allSent;
    uint32_t allSentTime;
    int32_t probeCount;
    // Probes taken back out of uProbesSent by reissues, added to it again when the request
    // completes. With 10 probes and 7 replies, a reissue lowers the count from 10 to 7 and stores
    // 3; three more sends bring it to 10, and completion makes it 13.
    int32_t reissued;
    int32_t timeout;
};

// The answer budget of one source address; answers at 0 marks the slot as free, whatever address
// it still holds.
struct QosSourceT {
    uint32_t addr;
    uint32_t windowStart;
    uint32_t answers;
};

// Stands in for a null callback, so the update can call without testing the pointer.
void _QosApiDefaultCallback(QosApiRefT*, QosApiCBInfoT*, QosApiCBTypeE, void*) {}

// Reads a big-endian word byte by byte, which works at any alignment. The bytes are widened to
// unsigned first because shifting a byte of 0x80 or more by 24 would not fit a signed int.
uint32_t QosGet32(const uint8_t* data) {
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

void QosPut32(uint8_t* data, uint32_t value) {
    data[0] = static_cast<uint8_t>(value >> 24);
    data[1] = static_cast<uint8_t>(value >> 16);
    data[2] = static_cast<uint8_t>(value >> 8);
    data[3] = static_cast<uint8_t>(value);
}

}  // namespace

// The section guards the request list and its records, the listening flag, the listen data and the
// counters. The update follows the list's links without it, so requests must be added and removed
// on the thread that runs the update.
struct QosApiRefT {
    int32_t memGroup;
    void* memGroupData;
    // Runs from 2 to 65535 and then starts again at 2, so 0 is free to mean failure to callers and
    // a datagram without a request.
    uint32_t nextRequestId;
    int32_t userIndex;
    uint16_t servicePort;
    uint16_t verbosity;
    QosApiCallbackT callback;
    void* userData;
    uint8_t listenData[QOSAPI_MAXDATA];
    int32_t listenDataLength;
    SocketT* socket;
    NetCritT lock;
    int32_t listening;
    uint16_t listenPort;
    uint16_t boundPort;
    uint32_t listenCounters[6];
    int32_t requestTimeout;
    int32_t reissueInterval;
    int32_t maxBandwidthProbes;
    QosRequestT* requests;
    // Kept from the last firewall answer and shared by all requests: once it is non-zero, later
    // service requests finish after the bandwidth phase and skip phases 5 to 7.
    int32_t natType;
    QosSourceT sources[kQosSourceSlots];
};

namespace {

// Returns zeroed memory, which the request and service records rely on for their initial counters,
// flags, phase and null pointers.
void* QosAlloc(QosApiRefT* ref, int32_t size) {
    void* block = TavvyMemAlloc(size, kQosTag, ref->memGroup, ref->memGroupData);
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

void QosFree(QosApiRefT* ref, void* block) {
    TavvyMemFree(block, kQosTag, ref->memGroup, ref->memGroupData);
}

// The caller holds the section. The result is null for an unknown id.
QosRequestT* QosFindRequest(QosApiRefT* ref, uint32_t requestId) {
    for (QosRequestT* request = ref->requests; request != nullptr; request = request->next)
        if (request->info.uRequestId == requestId)
            return request;
    return nullptr;
}

// Completion is not counted as an end here, so replies that arrive after it still add to the
// samples.
bool QosEnded(const QosRequestT* request) {
    return (request->info.uStatusFlags & (QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED)) != 0;
}

// The caller holds the section. Setting allSent keeps the update from doing further work on the
// request, which stays listed so that its failure can be reported.
void QosFailRequest(QosRequestT* request) {
    request->info.uStatusFlags |= QOSAPI_STATFL_FAILED;
    request->allSent = 1;
    request->allSentTime = 0;
    request->info.uProbesSent += static_cast<uint32_t>(request->reissued);
}

// Unlinking comes first, under the section: the receive path uses a request only while holding it,
// so nothing there can still reach the record when it is freed. A request that was never linked is
// also accepted, as the walk then finds nothing.
void QosDestroyRequest(QosApiRefT* ref, QosRequestT* request) {
    NetCritEnter(&ref->lock);
    for (QosRequestT** link = &ref->requests; *link != nullptr; link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            break;
        }
    }
    NetCritLeave(&ref->lock);
    if (request->service != nullptr) {
        if (request->service->http != nullptr)
            ProtoHttpDestroy(request->service->http);
        if (request->service->lookup != nullptr)
            request->service->lookup->Free(request->service->lookup);
        QosFree(ref, request->service);
    }
    QosFree(ref, request);
}

// Drains the socket until a receive gives 0 or an error, since one call may stand for several
// waiting datagrams. It runs with the library's global section held and takes the prober's section
// inside it.
int32_t _QosApiRecvCB(SocketT* socket, int32_t /*flags*/, void* self) {
    auto* ref = static_cast<QosApiRefT*>(self);
    uint8_t buffer[kQosMaxDatagram];
    TavvySockaddrT from;
    int32_t fromLength = sizeof(from);
    int32_t length;
    while ((length = SocketRecvfrom(socket, buffer, sizeof(buffer), 0, &from, &fromLength)) > 0)
        _QosApiHandleDatagram(ref, buffer, length, &from, NetTick());
    return 0;
}

// Opens and binds the prober's socket on first need: 1 open, 0 when both
// binds failed, -1 when no socket could be opened.
int32_t QosOpenSocket(QosApiRefT* ref) {
    if (ref->socket != nullptr)
        return 1;
    SocketT* socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    if (socket == nullptr)
        return -1;
    // The default is written back to the setting because QosApiRequest also uses it as the port on
    // which it expects the peer to listen.
    if (ref->listenPort == 0)
        ref->listenPort = kQosDefaultPort;
    TavvySockaddrT local;
    SockaddrInit(&local, TAVVY_AF_INET);
    SockaddrInSetPort(&local, ref->listenPort);
    if (SocketBind(socket, &local, sizeof(local)) != 0) {
        // When the wanted port cannot be bound, for instance because it is in use, port 0 lets the
        // system choose one. Own requests still work from it.
        SockaddrInSetPort(&local, 0);
        if (SocketBind(socket, &local, sizeof(local)) != 0) {
            SocketClose(socket);
            return 0;
        }
    }
    TavvySockaddrT bound;
    // The port is read back because it may be the system's choice; 'clpt' and the firewall query
    // report this value.
    SocketInfo(socket, TavvyFourCC("bind"), 0, &bound, sizeof(bound));
    ref->boundPort = static_cast<uint16_t>(SockaddrInGetPort(&bound));
    // Stored before the callback is registered, because a probe may arrive at once and its answer
    // is sent through this member.
    ref->socket = socket;
    SocketCallback(socket, TAVVY_CALLBACK_RECV, 5000, ref, _QosApiRecvCB);
    return 1;
}

int32_t QosSendTo(QosApiRefT* ref, const uint8_t* data, int32_t length, uint32_t addr, uint16_t port) {
    TavvySockaddrT to;
    SockaddrInit(&to, TAVVY_AF_INET);
    SockaddrInSetAddr(&to, addr);
    SockaddrInSetPort(&to, port);
    return SocketSendto(ref->socket, data, length, 0, &to, sizeof(to));
}

// Sends one probe, so a request advances by one probe per update. Bytes 0-3 hold our id, 4-7 and
// 8-11 the service's id and secret (0 for a peer), 12-15 the request flags and 16-19 the send
// tick. The responder echoes the tick, so no send time has to be kept per probe.
void _QosApiSendLatencyProbe(QosApiRefT* ref, QosRequestT* request) {
    uint8_t probe[kQosProbeSize];
    const QosServiceT* service = request->service;
    QosPut32(probe, request->info.uRequestId);
    QosPut32(probe + 4, service != nullptr ? service->serviceRequestId : 0);
    QosPut32(probe + 8, service != nullptr ? service->serviceSecret : 0);
    QosPut32(probe + 12, request->requestFlags);
    QosPut32(probe + 16, NetTick());
    // Counted before it leaves: its reply may come back at once, and the
    // receive path's move to the next phase must not be undone here.
    NetCritEnter(&ref->lock);
    ++request->info.uProbesSent;
    if (static_cast<int32_t>(request->info.uProbesSent) >= request->probeCount) {
        request->allSent = 1;
        request->allSentTime = NetTick();
    }
    NetCritLeave(&ref->lock);
    const int32_t sent = QosSendTo(ref, probe, sizeof(probe), request->targetAddr, request->targetPort);
    // Any result other than the full 20 bytes fails the request, including the 0 that the socket
    // layer returns when a send would block.
    if (sent != kQosProbeSize) {
        NetCritEnter(&ref->lock);
        QosFailRequest(request);
        NetCritLeave(&ref->lock);
    }
}

// Sends the whole burst in one go, since the download rate is derived from how closely the replies
// follow each other. Each probe is padded with zeros to the size the service asked for.
void QosSendBandwidthBurst(QosApiRefT* ref, QosRequestT* request) {
    QosServiceT* service = request->service;
    // The phase moves before the burst leaves: the last reply may come back
    // before the loop ends and move it on.
    NetCritEnter(&ref->lock);
    request->allSent = 1;
    request->allSentTime = NetTick();
    service->phase = 4;
    NetCritLeave(&ref->lock);
    uint8_t probe[kQosMaxDatagram];
    std::memset(probe, 0, sizeof(probe));
    for (int32_t index = 0; index < service->bandwidthProbeCount; ++index) {
        QosPut32(probe, request->info.uRequestId);
        QosPut32(probe + 4, service->serviceRequestId);
        QosPut32(probe + 8, service->serviceSecret);
        QosPut32(probe + 12, static_cast<uint32_t>(index));
        QosPut32(probe + 16, static_cast<uint32_t>(service->bandwidthProbeCount));
        // The result is not checked: a missing probe does not fail the request by itself, and
        // there is no reissue in phase 4, so without the closing reply the request runs into its
        // timeout.
        QosSendTo(ref, probe, service->bandwidthProbeSize, request->targetAddr, request->targetPort);
        ++service->bandwidthProbesSent;
    }
}

// Sends one 8-byte probe to each interface. QosServiceWork calls it with the section held, once
// per update while the firewall type answer is awaited; after the fifth set it moves to phase 7
// and starts the wait that may lead to another round.
void _QosApiSendFirewallProbeSet(QosApiRefT* ref, QosRequestT* request) {
    QosServiceT* service = request->service;
    uint8_t probe[8];
    QosPut32(probe, service->firewallRequestId);
    QosPut32(probe + 4, service->firewallSecret);
    for (int32_t index = 0; index < service->interfaceCount; ++index)
        QosSendTo(ref, probe, sizeof(probe), service->interfaceAddr[index], service->interfacePort[index]);
    if (++service->firewallSets >= kQosFirewallSets) {
        service->phase = 7;
        request->allSentTime = NetTick();
    }
}

// Starts the GET of the current phase, which selects the parameters: phases 0 and 2 differ in the
// query type 1 or 2, phase 5 asks for two interfaces, and phase 6 falls into the last branch. It
// must run before the phase moves on.
void QosSendHttp(QosApiRefT* ref, QosRequestT* request, const char* path) {
    QosServiceT* service = request->service;
    char url[256];
    tv_snzprintf(url, sizeof(url), "http://%s:%u/qos/%s?vers=%d", service->serverText, service->servicePort, path, 1);
    if (service->phase == 0 || service->phase == 2) {
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&qtyp=", service->phase == 0 ? 1 : 2);
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&prpt=", service->probePort);
    } else if (service->phase == 5) {
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&nint=", 2);
    } else {
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&rqid=", static_cast<int32_t>(service->firewallRequestId));
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&rqsc=", static_cast<int32_t>(service->firewallSecret));
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&inip=", NetConnStatus(TavvyFourCC("addr"), 0, nullptr, 0));
        ProtoHttpUrlEncodeIntParm(url, sizeof(url), "&inpt=", ref->boundPort);
    }
    ProtoHttpGet(service->http, url, 0);
    service->httpBusy = 1;
}

// The integer is reinterpreted as unsigned. The default of 0 matters for request ids, which
// QosParseAnswer refuses when they are 0.
uint32_t QosXmlUnsigned(const char* parent, const char* path) {
    return static_cast<uint32_t>(XmlContentGetInteger(XmlFind(parent, path), 0));
}

// Parses the HTTP answer of the request's phase; false when not accepted.
bool QosParseAnswer(QosApiRefT* ref, QosRequestT* request, bool* natReported) {
    QosServiceT* service = request->service;
    const char* answer = service->answer;
    const int32_t phase = service->phase;
    if (phase == 0 || phase == 2) {
        const char* qos = XmlFind(answer, "qos");
        if (qos == nullptr)
            return false;
        const int32_t numProbes = XmlContentGetInteger(XmlFind(qos, ".numprobes"), 0);
        const int32_t probeSize = XmlContentGetInteger(XmlFind(qos, ".probesize"), 0);
        const int32_t port = XmlContentGetInteger(XmlFind(qos, ".qosport"), 0);
        const uint32_t requestId = QosXmlUnsigned(qos, ".requestid");
        const uint32_t secret = QosXmlUnsigned(qos, ".reqsecret");
        // The range is checked before the port is narrowed to 16 bits; without that, 70000 would
        // quietly become 4464.
        if (port <= 0 || port > 65535 || requestId == 0)
            return false;
        if (phase == 2) {
            // Bandwidth probes must carry their 20-byte header and fit a
            // datagram; the burst is bounded by the setting.
            if (probeSize < kQosMinBandwidthProbe || probeSize > kQosMaxDatagram || numProbes <= 1 ||
                numProbes > ref->maxBandwidthProbes)
                return false;
            service->bandwidthProbeSize = probeSize;
            service->bandwidthProbeCount = numProbes;
        }
        // The port and the ids are replaced by each of the two answers, so the burst uses
        // different ones than the latency probes. The probe count of the first answer is not used,
        // as the caller's count applies.
        request->targetPort = static_cast<uint16_t>(port);
        service->serviceRequestId = requestId;
        service->serviceSecret = secret;
        service->phase = phase == 0 ? 1 : 3;
        return true;
    }
    if (phase == 5) {
        const char* firewall = XmlFind(answer, "firewall");
        if (firewall == nullptr)
            return false;
        const int32_t count = XmlContentGetInteger(XmlFind(firewall, ".numinterfaces"), 0);
        const char* ips = XmlFind(firewall, ".ips.ips");
        const char* ports = XmlFind(firewall, ".ports.ports");
        if (count < 1 || ips == nullptr || ports == nullptr)
            return false;
        // More than two interfaces are cut to the two that the arrays hold.
        const int32_t used = count < kQosMaxInterfaces ? count : kQosMaxInterfaces;
        for (int32_t index = 0; index < used; ++index) {
            // The announced count may exceed the listed elements; the answer is then refused
            // instead of leaving entries unset.
            if (ips == nullptr || ports == nullptr)
                return false;
            service->interfaceAddr[index] = static_cast<uint32_t>(XmlContentGetAddress(ips, 0));
            service->interfacePort[index] = static_cast<uint16_t>(XmlContentGetInteger(ports, 0));
            ips = XmlNext(ips);
            ports = XmlNext(ports);
        }
        service->interfaceCount = used;
        service->firewallRequestId = QosXmlUnsigned(firewall, ".requestid");
        service->firewallSecret = QosXmlUnsigned(firewall, ".reqsecret");
        service->firewallSets = 0;
        if (service->firewallRequestId == 0)
            return false;
        service->phase = 6;
        return true;
    }
    // The answer may come while probe sets are still being sent or during the wait after them, so
    // both phases take it.
    if (phase == 6 || phase == 7) {
        const char* firetype = XmlFind(answer, "firetype");
        // A type of 0 completes the request without a NAT callback and leaves later requests to
        // ask again.
        ref->natType = XmlContentGetInteger(XmlFind(firetype, ".firetype"), 0);
        service->firewallSets = kQosFirewallSets;
        *natReported = ref->natType != 0;
        request->info.uStatusFlags |= QOSAPI_STATFL_COMPLETE;
        request->allSent = 1;
        return true;
    }
    return false;
}

// Takes one step of a service request per update. A running HTTP transfer has priority; otherwise
// the phase picks the next action. A new NAT type is handed back through natReported, because the
// callback must run after the section is left.
void QosServiceWork(QosApiRefT* ref, QosRequestT* request, bool* natReported) {
    QosServiceT* service = request->service;
    if (service->httpBusy) {
        ProtoHttpUpdate(service->http);
        NetCritEnter(&ref->lock);
        const int32_t result = ProtoHttpRecvAll(service->http, service->answer, sizeof(service->answer));
        // A positive result is a finished answer. An error, or a transfer that is done with
        // nothing received, fails the request; any other 0 means it is still running.
        if (result > 0) {
            service->httpBusy = 0;
            if (!QosParseAnswer(ref, request, natReported))
                QosFailRequest(request);
        } else if (result < 0 ||
                   (result == 0 && ProtoHttpStatus(service->http, TavvyFourCC("done"), nullptr, 0) != 0)) {
            service->httpBusy = 0;
            QosFailRequest(request);
        } else if (service->phase == 6) {
            _QosApiSendFirewallProbeSet(ref, request);
        }
        NetCritLeave(&ref->lock);
        return;
    }
    NetCritEnter(&ref->lock);
    const int32_t phase = service->phase;
    NetCritLeave(&ref->lock);
    switch (phase) {
    case 0: {
        const int32_t done = service->lookup->Done(service->lookup);
        if (done == 0)
            break;
        const uint32_t address = service->lookup->uAddr.load();
        // The address has been read out already, as freeing may release the record. The pointer is
        // cleared because a lookup must be freed exactly once and QosDestroyRequest frees one that
        // is still set.
        service->lookup->Free(service->lookup);
        service->lookup = nullptr;
        if (done < 0 || address == 0) {
            NetCritEnter(&ref->lock);
            QosFailRequest(request);
            NetCritLeave(&ref->lock);
            break;
        }
        request->targetAddr = address;
        // The numeric text goes into the later URLs, so HTTP and probes reach the same host
        // without a second lookup.
        SocketInAddrGetText2(address, service->serverText, sizeof(service->serverText));
        QosSendHttp(ref, request, "qos");
        break;
    }
    case 1:
        _QosApiSendLatencyProbe(ref, request);
        break;
    case 2:
        QosSendHttp(ref, request, "qos");
        break;
    case 3:
        QosSendBandwidthBurst(ref, request);
        break;
    case 5:
        QosSendHttp(ref, request, "firewall");
        break;
    case 6:
        QosSendHttp(ref, request, "firetype");
        break;
    default:
        break;
    }
}

// Covers two cases: missing latency replies, and a firewall round without an answer. Ticks are
// compared by unsigned difference, which stays right when the clock wraps; with the default
// interval of 1000 the reissue comes from 1001 ms after the last send.
void _QosApiReissueRequest(QosApiRefT* ref, QosRequestT* request, uint32_t now) {
    NetCritEnter(&ref->lock);
    const int32_t phase = request->service != nullptr ? request->service->phase : -1;
    const bool ended = QosEnded(request);
    if (request->allSent == 1 && (request->service == nullptr || phase == 1) &&
        static_cast<int32_t>(request->info.uProbesRecv) < request->probeCount && !ended &&
        now - request->allSentTime > static_cast<uint32_t>(ref->reissueInterval)) {
        const int32_t missing = request->probeCount - static_cast<int32_t>(request->info.uProbesRecv);
        // Clearing allSent lets the update send again, and lowering the sent count by the missing
        // number makes it stop after just that many probes.
        request->allSent = 0;
        request->allSentTime = 0;
        request->reissued += missing;
        request->info.uProbesSent -= static_cast<uint32_t>(missing);
    } else if (phase == 7 && !ended && now - request->allSentTime > static_cast<uint32_t>(ref->reissueInterval)) {
        request->allSentTime = 0;
        // Going back to phase 6 sends five more sets while the same HTTP request stays open.
        request->service->firewallSets = 0;
        request->service->phase = 6;
    }
    NetCritLeave(&ref->lock);
}

// The receive path reads the flag under the prober's section.
void QosSetListening(QosApiRefT* ref, int32_t listening) {
    NetCritEnter(&ref->lock);
    ref->listening = listening;
    NetCritLeave(&ref->lock);
}

// Compares addresses and never reads through the given pointer, because it is used after a
// callback that may have freed that request.
bool QosRequestListed(const QosApiRefT* ref, const QosRequestT* request) {
    for (const QosRequestT* entry = ref->requests; entry != nullptr; entry = entry->next)
        if (entry == request)
            return true;
    return false;
}

// Returns a request that is not yet linked, so the caller can finish it without the section. Null
// means that no socket or no memory was available.
QosRequestT* QosNewRequest(QosApiRefT* ref, uint32_t probeCount, uint32_t flags, bool service) {
    if (QosOpenSocket(ref) <= 0)
        return nullptr;
    auto* request = static_cast<QosRequestT*>(QosAlloc(ref, sizeof(QosRequestT)));
    if (request == nullptr)
        return nullptr;
    if (service) {
        request->service = static_cast<QosServiceT*>(QosAlloc(ref, sizeof(QosServiceT)));
        if (request->service == nullptr) {
            QosFree(ref, request);
            return nullptr;
        }
    }
    if (probeCount == 0)
        probeCount = 1;
    // The limit is also the size of the samples array.
    if (probeCount > QOSAPI_MAXPROBES)
        probeCount = QOSAPI_MAXPROBES;
    request->probeCount = static_cast<int32_t>(probeCount);
    request->requestFlags = flags;
    // Copied per request, so a later change of 'time' leaves running requests alone.
    request->timeout = ref->requestTimeout;
    request->info.uStartTime = NetTick();
    request->info.uRequestId = ref->nextRequestId;
    if (++ref->nextRequestId >= 65536)
        ref->nextRequestId = 2;
    return request;
}

// Appends at the tail, so updates serve requests in the order they were made. This must be the
// last step of making one, as replies can find it from here on.
void QosLinkRequest(QosApiRefT* ref, QosRequestT* request) {
    NetCritEnter(&ref->lock);
    QosRequestT** link = &ref->requests;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = request;
    NetCritLeave(&ref->lock);
}

// True when the listener may answer this source now. A source's slot holds
// its answers in the current window; a new source takes a free slot or the
// one whose window began longest ago.
bool QosSourceAllowed(QosApiRefT* ref, uint32_t addr, uint32_t now) {
    QosSourceT* slot = nullptr;
    QosSourceT* victim = nullptr;
    for (QosSourceT& source : ref->sources) {
        if (source.answers != 0 && source.addr == addr) {
            slot = &source;
            break;
        }
        // Free slots win over used ones, and between equals the older window wins. With now at
        // 9000 and windows begun at 2000 and 6000, the ages are 7000 and 3000, so the first slot
        // is taken over.
        const bool freeSlot = source.answers == 0;
        if (victim == nullptr || (freeSlot && victim->answers != 0) ||
            (freeSlot == (victim->answers == 0) && now - source.windowStart > now - victim->windowStart))
            victim = &source;
    }
    if (slot == nullptr) {
        slot = victim;
        slot->addr = addr;
        slot->windowStart = now;
        slot->answers = 0;
    } else if (now - slot->windowStart >= kQosSourceWindow) {
        slot->windowStart = now;
        slot->answers = 0;
    }
    if (slot->answers >= kQosSourceAnswers)
        return false;
    ++slot->answers;
    return true;
}

// Called with the section held. Counters 1 and 2 count probes before the rate limit, 4 and 5 count
// answers after it; 1 and 4 move only while there is listen data.
void QosAnswerProbe(QosApiRefT* ref, const uint8_t* probe, const TavvySockaddrT* from, uint32_t now) {
    if (ref->listenDataLength > 0)
        ++ref->listenCounters[1];
    ++ref->listenCounters[2];
    if (!QosSourceAllowed(ref, SockaddrInGetAddr(from), now))
        return;
    uint8_t answer[kQosReplyHeader + QOSAPI_MAXDATA];
    // The answer repeats the 20 probe bytes, then gives the asker's address at 20, port at 24,
    // data length at 26 and the data from 30. With 100 bytes of data it is 130 bytes long. The
    // address record stores the port before the address, hence the crossed copies.
    std::memcpy(answer, probe, kQosProbeSize);
    std::memcpy(answer + 20, from->aData + 2, 4);
    std::memcpy(answer + 24, from->aData, 2);
    QosPut32(answer + 26, static_cast<uint32_t>(ref->listenDataLength));
    std::memcpy(answer + kQosReplyHeader, ref->listenData, static_cast<size_t>(ref->listenDataLength));
    SocketSendto(ref->socket, answer, kQosReplyHeader + ref->listenDataLength, 0, from, sizeof(*from));
    if (ref->listenDataLength > 0)
        ++ref->listenCounters[4];
    ++ref->listenCounters[5];
}

// Called with the section held. It records our address as the responder saw it, files the sample,
// and moves the status or phase when the count of replies reaches a mark.
void QosLatencyReply(QosApiRefT* ref, QosRequestT* request, const uint8_t* data, int32_t dataLength,
                     const TavvySockaddrT* from, uint32_t now) {
    if (request->sampleCount >= QOSAPI_MAXPROBES)
        return;  // more replies than any request sends
    QosApiRequestInfoT& info = request->info;
    SockaddrInit(&info.ExternalAddr, TAVVY_AF_INET);
    std::memcpy(info.ExternalAddr.aData, data + 24, 2);
    std::memcpy(info.ExternalAddr.aData + 2, data + 20, 4);
    // Both ticks come from our own clock, so the responder's clock plays no part in the round-trip
    // time.
    const uint32_t sample = now - QosGet32(data + 16);
    // An insertion step keeps the samples sorted. After 20 and 35, a sample of 28 gives 20, 28, 35
    // with a median of 28; for an even count, the upper of the two middle samples is taken.
    int32_t at = request->sampleCount;
    while (at > 0 && request->samples[at - 1] > sample) {
        request->samples[at] = request->samples[at - 1];
        --at;
    }
    request->samples[at] = sample;
    ++request->sampleCount;
    info.uResponderAddr = SockaddrInGetAddr(from);
    info.uMinLatency = request->samples[0];
    info.uMedianLatency = request->samples[request->sampleCount / 2];
    // The first data block that fits is kept and later ones are ignored. A block that is empty or
    // too long is skipped, but its reply still counts as a sample.
    if (dataLength >= 1 && dataLength <= QOSAPI_MAXDATA && info.uDataLen == 0) {
        std::memcpy(info.aData, data + kQosReplyHeader, static_cast<size_t>(dataLength));
        info.uDataLen = static_cast<uint32_t>(dataLength);
        info.uStatusFlags |= QOSAPI_STATFL_DATA;
    }
    ++info.uProbesRecv;
    info.uStatusFlags |= QOSAPI_STATFL_CONTACTED;
    const int32_t replies = static_cast<int32_t>(info.uProbesRecv);
    if (request->requestFlags & QOSAPI_REQUESTFL_LATENCY) {
        // Partial results are flagged at a quarter of the replies: 2 of 10. Below 4 probes the
        // quarter is 0, which no reply count matches, so such a request goes straight to complete.
        if (replies == request->probeCount / 4)
            info.uStatusFlags |= QOSAPI_STATFL_PARTIAL;
        if (replies == request->probeCount) {
            info.uStatusFlags |= QOSAPI_STATFL_COMPLETE;
            info.uProbesSent += static_cast<uint32_t>(request->reissued);
        }
    } else if (replies == request->probeCount) {
        info.uStatusFlags |= QOSAPI_STATFL_PARTIAL;
        info.uProbesSent += static_cast<uint32_t>(request->reissued);
        if (request->service != nullptr) {
            request->service->phase = 2;
            request->allSent = 0;
        } else {
            info.uStatusFlags |= QOSAPI_STATFL_COMPLETE;
        }
    }
}

// Called with the section held. Replies whose id or secret differs from the bandwidth answer's are
// ignored, and so are those that come before that answer.
void QosBandwidthReply(QosApiRefT* ref, QosRequestT* request, const uint8_t* data, uint32_t now) {
    QosServiceT* service = request->service;
    if (service == nullptr || service->phase < 3 || QosGet32(data + 4) != service->serviceRequestId ||
        QosGet32(data + 8) != service->serviceSecret)
        return;
    if (service->bandwidthReplies == 0) {
        // The first reply only starts the clock, and it also carries the upload rate as the
        // service measured it.
        service->bandwidthReplies = 1;
        service->firstBandwidthReply = now;
        request->info.uUpBitsPerSec = QosGet32(data + 20);
    } else {
        ++service->bandwidthReplies;
        const uint32_t elapsed = now - service->firstBandwidthReply;
        // Bytes times 8000 over milliseconds gives bits per second: 10 replies of 1200 bytes
        // within 40 ms give 2400000. Replies within the same millisecond as the first leave the
        // rate unset, which avoids a division by zero; the product is 64 bits wide because large
        // bursts exceed 32 bits.
        if (elapsed != 0)
            request->info.uDownBitsPerSec = static_cast<uint64_t>(service->bandwidthProbeSize) *
                                            static_cast<uint64_t>(service->bandwidthReplies) * 8000u / elapsed;
    }
    // The reply numbered with the burst's full count ends the measurement, even if others were
    // lost.
    if (QosGet32(data + 12) == static_cast<uint32_t>(service->bandwidthProbeCount)) {
        if (ref->natType != 0) {
            request->info.uStatusFlags |= QOSAPI_STATFL_COMPLETE;
        } else {
            service->phase = 5;
            request->allSent = 0;
        }
    }
}

}  // namespace

// Sorts a datagram by its first word and length and holds the section throughout, so a request
// cannot be unlinked while its reply is being filed. Datagrams with a non-zero id and a length
// that is neither 20 nor at least 30 are dropped without being counted.
void _QosApiHandleDatagram(QosApiRefT* ref, const uint8_t* data, int32_t length, const TavvySockaddrT* from,
                           uint32_t now) {
    if (length < 4)
        return;
    const uint32_t requestId = QosGet32(data);
    NetCritEnter(&ref->lock);
    if (requestId == 0) {
        if (ref->listening)
            ++ref->listenCounters[3];
    } else if (length == kQosProbeSize) {
        if (ref->listening)
            QosAnswerProbe(ref, data, from, now);
    } else if (length >= kQosReplyHeader) {
        QosRequestT* request = QosFindRequest(ref, requestId);
        // At least 30 bytes are present here, so the length word at 26 can be read.
        const uint32_t dataLength = QosGet32(data + 26);
        if (request == nullptr) {
            if (ref->listening)
                ++ref->listenCounters[3];
        } else if (!QosEnded(request) && dataLength <= static_cast<uint32_t>(length - kQosReplyHeader)) {
            // A reply whose data block runs past the datagram is dropped whole.
            if (QosGet32(data + 4) <= 1)
                QosLatencyReply(ref, request, data, static_cast<int32_t>(dataLength), from, now);
            else
                QosBandwidthReply(ref, request, data, now);
        }
    }
    NetCritLeave(&ref->lock);
}

// For each request in turn: reissue, one sending step, the NAT report, the timeout and the status
// report. Both callbacks run without the section, so they may cancel requests and do not hold up
// the receive path.
void _QosApiUpdate(void* self, uint32_t /*tick*/) {
    auto* ref = static_cast<QosApiRefT*>(self);
    QosRequestT* request = ref->requests;
    while (request != nullptr) {
        const uint32_t now = NetTick();
        _QosApiReissueRequest(ref, request, now);
        bool natReported = false;
        // The receive path moves the flag and the phase under the section.
        NetCritEnter(&ref->lock);
        const bool sending = request->allSent == 0;
        NetCritLeave(&ref->lock);
        if (sending) {
            if (request->service == nullptr)
                _QosApiSendLatencyProbe(ref, request);
            else
                QosServiceWork(ref, request, &natReported);
        }
        if (natReported) {
            QosApiCBInfoT natInfo = {nullptr, ref->natType, 0, 0};
            ref->callback(ref, &natInfo, QOSAPI_CBTYPE_NATTYPE, ref->userData);
            // If the request is gone, its next pointer is gone too, so the walk ends and the
            // remaining requests wait for the next update.
            if (!QosRequestListed(ref, request))
                return;
        }
        NetCritEnter(&ref->lock);
        const uint32_t ending = QOSAPI_STATFL_COMPLETE | QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED;
        // The time runs from the creation of the request and covers all phases together; a
        // completed request no longer times out.
        if ((request->info.uStatusFlags & ending) == 0 &&
            NetTick() - request->info.uStartTime > static_cast<uint32_t>(request->timeout)) {
            request->info.uStatusFlags |= QOSAPI_STATFL_TIMEDOUT;
            request->allSent = 1;
            request->allSentTime = 0;
            request->info.uProbesSent += static_cast<uint32_t>(request->reissued);
        }
        if (request->info.uStatusFlags != request->lastReportedStatus) {
            // The callback gets a copy, since the receive path may change the record while it
            // runs. The reported flags are stored before the section is left, so a change during
            // the callback is seen as new by the next update.
            QosApiRequestInfoT copy = request->info;
            QosApiCBInfoT info = {&copy, 0, request->lastReportedStatus, request->info.uStatusFlags};
            request->lastReportedStatus = request->info.uStatusFlags;
            NetCritLeave(&ref->lock);
            ref->callback(ref, &info, QOSAPI_CBTYPE_STATUS, ref->userData);
            // The callback may have cancelled requests, its own among them.
            if (!QosRequestListed(ref, request))
                return;
        } else {
            NetCritLeave(&ref->lock);
        }
        request = request->next;
    }
}

// Makes a prober without a socket; that is opened by the first request or by listening. Null is
// returned when there is no memory.
QosApiRefT* QosApiCreate(QosApiCallbackT callback, void* userData, uint16_t servicePort) {
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(QosApiRefT)), kQosTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(QosApiRefT));
    auto* ref = static_cast<QosApiRefT*>(block);
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->nextRequestId = 2;
    ref->servicePort = servicePort;
    ref->callback = callback != nullptr ? callback : _QosApiDefaultCallback;
    ref->userData = userData;
    ref->requestTimeout = 5000;
    ref->reissueInterval = 1000;
    ref->maxBandwidthProbes = 64;
    // The section must exist before the idle entry, since the update enters it.
    NetCritInit(&ref->lock, "qosapi");
    NetConnIdleAdd(_QosApiUpdate, ref);
    return ref;
}

// The update is taken off the idle list and the socket closed before the requests and the section
// go, as both paths use them. It must not be called from the prober's own callbacks, because the
// update still reads the prober after they return.
void QosApiDestroy(QosApiRefT* ref) {
    NetConnIdleDel(_QosApiUpdate, ref);
    if (ref->socket != nullptr) {
        SocketClose(ref->socket);
        ref->socket = nullptr;
    }
    while (ref->requests != nullptr)
        QosDestroyRequest(ref, ref->requests);
    NetCritKill(&ref->lock);
    TavvyMemFree(ref, kQosTag, ref->memGroup, ref->memGroupData);
}

int32_t QosApiListen(QosApiRefT* ref, const uint8_t* data, uint32_t length, int32_t /*ignored*/, uint32_t flags) {
    // Zero flags stand for a default combination.
    if (flags == 0)
        flags = 13;
    if (flags & QOSAPI_LISTENFL_SET) {
        NetCritEnter(&ref->lock);
        // Data beyond the maximum is cut off, and a null pointer clears the data whatever the
        // length says. This is done before listening starts, so the first answers already carry
        // it.
        const uint32_t kept = data == nullptr ? 0 : (length < QOSAPI_MAXDATA ? length : QOSAPI_MAXDATA);
        if (kept > 0)
            std::memcpy(ref->listenData, data, kept);
        ref->listenDataLength = static_cast<int32_t>(kept);
        NetCritLeave(&ref->lock);
    }
    if (flags & QOSAPI_LISTENFL_START) {
        const int32_t opened = QosOpenSocket(ref);
        if (opened <= 0)
            return opened;
        QosSetListening(ref, 1);
    }
    // Stopping keeps the socket open, because running requests send and receive through it. It is
    // handled last, so it wins when start is given too.
    if (flags & QOSAPI_LISTENFL_STOP)
        QosSetListening(ref, 0);
    return 0;
}

// Starts a latency measurement to a peer and returns its id, or 0 when the address text is bad or
// the request cannot be made. The latency flag is forced on, as there is no service to go on to.
uint32_t QosApiRequest(QosApiRefT* ref, const TavvyAddrT* peer, uint32_t probeCount, uint32_t /*rate*/,
                       uint32_t flags) {
    uint32_t address = 0;
    if (peer == nullptr || TavvyAddrToHostAddr(&address, sizeof(address), peer) < 0)
        return 0;
    QosRequestT* request = QosNewRequest(ref, probeCount, flags | QOSAPI_REQUESTFL_LATENCY, false);
    if (request == nullptr)
        return 0;
    request->targetAddr = address;
    // Read after QosNewRequest, whose opening of the socket replaces an unset port by the default.
    request->targetPort = ref->listenPort;
    QosLinkRequest(ref, request);
    return request->info.uRequestId;
}

uint32_t QosApiServiceRequest2(QosApiRefT* ref, const char* server, uint16_t probePort, int32_t /*ignored*/,
                               uint32_t probeCount, uint32_t /*rate*/, uint32_t flags) {
    if (server == nullptr)
        return 0;
    QosRequestT* request = QosNewRequest(ref, probeCount, flags, true);
    if (request == nullptr)
        return 0;
    QosServiceT* service = request->service;
    service->probePort = probePort;
    service->servicePort = ref->servicePort;
    // The HTTP module takes its memory from the group current at its creation, so the prober's own
    // group is entered around it.
    TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
    service->http = ProtoHttpCreate(4096);
    TavvyMemGroupLeave();
    service->lookup = ProtoNameAsync(server, 5000);
    // The request is not linked yet, and QosDestroyRequest copes with either part being null.
    if (service->http == nullptr || service->lookup == nullptr) {
        QosDestroyRequest(ref, request);
        return 0;
    }
    ProtoHttpControl(service->http, TavvyFourCC("spam"), ref->verbosity, 0, nullptr);
    ProtoHttpControl(service->http, TavvyFourCC("keep"), 1, 0, nullptr);
    QosLinkRequest(ref, request);
    return request->info.uRequestId;
}

// The same request with a probe port of 0.
uint32_t QosApiServiceRequest(QosApiRefT* ref, const char* server, int32_t ignored, uint32_t probeCount,
                              uint32_t rate, uint32_t flags) {
    return QosApiServiceRequest2(ref, server, 0, ignored, probeCount, rate, flags);
}

// The way to release a single request, ended or not; -1 for an unknown id. It may be called from a
// status callback, after which the update checks the list before touching the request again.
int32_t QosApiCancelRequest(QosApiRefT* ref, uint32_t requestId) {
    NetCritEnter(&ref->lock);
    QosRequestT* request = QosFindRequest(ref, requestId);
    NetCritLeave(&ref->lock);
    if (request == nullptr)
        return -1;
    QosDestroyRequest(ref, request);
    return 0;
}

// 0 until a firewall phase has given a type.
int32_t QosApiGetNatType(QosApiRefT* ref) {
    return ref->natType;
}

// 0 when the selector was taken, -1 for an unknown one, and -2 when listening is enabled without
// an open socket.
int32_t QosApiControl(QosApiRefT* ref, int32_t selector, int32_t value, void* pointer) {
    if (selector == TavvyFourCC("cbfp")) {
        ref->callback = pointer != nullptr ? reinterpret_cast<QosApiCallbackT>(pointer) : _QosApiDefaultCallback;
        return 0;
    }
    if (selector == TavvyFourCC("lena")) {
        if (ref->socket == nullptr)
            return -2;
        QosSetListening(ref, 1);
        return 0;
    }
    if (selector == TavvyFourCC("ldis")) {
        QosSetListening(ref, 0);
        return 0;
    }
    // An open socket keeps its port; the new value then affects only the target port of later peer
    // requests.
    if (selector == TavvyFourCC("lprt")) {
        ref->listenPort = static_cast<uint16_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("mbwp")) {
        // Two is the smallest burst that QosParseAnswer accepts, and timing needs a second reply
        // after the first.
        ref->maxBandwidthProbes = value > 1 ? value : 2;
        return 0;
    }
    if (selector == TavvyFourCC("rira")) {
        ref->reissueInterval = value < 200 ? 200 : value;
        return 0;
    }
    if (selector == TavvyFourCC("sbps"))
        return 0;
    if (selector == TavvyFourCC("sdat")) {
        // A negative length becomes 0 before the conversion, which would otherwise turn it into a
        // huge unsigned one.
        QosApiListen(ref, static_cast<const uint8_t*>(pointer), static_cast<uint32_t>(value < 0 ? 0 : value), 0,
                     QOSAPI_LISTENFL_SET);
        return 0;
    }
    if (selector == TavvyFourCC("spam")) {
        ref->verbosity = static_cast<uint16_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("sprt")) {
        // Requests already made keep the port they copied.
        ref->servicePort = static_cast<uint16_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("time")) {
        ref->requestTimeout = value < 5000 ? 5000 : value;
        return 0;
    }
    if (selector == TavvyFourCC("uidx")) {
        ref->userIndex = value;
        return 0;
    }
    return -1;
}

// A null or too small buffer makes the copying selectors fall through to -1, and an unknown
// request id gives -2.
int32_t QosApiStatus(QosApiRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("sess"))
        return 0;
    if (selector == TavvyFourCC("list") && buffer != nullptr && size >= static_cast<int32_t>(sizeof(ref->listenCounters))) {
        NetCritEnter(&ref->lock);
        std::memcpy(buffer, ref->listenCounters, sizeof(ref->listenCounters));
        NetCritLeave(&ref->lock);
        return 0;
    }
    if (selector == TavvyFourCC("requ") && buffer != nullptr && size >= static_cast<int32_t>(sizeof(QosApiRequestInfoT))) {
        // Copying under the section gives a consistent snapshot. It works for ended requests as
        // well, until they are cancelled.
        NetCritEnter(&ref->lock);
        QosRequestT* request = QosFindRequest(ref, static_cast<uint32_t>(value));
        if (request != nullptr)
            std::memcpy(buffer, &request->info, sizeof(request->info));
        NetCritLeave(&ref->lock);
        return request != nullptr ? 0 : -2;
    }
    if (selector == TavvyFourCC("extn") && buffer != nullptr && size >= static_cast<int32_t>(sizeof(TavvySockaddrT))) {
        NetCritEnter(&ref->lock);
        QosRequestT* request = QosFindRequest(ref, static_cast<uint32_t>(value));
        if (request != nullptr)
            std::memcpy(buffer, &request->info.ExternalAddr, sizeof(TavvySockaddrT));
        NetCritLeave(&ref->lock);
        return request != nullptr ? 0 : -2;
    }
    // 0 until the socket has been opened.
    if (selector == TavvyFourCC("clpt"))
        return ref->boundPort;
    if (selector == TavvyFourCC("time"))
        return ref->requestTimeout;
    return -1;
}

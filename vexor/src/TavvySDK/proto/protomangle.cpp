#include "TavvySDK/proto/protomangle.h"

#include <cstdlib>
#include <cstring>

#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "proto/protomanglepriv.h"

namespace {

constexpr int32_t kMangleTag = TavvyFourCC("pmgl");
constexpr int32_t kMangleAnswerSize = 1024;
constexpr int32_t kMangleDefaultTimeout = 60000;

const char* const _ProtoMangle_pResponseTable[] = {"success", "probe", "failure"};
const char* const _ProtoMangle_pReportTable[] = {"connected", "failed"};

enum MangleStateE : int32_t {
    MANGLE_IDLE = 0,
    MANGLE_WAIT_ADDR,
    MANGLE_SUCCESS,
    MANGLE_FAILURE,
    MANGLE_REPORT
};

}  // namespace

struct ProtoMangleRefT {
    ProtoHttpRefT* http;
    SocketT* probeSocket;
    SocketT* importedSocket;
    int32_t memGroup;
    void* memGroupData;
    uint32_t localAddr;
    int32_t ownPort;
    uint32_t peerAddr;
    int32_t peerPort;
    char cookie[64];
    char gameFeatureId[32];
    char extra[64];
    char serverHost[32];
    int32_t serverPort;
    int32_t answerType;
    int32_t nextProbePort;
    int32_t state;
    // The whole address exchange, probe rounds included, ends by this bound.
    int32_t timeoutMs;
    uint32_t attemptStart;
    // Probes go only to the peer named for the attempt ('peer'; 0: none),
    // and at most PROTOMANGLE_MAXPROBES of them per attempt.
    uint32_t probePeerAddr;
    int32_t probesSent;
    char answer[kMangleAnswerSize];
};

namespace {

bool MangleHasControlCharacters(const char* text) {
    for (; *text != 0; ++text)
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F)
            return true;
    return false;
}

// Closes a socket of the module's own; the imported socket is handed back
// only when `release` is set, else kept for later probe rounds.
void _ProtoMangleSockClose(ProtoMangleRefT* ref, bool release) {
    if (ref->probeSocket != nullptr && ref->probeSocket != ref->importedSocket) {
        SocketShutdown(ref->probeSocket, 3);
        SocketClose(ref->probeSocket);
    }
    ref->probeSocket = nullptr;
    if (release && ref->importedSocket != nullptr) {
        SocketRelease(ref->importedSocket);
        ref->importedSocket = nullptr;
    }
}

// The value of `key` in `text` up to `end`: the text after the first "="
// behind the key, up to CR, LF or the end, cut to size - 1. Keys count only
// at the start of a line. False when the key is absent.
bool MangleFindValue(const char* text, const char* end, const char* key, char* value, int32_t size) {
    const int32_t keyLength = static_cast<int32_t>(std::strlen(key));
    for (const char* line = text; line < end;) {
        if (end - line >= keyLength && std::strncmp(line, key, static_cast<size_t>(keyLength)) == 0) {
            const char* equals = line + keyLength;
            while (equals < end && *equals != '=' && *equals != '\r' && *equals != '\n')
                ++equals;
            if (equals < end && *equals == '=') {
                const char* start = equals + 1;
                int32_t length = 0;
                while (start + length < end && start[length] != '\r' && start[length] != '\n')
                    ++length;
                tv_strsubzcpy(value, size, start, length);
                return true;
            }
        }
        const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (next == nullptr)
            break;
        line = next + 1;
    }
    return false;
}

bool MangleParseNumber(const char* text, int32_t low, int32_t high, int32_t* number) {
    char* stop = nullptr;
    long value = std::strtol(text, &stop, 10);
    if (stop == text || value < low || value > high)
        return false;
    *number = static_cast<int32_t>(value);
    return true;
}

// End of the block starting at `text`: the first empty line, or the end.
const char* MangleBlockEnd(const char* text, const char* end) {
    for (const char* position = text; position < end; ++position) {
        if (*position != '\n')
            continue;
        const char* next = position + 1;
        if (next < end && *next == '\r')
            ++next;
        if (next >= end || *next == '\n')
            return position + 1;
    }
    return end;
}

bool MangleParseProbeBlock(const char* text, const char* end, ProtoMangleProbeBlockT* block) {
    std::memset(block, 0, sizeof(*block));
    block->sourcePort = -1;
    // The block's index is the digit behind the first targetIP key.
    const char* key = nullptr;
    for (const char* line = text; line < end;) {
        if (end - line > 10 && std::strncmp(line, "targetIP-", 9) == 0 && line[9] >= '0' && line[9] <= '9') {
            key = line;
            break;
        }
        const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (next == nullptr)
            break;
        line = next + 1;
    }
    if (key == nullptr)
        return false;
    block->index = key[9] - '0';
    char name[16];
    char value[64];
    tv_snzprintf(name, sizeof(name), "targetIP-%d", block->index);
    if (!MangleFindValue(text, end, name, value, sizeof(value)))
        return false;
    block->targetAddr = SocketInTextGetAddr(value);
    tv_snzprintf(name, sizeof(name), "targetPort-%d", block->index);
    if (!MangleFindValue(text, end, name, value, sizeof(value)) ||
        !MangleParseNumber(value, 1, 65535, &block->targetPort))
        return false;
    tv_snzprintf(name, sizeof(name), "tag-%d", block->index);
    if (!MangleFindValue(text, end, name, block->tag, sizeof(block->tag)))
        return false;
    tv_snzprintf(name, sizeof(name), "sendCount-%d", block->index);
    if (!MangleFindValue(text, end, name, value, sizeof(value)) ||
        !MangleParseNumber(value, 2, PROTOMANGLE_MAXSENDCOUNT, &block->sendCount))
        return false;
    tv_snzprintf(name, sizeof(name), "sourcePort-%d", block->index);
    int32_t sourcePort;
    if (MangleFindValue(text, end, name, value, sizeof(value)) && MangleParseNumber(value, 1, 65535, &sourcePort))
        block->sourcePort = sourcePort;
    return block->targetAddr != 0;
}

// Sends one block's probes. False when no socket could be opened.
bool MangleSendProbeBlock(ProtoMangleRefT* ref, const ProtoMangleProbeBlockT* block) {
    _ProtoMangleSockClose(ref, false);
    if (ref->importedSocket != nullptr && block->sourcePort == ref->ownPort) {
        ref->probeSocket = ref->importedSocket;
    } else {
        ref->probeSocket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
        if (ref->probeSocket == nullptr)
            return false;
        int32_t port = block->sourcePort;
        if (port <= 0) {
            port = ref->nextProbePort;
            ref->nextProbePort = ref->nextProbePort >= 65535 ? 2000 : ref->nextProbePort + 1;
        }
        TavvySockaddrT local;
        SockaddrInit(&local, TAVVY_AF_INET);
        SockaddrInSetPort(&local, port);
        SocketBind(ref->probeSocket, &local, sizeof(local));
    }
    TavvySockaddrT bound;
    SocketInfo(ref->probeSocket, TavvyFourCC("bind"), 0, &bound, sizeof(bound));
    TavvySockaddrT target;
    SockaddrInit(&target, TAVVY_AF_INET);
    SockaddrInSetAddr(&target, block->targetAddr);
    SockaddrInSetPort(&target, block->targetPort);
    char address[20];
    SocketInAddrGetText2(ref->localAddr, address, sizeof(address));
    for (int32_t count = 0; count < block->sendCount; ++count) {
        char datagram[128];
        int32_t length = tv_snzprintf(datagram, sizeof(datagram), "sourceIP=%s\r\nsourcePort=%d\r\ntag=%s\r\nsendCount=%d\r\n",
                                      address, SockaddrInGetPort(&bound), block->tag, count);
        if (length <= 0)
            continue;
        SocketSendto(ref->probeSocket, datagram, length + 1, 0, &target, sizeof(target));
    }
    return true;
}

void MangleSendAddressRequest(ProtoMangleRefT* ref) {
    char header[128];
    char url[160];
    char address[20];
    SocketInAddrGetText2(ref->localAddr, address, sizeof(address));
    tv_snzprintf(header, sizeof(header), "Cookie: sessionID=%s\r\n", ref->cookie);
    ProtoHttpControl(ref->http, TavvyFourCC("apnd"), 0, 0, header);
    tv_snzprintf(url, sizeof(url), "http://%s:%d/getPeerAddress?myIP=%s&myPort=%d&version=1.0", ref->serverHost,
                 ref->serverPort, address, ref->ownPort);
    ProtoHttpGet(ref->http, url, 0);
}

// Moves the state by the answer in ref->answer; probe orders are carried out.
void MangleHandleAnswer(ProtoMangleRefT* ref, int32_t length) {
    ProtoMangleAnswerT answer;
    ProtoMangleProbeBlockT blocks[PROTOMANGLE_MAXBLOCKS];
    const int32_t blockCount = _ProtoMangleParseAnswer(ref->answer, length, &answer, blocks, PROTOMANGLE_MAXBLOCKS);
    ref->answerType = answer.type;
    if (answer.type == 0) {
        if (answer.peerValid) {
            ref->peerAddr = answer.peerAddr;
            ref->peerPort = answer.peerPort;
            ref->state = MANGLE_SUCCESS;
        } else {
            ref->state = MANGLE_FAILURE;
        }
        return;
    }
    if (answer.type != 1) {
        ref->state = MANGLE_FAILURE;
        return;
    }
    int32_t ordered = 0;
    for (int32_t index = 0; index < blockCount; ++index)
        ordered += blocks[index].targetAddr == ref->probePeerAddr ? blocks[index].sendCount : 0;
    // A server that keeps ordering probes gets no more than the cap from this
    // client: the attempt ends rather than probe on.
    if (ordered > PROTOMANGLE_MAXPROBES - ref->probesSent) {
        _ProtoMangleSockClose(ref, false);
        ref->state = MANGLE_FAILURE;
        return;
    }
    for (int32_t index = 0; index < blockCount; ++index) {
        // A block towards anyone but the peer asked about is not sent.
        if (blocks[index].targetAddr != ref->probePeerAddr)
            continue;
        if (!MangleSendProbeBlock(ref, &blocks[index])) {
            ref->state = MANGLE_FAILURE;
            return;
        }
        ref->probesSent += blocks[index].sendCount;
    }
    MangleSendAddressRequest(ref);
}

void MangleStart(ProtoMangleRefT* ref, int32_t ownPort, const char* cookie) {
    ref->ownPort = ownPort;
    tv_strnzcpy(ref->cookie, cookie != nullptr ? cookie : "", sizeof(ref->cookie));
    ref->peerAddr = 0;
    ref->peerPort = 0;
    ref->probesSent = 0;
    ref->attemptStart = NetTick();
    ProtoHttpControl(ref->http, TavvyFourCC("disc"), 0, 0, nullptr);
    // The cookie goes into a header line: one with control characters could
    // add lines of its own, so the attempt fails instead.
    if (MangleHasControlCharacters(ref->cookie)) {
        ref->state = MANGLE_FAILURE;
        return;
    }
    MangleSendAddressRequest(ref);
    ref->state = MANGLE_WAIT_ADDR;
}

}  // namespace

ProtoMangleRefT* ProtoMangleCreate(const char* serverHost, int32_t serverPort, const char* gameFeatureId,
                                   const char* extra) {
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);
    void* block = TavvyMemAlloc(static_cast<int32_t>(sizeof(ProtoMangleRefT)), kMangleTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(ProtoMangleRefT));
    auto* ref = static_cast<ProtoMangleRefT*>(block);
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->http = ProtoHttpCreate(1024);
    if (ref->http == nullptr) {
        TavvyMemFree(ref, kMangleTag, group, groupData);
        return nullptr;
    }
    ProtoHttpControl(ref->http, TavvyFourCC("keep"), 1, 0, nullptr);
    ProtoHttpControl(ref->http, TavvyFourCC("time"), kMangleDefaultTimeout, 0, nullptr);
    ref->timeoutMs = kMangleDefaultTimeout;
    tv_strnzcpy(ref->serverHost, serverHost != nullptr ? serverHost : "", sizeof(ref->serverHost));
    tv_strnzcpy(ref->gameFeatureId, gameFeatureId != nullptr ? gameFeatureId : "", sizeof(ref->gameFeatureId));
    tv_strnzcpy(ref->extra, extra != nullptr ? extra : "", sizeof(ref->extra));
    ref->serverPort = serverPort;
    ref->answerType = -1;
    ref->nextProbePort = 2000 + static_cast<int32_t>(NetTick() % 8000u);
    return ref;
}

void ProtoMangleDestroy(ProtoMangleRefT* ref) {
    _ProtoMangleSockClose(ref, true);
    ProtoHttpDestroy(ref->http);
    TavvyMemFree(ref, kMangleTag, ref->memGroup, ref->memGroupData);
}

void ProtoMangleConnect(ProtoMangleRefT* ref, int32_t ownPort, const char* cookie) {
    ref->localAddr = SocketGetLocalAddr();
    MangleStart(ref, ownPort, cookie);
}

void ProtoMangleConnectSocket(ProtoMangleRefT* ref, intptr_t socketRef, const char* cookie) {
    SocketT* socket = SocketImport(socketRef);
    if (socket == nullptr)
        return;
    _ProtoMangleSockClose(ref, true);
    ref->importedSocket = socket;
    ref->localAddr = SocketGetLocalAddr();
    TavvySockaddrT bound;
    SockaddrInit(&bound, TAVVY_AF_INET);
    SocketInfo(socket, TavvyFourCC("bind"), 0, &bound, sizeof(bound));
    MangleStart(ref, SockaddrInGetPort(&bound), cookie);
}

void ProtoMangleUpdate(ProtoMangleRefT* ref) {
    if (ref->state == MANGLE_WAIT_ADDR) {
        if (NetTick() - ref->attemptStart > static_cast<uint32_t>(ref->timeoutMs)) {
            ProtoHttpAbort(ref->http);
            ref->state = MANGLE_FAILURE;
            return;
        }
        ProtoHttpUpdate(ref->http);
        int32_t result = ProtoHttpRecvAll(ref->http, ref->answer, sizeof(ref->answer));
        if (result > 0)
            MangleHandleAnswer(ref, result);
        else if (result < 0 || ProtoHttpStatus(ref->http, TavvyFourCC("done"), nullptr, 0) != 0)
            ref->state = MANGLE_FAILURE;
    } else if (ref->state == MANGLE_REPORT) {
        ProtoHttpUpdate(ref->http);
        int32_t done = ProtoHttpStatus(ref->http, TavvyFourCC("done"), nullptr, 0);
        if (done != 0)
            ref->state = done > 0 && ProtoHttpStatus(ref->http, TavvyFourCC("code"), nullptr, 0) == 200
                             ? MANGLE_SUCCESS
                             : MANGLE_FAILURE;
    }
}

int32_t ProtoMangleComplete(ProtoMangleRefT* ref, uint32_t* peerAddr, int32_t* peerPort) {
    if (ref->state == MANGLE_WAIT_ADDR || ref->state == MANGLE_REPORT)
        return 0;
    int32_t result = -1;
    if (ref->state == MANGLE_SUCCESS) {
        _ProtoMangleSockClose(ref, true);
        if (peerAddr != nullptr && peerPort != nullptr) {
            *peerAddr = ref->peerAddr;
            *peerPort = ref->peerPort;
        }
        result = 1;
    }
    ref->state = MANGLE_IDLE;
    return result;
}

int32_t ProtoMangleReport(ProtoMangleRefT* ref, uint32_t status, int32_t latency) {
    if (status > PROTOMANGLE_STATUS_FAILED)
        return -1;
    if (MangleHasControlCharacters(ref->cookie)) {
        ref->state = MANGLE_FAILURE;
        return 0;
    }
    char header[192];
    char url[96];
    char body[128];
    char address[20];
    SocketInAddrGetText2(ref->localAddr, address, sizeof(address));
    tv_snzprintf(header, sizeof(header),
                 "Cookie: sessionID=%s\r\nContent-Type: application/x-www-form-urlencoded\r\n", ref->cookie);
    ProtoHttpControl(ref->http, TavvyFourCC("apnd"), 0, 0, header);
    tv_snzprintf(url, sizeof(url), "http://%s:%d/%s", ref->serverHost, ref->serverPort, "connectionStatus");
    int32_t length = tv_snzprintf(body, sizeof(body), "myIP=%s&myPort=%d&version=1.0&status=%s&gameFeatureID=%s\n",
                                  address, ref->peerPort, _ProtoMangle_pReportTable[status], ref->gameFeatureId);
    if (latency >= 0 && length > 0) {
        char tail[24];
        tv_snzprintf(tail, sizeof(tail), "&latency=%d", latency);
        tv_strnzcat(body, tail, sizeof(body));
    }
    ProtoHttpPost(ref->http, url, body, static_cast<int32_t>(std::strlen(body)), 0);
    ref->state = MANGLE_REPORT;
    return 0;
}

int32_t ProtoMangleControl(ProtoMangleRefT* ref, int32_t selector, int32_t value) {
    if (selector == TavvyFourCC("abrt")) {
        _ProtoMangleSockClose(ref, true);
        ProtoHttpAbort(ref->http);
        ref->state = MANGLE_IDLE;
        return 0;
    }
    if (selector == TavvyFourCC("peer")) {
        ref->probePeerAddr = static_cast<uint32_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("time")) {
        ref->timeoutMs = value;
        return ProtoHttpControl(ref->http, TavvyFourCC("time"), value, 0, nullptr);
    }
    return -1;
}

int32_t ProtoMangleStatus(ProtoMangleRefT* ref, int32_t selector) {
    if (selector == TavvyFourCC("idle"))
        return ref->state == MANGLE_IDLE ? 1 : 0;
    if (selector == TavvyFourCC("time"))
        return ProtoHttpStatus(ref->http, TavvyFourCC("time"), nullptr, 0);
    return -1;
}

int32_t _ProtoMangleParseAnswer(const char* text, int32_t length, ProtoMangleAnswerT* answer,
                                ProtoMangleProbeBlockT* blocks, int32_t maxBlocks) {
    std::memset(answer, 0, sizeof(*answer));
    answer->type = -1;
    const char* end = text + length;
    const char* status = nullptr;
    for (const char* position = text; position + 6 <= end; ++position) {
        if (std::memcmp(position, "status", 6) == 0) {
            status = position;
            break;
        }
    }
    if (status == nullptr)
        return 0;
    char value[64];
    const char* equals = status;
    while (equals < end && *equals != '=')
        ++equals;
    if (equals < end) {
        int32_t valueLength = 0;
        while (equals + 1 + valueLength < end && equals[1 + valueLength] != '\r' && equals[1 + valueLength] != '\n')
            ++valueLength;
        tv_strsubzcpy(value, 32, equals + 1, valueLength);
        for (int32_t type = 0; type < 3; ++type) {
            if (std::strncmp(value, _ProtoMangle_pResponseTable[type],
                             std::strlen(_ProtoMangle_pResponseTable[type])) == 0) {
                answer->type = type;
                break;
            }
        }
    }
    const char* rest = static_cast<const char*>(std::memchr(status, '\n', static_cast<size_t>(end - status)));
    rest = rest != nullptr ? rest : end;
    while (rest < end && *rest == '\n')
        ++rest;
    if (answer->type == 0) {
        char port[32];
        int32_t peerPort = 0;
        uint32_t peerAddr = 0;
        if (MangleFindValue(rest, end, "peerIP", value, 32))
            peerAddr = SocketInTextGetAddr(value);
        if (peerAddr != 0 && MangleFindValue(rest, end, "peerPort", port, sizeof(port)) &&
            MangleParseNumber(port, 0, 65535, &peerPort)) {
            answer->peerAddr = peerAddr;
            answer->peerPort = peerPort;
            answer->peerValid = 1;
        }
        return 0;
    }
    if (answer->type != 1)
        return 0;
    int32_t count = 0;
    const char* position = rest;
    while (position < end && count < maxBlocks) {
        const char* blockEnd = MangleBlockEnd(position, end);
        if (!MangleParseProbeBlock(position, blockEnd, &blocks[count]))
            break;
        ++count;
        position = blockEnd;
        while (position < end && (*position == '\r' || *position == '\n'))
            ++position;
    }
    return count;
}

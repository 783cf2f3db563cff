// The voice connections, link only: no audio is captured or played, but each connection
// checks its link. It sends a small probe datagram from the voice port to
// the remote's address (a tunnel's virtual address when the connection
// manager tunnels voice) and reports the remote connected once a datagram
// from that address has arrived, so a voice channel turns active only when
// its link really carries datagrams both ways. The probes go out while the
// connection manager polls `VoipRemote`.
#include "TavvySDK/voip/voip.h"

#include <cstring>
#include <random>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kVoipTag = TavvyFourCC("voip");
constexpr int32_t kVoipConnections = 32;
constexpr uint32_t kRemoteConnected = 0x01;
// Probe spacing while a connection waits for its remote, and once it heard it
// (the remote may still be waiting for ours).
constexpr uint32_t kProbeWaitingMs = 100;
constexpr uint32_t kProbeConnectedMs = 1000;
// A probe is this tag and the sending engine's 32-bit token (big-endian); an
// engine ignores its own probes (two clients of one process share the
// engine, and a direct connection to a local address would hear itself).
constexpr uint8_t kProbeTag[4] = {'v', 'p', 'r', 'b'};
constexpr int32_t kProbeSize = 8;

struct VoipConnectionT {
    char uniqueId[64];
    uint32_t addr;  // host order; a tunnel's virtual address when tunneled
    uint16_t port;
    uint8_t used;
    uint8_t connecting;  // 0 once disconnected: no more probes
    uint8_t heard;
    uint8_t probed;
    uint32_t lastProbe;
};

}  // namespace

struct VoipRefT {
    int32_t memGroup;
    void* memGroupData;
    SocketT* socket;  // bound to the first connection's local voice port
    uint16_t localPort;
    uint32_t token;
    VoipConnectionT connections[kVoipConnections];
};

namespace {

VoipRefT* g_voipRef = nullptr;

bool VoipValid(const VoipRefT* ref, int32_t connection) {
    return ref != nullptr && connection >= 0 && connection < kVoipConnections &&
           ref->connections[connection].used != 0;
}

void VoipOpenSocket(VoipRefT* ref, uint32_t localPort) {
    if (ref->socket != nullptr || localPort == 0)
        return;
    TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
    SocketT* socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    TavvyMemGroupLeave();
    if (socket == nullptr)
        return;
    TavvySockaddrT local;
    SockaddrInit(&local, TAVVY_AF_INET);
    SockaddrInSetPort(&local, static_cast<int32_t>(localPort));
    if (SocketBind(socket, &local, sizeof(local)) != 0) {
        SocketClose(socket);
        return;
    }
    ref->socket = socket;
    ref->localPort = static_cast<uint16_t>(localPort);
}

uint32_t VoipRead32(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// Takes every datagram waiting on the voice port; each marks the connections
// to its source address as heard. Bounded per call.
void VoipReceive(VoipRefT* ref) {
    if (ref->socket == nullptr)
        return;
    uint8_t packet[64];
    for (int32_t guard = 0; guard < 64; ++guard) {
        TavvySockaddrT from;
        int32_t fromLength = sizeof(from);
        const int32_t length = SocketRecvfrom(ref->socket, packet, sizeof(packet), 0, &from, &fromLength);
        if (length <= 0)
            return;
        if (length == kProbeSize && std::memcmp(packet, kProbeTag, sizeof(kProbeTag)) == 0 &&
            VoipRead32(packet + 4) == ref->token)
            continue;
        const uint32_t addr = SockaddrInGetAddr(&from);
        for (VoipConnectionT& connection : ref->connections) {
            if (connection.used && connection.connecting && connection.addr == addr)
                connection.heard = 1;
        }
    }
}

void VoipProbe(VoipRefT* ref, VoipConnectionT& connection) {
    if (ref->socket == nullptr || !connection.connecting || connection.addr == 0 || connection.port == 0)
        return;
    const uint32_t now = NetTick();
    const uint32_t spacing = connection.heard ? kProbeConnectedMs : kProbeWaitingMs;
    if (connection.probed && now - connection.lastProbe < spacing)
        return;
    TavvySockaddrT to;
    SockaddrInit(&to, TAVVY_AF_INET);
    SockaddrInSetAddr(&to, connection.addr);
    SockaddrInSetPort(&to, connection.port);
    uint8_t probe[kProbeSize];
    std::memcpy(probe, kProbeTag, sizeof(kProbeTag));
    for (int32_t byte = 0; byte < 4; ++byte)
        probe[4 + byte] = static_cast<uint8_t>(ref->token >> (24 - 8 * byte));
    SocketSendto(ref->socket, probe, sizeof(probe), 0, &to, sizeof(to));
    connection.probed = 1;
    connection.lastProbe = now;
}

}  // namespace

VoipRefT* VoipStartup(int32_t, int32_t) {
    if (g_voipRef != nullptr)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* ref = static_cast<VoipRefT*>(TavvyMemAlloc(sizeof(VoipRefT), kVoipTag, group, groupData));
    if (ref == nullptr)
        return nullptr;
    std::memset(ref, 0, sizeof(*ref));
    ref->token = std::random_device()();
    ref->memGroup = group;
    ref->memGroupData = groupData;
    g_voipRef = ref;
    return ref;
}

VoipRefT* VoipGetRef() {
    return g_voipRef;
}

void VoipShutdown(VoipRefT* ref) {
    if (g_voipRef == nullptr || ref == nullptr)
        return;
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    TavvyMemFree(ref, kVoipTag, ref->memGroup, ref->memGroupData);
    g_voipRef = nullptr;
}

// The connection asked for (`index`) when it is free or already holds the
// same remote (a second group sharing it), else the first free one; -1 when
// all are taken. No references are counted: the first removal ends a shared
// connection for every group.
int32_t VoipConnect(VoipRefT* ref, int32_t index, const char* uniqueId, uint32_t addr, uint32_t port,
                    uint32_t localPort, uint32_t, int32_t) {
    if (ref == nullptr)
        return -1;
    const char* id = uniqueId != nullptr ? uniqueId : "";
    int32_t connection = -1;
    if (index >= 0 && index < kVoipConnections) {
        const VoipConnectionT& asked = ref->connections[index];
        if (!asked.used || std::strncmp(asked.uniqueId, id, sizeof(asked.uniqueId) - 1) == 0)
            connection = index;
    }
    for (int32_t free = 0; connection < 0 && free < kVoipConnections; ++free) {
        if (!ref->connections[free].used)
            connection = free;
    }
    if (connection < 0)
        return -1;
    VoipOpenSocket(ref, localPort);
    VoipConnectionT& entry = ref->connections[connection];
    if (!entry.used || entry.addr != addr || entry.port != port) {
        std::memset(&entry, 0, sizeof(entry));
        entry.used = 1;
        std::strncpy(entry.uniqueId, id, sizeof(entry.uniqueId) - 1);
        entry.addr = addr;
        entry.port = static_cast<uint16_t>(port);
    }
    entry.connecting = 1;
    return connection;
}

int32_t VoipRemote(VoipRefT* ref, int32_t connection) {
    if (!VoipValid(ref, connection))
        return 0;
    VoipReceive(ref);
    VoipConnectionT& entry = ref->connections[connection];
    VoipProbe(ref, entry);
    return entry.connecting && entry.heard ? static_cast<int32_t>(kRemoteConnected) : 0;
}

int32_t VoipLocal(VoipRefT*) {
    return 0;
}

int32_t VoipStatus(VoipRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("avlb"))
        return 1;
    if (selector == TavvyFourCC("sock")) {
        if (ref != nullptr && buffer != nullptr && size >= static_cast<int32_t>(sizeof(SocketT*)))
            std::memcpy(buffer, &ref->socket, sizeof(SocketT*));
        return 0;
    }
    if (selector == TavvyFourCC("from") || selector == TavvyFourCC("micr") || selector == TavvyFourCC("refe") ||
        selector == TavvyFourCC("spkr"))
        return 0;
    return -1;
}

int32_t VoipControl(VoipRefT*, int32_t, int32_t, void*) {
    return 0;
}
int32_t VoipGetProfileStat(VoipRefT*, int32_t) {
    return 0;
}
int32_t VoipGetProfileTime(VoipRefT*, int32_t) {
    return 0;
}
void VoipSetLocalUser(VoipRefT*, const char*, int32_t) {}
void VoipSetEventCallback(VoipRefT*, VoipEventCallbackT, void*) {}

void VoipDisconnect(VoipRefT* ref, int32_t connection) {
    if (VoipValid(ref, connection)) {
        ref->connections[connection].connecting = 0;
        ref->connections[connection].heard = 0;
    }
}

// Frees the connection; the ones above move down by one (the groups renumber
// theirs the same way).
void VoipRemove(VoipRefT* ref, int32_t connection) {
    if (!VoipValid(ref, connection))
        return;
    std::memmove(&ref->connections[connection], &ref->connections[connection + 1],
                 sizeof(VoipConnectionT) * static_cast<size_t>(kVoipConnections - 1 - connection));
    std::memset(&ref->connections[kVoipConnections - 1], 0, sizeof(VoipConnectionT));
}

// As `VoipRemove`, leaving the other connections in place.
void VoipRemove2(VoipRefT* ref, int32_t connection) {
    if (!VoipValid(ref, connection))
        return;
    std::memset(&ref->connections[connection], 0, sizeof(VoipConnectionT));
}

void VoipMicrophone(VoipRefT*, uint32_t) {}
void VoipSpeaker(VoipRefT*, uint32_t) {}
void VoipSpkrCallback(VoipRefT*, void*, void*) {}

#include "TavvySDK/proto/prototunnel.h"

#include <atomic>
#include <cstring>
#include <new>

#include "TavvySDK/crypt/crypt.h"
#include "TavvySDK/platform/platform.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kTunnelTag = TavvyFourCC("ptun");
constexpr int32_t kTunnelKeys = 8;
constexpr int32_t kTunnelKeySize = 128;
constexpr int32_t kTunnelControlIndex = 7;
constexpr int32_t kTunnelControlSize = 6;
constexpr int32_t kTunnelQueueData = 18;
constexpr int32_t kTunnelMaxSub = 8;
constexpr int32_t kTunnelMaxHeaders = kTunnelMaxSub + 1;
constexpr uint32_t kTunnelFirstId = 0x01000000u;

struct TunnelT {
    ProtoTunnelInfoT info;
    uint32_t id;
    uint32_t localClientId;  // 0: the module's
    uint16_t dataEnd;
    int16_t packetSize;
    int8_t queued;
    NetCritT crit;
    uint16_t sendPos;
    uint16_t recvPos;
    CryptArc4T sendCipher;
    CryptArc4T recvCipher;
    ProtoTunnelStatT sendStat;
    ProtoTunnelStatT recvStat;
    char keys[kTunnelKeys][kTunnelKeySize];
    uint8_t matched;
    uint8_t refCount;
    uint8_t sendKey;
    uint8_t recvKey;
    uint8_t sendControl;
    // Lead bytes, eight headers, then the payloads: the headers' room is
    // beyond the packet's own bound so that a full packet's data fits.
    uint8_t queue[kTunnelQueueData + PROTOTUNNEL_PACKET];
};

uint16_t TunnelRead16(const uint8_t* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

void TunnelWrite16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint32_t TunnelRead32(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

}  // namespace

struct ProtoTunnelRefT {
    int32_t memGroup;
    void* memGroupData;
    SocketT* socket;
    int32_t localPort;
    uint32_t clientId;
    int32_t numTunnels;
    int32_t maxTunnels;
    int32_t verbosity;
    int32_t mode;
    uint32_t nextId;
    uint32_t flushRate;
    uint32_t lastFlush;
    ProtoTunnelCallbackT callback;
    void* callbackData;
    NetCritT sendCrit;
    NetCritT recvCrit;
    TunnelT* tunnels;
    // Set once a tunnel queued data: the periodic flush takes the global
    // sections (which the receive path waits for) only when there is some.
    std::atomic<bool> queuedAny;
    // The receive function is running; read and written only inside the
    // library-global section, so only a nested call on one thread sees it.
    bool receiving;
};

namespace {

int32_t TunnelRecvCallback(SocketT* socket, int32_t flags, void* opaque);

void TunnelKey(CryptArc4T* cipher, const char* key) {
    CryptArc4Init(cipher, reinterpret_cast<const uint8_t*>(key), static_cast<int32_t>(std::strlen(key)), 1);
}

TunnelT* TunnelFind(ProtoTunnelRefT* ref, uint32_t id) {
    for (int32_t index = 0; index < ref->numTunnels; ++index) {
        if (ref->tunnels[index].id == id)
            return &ref->tunnels[index];
    }
    return nullptr;
}

int32_t TunnelSocketOpen(ProtoTunnelRefT* ref, int32_t port) {
    SocketT* socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    if (socket == nullptr)
        return -1;
    TavvySockaddrT address;
    SockaddrInit(&address, TAVVY_AF_INET);
    SockaddrInSetPort(&address, port);
    if (SocketBind(socket, &address, sizeof(address)) != 0) {
        SockaddrInSetPort(&address, 0);
        if (SocketBind(socket, &address, sizeof(address)) != 0) {
            SocketClose(socket);
            ref->socket = nullptr;
            return -1;
        }
    }
    SocketInfo(socket, TavvyFourCC("bind"), 0, &address, sizeof(address));
    ref->localPort = SockaddrInGetPort(&address);
    ref->socket = socket;
    SocketCallback(socket, TAVVY_CALLBACK_RECV, 100, ref, TunnelRecvCallback);
    return 0;
}

// Consumes the keystream in whole words; gives the words used.
void TunnelStreamAdvance(CryptArc4T* cipher, uint16_t* position, int32_t covered) {
    *position = static_cast<uint16_t>(*position + covered / 4);
    if (covered % 4 != 0) {
        CryptArc4Advance(cipher, 4 - covered % 4);
        *position = static_cast<uint16_t>(*position + 1);
    }
}

// Copies the headers and payloads of one class of queued sub-packets.
void TunnelCollect(const TunnelT& tunnel, bool encrypted, uint8_t* packet, int32_t* header, int32_t* data) {
    int32_t from = kTunnelQueueData;
    for (int32_t sub = 0; sub < tunnel.queued; ++sub) {
        const uint16_t word = TunnelRead16(tunnel.queue + 2 + 2 * sub);
        const int32_t length = word >> 4;
        const int32_t index = word & 15;
        if (((tunnel.info.aPortFlags[index] & PROTOTUNNEL_PORTFLAG_ENCRYPTED) != 0) == encrypted) {
            TunnelWrite16(packet + *header, word);
            *header += 2;
            std::memcpy(packet + *data, tunnel.queue + from, static_cast<size_t>(length));
            *data += length;
        }
        from += length;
    }
}

void TunnelFlush(ProtoTunnelRefT* ref, TunnelT* tunnel) {
    if (ref->socket == nullptr)
        return;
    uint8_t packet[PROTOTUNNEL_PACKET];
    NetCritEnter(&tunnel->crit);
    if (tunnel->queued == 0) {
        NetCritLeave(&tunnel->crit);
        return;
    }
    const int32_t headers = (tunnel->queued + tunnel->sendControl + 1) * 2;
    int32_t header = 2;
    int32_t data = headers;
    if (tunnel->sendControl) {
        packet[header++] = 0x00;
        packet[header++] = 0x67;
        const uint32_t id = tunnel->localClientId != 0 ? tunnel->localClientId : ref->clientId;
        packet[data] = 0;
        packet[data + 1] = static_cast<uint8_t>(id >> 24);
        packet[data + 2] = static_cast<uint8_t>(id >> 16);
        packet[data + 3] = static_cast<uint8_t>(id >> 8);
        packet[data + 4] = static_cast<uint8_t>(id);
        packet[data + 5] = tunnel->matched;
        data += kTunnelControlSize;
    }
    TunnelCollect(*tunnel, true, packet, &header, &data);
    const int32_t covered = data - 2;
    TunnelCollect(*tunnel, false, packet, &header, &data);
    const int32_t total = data;
    if (ref->mode == 0) {
        TunnelWrite16(packet, tunnel->sendPos);
        CryptArc4Apply(&tunnel->sendCipher, packet + 2, covered);
        TunnelStreamAdvance(&tunnel->sendCipher, &tunnel->sendPos, covered);
    } else {
        TunnelWrite16(packet, static_cast<uint32_t>(covered));
    }
    tunnel->sendStat.uTotalBytes += static_cast<uint32_t>(total);
    tunnel->sendStat.uPayloadBytes += static_cast<uint32_t>(total - headers);
    tunnel->sendStat.uPackets++;
    tunnel->sendStat.uSubPackets = static_cast<uint16_t>(tunnel->sendStat.uSubPackets + tunnel->queued + tunnel->sendControl);
    tunnel->queued = 0;
    tunnel->packetSize = 0;
    tunnel->dataEnd = 0;
    TavvySockaddrT to;
    SockaddrInit(&to, TAVVY_AF_INET);
    SockaddrInSetPort(&to, tunnel->info.uRemotePort);
    SockaddrInSetAddr(&to, tunnel->info.uRemoteAddr);
    NetCritLeave(&tunnel->crit);
    SocketSendto(ref->socket, packet, total, 0, &to, sizeof(to));
}

int32_t TunnelQueue(ProtoTunnelRefT* ref, TunnelT* tunnel, const uint8_t* data, int32_t length, int32_t index) {
    if (length <= 0 || length > PROTOTUNNEL_MAXDATA)
        return 0;
    NetCritEnter(&tunnel->crit);
    const int32_t control = tunnel->sendControl ? 8 : 0;
    if (2 + length + 2 + control > PROTOTUNNEL_PACKET) {
        // Even alone with the control sub-packet it would not fit one packet.
        NetCritLeave(&tunnel->crit);
        return 0;
    }
    if (tunnel->queued > 0 &&
        (tunnel->packetSize + length + 2 + control > PROTOTUNNEL_PACKET ||
         tunnel->queued >= kTunnelMaxSub))
        TunnelFlush(ref, tunnel);
    if (tunnel->queued == 0) {
        tunnel->dataEnd = kTunnelQueueData;
        tunnel->packetSize = 2;
        std::memset(tunnel->queue, 0, kTunnelQueueData);
    }
    TunnelWrite16(tunnel->queue + 2 + 2 * tunnel->queued, static_cast<uint32_t>(length * 16 + index));
    std::memcpy(tunnel->queue + tunnel->dataEnd, data, static_cast<size_t>(length));
    tunnel->dataEnd = static_cast<uint16_t>(tunnel->dataEnd + length);
    tunnel->packetSize = static_cast<int16_t>(tunnel->packetSize + length + 2);
    tunnel->queued++;
    ref->queuedAny.store(true);
    NetCritLeave(&tunnel->crit);
    return length;
}

int32_t TunnelSendCallback(SocketT* socket, int32_t type, const uint8_t* data, int32_t length, const TavvySockaddrT* to,
                           void* opaque) {
    auto* ref = static_cast<ProtoTunnelRefT*>(opaque);
    if (type != TAVVY_SOCK_DGRAM || socket == ref->socket)
        return 0;
    TavvySockaddrT destination;
    if (to != nullptr)
        destination = *to;
    else if (SocketInfo(socket, TavvyFourCC("peer"), 0, &destination, sizeof(destination)) != 0)
        return 0;
    const uint32_t virtualAddr = SockaddrInGetAddr(&destination);
    const uint16_t port = static_cast<uint16_t>(SockaddrInGetPort(&destination));
    int32_t result = 0;
    NetCritEnter(&ref->sendCrit);
    for (int32_t index = 0; index < ref->numTunnels; ++index) {
        TunnelT* tunnel = &ref->tunnels[index];
        if (tunnel->id != virtualAddr)
            continue;
        int32_t portIndex = 0;
        while (portIndex < kTunnelControlIndex && tunnel->info.aRemotePortList[portIndex] != port)
            ++portIndex;
        if (portIndex == kTunnelControlIndex || port == 0)
            continue;
        result = TunnelQueue(ref, tunnel, data, length, portIndex);
        break;
    }
    NetCritLeave(&ref->sendCrit);
    return result;
}

// Walks the headers of a packet whose headers read clear from offset 2 (or
// are decrypted in place with `cipher`): the header count when the lengths
// add up to `length`, else -1. Port indices above 7 and a control
// sub-packet shorter than 6 bytes fail. `encryptedBytes` gets the payload
// bytes of encrypted-class ports.
int32_t TunnelWalk(uint8_t* packet, int32_t length, const uint8_t* flags, CryptArc4T* cipher, int32_t* encryptedBytes,
                   int32_t* decrypted) {
    int32_t offset = 2;
    int32_t count = 0;
    *encryptedBytes = 0;
    *decrypted = 0;
    while (offset < length) {
        const int32_t at = 2 + 2 * count;
        if (count >= kTunnelMaxHeaders || at + 2 > length)
            return -1;
        if (cipher != nullptr) {
            CryptArc4Apply(cipher, packet + at, 2);
            *decrypted = at + 2;
        }
        const uint16_t word = TunnelRead16(packet + at);
        const int32_t subLength = word >> 4;
        const int32_t index = word & 15;
        if (index >= PROTOTUNNEL_MAXPORTS || (index == kTunnelControlIndex && subLength < kTunnelControlSize))
            return -1;
        if ((flags[index] & PROTOTUNNEL_PORTFLAG_ENCRYPTED) != 0)
            *encryptedBytes += subLength;
        offset += subLength + 2;
        ++count;
    }
    if (offset != length || count == 0)
        return -1;
    if (2 + 2 * count + *encryptedBytes > length)
        return -1;
    return count;
}

// A fresh cipher keyed with `key` at the packet's own stream position.
int32_t TunnelValidateWith(ProtoTunnelRefT* ref, const TunnelT& tunnel, uint8_t* output, const uint8_t* packet,
                           int32_t length, const char* key) {
    if (length < 4 || length > PROTOTUNNEL_PACKET)
        return -1;
    uint8_t copy[PROTOTUNNEL_PACKET];
    std::memcpy(copy, packet, static_cast<size_t>(length));
    int32_t encrypted = 0;
    int32_t decrypted = 0;
    int32_t count;
    if (ref->mode == 0) {
        CryptArc4T cipher;
        TunnelKey(&cipher, key);
        CryptArc4Advance(&cipher, 4 * TunnelRead16(copy));
        count = TunnelWalk(copy, length, tunnel.info.aPortFlags, &cipher, &encrypted, &decrypted);
        if (count > 0 && output != nullptr)
            CryptArc4Apply(&cipher, copy + 2 + 2 * count, encrypted);
    } else {
        count = TunnelWalk(copy, length, tunnel.info.aPortFlags, nullptr, &encrypted, &decrypted);
    }
    if (count > 0 && output != nullptr)
        std::memcpy(output, copy, static_cast<size_t>(length));
    return count;
}

// The first control sub-packet of a decoded packet, or null.
const uint8_t* TunnelControlPacket(const uint8_t* packet, int32_t count) {
    int32_t data = 2 + 2 * count;
    for (int32_t sub = 0; sub < count; ++sub) {
        const uint16_t word = TunnelRead16(packet + 2 + 2 * sub);
        if ((word & 15) == kTunnelControlIndex)
            return packet + data;
        data += word >> 4;
    }
    return nullptr;
}

// Finds the key that validates the packet and restarts the receive stream
// with it. With `checkId` only a packet whose control sub-packet names the
// tunnel's remote client counts.
int32_t TunnelMatch(ProtoTunnelRefT* ref, TunnelT* tunnel, const uint8_t* packet, int32_t length, bool checkId) {
    uint8_t scratch[PROTOTUNNEL_PACKET];
    int32_t slot = 0;
    int32_t count = 0;
    for (; slot < kTunnelKeys; ++slot) {
        if (tunnel->keys[slot][0] == '\0')
            continue;
        count = TunnelValidateWith(ref, *tunnel, scratch, packet, length, tunnel->keys[slot]);
        if (count > 0)
            break;
    }
    if (slot == kTunnelKeys)
        return 0;
    if (checkId) {
        const uint8_t* control = TunnelControlPacket(scratch, count);
        if (control == nullptr || TunnelRead32(control + 1) != tunnel->info.uRemoteClientId)
            return 0;
        count = 1;
    }
    TunnelKey(&tunnel->recvCipher, tunnel->keys[slot]);
    tunnel->recvKey = static_cast<uint8_t>(slot);
    tunnel->recvPos = 0;
    return count;
}

int32_t TunnelDecrypt(TunnelT* tunnel, uint8_t* packet, int32_t length) {
    const uint16_t position = TunnelRead16(packet);
    // The stream and its position move only for a packet that decodes: a
    // position a failed packet names was never shown to be the peer's.
    CryptArc4T cipher = tunnel->recvCipher;
    int16_t delta = 0;
    if (position != tunnel->recvPos) {
        delta = static_cast<int16_t>(position - tunnel->recvPos);
        if (delta < 0)
            return 0;
        CryptArc4Advance(&cipher, 4 * delta);
    }
    uint8_t saved[2 + 2 * kTunnelMaxHeaders];
    const int32_t keep = length < static_cast<int32_t>(sizeof(saved)) ? length : static_cast<int32_t>(sizeof(saved));
    std::memcpy(saved, packet, static_cast<size_t>(keep));
    int32_t encrypted = 0;
    int32_t decrypted = 0;
    const int32_t count = TunnelWalk(packet, length, tunnel->info.aPortFlags, &cipher, &encrypted, &decrypted);
    if (count <= 0) {
        std::memcpy(packet, saved, static_cast<size_t>(decrypted < keep ? decrypted : keep));
        return -1;
    }
    CryptArc4Apply(&cipher, packet + 2 + 2 * count, encrypted);
    tunnel->recvCipher = cipher;
    tunnel->recvPos = static_cast<uint16_t>(tunnel->recvPos + delta);
    TunnelStreamAdvance(&tunnel->recvCipher, &tunnel->recvPos, 2 * count + encrypted);
    return count;
}

// -2 no tunnel; -1 failed check (re-keyed); 0 stale; else sub-packets, with
// `found` the tunnel and `ports` its port list.
int32_t TunnelRecvData(ProtoTunnelRefT* ref, uint8_t* packet, int32_t length, TavvySockaddrT* from, uint16_t* ports) {
    NetCritEnter(&ref->recvCrit);
    const uint32_t fromAddr = SockaddrInGetAddr(from);
    const uint16_t fromPort = static_cast<uint16_t>(SockaddrInGetPort(from));
    TunnelT* taken = nullptr;
    for (int32_t index = 0; index < ref->numTunnels && taken == nullptr; ++index) {
        TunnelT* tunnel = &ref->tunnels[index];
        if (tunnel->info.uRemoteAddr == fromAddr && tunnel->info.uRemotePort == fromPort &&
            (tunnel->matched || TunnelMatch(ref, tunnel, packet, length, true) > 0))
            taken = tunnel;
    }
    for (int32_t index = 0; index < ref->numTunnels && taken == nullptr; ++index) {
        TunnelT* tunnel = &ref->tunnels[index];
        if (!tunnel->matched && TunnelMatch(ref, tunnel, packet, length, true) > 0)
            taken = tunnel;
    }
    // A matched peer now reached from another address (it has several, and
    // the two ends each picked a different one of the other's): followed
    // when its control sub-packet names it and the packet is not behind its
    // stream, so an old packet sent again from elsewhere moves nothing.
    bool moved = false;
    for (int32_t index = 0; index < ref->numTunnels && taken == nullptr; ++index) {
        TunnelT* tunnel = &ref->tunnels[index];
        if (!tunnel->matched || (tunnel->info.uRemoteAddr == fromAddr && tunnel->info.uRemotePort == fromPort))
            continue;
        if (ref->mode == 0 && (length < 2 || static_cast<int16_t>(TunnelRead16(packet) - tunnel->recvPos) < 0))
            continue;
        if (TunnelMatch(ref, tunnel, packet, length, true) > 0) {
            taken = tunnel;
            moved = true;
        }
    }
    if (taken == nullptr) {
        NetCritLeave(&ref->recvCrit);
        return -2;
    }
    if (!taken->matched || moved) {
        // Follows the peer through address translation. The send side reads
        // these under the tunnel's own section.
        NetCritEnter(&taken->crit);
        taken->info.uRemoteAddr = fromAddr;
        taken->info.uRemotePort = fromPort;
        taken->matched = 1;
        NetCritLeave(&taken->crit);
    }
    std::memcpy(ports, taken->info.aRemotePortList, sizeof(taken->info.aRemotePortList));
    int32_t count;
    if (ref->mode == 0) {
        count = TunnelDecrypt(taken, packet, length);
    } else {
        int32_t encrypted = 0;
        int32_t decrypted = 0;
        count = TunnelWalk(packet, length, taken->info.aPortFlags, nullptr, &encrypted, &decrypted);
    }
    if (count > 0) {
        taken->recvStat.uTotalBytes += static_cast<uint32_t>(length);
        taken->recvStat.uPayloadBytes += static_cast<uint32_t>(length - 2 * count - 2);
        taken->recvStat.uPackets++;
        taken->recvStat.uSubPackets = static_cast<uint16_t>(taken->recvStat.uSubPackets + count);
        const uint8_t* control = TunnelControlPacket(packet, count);
        NetCritEnter(&taken->crit);
        if (control != nullptr && control[5] == 1)
            taken->sendControl = 0;
        else if (control == nullptr && taken->sendControl && taken->matched)
            taken->sendControl = 0;
        NetCritLeave(&taken->crit);
        SockaddrInSetAddr(from, taken->id);
    } else if (count < 0) {
        TunnelMatch(ref, taken, packet, length, false);
    }
    NetCritLeave(&ref->recvCrit);
    return count;
}

void TunnelReceive(ProtoTunnelRefT* ref, SocketT* socket) {
    uint8_t packet[PROTOTUNNEL_PACKET];
    for (int32_t guard = 0; guard < 64; ++guard) {
        TavvySockaddrT from;
        int32_t fromLength = sizeof(from);
        const int32_t length = SocketRecvfrom(socket, packet, sizeof(packet), 0, &from, &fromLength);
        if (length <= 0)
            return;
        uint16_t ports[PROTOTUNNEL_MAXPORTS];
        int32_t count = TunnelRecvData(ref, packet, length, &from, ports);
        if (count == -1)
            count = TunnelRecvData(ref, packet, length, &from, ports);
        if (count == -2) {
            if (ref->callback != nullptr)
                ref->callback(ref, 0, packet, length, &from, ref->callbackData);
            continue;
        }
        int32_t data = 2 + 2 * (count > 0 ? count : 0);
        for (int32_t sub = 0; sub < count; ++sub) {
            const uint16_t word = TunnelRead16(packet + 2 + 2 * sub);
            const int32_t subLength = word >> 4;
            const int32_t index = word & 15;
            const uint16_t port = ports[index];
            if (index != kTunnelControlIndex && port != 0) {
                SocketT* target = nullptr;
                if (SocketInfo(nullptr, TavvyFourCC("bndu"), port, &target, sizeof(target)) == 0 && target != nullptr) {
                    SockaddrInSetPort(&from, port);
                    SocketControl(target, TavvyFourCC("push"), subLength, packet + data, &from);
                }
            }
            data += subLength;
        }
    }
}

// The socket layer's receive function (its receive thread and idle step);
// the owner's update drains the socket the same way.
int32_t TunnelRecvCallback(SocketT* socket, int32_t, void* opaque) {
    auto* ref = static_cast<ProtoTunnelRefT*>(opaque);
    if (ref->receiving)
        return 0;
    ref->receiving = true;
    TunnelReceive(ref, socket);
    ref->receiving = false;
    return 0;
}

void TunnelFlushAll(ProtoTunnelRefT* ref) {
    // Data queued after the flag is cleared sets it again for the next flush.
    if (!ref->queuedAny.exchange(false))
        return;
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    for (int32_t index = 0; index < ref->numTunnels; ++index)
        TunnelFlush(ref, &ref->tunnels[index]);
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
}

}  // namespace

ProtoTunnelRefT* ProtoTunnelCreate(int32_t maxTunnels, int32_t port) {
    if (maxTunnels < 1)
        maxTunnels = 1;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    const int32_t size = static_cast<int32_t>(sizeof(ProtoTunnelRefT) + sizeof(TunnelT) * static_cast<size_t>(maxTunnels));
    auto* block = static_cast<uint8_t*>(TavvyMemAlloc(size, kTunnelTag, group, groupData));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, static_cast<size_t>(size));
    auto* ref = reinterpret_cast<ProtoTunnelRefT*>(block);
    ref->tunnels = reinterpret_cast<TunnelT*>(block + sizeof(ProtoTunnelRefT));
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->maxTunnels = maxTunnels;
    ref->nextId = kTunnelFirstId;
    NetCritInit(&ref->sendCrit, "prototunnel-global-send");
    NetCritInit(&ref->recvCrit, "prototunnel-global-recv");
    if (TunnelSocketOpen(ref, port) != 0) {
        NetCritKill(&ref->sendCrit);
        NetCritKill(&ref->recvCrit);
        TavvyMemFree(block, kTunnelTag, group, groupData);
        return nullptr;
    }
    SocketControl(nullptr, TavvyFourCC("maxp"), 1260, nullptr, nullptr);
    SocketControl(nullptr, TavvyFourCC("sdcb"), 0, reinterpret_cast<void*>(&TunnelSendCallback), ref);
    ref->lastFlush = NetTick();
    return ref;
}

void ProtoTunnelDestroy(ProtoTunnelRefT* ref) {
    if (ref == nullptr)
        return;
    SocketControl(nullptr, TavvyFourCC("sdcb"), 0, nullptr, nullptr);
    if (ref->socket != nullptr) {
        SocketCallback(ref->socket, 0, 0, nullptr, nullptr);
        SocketClose(ref->socket);
    }
    for (int32_t index = 0; index < ref->numTunnels; ++index)
        NetCritKill(&ref->tunnels[index].crit);
    NetCritKill(&ref->sendCrit);
    NetCritKill(&ref->recvCrit);
    TavvyMemFree(ref, kTunnelTag, ref->memGroup, ref->memGroupData);
}

void ProtoTunnelCallback(ProtoTunnelRefT* ref, ProtoTunnelCallbackT callback, void* userData) {
    ref->callback = callback;
    ref->callbackData = userData;
}

int32_t ProtoTunnelAlloc(ProtoTunnelRefT* ref, const ProtoTunnelInfoT* info, const char* key) {
    if (key == nullptr)
        key = "";
    int32_t result = -1;
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    TunnelT* tunnel = nullptr;
    for (int32_t index = 0; index < ref->numTunnels && tunnel == nullptr; ++index) {
        if (ref->tunnels[index].info.uRemoteClientId == info->uRemoteClientId)
            tunnel = &ref->tunnels[index];
    }
    if (tunnel != nullptr) {
        for (int32_t slot = 0; slot < kTunnelKeys; ++slot) {
            if (tunnel->keys[slot][0] == '\0') {
                tv_strnzcpy(tunnel->keys[slot], key, kTunnelKeySize);
                tunnel->refCount++;
                result = static_cast<int32_t>(tunnel->id);
                break;
            }
        }
    } else if (ref->numTunnels < ref->maxTunnels) {
        tunnel = &ref->tunnels[ref->numTunnels++];
        std::memset(static_cast<void*>(tunnel), 0, sizeof(*tunnel));
        tunnel->info = *info;
        NetCritInit(&tunnel->crit, "prototunnel-tunnel");
        TunnelKey(&tunnel->sendCipher, key);
        tv_strnzcpy(tunnel->keys[0], key, kTunnelKeySize);
        tunnel->refCount = 1;
        tunnel->info.aPortFlags[kTunnelControlIndex] = 1;
        tunnel->sendControl = 1;
        tunnel->id = ref->nextId++;
        if (tunnel->info.uRemotePort == 0)
            tunnel->info.uRemotePort = static_cast<uint16_t>(ref->localPort);
        result = static_cast<int32_t>(tunnel->id);
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return result;
}

int32_t ProtoTunnelFree(ProtoTunnelRefT* ref, uint32_t tunnelId, const char* key) {
    return ProtoTunnelFree2(ref, tunnelId, key, 0);
}

int32_t ProtoTunnelFree2(ProtoTunnelRefT* ref, uint32_t tunnelId, const char* key, uint32_t) {
    int32_t result = -1;
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    TunnelT* tunnel = TunnelFind(ref, tunnelId);
    if (tunnel != nullptr && tunnel->refCount <= 1) {
        TunnelFlush(ref, tunnel);
        NetCritKill(&tunnel->crit);
        const int32_t index = static_cast<int32_t>(tunnel - ref->tunnels);
        // Records hold no pointers into themselves: moving them down is safe.
        std::memmove(static_cast<void*>(tunnel), tunnel + 1, sizeof(TunnelT) * static_cast<size_t>(ref->numTunnels - index - 1));
        ref->numTunnels--;
        result = 0;
    } else if (tunnel != nullptr) {
        for (int32_t slot = 0; slot < kTunnelKeys; ++slot) {
            if (key == nullptr || tunnel->keys[slot][0] == '\0' || std::strcmp(tunnel->keys[slot], key) != 0)
                continue;
            std::memset(tunnel->keys[slot], 0, kTunnelKeySize);
            if (slot == tunnel->sendKey) {
                for (int32_t other = 0; other < kTunnelKeys; ++other) {
                    if (tunnel->keys[other][0] != '\0') {
                        TunnelKey(&tunnel->sendCipher, tunnel->keys[other]);
                        CryptArc4Advance(&tunnel->sendCipher, 4 * tunnel->sendPos);
                        tunnel->sendKey = static_cast<uint8_t>(other);
                        break;
                    }
                }
            }
            break;
        }
        result = --tunnel->refCount;
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return result;
}

int32_t ProtoTunnelUpdatePortList(ProtoTunnelRefT* ref, uint32_t tunnelId, const ProtoTunnelInfoT* info) {
    int32_t result = -1;
    NetCritEnter(&ref->sendCrit);
    NetCritEnter(&ref->recvCrit);
    TunnelT* tunnel = TunnelFind(ref, tunnelId);
    if (tunnel != nullptr) {
        for (int32_t index = 0; index < PROTOTUNNEL_MAXPORTS; ++index) {
            if (info->aRemotePortList[index] != 0) {
                tunnel->info.aRemotePortList[index] = info->aRemotePortList[index];
                tunnel->info.aPortFlags[index] = info->aPortFlags[index];
            }
        }
        result = 0;
    }
    NetCritLeave(&ref->recvCrit);
    NetCritLeave(&ref->sendCrit);
    return result;
}

int32_t ProtoTunnelValidatePacket(ProtoTunnelRefT* ref, uint32_t tunnelId, uint8_t* output, const uint8_t* packet,
                                  int32_t length, const char* key) {
    NetCritEnter(&ref->recvCrit);
    const TunnelT* tunnel = TunnelFind(ref, tunnelId);
    const int32_t result =
        tunnel != nullptr ? TunnelValidateWith(ref, *tunnel, output, packet, length, key != nullptr ? key : "") : -1;
    NetCritLeave(&ref->recvCrit);
    return result;
}

int32_t ProtoTunnelStatus(ProtoTunnelRefT* ref, int32_t selector, int32_t arg, void* buffer, int32_t size) {
    if (selector == TavvyFourCC("lprt"))
        return ref->localPort;
    if (selector == TavvyFourCC("rcvs") || selector == TavvyFourCC("snds")) {
        if (buffer == nullptr || size != static_cast<int32_t>(sizeof(ProtoTunnelStatT)) || arg < 0 || arg >= ref->numTunnels)
            return -1;
        const TunnelT& tunnel = ref->tunnels[arg];
        std::memcpy(buffer, selector == TavvyFourCC("rcvs") ? &tunnel.recvStat : &tunnel.sendStat, sizeof(ProtoTunnelStatT));
        return 0;
    }
    if (selector == TavvyFourCC("sock")) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SocketT*)))
            return -1;
        std::memcpy(buffer, &ref->socket, sizeof(SocketT*));
        return 0;
    }
    if (selector == TavvyFourCC("vtop")) {
        NetCritEnter(&ref->sendCrit);
        NetCritEnter(&ref->recvCrit);
        const TunnelT* tunnel = TunnelFind(ref, static_cast<uint32_t>(arg));
        uint32_t addr = 0;
        if (tunnel != nullptr) {
            addr = tunnel->info.uRemoteAddr;
            if (buffer != nullptr && size >= 16) {
                auto* out = static_cast<TavvySockaddrT*>(buffer);
                SockaddrInit(out, TAVVY_AF_INET);
                SockaddrInSetAddr(out, addr);
                SockaddrInSetPort(out, tunnel->info.uRemotePort);
            }
        }
        NetCritLeave(&ref->recvCrit);
        NetCritLeave(&ref->sendCrit);
        return static_cast<int32_t>(addr);
    }
    return -1;
}

int32_t ProtoTunnelControl(ProtoTunnelRefT* ref, int32_t selector, int32_t value, int32_t value2, void*) {
    if (selector == TavvyFourCC("bind")) {
        NetCritEnter(&ref->sendCrit);
        NetCritEnter(&ref->recvCrit);
        if (ref->socket != nullptr) {
            SocketCallback(ref->socket, 0, 0, nullptr, nullptr);
            SocketClose(ref->socket);
            ref->socket = nullptr;
        }
        TunnelSocketOpen(ref, value);
        NetCritLeave(&ref->recvCrit);
        NetCritLeave(&ref->sendCrit);
        return 0;
    }
    if (selector == TavvyFourCC("clid")) {
        ref->clientId = static_cast<uint32_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("mode")) {
        ref->mode = value;
        return 0;
    }
    if (selector == TavvyFourCC("rate")) {
        ref->flushRate = static_cast<uint32_t>(value);
        return 0;
    }
    if (selector == TavvyFourCC("spam")) {
        ref->verbosity = value;
        return 0;
    }
    if (selector == TavvyFourCC("flsh") || selector == TavvyFourCC("rprt") || selector == TavvyFourCC("tcid")) {
        NetCritEnter(&ref->sendCrit);
        NetCritEnter(&ref->recvCrit);
        TunnelT* tunnel = TunnelFind(ref, static_cast<uint32_t>(value));
        if (tunnel != nullptr) {
            if (selector == TavvyFourCC("flsh"))
                TunnelFlush(ref, tunnel);
            else if (selector == TavvyFourCC("rprt"))
                tunnel->info.uRemotePort = static_cast<uint16_t>(value2);
            else
                tunnel->localClientId = static_cast<uint32_t>(value2);
        }
        NetCritLeave(&ref->recvCrit);
        NetCritLeave(&ref->sendCrit);
        return tunnel != nullptr ? 0 : -1;
    }
    return SocketControl(nullptr, selector, value, nullptr, nullptr);
}

void ProtoTunnelUpdate(ProtoTunnelRefT* ref) {
    // Datagrams waiting on the tunnel's socket are read here as well, under
    // the library-global section as the socket layer's callbacks run: the
    // owner, updating often, then takes them without waiting for the receive
    // thread to wake. While that thread holds the section it reads them.
    if (ref->socket != nullptr && NetCritTry(nullptr)) {
        TunnelRecvCallback(ref->socket, 0, ref);
        NetCritLeave(nullptr);
    }
    const uint32_t now = NetTick();
    if (now - ref->lastFlush < ref->flushRate)
        return;
    TunnelFlushAll(ref);
    ref->lastFlush = now;
}

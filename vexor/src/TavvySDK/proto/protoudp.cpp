#include "TavvySDK/proto/protoudp.h"

#include <cstring>
#include <new>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kUdpTag = TavvyFourCC("pudp");
// Slot header: int32 length, then the sender's 16-byte address.
constexpr int32_t kSlotHeader = 20;

}  // namespace

struct ProtoUdpRefT {
    SocketT* socket;
    NetCritT lock;
    int32_t memGroup;
    void* memGroupData;
    uint8_t* ring;
    int32_t packetSize;
    int32_t slotSize;
    int32_t ringSize;
    int32_t tail;  // slot last handed out
    int32_t head;  // slot that receives the next datagram
    TavvySockaddrT remote;
};

namespace {

int32_t UdpNextSlot(const ProtoUdpRefT* ref, int32_t offset) {
    return (offset + ref->slotSize) % ref->ringSize;
}

int32_t UdpOpen(ProtoUdpRefT* ref, int32_t port) {
    ref->socket = SocketOpen(TAVVY_AF_INET, TAVVY_SOCK_DGRAM, 0);
    if (ref->socket == nullptr)
        return -1;
    TavvySockaddrT local;
    SockaddrInit(&local, TAVVY_AF_INET);
    SockaddrInSetPort(&local, port);
    return SocketBind(ref->socket, &local, sizeof(local));
}

}  // namespace

ProtoUdpRefT* ProtoUdpCreate(int32_t packetSize, int32_t slotCount) {
    if (packetSize <= 0 || slotCount < 2 || packetSize > 0x100000 || slotCount > 0x10000)
        return nullptr;
    const int32_t slotSize = ((packetSize + 3) & ~3) + kSlotHeader;
    const int64_t ringSize = static_cast<int64_t>(slotSize) * slotCount;
    if (ringSize > 0x10000000)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    const int32_t total = static_cast<int32_t>(sizeof(ProtoUdpRefT) + ringSize);
    void* block = TavvyMemAlloc(total, kUdpTag, group, groupData);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, static_cast<size_t>(total));
    ProtoUdpRefT* ref = new (block) ProtoUdpRefT();
    NetCritInit(&ref->lock, "protoudp");
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->ring = static_cast<uint8_t*>(block) + sizeof(ProtoUdpRefT);
    ref->packetSize = packetSize;
    ref->slotSize = slotSize;
    ref->ringSize = static_cast<int32_t>(ringSize);
    ref->tail = 0;
    ref->head = UdpNextSlot(ref, 0);
    return ref;
}

void ProtoUdpDestroy(ProtoUdpRefT* ref) {
    if (ref == nullptr)
        return;
    ProtoUdpDisconnect(ref);
    NetCritKill(&ref->lock);
    const int32_t group = ref->memGroup;
    void* groupData = ref->memGroupData;
    ref->~ProtoUdpRefT();
    TavvyMemFree(ref, kUdpTag, group, groupData);
}

int32_t ProtoUdpBind(ProtoUdpRefT* ref, int32_t port) {
    ProtoUdpDisconnect(ref);
    return UdpOpen(ref, port);
}

int32_t ProtoUdpConnect(ProtoUdpRefT* ref, const TavvySockaddrT* remote) {
    ProtoUdpDisconnect(ref);
    const int32_t result = UdpOpen(ref, 0);
    if (ref->socket != nullptr)
        std::memcpy(&ref->remote, remote, sizeof(ref->remote));
    return result;
}

void ProtoUdpDisconnect(ProtoUdpRefT* ref) {
    if (ref->socket != nullptr) {
        SocketClose(ref->socket);
        ref->socket = nullptr;
    }
    std::memset(&ref->remote, 0, sizeof(ref->remote));
}

int32_t ProtoUdpSend(ProtoUdpRefT* ref, const void* data, int32_t length) {
    if (ref->socket == nullptr)
        return -1;
    return SocketSendto(ref->socket, data, length, 0, &ref->remote, sizeof(ref->remote));
}

int32_t ProtoUdpSendTo(ProtoUdpRefT* ref, const void* data, int32_t length, const TavvySockaddrT* to) {
    if (ref->socket == nullptr)
        return -1;
    return SocketSendto(ref->socket, data, length, 0, to, sizeof(*to));
}

int32_t ProtoUdpRecvFrom(ProtoUdpRefT* ref, void* buffer, uint32_t size, TavvySockaddrT* from) {
    if (ref->socket == nullptr)
        return -1;
    NetCritEnter(&ref->lock);
    int32_t result = 0;
    const int32_t slot = UdpNextSlot(ref, ref->tail);
    if (slot != ref->head) {
        const uint8_t* entry = ref->ring + slot;
        int32_t length = 0;
        std::memcpy(&length, entry, sizeof(length));
        if (size < static_cast<uint32_t>(length)) {
            result = -1;
        } else {
            if (from != nullptr)
                std::memcpy(from, entry + 4, sizeof(*from));
            std::memcpy(buffer, entry + kSlotHeader, static_cast<size_t>(length));
            ref->tail = slot;
            result = length;
        }
    }
    NetCritLeave(&ref->lock);
    return result;
}

void ProtoUdpUpdate(ProtoUdpRefT* ref) {
    if (ref->socket == nullptr || !NetCritTry(&ref->lock))
        return;
    const uint32_t remoteAddr = SockaddrInGetAddr(&ref->remote);
    const int32_t remotePort = SockaddrInGetPort(&ref->remote);
    while (ref->head != ref->tail) {
        uint8_t* entry = ref->ring + ref->head;
        TavvySockaddrT from;
        int32_t fromLength = sizeof(from);
        std::memset(&from, 0, sizeof(from));
        const int32_t length =
            SocketRecvfrom(ref->socket, entry + kSlotHeader, ref->packetSize, 0, &from, &fromLength);
        if (length <= 0)
            break;
        if ((remoteAddr != 0 && remoteAddr != SockaddrInGetAddr(&from)) ||
            (remotePort != 0 && remotePort != SockaddrInGetPort(&from)))
            continue;
        std::memcpy(entry, &length, sizeof(length));
        std::memcpy(entry + 4, &from, sizeof(from));
        ref->head = UdpNextSlot(ref, ref->head);
    }
    NetCritLeave(&ref->lock);
}

void ProtoUdpGetLocalAddr(ProtoUdpRefT* ref, TavvySockaddrT* address) {
    std::memset(address, 0, sizeof(*address));
    if (ref->socket == nullptr)
        return;
    SocketInfo(ref->socket, TavvyFourCC("bind"), 0, address, sizeof(*address));
    if (SockaddrInGetAddr(address) == 0) {
        const int32_t port = SockaddrInGetPort(address);
        TavvySockaddrT host;
        std::memset(&host, 0, sizeof(host));
        if (SocketHost(&host, sizeof(host), &ref->remote, sizeof(ref->remote)) == 0) {
            std::memcpy(address, &host, sizeof(host));
            SockaddrInSetPort(address, port);
        }
    }
}

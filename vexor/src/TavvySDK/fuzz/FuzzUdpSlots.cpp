// The UDP wrapper's receive slots under arbitrary datagrams: a ring of 1 to
// 64-byte slots (2 to 7 of them) over a socket bound to a virtual port, or
// connected to a remote, fed datagrams pushed from the remote or from
// elsewhere, drained into the ring by updates and read with buffers of any
// size. Against a model of what must come out: datagrams in the order they
// arrived, cut to the slot's size, only the remote's when connected, never
// more than the ring holds, each read whole or (into a smaller buffer)
// refused and kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "TavvySDK/proto/protoudp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

constexpr int32_t kFuzzVirtualPort = 40011;
constexpr uint32_t kRemoteAddr = 0x7F000001u;
constexpr int32_t kRemotePort = 40012;

struct TDatagram {
    std::string mBytes;
    uint32_t mAddr;
    int32_t mPort;
};

int32_t FuzzSwallow(SocketT*, int32_t, const uint8_t*, int32_t length, const TavvySockaddrT*, void*) {
    return length > 0 ? length : 1;
}

SocketT* BoundSocket(int32_t port) {
    SocketT* socket = nullptr;
    if (SocketInfo(nullptr, TavvyFourCC("bndu"), port, &socket, sizeof(socket)) != 0) return nullptr;
    return socket;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool layer = [] {
        if (SocketCreate(0) != 0) return false;
        SocketControl(nullptr, TavvyFourCC("vadd"), kFuzzVirtualPort, nullptr, nullptr);
        SocketControl(nullptr, TavvyFourCC("sdcb"), 0, reinterpret_cast<void*>(&FuzzSwallow), nullptr);
        std::atexit([] { SocketDestroy(0); });
        return true;
    }();
    if (!layer || size < 3 || size > 8192) return 0;
    const int32_t packetSize = 1 + data[0] % 64;
    const int32_t slotCount = 2 + data[1] % 6;
    const bool connected = (data[2] & 1) != 0;
    ProtoUdpRefT* udp = ProtoUdpCreate(packetSize, slotCount);
    if (udp == nullptr) std::abort();
    int32_t port = kFuzzVirtualPort;
    if (connected) {
        TavvySockaddrT remote;
        SockaddrInit(&remote, TAVVY_AF_INET);
        SockaddrInSetAddr(&remote, kRemoteAddr);
        SockaddrInSetPort(&remote, kRemotePort);
        if (ProtoUdpConnect(udp, &remote) != 0) {
            ProtoUdpDestroy(udp);
            return 0;
        }
        TavvySockaddrT local;
        ProtoUdpGetLocalAddr(udp, &local);
        port = SockaddrInGetPort(&local);
    } else if (ProtoUdpBind(udp, kFuzzVirtualPort) != 0) {
        std::abort();
    }
    SocketT* socket = BoundSocket(port);
    if (socket == nullptr) std::abort();
    std::deque<TDatagram> pending;  // pushed, not yet in the ring
    std::deque<TDatagram> ring;     // in the ring
    uint8_t buffer[128];
    size_t at = 3;
    while (at < size) {
        const uint8_t op = data[at++];
        if ((op & 3) == 0 && at < size) {
            // A datagram: its length, then its bytes; bit 2 of the op sends
            // it from another address, bit 3 from another port.
            size_t length = 1 + data[at++] % 100;
            if (length > size - at) length = size - at;
            if (length == 0) break;
            TDatagram datagram{std::string(reinterpret_cast<const char*>(data + at), length),
                               (op & 4) != 0 ? kRemoteAddr + 1 : kRemoteAddr,
                               (op & 8) != 0 ? kRemotePort + 1 : kRemotePort};
            at += length;
            TavvySockaddrT from;
            SockaddrInit(&from, TAVVY_AF_INET);
            SockaddrInSetAddr(&from, datagram.mAddr);
            SockaddrInSetPort(&from, datagram.mPort);
            if (SocketControl(socket, TavvyFourCC("push"), int32_t(length), const_cast<char*>(datagram.mBytes.data()),
                              &from) == 0) {
                pending.push_back(datagram);
            }
        } else if ((op & 3) == 1) {
            ProtoUdpUpdate(udp);
            // The socket's datagrams move into the ring while it has room;
            // a connected ring drops the others'.
            while (!pending.empty() && ring.size() < size_t(slotCount - 1)) {
                TDatagram datagram = pending.front();
                pending.pop_front();
                if (connected && (datagram.mAddr != kRemoteAddr || datagram.mPort != kRemotePort)) continue;
                if (datagram.mBytes.size() > size_t(packetSize)) datagram.mBytes.resize(size_t(packetSize));
                ring.push_back(datagram);
            }
        } else {
            const uint32_t room = op >> 1;  // 0 to 127 bytes
            TavvySockaddrT from;
            std::memset(&from, 0, sizeof(from));
            const int32_t got = ProtoUdpRecvFrom(udp, buffer, room, &from);
            if (ring.empty()) {
                if (got != 0) std::abort();  // nothing waits
            } else if (room < ring.front().mBytes.size()) {
                if (got != -1) std::abort();  // too small: refused, kept
            } else {
                const TDatagram& want = ring.front();
                if (got != int32_t(want.mBytes.size()) ||
                    std::memcmp(buffer, want.mBytes.data(), want.mBytes.size()) != 0 ||
                    SockaddrInGetAddr(&from) != want.mAddr || SockaddrInGetPort(&from) != want.mPort) {
                    std::abort();
                }
                ring.pop_front();
            }
        }
    }
    ProtoUdpDestroy(udp);
    return 0;
}

// Packet tunnel: the datagrams that local sockets send to a tunnel's virtual
// address and virtual ports travel to one remote peer over a single UDP
// socket, gathered into one tunnel packet per flush. Ports of the encrypted
// class are XORed with an ARC4 keystream derived from shared texts; this is
// obfuscation that peers must speak, not protection: no integrity, one
// keystream per direction, keys that both sides can compute.
#pragma once

#include <cstdint>

struct ProtoTunnelRefT;
struct TavvySockaddrT;

constexpr int32_t PROTOTUNNEL_MAXPORTS = 8;
constexpr int32_t PROTOTUNNEL_PACKET = 1264;
constexpr int32_t PROTOTUNNEL_MAXDATA = 1259;
constexpr uint8_t PROTOTUNNEL_PORTFLAG_ENCRYPTED = 1;

struct ProtoTunnelInfoT {
    uint32_t uRemoteClientId;
    uint32_t uRemoteAddr;  // host order
    uint16_t uRemotePort;  // 0: the local tunnel port
    uint16_t aRemotePortList[PROTOTUNNEL_MAXPORTS];
    uint8_t aPortFlags[PROTOTUNNEL_MAXPORTS];
};

struct ProtoTunnelStatT {
    uint32_t uTotalBytes;
    uint32_t uPayloadBytes;
    uint16_t uPackets;
    uint16_t uSubPackets;
};
static_assert(sizeof(ProtoTunnelStatT) == 12, "statistics record is 12 bytes");

// Called for a datagram on the tunnel port that matches no tunnel.
using ProtoTunnelCallbackT = void (*)(ProtoTunnelRefT* ref, int32_t event, const uint8_t* packet, int32_t length,
                                      const TavvySockaddrT* from, void* userData);

ProtoTunnelRefT* ProtoTunnelCreate(int32_t maxTunnels, int32_t port);
void ProtoTunnelDestroy(ProtoTunnelRefT* ref);
void ProtoTunnelCallback(ProtoTunnelRefT* ref, ProtoTunnelCallbackT callback, void* userData);
// The tunnel id (its virtual host-order address), or -1.
int32_t ProtoTunnelAlloc(ProtoTunnelRefT* ref, const ProtoTunnelInfoT* info, const char* key);
int32_t ProtoTunnelFree(ProtoTunnelRefT* ref, uint32_t tunnelId, const char* key);
// 0 removed; the remaining reference count; -1 no such tunnel.
int32_t ProtoTunnelFree2(ProtoTunnelRefT* ref, uint32_t tunnelId, const char* key, uint32_t addr);
int32_t ProtoTunnelUpdatePortList(ProtoTunnelRefT* ref, uint32_t tunnelId, const ProtoTunnelInfoT* info);
// Checks a received packet against a key without touching the tunnel's
// state: the number of sub-packets, 0 stale, or -1. `output` (1264 bytes)
// receives the decoded packet.
int32_t ProtoTunnelValidatePacket(ProtoTunnelRefT* ref, uint32_t tunnelId, uint8_t* output, const uint8_t* packet,
                                  int32_t length, const char* key);
// 'sock' writes a pointer-sized socket handle.
int32_t ProtoTunnelStatus(ProtoTunnelRefT* ref, int32_t selector, int32_t arg, void* buffer, int32_t size);
int32_t ProtoTunnelControl(ProtoTunnelRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer);
void ProtoTunnelUpdate(ProtoTunnelRefT* ref);

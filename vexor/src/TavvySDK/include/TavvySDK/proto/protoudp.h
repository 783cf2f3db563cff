// One UDP socket and a ring of received datagrams that the owner polls:
// ProtoUdpUpdate drains the socket into the ring, ProtoUdpRecvFrom hands out
// the oldest datagram. A connected wrapper keeps only its remote's datagrams.
#pragma once

#include <cstdint>

#include "TavvySDK/tavvysock/tavvynet.h"

struct ProtoUdpRefT;

// Ring of slotCount slots of packetSize bytes; holds slotCount - 1 datagrams.
ProtoUdpRefT* ProtoUdpCreate(int32_t packetSize, int32_t slotCount);
void ProtoUdpDestroy(ProtoUdpRefT* ref);
// Both close any open socket first; SocketBind's result, -1 without a socket.
int32_t ProtoUdpBind(ProtoUdpRefT* ref, int32_t port);
// The remote (address or port 0 = any) filters arrivals and addresses ProtoUdpSend.
int32_t ProtoUdpConnect(ProtoUdpRefT* ref, const TavvySockaddrT* remote);
// Closes the socket; queued datagrams stay.
void ProtoUdpDisconnect(ProtoUdpRefT* ref);
int32_t ProtoUdpSend(ProtoUdpRefT* ref, const void* data, int32_t length);
int32_t ProtoUdpSendTo(ProtoUdpRefT* ref, const void* data, int32_t length, const TavvySockaddrT* to);
// The oldest datagram's length; 0 when none waits; -1 when closed or when the
// buffer is too small (the datagram then stays queued).
int32_t ProtoUdpRecvFrom(ProtoUdpRefT* ref, void* buffer, uint32_t size, TavvySockaddrT* from);
// Skipped when another thread holds the ring.
void ProtoUdpUpdate(ProtoUdpRefT* ref);
// The bound address; an any-address binding reports the local address that reaches the remote.
void ProtoUdpGetLocalAddr(ProtoUdpRefT* ref, TavvySockaddrT* address);

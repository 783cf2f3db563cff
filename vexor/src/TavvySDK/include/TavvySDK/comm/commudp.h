// Reliable UDP transport: ordered, acknowledged packets and unordered
// unreliable ones between this device and one peer. Several transports may
// share one local port; arrivals are routed by peer address, connection id
// and client ids. Addresses read "a.b.c.d:port[:port2][#id]".
#pragma once

#include <cstdint>

#include "TavvySDK/comm/commall.h"

struct CommUDPRef;

CommUDPRef* CommUDPConstruct(int32_t width, int32_t inputSlots, int32_t outputSlots);
// The same as the common table's constructor: owners that only know the
// common record (connection helper, connection manager) are given this one.
CommTransportT* CommUDPConstructTransport(int32_t width, int32_t inputSlots, int32_t outputSlots);
void CommUDPDestroy(CommUDPRef* ref);
int32_t CommUDPResolve(CommUDPRef* ref, const char* address, char* buffer, int32_t size, char divider);
void CommUDPUnresolve(CommUDPRef* ref);
// 0; -2 not idle; -3 no port; -4 no socket; -5 bind failed; -9 bind gave an invalid socket.
int32_t CommUDPListen(CommUDPRef* ref, const char* address);
int32_t CommUDPUnlisten(CommUDPRef* ref);
// 0; -2 not idle; -3 address or port missing; -4 no socket; -5 bind failed.
int32_t CommUDPConnect(CommUDPRef* ref, const char* address);
int32_t CommUDPUnconnect(CommUDPRef* ref);
void CommUDPCallback(CommUDPRef* ref, CommEventT callback);
int32_t CommUDPStatus(CommUDPRef* ref);
// 'clid' local client id, 'rcid' remote client id, 'meta' 0 or 1, 'ulmt' bytes
// in flight, 'rlmt' largest redundant bundle (at most 1256). -1 when unknown.
int32_t CommUDPControl(CommUDPRef* ref, int32_t selector, int32_t value, void* pointer);
uint32_t CommUDPTick(CommUDPRef* ref);
// Unreliable: 1 when sent. Reliable: packets queued (at least 1). 0 when the
// send ring is full; -2 not open; -6 too long. Length 0: queued count + 1.
int32_t CommUDPSend(CommUDPRef* ref, const void* data, int32_t length, int32_t flags);
// -7 nothing queued; -6 buffer too small (the packet stays); else its length.
int32_t CommUDPPeek(CommUDPRef* ref, void* buffer, int32_t size, uint32_t* tick);
int32_t CommUDPRecv(CommUDPRef* ref, void* buffer, int32_t size, uint32_t* tick);

// A batch of sends on the calling thread: between the begin and its end, a
// reliable send only queues its packet, and the end runs the output of every
// open transport, so the packets a frame gives one peer share datagrams as far
// as the bundle rules allow and every acknowledgement owed rides on them.
// Whatever a transport writes leaves, peer by peer, in as few socket calls as
// the socket layer can make; outside a batch that is still before the call
// that wrote returns. Pairs nest; the outermost end sends.
void CommUDPBatchBegin();
void CommUDPBatchEnd();

// The socket layer's callback for every transport socket: receives, routes,
// acknowledges, resends and runs the timers of all transports. With a socket
// it reads that socket only; owners that drive time themselves call it with
// null, which reads every transport's socket.
int32_t CommUDPEvent(SocketT* socket, int32_t flags, void* ref);

// Sequence arithmetic of reliable sequences (256..0xFFFFFF, wrapping to 256).
uint32_t CommUDPSeqAdd(uint32_t sequence, int32_t count);
int32_t CommUDPSeqDiff(uint32_t a, uint32_t b);

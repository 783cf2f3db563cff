// NAT demangler client: asks the demangler server, under a cookie value that
// both peers derive for their pair, for the other peer's public address and
// port; sends the tagged UDP probes the server orders meanwhile; posts the
// outcome of the peers' connection attempt. Non-blocking: start with
// ProtoMangleConnect or ProtoMangleConnectSocket (or ProtoMangleReport), then
// call ProtoMangleUpdate and ProtoMangleComplete until Complete is non-zero.
// A client belongs to its owner's thread.
#pragma once

#include <cstdint>

struct ProtoMangleRefT;

constexpr int32_t PROTOMANGLE_DEFAULT_PORT = 3658;
// Report status values.
constexpr uint32_t PROTOMANGLE_STATUS_CONNECTED = 0;
constexpr uint32_t PROTOMANGLE_STATUS_FAILED = 1;

// Texts are copied (server host and feature id at most 31 characters, extra
// text 63). Null when an allocation fails.
ProtoMangleRefT* ProtoMangleCreate(const char* serverHost, int32_t serverPort, const char* gameFeatureId,
                                   const char* extra);
void ProtoMangleDestroy(ProtoMangleRefT* ref);
// Starts an address request for the game port; the cookie value (at most 63
// characters) is sent as the "sessionID" cookie. A cookie holding control
// characters is not sent: the attempt fails at once.
// Probe orders in the answers are carried out only towards the peer named
// with 'peer', and only up to a fixed number of datagrams per attempt: an
// answer ordering more fails the attempt.
void ProtoMangleConnect(ProtoMangleRefT* ref, int32_t ownPort, const char* cookie);
// As ProtoMangleConnect for the caller's game socket (a layer handle or a
// platform descriptor as a pointer-sized value, wrapped with SocketImport):
// the own port is its bound port, and probes ordered from that port leave
// through it. The socket stays the caller's; it is released, never closed.
void ProtoMangleConnectSocket(ProtoMangleRefT* ref, intptr_t socketRef, const char* cookie);
void ProtoMangleUpdate(ProtoMangleRefT* ref);
// 0 while an address request or a report runs; 1 on success (peer address
// in host order and port written when both pointers are given); -1 on
// failure or when idle. Any non-zero result returns the client to idle.
int32_t ProtoMangleComplete(ProtoMangleRefT* ref, uint32_t* peerAddr, int32_t* peerPort);
// Posts the connection outcome (PROTOMANGLE_STATUS_*); latency below 0 is
// left out. -1 for an unknown status, else 0.
int32_t ProtoMangleReport(ProtoMangleRefT* ref, uint32_t status, int32_t latency);
// 'abrt' ends any exchange (0); 'time' sets the HTTP time-out in ms (the HTTP
// client's result); 'peer' names the peer of the attempts that follow
// (IPv4, host order; 0 by default), the only address probes go to (0); -1
// for any other selector.
int32_t ProtoMangleControl(ProtoMangleRefT* ref, int32_t selector, int32_t value);
// 'idle' 1 when idle, else 0; 'time' the HTTP time-out in ms; -1 otherwise.
int32_t ProtoMangleStatus(ProtoMangleRefT* ref, int32_t selector);

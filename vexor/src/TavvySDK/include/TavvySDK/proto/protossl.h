// SSL 3.0 client over the socket layer (RSA key exchange, RC4 with MD5 or
// SHA-1 MACs), or plain TCP. Driven only by its owner's calls; a record
// belongs to one thread. The certificate-authority list is process-wide.
#pragma once

#include <cstdint>

struct ProtoSSLRefT;
struct TavvySockaddrT;

ProtoSSLRefT* ProtoSSLCreate();
void ProtoSSLDestroy(ProtoSSLRefT* ref);
// Host text "name" or "name:port"; a port in the text wins over `port`.
int32_t ProtoSSLConnect(ProtoSSLRefT* ref, int32_t secure, const char* host, uint32_t hostAddr, int32_t port);
void ProtoSSLUpdate(ProtoSSLRefT* ref);
int32_t ProtoSSLSend(ProtoSSLRefT* ref, const char* data, int32_t length);
// ProtoSSLRecv on a secure connection that ended without the server's
// close_notify (a close between records or in the middle of one): what was
// read may be cut short, so a caller reading until the close must fail.
constexpr int32_t PROTOSSL_RECV_TRUNCATED = -2;
// Bytes of one record (never joined), 0 when none are ready, -1 at an
// orderly end (close_notify, a plain connection's close, no connection or a
// failed one: 'fail' tells), or PROTOSSL_RECV_TRUNCATED.
int32_t ProtoSSLRecv(ProtoSSLRefT* ref, char* buffer, int32_t size);
// 'sock' writes the socket handle into a pointer-sized buffer.
int32_t ProtoSSLStat(ProtoSSLRefT* ref, int32_t selector, void* buffer, int32_t size);
int32_t ProtoSSLControl(ProtoSSLRefT* ref, int32_t selector, int32_t value);
int32_t ProtoSSLDisconnect(ProtoSSLRefT* ref);
int32_t ProtoSSLReset(ProtoSSLRefT* ref);
int32_t ProtoSSLBind(ProtoSSLRefT* ref, const TavvySockaddrT* address, int32_t length);
int32_t ProtoSSLListen(ProtoSSLRefT* ref, int32_t backlog);
ProtoSSLRefT* ProtoSSLAccept(ProtoSSLRefT* ref, int32_t secure, TavvySockaddrT* address, int32_t* length);

// Adds authorities from PEM or DER data: the count accepted, -1 when the
// first certificate fails, -111 when one decodes above 4096 bytes, -112
// when the decode buffer cannot be had.
int32_t ProtoSSLSetCACert(const uint8_t* data, int32_t length);
void ProtoSSLClrCACerts();
// The built-in authorities carry their identities; their public keys come
// from this PEM trust file (a setting). Gives the number of built-in
// authorities that received a key, or -1 when the file cannot be read.
int32_t ProtoSSLSetTrustFile(const char* path);

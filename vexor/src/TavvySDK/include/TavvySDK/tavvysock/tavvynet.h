// Socket layer: non-blocking IPv4 sockets, the receive thread, host-name
// lookups, virtual ports, and the library's address record and texts.
// Results: 0 or more success (0 also for "would block" and "in progress"),
// -1 nothing to do / closed / unknown selector, -2 not connected, -3 other
// family, -5 host unreachable, -6 refused, -7 other error, -11 no descriptor,
// -13 reset.
#pragma once

#include <atomic>
#include <cstdint>

// The 16-byte address record other modules read and write byte by byte:
// byte 1 family (2), bytes 2-3 port big-endian, bytes 4-7 IPv4 address in
// network order; on received or pushed datagrams bytes 8-11 carry the
// arrival NetTick big-endian. The platform form is converted at each call.
struct TavvySockaddrT {
    uint8_t uLength;
    uint8_t uFamily;
    uint8_t aData[14];
};
static_assert(sizeof(TavvySockaddrT) == 16, "address record is 16 bytes");

constexpr int32_t TAVVY_AF_INET = 2;
constexpr int32_t TAVVY_SOCK_STREAM = 1;
constexpr int32_t TAVVY_SOCK_DGRAM = 2;
constexpr int32_t TAVVY_SOCK_RAW = 3;
constexpr int32_t TAVVY_SOCKET_MAXPACKET = 1264;
constexpr int32_t TAVVY_CALLBACK_RECV = 2;

struct SocketT;

// Called as callback(socket, 0, ref) with "lib-global" held: it must not
// close sockets or change the idle list.
using SocketCallbackT = int32_t (*)(SocketT* socket, int32_t flags, void* ref);
// Send hook for virtual sockets: a result above 0 means the hook took the data.
using SocketSendHookT = int32_t (*)(SocketT* socket, int32_t type, const uint8_t* data, int32_t length,
                                    const TavvySockaddrT* to, void* hookData);

// A host-name lookup. Poll Done until non-zero, read uAddr (host order, 0
// on failure), then call Free exactly once.
struct HostentT {
    std::atomic<int32_t> iDone;  // 0 running, 1 resolved, -1 failed
    std::atomic<uint32_t> uAddr;
    int32_t (*Done)(HostentT* host);
    void (*Free)(HostentT* host);
    char strName[64];
    std::atomic<int32_t> iRefs;  // owner and lookup thread; the last one frees
    int32_t iMemGroup;
    void* pMemGroupData;
};

// Resolves a name to a host-order IPv4 address; 0 on success.
using SocketResolverT = int32_t (*)(const char* name, uint32_t* hostAddr, void* ref);

int32_t SocketCreate(int32_t threadPriority);
int32_t SocketDestroy(uint32_t flags);
SocketT* SocketOpen(int32_t family, int32_t type, int32_t protocol);
int32_t SocketClose(SocketT* socket);
// A layer handle or a platform descriptor given as a pointer-sized value.
SocketT* SocketImport(intptr_t reference);
int32_t SocketRelease(SocketT* socket);
int32_t SocketShutdown(SocketT* socket, int32_t how);
int32_t SocketBind(SocketT* socket, const TavvySockaddrT* address, int32_t length);
int32_t SocketConnect(SocketT* socket, const TavvySockaddrT* address, int32_t length);
int32_t SocketListen(SocketT* socket, int32_t backlog);
SocketT* SocketAccept(SocketT* socket, TavvySockaddrT* address, int32_t* length);
int32_t SocketSendto(SocketT* socket, const void* data, int32_t length, int32_t flags, const TavvySockaddrT* to,
                     int32_t toLength);
int32_t SocketRecvfrom(SocketT* socket, void* buffer, int32_t size, int32_t flags, TavvySockaddrT* from,
                       int32_t* fromLength);
// Sends `count` datagrams to one address in their order, datagram i being
// lengths[i] bytes at datagrams[i], as SocketSendto would one by one, with as
// few platform calls as it allows (a run of equal lengths, its last one
// possibly shorter, is one call where the platform cuts datagrams itself).
// Returns how many left whole; the first one that did not (and those behind
// it) is not retried, and *failure (when given) gets SocketSendto's result
// for it.
int32_t SocketSendtoMany(SocketT* socket, const void* const* datagrams, const int32_t* lengths, int32_t count,
                         const TavvySockaddrT* to, int32_t* failure);
int32_t SocketCallback(SocketT* socket, int32_t mask, int32_t idlePeriod, void* ref, SocketCallbackT callback);
// Selectors handing out a handle ('bind', 'bndu') write a pointer-sized value;
// 'rpas' (no socket) counts the receive thread's finished polls.
int32_t SocketInfo(SocketT* socket, int32_t selector, int32_t value, void* buffer, int32_t size);
int32_t SocketControl(SocketT* socket, int32_t selector, int32_t value, void* pointer, void* pointer2);
uint32_t SocketGetLocalAddr();
int32_t SocketHost(TavvySockaddrT* host, int32_t hostSize, const TavvySockaddrT* remote, int32_t remoteSize);
HostentT* SocketLookup(const char* name, int32_t timeout);

// Settings. The resolver behind lookups (null: the platform's getaddrinfo);
// the URL fetched by the 'conn' control (empty: no fetch) and its time-out.
void SocketLookupSetResolver(SocketResolverT resolver, void* ref);
void SocketSetConnTestUrl(const char* url, int32_t timeoutMs);
// Replaces the microsecond clock by which the receive thread tells an owner
// reading a socket in a loop (null restores the monotonic clock); for tests.
using SocketMicrosSourceT = int64_t (*)(void* ref);
void SocketSetMicrosSource(SocketMicrosSourceT source, void* ref);

uint16_t SocketHtons(int32_t value);
uint16_t SocketNtohs(int32_t value);
uint32_t SocketHtonl(int32_t value);
uint32_t SocketNtohl(int32_t value);

int32_t SockaddrCompare(const TavvySockaddrT* a, const TavvySockaddrT* b);
int32_t SockaddrInSetAddrText(TavvySockaddrT* address, const char* text);
char* SockaddrInGetAddrText(const TavvySockaddrT* address, char* buffer, int32_t size);
// One buffer per thread, overwritten by that thread's next call.
const char* SocketInAddrGetText(uint32_t hostAddr);
char* SocketInAddrGetText2(uint32_t hostAddr, char* buffer, int32_t size);
uint32_t SocketInTextGetAddr(const char* text);
int32_t SockaddrInParse(TavvySockaddrT* address, const char* text);
// Flags: 1 address, 2 port, 4 second port. Numbers saturate instead of overflowing.
int32_t SockaddrInParse2(uint32_t* hostAddr, int32_t* port, int32_t* port2, const char* text);

// Accessors for the record's fields (port and address in host order).
void SockaddrInit(TavvySockaddrT* address, int32_t family);
void SockaddrInSetPort(TavvySockaddrT* address, int32_t port);
int32_t SockaddrInGetPort(const TavvySockaddrT* address);
void SockaddrInSetAddr(TavvySockaddrT* address, uint32_t hostAddr);
uint32_t SockaddrInGetAddr(const TavvySockaddrT* address);

// "$" and 8 lower-case hex digits of SocketHtonl of a host-order address.
struct TavvyAddrT {
    char strAddr[64];
};
int32_t TavvyAddrFromHostAddr(TavvyAddrT* text, const uint32_t* hostAddr);
int32_t TavvyAddrToHostAddr(void* hostAddr, int32_t size, const TavvyAddrT* text);
int32_t TavvyAddrGetLocalAddr(TavvyAddrT* text);

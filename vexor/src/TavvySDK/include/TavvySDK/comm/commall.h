// The common transport record: an operations table every transport of the
// library fills, followed by fields its owners read directly.
#pragma once

#include <atomic>
#include <cstdint>

struct CommTransportT;
struct SocketT;

// Bits of an event callback's flags: data queued, callback registered, periodic tick.
constexpr int32_t COMM_EVENT_DATA = 1;
constexpr int32_t COMM_EVENT_CALLBACK = 2;
constexpr int32_t COMM_EVENT_TICK = 4;

// Transport states as reported by Status.
constexpr int32_t COMM_STATUS_IDLE = 1;  // idle or closed
constexpr int32_t COMM_STATUS_CONNECTING = 2;
constexpr int32_t COMM_STATUS_OPEN = 3;
constexpr int32_t COMM_STATUS_ERROR = 4;

// Send flags.
constexpr int32_t COMM_FLAG_UNRELIABLE = 1;
constexpr int32_t COMM_FLAG_BROADCAST = 2;  // with COMM_FLAG_UNRELIABLE

using CommEventT = void (*)(CommTransportT* transport, int32_t flags);
using CommSendHookT = void (*)(CommTransportT* transport, const void* data, int32_t length);
using CommRecvHookT = void (*)(CommTransportT* transport, const void* data, int32_t length, uint32_t tick);

using CommConstructT = CommTransportT* (*)(int32_t width, int32_t inputSlots, int32_t outputSlots);

// Every entry takes the common record itself; a transport fills the table
// with thunks that convert it to its own record (the common record is its
// first member).
struct CommTransportT {
    CommConstructT Construct;
    void (*Destroy)(CommTransportT* transport);
    int32_t (*Resolve)(CommTransportT* transport, const char* address, char* buffer, int32_t size, char divider);
    void (*Unresolve)(CommTransportT* transport);
    int32_t (*Listen)(CommTransportT* transport, const char* address);
    int32_t (*Unlisten)(CommTransportT* transport);
    int32_t (*Connect)(CommTransportT* transport, const char* address);
    int32_t (*Unconnect)(CommTransportT* transport);
    void (*Callback)(CommTransportT* transport, CommEventT callback);
    int32_t (*Status)(CommTransportT* transport);
    int32_t (*Control)(CommTransportT* transport, int32_t selector, int32_t value, void* pointer);
    uint32_t (*Tick)(CommTransportT* transport);
    int32_t (*Send)(CommTransportT* transport, const void* data, int32_t length, int32_t flags);
    int32_t (*Peek)(CommTransportT* transport, void* buffer, int32_t size, uint32_t* tick);
    int32_t (*Recv)(CommTransportT* transport, void* buffer, int32_t size, uint32_t* tick);

    CommSendHookT sendHook;
    CommRecvHookT recvHook;
    int32_t memGroup;
    void* memGroupData;
    void* ownerRef;
    SocketT* socketRef;
    uint16_t packetWidth;
    uint8_t inputSlots;
    uint8_t outputSlots;

    // Written on the receive thread, read by owners on theirs.
    std::atomic<uint32_t> bytesSent;
    std::atomic<uint32_t> bytesReceived;
    std::atomic<uint32_t> packetsSent;
    std::atomic<uint32_t> packetsReceived;
    std::atomic<uint32_t> packetsLost;
    // Datagrams dropped because their acknowledgement or sequence lay outside
    // what was really sent (a spoofed or damaged datagram).
    std::atomic<uint32_t> packetsRefused;
    std::atomic<uint32_t> overheadSent;

    uint32_t hostAddr;  // host byte order
    uint32_t peerAddr;
    uint16_t hostPort;
    uint16_t peerPort;
};

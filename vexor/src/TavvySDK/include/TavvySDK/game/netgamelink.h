// Game link: typed packets over one connected transport, a queue for two
// readers (game kinds and input-distribution kinds), a 12-byte timing
// trailer that measures the round trip, and a statistics record.
#pragma once

#include <atomic>
#include <cstdint>

#include "TavvySDK/comm/commall.h"

constexpr int32_t GAME_PACKET_MAX = 1264;
constexpr uint8_t GAME_KIND_STATS = 0;
constexpr uint8_t GAME_KIND_DISCONNECT = 2;
constexpr uint8_t GAME_KIND_GAME = 6;
constexpr uint8_t GAME_KIND_UNRELIABLE = 7;
constexpr uint8_t GAME_KIND_BROADCAST = 8;
constexpr uint8_t GAME_KIND_SYNC = 0x40;  // asks for a trailer on this send

// One record; in a buffer of several, each is followed by the next at `size`.
struct GamePacketRecord {
    int32_t size;
    uint16_t length;
    uint8_t kind;
    uint8_t pad;
    uint8_t payload[GAME_PACKET_MAX];
};

struct NetGameLinkHistT {
    uint16_t least;
    uint16_t greatest;
    uint16_t mean;
    uint16_t count;
};

struct NetGameLinkStatT {
    uint32_t tick;
    std::atomic<uint32_t> updateCount;
    int32_t ping;
    int32_t late;
    uint32_t connectTick;
    uint32_t linkBytesSent;
    uint32_t linkBytesReceived;
    uint32_t lastLinkSendTick;
    uint32_t lastLinkRecvTick;
    uint32_t sendActiveMark;
    uint32_t recvActiveMark;
    uint32_t sendIdleMark;
    uint32_t recvIdleMark;
    uint32_t linkSendRate;
    uint32_t rawSendRate;
    uint32_t netSendRate;
    uint32_t linkPacketRate;
    uint32_t rawPacketRate;
    uint32_t rateTick;
    uint32_t packetsSent;
    uint32_t packetsReceived;
    uint32_t packetsLost;
    uint32_t packetsReceivedAtStats;
    uint32_t peerPacketsSent;
    uint8_t connecting;
    uint8_t open;
    uint32_t latencyTick;
    int32_t historyIndex;
    int32_t deviation;
    int32_t latency;
    NetGameLinkHistT history[32];
};

struct NetGameLinkRefT;
using NetGameLinkCallbackT = void (*)(void* userData, int32_t kind);

// Queue sizes below 4096 become 4096. The link becomes the transport's owner
// reference and event callback; with `owner` set, destroying it destroys the transport.
NetGameLinkRefT* NetGameLinkCreate(CommTransportT* transport, int32_t owner, int32_t queueSize);
void NetGameLinkDestroy(NetGameLinkRefT* link);
void NetGameLinkCallback(NetGameLinkRefT* link, void* userData, NetGameLinkCallbackT callback);
// Records must leave 12 spare bytes behind their payload; each steps by
// (8 + length + 12) rounded up to 4. A total of 1 sends one record.
// Returns the sizes of the records taken; -1 for a record too long.
int32_t NetGameLinkSend(NetGameLinkRefT* link, GamePacketRecord* first, int32_t total);
// Family 0: game kinds; nonzero: distribution kinds. A length of 1 asks the first record's size.
int32_t NetGameLinkRecv(NetGameLinkRefT* link, void* buffer, int32_t length, int32_t family);
int32_t NetGameLinkPeek(NetGameLinkRefT* link, GamePacketRecord** first);
NetGameLinkStatT* NetGameLinkStatus(NetGameLinkRefT* link);
// The same refresh, then the open flag, the tick and the last receive tick
// read under the link's section (the receive thread writes the record).
void NetGameLinkStatusOpen(NetGameLinkRefT* link, uint8_t* open, uint32_t* tick, uint32_t* lastRecvTick);
int32_t NetGameLinkControl(NetGameLinkRefT* link, int32_t selector, int32_t value, void* pointer);

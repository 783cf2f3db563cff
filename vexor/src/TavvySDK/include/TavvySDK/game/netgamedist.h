// Input distribution: keeps the players of a match in lock step over a game
// link. Each participant queues one input per frame; a frame is released
// when the inputs of every player for it are present. Keyed data streams,
// flow-control and checksum reports travel beside the inputs.
#pragma once

#include <cstdint>

#include "TavvySDK/game/netgamelink.h"

struct NetGameDistRefT;
struct NetGameDistStreamT;

constexpr int32_t NETGAMEDIST_INPUT_MAX = 1200;  // room each query buffer must have
constexpr int32_t NETGAMEDIST_MAXPLAYERS = 32;
constexpr int32_t NETGAMEDIST_TYPE_NONE = 1;
constexpr int32_t NETGAMEDIST_TYPE_CRC = 8;

using NetGameDistStatProcT = NetGameLinkStatT* (*)(NetGameLinkRefT* link);
using NetGameDistSendProcT = int32_t (*)(NetGameLinkRefT* link, GamePacketRecord* packet, int32_t total);
using NetGameDistRecvProcT = int32_t (*)(NetGameLinkRefT* link, void* buffer, int32_t length, int32_t family);
using NetGameDistCtrlProcT = int32_t (*)(NetGameLinkRefT* link, int32_t selector, int32_t value, void* pointer);
// Server role, until a multi-input packet arrived: offered the newest
// unconsumed received input and the one just received (data after the type
// byte, 4-bit types). Nonzero merges them: the new input takes the previous
// one's entry; zero keeps both.
using NetGameDistDropProcT = int32_t (*)(NetGameDistRefT* dist, const uint8_t* previous, int32_t previousLength,
                                         uint8_t previousType, const uint8_t* next, int32_t nextLength,
                                         uint8_t nextType);
using NetGameDistStreamRecvT = void (*)(NetGameDistStreamT* stream, int32_t sender, int32_t kind, const void* data,
                                        int32_t length);

NetGameDistRefT* NetGameDistCreate(NetGameLinkRefT* link, NetGameDistStatProcT status, NetGameDistSendProcT send,
                                   NetGameDistRecvProcT recv, int32_t inBufferSize, int32_t outBufferSize);
void NetGameDistDestroy(NetGameDistRefT* dist);
void NetGameDistSetSendProc(NetGameDistRefT* dist, NetGameDistSendProcT send);
void NetGameDistSetRecvProc(NetGameDistRefT* dist, NetGameDistRecvProcT recv);
void NetGameDistSetStatProc(NetGameDistRefT* dist, NetGameDistStatProcT status);
void NetGameDistSetDropProc(NetGameDistRefT* dist, NetGameDistDropProcT drop);
// Also sets the stream chunk limit from the link's 'mwid' (200 without one).
void NetGameDistSetLinkProc(NetGameDistRefT* dist, NetGameDistCtrlProcT control);
void NetGameDistMultiSetup(NetGameDistRefT* dist, int32_t selfSlot, int32_t playerCount);
void NetGameDistSetServer(NetGameDistRefT* dist, int32_t server);
void NetGameDistInputRate(NetGameDistRefT* dist, int32_t milliseconds);
void NetGameDistInputClear(NetGameDistRefT* dist);
// 1 queued; -2 not queued or not sent; -3 reserved type; -18 packet too big; -19 delta window.
int32_t NetGameDistInputLocalMulti(NetGameDistRefT* dist, const int32_t* types, const void* const* data,
                                   const int32_t* lengths, int32_t delta);
int32_t NetGameDistInputLocal(NetGameDistRefT* dist, const void* data, int32_t length);
// 0 when no frame is ready, else the new frame count. `data[i]` are buffers
// of NETGAMEDIST_INPUT_MAX bytes, one per player slot.
int32_t NetGameDistInputQueryMulti(NetGameDistRefT* dist, int32_t* types, void* const* data, int32_t* lengths);
int32_t NetGameDistInputQuery(NetGameDistRefT* dist, void* localData, int32_t* localLength, void* remoteData,
                              int32_t* remoteLength);
int32_t NetGameDistInputPeek(NetGameDistRefT* dist, int32_t* type, void* buffer, int32_t* length);
// Paces local input: recomputes the send window every input period and gives
// the milliseconds until the next input should be made and the frames ready
// to be queried (either pointer may be null). The delay is the result.
int32_t NetGameDistInputCheck(NetGameDistRefT* dist, int32_t* delay, int32_t* ready);
// Sends, receives, delivers held stream messages and sends a pending flow
// update. The frame count, or -1 when a received input found no room
// (error -6: no free entry after the merge was refused; -7: no buffer room).
int32_t NetGameDistUpdate(NetGameDistRefT* dist);
int32_t NetGameDistControl(NetGameDistRefT* dist, int32_t selector, int32_t value);
NetGameLinkStatT* NetGameDistStatus(NetGameDistRefT* dist);
uint8_t* NetGameDistStatusMulti(NetGameDistRefT* dist);
int32_t NetGameDistSendStats(NetGameDistRefT* dist, const uint8_t* reports);
int32_t NetGameDistGetError(NetGameDistRefT* dist);
void NetGameDistResetError(NetGameDistRefT* dist);
void NetGameDistGetErrorText(NetGameDistRefT* dist, char* buffer, int32_t size);

// Messages of kinds above 0x7E202020 are also held (up to `heldSize` bytes
// with their headers) and given back to `recv` by the next update, with the
// stream's player count as sender index.
NetGameDistStreamT* NetGameDistCreateStream(NetGameDistRefT* dist, int32_t playerCount, int32_t streamId,
                                            int32_t largestMessage, int32_t sendSize, int32_t heldSize,
                                            NetGameDistStreamRecvT recv);
void NetGameDistDestroyStream(NetGameDistRefT* dist, NetGameDistStreamT* stream);
// Queues a message: the bytes queued, 0 when it (or its held copy) does not fit, -2 too long;
// without data the free room. A negative length sends the text and its zero.
int32_t NetGameDistSendStream(NetGameDistStreamT* stream, int32_t sender, int32_t kind, const void* data,
                              int32_t length);

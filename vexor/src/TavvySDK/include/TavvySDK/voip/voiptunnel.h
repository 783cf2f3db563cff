// Voice relay: receives the voice packets of the clients of one or more games
// on one UDP socket and forwards each to its recipients by game and send
// mask. A client's address and port are learned from its first packet and
// held until the silence time-out clears the port; packets naming a client
// from any other source are dropped.
#pragma once

#include <cstdint>

struct VoipTunnelRefT;

constexpr int32_t VOIPTUNNEL_MAXGROUPSIZE = 32;
constexpr int32_t VOIPTUNNEL_MAXTALKERS = 32;
constexpr uint8_t VOIPTUNNEL_CLIENTFLAG_TALKING = 0x01;
constexpr uint8_t VOIPTUNNEL_CLIENTFLAG_BROADCASTING = 0x02;
constexpr uint32_t VOIPTUNNEL_GAMEFLAG_MAXBROADCASTERS = 0x01;

struct VoipTunnelClientT {
    uint32_t uRemoteAddr;  // host order; 0 until a packet arrives
    uint16_t uRemotePort;  // 0 unknown
    int16_t iGameIdx;
    uint8_t uFlags;
    char uVoipVersion;
    uint8_t aPad[2];
    uint32_t uClientId;
    uint32_t uLastRecv;
    uint32_t uLastVoice;
    uint32_t uSendMask;
    uint32_t uGameSendMask;
    int32_t iNumTalkers;
    uint32_t aTalkerIds[VOIPTUNNEL_MAXTALKERS];
};

struct VoipTunnelGameT {
    int32_t iNumClients;  // -1: free slot
    int32_t iNumBroadcasters;
    int32_t iVoiceDataDropped;
    uint32_t uFlags;
    uint32_t aClientList[VOIPTUNNEL_MAXGROUPSIZE];
};

enum VoipTunnelEventE : int32_t {
    VOIPTUNNEL_EVENT_ADDCLIENT = 0,
    VOIPTUNNEL_EVENT_DELCLIENT,
    VOIPTUNNEL_EVENT_MATCHADDR,
    VOIPTUNNEL_EVENT_MATCHPORT,
    VOIPTUNNEL_EVENT_RECVVOICE,
    VOIPTUNNEL_EVENT_SENDVOICE,
    VOIPTUNNEL_EVENT_DEADVOICE,
    VOIPTUNNEL_EVENT_MAX_GAMEBROADCASTERS,
    VOIPTUNNEL_EVENT_AVAIL_GAMEBROADCASTERS,
};

struct VoipTunnelEventDataT {
    int32_t eEvent;
    VoipTunnelClientT* pClient;
    int32_t iDataSize;
};

using VoipTunnelCallbackT = void (*)(VoipTunnelRefT* ref, const VoipTunnelEventDataT* event, void* userData);
using VoipTunnelMatchFuncT = int32_t (*)(VoipTunnelClientT* client, void* data);

VoipTunnelRefT* VoipTunnelCreate(uint32_t port, int32_t maxClients, int32_t maxGames);
void VoipTunnelDestroy(VoipTunnelRefT* ref);
void VoipTunnelCallback(VoipTunnelRefT* ref, VoipTunnelCallbackT callback, void* userData);
int32_t VoipTunnelGameListAdd(VoipTunnelRefT* ref, int32_t gameIdx);
int32_t VoipTunnelGameListDel(VoipTunnelRefT* ref, int32_t gameIdx);
int32_t VoipTunnelClientListAdd2(VoipTunnelRefT* ref, const VoipTunnelClientT* client, VoipTunnelClientT** out);
VoipTunnelClientT* VoipTunnelClientListAdd(VoipTunnelRefT* ref, const VoipTunnelClientT* client);
void VoipTunnelClientListDel(VoipTunnelRefT* ref, VoipTunnelClientT* client, int32_t index);
VoipTunnelClientT* VoipTunnelClientListMatchId(VoipTunnelRefT* ref, uint32_t clientId);
VoipTunnelClientT* VoipTunnelClientListMatchAddr(VoipTunnelRefT* ref, uint32_t addr);
VoipTunnelClientT* VoipTunnelClientListMatchIndex(VoipTunnelRefT* ref, uint32_t index);
VoipTunnelClientT* VoipTunnelClientListMatchFunc(VoipTunnelRefT* ref, VoipTunnelMatchFuncT match, void* data);
void VoipTunnelClientRefreshSendMask(VoipTunnelRefT* ref, VoipTunnelClientT* client);
// 'sock' writes a pointer-sized socket handle.
int32_t VoipTunnelStatus(VoipTunnelRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size);
int32_t VoipTunnelControl(VoipTunnelRefT* ref, int32_t selector, int32_t value);
void VoipTunnelUpdate(VoipTunnelRefT* ref);

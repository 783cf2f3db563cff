// Peer mesh connection manager: holds the client list of one online game,
// keeps a game link and a voice connection to every remote client (direct,
// over the packet tunnel, through a demangled address or the game server),
// and reports every change of a link's status to up to eight callbacks.
// Everything runs on the host's thread; there is no lock.
#pragma once

#include <cstdint>

#include "TavvySDK/comm/commall.h"
#include "TavvySDK/tavvysock/tavvynet.h"

struct NetGameUtilRefT;
struct NetGameLinkRefT;
struct NetGameDistRefT;
struct ConnApiRefT;

enum ConnApiStatusE : uint8_t {
    CONNAPI_STATUS_INIT = 0,
    CONNAPI_STATUS_CONN,
    CONNAPI_STATUS_MNGL,
    CONNAPI_STATUS_ACTV,
    CONNAPI_STATUS_CLSE,
    CONNAPI_STATUS_DISC,
    CONNAPI_STATUS_DEST,
};

constexpr uint8_t CONNAPI_CONNFLAG_CONNECTED = 0x04;
constexpr uint8_t CONNAPI_CONNFLAG_GAMESERVER = 0x08;
constexpr uint8_t CONNAPI_CONNFLAG_DEMANGLED = 0x10;
constexpr uint16_t CONNAPI_CLIENTFLAG_REMOVE = 0x01;
constexpr uint16_t CONNAPI_CLIENTFLAG_CLOSEGAP = 0x02;
constexpr uint16_t CONNAPI_CLIENTFLAG_TUNNELDEMANGLED = 0x04;

constexpr int32_t CONNAPI_CBTYPE_GAMEEVENT = 0;
constexpr int32_t CONNAPI_CBTYPE_VOIPEVENT = 1;
constexpr int32_t CONNAPI_CBTYPE_SESSEVENT = 2;

struct ConnApiUserInfoT {
    uint32_t uAddr;
    uint32_t uLocalAddr;
    uint32_t uClientId;
    uint16_t uGamePort;
    uint16_t uVoipPort;
    uint16_t uLocalGamePort;
    uint16_t uLocalVoipPort;
    uint16_t uTunnelPort;
    uint16_t uLocalTunnelPort;
    uint16_t uSlotKind;
    TavvyAddrT TavvyAddr;
    char strName[32];
    char strUniqueId[32];
};

struct ConnApiConnInfoT {
    uint16_t uLocalPort;
    uint16_t uRemotePort;
    uint8_t bDemangling;
    uint8_t uConnFlags;
    uint8_t eStatus;
    uint8_t uGameServFallback;
};

struct ConnApiClientT {
    ConnApiUserInfoT UserInfo;
    ConnApiConnInfoT GameInfo;
    ConnApiConnInfoT VoipInfo;
    NetGameUtilRefT* pGameUtilRef;
    NetGameLinkRefT* pGameLinkRef;
    NetGameDistRefT* pGameDistRef;
    uint32_t uConnStart;
    int32_t iTunnelId;
    int16_t iVoipConnId;
    uint16_t uConnKinds;
    uint16_t uFlags;
    uint8_t bAllocated;
};

struct ConnApiClientListT {
    int32_t iNumClients;
    int32_t iMaxClients;
    ConnApiClientT Clients[1];  // iMaxClients entries
};

struct ConnApiCbInfoT {
    int32_t iClientIndex;
    int32_t eType;
    int32_t eOldStatus;
    int32_t eNewStatus;
};

using ConnApiCallbackT = void (*)(ConnApiRefT* ref, ConnApiCbInfoT* info, void* userData);


// The demangler server's port (default 3658), read when a manager goes online;
// the host name is the 'dsrv' control.
void ConnApiSetDemanglerPort(int32_t port);

ConnApiRefT* ConnApiCreate2(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                            CommConstructT construct);
void ConnApiOnline(ConnApiRefT* ref, const char* gameName, const char* userName, const TavvyAddrT* machineAddr);
void ConnApiHost(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId);
void ConnApiConnect(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId);
void ConnApiMigrate(ConnApiRefT* ref);
int32_t ConnApiAddClient2(ConnApiRefT* ref, const ConnApiUserInfoT* user, int32_t index);
int32_t ConnApiAddClient(ConnApiRefT* ref, const ConnApiUserInfoT* user);
int32_t ConnApiFindClient(ConnApiRefT* ref, const ConnApiUserInfoT* user, ConnApiClientT* out);
int32_t ConnApiFindClientById(ConnApiRefT* ref, const ConnApiUserInfoT* user, ConnApiClientT* out);
int32_t ConnApiRemoveClient(ConnApiRefT* ref, const char* name, int32_t index);
int32_t ConnApiRemoveClient2(ConnApiRefT* ref, const char* name, int32_t index);
void ConnApiStart(ConnApiRefT* ref);
void ConnApiStop(ConnApiRefT* ref);
void ConnApiRematch(ConnApiRefT* ref);
void ConnApiDisconnect(ConnApiRefT* ref);
const ConnApiClientListT* ConnApiGetClientList(ConnApiRefT* ref);
// 'cbfp' and 'cbup' need a pointer-sized buffer.
int32_t ConnApiStatus(ConnApiRefT* ref, int32_t selector, void* buffer, int32_t size);
int32_t ConnApiControl(ConnApiRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer);
void ConnApiUpdate(ConnApiRefT* ref);
int32_t ConnApiAddCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData);
int32_t ConnApiRemoveCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData);
void ConnApiDestroy(ConnApiRefT* ref);

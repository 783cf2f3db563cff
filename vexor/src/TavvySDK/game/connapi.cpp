/*
 * Runs the connections of one game session: each listed client has a game and a voice status that
 * goes from INIT through CONN to ACTV, with MNGL as a detour when a direct attempt fails.
 * ConnApiOnline gathers the helpers (tunnel, demangler, voice), ConnApiHost or ConnApiConnect
 * fills the client list, and ConnApiUpdate, normally called from the idle handler, then moves the
 * statuses by polling. Changes reach the user through ConnEvent, and a removal asked for inside a
 * callback waits until an update pass ends. The game server has a client record of its own, driven
 * by the same code.
 */
#include "TavvySDK/game/connapi.h"

#include <atomic>
#include <cstring>

#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/game/netgameutil.h"
#include "TavvySDK/platform/platform.h"
#include "TavvySDK/proto/protomangle.h"
#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/proto/prototunnel.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/util/lobbyutil.h"
#include "TavvySDK/voip/voip.h"
#include "TavvySDK/voip/voipgroup.h"

namespace {

constexpr int32_t kConnTag = TavvyFourCC("conn");
// Slot 0 belongs to ConnApiCreate2 and the "cbfp" and "cbup" selectors; ConnApiAddCallback hands
// out slots 1 to 7.
constexpr int32_t kConnCallbacks = 8;
// Kinds are bits, so connKinds, gameServKinds and gameServFallback can hold game, voice or both (1
// | 2 = 3).
constexpr int32_t kKindGame = 1;
constexpr int32_t kKindVoip = 2;

// Shared by the managers of the process and read when ConnApiOnline creates a demangler, so a
// later change leaves an existing demangler on its old port.
std::atomic<int32_t> g_demanglerPort{3658};

// Stands in slot 0 when the user gives no callback, so the pointer read back through "cbfp" can be
// called without a null test.
void ConnNoCallback(ConnApiRefT*, ConnApiCbInfoT*, void*) {}

}  // namespace

// Allocated in one block with the further clients behind it and zeroed by ConnApiCreate2: a new
// field starts at zero unless it is set there. The list must stay the last member, since its
// client array runs past the end.
struct ConnApiRefT {
    ConnApiCallbackT callbacks[kConnCallbacks];
    void* callbackData[kConnCallbacks];
    // Given to clients that arrive with id 0; starts at 1 because 0 means that no id was assigned.
    uint16_t nextClientId;
    uint16_t gamePort;
    uint16_t voipPort;
    uint16_t connKinds;
    uint16_t gameServKinds;
    // Kinds for which peers are tried first and the server second; a kind needs its bit here and
    // in gameServKinds before ConnFallback switches a client over.
    uint16_t gameServFallback;
    // Bits of the external address that must agree for two clients to count as being on one
    // network; -1 compares the whole address.
    int32_t addrMask;
    char gameName[32];
    char gameServName[32];
    int32_t gameServId;
    int32_t gameServAddr;
    // With 0, clients are updated one by one even when the server carries their traffic; any other
    // value makes ConnApiUpdate drive the single gameServ link if the server serves the game kind.
    int32_t gameServMode;
    int32_t linkBufferSize;
    NetGameUtilRefT* advert;
    ProtoMangleRefT* mangler;
    ProtoTunnelRefT* tunnel;
    // Set when ConnApiOnline created the tunnel; one lent through "stun" leaves it 0 and is not
    // destroyed with the manager.
    uint8_t ownTunnel;
    char tunnelKey[64];
    int32_t tunnelPort;
    ProtoUpnpRefT* upnp;
    char demanglerHost[48];
    VoipRefT* voip;
    uint8_t ownVoip;
    VoipGroupRefT* voipGroup;
    CommConstructT construct;
    char userName[32];
    TavvyAddrT machineAddr;
    // Index of the local user in the client array, or -1 while no slot holds that name; it can
    // change when a removal closes a gap.
    int32_t self;
    uint32_t sessionId;
    int32_t connectTimeout;
    int32_t linkTimeout;
    int32_t demangleTimeout;
    // The tick of the last update pass, and of the first pass after a stall
    // (see ConnWatched).
    uint32_t lastUpdateTick;
    uint32_t resumeTick;
    int32_t optInput;
    int32_t optOutput;
    int32_t optWidth;
    char session[128];
    // Set while the demangler still has an outcome to deliver; no new attempt starts until
    // ConnUpdateDemangleReport clears it.
    uint8_t reportPending;
    uint8_t demangleEnabled;
    uint8_t tunnelEnabled;
    uint8_t upnpEnabled;
    uint8_t voipEnabled;
    uint8_t voipViaHost;
    // Non-zero links the clients with one another; zero leaves a joined client with a game link to
    // the host alone.
    uint8_t peerWeb;
    // Non-zero while user callbacks run. ConnRequestRemoval then just flags the client, since
    // loops further up the stack still hold indexes and pointers into the array.
    uint8_t inCallback;
    uint8_t removalEvents;
    uint8_t autoUpdate;
    uint8_t clearTunnel;
    // The game and voice sockets of the latest untunnelled connections, kept so that demangling
    // can probe from the socket in use.
    SocketT* gameSocket;
    SocketT* voipSocket;
    SocketT* tunnelSocket;
    int32_t hostIndex;
    // 0 outside a game, 1 as host, 2 as a joined client.
    int32_t gameState;
    // The memory group in force at creation; the record is freed under it, and helpers created
    // later enter it first.
    int32_t memGroup;
    void* memGroupData;
    // The server in the shape of a client, so the game update and the demangling run on it
    // unchanged; a zero uAddr marks it as not filled in yet.
    ConnApiClientT gameServ;
    ConnApiClientListT list;  // followed by the rest of the client array
};

namespace {

// Indexed by kindIndex (0 game, 1 voice). The text becomes part of the demangling key, so both
// peers need the same tags.
const char* kKindTags[2] = {"game", "voip"};

// Update passes come every 50 ms from the idle thread: a longer gap than this
// is a stretch in which the manager did not run (its thread not scheduled,
// the process stopped), while nothing was read or answered.
const int32_t kStallMs = 1000;

// Does no range check: callers pass an index below iMaxClients, and a host index is tested first
// because "hsti" stores it unchecked.
ConnApiClientT* ConnClient(ConnApiRefT* ref, int32_t index) {
    return ref->list.Clients + index;  // the array runs on past the record's declared end
}

ConnApiClientT* ConnLocal(ConnApiRefT* ref) {
    return ref->self >= 0 ? ConnClient(ref, ref->self) : nullptr;
}

// Calls the filled callback slots in slot order, and does nothing when both statuses are equal, so
// callers can pass the status before and after a step without comparing them.
void ConnEvent(ConnApiRefT* ref, int32_t index, int32_t type, int32_t oldStatus, int32_t newStatus) {
    if (oldStatus == newStatus)
        return;
    ConnApiCbInfoT info = {index, type, oldStatus, newStatus};
    // Saved and restored instead of cleared, so an event raised from within a callback leaves the
    // flag at 1 until the outer event is done too.
    const uint8_t was = ref->inCallback;
    ref->inCallback = 1;
    for (int32_t slot = 0; slot < kConnCallbacks; ++slot) {
        if (ref->callbacks[slot] != nullptr)
            ref->callbacks[slot](ref, &info, ref->callbackData[slot]);
    }
    ref->inCallback = was;
}

int32_t ConnMaxClients(const ConnApiRefT* ref) {
    return ref->list.iMaxClients;
}

void ConnSetTime(ConnApiRefT* ref) {
    VoipGroupControl(ref->voipGroup, TavvyFourCC("time"), ref->linkTimeout, nullptr);
}

// The demangler serves one client at a time, and its time-out grows with the client limit: 15000
// ms and 3 clients give 45000, while 5 clients give 75000, cut to 60000. Has no effect until a
// demangler exists.
void ConnSetDemangleTime(ConnApiRefT* ref) {
    if (ref->mangler != nullptr) {
        int32_t value = ref->demangleTimeout * ConnMaxClients(ref);
        if (value > 60000)
            value = 60000;
        ProtoMangleControl(ref->mangler, TavvyFourCC("time"), value);
    }
}

// Connection kinds served by the game server for `client` (null: any).
bool ConnGameServerEnabled(const ConnApiRefT* ref, const ConnApiClientT* client, int32_t kind) {
    // Without the fallback bit, the server is used as soon as it has an address and serves the
    // kind. With it, direct connections come first and a client counts as served only once
    // ConnFallback has marked it; a null client then gives true without a look at the address.
    if ((ref->gameServFallback & kind) == 0)
        return ref->gameServAddr != 0 && (ref->gameServKinds & kind) != 0;
    if (client == nullptr)
        return true;
    const ConnApiConnInfoT& info = kind == kKindGame ? client->GameInfo : client->VoipInfo;
    return (info.uGameServFallback & kind) != 0;
}

int32_t ConnHostIndex(const ConnApiRefT* ref) {
    return ref->hostIndex;
}

// Both ends must arrive at the same text on their own. With a shared tunnelKey and the tag "tunl"
// the two client ids are sorted: ids 7 and 3 give "00000003-00000007-" plus the key on either
// side. Otherwise the names are ordered by array index, so the peers need the same client order
// and the same session id.
void ConnTunnelKey(ConnApiRefT* ref, const ConnApiClientT* client, int32_t index, const char* tag, char* key,
                   int32_t size) {
    if (ref->tunnelKey[0] != '\0' && std::strcmp(tag, "tunl") == 0) {
        const ConnApiClientT* local = ConnLocal(ref);
        const uint32_t a = local != nullptr ? local->UserInfo.uClientId : 0;
        const uint32_t b = client->UserInfo.uClientId;
        tv_snzprintf(key, size, "%08x-%08x-%s", a < b ? a : b, a < b ? b : a, ref->tunnelKey);
        return;
    }
    const ConnApiClientT* local = ConnLocal(ref);
    const char* localName = local != nullptr ? local->UserInfo.strName : ref->userName;
    // An unset self of -1 lies below any valid index, so the local name then comes first.
    const bool localFirst = ref->self < index;
    tv_snzprintf(key, size, "%s-%s-%s-%08x", localFirst ? localName : client->UserInfo.strName,
                 localFirst ? client->UserInfo.strName : localName, tag, ref->sessionId);
}

// Chooses where a connection goes and whose tunnel it uses: the game server if it serves this
// client, else the host if voice is relayed, else the client itself. The tunnel id is kept in the
// returned target, which is how several clients come to share one tunnel.
void ConnGetConnectAddr(ConnApiRefT* ref, ConnApiClientT* client, int32_t kind, uint32_t* addr, bool* local,
                        ConnApiClientT** target) {
    *local = false;
    if (ConnGameServerEnabled(ref, client, kind)) {
        *addr = static_cast<uint32_t>(ref->gameServAddr);
        *target = &ref->gameServ;
        return;
    }
    const int32_t host = ConnHostIndex(ref);
    if (kind == kKindVoip && ref->voipViaHost && host >= 0 && host < ConnMaxClients(ref)) {
        *addr = ConnClient(ref, host)->UserInfo.uAddr;
        *target = ConnClient(ref, host);
        return;
    }
    *target = client;
    *addr = client->UserInfo.uAddr;
    const ConnApiClientT* me = ConnLocal(ref);
    const uint32_t mask = static_cast<uint32_t>(ref->addrMask);
    // Equal masked external addresses are taken to mean one network, so the peer's local address
    // is used. The default mask of -1 needs identical addresses; with 0xFFFFFF00, two that differ
    // only in the last byte match as well.
    if (me != nullptr && (me->UserInfo.uAddr & mask) == (client->UserInfo.uAddr & mask)) {
        *addr = client->UserInfo.uLocalAddr;
        *local = true;
    }
}

// Decides who listens and builds the connection name. In a peer web the side with the greater
// unique id listens: with local id "b" and client id "a" this side listens and the name is "b-a",
// while the other side finds the opposite order, connects and builds "b-a" too. Otherwise the host
// listens.
int32_t ConnGetConnectParms(ConnApiRefT* ref, ConnApiClientT* client, char* name, int32_t size) {
    // A server in mode 1 is connected to under the user's name, without the pairing of ids.
    if (ConnGameServerEnabled(ref, client, kKindGame) && ref->gameServMode == 1) {
        tv_strnzcpy(name, ref->userName, size);
        return NETGAMEUTIL_CONNECT;
    }
    const ConnApiClientT* me = ConnLocal(ref);
    const char* localId = me != nullptr ? me->UserInfo.strUniqueId : "";
    bool listen;
    if (ref->peerWeb)
        listen = std::strcmp(client->UserInfo.strUniqueId, localId) < 0;
    else
        listen = ref->gameState == 1;
    // Both sides build the same name: the listening side's id first.
    const char* first = listen ? localId : client->UserInfo.strUniqueId;
    const char* second = listen ? client->UserInfo.strUniqueId : localId;
    tv_snzprintf(name, size, "%s-%s", first, second);
    return listen ? NETGAMEUTIL_LISTEN : NETGAMEUTIL_CONNECT;
}

// Opens a tunnel to the target and stores its id there. Port slot 0 is for the game and encrypted,
// slot 1 is for voice without that flag; the update functions later correct these slots by number,
// so the order must stay.
int32_t ConnTunnelAlloc(ConnApiRefT* ref, ConnApiClientT* target, int32_t index, uint32_t addr, bool local) {
    ProtoTunnelInfoT info;
    std::memset(&info, 0, sizeof(info));
    info.uRemoteClientId = target->UserInfo.uClientId;
    info.uRemoteAddr = addr;
    // The port has to go with the address the caller chose: local port with local address,
    // external port with external address.
    info.uRemotePort = local ? target->UserInfo.uLocalTunnelPort : target->UserInfo.uTunnelPort;
    info.aRemotePortList[0] = ref->gamePort;
    info.aPortFlags[0] = PROTOTUNNEL_PORTFLAG_ENCRYPTED;
    info.aRemotePortList[1] = ref->voipPort;
    char key[128];
    ConnTunnelKey(ref, target, index, "tunl", key, sizeof(key));
    target->iTunnelId = ProtoTunnelAlloc(ref->tunnel, &info, key);
    std::memset(key, 0, sizeof(key));
    return target->iTunnelId;
}

void ConnTunnelFree(ConnApiRefT* ref, ConnApiClientT* client, int32_t index) {
    if (!ref->tunnelEnabled || ref->tunnel == nullptr)
        return;
    const int32_t host = ConnHostIndex(ref);
    // With voice relayed, other clients may carry the host's tunnel id; releasing them must not
    // close that tunnel while the host's record still holds it.
    if (ref->voipViaHost && host >= 0 && host < ConnMaxClients(ref) && ConnClient(ref, host) != client &&
        ConnClient(ref, host)->iTunnelId == client->iTunnelId)
        return;
    if (client->iTunnelId > 0) {
        char key[128];
        // The key is rebuilt from the client's name, id and index, so the record must still be
        // filled when this runs; callers clear it afterwards.
        ConnTunnelKey(ref, client, index, "tunl", key, sizeof(key));
        ProtoTunnelFree2(ref->tunnel, static_cast<uint32_t>(client->iTunnelId), key, client->UserInfo.uAddr);
        std::memset(key, 0, sizeof(key));
    }
    // Zero makes the next INIT pass allocate a tunnel again, since that is tried for id 0 alone.
    client->iTunnelId = 0;
}

// Ends the game side of a client and leaves its voice and tunnel alone. The link goes before the
// helper whose transport it was created on. The caller may replace the DISC set here with MNGL or
// INIT.
void ConnDestroyGame(ConnApiRefT* ref, ConnApiClientT* client, int32_t index) {
    // pGameDistRef is not destroyed here, yet it counts as a link when deciding on the DISC to
    // DEST event.
    const bool hadLink = client->pGameLinkRef != nullptr || client->pGameDistRef != nullptr;
    if (client->pGameLinkRef != nullptr) {
        NetGameLinkDestroy(client->pGameLinkRef);
        client->pGameLinkRef = nullptr;
    }
    if (client->pGameUtilRef != nullptr) {
        NetGameUtilDestroy(client->pGameUtilRef);
        client->pGameUtilRef = nullptr;
    }
    client->GameInfo.eStatus = CONNAPI_STATUS_DISC;
    if (hadLink)
        ConnEvent(ref, index, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_DISC, CONNAPI_STATUS_DEST);
}

// A negative id means that no slot of the voice group is held; storing -1 keeps a second call from
// disconnecting again.
void ConnDestroyVoip(ConnApiRefT* ref, ConnApiClientT* client) {
    if (client->iVoipConnId >= 0)
        VoipGroupDisconnect(ref->voipGroup, client->iVoipConnId);
    client->iVoipConnId = -1;
    client->VoipInfo.eStatus = CONNAPI_STATUS_DISC;
}

// The tunnel goes last because game and voice may both still run through it.
void ConnDisconnectClient(ConnApiRefT* ref, ConnApiClientT* client, int32_t index) {
    ConnDestroyGame(ref, client, index);
    ConnDestroyVoip(ref, client);
    ConnTunnelFree(ref, client, index);
}

// Tells the demangler how the connection that followed its attempt went: 0 for connected, 1 for
// failed. Clearing bDemangling limits this to one report per attempt.
void ConnDemangleReport(ConnApiRefT* ref, ConnApiConnInfoT* info, int32_t result) {
    if (!info->bDemangling)
        return;
    if (ref->mangler != nullptr) {
        ProtoMangleReport(ref->mangler, static_cast<uint32_t>(result), -1);
        ref->reportPending = 1;
    }
    info->bDemangling = 0;
}

// Gives a failed client one more chance through the game server. The bit set in uGameServFallback
// both redirects ConnGetConnectAddr and rules out a further retry of that kind, so the first
// failure yields INIT and the next one DISC.
uint8_t ConnFallback(ConnApiRefT* ref, ConnApiClientT* client, int32_t index, int32_t kind) {
    ConnApiConnInfoT& info = kind == kKindGame ? client->GameInfo : client->VoipInfo;
    if ((ref->gameServFallback & kind) != 0 && (ref->gameServKinds & kind) != 0 && (info.uGameServFallback & kind) == 0) {
        info.uGameServFallback = static_cast<uint8_t>(info.uGameServFallback | kind);
        ConnTunnelFree(ref, client, index);
        return CONNAPI_STATUS_INIT;
    }
    return CONNAPI_STATUS_DISC;
}

// Milliseconds from `since` to `now` that count towards a time-out: only those
// since the manager last resumed from a stall, so that its own stall never
// ends a connection whose peer's packets wait unread.
int32_t ConnWatched(const ConnApiRefT* ref, uint32_t now, uint32_t since) {
    // With the last packet at tick 1000, a resume at 21000 and now at 21050, elapsed is 20050 but
    // running is 50, so 50 ms count. The signed difference of unsigned ticks stays right when the
    // counter wraps, for spans below 2^31 ms.
    const int32_t elapsed = static_cast<int32_t>(now - since);
    const int32_t running = static_cast<int32_t>(now - ref->resumeTick);
    return elapsed < running ? elapsed : running;
}

// Handles the status found on entry: INIT starts a connection, CONN waits for it, ACTV watches for
// silence. MNGL is left to ConnUpdateDemangle, and DISC stays as it is. Returns 0 once the status
// is DISC.
int32_t ConnUpdateGameClient(ConnApiRefT* ref, ConnApiClientT* client, int32_t index) {
    ConnApiConnInfoT& info = client->GameInfo;
    // Kept so that the ConnEvent at the end reports one net change, even if the status is
    // rewritten several times below.
    const uint8_t entry = info.eStatus;
    const uint32_t now = NetTick();
    if ((ref->connKinds & kKindGame) == 0) {
        if (info.eStatus != CONNAPI_STATUS_INIT && info.eStatus != CONNAPI_STATUS_DISC)
            ConnDestroyGame(ref, client, index);
    } else if (info.eStatus == CONNAPI_STATUS_INIT) {
        uint32_t addr = 0;
        bool local = false;
        ConnApiClientT* target = nullptr;
        ConnGetConnectAddr(ref, client, kKindGame, &addr, &local, &target);
        // Zero means no tunnel yet; a target shared with voice or with other clients may already
        // have one, which is then reused.
        if (ref->tunnelEnabled && ref->tunnel != nullptr && target->iTunnelId == 0)
            ConnTunnelAlloc(ref, target, index, addr, local);
        // From here on the tunnel id is passed in place of the address.
        if (target->iTunnelId > 0)
            addr = static_cast<uint32_t>(target->iTunnelId);
        TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
        client->pGameUtilRef = NetGameUtilCreate();
        TavvyMemGroupLeave();
        if (client->pGameUtilRef == nullptr) {
            info.eStatus = CONNAPI_STATUS_DISC;
        } else {
            NetGameUtilRefT* util = client->pGameUtilRef;
            // Zero means that the option was not set, so the helper keeps the value it starts
            // with.
            if (ref->optInput != 0)
                NetGameUtilControl(util, TavvyFourCC("minp"), ref->optInput);
            if (ref->optOutput != 0)
                NetGameUtilControl(util, TavvyFourCC("mout"), ref->optOutput);
            if (ref->optWidth != 0)
                NetGameUtilControl(util, TavvyFourCC("mwid"), ref->optWidth);
            const ConnApiClientT* me = ConnLocal(ref);
            NetGameUtilControl(util, TavvyFourCC("clid"), me != nullptr ? static_cast<int32_t>(me->UserInfo.uClientId) : 0);
            NetGameUtilControl(util, TavvyFourCC("rcid"), static_cast<int32_t>(client->UserInfo.uClientId));
            char name[80];
            const int32_t mode = ConnGetConnectParms(ref, client, name, sizeof(name));
            char text[128];
            char dotted[20];
            SocketInAddrGetText2(addr, dotted, sizeof(dotted));
            // Address, local port, remote port and name: with ports 3000 and 3001 and the name
            // "b-a" the text ends in ":3000:3001#b-a".
            tv_snzprintf(text, sizeof(text), "%s:%d:%d#%s", dotted, info.uLocalPort, info.uRemotePort, name);
            NetGameUtilConnect(util, mode, text, ref->construct);
            info.eStatus = CONNAPI_STATUS_CONN;
            const int32_t hostPort = NetGameUtilStatus(util, TavvyFourCC("hprt"), nullptr, 0);
            // The tunnel was set up for gamePort; if the helper reports another port, slot 0 is
            // moved to that one.
            if (client->iTunnelId > 0 && hostPort != ref->gamePort) {
                ProtoTunnelInfoT update;
                std::memset(&update, 0, sizeof(update));
                update.aRemotePortList[0] = static_cast<uint16_t>(hostPort);
                update.aPortFlags[0] = PROTOTUNNEL_PORTFLAG_ENCRYPTED;
                ProtoTunnelUpdatePortList(ref->tunnel, static_cast<uint32_t>(client->iTunnelId), &update);
            }
            if (ref->gameServAddr != 0 && addr == static_cast<uint32_t>(ref->gameServAddr))
                info.uConnFlags |= CONNAPI_CONNFLAG_GAMESERVER;
            // Starts the clock that the CONN passes compare with connectTimeout.
            client->uConnStart = now;
            NetGameUtilControl(util, TavvyFourCC("meta"), ref->gameServAddr != 0 && ref->gameServMode == 0 ? 1 : 0);
        }
    } else if (info.eStatus == CONNAPI_STATUS_CONN) {
        CommTransportT* transport = NetGameUtilComplete(client->pGameUtilRef);
        if (transport != nullptr && client->pGameLinkRef == nullptr) {
            TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
            client->pGameLinkRef = NetGameLinkCreate(transport, 0, ref->linkBufferSize);
            TavvyMemGroupLeave();
            if (client->pGameLinkRef != nullptr) {
                // Completes an attempt that led here through the demangler; after a plain
                // connection bDemangling is 0 and nothing is reported.
                ConnDemangleReport(ref, &info, 0);
                if (!ref->tunnelEnabled) {
                    // With a tunnel, demangling uses the tunnel's socket, so the game socket is
                    // noted only without one.
                    SocketT* socket = nullptr;
                    if (NetGameUtilStatus(client->pGameUtilRef, TavvyFourCC("sock"), &socket, sizeof(socket)) > 0)
                        ref->gameSocket = socket;
                }
                info.eStatus = CONNAPI_STATUS_ACTV;
                info.uConnFlags |= CONNAPI_CONNFLAG_CONNECTED;
            } else {
                // The link could not be created: the client ends here without demangling or
                // fallback, unless the time-out below strikes in the same pass.
                info.eStatus = CONNAPI_STATUS_DISC;
            }
        }
        if (ConnWatched(ref, now, client->uConnStart) > ref->connectTimeout) {
            // Also a link that completed in this very pass: the time-out wins.
            ConnDestroyGame(ref, client, index);
            // A connection made after demangling reports its failure and may fall back to the
            // server. A plain one goes on to demangling, or straight to the fallback when
            // demangling is off.
            if (info.bDemangling) {
                ConnDemangleReport(ref, &info, 1);
                info.eStatus = ConnFallback(ref, client, index, kKindGame);
            } else if (ref->demangleEnabled) {
                info.eStatus = CONNAPI_STATUS_MNGL;
            } else {
                info.eStatus = ConnFallback(ref, client, index, kKindGame);
            }
        }
    } else if (info.eStatus == CONNAPI_STATUS_ACTV) {
        uint8_t open = 0;
        uint32_t tick = 0;
        uint32_t lastRecv = 0;
        NetGameLinkStatusOpen(client->pGameLinkRef, &open, &tick, &lastRecv);
        if (!open || ConnWatched(ref, tick, lastRecv) > ref->linkTimeout)
            ConnDestroyGame(ref, client, index);
    }
    ConnEvent(ref, index, CONNAPI_CBTYPE_GAMEEVENT, entry, info.eStatus);
    return info.eStatus != CONNAPI_STATUS_DISC ? 1 : 0;
}

// Follows the game path, but there is no connect clock here: the voice group keeps the time and
// signals failure through VOIPGROUP_REMOTE_FAILED, using the linkTimeout that ConnSetTime gave it.
int32_t ConnUpdateVoipClient(ConnApiRefT* ref, ConnApiClientT* client, int32_t index) {
    ConnApiConnInfoT& info = client->VoipInfo;
    const uint8_t entry = info.eStatus;
    if ((ref->connKinds & kKindVoip) == 0) {
        if (info.eStatus != CONNAPI_STATUS_INIT && info.eStatus != CONNAPI_STATUS_DISC)
            ConnDestroyVoip(ref, client);
    } else if (info.eStatus == CONNAPI_STATUS_INIT) {
        uint32_t addr = 0;
        bool local = false;
        ConnApiClientT* target = nullptr;
        ConnGetConnectAddr(ref, client, kKindVoip, &addr, &local, &target);
        // Voice first takes over a tunnel that the host or the server record already has, and
        // allocates one only if that yields no id.
        if (ref->tunnelEnabled && ref->tunnel != nullptr && target->iTunnelId == 0) {
            const int32_t host = ConnHostIndex(ref);
            if (ref->voipViaHost && host >= 0 && host < ConnMaxClients(ref))
                target->iTunnelId = ConnClient(ref, host)->iTunnelId;
            else if (ConnGameServerEnabled(ref, nullptr, kKindVoip) && ref->gameServMode != 0)
                target->iTunnelId = ref->gameServ.iTunnelId;
            if (target->iTunnelId == 0)
                ConnTunnelAlloc(ref, target, index, addr, local);
        }
        if (target->iTunnelId > 0)
            addr = static_cast<uint32_t>(target->iTunnelId);
        const int32_t slot = VoipGroupConnect(ref->voipGroup, index, client->UserInfo.strUniqueId, addr,
                                              info.uRemotePort, info.uLocalPort, client->UserInfo.uClientId, 0);
        if (slot < 0) {
            info.eStatus = CONNAPI_STATUS_DISC;
        } else {
            client->iVoipConnId = static_cast<int16_t>(slot);
            info.eStatus = CONNAPI_STATUS_CONN;
            const int32_t localPort = VoipGroupStatus(ref->voipGroup, TavvyFourCC("lprt"), 0, nullptr, 0);
            // Slot 1 holds the voice port in ConnTunnelAlloc; it is corrected when the voice group
            // reports a port other than voipPort.
            if (client->iTunnelId > 0 && localPort > 0 && localPort != ref->voipPort) {
                ProtoTunnelInfoT update;
                std::memset(&update, 0, sizeof(update));
                update.aRemotePortList[1] = static_cast<uint16_t>(localPort);
                ProtoTunnelUpdatePortList(ref->tunnel, static_cast<uint32_t>(client->iTunnelId), &update);
            }
            if (ref->gameServAddr != 0 && addr == static_cast<uint32_t>(ref->gameServAddr))
                info.uConnFlags |= CONNAPI_CONNFLAG_GAMESERVER;
        }
    } else if (info.eStatus == CONNAPI_STATUS_CONN || info.eStatus == CONNAPI_STATUS_ACTV) {
        const uint32_t remote = VoipGroupRemote(ref->voipGroup, client->iVoipConnId);
        if (info.eStatus == CONNAPI_STATUS_CONN) {
            if (remote & VOIPGROUP_REMOTE_CONNECTED) {
                ConnDemangleReport(ref, &info, 0);
                if (!ref->tunnelEnabled) {
                    SocketT* socket = nullptr;
                    VoipGroupStatus(ref->voipGroup, TavvyFourCC("sock"), 0, &socket, sizeof(socket));
                    ref->voipSocket = socket;
                }
                info.eStatus = CONNAPI_STATUS_ACTV;
                info.uConnFlags |= CONNAPI_CONNFLAG_CONNECTED;
            } else if (remote & VOIPGROUP_REMOTE_FAILED) {
                if (info.bDemangling) {
                    ConnDemangleReport(ref, &info, 1);
                    info.eStatus = ConnFallback(ref, client, index, kKindVoip);
                } else if (ref->demangleEnabled) {
                    info.eStatus = CONNAPI_STATUS_MNGL;
                } else {
                    info.eStatus = ConnFallback(ref, client, index, kKindVoip);
                }
                // The group slot is forgotten when voice is given up; on MNGL and INIT the old id
                // stays until the next successful VoipGroupConnect replaces it.
                if (info.eStatus == CONNAPI_STATUS_DISC)
                    client->iVoipConnId = -1;
            }
        } else if (remote & VOIPGROUP_REMOTE_FAILED) {
            // Voice lost while active ends at DISC without demangling or server fallback, unlike
            // voice that fails while connecting.
            info.eStatus = CONNAPI_STATUS_DISC;
            client->iVoipConnId = -1;
        }
    }
    ConnEvent(ref, index, CONNAPI_CBTYPE_VOIPEVENT, entry, info.eStatus);
    return info.eStatus != CONNAPI_STATUS_DISC ? 1 : 0;
}

// Looks at both kinds of each client in the array; the gameServ record lies outside it and does
// not count. Demangling waits while this holds, so probing starts after the direct attempts have
// ended.
bool ConnAnyConnecting(ConnApiRefT* ref) {
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        const ConnApiClientT* client = ConnClient(ref, index);
        if (client->bAllocated &&
            (client->GameInfo.eStatus == CONNAPI_STATUS_CONN || client->VoipInfo.eStatus == CONNAPI_STATUS_CONN))
            return true;
    }
    return false;
}

// Takes one client through the shared demangler over several passes: a call that finds it idle
// starts an attempt, later calls keep it running until a result comes. Above 0 the client returns
// to INIT with the corrected address, below 0 ConnFallback decides, and 0 leaves MNGL in place.
void ConnUpdateDemangle(ConnApiRefT* ref, ConnApiClientT* client, int32_t index, int32_t kindIndex) {
    const int32_t kind = kindIndex == 0 ? kKindGame : kKindVoip;
    if ((ref->connKinds & kind) == 0 || ref->mangler == nullptr)
        return;
    ConnApiConnInfoT& info = kindIndex == 0 ? client->GameInfo : client->VoipInfo;
    if (ConnAnyConnecting(ref))
        return;
    const uint8_t entry = info.eStatus;
    // Game and voice share the client's tunnel, so once one kind has corrected its address and
    // port, the other needs no attempt of its own.
    if (ref->tunnelEnabled && (client->uFlags & CONNAPI_CLIENTFLAG_TUNNELDEMANGLED)) {
        info.eStatus = CONNAPI_STATUS_INIT;  // reconnects over the corrected tunnel, without an event
        return;
    }
    // Stays set after a success, so that ConnDemangleReport can tell whether the connection that
    // follows really worked.
    info.bDemangling = 1;
    if (ProtoMangleStatus(ref->mangler, TavvyFourCC("idle")) != 0) {
        char key[64];
        ConnTunnelKey(ref, client, index, kKindTags[kindIndex], key, sizeof(key));
        // Probes have to leave from the socket that carries the traffic, because an address
        // translator's mapping belongs to that socket. If none has been noted yet, the port alone
        // is used.
        SocketT* socket = nullptr;
        int32_t port;
        if (ref->tunnelEnabled && ref->tunnel != nullptr) {
            if (ref->tunnelSocket == nullptr)
                ProtoTunnelStatus(ref->tunnel, TavvyFourCC("sock"), 0, &ref->tunnelSocket, sizeof(ref->tunnelSocket));
            socket = ref->tunnelSocket;
            port = ref->tunnelPort;
            if (client->iTunnelId > 0)
                ProtoTunnelControl(ref->tunnel, TavvyFourCC("flsh"), client->iTunnelId, 0, nullptr);
        } else {
            socket = kind == kKindGame ? ref->gameSocket : ref->voipSocket;
            port = kind == kKindGame ? ref->gamePort : ref->voipPort;
        }
        // The server's probe orders are carried out towards this peer alone.
        ProtoMangleControl(ref->mangler, TavvyFourCC("peer"), static_cast<int32_t>(client->UserInfo.uAddr));
        if (socket != nullptr)
            ProtoMangleConnectSocket(ref->mangler, reinterpret_cast<intptr_t>(socket), key);
        else
            ProtoMangleConnect(ref->mangler, port, key);
        std::memset(key, 0, sizeof(key));
        return;
    }
    ProtoMangleUpdate(ref->mangler);
    uint32_t addr = 0;
    int32_t port = 0;
    const int32_t result = ProtoMangleComplete(ref->mangler, &addr, &port);
    if (result > 0) {
        // Both addresses take the result, so ConnGetConnectAddr yields it whether or not the peer
        // looks local.
        client->UserInfo.uAddr = addr;
        client->UserInfo.uLocalAddr = addr;
        if (ref->tunnelEnabled && ref->tunnel != nullptr) {
            // In a tunnel the remote port is the tunnel's and serves both kinds; without one it is
            // set for this kind alone.
            ProtoTunnelControl(ref->tunnel, TavvyFourCC("rprt"), client->iTunnelId, port, nullptr);
            client->uFlags |= CONNAPI_CLIENTFLAG_TUNNELDEMANGLED;
        } else {
            info.uRemotePort = static_cast<uint16_t>(port);
        }
        info.eStatus = CONNAPI_STATUS_INIT;
        info.uConnFlags |= CONNAPI_CONNFLAG_DEMANGLED;
    } else if (result < 0) {
        info.eStatus = ConnFallback(ref, client, index, kind);
    }
    ConnEvent(ref, index, kindIndex == 0 ? CONNAPI_CBTYPE_GAMEEVENT : CONNAPI_CBTYPE_VOIPEVENT, entry, info.eStatus);
}

// Keeps the demangler running until the last outcome is delivered. True means it is still
// occupied, and the callers then start no attempt in this pass.
bool ConnUpdateDemangleReport(ConnApiRefT* ref) {
    if (!ref->reportPending)
        return false;
    if (ref->mangler != nullptr) {
        ProtoMangleUpdate(ref->mangler);
        if (ProtoMangleComplete(ref->mangler, nullptr, nullptr) != 0)
            ref->reportPending = 0;
    } else {
        ref->reportPending = 0;
    }
    return ref->reportPending != 0;
}

bool ConnSkipVoip(ConnApiRefT* ref, int32_t index) {
    return ref->voipViaHost && index == ConnHostIndex(ref);
}

// Voice demangling (at most one attempt, none while `busy`) and the tunnel's flush.
void ConnFinishPass(ConnApiRefT* ref, bool busy, bool skipHost) {
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (!client->bAllocated || index == ref->self || (skipHost && ConnSkipVoip(ref, index)))
            continue;
        if (client->VoipInfo.eStatus == CONNAPI_STATUS_MNGL && !busy)
            ConnUpdateDemangle(ref, client, index, 1);
        // An attempt under way, whether started here or in an earlier pass, holds back the clients
        // after it.
        if (client->VoipInfo.bDemangling)
            busy = true;
    }
    if (ref->tunnelEnabled && ref->tunnel != nullptr)
        ProtoTunnelUpdate(ref->tunnel);
}

// Updates game links first, then voice, then demangling, so the choice of a client to demangle
// rests on the statuses of this same pass.
void ConnUpdateConnections(ConnApiRefT* ref) {
    bool busy = ConnUpdateDemangleReport(ref);
    const int32_t max = ConnMaxClients(ref);
    for (int32_t index = 0; index < max; ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        // The host links to each client; a joined client follows uConnKinds, as set by
        // ConnUpdateClientFlags.
        if (client->bAllocated && index != ref->self && (ref->gameState == 1 || (client->uConnKinds & kKindGame)))
            ConnUpdateGameClient(ref, client, index);
    }
    if (ref->voip != nullptr) {
        for (int32_t index = 0; index < max; ++index) {
            ConnApiClientT* client = ConnClient(ref, index);
            if (client->bAllocated && index != ref->self && !ConnSkipVoip(ref, index))
                ConnUpdateVoipClient(ref, client, index);
        }
    }
    for (int32_t index = 0; index < max; ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (!client->bAllocated || index == ref->self)
            continue;
        if (client->GameInfo.eStatus == CONNAPI_STATUS_MNGL && !busy)
            ConnUpdateDemangle(ref, client, index, 0);
        if (client->GameInfo.bDemangling) {
            busy = true;
            // Outside a peer web a joined client's one game link goes to the host, so the search
            // can end with it.
            if (ref->gameState != 1 && !ref->peerWeb)
                break;
        }
    }
    ConnFinishPass(ref, busy, true);
}

// One game link through gameServ replaces those to the clients, while voice is still handled
// client by client. Events of that link carry index 0, the same as the first client's.
void ConnUpdateGameServConnection(ConnApiRefT* ref) {
    bool busy = ConnUpdateDemangleReport(ref);
    const int32_t max = ConnMaxClients(ref);
    // After ConnApiDisconnect the list is empty and gameServ may be zeroed, so there is nothing to
    // connect.
    if (ref->list.iNumClients > 0)
        ConnUpdateGameClient(ref, &ref->gameServ, 0);
    if (ref->voip != nullptr) {
        for (int32_t index = 0; index < max; ++index) {
            ConnApiClientT* client = ConnClient(ref, index);
            if (client->bAllocated && index != ref->self)
                ConnUpdateVoipClient(ref, client, index);
        }
    }
    if (ref->list.iNumClients > 0 && ref->gameServ.GameInfo.eStatus == CONNAPI_STATUS_MNGL && !busy) {
        ConnUpdateDemangle(ref, &ref->gameServ, 0, 0);
        if (ref->gameServ.GameInfo.bDemangling)
            busy = true;
    }
    ConnFinishPass(ref, busy, false);
}

void ConnUpdateRemoval(ConnApiRefT* ref) {
    const int32_t max = ConnMaxClients(ref);
    for (int32_t index = 0; index < max; ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (!(client->uFlags & CONNAPI_CLIENTFLAG_REMOVE))
            continue;
        // Read before the disconnect and the clearing of the slot, because the closing events
        // still need them.
        const uint8_t oldGame = client->GameInfo.eStatus;
        const uint8_t oldVoip = client->VoipInfo.eStatus;
        const bool wasDemangling = client->GameInfo.bDemangling || client->VoipInfo.bDemangling;
        ConnDisconnectClient(ref, client, index);
        const uint8_t newGame = client->GameInfo.eStatus;
        const uint8_t newVoip = client->VoipInfo.eStatus;
        const bool closeGap = (client->uFlags & CONNAPI_CLIENTFLAG_CLOSEGAP) != 0;
        if (closeGap)
            VoipGroupRemove(ref->voipGroup, index);
        else
            VoipGroupRemove2(ref->voipGroup, index);
        // The demangler would otherwise go on working for a client that is gone.
        if (wasDemangling && ref->mangler != nullptr)
            ProtoMangleControl(ref->mangler, TavvyFourCC("abrt"), 0);
        ref->list.iNumClients--;
        int32_t eventIndex = index;
        if (closeGap) {
            // With 4 slots and index 1, the records in slots 2 and 3 move to 1 and 2, and slot 3
            // is cleared.
            std::memmove(client, client + 1, sizeof(ConnApiClientT) * static_cast<size_t>(max - index - 1));
            std::memset(ConnClient(ref, max - 1), 0, sizeof(ConnApiClientT));
            ConnClient(ref, max - 1)->iVoipConnId = -1;
            // The indexes have shifted, so self is looked up again by name, and voice ids still in
            // use are set to the new index to keep step with VoipGroupRemove.
            ref->self = -1;
            for (int32_t other = 0; other < max; ++other) {
                ConnApiClientT* moved = ConnClient(ref, other);
                if (!moved->bAllocated)
                    continue;
                if (moved->iVoipConnId >= 0)
                    moved->iVoipConnId = static_cast<int16_t>(other);
                if (TavvyUsernameCompare(moved->UserInfo.strName, ref->userName) == 0)
                    ref->self = other;
            }
            --index;  // the next client now sits here
        } else {
            // The other clients keep their indexes; the hole shows as bAllocated 0 with both
            // statuses at DISC.
            std::memset(client, 0, sizeof(*client));
            client->iVoipConnId = -1;
            client->GameInfo.eStatus = CONNAPI_STATUS_DISC;
            client->VoipInfo.eStatus = CONNAPI_STATUS_DISC;
        }
        // Sent after the slot has changed: the index is the one the removed client had, and with a
        // closed gap it may already name the next client.
        if (ref->removalEvents) {
            if (ref->connKinds & kKindGame)
                ConnEvent(ref, eventIndex, CONNAPI_CBTYPE_GAMEEVENT, oldGame, newGame);
            if (ref->connKinds & kKindVoip)
                ConnEvent(ref, eventIndex, CONNAPI_CBTYPE_VOIPEVENT, oldVoip, newVoip);
        }
    }
}

// Resets the slot and completes the user's data: zero ports take the manager's game or voice port,
// and id 0 draws from nextClientId. The texts are cut at 31 characters, since the copied record
// may lack a terminator.
void ConnInitClient(ConnApiRefT* ref, ConnApiClientT* client, const ConnApiUserInfoT* user) {
    std::memset(client, 0, sizeof(*client));
    client->UserInfo = *user;
    client->UserInfo.strName[31] = '\0';
    client->UserInfo.strUniqueId[31] = '\0';
    client->iVoipConnId = -1;
    client->GameInfo.uLocalPort = user->uLocalGamePort != 0 ? user->uLocalGamePort : ref->gamePort;
    client->GameInfo.uRemotePort = user->uGamePort != 0 ? user->uGamePort : ref->gamePort;
    client->VoipInfo.uLocalPort = user->uLocalVoipPort != 0 ? user->uLocalVoipPort : ref->voipPort;
    client->VoipInfo.uRemotePort = user->uVoipPort != 0 ? user->uVoipPort : ref->voipPort;
    // Built from both addresses: 1 and 2 give "$00000001$00000002", 18 characters, which fit the
    // field.
    if (client->UserInfo.strUniqueId[0] == '\0')
        tv_snzprintf(client->UserInfo.strUniqueId, sizeof(client->UserInfo.strUniqueId), "$%08x$%08x", user->uAddr,
                     user->uLocalAddr);
    if (client->UserInfo.uClientId == 0)
        client->UserInfo.uClientId = ref->nextClientId++;
    client->bAllocated = 1;
}

// Repeated in each update pass, so a new host index, peer web setting or connKinds takes effect
// without a further call. Outside a peer web the game bit remains on the host's entry alone.
void ConnUpdateClientFlags(ConnApiRefT* ref) {
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (!client->bAllocated)
            continue;
        client->uConnKinds = ref->connKinds;
        if (!ref->peerWeb && index != ConnHostIndex(ref))
            client->uConnKinds &= static_cast<uint16_t>(~kKindGame);
    }
}

// Asks the advert helper for entries under gameName and takes addresses from them. A line holds a
// name, a tab, a field, a tab, four characters, the address and a colon; the client of that name
// gets the address as uLocalAddr. The lines are cut up in place in the buffer.
void ConnCheckAdvert(ConnApiRefT* ref) {
    if (ref->advert == nullptr)
        return;
    char buffer[512];
    if (NetGameUtilQuery(ref->advert, ref->gameName, buffer, sizeof(buffer)) <= 0)
        return;
    for (char* line = buffer; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        char* tab = std::strchr(line, '\t');
        char* tab2 = tab != nullptr ? std::strchr(tab + 1, '\t') : nullptr;
        if (tab2 != nullptr && std::strlen(tab2 + 1) > 4) {
            *tab = '\0';
            // The search for the colon starts behind the four skipped characters, so a colon among
            // them is not taken for the end of the address.
            char* address = tab2 + 1 + 4;
            char* colon = std::strchr(address, ':');
            if (colon != nullptr) {
                *colon = '\0';
                const uint32_t addr = SocketInTextGetAddr(address);
                for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
                    ConnApiClientT* client = ConnClient(ref, index);
                    if (client->bAllocated && TavvyUsernameCompare(client->UserInfo.strName, line) == 0 &&
                        client->UserInfo.uLocalAddr != addr)
                        client->UserInfo.uLocalAddr = addr;
                }
            }
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
}

// Puts the users into the slots they have in the caller's array; an empty name leaves a hole that
// is not counted, and entries beyond the client limit are dropped. If no name matches the local
// user, self stays -1 and the server record, voice and tunnel are not given the local identity.
void ConnInitClientList(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count) {
    const int32_t max = ConnMaxClients(ref);
    if (count > max)
        count = max;
    ref->self = -1;
    ref->list.iNumClients = 0;
    for (int32_t index = 0; index < count; ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (clients[index].strName[0] == '\0') {
            std::memset(client, 0, sizeof(*client));
            client->iVoipConnId = -1;
            client->GameInfo.eStatus = CONNAPI_STATUS_DISC;
            client->VoipInfo.eStatus = CONNAPI_STATUS_DISC;
            continue;
        }
        ConnInitClient(ref, client, &clients[index]);
        if (TavvyUsernameCompare(client->UserInfo.strName, ref->userName) == 0) {
            ref->machineAddr = client->UserInfo.TavvyAddr;
            ref->self = index;
        }
        ref->list.iNumClients++;
    }
    ConnApiClientT* local = ConnLocal(ref);
    // The server record starts as a copy of the local client, ports included, and then gets the
    // server's address, name and id. A record that already has an address is kept.
    if (ref->gameServ.UserInfo.uAddr == 0 && local != nullptr) {
        ref->gameServ = *local;
        ref->gameServ.UserInfo.uAddr = static_cast<uint32_t>(ref->gameServAddr);
        tv_strnzcpy(ref->gameServ.UserInfo.strName, ref->gameServName, sizeof(ref->gameServ.UserInfo.strName));
        ref->gameServ.UserInfo.uClientId = static_cast<uint32_t>(ref->gameServId);
        ref->gameServ.UserInfo.strUniqueId[0] = '\0';
        ref->gameServ.UserInfo.uTunnelPort = static_cast<uint16_t>(ref->tunnelPort);
        ref->gameServ.UserInfo.uLocalTunnelPort = static_cast<uint16_t>(ref->tunnelPort);
    }
    if (ref->voip != nullptr && local != nullptr) {
        if (ref->ownVoip)
            VoipGroupControl(ref->voipGroup, TavvyFourCC("lusr"), 1, local->UserInfo.strUniqueId);
        VoipGroupControl(ref->voipGroup, TavvyFourCC("clid"), static_cast<int32_t>(local->UserInfo.uClientId), nullptr);
    }
    if (ref->tunnel != nullptr && local != nullptr)
        ProtoTunnelControl(ref->tunnel, TavvyFourCC("clid"), static_cast<int32_t>(local->UserInfo.uClientId), 0, nullptr);
    ConnUpdateClientFlags(ref);
}

// Registered by ConnApiCreate2; with "auto" switched off, the user has to call ConnApiUpdate.
void ConnIdle(void* opaque, uint32_t) {
    auto* ref = static_cast<ConnApiRefT*>(opaque);
    if (ref->autoUpdate)
        ConnApiUpdate(ref);
}

// A start during a game is ignored; ConnApiDisconnect has to come first. The session id is part of
// the keys built from names, so the peers must pass the same value.
void ConnStartGame(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId,
                   int32_t state) {
    if (ref->gameState != 0)
        return;
    ref->sessionId = sessionId;
    ConnInitClientList(ref, clients, count);
    ConnCheckAdvert(ref);
    ref->gameState = state;
}

int32_t ConnRequestRemoval(ConnApiRefT* ref, const char* name, int32_t index, uint16_t flags) {
    if (name != nullptr) {
        index = -1;
        for (int32_t at = 0; at < ConnMaxClients(ref); ++at) {
            if (ConnClient(ref, at)->bAllocated && TavvyUsernameCompare(ConnClient(ref, at)->UserInfo.strName, name) == 0) {
                index = at;
                break;
            }
        }
        if (index < 0)
            return -1;
    }
    // Returns the index even when nothing is flagged: a slot that is out of range, empty or the
    // local user's is left as it is, so a result of 0 or more does not prove a removal.
    if (index < 0 || index >= ConnMaxClients(ref) || index == ref->self || !ConnClient(ref, index)->bAllocated)
        return index;
    ConnClient(ref, index)->uFlags |= flags;
    if (!ref->inCallback)
        ConnUpdateRemoval(ref);
    return index;
}

}  // namespace

void ConnApiSetDemanglerPort(int32_t port) {
    g_demanglerPort = port;
}

ConnApiRefT* ConnApiCreate2(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                            CommConstructT construct) {
    // Null is returned for a client limit outside 1 to 32, and also when the memory or the voice
    // group cannot be had.
    if (maxClients < 1 || maxClients > 32)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    // The record already holds one client, so a limit of 4 needs room for 3 more behind it.
    const size_t size = sizeof(ConnApiRefT) + sizeof(ConnApiClientT) * static_cast<size_t>(maxClients - 1);
    auto* ref = static_cast<ConnApiRefT*>(TavvyMemAlloc(static_cast<int32_t>(size), kConnTag, group, groupData));
    if (ref == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(ref), 0, size);
    ref->memGroup = group;
    ref->memGroupData = groupData;
    ref->voipGroup = VoipGroupCreate();
    if (ref->voipGroup == nullptr) {
        TavvyMemFree(ref, kConnTag, group, groupData);
        return nullptr;
    }
    ref->list.iMaxClients = maxClients;
    // 0 is a valid voice slot, so the zeroed ids must become -1 before ConnDestroyVoip sees them.
    for (int32_t index = 0; index < maxClients; ++index)
        ConnClient(ref, index)->iVoipConnId = -1;
    ref->gameServ.iVoipConnId = -1;
    ref->nextClientId = 1;
    ref->gamePort = static_cast<uint16_t>(gamePort);
    ref->voipPort = 6000;
    ref->tunnelPort = 3658;
    ref->connKinds = kKindGame | kKindVoip;
    ref->linkBufferSize = 1024;
    ref->connectTimeout = 10000;
    ref->linkTimeout = 15000;
    ref->demangleTimeout = 15000;
    ref->lastUpdateTick = NetTick();
    ref->resumeTick = ref->lastUpdateTick;
    ref->addrMask = -1;
    ref->gameServKinds = kKindGame | kKindVoip;
    ref->demangleEnabled = 1;
    ref->upnpEnabled = 1;
    ref->voipEnabled = 1;
    ref->autoUpdate = 1;
    ref->self = -1;
    ref->construct = construct;
    ref->callbacks[0] = callback != nullptr ? callback : ConnNoCallback;
    ref->callbackData[0] = userData;
    // Comes last, since the idle handler may update the manager from here on and needs the start
    // values in place.
    NetConnIdleAdd(ConnIdle, ref);
    return ref;
}

// Can be called again, as helpers that exist are kept. An optional helper that cannot be created
// clears its enable flag, and the rest runs without it. Settings for the demangler's host, the
// tunnel and voice have to be made before this call to count for the helpers created here.
void ConnApiOnline(ConnApiRefT* ref, const char* gameName, const char* userName, const TavvyAddrT* machineAddr) {
    TavvyMemGroupEnter(ref->memGroup, ref->memGroupData);
    tv_strnzcpy(ref->gameName, gameName != nullptr ? gameName : "", sizeof(ref->gameName));
    tv_strnzcpy(ref->userName, userName != nullptr ? userName : "", sizeof(ref->userName));
    if (machineAddr != nullptr)
        ref->machineAddr = *machineAddr;
    if (ref->upnpEnabled && ref->upnp == nullptr) {
        // UPnP is joined only if a client for it already exists in the program; otherwise it is
        // switched off for this manager.
        if (ProtoUpnpGetRef() != nullptr) {
            ref->upnp = ProtoUpnpCreate();
            if (ref->upnp != nullptr) {
                ProtoUpnpControl(ref->upnp, TavvyFourCC("port"), ref->tunnelEnabled ? ref->tunnelPort : ref->gamePort, 0,
                                 nullptr);
                ProtoUpnpControl(ref->upnp, TavvyFourCC("spam"), 1, 0, nullptr);
                ProtoUpnpControl(ref->upnp, TavvyFourCC("macr"), TavvyFourCC("addp"), 0, nullptr);
            }
        }
        if (ref->upnp == nullptr)
            ref->upnpEnabled = 0;
    }
    if (ref->advert == nullptr)
        ref->advert = NetGameUtilCreate();
    // Without the advert helper the remaining helpers are not created; the memory group has to be
    // left on this path too.
    if (ref->advert == nullptr) {
        TavvyMemGroupLeave();
        return;
    }
    if (ref->demangleEnabled && ref->mangler == nullptr) {
        ref->mangler = ProtoMangleCreate(ref->demanglerHost, g_demanglerPort.load(), ref->gameName, "");
        if (ref->mangler == nullptr)
            ref->demangleEnabled = 0;
    }
    if (ref->tunnelEnabled && ref->tunnel == nullptr) {
        // One tunnel for each remote client: a limit of 8 asks for 7, and a limit of 1 still asks
        // for 1.
        ref->tunnel = ProtoTunnelCreate(ConnMaxClients(ref) - 1 > 0 ? ConnMaxClients(ref) - 1 : 1, ref->tunnelPort);
        ref->ownTunnel = ref->tunnel != nullptr;
        if (ref->tunnel == nullptr)
            ref->tunnelEnabled = 0;
    }
    if (ref->tunnelEnabled && ref->clearTunnel)
        ProtoTunnelControl(ref->tunnel, TavvyFourCC("mode"), 1, 0, nullptr);
    if (ref->voipEnabled && ref->voip == nullptr) {
        // A voice module that already runs is shared; ownVoip notes whether ConnApiDestroy has to
        // shut it down.
        ref->voip = VoipGetRef();
        if (ref->voip == nullptr) {
            ref->voip = VoipStartup(ConnMaxClients(ref), 1);
            ref->ownVoip = ref->voip != nullptr;
        }
    }
    ConnSetTime(ref);
    ConnSetDemangleTime(ref);
    NetGameUtilAdvert(ref->advert, ref->gameName, ref->userName, "");
    TavvyMemGroupLeave();
}

void ConnApiHost(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId) {
    ConnStartGame(ref, clients, count, sessionId, 1);
}

void ConnApiConnect(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId) {
    ConnStartGame(ref, clients, count, sessionId, 2);
}

// Expects the new host's index through "hsti" beforehand. Game links at ACTV are kept, the others
// start again from INIT with an event, and the renewed flags move the game bit to the new host.
void ConnApiMigrate(ConnApiRefT* ref) {
    ref->gameState = ref->hostIndex == ref->self ? 1 : 2;
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (!client->bAllocated || client->GameInfo.eStatus == CONNAPI_STATUS_ACTV)
            continue;
        const uint8_t old = client->GameInfo.eStatus;
        client->GameInfo.eStatus = CONNAPI_STATUS_INIT;
        ConnEvent(ref, index, CONNAPI_CBTYPE_GAMEEVENT, old, CONNAPI_STATUS_INIT);
    }
    ConnUpdateClientFlags(ref);
}

// Returns -1 outside a game, -2 when the list is full and -3 for a slot that is out of range or
// taken; nothing changes in those cases.
int32_t ConnApiAddClient2(ConnApiRefT* ref, const ConnApiUserInfoT* user, int32_t index) {
    if (ref->gameState == 0)
        return -1;
    if (ref->list.iNumClients >= ConnMaxClients(ref))
        return -2;
    if (index < 0 || index >= ConnMaxClients(ref) || ConnClient(ref, index)->bAllocated)
        return -3;
    ConnInitClient(ref, ConnClient(ref, index), user);
    ref->list.iNumClients++;
    ConnUpdateClientFlags(ref);
    ConnCheckAdvert(ref);
    return 0;
}

// Uses the client count as the slot, which suits a list without holes. With slots 0 and 2 taken
// the count is 2 and the result -3; a hole is filled through ConnApiAddClient2.
int32_t ConnApiAddClient(ConnApiRefT* ref, const ConnApiUserInfoT* user) {
    return ConnApiAddClient2(ref, user, ref->list.iNumClients);
}

// Fills out with a copy, which later updates do not touch; a null out just tests for the name.
int32_t ConnApiFindClient(ConnApiRefT* ref, const ConnApiUserInfoT* user, ConnApiClientT* out) {
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (client->bAllocated && TavvyUsernameCompare(client->UserInfo.strName, user->strName) == 0) {
            if (out != nullptr)
                *out = *client;
            return 1;
        }
    }
    return 0;
}

int32_t ConnApiFindClientById(ConnApiRefT* ref, const ConnApiUserInfoT* user, ConnApiClientT* out) {
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (client->bAllocated && client->UserInfo.uClientId == user->uClientId) {
            if (out != nullptr)
                *out = *client;
            return 1;
        }
    }
    return 0;
}

// Clients behind the removed one move down by one, so indexes and client pointers kept by the user
// must be looked up again.
int32_t ConnApiRemoveClient(ConnApiRefT* ref, const char* name, int32_t index) {
    return ConnRequestRemoval(ref, name, index, CONNAPI_CLIENTFLAG_REMOVE | CONNAPI_CLIENTFLAG_CLOSEGAP);
}

int32_t ConnApiRemoveClient2(ConnApiRefT* ref, const char* name, int32_t index) {
    return ConnRequestRemoval(ref, name, index, CONNAPI_CLIENTFLAG_REMOVE);
}

void ConnApiStart(ConnApiRefT*) {}
void ConnApiStop(ConnApiRefT*) {}
void ConnApiRematch(ConnApiRefT*) {}

// Ends the game but keeps the tunnel, demangler, advert and voice for the next one. Clients are
// torn down while their records are still filled, because keys and events need them; then the
// array is zeroed.
void ConnApiDisconnect(ConnApiRefT* ref) {
    if (ref->gameState == 0)
        return;
    ConnApiClientT* local = ConnLocal(ref);
    if (ref->ownVoip && local != nullptr)
        VoipGroupControl(ref->voipGroup, TavvyFourCC("lusr"), 0, local->UserInfo.strUniqueId);
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
        ConnApiClientT* client = ConnClient(ref, index);
        if (client->bAllocated && index != ref->self)
            ConnDisconnectClient(ref, client, index);
    }
    if (ref->gameServAddr != 0 && ref->gameServMode == 1) {
        ConnDisconnectClient(ref, &ref->gameServ, 0);
        // The zeroed address lets the next ConnInitClientList fill the record in again.
        std::memset(&ref->gameServ, 0, sizeof(ref->gameServ));
        ref->gameServ.iVoipConnId = -1;
    } else if (ref->gameServAddr != 0) {
        ConnTunnelFree(ref, &ref->gameServ, 0);
        std::memset(&ref->gameServ, 0, sizeof(ref->gameServ));
        ref->gameServ.iVoipConnId = -1;
    }
    ref->list.iNumClients = 0;
    std::memset(ref->list.Clients, 0, sizeof(ConnApiClientT) * static_cast<size_t>(ConnMaxClients(ref)));
    for (int32_t index = 0; index < ConnMaxClients(ref); ++index)
        ConnClient(ref, index)->iVoipConnId = -1;
    VoipGroupClear(ref->voipGroup);
    ref->gameSocket = nullptr;
    ref->voipSocket = nullptr;
    ref->tunnelSocket = nullptr;
    ref->self = -1;
    // Set at the end, so events raised during the teardown still see a game through "ingm" and
    // cannot start a new one.
    ref->gameState = 0;
}

// Gives the live list, not a copy: updates and removals change it in place, and holes have to be
// skipped by bAllocated.
const ConnApiClientListT* ConnApiGetClientList(ConnApiRefT* ref) {
    return &ref->list;
}

// Answers a selector with a number or fills the buffer. -1 stands for an unknown selector or an
// unfit buffer, but "self", "gsmd" and "nmsk" can also have -1 as their value.
int32_t ConnApiStatus(ConnApiRefT* ref, int32_t selector, void* buffer, int32_t size) {
    const int32_t pointerSize = static_cast<int32_t>(sizeof(void*));
    if (selector == TavvyFourCC("cbfp") || selector == TavvyFourCC("cbup")) {
        if (buffer == nullptr || size < pointerSize)
            return -1;
        // The pointer's bytes are copied, since C++ does not promise that a function pointer can
        // be cast to void*.
        if (selector == TavvyFourCC("cbfp"))
            std::memcpy(buffer, &ref->callbacks[0], sizeof(ref->callbacks[0]));
        else
            std::memcpy(buffer, &ref->callbackData[0], sizeof(ref->callbackData[0]));
        return 0;
    }
    if (selector == TavvyFourCC("dtim"))
        return ref->demangleTimeout;
    if (selector == TavvyFourCC("gprt"))
        return ref->gamePort;
    if (selector == TavvyFourCC("gsmd"))
        return ConnGameServerEnabled(ref, nullptr, kKindGame) ? ref->gameServMode : -1;
    if (selector == TavvyFourCC("gsrv")) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(ConnApiClientT)))
            return -1;
        std::memcpy(buffer, &ref->gameServ, sizeof(ConnApiClientT));
        return 0;
    }
    // The name is optional; the result is 1 when this side hosts, 0 when it does not and -1 for an
    // empty list.
    if (selector == TavvyFourCC("host")) {
        if (ref->list.iNumClients <= 0)
            return -1;
        const int32_t host = ConnHostIndex(ref);
        if (buffer != nullptr && size > 0 && host >= 0 && host < ConnMaxClients(ref))
            tv_strnzcpy(static_cast<char*>(buffer), ConnClient(ref, host)->UserInfo.strName, size);
        return ref->gameState == 1 ? 1 : 0;
    }
    if (selector == TavvyFourCC("ingm"))
        return ref->gameState != 0 ? 1 : 0;
    if (selector == TavvyFourCC("lbuf"))
        return ref->linkBufferSize;
    if (selector == TavvyFourCC("minp"))
        return ref->optInput;
    if (selector == TavvyFourCC("mout"))
        return ref->optOutput;
    if (selector == TavvyFourCC("mwid"))
        return ref->optWidth;
    if (selector == TavvyFourCC("mngl"))
        return ref->demangleEnabled;
    // Highest taken slot plus one, holes included: clients in slots 0 and 3 give 4, while
    // iNumClients is 2.
    if (selector == TavvyFourCC("mplr")) {
        int32_t count = 0;
        for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
            if (ConnClient(ref, index)->bAllocated)
                count = index + 1;
        }
        return count;
    }
    if (selector == TavvyFourCC("nmsk"))
        return ref->addrMask;
    if (selector == TavvyFourCC("peer"))
        return ref->peerWeb;
    if (selector == TavvyFourCC("self"))
        return ref->self;
    if (selector == TavvyFourCC("sess")) {
        if (buffer != nullptr && size > 0)
            tv_strnzcpy(static_cast<char*>(buffer), ref->session, size);
        return 0;
    }
    if (selector == TavvyFourCC("tprt"))
        return ref->tunnel != nullptr ? ProtoTunnelStatus(ref->tunnel, TavvyFourCC("lprt"), 0, nullptr, 0) : -1;
    if (selector == TavvyFourCC("tunl"))
        return ref->tunnelEnabled;
    if (selector == TavvyFourCC("type"))
        return ref->connKinds;
    if (selector == TavvyFourCC("vprt"))
        return ref->voipPort;
    return -1;
}

// Many selectors just store a value that is read later; a new game or voice port, for example,
// does not alter the ports of clients already listed. Returns 0 when done, -1 for an unknown or
// refused request, and the helper's own result for "tctl", "voig" and "voip".
int32_t ConnApiControl(ConnApiRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer) {
    if (selector == TavvyFourCC("auto")) {
        ref->autoUpdate = static_cast<uint8_t>(value == 1);
    } else if (selector == TavvyFourCC("cbfp")) {
        ConnApiCallbackT callback = nullptr;
        if (pointer != nullptr)
            std::memcpy(&callback, &pointer, sizeof(callback));
        ref->callbacks[0] = callback != nullptr ? callback : ConnNoCallback;
    } else if (selector == TavvyFourCC("cbup")) {
        ref->callbackData[0] = pointer;
    } else if (selector == TavvyFourCC("ctim")) {
        if (value < 10000)
            return -1;
        ref->connectTimeout = value;
    } else if (selector == TavvyFourCC("dist")) {
        // The value is a client index or the code "gsrv" for the server record. The pointer is
        // stored but not owned: the manager does not destroy it.
        if (value == TavvyFourCC("gsrv"))
            ref->gameServ.pGameDistRef = static_cast<NetGameDistRefT*>(pointer);
        else if (value >= 0 && value < ConnMaxClients(ref))
            ConnClient(ref, value)->pGameDistRef = static_cast<NetGameDistRefT*>(pointer);
        else
            return -1;
    } else if (selector == TavvyFourCC("dsrv")) {
        tv_strnzcpy(ref->demanglerHost, pointer != nullptr ? static_cast<const char*>(pointer) : "", sizeof(ref->demanglerHost));
    } else if (selector == TavvyFourCC("dtim")) {
        ref->demangleTimeout = value;
        ConnSetDemangleTime(ref);
    } else if (selector == TavvyFourCC("gprt")) {
        ref->gamePort = static_cast<uint16_t>(value);
    } else if (selector == TavvyFourCC("gsid")) {
        ref->gameServId = value;
    } else if (selector == TavvyFourCC("gsrv")) {
        // The value is the server's address, 0 for none, and value2 its mode. The gameServ record
        // is filled when a game starts, so this belongs before ConnApiHost or ConnApiConnect.
        ref->gameServAddr = value;
        ref->gameServMode = value2;
        tv_strnzcpy(ref->gameServName, pointer != nullptr ? static_cast<const char*>(pointer) : "GameServer",
                    sizeof(ref->gameServName));
        // Uses gameServKinds as it is now, so "gsv2" has to come first for the voice group to
        // follow the intended kinds.
        VoipGroupControl(ref->voipGroup, TavvyFourCC("serv"), value != 0 && (ref->gameServKinds & kKindVoip) ? 1 : 0,
                         nullptr);
    } else if (selector == TavvyFourCC("gsv2")) {
        ref->gameServKinds = static_cast<uint16_t>(value);
        ref->gameServFallback = static_cast<uint16_t>(value2);
    } else if (selector == TavvyFourCC("hsti")) {
        ref->hostIndex = value;
    } else if (selector == TavvyFourCC("lbuf")) {
        ref->linkBufferSize = value;
    } else if (selector == TavvyFourCC("minp")) {
        ref->optInput = value;
    } else if (selector == TavvyFourCC("mout")) {
        ref->optOutput = value;
    } else if (selector == TavvyFourCC("mwid")) {
        ref->optWidth = value;
    } else if (selector == TavvyFourCC("mngl")) {
        ref->demangleEnabled = static_cast<uint8_t>(value != 0);
    } else if (selector == TavvyFourCC("nmsk")) {
        ref->addrMask = value;
    } else if (selector == TavvyFourCC("peer")) {
        ref->peerWeb = static_cast<uint8_t>(value != 0);
    } else if (selector == TavvyFourCC("phxc")) {
        ref->clearTunnel = static_cast<uint8_t>(value != 0);
    } else if (selector == TavvyFourCC("rcbk")) {
        ref->removalEvents = static_cast<uint8_t>(value != 0);
    } else if (selector == TavvyFourCC("stun")) {
        // A tunnel can be lent only while there is none, and its destruction stays with the
        // lender.
        if (ref->tunnel != nullptr || pointer == nullptr)
            return -1;
        ref->tunnel = static_cast<ProtoTunnelRefT*>(pointer);
        ref->ownTunnel = 0;
    } else if (selector == TavvyFourCC("time")) {
        ref->linkTimeout = value;
        ConnSetTime(ref);
    } else if (selector == TavvyFourCC("tctl")) {
        if (ref->tunnel == nullptr)
            return -1;
        return ProtoTunnelControl(ref->tunnel, value, value2, 0, nullptr);
    } else if (selector == TavvyFourCC("tunl")) {
        // The arguments are independent: a negative value keeps the switch, a value2 of 0 or less
        // the port, and a null pointer the key.
        if (value >= 0)
            ref->tunnelEnabled = static_cast<uint8_t>(value != 0);
        if (value2 > 0)
            ref->tunnelPort = value2;
        if (pointer != nullptr)
            tv_strnzcpy(ref->tunnelKey, static_cast<const char*>(pointer), sizeof(ref->tunnelKey));
    } else if (selector == TavvyFourCC("type")) {
        ref->connKinds = static_cast<uint16_t>(value);
    } else if (selector == TavvyFourCC("upnp")) {
        ref->upnpEnabled = static_cast<uint8_t>(value != 0);
    } else if (selector == TavvyFourCC("vdis") || selector == TavvyFourCC("vrst")) {
        if (ref->voip == nullptr)
            return 0;
        for (int32_t index = 0; index < ConnMaxClients(ref); ++index) {
            ConnApiClientT* client = ConnClient(ref, index);
            if (!client->bAllocated || index == ref->self)
                continue;
            // "vdis" ends the group's connection without touching the client's status; "vrst" just
            // sets the status to INIT, so that the next pass connects voice anew.
            if (selector == TavvyFourCC("vdis"))
                VoipGroupDisconnect(ref->voipGroup, client->iVoipConnId);
            else
                client->VoipInfo.eStatus = CONNAPI_STATUS_INIT;
        }
    } else if (selector == TavvyFourCC("voig")) {
        return VoipGroupControl(ref->voipGroup, value, value2, pointer);
    } else if (selector == TavvyFourCC("voip")) {
        if (ref->voip == nullptr)
            return -1;
        return VoipControl(ref->voip, value, value2, pointer);
    } else if (selector == TavvyFourCC("vprt")) {
        ref->voipPort = static_cast<uint16_t>(value);
    } else if (selector == TavvyFourCC("vset")) {
        ref->voipEnabled = static_cast<uint8_t>(value != 0);
        // Switching voice off narrows connKinds to the game; switching it on again does not bring
        // the voice bit back, which takes "type".
        if (!ref->voipEnabled)
            ref->connKinds = kKindGame;
    } else if (selector == TavvyFourCC("vsrv")) {
        ref->voipViaHost = static_cast<uint8_t>(value != 0);
    } else {
        return -1;
    }
    return 0;
}

// Removals come last in the pass, because they move array entries that the connection steps walk
// over.
void ConnApiUpdate(ConnApiRefT* ref) {
    const uint32_t now = NetTick();
    // A gap of 1200 ms since the last pass makes ConnWatched count from now; a gap of exactly 1000
    // does not.
    if (static_cast<int32_t>(now - ref->lastUpdateTick) > kStallMs)
        ref->resumeTick = now;
    ref->lastUpdateTick = now;
    ConnUpdateClientFlags(ref);
    // In mode 0 the server is reached through the per-client path, where ConnGetConnectAddr puts
    // its address in place of the client's.
    if (ConnGameServerEnabled(ref, nullptr, kKindGame) && ref->gameServMode != 0)
        ConnUpdateGameServConnection(ref);
    else
        ConnUpdateConnections(ref);
    ConnUpdateRemoval(ref);
}

// Returns the slot taken, or -4 when slots 1 to 7 are all in use. The same pair added twice holds
// two slots and is called twice per event.
int32_t ConnApiAddCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData) {
    for (int32_t slot = 1; slot < kConnCallbacks; ++slot) {
        if (ref->callbacks[slot] == nullptr) {
            ref->callbacks[slot] = callback;
            ref->callbackData[slot] = userData;
            return slot;
        }
    }
    return -4;
}

// Callback and user data must both match. One call frees the first matching slot and returns its
// number; -5 means no match.
int32_t ConnApiRemoveCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData) {
    for (int32_t slot = 1; slot < kConnCallbacks; ++slot) {
        if (ref->callbacks[slot] == callback && ref->callbackData[slot] == userData) {
            ref->callbacks[slot] = nullptr;
            ref->callbackData[slot] = nullptr;
            return slot;
        }
    }
    return -5;
}

void ConnApiDestroy(ConnApiRefT* ref) {
    if (ref == nullptr)
        return;
    if (ref->upnp != nullptr)
        ProtoUpnpControl(ref->upnp, TavvyFourCC("macr"), TavvyFourCC("dprt"), 0, nullptr);
    // Runs while the voice group and the tunnel still exist, since the teardown calls into them.
    ConnApiDisconnect(ref);
    // Has to happen before the record is freed, or the idle list would keep a pointer to dead
    // memory.
    NetConnIdleDel(ConnIdle, ref);
    VoipGroupDestroy(ref->voipGroup);
    // A shared voice module and a lent tunnel are left running for their owners.
    if (ref->ownVoip)
        VoipShutdown(ref->voip);
    NetGameUtilDestroy(ref->advert);
    if (ref->ownTunnel)
        ProtoTunnelDestroy(ref->tunnel);
    if (ref->mangler != nullptr)
        ProtoMangleDestroy(ref->mangler);
    if (ref->upnp != nullptr)
        ProtoUpnpDestroy(ref->upnp);
    // Needs the same tag and group that were passed to TavvyMemAlloc, which is why the record
    // keeps them.
    TavvyMemFree(ref, kConnTag, ref->memGroup, ref->memGroupData);
}

/*
 * Runs the connection manager for one mesh and keeps a map of connections keyed by player or host
 * id. createNetwork() makes the object and its manager handle, initialize() and online() configure
 * it, and setup() builds the client list, then hosts or connects and reports the network as
 * created. Players who come later go through connectPlayer(), which may first start a deferred
 * host. Whether the game uses a TavvyCast server decides the client indices, the host and the
 * tunnel settings throughout. destroy() releases the handle and must run before deletion, because
 * the destructor frees only connections and the client list.
 */
#include "VexorSDK/vexornetworkadapter/network.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/utilapi.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/clientserverdedicatednetwork.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"
#include "VexorSDK/vexornetworkadapter/connection.h"

#include "networkaddress.h"

#include <TavvySDK/comm/commudp.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvymem.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace Vexor {
namespace VexorNetworkAdapter {

namespace {

// One name shared by all networks of the process. As a function-local static it is built on first
// use, so it can be set at any point of start-up.
std::string& developmentDemanglerServer() {
    static std::string name;
    return name;
}

const char* topologyName(int32_t topology) {
    switch (topology) {
    case CLIENT_SERVER_PEER_HOSTED:
        return "CLIENT_SERVER_PEER_HOSTED";
    case CLIENT_SERVER_DEDICATED:
        return "CLIENT_SERVER_DEDICATED";
    case PEER_TO_PEER_FULL_MESH:
        return "PEER_TO_PEER_FULL_MESH";
    case PEER_TO_PEER_PARTIAL_MESH:
        return "PEER_TO_PEER_PARTIAL_MESH";
    case DEDICATED_PEER_MESH:
        return "DEDICATED_PEER_MESH";
    default:
        return "UNKNOWN";
    }
}

// The record must already hold its id and name, which the log line prints.
void fillFromIpPair(ConnApiUserInfoT* record, const IpPairAddress& pair) {
    record->uLocalAddr = pair.getInternalAddress().getIp();
    record->uAddr = pair.getExternalAddress().getIp();
    TavvyAddrFromHostAddr(&record->TavvyAddr, &record->uAddr);
    // logUserInfo() prints this text as a string, so it is ended at its last byte whatever the
    // conversion wrote.
    record->TavvyAddr.strAddr[sizeof(record->TavvyAddr.strAddr) - 1] = '\0';
    record->uLocalTunnelPort = pair.getInternalAddress().getPort();
    const uint16_t external = pair.getExternalAddress().getPort();
    // An external port of 0 counts as unknown and the internal one is used: internal 5000 with
    // external 0 gives 5000 for both. The local port must therefore be set first.
    record->uTunnelPort = external != 0 ? external : record->uLocalTunnelPort;
    Debug::Logf("[CANA] Set UserInfoT: (%d:%s)(int(%x:%d)(%x:%d)\n", int(record->uClientId), record->strName,
                record->uLocalAddr, int(record->uLocalTunnelPort), record->uAddr, int(record->uTunnelPort));
}

// The address of an Xbox client blob: its first four bytes, big-endian. A
// shorter blob leaves the addresses as they are.
void fillFromXboxClient(ConnApiUserInfoT* record, const XboxClientAddress& address) {
    const TdfBlob& blob = address.getXnAddr();
    if (blob.getCount() < 4 || blob.getData() == nullptr) {
        Debug::Logf("[CANA] Xenon address of %u byte(s) is too short; address left unset\n", blob.getCount());
        return;
    }
    const uint8_t* bytes = blob.getData();
    // Bytes 10, 0, 0, 5 give 0x0A000005. Each byte is widened before its shift, since a byte of
    // 128 or more moved up 24 bits would not fit a signed int.
    const uint32_t value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                           uint32_t(bytes[3]);
    record->uAddr = value;
    record->uLocalAddr = value;
    Debug::Logf("[CANA] Xenon uAddr %s\n", SocketInAddrGetText(value));
}

void logUserInfo(const ConnApiUserInfoT& record) {
    Debug::Logf("[CANA] UserInfoT: uAddr(%x) uLocalAddr(%x) uClientId(%u) uTunnelPort(%d) uLocalTunnelPort(%d) "
                "uSlotType(%d) strMachineAddr(%s) strName(%s) strUniqueId(%s)\n",
                record.uAddr, record.uLocalAddr, record.uClientId, int(record.uTunnelPort),
                int(record.uLocalTunnelPort), int(record.uSlotKind), record.TavvyAddr.strAddr, record.strName,
                record.strUniqueId);
}

}  // namespace

// Null clears the name, and a longer name is cut to its first 47 characters. A network reads it in
// initialize(), so a later change does not reach networks already initialized.
void Network::setDevelopmentDemanglerServer(const char* name) {
    developmentDemanglerServer() = name ? std::string(name).substr(0, 47) : std::string();
}

// Gives an empty string, not null, when no name is set. The pointer is good until the name is set
// again.
const char* Network::getDevelopmentDemanglerServer() {
    return developmentDemanglerServer().c_str();
}

// Returns null when there is no mesh, no memory or no manager handle. This function does not call
// the creation callback on failure, so the caller has to act on the null.
Network* Network::createNetwork(VexorHub* hub, ConnApiAdapter* adapter, const Mesh* mesh,
                                ListenerDispatcher* dispatcher, const GameNetworkAdapter::IdCb& created,
                                int32_t maxClients, const char* gameName, int32_t gamePort,
                                const ConnApiCalls& calls) {
    if (mesh == nullptr)
        return nullptr;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_NETWORKADAPTER);
    const uint32_t flags = allocationFlags(MEM_GROUP_NETWORKADAPTER);
    const int32_t topology = mesh->getNetworkTopology();
    Network* network = nullptr;
    // Both dedicated topologies get the derived class, whether or not the server is a TavvyCast
    // one; that question is asked later, on each use.
    if (topology == CLIENT_SERVER_DEDICATED || topology == DEDICATED_PEER_MESH) {
        network = new (QX::Allocator::detail::opNonArrayNew(), allocator, "ClientServerDedicatedNetwork", flags)
            ClientServerDedicatedNetwork(hub, adapter, mesh, dispatcher, created, maxClients, gameName,
                                         MEM_GROUP_NETWORKADAPTER, calls);
    } else {
        network = new (QX::Allocator::detail::opNonArrayNew(), allocator, "Network", flags)
            Network(hub, adapter, mesh, dispatcher, created, maxClients, gameName, MEM_GROUP_NETWORKADAPTER, calls);
    }
    if (network == nullptr)
        return nullptr;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, allocator);
    // The network has to exist before its handle, because its address is the context that the
    // manager passes to the callback.
    ConnApiRefT* ref = calls.create(gamePort, maxClients, &Network::connApiCallBack, network, &CommUDPConstructTransport);
    TavvyMemGroupLeave();
    // A default timeout of 0 means none was chosen, and the manager keeps its own.
    if (ref != nullptr && adapter != nullptr && adapter->getDefaultSessionTimeout() != 0)
        calls.control(ref, TavvyFourCC("stim"), adapter->getDefaultSessionTimeout(), 0, nullptr);
    network->mConnApiRef = ref;
    if (ref == nullptr) {
        // The destructor does not touch the handle, so it can run on a network that never got one.
        QX::Allocator::detail::DeleteObject(allocator, network);
        return nullptr;
    }
    Debug::Logf("[CANA] Created network for game(%u:%s) topology(%d)\n", mesh->getId(), mesh->getName(),
                int(topology));
    return network;
}

// The handle is not set here: createNetwork() stores it once the manager exists. The mesh,
// dispatcher and call table are kept as pointers and must outlive the network.
Network::Network(VexorHub* hub, ConnApiAdapter* adapter, const Mesh* mesh, ListenerDispatcher* dispatcher,
                 const GameNetworkAdapter::IdCb& created, int32_t maxClients, const char* gameName,
                 MemoryGroupId memGroupId, const ConnApiCalls& calls)
    : mDispatcher(dispatcher),
      mMesh(mesh),
      mVexorHub(hub),
      mMaxNetSize(maxClients),
      mGameName(gameName),
      mConnectionMap(memGroupId, "Network::mConnectionMap"),
      mNetworkCreatedCb(created),
      mAdapter(adapter),
      mMemGroupId(memGroupId),
      mCalls(&calls) {
    std::memset(&mGameServerClient, 0, sizeof(mGameServerClient));
}

// Listeners hear nothing of the connections deleted here, and no client is removed from the
// manager.
Network::~Network() {
    Debug::Log("[CANA] Network::~Network(). Destroying each connections\n");
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    for (auto& entry : mConnectionMap)
        QX::Allocator::detail::DeleteObject(allocator, entry.second);
    mConnectionMap.clear();
    if (mConnApiUserInfoList != nullptr)
        allocator->Free(mConnApiUserInfoList, 0);
}

// A failure is logged and otherwise ignored, so the set-up goes on without that virtual port.
void Network::addVirtualPort(int32_t port) const {
    if (mCalls->netConnControl(TavvyFourCC("vadd"), port, 0, nullptr, nullptr) < 0) {
        Debug::Logf("[CANA] Warning: port %d could not be made virtual through the tunnel\n", int(port));
    }
}

// The selector parameter is a reference to exactly five characters, four plus the terminator, so a
// literal of another length does not compile.
int32_t Network::control(const char (&selector)[5], int32_t value, int32_t value2, void* pointer) const {
    return mCalls->control(mConnApiRef, TavvyFourCC(selector), value, value2, pointer);
}

// The adapter's flag alone is not enough: a peer-hosted game gives false even when the flag is
// set. The answer is worked out from the mesh on each call, so it follows a change of topology.
bool Network::isUsingTavvyCast() const {
    const int32_t topology = mMesh->getNetworkTopology();
    return mAdapter != nullptr && mAdapter->isDedicatedServerTavvyCast() &&
           (topology == CLIENT_SERVER_DEDICATED || topology == DEDICATED_PEER_MESH);
}

void Network::initialize(ProtoTunnelRefT* tunnel, bool voipOnly, bool demangle, int32_t packetWidth,
                         PlatformType platformType) {
    // Demangling is dropped for a TavvyCast game unless its voice topology is 2. With voice
    // topology 1, for example, a caller's true becomes false here, and both the stored flag and
    // the 'mngl' setting use the changed value.
    if (isUsingTavvyCast() && mMesh->getVoipTopology() != 2)
        demangle = false;
    mDemangle = demangle;
    mVoipOnly = voipOnly;
    if (mConnApiRef == nullptr) {
        Debug::Log("[CANA] ConnApi::initialize(): Error creating ConnApi\n");
        return;
    }
    // Kept for connect(), which tests it for dedicated games that do not use TavvyCast.
    mPlatformType = platformType;
    const char* demangler = getDevelopmentDemanglerServer();
    // The replacement server name is used only in the SDEV environment and when one was set;
    // otherwise the manager's own choice stands. The cast only satisfies the untyped pointer
    // parameter of control().
    if (demangle && mVexorHub != nullptr && mVexorHub->getInitParams().Environment == ENVIRONMENT_SDEV &&
        demangler[0] != '\0')
        control("dsrv", 0, 0, const_cast<char*>(demangler));
    control("mngl", demangle ? 1 : 0);
    if (voipOnly)
        control("type", 2);
    control("mwid", packetWidth);
    // Without a tunnel object the manager is told to do without tunnelling, and the network itself
    // stays usable.
    if (tunnel != nullptr) {
        control("stun", 0, 0, tunnel);
    } else {
        Debug::Log("[CANA] ConnApi::initialize(): Error NULL ProtoTunnelRefT provided, disabling tunnel!\n");
        control("tunl", 0);
    }
    control("upnp", 0);
}

void Network::online(const char* localUserName) {
    if (mConnApiRef == nullptr) {
        Debug::Log("[CANA] FATAL: ConnApi::online called while not initialized.");
        return;
    }
    if (mIsOnline) {
        Debug::Log("[CANA] ConnApi::online called, but already online.");
        return;
    }
    // With no hub or no login manager, the local address is asked for user index 0.
    LoginManager::LoginManager* login = mVexorHub != nullptr ? mVexorHub->getLoginManager(0) : nullptr;
    TavvyAddrT address;
    std::memset(&address, 0, sizeof(address));
    // Returning before the online flag is set lets a later call try again. It also happens before
    // the memory group is entered, so enter and leave stay paired.
    if (!Util::getLocalTavvyAddr(&address, login != nullptr ? login->xb360GetActiveUserIndex() : 0))
        return;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(mMemGroupId));
    mCalls->online(mConnApiRef, mGameName, localUserName != nullptr ? localUserName : "", &address);
    control("voip", TavvyFourCC("micr"), 1);
    TavvyMemGroupLeave();
    mIsOnline = true;
}

// Sized by the network's capacity and not by the number of players, because the list is addressed
// by client index and may have gaps. Unused entries stay zero. The result is null for a capacity
// of 0 or less, or when memory runs out.
ConnApiUserInfoT* Network::newClientList() const {
    const uint32_t count = mMaxNetSize > 0 ? uint32_t(mMaxNetSize) : 0u;
    if (count == 0)
        return nullptr;
    void* block = Allocator::getAllocator(mMemGroupId)
                      ->Alloc(count * uint32_t(sizeof(ConnApiUserInfoT)), "Network::mConnApiUserInfoList",
                              allocationFlags(mMemGroupId));
    if (block != nullptr)
        std::memset(block, 0, count * sizeof(ConnApiUserInfoT));
    return static_cast<ConnApiUserInfoT*>(block);
}

// May be called again: the earlier list is freed first. When no list can be made, the connections
// are still created and the manager is started with a null list.
void Network::setup(bool flag) {
    if (mConnApiUserInfoList != nullptr)
        Allocator::getAllocator(mMemGroupId)->Free(mConnApiUserInfoList, 0);
    mConnApiUserInfoList = newClientList();
    initUserListAndConnect(mConnApiUserInfoList, getNetworkSize(), flag);
}

uint16_t Network::getNetworkSize() const {
    return mMesh->getMeshEndpointCount();
}

void Network::initUserListAndConnect(ConnApiUserInfoT* list, uint16_t count, bool flag) {
    for (uint16_t index = 0; index < count; ++index) {
        const MeshEndpoint* endpoint = mMesh->getMeshEndpointByIndex(index);
        if (endpoint == nullptr)
            continue;
        // These players are part of the list handed over in connect(), so they are marked as
        // connected at once and need no add call of their own.
        addPlayer(endpoint);
        // The record's place in the list is its client index, not the loop index: players in slots
        // 0 and 3 fill entries 0 and 3 when no slot is shifted.
        const uint8_t clientIndex = vexorSlotId2ConnapiIdx(endpoint->getSlotId());
        if (list != nullptr && clientIndex < mMaxNetSize) {
            initConnApiUserInfoT(&list[clientIndex], endpoint);
            list[clientIndex].uSlotKind = endpoint->getMeshEndpointSlotType() != 0 ? 2 : 1;
        }
        // The highest index counts, not the number of players. Players at 0, 2 and 5 raise it to
        // 5, so that connect() passes a length of 6 and the last one is covered.
        if (clientIndex > mMaxConnApiIdx)
            mMaxConnApiIdx = clientIndex;
    }
    // Has to come last, since it hands over the finished list and the highest index.
    connect(flag);
}

// The first attribute whose name matches, ignoring case, decides; a bad value gives -1 without a
// further search. "6000" gives 6000, while "6000x", an empty text and "70000" give -1. "0" gives 0
// only when zeroAllowed is true.
int32_t Network::attributePort(const char* name, bool zeroAllowed) const {
    for (const auto& entry : mMesh->getMeshAttributes()) {
        if (strcasecmp(entry.first.c_str(), name) != 0)
            continue;
        const char* text = entry.second.c_str();
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success, so an old error
        // would otherwise reject a good number.
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        const bool number = end != text && *end == '\0' && errno == 0;
        if (!number || value < (zeroAllowed ? 0 : 1) || value > 65535) {
            Debug::Logf("[CANA] Ignoring game attribute '%s': not a port\n", name);
            return -1;
        }
        return int32_t(value);
    }
    return -1;
}

// Settings come first and the host or connect call last, so that the manager starts with all of
// them in place.
void Network::connect(bool) {
    const int32_t topology = mMesh->getNetworkTopology();
    const int32_t voip = mMesh->getVoipTopology();
    const bool tavvyCast = isUsingTavvyCast();
    // A TavvyCast game takes this branch even with voice topology 1; its voice is then requested
    // through the routing value further down. A topology other than 1 or 2 without TavvyCast
    // leaves the manager's voice setting alone.
    if (voip == 2 || tavvyCast) {
        control("voig", TavvyFourCC("serv"), 0);
    } else if (voip == 1) {
        control("voig", TavvyFourCC("serv"), 1);
        control("vsrv", 1);
    }
    control("jinp", mMesh->isJoinInProgressSupported() ? 1 : 0);
    if (tavvyCast) {
        uint32_t serverAddress = 0;
        int32_t gamePort = 0;
        // Starts at 1 and becomes 3 with voice topology 1, which adds the second bit.
        int32_t routing = 1;
        const NetworkAddress* address = mMesh->getNetworkAddress();
        // A mesh without a plain IP address still sends the server settings, with address and port
        // 0.
        if (const IpAddress* ip = address != nullptr ? address->getIpAddress() : nullptr) {
            serverAddress = ip->getIp();
            gamePort = ip->getPort();
        }
        if (voip == 1) {
            routing |= 2;
            if (mAdapter != nullptr)
                mAdapter->disconnectVoipConnections();
        }
        char* serverName = const_cast<char*>(mMesh->getName());
        // The two dedicated topologies send opposite flags: the peer mesh sends 0 with 'gsrv' and
        // the routing's low bit, here 1, with 'gsv2'; the client-server game sends 1 and 0.
        if (topology == DEDICATED_PEER_MESH) {
            control("gsrv", int32_t(serverAddress), 0, serverName);
            control("gsv2", routing, routing & 1);
        } else {
            control("gsrv", int32_t(serverAddress), 1, serverName);
            control("gsv2", routing, 0);
        }
        control("gsid", int32_t(mMesh->getHostId()));
        control("gprt", gamePort);
        if (mAdapter != nullptr && mAdapter->GetFail())
            control("!res", 1);
        // Port 0 is not accepted here, so a missing, malformed or zero attribute leaves the
        // manager's voice port unchanged.
        const int32_t voicePort = attributePort("vprt", false);
        if (voicePort > 0) {
            Debug::Logf("[CANA] 'vprt'=%d\n", int(voicePort));
            control("vprt", voicePort);
        }
        // Three outcomes: -1 leaves the tunnel setting as it is, 0 switches the tunnel off, and a
        // positive port switches it on with the mesh's UUID as key.
        const int32_t tunnelPort = attributePort("tprt", true);
        if (tunnelPort >= 0) {
            Debug::Logf("[CANA] 'tprt'=%d\n", int(tunnelPort));
            control("tunl", tunnelPort != 0 ? 1 : 0, tunnelPort, const_cast<char*>(mMesh->getUUID()));
            if (tunnelPort != 0) {
                // Game and voice traffic goes through the tunnel only on ports declared virtual,
                // so this is done just when the tunnel is on.
                addVirtualPort(gamePort);
                if (voicePort > 0) addVirtualPort(voicePort);
            }
        }
    } else {
        // Without a TavvyCast server the tunnel is set up from the manager's own ports, and the
        // game server settings are sent as zero. connectPlayer() repeats these steps when it
        // starts a deferred host.
        setupP2PTunnel();
        control("gsrv", 0, 0, nullptr);
        control("gsv2", 0, 0);
    }
    int32_t count = getNetworkSize();
    Debug::Logf("[CANA] Topology %s host slot(%d) platform host slot(%d)\n", topologyName(topology),
                int(mMesh->getHostSlotId()), int(mMesh->getPlatformHostSlotId()));
    switch (topology) {
    case CLIENT_SERVER_PEER_HOSTED:
        control("hsti", vexorSlotId2ConnapiIdx(mMesh->getHostSlotId()));
        break;
    case CLIENT_SERVER_DEDICATED:
    case DEDICATED_PEER_MESH:
        if (tavvyCast) {
            // The server's slot has no client index of its own in a TavvyCast game, so a size of 5
            // is passed to the host call as 4. The connect call uses the highest index instead.
            count -= 1;
            // The topology host is the server, which is not among the clients, so the platform
            // host's index is given as the host.
            control("hsti", vexorSlotId2ConnapiIdx(mMesh->getPlatformHostSlotId()));
            if (topology == DEDICATED_PEER_MESH)
                control("peer", 1);
        } else {
            if (mPlatformType == PLATFORM_TYPE_2)
                control("phxc", 1);
            control("hsti", vexorSlotId2ConnapiIdx(mMesh->getHostSlotId()));
        }
        break;
    case PEER_TO_PEER_FULL_MESH:
    case PEER_TO_PEER_PARTIAL_MESH:
        control("peer", 1);
        control("hsti", vexorSlotId2ConnapiIdx(mMesh->getPlatformHostSlotId()));
        break;
    default:
        break;
    }
    // Cleared on every pass, so that a deferral left from an earlier set-up does not carry over.
    mDeferHosting = false;
    // In a TavvyCast game the platform host makes the host call, because the topology host is
    // outside the client list. In other games the topology host makes it.
    const bool hosting = (mMesh->isHosting() && !tavvyCast) || (mMesh->isPlatformHost() && tavvyCast);
    // Neither host nor connect is called in this case. The first connectPlayer() makes the host
    // call, and until then the client list waits in mConnApiUserInfoList.
    if (hosting && topology == CLIENT_SERVER_DEDICATED && !tavvyCast) {
        Debug::Log("[CANA] Deferring ConnApiHost() for Non-TavvyCast dedicated server.\n");
        mDeferHosting = true;
    } else if (hosting) {
        Debug::Log("[CANA] Calling ConnApiHost()...\n");
        mCalls->host(mConnApiRef, mConnApiUserInfoList, count, mMesh->getId());
    } else {
        Debug::Log("[CANA] Calling ConnApiConnect()...\n");
        // A length of the highest index plus one covers gaps between slots.
        mCalls->connect(mConnApiRef, mConnApiUserInfoList, int32_t(mMaxConnApiIdx) + 1, mMesh->getId());
    }
    // Success here means that the manager was set up, not that links to the players are active; a
    // deferred host reports it too.
    networkCreated(GameNetworkAdapter::ERR_OK);
}

// The requester hears the result before the listeners do.
void Network::networkCreated(GameNetworkError error) {
    // The call runs on a copy, so the functor in use stays intact if the callback leads to a
    // change of the member.
    const GameNetworkAdapter::IdCb created = mNetworkCreatedCb;
    created(error, mMesh->getId());
    if (mDispatcher != nullptr)
        mDispatcher->dispatch(&GameNetworkListener::gameNetworkCreated, mMesh, error);
}

// Closes the gap that the server's slot leaves in a TavvyCast game. With host slot 2, slots 0 and
// 1 keep their numbers, while 3 becomes 2 and 4 becomes 3. The host slot itself also yields 2, so
// that result stands for the player in slot 3. In other games slot and index are equal.
uint8_t Network::vexorSlotId2ConnapiIdx(uint8_t slotId) const {
    if (isUsingTavvyCast() && slotId > mMesh->getHostSlotId())
        return uint8_t(slotId - 1);
    return slotId;
}

// Pass a zeroed record: an endpoint without an Xbox or IP pair address leaves the address fields
// untouched. The slot kind is not set here, so both callers add it afterwards.
ConnApiUserInfoT* Network::initConnApiUserInfoT(ConnApiUserInfoT* record, const MeshEndpoint* endpoint) {
    vexor_strnzcpy(record->strName, endpoint->getName() != nullptr ? endpoint->getName() : "", sizeof(record->strName));
    record->uClientId = endpoint->getId();
    if (const NetworkAddress* address = endpoint->getNetworkAddress()) {
        if (const XboxClientAddress* xbox = address->getXboxClientAddress())
            fillFromXboxClient(record, *xbox);
        else if (const IpPairAddress* pair = address->getIpPairAddress())
            fillFromIpPair(record, *pair);
    }
    vexor_snzprintf(record->strUniqueId, sizeof(record->strUniqueId), "%d", int(record->uClientId));
    logUserInfo(*record);
    return record;
}

// Describes the topology host as a client, under the mesh's host id. As in the endpoint variant,
// the record should be zeroed beforehand, since some address kinds fill nothing.
ConnApiUserInfoT* Network::initConnApiUserInfoT(ConnApiUserInfoT* record, const Mesh* mesh, VexorHub* hub) const {
    LoginManager::LoginManager* login = hub != nullptr ? hub->getLoginManager(0) : nullptr;
    const char* name = mesh->getName();
    // The local host of a client-server dedicated game appears under its persona name. Without a
    // login manager, or for any other game, the game's name is kept.
    if (mesh->isHosting() && mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && login != nullptr)
        name = login->getPersonaName();
    vexor_strnzcpy(record->strName, name != nullptr ? name : "", sizeof(record->strName));
    record->uClientId = mesh->getHostId();
    if (const NetworkAddress* address = mesh->getNetworkAddress()) {
        if (const XboxClientAddress* xbox = address->getXboxClientAddress()) {
            fillFromXboxClient(record, *xbox);
        } else if (const IpPairAddress* pair = address->getIpPairAddress()) {
            fillFromIpPair(record, *pair);
        } else if (address->getXboxServerAddress() != nullptr) {
            // No address is read from this kind of server address. The host fills in its own local
            // address from the network layer, and others leave the fields as they were.
            if (mesh->isHosting()) {
                const uint32_t local = uint32_t(mCalls->netConnStatus(TavvyFourCC("addr"), 0, nullptr, 0));
                record->uAddr = local;
                record->uLocalAddr = local;
            }
        } else if (const IpAddress* ip = address->getIpAddress()) {
            // A plain IP address has no internal and external side, so address and port are used
            // for both.
            record->uAddr = ip->getIp();
            record->uLocalAddr = ip->getIp();
            TavvyAddrFromHostAddr(&record->TavvyAddr, &record->uAddr);
            record->TavvyAddr.strAddr[sizeof(record->TavvyAddr.strAddr) - 1] = '\0';
            record->uTunnelPort = ip->getPort();
            record->uLocalTunnelPort = ip->getPort();
            Debug::Logf("[CANA] Resolved XLSP server address  UserInfoT: (%d:%s)(int(%x:%d)(%x:%d)\n",
                        int(record->uClientId), record->strName, record->uLocalAddr, int(record->uLocalTunnelPort),
                        record->uAddr, int(record->uTunnelPort));
        }
    }
    vexor_snzprintf(record->strUniqueId, sizeof(record->strUniqueId), "%d", int(record->uClientId));
    logUserInfo(*record);
    return record;
}

// Records a player who is already in the initial client list. It makes no call on the manager,
// unlike connectPlayer(), and a player already in the map is left as is.
void Network::addPlayer(const MeshEndpoint* endpoint) {
    Debug::Logf("[CANA] Network::addPlayer() Player(%d:%s)\n", int(endpoint->getId()), endpoint->getName());
    if (isExist(endpoint->getId())) {
        Debug::Logf("[CANA] Network::addPlayer() Player(%d) already in the network\n", int(endpoint->getId()));
        return;
    }
    Connection* connection =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "Connection",
             allocationFlags(mMemGroupId)) Connection(endpoint, mConnApiRef, this, mMemGroupId);
    if (connection == nullptr)
        return;
    mConnectionMap[endpoint->getId()] = connection;
    connection->setconnect();
}

// The host shares the map with the players, under the mesh's host id, so an entry with that id
// blocks this one. The connection is not marked as connected here.
void Network::addConnection(const Mesh* mesh) {
    Debug::Logf("[CANA] Network::addGame() Game(%d:%s)\n", int(mesh->getId()), mesh->getName());
    if (isExist(mesh->getHostId()))
        return;
    Connection* connection =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "Connection",
             allocationFlags(mMemGroupId)) Connection(mesh, mConnApiRef, this, mMemGroupId);
    if (connection != nullptr)
        mConnectionMap[mesh->getHostId()] = connection;
}

void Network::connectPlayer(const MeshEndpoint* endpoint) {
    if (endpoint == nullptr)
        return;
    Debug::Logf("[CANA] Network::connectPlayer() Player(%d:%s) VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                int(endpoint->getId()), endpoint->getName(), int(endpoint->getSlotId()),
                int(vexorSlotId2ConnapiIdx(endpoint->getSlotId())));
    if (isExist(endpoint->getId())) {
        Debug::Logf("[CANA] Network::connectPlayer() Player(%d) already in the network\n", int(endpoint->getId()));
        return;
    }
    Connection* connection =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "Connection",
             allocationFlags(mMemGroupId)) Connection(endpoint, mConnApiRef, this, mMemGroupId);
    if (connection == nullptr)
        return;
    // Stored before connect() runs, because a refused client is reported to the listeners from
    // inside that call, and they may look the player up or remove it. Nothing here uses the
    // connection after that call returns.
    mConnectionMap[endpoint->getId()] = connection;
    if (mDeferHosting) {
        // Cleared first, so only the first player after a deferral starts the host. Hosting must
        // precede connect() below, which adds the player to the running game.
        mDeferHosting = false;
        setupP2PTunnel();
        control("gsrv", 0, 0, nullptr);
        control("gsv2", 0, 0);
        Debug::Log("[CANA] Calling ConnApiHost()...\n");
        mCalls->host(mConnApiRef, mConnApiUserInfoList, getNetworkSize(), mMesh->getId());
    }
    connection->connect();
}

void Network::removePlayer(const MeshEndpoint* endpoint) {
    if (endpoint == nullptr)
        return;
    Debug::Logf("[CANA] Network::removePlayer() Player(%d:%s) in VexorSlotId(%d)/ConnApiClientIdx(%d).\n",
                int(endpoint->getId()), endpoint->getName(), int(endpoint->getSlotId()),
                int(vexorSlotId2ConnapiIdx(endpoint->getSlotId())));
    auto found = mConnectionMap.find(endpoint->getId());
    if (found == mConnectionMap.end()) {
        Debug::Log("[CANA] player already removed. Skip disconnecting.\n");
        return;
    }
    Connection* connection = found->second;
    // Erased before the event goes out, so a listener that asks about this player, or removes it
    // again, finds it gone and the connection is deleted once.
    mConnectionMap.erase(found);
    // Comes before disconnect(), which forgets the endpoint that the event carries and removes the
    // client whose status sets the flag. Being forced, it is sent for an active link too.
    connection->dispatchDisconnect(true);
    connection->disconnect();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), connection);
}

// The silent variant: it removes the client in the same way but tells the listeners nothing.
void Network::removePlayer(uint32_t playerId) {
    Debug::Logf("[CANA] Network::removePlayerById() Player(%d) .\n", int(playerId));
    auto found = mConnectionMap.find(playerId);
    if (found == mConnectionMap.end()) {
        Debug::Log("[CANA] player already removed. Skip disconnecting.\n");
        return;
    }
    Connection* connection = found->second;
    mConnectionMap.erase(found);
    connection->disconnect();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), connection);
}

// The connection stays the network's property and is deleted when its player is removed.
Connection* Network::findPlayer(uint32_t playerId) const {
    auto found = mConnectionMap.find(playerId);
    return found == mConnectionMap.end() ? nullptr : found->second;
}

bool Network::isExist(const MeshEndpoint* endpoint) const {
    return endpoint != nullptr && isExist(endpoint->getId());
}

bool Network::isExist(uint32_t playerId) const {
    return mConnectionMap.find(playerId) != mConnectionMap.end();
}

// The record of the topology host. A TavvyCast server is not in the client list, so its record is
// copied into a member that the next call overwrites; other games get a pointer into the list.
const ConnApiClientT* Network::getClientHandle() const {
    if (mConnApiRef == nullptr)
        return nullptr;
    if (isUsingTavvyCast()) {
        mCalls->status(mConnApiRef, TavvyFourCC("gsrv"), &mGameServerClient, int32_t(sizeof(mGameServerClient)));
        return &mGameServerClient;
    }
    return clientAt(vexorSlotId2ConnapiIdx(mMesh->getHostSlotId()));
}

// The index is signed here, so negative values are refused as well as those at or past the end; in
// a list of 4, only 0 to 3 give a record.
const ConnApiClientT* Network::clientAt(int32_t index) const {
    const ConnApiClientListT* list = mConnApiRef != nullptr ? mCalls->getClientList(mConnApiRef) : nullptr;
    if (list == nullptr || index < 0 || index >= list->iMaxClients)
        return nullptr;
    return &list->Clients[index];
}

// Reads the ports from the manager, so they must have been set before this runs. A tunnel port of
// 0 or less, or a hub that turns the option off, disables the tunnel explicitly.
void Network::setupP2PTunnel() {
    const int32_t tunnelPort = mCalls->status(mConnApiRef, TavvyFourCC("tprt"), nullptr, 0);
    char* key = const_cast<char*>(mMesh->getUUID());
    // Without a hub there is no setting to ask, and the tunnel is allowed.
    const bool useTunnel = mVexorHub == nullptr || mVexorHub->getInitParams().UseTunnelForP2P;
    if (useTunnel && tunnelPort > 0) {
        const int32_t gamePort = mCalls->status(mConnApiRef, TavvyFourCC("gprt"), nullptr, 0);
        const int32_t voicePort = mCalls->status(mConnApiRef, TavvyFourCC("vprt"), nullptr, 0);
        // The key is the game's secret: never logged.
        Debug::Logf("Tunnel settings:\n  'gprt'=%d\n  'vprt'=%d\n  'tprt'=%d\n", int(gamePort), int(voicePort),
                    int(tunnelPort));
        control("tunl", 1, tunnelPort, key);
        addVirtualPort(gamePort);
        addVirtualPort(voicePort);
    } else {
        control("tunl", 0, 0, key);
    }
}

// The mesh must already name the new host, because the slot is read from it.
void Network::migrateTopologyHost(const GameNetworkAdapter::IdCb& callback) {
    const uint8_t slot = mMesh->getHostSlotId();
    Debug::Logf("[CANA] migrateTopologyHost: new topology host(%u) VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                mMesh->getHostId(), int(slot), int(vexorSlotId2ConnapiIdx(slot)));
    // A full mesh needs no step in the manager, and neither does a network without a handle; the
    // callback reports success in both cases.
    if (mMesh->getNetworkTopology() != PEER_TO_PEER_FULL_MESH && mConnApiRef != nullptr) {
        // The new host index has to be in place before the migration starts.
        control("hsti", vexorSlotId2ConnapiIdx(slot));
        mCalls->migrate(mConnApiRef);
    }
    callback(GameNetworkAdapter::ERR_OK, mMesh->getId());
}

// Leaves the manager untouched and reports success before returning.
void Network::migratePlatformHost(const GameNetworkAdapter::IdCb& callback) {
    const uint8_t slot = mMesh->getPlatformHostSlotId();
    Debug::Logf("[CANA] migratePlatformHost (NON-XENON): no change at the ConnApi level; new platform host in "
                "VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                int(slot), int(vexorSlotId2ConnapiIdx(slot)));
    callback(GameNetworkAdapter::ERR_OK, mMesh->getId());
}

void Network::resetGame(const GameNetworkAdapter::ErrorCb& callback) {
    mResetGameCb = callback;
    // The same case that connect() defers: the local host of a dedicated game without TavvyCast.
    // The next connectPlayer() then makes the host call again for the new round.
    if (mMesh->isHosting() && mMesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED && !isUsingTavvyCast()) {
        mDeferHosting = true;
        Debug::Log("[CANA] reacting to resetGame, hosting now deferred.");
    }
    // Run from a copy, with no member used afterwards, so the callback may replace the stored
    // functor or delete the network.
    const GameNetworkAdapter::ErrorCb reset = mResetGameCb;
    reset(GameNetworkAdapter::ERR_OK);
}

void Network::replayGame(const GameNetworkAdapter::ErrorCb&) {
    Debug::Logf("[CANA] got to replayGame isPlatformHost() = %d\n", mMesh->isPlatformHost() ? 1 : 0);
    if (mConnApiRef != nullptr)
        mCalls->rematch(mConnApiRef);
}

void Network::disconnectVoipConnections() {
    Debug::Log("[CANA] Calling ConnApiControl('vdis') to disconnect VOIP connections...\n");
    control("vdis", 0);
}

void Network::restartVoipConnections() {
    Debug::Log("[CANA] Calling ConnApiControl('vrst') to restart VOIP connections...\n");
    control("vrst", 0);
}

// Ends the manager's connections but keeps the handle, which only destroy() releases.
void Network::disconnect() {
    Debug::Log("[CANA] Calling ConnApiDisconnect to clean up everything...\n");
    mCalls->disconnect(mConnApiRef);
}

// The manager's callback carries this network as its context. Swapping in one that does nothing
// keeps later events from reaching a network that is going away.
void Network::stopcallback() {
    if (mConnApiRef != nullptr)
        control("cbfp", 0, 0, reinterpret_cast<void*>(&Network::connApiNoOpCallBack));
}

// Sends no events for the players and removes no clients one by one, since the manager's
// disconnect ends them together. A second call finds an empty map and a null handle and does
// nothing more.
void Network::destroy() {
    Debug::Log("[CANA] Network::destroy. Disconnecting each connections\n");
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    while (!mConnectionMap.empty()) {
        Connection* connection = mConnectionMap.begin()->second;
        // Taken out of the map before deletion, so the map at no time holds a pointer to a deleted
        // connection.
        mConnectionMap.erase(mConnectionMap.begin());
        QX::Allocator::detail::DeleteObject(allocator, connection);
    }
    if (mConnApiRef != nullptr) {
        // The order matters: disconnect needs a live handle, and the callback must be replaced
        // before the manager is destroyed. Events raised by the disconnect still arrive here, by
        // then with an empty map.
        disconnect();
        stopcallback();
        Debug::Log("[CANA] Calling ConnApiDestroy...\n");
        mCalls->destroy(mConnApiRef);
        // With the handle null, the client lookups return null instead of using a destroyed
        // manager.
        mConnApiRef = nullptr;
    }
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

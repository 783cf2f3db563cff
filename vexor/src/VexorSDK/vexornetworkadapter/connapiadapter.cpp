/*
 * Keeps one Network per mesh and passes the game calls for a mesh on to it. Both joinGame and
 * hostGame end in setupNetwork, which creates the network, enters it in mNetworkMap, gives it the
 * shared tunnel and starts it; later calls find it by the mesh pointer. A login of user 0 acquires
 * the VoIP library, registers the local voice user and starts a repeating headset check. A logout
 * ends the check, the registration and every network, while the library, counted across adapters
 * in two static members, is held until the destructor.
 */
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/utilapi.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapivoipmanager.h"
#include "VexorSDK/vexornetworkadapter/connection.h"

#include "networkaddress.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"

#include <TavvySDK/proto/prototunnel.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvymem.h>
#include <TavvySDK/voip/voip.h>

#include <cstring>
#include <new>

namespace Vexor {
namespace VexorNetworkAdapter {

// Counts the adapters that use a VoIP library started by an adapter. It stays 0 when the
// application had started the library itself.
int32_t ConnApiAdapter::sActiveVoipCount = 0;
bool ConnApiAdapter::sOwnsVoip = false;

// The call table is kept as a pointer, so it must outlive the adapter.
ConnApiAdapter::ConnApiAdapter(VexorHub* hub, bool isDedicatedServerTavvyCast, bool,
                               const XboxServerAddress* xlspServerAddress, int32_t maxNumClients,
                               bool enableDemangler, MemoryGroupId memGroupId, int32_t maxPacketWidth,
                               PlatformType platformType, const ConnApiCalls& calls)
    : mHub(hub),
      mLocalAddress(new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                         "ConnApiAdapter::mLocalAddress", allocationFlags(memGroupId)) NetworkAddress(memGroupId)),
      mPlatformType(platformType),
      mEnableDemangler(enableDemangler),
      mHasXlspServerAddress(xlspServerAddress != nullptr),
      mMaxNumClients(maxNumClients),
      mNetworkMap(memGroupId, "ConnApiAdapter::mNetworkMap"),
      mIsDedicatedServerTavvyCast(isDedicatedServerTavvyCast),
      mMemGroupId(memGroupId),
      mMaxPacketWidth(maxPacketWidth),
      mCalls(&calls) {
    if (mHub != nullptr) {
        // Only user 0 is watched, so the logins of other local users do not start voice or tear
        // down networks.
        mHub->addUserStateEventHandler(this, 0);
        mStateHandlerRegistered = true;
    }
    // The address is copied, so the caller's object may go away after construction. The separate
    // flag records that one was given even if this allocation fails, which is why initialize tests
    // both.
    if (xlspServerAddress != nullptr) {
        mXlspServerAddress = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                                  "ConnApiAdapter::mXlspServerAddress", allocationFlags(memGroupId))
            XboxServerAddress(memGroupId);
        if (mXlspServerAddress != nullptr)
            xlspServerAddress->copyInto(*mXlspServerAddress, false);
    }
    std::memset(mVoipLocalUserAddress, 0, sizeof(mVoipLocalUserAddress));
}

// Can run ahead of the destructor, which calls it again. The second pass finds no hub, no networks
// and no registered voice user, so it does no further work.
void ConnApiAdapter::detachHub() {
    // Nothing of the hub may call back into the adapter.
    if (mHub != nullptr) {
        if (mStateHandlerRegistered)
            mHub->removeUserStateEventHandler(this, 0);
        // A waiting headset check holds a pointer to this adapter and would run on freed memory if
        // it stayed queued.
        mHub->getScheduler()->removeByAssociatedObject(this);
    }
    mStateHandlerRegistered = false;
    mHeadsetCheckActive = false;
    destroy();
    mHub = nullptr;
}

// The order matters: detaching removes the networks and the local voice user while the VoIP
// library is still up, and only then may releaseResources shut it down.
ConnApiAdapter::~ConnApiAdapter() {
    detachHub();
    releaseResources();
    deleteVoipManager();
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    if (mXlspServerAddress != nullptr)
        QX::Allocator::detail::DeleteObject(allocator, mXlspServerAddress);
    if (mProtoTunnel != nullptr) {
        ProtoTunnelDestroy(mProtoTunnel);
        mProtoTunnel = nullptr;
    }
    if (mLocalAddress != nullptr)
        QX::Allocator::detail::DeleteObject(allocator, mLocalAddress);
}

void ConnApiAdapter::idle(uint32_t, uint32_t) {}

void ConnApiAdapter::destroy(uint32_t userIndex) {
    Debug::Logf("[CANA] ConnApiAdapter::destroy(%u)\n", userIndex);
    destroy();
}

void ConnApiAdapter::initialize(int32_t, VexorHub*) {
    if (mHasXlspServerAddress && mXlspServerAddress != nullptr && mLocalAddress != nullptr)
        mLocalAddress->setXboxServerAddress(*mXlspServerAddress);
}

// With a server address given at construction, the adapter's own address object is returned, as
// filled by initialize. Otherwise the connection manager's address is used once there is one. The
// reference must not be kept longer than its owner.
const NetworkAddress& ConnApiAdapter::getLocalAddress() const {
    if (mHasXlspServerAddress || mHub == nullptr || mHub->getConnectionManager() == nullptr)
        return *mLocalAddress;
    return mHub->getConnectionManager()->getNetworkAddress();
}

const NetworkAddress& ConnApiAdapter::getXlspServerAddress() const {
    static const NetworkAddress empty(MEM_GROUP_FRAMEWORK_TEMP);
    return empty;
}

bool ConnApiAdapter::isInitialized(const Mesh* mesh) const {
    const Network* network = findNetwork(mesh);
    return network != nullptr && network->isInitialized();
}

const char* ConnApiAdapter::getVersionInfo() const {
    return "Vexor ConnApiAdapter (2.11.5.3)";
}

const void* ConnApiAdapter::getXnetNonce(const Mesh*) const {
    return nullptr;
}

const void* ConnApiAdapter::getXnetSession(const Mesh*) const {
    return nullptr;
}

// A null mesh is reported three ways, to the listeners, to the callback with id 0 and as the
// result, and both calls happen before this method returns.
ConnApiAdapter::GameNetworkError ConnApiAdapter::joinGame(const char* gameName, VexorHub* hub, const Mesh* mesh,
                                                          int32_t gamePort, const IdCb& created, bool voipOnly,
                                                          bool connect) {
    if (mesh == nullptr) {
        Debug::Log("[CANA] FATAL: joinGame() without a game\n");
        mDispatcher.dispatch(&GameNetworkListener::gameNetworkCreated, static_cast<const Mesh*>(nullptr),
                             ERR_BAD_INPUT);
        created(ERR_BAD_INPUT, 0u);
        return ERR_BAD_INPUT;
    }
    return setupNetwork(gameName, hub, mesh, gamePort, created, voipOnly, connect);
}

// Takes the same path as joinGame. setupNetwork is not told which of the two was called, so the
// network has to learn the local role from the mesh.
ConnApiAdapter::GameNetworkError ConnApiAdapter::hostGame(const char* gameName, VexorHub* hub, const Mesh* mesh,
                                                          int32_t gamePort, const IdCb& created, bool voipOnly,
                                                          bool connect) {
    if (mesh == nullptr) {
        Debug::Log("[CANA] FATAL: hostGame() without a game\n");
        mDispatcher.dispatch(&GameNetworkListener::gameNetworkCreated, static_cast<const Mesh*>(nullptr),
                             ERR_BAD_INPUT);
        created(ERR_BAD_INPUT, 0u);
        return ERR_BAD_INPUT;
    }
    return setupNetwork(gameName, hub, mesh, gamePort, created, voipOnly, connect);
}

Network* ConnApiAdapter::createNetwork(VexorHub* hub, const Mesh* mesh, const IdCb& created, const char* gameName,
                                       int32_t gamePort) {
    return Network::createNetwork(hub, this, mesh, &mDispatcher, created, mMaxNumClients, gameName, gamePort,
                                  *mCalls);
}

ConnApiAdapter::GameNetworkError ConnApiAdapter::setupNetwork(const char* gameName, VexorHub* hub, const Mesh* mesh,
                                                              int32_t gamePort, const IdCb& created, bool voipOnly,
                                                              bool connect) {
    // A repeated call for the same mesh returns ERR_OK but does not invoke the created callback,
    // so a caller must not wait for it here.
    if (isExist(mesh)) {
        Debug::Log("[CANA] Error: [setupNetwork] Network has already been created. \n");
        return ERR_OK;
    }
    Debug::Logf("[CANA] setupNetwork() game(%u:%s) with %d endpoint(s)\n", mesh->getId(), mesh->getName(),
                int(mesh->getMeshEndpointCount()));
    // A voice topology of 0 means a game without voice. The voice manager is made for the first
    // game that has it and is then shared by the later ones.
    const bool noVoice = mesh->getVoipTopology() == 0;
    if (!noVoice && mVoipManager == nullptr) {
        mVoipManager = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                            "ConnApiVoipManager", allocationFlags(mMemGroupId))
            ConnApiVoipManager(mHub, this, VOIP_RELAY_PORT, VOIP_RELAY_CLIENTS, false, mMemGroupId);
    }
    // The caller's hub takes precedence, and the adapter's own hub serves when none is passed.
    Network* network = createNetwork(hub != nullptr ? hub : mHub, mesh, created, gameName, gamePort);
    // The network is entered before it is initialized and started, so listeners called during the
    // start can already reach it through getConnApiRefT.
    if (network != nullptr)
        mNetworkMap[mesh] = network;
    if (network == nullptr) {
        deleteVoipManager();
        // On this path only the listeners and the result carry the error; the created callback is
        // not invoked here.
        mDispatcher.dispatch(&GameNetworkListener::gameNetworkCreated, mesh, ERR_CANNOT_INIT_NETWORK);
        return ERR_CANNOT_INIT_NETWORK;
    }
    network = findNetwork(mesh);
    if (network == nullptr || network->getConnApiRefT() == nullptr) {
        Debug::Log("[CANA] setupNetwork() failed.\n");
        return ERR_CANNOT_INIT_NETWORK;
    }
    // One tunnel serves all networks. It is made on first need, and again after destroy has
    // removed it. The enter and leave calls must stay paired, since the library's allocations
    // between them go to this adapter's allocator.
    if (mProtoTunnel == nullptr) {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(mMemGroupId));
        mProtoTunnel = ProtoTunnelCreate(TUNNEL_COUNT, VexorHub::InitParameters::GamePort);
        TavvyMemGroupLeave();
    }
    network->initialize(mProtoTunnel, voipOnly, mEnableDemangler, mMaxPacketWidth, mPlatformType);
    // A network used only for voice keeps it switched on even when the mesh's voice topology is 0.
    if (noVoice && !network->isVoipOnly()) {
        Debug::Log("[CANA] ConnApiAdapter::setupNetwork() VoIP DISABLED\n");
        mCalls->control(network->getConnApiRefT(), TavvyFourCC("vset"), 0, 0, nullptr);
    }
    // The persona name of user 0 is used, or an empty name without a login manager, so online
    // never receives null from a missing login manager.
    LoginManager::LoginManager* login = mHub != nullptr ? mHub->getLoginManager(0) : nullptr;
    network->online(login != nullptr ? login->getPersonaName() : "");
    // Must come last: the connection settings and the user's name have to be in place before the
    // network is set up.
    network->setup(connect);
    return ERR_OK;
}

// The callback is invoked once for every endpoint that is not null. A player who already exists
// counts as success, and ERR_OK otherwise means that the request was passed on, not that the
// player is connected.
void ConnApiAdapter::connectToPlayer(const MeshEndpoint* endpoint, const IdCb& callback) {
    if (endpoint == nullptr)
        return;
    Network* network = findNetwork(endpoint->getMesh());
    GameNetworkError result = ERR_OK;
    if (network == nullptr) {
        result = ERR_NO_NETWORK;
    } else if (network->isExist(endpoint)) {
        Debug::Logf("[CANA] Player(%u:%s) already exists in the mesh\n", endpoint->getId(), endpoint->getName());
    } else {
        network->connectPlayer(endpoint);
    }
    callback(result, endpoint->getId());
}

void ConnApiAdapter::hostConnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb& callback) {
    connectToPlayer(endpoint, callback);
}

void ConnApiAdapter::peerConnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb& callback) {
    connectToPlayer(endpoint, callback);
}

// Nothing is reported back from here. A null endpoint is accepted, which hostLeaveGame relies on
// when the mesh has no host endpoint.
void ConnApiAdapter::disconnectPlayer(const MeshEndpoint* endpoint) {
    if (endpoint == nullptr)
        return;
    Network* network = findNetwork(endpoint->getMesh());
    if (network == nullptr) {
        Debug::Logf("[CANA] disconnectPlayer(): no network for player(%u:%s)\n", endpoint->getId(),
                    endpoint->getName());
        return;
    }
    network->removePlayer(endpoint);
}

void ConnApiAdapter::hostDisconnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb& callback) {
    if (endpoint == nullptr)
        return;
    Debug::Logf("[CANA] hostDisconnectPlayer() player(%u:%s)\n", endpoint->getId(), endpoint->getName());
    // Removing the local player means leaving the game as a whole. The inner call gets an empty
    // callback, because the result is reported through the player's callback instead.
    if (endpoint->isLocalPlayer()) {
        hostLeaveGame(0, endpoint->getMesh(), MeshCb());
        callback(ERR_OK, endpoint->getId());
        return;
    }
    disconnectPlayer(endpoint);
}

// A local player takes the whole network down, while a remote one loses only its own connection;
// the callback follows in both cases. The mesh may be null in the log line only, as both branches
// handle it themselves.
void ConnApiAdapter::peerDisconnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) {
    if (endpoint == nullptr)
        return;
    const Mesh* mesh = endpoint->getMesh();
    Debug::Logf("[CANA] peerDisconnectPlayer() user(%u) %s player(%u:%s) slot(%d) game(%u:%s)\n", userIndex,
                endpoint->isLocalPlayer() ? "local" : "remote", endpoint->getId(), endpoint->getName(),
                int(endpoint->getSlotId()), mesh != nullptr ? mesh->getId() : 0u, mesh != nullptr ? mesh->getName() : "");
    if (endpoint->isLocalPlayer())
        peerLeaveGame(userIndex, mesh, MeshCb());
    else
        disconnectPlayer(endpoint);
    callback(ERR_OK, endpoint->getId());
}

// The caller must take the network out of mNetworkMap first. The memory goes back to the network
// adapter group, not to the group the adapter itself was given.
void ConnApiAdapter::deleteNetwork(Network* network) {
    network->destroy();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_NETWORKADAPTER), network);
}

void ConnApiAdapter::deleteVoipManager() {
    if (mVoipManager == nullptr)
        return;
    // The member is cleared before the deletion, so code that runs during it finds no manager. The
    // next game with voice creates another.
    ConnApiVoipManager* manager = mVoipManager;
    mVoipManager = nullptr;
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), manager);
}

void ConnApiAdapter::destroyGameNetwork(const Mesh* mesh) {
    if (mesh == nullptr)
        return;
    Debug::Logf("[CANA] destroyGameNetwork() game(%u:%s)\n", mesh->getId(), mesh->getName());
    auto found = mNetworkMap.find(mesh);
    if (found != mNetworkMap.end()) {
        Network* network = found->second;
        // The entry is gone before the network is deleted, so calls that arrive during its
        // shutdown find no network instead of one that is half destroyed.
        found->second = nullptr;
        mNetworkMap.erase(found);
        deleteNetwork(network);
    } else {
        Debug::Log("[CANA] destroyGameNetwork(): no such game.\n");
    }
    // The mesh is still read after its network is deleted, so it has to outlive this call. In the
    // two topologies tested here, the networks that remain restart their voice connections.
    const int32_t topology = mesh->getNetworkTopology();
    if ((topology == CLIENT_SERVER_DEDICATED && mIsDedicatedServerTavvyCast) || topology == DEDICATED_PEER_MESH) {
        for (auto& entry : mNetworkMap)
            entry.second->restartVoipConnections();
    }
}

// The order is fixed: the network goes first, then the listeners hear of it, then the voice
// manager is deleted, and the callback comes last. A null mesh skips the first two steps but still
// gets the callback with ERR_OK.
void ConnApiAdapter::destroyGameNetwork(const Mesh* mesh, const MeshCb& callback) {
    if (mesh != nullptr) {
        destroyGameNetwork(mesh);
        mDispatcher.dispatch(&GameNetworkListener::gameNetworkDestroyed, mesh, ERR_OK);
    }
    deleteVoipManager();
    callback(ERR_OK, mesh);
}

// A hosting player destroys the network. One who is not hosting first drops the host's connection,
// then keeps the network if host migration is enabled and destroys it if not. When the network is
// kept, the callback is not invoked.
void ConnApiAdapter::hostLeaveGame(uint32_t, const Mesh* mesh, const MeshCb& callback) {
    if (mesh == nullptr) {
        Debug::Log("[CANA] hostLeaveGame() without a game\n");
        return;
    }
    if (!mesh->isHosting())
        disconnectPlayer(mesh->getHostMeshEndpoint());
    if (mesh->isHostMigrationEnabled() && !mesh->isHosting()) {
        Debug::Logf("[CANA] hostLeaveGame() game(%u): network kept for host migration\n", mesh->getId());
        return;
    }
    Debug::Logf("[CANA] hostLeaveGame() game(%u): no host migration, destroying the network\n", mesh->getId());
    destroyGameNetwork(mesh, callback);
}

// Unlike hostLeaveGame, this does not look at host migration: when the local player leaves, the
// network always goes.
void ConnApiAdapter::peerLeaveGame(uint32_t, const Mesh* mesh, const MeshCb& callback) {
    destroyGameNetwork(mesh, callback);
}

void ConnApiAdapter::hostDestroyGame(uint32_t, const Mesh* mesh, const MeshCb& callback) {
    destroyGameNetwork(mesh, callback);
}

void ConnApiAdapter::peerDestroyGame(uint32_t, const Mesh* mesh, const MeshCb& callback) {
    destroyGameNetwork(mesh, callback);
}

// Needs a network with a connection reference, so it has an effect only after a successful
// setupNetwork. Completion is not reported through the callback parameter.
void ConnApiAdapter::startGame(uint32_t, const Mesh* mesh, const MeshCb&) {
    Network* network = findNetwork(mesh);
    if (network == nullptr || network->getConnApiRefT() == nullptr) {
        Debug::Log("[CANA] startGame(): no network\n");
        return;
    }
    mCalls->start(network->getConnApiRefT());
}

void ConnApiAdapter::endGame(uint32_t, const Mesh* mesh, const MeshCb&) {
    Network* network = findNetwork(mesh);
    if (network == nullptr || network->getConnApiRefT() == nullptr) {
        Debug::Log("[CANA] endGame(): no network\n");
        return;
    }
    mCalls->stop(network->getConnApiRefT());
}

// The callback is handed to the network. Without a network there is only a log line, and the
// callback is not invoked.
void ConnApiAdapter::replayGame(const Mesh* mesh, const ErrorCb& callback) {
    if (Network* network = findNetwork(mesh))
        network->replayGame(callback);
    else
        Debug::Log("[CANA] replayGame(): no network\n");
}

void ConnApiAdapter::resetGame(const Mesh* mesh, const ErrorCb& callback) {
    if (Network* network = findNetwork(mesh))
        network->resetGame(callback);
    else
        Debug::Log("[CANA] resetGame(): no network\n");
}

// Without a network for the mesh this does nothing, and the callback is not invoked.
void ConnApiAdapter::migrateTopologyHost(uint32_t, const Mesh* mesh, const IdCb& callback) {
    if (Network* network = findNetwork(mesh))
        network->migrateTopologyHost(callback);
}

void ConnApiAdapter::migratePlatformHost(uint32_t, const Mesh* mesh, const IdCb& callback) {
    if (Network* network = findNetwork(mesh))
        network->migratePlatformHost(callback);
}

void ConnApiAdapter::updateCapacity(const Mesh* mesh) {
    if (Network* network = findNetwork(mesh))
        network->updateCapacity();
}

// Only crossing the AUTHENTICATED level counts; changes between lower states are ignored. On a
// logout the VoIP library stays acquired, so the next login skips its start and only registers the
// user again.
void ConnApiAdapter::onVexorStateChange(VexorStateProvider*, uint32_t, VexorStateProvider::VexorState oldState,
                                        VexorStateProvider::VexorState newState, VexorError) {
    const VexorStateProvider::VexorState authenticated = VexorStateProvider::AUTHENTICATED;
    if (oldState < authenticated && newState == authenticated) {
        // The library has to be running before the local user is registered with it.
        acquireResources();
        registerVoipLocalUser();
        // The unknown status differs from both present and absent, so the first check after a
        // login sends the headset state even if it has not changed since the last session.
        mHeadsetStatus = HEADSET_UNKNOWN;
        if (mHub != nullptr) {
            // A check left from an earlier login would run beside this one.
            mHub->getScheduler()->removeByAssociatedObject(this);
            mHeadsetJobId = mHub->getScheduler()->scheduleMethod(this, &ConnApiAdapter::headsetCheck, this, 0);
        }
        mHeadsetCheckActive = true;
    } else if (oldState == authenticated && newState < authenticated) {
        mHeadsetCheckActive = false;
        if (mHub != nullptr)
            mHub->getScheduler()->removeByAssociatedObject(this);
        destroy();
    }
}

ConnApiRefT* ConnApiAdapter::getConnApiRefT(const Mesh* mesh) const {
    const Network* network = findNetwork(mesh);
    return network != nullptr ? network->getConnApiRefT() : nullptr;
}

const ConnApiClientT* ConnApiAdapter::getClientHandleForHost(const Mesh* mesh) const {
    const Network* network = findNetwork(mesh);
    return network != nullptr ? network->getClientHandle() : nullptr;
}

// Gives null at each missing step: no endpoint, no network for its mesh, a player not in that
// network, or no connection.
const ConnApiClientT* ConnApiAdapter::getClientHandleForPlayer(const MeshEndpoint* endpoint) const {
    if (endpoint == nullptr)
        return nullptr;
    const Network* network = findNetwork(endpoint->getMesh());
    if (network == nullptr || !network->isExist(endpoint))
        return nullptr;
    const Connection* connection = network->findPlayer(endpoint->getId());
    return connection != nullptr ? connection->getClientHandle() : nullptr;
}

void ConnApiAdapter::disconnectVoipConnections() {
    for (auto& entry : mNetworkMap)
        entry.second->disconnectVoipConnections();
}

// Networks are found by the address of the mesh, so callers must pass the same object that was
// used for joining or hosting.
Network* ConnApiAdapter::findNetwork(const Mesh* mesh) const {
    if (mesh == nullptr)
        return nullptr;
    auto found = mNetworkMap.find(mesh);
    return found == mNetworkMap.end() ? nullptr : found->second;
}

bool ConnApiAdapter::isExist(const Mesh* mesh) const {
    return mNetworkMap.find(mesh) != mNetworkMap.end();
}

// Removes all networks, the voice user and the tunnel, but keeps the VoIP library and the voice
// manager, so a later login can start again.
void ConnApiAdapter::destroy() {
    Debug::Log("[CANA] ConnApiAdapter: tearing down every game network\n");
    unregisterVoipLocalUser();
    // The loop takes the first entry anew each time and holds no iterator while a network is
    // deleted, so it stays valid even if that deletion changes the map.
    while (!mNetworkMap.empty()) {
        auto first = mNetworkMap.begin();
        Network* network = first->second;
        first->second = nullptr;
        mNetworkMap.erase(first);
        if (network != nullptr)
            deleteNetwork(network);
    }
    // The tunnel goes after the networks, because each of them was initialized with a pointer to
    // it.
    if (mProtoTunnel != nullptr) {
        ProtoTunnelDestroy(mProtoTunnel);
        mProtoTunnel = nullptr;
    }
}

// The first adapter starts the library and brings the count to 1; a second one finds it running
// and makes it 2. If the application had started the library, sOwnsVoip stays false and the count
// stays 0, so no adapter will shut it down.
void ConnApiAdapter::acquireResources() {
    if (mResourcesAcquired)
        return;
    if (sActiveVoipCount == 0 && VoipGetRef() == nullptr) {
        Debug::Log("[CANA] calling VoipStartup()\n");
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(mMemGroupId));
        if (VoipStartup(21, 1) != nullptr)
            sOwnsVoip = true;
        TavvyMemGroupLeave();
    }
    if (sOwnsVoip)
        ++sActiveVoipCount;
    mResourcesAcquired = true;
}

// Each adapter gives up its share at most once, guarded by mResourcesAcquired. With two adapters
// the count goes from 2 to 1 without effect, and the step to 0 shuts the library down.
void ConnApiAdapter::releaseResources() {
    if (!mResourcesAcquired)
        return;
    if (sOwnsVoip) {
        --sActiveVoipCount;
        if (sActiveVoipCount == 0) {
            Debug::Log("[CANA] calling VoipShutdown()\n");
            if (VoipRefT* voip = VoipGetRef())
                VoipShutdown(voip);
            sOwnsVoip = false;
        }
    }
    mResourcesAcquired = false;
}

// One address can be registered at a time. A second call keeps the first registration, since
// overwriting the stored address would leave the earlier one without a way to be unregistered.
void ConnApiAdapter::registerVoipLocalUser() {
    if (mVoipLocalUserRegistered) {
        Debug::Log("[CANA] warning - skipping VOIP local user registration as previous user has not been "
                   "unregistered\n");
        return;
    }
    LoginManager::LoginManager* login = mHub != nullptr ? mHub->getLoginManager(0) : nullptr;
    TavvyAddrT address;
    // Cleared first, so the address is an empty string if the lookup below writes nothing.
    std::memset(&address, 0, sizeof(address));
    Util::getLocalTavvyAddr(&address, login != nullptr ? login->xb360GetActiveUserIndex() : 0);
    std::memcpy(mVoipLocalUserAddress, address.strAddr, sizeof(mVoipLocalUserAddress));
    // The fixed-size copy may fill the buffer to the end, so the last byte is forced to zero
    // before the address is used as a string.
    mVoipLocalUserAddress[sizeof(mVoipLocalUserAddress) - 1] = '\0';
    Debug::Logf("[CANA] registering VOIP local user(%s)\n", mVoipLocalUserAddress);
    VoipSetLocalUser(VoipGetRef(), mVoipLocalUserAddress, 1);
    mVoipLocalUserRegistered = true;
}

// Has to run while the VoIP library is still up. The stored address is passed again so that the
// same user is removed, and it is wiped only afterwards.
void ConnApiAdapter::unregisterVoipLocalUser() {
    if (!mVoipLocalUserRegistered)
        return;
    Debug::Logf("[CANA] unregistering VOIP local user(%s)\n", mVoipLocalUserAddress);
    VoipSetLocalUser(VoipGetRef(), mVoipLocalUserAddress, 0);
    mVoipLocalUserRegistered = false;
    std::memset(mVoipLocalUserAddress, 0, sizeof(mVoipLocalUserAddress));
}

// Each run schedules the next one. An early return therefore ends the chain, and only the next
// login starts it again.
void ConnApiAdapter::headsetCheck() {
    VoipRefT* voip = VoipGetRef();
    if (voip == nullptr || !mHeadsetCheckActive)
        return;
    const int32_t state = (VoipLocal(voip) & 4) != 0 ? HEADSET_PRESENT : HEADSET_ABSENT;
    // The server is told about changes only, so a headset that stays plugged in causes one message
    // and not one per check.
    if (state != mHeadsetStatus) {
        sendHardwareFlags(state == HEADSET_PRESENT);
        mHeadsetStatus = state;
    }
    // The server's setting is read again in each round, so a new value counts from the next check
    // on. Only positive values are taken: 5000 waits 5000 ms, while 0 or a negative value keeps
    // the default and prevents a check without any pause.
    int32_t delay = int32_t(DEFAULT_HEADSET_CHECK_MS);
    int32_t configured = 0;
    if (mHub != nullptr && mHub->getConnectionManager() != nullptr &&
        mHub->getConnectionManager()->getServerConfigInt("voipHeadsetUpdateRate", &configured) && configured > 0)
        delay = configured;
    if (mHub != nullptr)
        mHeadsetJobId = mHub->getScheduler()->scheduleMethod(this, &ConnApiAdapter::headsetCheck, this, uint32_t(delay));
}

// Without a user sessions component the state is only logged.
void ConnApiAdapter::sendHardwareFlags(bool headsetPresent) {
    ComponentManager* components = mHub != nullptr ? mHub->getComponentManager(0) : nullptr;
    UserSessions* sessions = components != nullptr ? static_cast<UserSessions*>(components->getUserSessions()) : nullptr;
    Debug::Logf("[CANA] headset %s\n", headsetPresent ? "present" : "absent");
    if (sessions == nullptr)
        return;
    UpdateHardwareFlagsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    if (headsetPresent)
        request.getHardwareFlags().setVoipHeadsetStatus();
    else
        request.getHardwareFlags().clearVoipHeadsetStatus();
    // The empty callback means that the outcome of the request is not looked at, and no retry
    // follows.
    sessions->updateHardwareFlags(request, UserSessions::UpdateHardwareFlagsCb());
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

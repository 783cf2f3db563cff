// The interface through which the SDK builds and drives the peer network of
// each mesh (a game or a playgroup) and reaches the players in it. The game
// manager API and the games call it; an implementation builds one network
// per mesh. Events reach the adapter's listeners through its dispatcher,
// which allows listeners to come and go during a delivery. Some operations
// call their callback before they return; others report later, from the
// adapter's idle. Meshes and endpoints are the caller's and stay valid only
// for the call: an implementation keeps ids, never pointers. Single-threaded,
// on the thread of the hub's idle.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/mesh.h"

#include <cstdint>

namespace Vexor {

class NetworkAddress;
class VexorHub;

namespace VexorNetworkAdapter {

class GameNetworkListener;

class GameNetworkAdapter : public Idler {
public:
    // 0 is success; receivers treat every other value alike as failure.
    enum GameNetworkError : int32_t {
        ERR_OK = 0,
        ERR_CANNOT_INIT_NETWORK = 3,  // creating or setting up a game's network failed
        ERR_BAD_INPUT = 5,            // a host or join request came without a mesh
        ERR_NO_NETWORK = 7,           // a player of a game without a network
    };
    typedef Functor1<GameNetworkError> ErrorCb;
    // (error, the game id for creation and migration, the player id for player operations).
    typedef Functor2<GameNetworkError, unsigned int> IdCb;
    typedef Functor2<GameNetworkError, const Mesh*> MeshCb;

    GameNetworkAdapter() = default;
    GameNetworkAdapter(const GameNetworkAdapter&) = delete;
    GameNetworkAdapter& operator=(const GameNetworkAdapter&) = delete;
    // Listeners still registered are not told.
    ~GameNetworkAdapter() override = default;

    // Tears down every network of the user and the shared services.
    virtual void destroy(uint32_t userIndex) = 0;
    virtual void initialize(int32_t gamePort, VexorHub* hub) = 0;
    virtual const NetworkAddress& getLocalAddress() const = 0;
    virtual const NetworkAddress& getXlspServerAddress() const = 0;
    // A network exists for the mesh and has its connection handle.
    virtual bool isInitialized(const Mesh* mesh) const = 0;
    virtual const char* getVersionInfo() const = 0;
    // Platform session records; null where the platform has none.
    virtual const void* getXnetNonce(const Mesh* mesh) const = 0;
    virtual const void* getXnetSession(const Mesh* mesh) const = 0;
    // Build the mesh's network, as a member or as its topology host; the
    // creation callback hears (error, game id) once the network is up or failed.
    virtual GameNetworkError joinGame(const char* gameName, VexorHub* hub, const Mesh* mesh, int32_t gamePort,
                                      const IdCb& created, bool voipOnly, bool connect) = 0;
    virtual GameNetworkError hostGame(const char* gameName, VexorHub* hub, const Mesh* mesh, int32_t gamePort,
                                      const IdCb& created, bool voipOnly, bool connect) = 0;
    // The host variants when the local player is the topology host, the peer ones otherwise.
    virtual void hostConnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) = 0;
    virtual void peerConnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) = 0;
    virtual void hostDisconnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) = 0;
    virtual void peerDisconnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) = 0;
    virtual void hostLeaveGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void peerLeaveGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void hostDestroyGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void peerDestroyGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void startGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void endGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) = 0;
    virtual void replayGame(const Mesh* mesh, const ErrorCb& callback) = 0;
    virtual void resetGame(const Mesh* mesh, const ErrorCb& callback) = 0;
    virtual void migrateTopologyHost(uint32_t userIndex, const Mesh* mesh, const IdCb& callback) = 0;
    virtual void migratePlatformHost(uint32_t userIndex, const Mesh* mesh, const IdCb& callback) = 0;
    virtual void updateCapacity(const Mesh* mesh) = 0;

    void addListener(GameNetworkListener* listener) { mDispatcher.addDispatchee(listener); }
    void removeListener(GameNetworkListener* listener) { mDispatcher.removeDispatchee(listener); }

protected:
    // Implementations deliver events through it, or hand it to the
    // per-mesh objects that do.
    Dispatcher<GameNetworkListener, 8> mDispatcher;
};

// What an adapter reports about the networks it builds. The flag of a
// disconnection says whether the link was one the receiver should act on.
class GameNetworkListener {
public:
    typedef GameNetworkAdapter::GameNetworkError GameNetworkError;
    GameNetworkListener() = default;
    virtual void gameNetworkCreated(const Mesh* mesh, GameNetworkError error) = 0;
    virtual void gameNetworkDestroyed(const Mesh* mesh, GameNetworkError error) = 0;
    virtual void connectedToHost(const Mesh* mesh, GameNetworkError error) = 0;
    virtual void disconnectedFromHost(const Mesh* mesh, bool act, GameNetworkError error) = 0;
    virtual void connectedToPeer(const MeshEndpoint* endpoint, GameNetworkError error) = 0;
    virtual void disconnectedFromPeer(const MeshEndpoint* endpoint, bool act, GameNetworkError error) = 0;
    virtual ~GameNetworkListener() = default;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

// The peer network adapter's interface as the game manager uses it: a game
// decides whom to connect to and hands each link to the adapter, which owns
// the links and checks the peers. Any completion may be called before the
// call that takes it returns. Endpoints and meshes are the game's and stay
// valid only for the call; the adapter keeps ids, not pointers.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/mesh.h"

#include <cstdint>

namespace Vexor {
namespace VexorNetworkAdapter {

// 0 when the operation was started or its link already exists.
typedef int32_t GameNetworkError;

class GameNetworkAdapter {
public:
    // (error, the endpoint's player id).
    typedef Functor2<GameNetworkError, uint32_t> ConnectCb;
    typedef Functor2<GameNetworkError, const Mesh*> MeshCb;
    typedef Functor1<GameNetworkError> ReplayCb;

    virtual ~GameNetworkAdapter() = default;
    virtual void hostConnectPlayer(uint32_t userIndex, const MeshEndpoint& endpoint, const ConnectCb& callback) = 0;
    virtual void peerConnectPlayer(uint32_t userIndex, const MeshEndpoint& endpoint, const ConnectCb& callback) = 0;
    virtual void hostDisconnectPlayer(uint32_t userIndex, const MeshEndpoint& endpoint, const ConnectCb& callback) = 0;
    virtual void peerDisconnectPlayer(uint32_t userIndex, const MeshEndpoint& endpoint, const ConnectCb& callback) = 0;
    virtual void startGame(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void endGame(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void replayGame(const Mesh& mesh, const ReplayCb& callback) = 0;
    virtual void resetGame(const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void migrateTopologyHost(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void migratePlatformHost(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void updateCapacity(const Mesh& mesh) = 0;
    virtual void hostDestroyGame(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
    virtual void peerDestroyGame(uint32_t userIndex, const Mesh& mesh, const MeshCb& callback) = 0;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

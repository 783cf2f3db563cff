// Relays voice between the players of client-server dedicated games when
// this process is their dedicated server: one voice relay with a slot per
// game, a relay client per connected peer, each sending to every player of
// its game. A listener of the adapter from construction to destruction and
// an idler of the hub while any game network it heard of is alive. With the
// dedicated-server flag false (as the adapter makes it) it only keeps that
// idler registration. On the SDK's thread.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include <cstdint>

struct VoipTunnelRefT;

namespace Vexor {

class VexorHub;

class ConnApiVoipManager : public Idler, public VexorNetworkAdapter::GameNetworkListener {
public:
    enum : int32_t { GAME_SLOTS = 2, MAX_SEND_TO = 32 };

    ConnApiVoipManager(VexorHub* hub, VexorNetworkAdapter::GameNetworkAdapter* adapter, uint32_t port,
                       int32_t maxClients, bool isDedicatedServer, MemoryGroupId memGroupId);
    ~ConnApiVoipManager() override;

    void idle(uint32_t currentTime, uint32_t elapsedTime) override;
    void gameNetworkCreated(const Mesh* mesh, GameNetworkError error) override;
    void gameNetworkDestroyed(const Mesh* mesh, GameNetworkError error) override;
    void connectedToHost(const Mesh*, GameNetworkError) override {}
    void disconnectedFromHost(const Mesh*, bool, GameNetworkError) override {}
    void connectedToPeer(const MeshEndpoint* endpoint, GameNetworkError error) override;
    void disconnectedFromPeer(const MeshEndpoint* endpoint, bool flag, GameNetworkError error) override;

    // The relay slot of the game, or -1.
    int32_t getGameIndexFromId(uint32_t meshId) const;
    VoipTunnelRefT* getVoipTunnel() const { return mVoipTunnel; }
    int32_t getNetworkCount() const { return mNetworkCount; }
    const vector<unsigned int>& getMeshIds() const { return mMeshIds; }

private:
    bool isRelayed(const Mesh* mesh) const;

    VexorNetworkAdapter::GameNetworkAdapter* mAdapter;
    VexorHub* mHub;
    VoipTunnelRefT* mVoipTunnel = nullptr;
    uint32_t mPort;
    int32_t mMaxClients;
    int32_t mNetworkCount = 0;
    // Entry i: the id of the game in relay slot i, 0 for a free slot.
    vector<unsigned int> mMeshIds;
    bool mIsDedicatedServer;
    MemoryGroupId mMemGroupId;
};

}  // namespace Vexor

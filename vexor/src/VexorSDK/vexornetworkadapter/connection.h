// A game network's handle on one client of its connection manager: a player
// (keyed by the player's id) or, in a dedicated network, the topology host
// (keyed by the mesh's host id). It adds the player to the connection manager
// when the player joins a running game, removes the client again, and tells
// the listeners when the player's link is gone. Owns nothing; created and
// deleted by its network, on the SDK's thread.
#pragma once

#include "VexorSDK/allocator.h"

#include <TavvySDK/game/connapi.h>

#include <cstdint>

namespace Vexor {

class Mesh;
class MeshEndpoint;

namespace VexorNetworkAdapter {

class Network;

class Connection {
public:
    Connection(const MeshEndpoint* endpoint, ConnApiRefT* connApi, Network* network, MemoryGroupId memGroupId);
    Connection(const Mesh* mesh, ConnApiRefT* connApi, Network* network, MemoryGroupId memGroupId);

    // Adds the player's client at its client index. A client the connection
    // manager refuses is reported to the listeners as that player's lost link.
    void connect();
    // Removes the client when it was added; forgets the endpoint or mesh.
    void disconnect();
    // The client came in the network's initial client list.
    void setconnect() { mConnected = true; }
    bool isConnected() const { return mConnected; }
    // Tells the listeners that the player (or host) is gone; the flag they
    // get says that the link was not active. With force false, only then.
    void dispatchDisconnect(bool force) const;
    // The connection manager's record at the client index, valid while its
    // client list is unchanged; null beyond the list.
    const ConnApiClientT* getClientHandle() const;
    // The player's slot, the mesh's host slot, or 0 after disconnect.
    uint8_t getClientSlotId() const;
    const MeshEndpoint* getMeshEndpoint() const { return mMeshEndpoint; }

private:
    Network* mNetwork;
    const MeshEndpoint* mMeshEndpoint;
    const Mesh* mMesh;
    ConnApiRefT* mConnApiRef;
    bool mConnected = false;
    MemoryGroupId mMemGroupId;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

// The view of a peer mesh (a game or a playgroup) and of its endpoints that
// the network adapter works with. Both are read-only interfaces: the mesh
// owns its endpoints, and an endpoint is valid while its mesh holds it.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include <cstdint>

namespace Vexor {

class NetworkAddress;
class Mesh;

// A mesh's network topology, carried as int32.
enum GameNetworkTopology : int32_t {
    CLIENT_SERVER_PEER_HOSTED = 0,
    CLIENT_SERVER_DEDICATED = 1,
    PEER_TO_PEER_FULL_MESH = 130,
    PEER_TO_PEER_PARTIAL_MESH = 131,
    // Counted both as peer-to-peer and as dedicated-server.
    DEDICATED_PEER_MESH = 132,
};

class MeshEndpoint {
public:
    virtual ~MeshEndpoint() = default;
    virtual uint8_t getSlotId() const = 0;
    // Null when the endpoint belongs to no mesh.
    virtual const Mesh* getMesh() const = 0;
    virtual uint32_t getId() const = 0;
    virtual const char* getName() const = 0;
    virtual bool isLocalPlayer() const = 0;
    virtual const NetworkAddress* getNetworkAddress() const = 0;
    // The endpoint's slot type: 0 public, 1 private.
    virtual uint32_t getMeshEndpointSlotType() const = 0;
};

class Mesh {
public:
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> MeshAttributes;
    enum MeshType : uint32_t { MESH_TYPE_GAME = 0, MESH_TYPE_PLAYGROUP = 1 };

    virtual ~Mesh() = default;
    virtual uint32_t getMeshType() const = 0;
    virtual uint8_t getHostSlotId() const = 0;
    virtual uint8_t getPlatformHostSlotId() const = 0;
    virtual const char* getName() const = 0;
    virtual uint32_t getId() const = 0;
    virtual const char* getUUID() const = 0;
    virtual uint32_t getHostId() const = 0;
    virtual int32_t getNetworkTopology() const = 0;
    virtual int32_t getVoipTopology() const = 0;
    virtual bool isMigrating() const = 0;
    virtual bool isReplaySetup() const = 0;
    virtual bool isMigratingPlatformHost() const = 0;
    virtual bool isHosting() const = 0;
    virtual bool isPlatformHost() const = 0;
    virtual const MeshEndpoint* getMeshEndpointByIndex(uint16_t index) const = 0;
    virtual uint16_t getMeshEndpointCount() const = 0;
    // Writes the public and private capacities; returns their sum, in 32 bits.
    virtual uint32_t getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const = 0;
    virtual bool isRanked() const = 0;
    virtual const MeshEndpoint* getMeshEndpointById(uint32_t id) const = 0;
    virtual const MeshEndpoint* getMeshEndpointByName(const char* name) const = 0;
    virtual const NetworkAddress* getNetworkAddress() const = 0;
    virtual const MeshEndpoint* getHostMeshEndpoint() const = 0;
    virtual bool isHostMigrationEnabled() const = 0;
    virtual const MeshEndpoint* getLocalMeshEndpoint() const = 0;
    virtual const MeshAttributes& getMeshAttributes() const = 0;
    virtual bool isJoinInProgressSupported() const = 0;
};

}  // namespace Vexor

// A mesh and its endpoints as plain values, for the game network's tests and
// fuzz targets: every answer of the Mesh and MeshEndpoint interfaces is a
// field a test sets. Endpoint addresses are IpPairAddress values.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/mesh.h"

#include "networkaddress.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VexorTest {

class FakeMesh;

class FakeEndpoint : public Vexor::MeshEndpoint {
public:
    FakeEndpoint(const FakeMesh* mesh, uint32_t id, const std::string& name, uint8_t slot)
        : mesh(mesh), id(id), name(name), slot(slot), address(Vexor::MEM_GROUP_FRAMEWORK) {}
    // Sets an IpPairAddress: internal and external IPv4 and ports.
    void setIpPair(uint32_t internalIp, uint16_t internalPort, uint32_t externalIp, uint16_t externalPort) {
        Vexor::IpPairAddress pair(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        pair.getInternalAddress().setIp(internalIp);
        pair.getInternalAddress().setPort(internalPort);
        pair.getExternalAddress().setIp(externalIp);
        pair.getExternalAddress().setPort(externalPort);
        address.setIpPairAddress(pair);
    }
    uint8_t getSlotId() const override { return slot; }
    const Vexor::Mesh* getMesh() const override;
    uint32_t getId() const override { return id; }
    const char* getName() const override { return name.c_str(); }
    bool isLocalPlayer() const override { return local; }
    const Vexor::NetworkAddress* getNetworkAddress() const override { return &address; }
    uint32_t getMeshEndpointSlotType() const override { return slotType; }

    const FakeMesh* mesh;
    uint32_t id;
    std::string name;
    uint8_t slot;
    bool local = false;
    uint32_t slotType = 0;
    Vexor::NetworkAddress address;
};

class FakeMesh : public Vexor::Mesh {
public:
    explicit FakeMesh(uint32_t id = 900, int32_t topology = 0)
        : id(id), topology(topology), address(Vexor::MEM_GROUP_FRAMEWORK), attributes(Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK), Vexor::MEM_GROUP_FRAMEWORK,
                     "FakeMesh::attributes") {}
    FakeEndpoint& add(uint32_t playerId, const std::string& playerName, uint8_t slot) {
        endpoints.emplace_back(new FakeEndpoint(this, playerId, playerName, slot));
        return *endpoints.back();
    }
    void setServerAddress(uint32_t ip, uint16_t port) {
        Vexor::IpAddress server(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        server.setIp(ip);
        server.setPort(port);
        address.setIpAddress(server);
    }
    void setAttribute(const char* key, const char* value) {
        attributes[Vexor::TdfString<33>(key, Vexor::MEM_GROUP_FRAMEWORK)] =
            Vexor::TdfString<257>(value, Vexor::MEM_GROUP_FRAMEWORK);
    }
    FakeEndpoint* endpoint(uint32_t playerId) const {
        for (const auto& endpoint : endpoints) {
            if (endpoint->id == playerId)
                return endpoint.get();
        }
        return nullptr;
    }

    uint32_t getMeshType() const override { return meshType; }
    uint8_t getHostSlotId() const override { return hostSlot; }
    uint8_t getPlatformHostSlotId() const override { return platformHostSlot; }
    const char* getName() const override { return name.c_str(); }
    uint32_t getId() const override { return id; }
    const char* getUUID() const override { return uuid.c_str(); }
    uint32_t getHostId() const override { return hostId; }
    int32_t getNetworkTopology() const override { return topology; }
    int32_t getVoipTopology() const override { return voipTopology; }
    bool isMigrating() const override { return false; }
    bool isReplaySetup() const override { return false; }
    bool isMigratingPlatformHost() const override { return false; }
    bool isHosting() const override { return hosting; }
    bool isPlatformHost() const override { return platformHost; }
    const Vexor::MeshEndpoint* getMeshEndpointByIndex(uint16_t index) const override {
        return index < endpoints.size() ? endpoints[index].get() : nullptr;
    }
    uint16_t getMeshEndpointCount() const override { return uint16_t(endpoints.size()); }
    uint32_t getMeshEndpointCapacity(uint16_t& publicCapacity, uint16_t& privateCapacity) const override {
        publicCapacity = 8;
        privateCapacity = 0;
        return 8;
    }
    bool isRanked() const override { return false; }
    const Vexor::MeshEndpoint* getMeshEndpointById(uint32_t playerId) const override { return endpoint(playerId); }
    const Vexor::MeshEndpoint* getMeshEndpointByName(const char* text) const override {
        for (const auto& endpoint : endpoints) {
            if (endpoint->name == text)
                return endpoint.get();
        }
        return nullptr;
    }
    const Vexor::NetworkAddress* getNetworkAddress() const override { return &address; }
    const Vexor::MeshEndpoint* getHostMeshEndpoint() const override { return endpoint(hostId); }
    bool isHostMigrationEnabled() const override { return hostMigration; }
    const Vexor::MeshEndpoint* getLocalMeshEndpoint() const override {
        for (const auto& endpoint : endpoints) {
            if (endpoint->local)
                return endpoint.get();
        }
        return nullptr;
    }
    const MeshAttributes& getMeshAttributes() const override { return attributes; }
    bool isJoinInProgressSupported() const override { return joinInProgress; }

    uint32_t id;
    int32_t topology;
    int32_t voipTopology = 0;
    uint32_t meshType = MESH_TYPE_GAME;
    uint8_t hostSlot = 0;
    uint8_t platformHostSlot = 0;
    uint32_t hostId = 0;
    std::string name = "duel";
    std::string uuid = "c0ffee00-0000-4000-8000-00000000cafe";
    bool hosting = false;
    bool platformHost = false;
    bool hostMigration = false;
    bool joinInProgress = true;
    std::vector<std::unique_ptr<FakeEndpoint>> endpoints;
    Vexor::NetworkAddress address;
    MeshAttributes attributes;
};

inline const Vexor::Mesh* FakeEndpoint::getMesh() const {
    return mesh;
}

}  // namespace VexorTest

// A game network adapter for tests, fuzz targets and benchmarks: it logs
// each call as "<operation> <game or player id>" and builds no network.
// Connects and migrations answer inside the call; a game's network reports
// its creation only when the test says (reportNetworkCreated), as the peer
// network does from its idle, unless createAtOnce asks for it inside the
// host or join call. Link events reach the listeners when the test says.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include "networkaddress.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VexorTest {

class RecordingNetworkAdapter : public Vexor::VexorNetworkAdapter::GameNetworkAdapter {
public:
    typedef Vexor::Mesh Mesh;
    typedef Vexor::MeshEndpoint MeshEndpoint;

    // Both addresses start unset, and nothing is allocated until a test sets one.
    RecordingNetworkAdapter()
        : mLocalAddress(Vexor::MEM_GROUP_FRAMEWORK), mXlspAddress(Vexor::MEM_GROUP_FRAMEWORK) {}
    void setLocalAddress(uint32_t ip, uint16_t port) {
        Vexor::IpAddress address(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        address.setIp(ip);
        address.setPort(port);
        mLocalAddress.setIpAddress(address);
    }

    void idle(uint32_t, uint32_t) override { ++idles; }
    void destroy(uint32_t userIndex) override {
        record("destroy", userIndex);
        mNetworks.clear();
    }
    void initialize(int32_t gamePort, Vexor::VexorHub*) override { record("initialize", uint32_t(gamePort)); }
    const Vexor::NetworkAddress& getLocalAddress() const override { return mLocalAddress; }
    const Vexor::NetworkAddress& getXlspServerAddress() const override { return mXlspAddress; }
    bool isInitialized(const Mesh* mesh) const override { return mesh && mNetworks.count(mesh->getId()) != 0; }
    const char* getVersionInfo() const override { return "RecordingNetworkAdapter 1.0"; }
    const void* getXnetNonce(const Mesh*) const override { return nullptr; }
    const void* getXnetSession(const Mesh*) const override { return nullptr; }
    GameNetworkError joinGame(const char* gameName, Vexor::VexorHub*, const Mesh* mesh, int32_t gamePort,
                              const IdCb& created, bool, bool) override {
        return build("joinGame", gameName, mesh, gamePort, created);
    }
    GameNetworkError hostGame(const char* gameName, Vexor::VexorHub*, const Mesh* mesh, int32_t gamePort,
                              const IdCb& created, bool, bool) override {
        return build("hostGame", gameName, mesh, gamePort, created);
    }
    void hostConnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb& callback) override {
        record("hostConnect", endpoint->getId());
        callback(connectError, endpoint->getId());
    }
    void peerConnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb& callback) override {
        record("peerConnect", endpoint->getId());
        callback(connectError, endpoint->getId());
    }
    void hostDisconnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb&) override {
        record("hostDisconnect", endpoint->getId());
    }
    void peerDisconnectPlayer(uint32_t, const MeshEndpoint* endpoint, const IdCb&) override {
        record("peerDisconnect", endpoint->getId());
    }
    void hostLeaveGame(uint32_t, const Mesh* mesh, const MeshCb&) override { end("hostLeaveGame", mesh); }
    void peerLeaveGame(uint32_t, const Mesh* mesh, const MeshCb&) override { end("peerLeaveGame", mesh); }
    void hostDestroyGame(uint32_t, const Mesh* mesh, const MeshCb&) override { end("hostDestroyGame", mesh); }
    void peerDestroyGame(uint32_t, const Mesh* mesh, const MeshCb&) override { end("peerDestroyGame", mesh); }
    void startGame(uint32_t, const Mesh* mesh, const MeshCb&) override { record("startGame", mesh->getId()); }
    void endGame(uint32_t, const Mesh* mesh, const MeshCb&) override { record("endGame", mesh->getId()); }
    void replayGame(const Mesh* mesh, const ErrorCb& callback) override {
        record("replayGame", mesh->getId());
        callback(ERR_OK);
    }
    void resetGame(const Mesh* mesh, const ErrorCb&) override { record("resetGame", mesh->getId()); }
    void migrateTopologyHost(uint32_t, const Mesh* mesh, const IdCb& callback) override {
        migrate("migrateTopologyHost", mesh, callback);
    }
    void migratePlatformHost(uint32_t, const Mesh* mesh, const IdCb& callback) override {
        migrate("migratePlatformHost", mesh, callback);
    }
    void updateCapacity(const Mesh* mesh) override { record("updateCapacity", mesh->getId()); }

    // The mesh's network comes up (error 0) or fails: its creation callback
    // first, then the listeners' gameNetworkCreated. False when no host or
    // join call is waiting for it.
    bool reportNetworkCreated(const Mesh* mesh, GameNetworkError error = ERR_OK) {
        auto found = mesh ? mNetworks.find(mesh->getId()) : mNetworks.end();
        if (found == mNetworks.end() || found->second.reported)
            return false;
        found->second.reported = true;
        const IdCb created = found->second.created;
        const uint32_t id = mesh->getId();
        if (error != ERR_OK)
            mNetworks.erase(found);
        created(error, id);
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::gameNetworkCreated, mesh, error);
        return true;
    }
    // Setting the network up failed at once: the listeners alone hear it.
    void reportImmediateFailure(const Mesh* mesh) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::gameNetworkCreated, mesh,
                             ERR_CANNOT_INIT_NETWORK);
    }
    void reportNetworkDestroyed(const Mesh* mesh) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::gameNetworkDestroyed, mesh, ERR_OK);
    }
    void reportConnectedToHost(const Mesh* mesh) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::connectedToHost, mesh, ERR_OK);
    }
    void reportDisconnectedFromHost(const Mesh* mesh, bool act) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::disconnectedFromHost, mesh, act,
                             ERR_OK);
    }
    void reportConnectedToPeer(const MeshEndpoint* endpoint) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::connectedToPeer, endpoint, ERR_OK);
    }
    void reportDisconnectedFromPeer(const MeshEndpoint* endpoint, bool act) {
        mDispatcher.dispatch(&Vexor::VexorNetworkAdapter::GameNetworkListener::disconnectedFromPeer, endpoint, act,
                             ERR_OK);
    }

    // With deferMigrations, the oldest migration of the mesh still waiting
    // calls back now with the error; false when none waits.
    bool finishMigration(uint32_t meshId, GameNetworkError error = ERR_OK) {
        for (auto it = mMigrations.begin(); it != mMigrations.end(); ++it) {
            if (it->first == meshId) {
                const IdCb callback = it->second;
                mMigrations.erase(it);
                callback(error, meshId);
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> calls;
    // The game name and port of the last host or join call.
    std::string lastGameName;
    int32_t lastGamePort = 0;
    GameNetworkError connectError = ERR_OK;
    GameNetworkError migrateError = ERR_OK;
    // Migrations wait for finishMigration instead of answering inside the call.
    bool deferMigrations = false;
    // Reports each network created, with createError, inside its host or join call.
    bool createAtOnce = false;
    GameNetworkError createError = ERR_OK;
    uint32_t idles = 0;

private:
    struct Network {
        IdCb created;
        bool reported = false;
    };
    void record(const char* operation, uint32_t id) { calls.push_back(std::string(operation) + " " + std::to_string(id)); }
    GameNetworkError build(const char* operation, const char* gameName, const Mesh* mesh, int32_t gamePort,
                           const IdCb& created) {
        lastGameName = gameName ? gameName : "";
        lastGamePort = gamePort;
        if (!mesh) {
            record(operation, 0);
            return ERR_BAD_INPUT;
        }
        record(operation, mesh->getId());
        Network& network = mNetworks[mesh->getId()];
        network.created = created;
        network.reported = false;
        if (createAtOnce)
            reportNetworkCreated(mesh, createError);
        return ERR_OK;
    }
    void migrate(const char* operation, const Mesh* mesh, const IdCb& callback) {
        record(operation, mesh->getId());
        if (deferMigrations)
            mMigrations.emplace_back(mesh->getId(), callback);
        else
            callback(migrateError, mesh->getId());
    }
    void end(const char* operation, const Mesh* mesh) {
        record(operation, mesh->getId());
        mNetworks.erase(mesh->getId());
    }

    Vexor::NetworkAddress mLocalAddress;
    Vexor::NetworkAddress mXlspAddress;
    std::map<uint32_t, Network> mNetworks;
    std::vector<std::pair<uint32_t, IdCb>> mMigrations;
};

}  // namespace VexorTest

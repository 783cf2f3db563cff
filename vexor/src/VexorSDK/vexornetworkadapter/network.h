// The peer network of one game: owns the game's connection manager, turns
// the mesh's players into its client list, chooses its settings from the
// mesh's topology, hosts or connects, adds and removes players while the
// game runs, and turns the connection manager's events into the listener
// events of the adapter's dispatcher. Created by the adapter (createNetwork),
// driven on the SDK's thread; the connection manager calls back from the
// network library's idle on that same thread.
//
// Calling order: createNetwork, initialize, online, setup; then player,
// migration and reset operations; destroy before deletion.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/vexornetworkadapter/connapicalls.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include <TavvySDK/game/connapi.h>

#include <cstdint>

struct ProtoTunnelRefT;

namespace Vexor {

class VexorHub;

namespace VexorNetworkAdapter {

class ConnApiAdapter;
class Connection;

// Only PLATFORM_TYPE_2 changes what a network does (the tunnel's mode).
enum PlatformType : int32_t { PLATFORM_TYPE_DEFAULT = 0, PLATFORM_TYPE_2 = 2 };

class Network {
public:
    typedef Dispatcher<GameNetworkListener, 8> ListenerDispatcher;
    typedef GameNetworkAdapter::GameNetworkError GameNetworkError;
    typedef vector_map<uint32_t, Connection*, qxstl::less<uint32_t>> ConnectionMap;
    // The size of the connection manager's game server record ('gsrv').
    enum { GAME_SERVER_RECORD_SIZE = 200 };

    // A Network, or for topologies 1 and 132 a ClientServerDedicatedNetwork,
    // with its connection manager; null without a mesh or when the connection
    // manager cannot be made. Allocated in group 10; the adapter deletes it
    // through that group's allocator after destroy.
    static Network* createNetwork(VexorHub* hub, ConnApiAdapter* adapter, const Mesh* mesh,
                                  ListenerDispatcher* dispatcher, const GameNetworkAdapter::IdCb& created,
                                  int32_t maxClients, const char* gameName, int32_t gamePort,
                                  const ConnApiCalls& calls);

    Network(VexorHub* hub, ConnApiAdapter* adapter, const Mesh* mesh, ListenerDispatcher* dispatcher,
            const GameNetworkAdapter::IdCb& created, int32_t maxClients, const char* gameName,
            MemoryGroupId memGroupId, const ConnApiCalls& calls);
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
    // Deletes the connections left and the initial list; the connection
    // manager is destroy's to end.
    virtual ~Network();

    virtual void migrateTopologyHost(const GameNetworkAdapter::IdCb& callback);
    virtual void migratePlatformHost(const GameNetworkAdapter::IdCb& callback);
    virtual uint16_t getNetworkSize() const;
    virtual void setup(bool flag);
    virtual void initUserListAndConnect(ConnApiUserInfoT* list, uint16_t count, bool flag);

    void initialize(ProtoTunnelRefT* tunnel, bool voipOnly, bool demangle, int32_t packetWidth,
                    PlatformType platformType);
    void online(const char* localUserName);
    void connect(bool flag);

    int32_t getMaxNetSize() const { return mMaxNetSize; }
    uint8_t vexorSlotId2ConnapiIdx(uint8_t slotId) const;
    static ConnApiUserInfoT* initConnApiUserInfoT(ConnApiUserInfoT* record, const MeshEndpoint* endpoint);
    ConnApiUserInfoT* initConnApiUserInfoT(ConnApiUserInfoT* record, const Mesh* mesh, VexorHub* hub) const;

    void addPlayer(const MeshEndpoint* endpoint);
    void addConnection(const Mesh* mesh);
    void connectPlayer(const MeshEndpoint* endpoint);
    // Tells the listeners (forced), removes the client and deletes the connection.
    void removePlayer(const MeshEndpoint* endpoint);
    // The same without any listener event.
    void removePlayer(uint32_t playerId);
    Connection* findPlayer(uint32_t playerId) const;
    bool isExist(const MeshEndpoint* endpoint) const;
    bool isExist(uint32_t playerId) const;

    // The topology host's client record: with TavvyCast a copy of the game
    // server's, else the connection manager's record at the host's index.
    const ConnApiClientT* getClientHandle() const;
    bool isUsingTavvyCast() const;
    bool isInitialized() const { return mConnApiRef != nullptr; }
    ConnApiRefT* getConnApiRefT() const { return mConnApiRef; }
    const Mesh* getMesh() const { return mMesh; }
    ListenerDispatcher* getDispatcher() const { return mDispatcher; }
    VexorHub* getVexorHub() const { return mVexorHub; }
    GameNetworkAdapter::ErrorCb getResetGameCB() const { return mResetGameCb; }
    const ConnApiCalls& getCalls() const { return *mCalls; }
    bool isVoipOnly() const { return mVoipOnly; }
    bool isDeferHosting() const { return mDeferHosting; }
    uint8_t getMaxConnApiIdx() const { return mMaxConnApiIdx; }
    const ConnApiUserInfoT* getInitialClientList() const { return mConnApiUserInfoList; }

    void networkCreated(GameNetworkError error);
    void setupP2PTunnel();
    void resetGame(const GameNetworkAdapter::ErrorCb& callback);
    void replayGame(const GameNetworkAdapter::ErrorCb& callback);
    void disconnectVoipConnections();
    void restartVoipConnections();
    void update() {}
    void updateCapacity() {}
    void disconnect();
    void stopcallback();
    void destroy();

    // The connection manager's event callback; user data is the network.
    static void connApiCallBack(ConnApiRefT* ref, ConnApiCbInfoT* info, void* userData);
    static void connApiNoOpCallBack(ConnApiRefT* ref, ConnApiCbInfoT* info, void* userData);
    void onConnApiEvent(const ConnApiCbInfoT& info);
    void onConnApiGameEvent(const ConnApiCbInfoT& info);
    void onConnApiVoipEvent(const ConnApiCbInfoT& info);
    void onConnApiSessionEvent(const ConnApiCbInfoT& info);

    // The demangler server used in the development environment; a setting.
    static void setDevelopmentDemanglerServer(const char* name);
    static const char* getDevelopmentDemanglerServer();

protected:
    int32_t control(const char (&selector)[5], int32_t value, int32_t value2 = 0, void* pointer = nullptr) const;
    // Makes a port virtual through the tunnel; a refusal is logged (the port then stays a real one).
    void addVirtualPort(int32_t port) const;
    ConnApiUserInfoT* newClientList() const;

    ListenerDispatcher* mDispatcher;
    const Mesh* mMesh;
    ConnApiUserInfoT* mConnApiUserInfoList = nullptr;
    VexorHub* mVexorHub;
    uint8_t mMaxConnApiIdx = 0;
    int32_t mMaxNetSize;
    ConnApiRefT* mConnApiRef = nullptr;
    bool mIsOnline = false;
    const char* mGameName;
    bool mVoipOnly = false;
    bool mDeferHosting = false;
    PlatformType mPlatformType = PLATFORM_TYPE_DEFAULT;
    ConnectionMap mConnectionMap;
    GameNetworkAdapter::IdCb mNetworkCreatedCb;
    GameNetworkAdapter::ErrorCb mResetGameCb;
    ConnApiAdapter* mAdapter;
    MemoryGroupId mMemGroupId;
    // Refreshed by getClientHandle when the network uses TavvyCast.
    mutable ConnApiClientT mGameServerClient;
    // Demangling switched off for a TavvyCast network without peer voice.
    bool mDemangle = true;
    const ConnApiCalls* mCalls;

private:
    // The client at an event's index, or null beyond the list.
    const ConnApiClientT* clientAt(int32_t index) const;
    // A game attribute's port: 1 to 65535, or 0 for "tprt"; -1 when absent or refused.
    int32_t attributePort(const char* name, bool zeroAllowed) const;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

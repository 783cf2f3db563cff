// The game network adapter over the network library's connection manager:
// one game network per mesh, all sharing one UDP tunnel of 16 tunnels on
// the hub's game port; the voice module (one per process, counted); and a
// periodic check of the local headset reported in the hardware flags. It
// follows the login of local user 0: reaching AUTHENTICATED starts the
// shared services, falling below it tears every game network and the
// tunnel down without reports. Everything runs on the hub's idle thread.
//
// Create it after the hub and before the APIs that use it; destroy it after
// them. Destroying it leaves no state handler and no job behind.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/vexornetworkadapter/connapicalls.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"
#include "VexorSDK/vexornetworkadapter/network.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

struct ProtoTunnelRefT;

namespace Vexor {

class ConnApiVoipManager;
class NetworkAddress;
class XboxServerAddress;

namespace VexorNetworkAdapter {

class ConnApiAdapter : public GameNetworkAdapter, public VexorStateEventHandler {
public:
    // 0 none since login, 1 headset present, 2 no headset.
    enum HeadsetStatus : int32_t { HEADSET_UNKNOWN = 0, HEADSET_PRESENT = 1, HEADSET_ABSENT = 2 };
    enum : uint32_t { DEFAULT_HEADSET_CHECK_MS = 1000 };
    enum : int32_t { TUNNEL_COUNT = 16, VOIP_RELAY_PORT = 6000, VOIP_RELAY_CLIENTS = 128 };

    // `calls` (the library's by default) reaches every connection manager;
    // it outlives the adapter.
    ConnApiAdapter(VexorHub* hub, bool isDedicatedServerTavvyCast, bool unused,
                   const XboxServerAddress* xlspServerAddress, int32_t maxNumClients, bool enableDemangler,
                   MemoryGroupId memGroupId, int32_t maxPacketWidth, PlatformType platformType,
                   const ConnApiCalls& calls = ConnApiCalls::Library());
    ~ConnApiAdapter() override;
    // Before the hub is shut down while the adapter lives on (the hub's APIs
    // still use it until the shutdown): leaves the hub's state handlers and
    // scheduler and tears every network down; the hub is not touched again.
    void detachHub();

    void idle(uint32_t currentTime, uint32_t elapsedTime) override;
    void destroy(uint32_t userIndex) override;
    void initialize(int32_t gamePort, VexorHub* hub) override;
    const NetworkAddress& getLocalAddress() const override;
    const NetworkAddress& getXlspServerAddress() const override;
    bool isInitialized(const Mesh* mesh) const override;
    const char* getVersionInfo() const override;
    const void* getXnetNonce(const Mesh* mesh) const override;
    const void* getXnetSession(const Mesh* mesh) const override;
    GameNetworkError joinGame(const char* gameName, VexorHub* hub, const Mesh* mesh, int32_t gamePort,
                              const IdCb& created, bool voipOnly, bool connect) override;
    GameNetworkError hostGame(const char* gameName, VexorHub* hub, const Mesh* mesh, int32_t gamePort,
                              const IdCb& created, bool voipOnly, bool connect) override;
    void hostConnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) override;
    void peerConnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) override;
    void hostDisconnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) override;
    void peerDisconnectPlayer(uint32_t userIndex, const MeshEndpoint* endpoint, const IdCb& callback) override;
    void hostLeaveGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void peerLeaveGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void hostDestroyGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void peerDestroyGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void startGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void endGame(uint32_t userIndex, const Mesh* mesh, const MeshCb& callback) override;
    void replayGame(const Mesh* mesh, const ErrorCb& callback) override;
    void resetGame(const Mesh* mesh, const ErrorCb& callback) override;
    void migrateTopologyHost(uint32_t userIndex, const Mesh* mesh, const IdCb& callback) override;
    void migratePlatformHost(uint32_t userIndex, const Mesh* mesh, const IdCb& callback) override;
    void updateCapacity(const Mesh* mesh) override;

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorStateProvider::VexorState oldState,
                            VexorStateProvider::VexorState newState, VexorError error) override;

    ConnApiRefT* getConnApiRefT(const Mesh* mesh) const;
    const ConnApiClientT* getClientHandleForHost(const Mesh* mesh) const;
    const ConnApiClientT* getClientHandleForPlayer(const MeshEndpoint* endpoint) const;
    void setDefaultSessionTimeout(int32_t timeout) { mDefaultSessionTimeout = timeout; }
    int32_t getDefaultSessionTimeout() const { return mDefaultSessionTimeout; }
    bool isDedicatedServerTavvyCast() const { return mIsDedicatedServerTavvyCast; }
    bool GetFail() const { return mFail; }
    void disconnectVoipConnections();
    int32_t acquireConnApi(VexorHub*) { return 0; }
    int32_t releaseConnApi() { return 0; }
    Network* findNetwork(const Mesh* mesh) const;
    bool isExist(const Mesh* mesh) const;

    // For tests and tools: the shared tunnel, the voice manager, the last
    // headset state sent and the headset check's state.
    ProtoTunnelRefT* getProtoTunnel() const { return mProtoTunnel; }
    ConnApiVoipManager* getVoipManager() const { return mVoipManager; }
    int32_t getHeadsetStatus() const { return mHeadsetStatus; }
    bool isHeadsetCheckActive() const { return mHeadsetCheckActive; }
    // The pending headset check's job; JobId() when none was scheduled.
    JobId getHeadsetCheckJobId() const { return mHeadsetJobId; }
    uint32_t getNetworkCount() const { return uint32_t(mNetworkMap.size()); }
    static int32_t getActiveVoipCount() { return sActiveVoipCount; }

private:
    typedef vector_map<const Mesh*, Network*, qxstl::less<const Mesh*>> NetworkMap;

    GameNetworkError setupNetwork(const char* gameName, VexorHub* hub, const Mesh* mesh, int32_t gamePort,
                                  const IdCb& created, bool voipOnly, bool connect);
    Network* createNetwork(VexorHub* hub, const Mesh* mesh, const IdCb& created, const char* gameName,
                           int32_t gamePort);
    void connectToPlayer(const MeshEndpoint* endpoint, const IdCb& callback);
    void disconnectPlayer(const MeshEndpoint* endpoint);
    void destroyGameNetwork(const Mesh* mesh);
    void destroyGameNetwork(const Mesh* mesh, const MeshCb& callback);
    void deleteNetwork(Network* network);
    void deleteVoipManager();
    void destroy();
    void acquireResources();
    void releaseResources();
    void registerVoipLocalUser();
    void unregisterVoipLocalUser();
    void headsetCheck();
    void sendHardwareFlags(bool headsetPresent);

    VexorHub* mHub;
    ProtoTunnelRefT* mProtoTunnel = nullptr;
    ConnApiVoipManager* mVoipManager = nullptr;
    NetworkAddress* mLocalAddress;
    PlatformType mPlatformType;
    bool mEnableDemangler;
    bool mHasXlspServerAddress;
    XboxServerAddress* mXlspServerAddress = nullptr;
    int32_t mMaxNumClients;
    int32_t mHeadsetStatus = HEADSET_UNKNOWN;
    NetworkMap mNetworkMap;
    bool mIsDedicatedServerTavvyCast;
    bool mHeadsetCheckActive = false;
    MemoryGroupId mMemGroupId;
    int32_t mMaxPacketWidth;
    char mVoipLocalUserAddress[64];
    bool mVoipLocalUserRegistered = false;
    bool mResourcesAcquired = false;
    bool mFail = false;
    int32_t mDefaultSessionTimeout = 0;
    const ConnApiCalls* mCalls;
    JobId mHeadsetJobId;
    // Whether the state handler is registered with the hub.
    bool mStateHandlerRegistered = false;

    static int32_t sActiveVoipCount;
    static bool sOwnsVoip;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor

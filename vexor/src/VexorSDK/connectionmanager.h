// The connection manager: the one way to the online service. `connect`
// brings the network library up, asks the redirector (through the hub's
// service resolver) which server serves the configured service, opens the
// server connection, sends util preAuth (the server's client configuration)
// and a first ping, then keeps the connection alive with pings whenever it
// has been quiet for longer than the configured period. Every step is a
// connection state (INITIALIZED, NETWORK_INITIALIZE_TRANSITION,
// NETWORK_INITIALIZED, CONNECT_TRANSITION, CONNECTED); every failure ends in
// INITIALIZED with its error. A client that asked for a secure server
// refuses a redirector answer that is not secure.
//
// Everything runs on the thread that calls the hub's idle; every scheduled
// step and request callback is associated with the manager, so
// removeByAssociatedObject cancels them all.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/qosmanager.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"
#include "VexorSDK/vexorconnection.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class ComponentManager;
class VexorHub;
namespace Redirector {
class ServerAddress;
class ServerInstanceError;
class ServerInstanceInfo;
}  // namespace Redirector
namespace Util {
class FetchConfigResponse;
class PingResponse;
class PreAuthResponse;
class UtilComponent;
}  // namespace Util

namespace ConnectionManager {

class ConnectionManagerListener {
public:
    virtual void onQosPingSiteLatencyRetrieved() = 0;
    virtual ~ConnectionManagerListener() = default;
};

class ConnectionManager : public VexorStateProvider, public Idler {
public:
    // Receives the redirector's messages with the lookup's error; never the
    // outcome of the connection as a whole.
    typedef Functor2<VexorError, const TdfPrimitiveVector<TdfString<1025>>*> ConnectCb;

    enum { DEFAULT_PING_PERIOD_MS = 15000, MIN_PING_PERIOD_MS = 1000, SILENT_NETWORK_WAIT_MS = 2000 };

    // Allocated from the framework group; null when that fails.
    static ConnectionManager* create(VexorHub* hub);
    ConnectionManager(VexorHub* hub, MemoryGroupId memGroupId);
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Starts the way to CONNECTED; a no-op above CONNECT_TRANSITION.
    virtual void connect(const ConnectCb& connectCb, bool silent);
    // Above CONNECT_TRANSITION: CONNECT_TRANSITION now, INITIALIZED with
    // `error` on the next scheduler pass. Otherwise nothing.
    virtual void disconnect(VexorError error);
    virtual ComponentManager* getComponentManager(uint32_t userIndex);
    // The host text the connection was opened to.
    virtual const char* getServerAddress() const;
    // The server's clock: the latest ping's ServerTime carried forward by the
    // SDK clock. Not meaningful before CONNECTED.
    virtual uint32_t getServerTimeUtc() const;
    virtual uint32_t getServerTimeLocalTz() const { return getServerTimeUtc(); }
    virtual int64_t getTimeDifference() const { return 0; }
    // Lookups in the configuration of the last successful preAuth. The text
    // stays valid until the configuration is next replaced; the target is
    // untouched when the key is missing.
    virtual bool getServerConfigString(const char* key, const char** value) const;
    // The value's decimal reading: leading blanks and a sign, digits up to the
    // first other character (none: 0), saturated to the int32 range.
    virtual bool getServerConfigInt(const char* key, int32_t* value) const;
    void idle(uint32_t currentTime, uint32_t elapsedTime) override;
    virtual void resetRetriveUpnpFlag() { mUpnpStatusSent = false; }
    // QoS results and controls, forwarded to the QoS manager unchanged.
    virtual const Util::NetworkQosData& getNetworkQosData() const { return mQosManager.getNetworkQosData(); }
    virtual void setNetworkQosDataDebug(const Util::NetworkQosData& data) { mQosManager.setNetworkQosDataDebug(data); }
    virtual const InternetAddress& getExternalAddress() const { return mQosManager.getExternalAddress(); }
    virtual const NetworkAddress& getNetworkAddress() const { return mQosManager.getNetworkAddress(); }
    virtual bool refreshQosPingSiteLatency() { return mQosManager.refreshQosPingSiteLatency(); }
    virtual const PingSiteLatencyMap* getQosPingSitesLatency() const { return &mQosManager.getQosPingSitesLatency(); }
    virtual void setQosPingSiteLatencyDebug(const UpdatePingSiteLatencyRequest& request) {
        mQosManager.setQosPingSiteLatencyDebug(request);
    }
    // Sends the network information once a QoS pass has ended.
    virtual void triggerLatencyServerUpdate() { mQosManager.triggerLatencyServerUpdate(); }
    QosManager& getQosManager() { return mQosManager; }
    virtual const char* getServerVersion() const { return mServerVersion; }
    // True once the QoS pass of the connection ended, or at once without QoS.
    virtual bool initialQosPingSiteLatencyRetrieved() const;

    // setState with the state for every local user in turn, from index 0.
    void setStateHelper(VexorState state, VexorError error);
    VexorConnection* getConnection() { return &mConnection; }
    int32_t getPingPeriodMs() const { return mPingPeriodMs; }
    bool getServerSecure() const { return mServerSecure; }
    Dispatcher<ConnectionManagerListener, 8>& getDispatcher() { return mDispatcher; }

    // The network library's parameter text for `silent` by the hub's start-up
    // parameters; empty when it does not fit the 256-byte buffer.
    void generateConnectionParams(char* buffer, uint32_t size) const;
    // "$a1b2c3d4e5f6" as "a1:b2:c3:d4:e5:f6"; empty text stays empty.
    static void formatMacAddress(const char* netConnMac, char* out, uint32_t size);

private:
    void doRedirectorConnect();
    void onRedirectorResponse(VexorError error, const char* serviceName, const Redirector::ServerInstanceInfo* info,
                              const Redirector::ServerInstanceError* errorRecord);
    void doConnect(const Redirector::ServerAddress& address, bool secure);
    void makeVexorConnection(const char* host, uint16_t port, bool secure);
    void onVexorConnect(VexorError error);
    void onVexorDisconnect(VexorError error);
    void doDisconnect(VexorError error);
    void sendPreAuth();
    void onPreAuth(const Util::PreAuthResponse* reply, VexorError error, JobId id);
    void sendFirstPing();
    void onFirstPingResponse(const Util::PingResponse* reply, VexorError error, JobId id);
    void sendPing();
    void checkPing();
    void onPingResponse(const Util::PingResponse* reply, VexorError error, JobId id);
    void scheduleDisconnect(VexorError error);
    void retrieveUpnpStatus();
    void internalQosPingSiteLatencyRetrievedCb();

    VexorHub* mHub;
    MemoryGroupId mMemGroupId;
    VexorConnection mConnection;
    int32_t mPingPeriodMs = DEFAULT_PING_PERIOD_MS;
    uint32_t mNetworkWaitMs = 0;
    bool mSilent = false;
    ConnectCb mConnectCb;
    uint32_t mServerTime = 0;
    uint32_t mServerTimeReceivedMs = 0;
    Util::UtilComponent* mUtilComponent = nullptr;
    bool mUpnpStatusSent = false;
    bool mNetworkStarted = false;
    bool mServerSecure = false;
    // Owned; allocated in mMemGroupId.
    Util::FetchConfigResponse* mServerConfig = nullptr;
    char mServerVersion[512] = {};
    Dispatcher<ConnectionManagerListener, 8> mDispatcher;
    QosManager mQosManager;
};

}  // namespace ConnectionManager
}  // namespace Vexor

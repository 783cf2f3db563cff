// The QoS manager of the connection manager: measures the latency to every
// ping site the server named (all requests at once), then one bandwidth
// request (which also yields the NAT type and the external address), and
// keeps it all in one NetworkInfo record that it reports to the server with
// user-sessions updateNetworkInfo once a pass has ended and the login flow
// has asked for it. A site that could not be measured reads 0xFFF0FFF.
//
// The QoS module's callbacks come from NetConnIdle, which the connection
// manager runs at the start of its idle; the module is released by a job on
// the next scheduler pass, never from inside its own callback, and a pass
// started before that job ran withdraws it.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/internetaddress.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include <cstdint>

struct QosApiRefT;
struct QosApiCBInfoT;
enum QosApiCBTypeE : int32_t;

namespace Vexor {

class NetworkAddress;
class NetworkInfo;
class QosConfigInfo;
class QosPingSiteInfo;
class UpdatePingSiteLatencyRequest;
class VexorHub;
namespace Util {
class NetworkQosData;
}

namespace ConnectionManager {

typedef TdfPrimitiveMap<TdfString<65>, int32_t, false, false, TdfStringCompareIgnoreCase> PingSiteLatencyMap;

class QosManager {
public:
    enum : int32_t { LATENCY_UNKNOWN = 0xFFF0FFF };
    enum RequestType { REQUEST_BANDWIDTH = 0, REQUEST_LATENCY = 1 };

    QosManager(VexorHub& hub, MemoryGroupId memGroupId);
    virtual ~QosManager();
    QosManager(const QosManager&) = delete;
    QosManager& operator=(const QosManager&) = delete;

    // Takes the settings and the callback, marks every configured site
    // unknown and starts the first pass.
    void initialize(const QosConfigInfo& settings, const Functor& completeCb);
    // Polls the UPnP port mapping until its external port is known.
    void idle();
    // A new latency pass; false when no request could be issued.
    bool refreshQosPingSiteLatency();
    void triggerLatencyServerUpdate();
    void setNetworkQosDataDebug(const Util::NetworkQosData& data);
    void setQosPingSiteLatencyDebug(const UpdatePingSiteLatencyRequest& request);
    virtual const Util::NetworkQosData& getNetworkQosData() const;
    virtual const InternetAddress& getExternalAddress() const { return mExternalAddress; }
    virtual const NetworkAddress& getNetworkAddress() const;
    const NetworkInfo& getNetworkInfo() const { return *mNetworkInfo; }
    // Ping-site alias to latency, in alias order (without regard to case).
    const PingSiteLatencyMap& getQosPingSitesLatency() const;
    bool initialPingSiteLatencyRetrieved() const { return mInitialPingSiteLatencyRetrieved; }
    bool isQosProcessFinished() const { return mQosProcessFinished; }

private:
    struct PendingRequest {
        uint32_t requestId;
        char alias[65];
    };
    enum { MAX_PENDING = 64 };

    static void qosApiCb(QosApiRefT* ref, QosApiCBInfoT* info, QosApiCBTypeE type, void* userData);
    void qosApiNatCb(const QosApiCBInfoT* info);
    void qosApiStatusCb(const QosApiCBInfoT* info);
    void createQosApi();
    void destroyQosApi();
    bool startQosProcess(const char* alias, const QosPingSiteInfo* site, RequestType type);
    void setDefaultValueForQos(RequestType type, const char* alias);
    void startBandwidthRequest(bool tiesToLater);
    void finishQosProcess();
    void updateServerPingSiteLatency();
    void initLocalAddress();
    void setLatency(const char* alias, int32_t latency);
    // The alias of a latency request in flight, or null.
    const char* pendingAlias(uint32_t requestId) const;
    void removePending(uint32_t requestId);

    VexorHub& mHub;
    MemoryGroupId mMemGroupId;
    bool mInitialized = false;
    QosApiRefT* mQosApiRef = nullptr;
    NetworkInfo* mNetworkInfo = nullptr;
    InternetAddress mExternalAddress;
    uint16_t mUpnpExternalPort = 0;
    bool mLatencyServerUpdateTriggered = false;
    bool mQosProcessFinished = false;
    bool mInitialPingSiteLatencyRetrieved = false;
    QosConfigInfo* mQosConfigInfo = nullptr;
    PendingRequest mPending[MAX_PENDING];
    uint32_t mPendingCount = 0;
    Functor mQosCompleteCb;
};

}  // namespace ConnectionManager
}  // namespace Vexor

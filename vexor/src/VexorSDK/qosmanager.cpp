#include "VexorSDK/qosmanager.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "networkaddress.h"
#include "qosdatatypes.h"
#include "usersessions.h"

#include <TavvySDK/misc/qosapi.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvymem.h>

#include <cstring>

namespace Vexor {
namespace ConnectionManager {

namespace {

const int32_t kBestLatencyStart = 0xFFF1000;
const uint32_t kUpdateTimeoutMs = 10000;

template <typename T>
T* newRecord(const char* name, MemoryGroupId group) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(group), name, allocationFlags(group))
        T(group);
}

Util::NatType natTypeOf(int32_t moduleValue) {
    switch (moduleValue) {
    case 1:
        return Util::NAT_TYPE_OPEN;
    case 2:
        return Util::NAT_TYPE_MODERATE;
    case 3:
        return Util::NAT_TYPE_STRICT_SEQUENTIAL;
    case 4:
        return Util::NAT_TYPE_STRICT;
    default:
        return Util::NAT_TYPE_UNKNOWN;
    }
}

UserSessions* userSessionsOfUserZero(VexorHub& hub) {
    ComponentManager* components = hub.getComponentManager(0);
    return components ? static_cast<UserSessions*>(components->getUserSessions()) : nullptr;
}

}  // namespace

QosManager::QosManager(VexorHub& hub, MemoryGroupId memGroupId)
    : mHub(hub),
      mMemGroupId(memGroupId),
      mNetworkInfo(newRecord<NetworkInfo>("QosManager::mNetworkInfo", memGroupId)),
      mQosConfigInfo(newRecord<QosConfigInfo>("QosManager::mQosConfigInfo", memGroupId)) {}

QosManager::~QosManager() {
    destroyQosApi();
    mHub.getScheduler()->removeByAssociatedObject(this);
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    if (mNetworkInfo != nullptr)
        QX::Allocator::detail::DeleteObject(allocator, mNetworkInfo);
    if (mQosConfigInfo != nullptr)
        QX::Allocator::detail::DeleteObject(allocator, mQosConfigInfo);
}

const Util::NetworkQosData& QosManager::getNetworkQosData() const { return mNetworkInfo->getQosData(); }
const NetworkAddress& QosManager::getNetworkAddress() const { return mNetworkInfo->getAddress(); }
const PingSiteLatencyMap& QosManager::getQosPingSitesLatency() const {
    return mNetworkInfo->getPingSiteLatencyByAliasMap();
}

void QosManager::setLatency(const char* alias, int32_t latency) {
    mNetworkInfo->getPingSiteLatencyByAliasMap()[TdfString<65>(alias, mMemGroupId)] = latency;
}

const char* QosManager::pendingAlias(uint32_t requestId) const {
    for (uint32_t i = 0; i < mPendingCount; ++i)
        if (mPending[i].requestId == requestId)
            return mPending[i].alias;
    return nullptr;
}

void QosManager::removePending(uint32_t requestId) {
    for (uint32_t i = 0; i < mPendingCount; ++i) {
        if (mPending[i].requestId == requestId) {
            mPending[i] = mPending[--mPendingCount];
            return;
        }
    }
}

void QosManager::initialize(const QosConfigInfo& settings, const Functor& completeCb) {
    settings.copyInto(*mQosConfigInfo, false);
    mInitialPingSiteLatencyRetrieved = false;
    mQosCompleteCb = completeCb;
    initLocalAddress();
    mUpnpExternalPort = 0;
    for (const auto& site : mQosConfigInfo->getPingSiteInfoByAliasMap())
        setLatency(site.first.c_str(), LATENCY_UNKNOWN);
    createQosApi();
    if (!refreshQosPingSiteLatency())
        finishQosProcess();
    mInitialized = true;
}

bool QosManager::refreshQosPingSiteLatency() {
    if (mQosConfigInfo->getPingSiteInfoByAliasMap().empty())
        return false;
    // A pass that starts before the previous one's release ran keeps the module.
    mHub.getScheduler()->removeByAssociatedObject(this);
    createQosApi();
    bool issued = false;
    for (const auto& site : mQosConfigInfo->getPingSiteInfoByAliasMap())
        issued = startQosProcess(site.first.c_str(), site.second, REQUEST_LATENCY) || issued;
    mQosProcessFinished = false;
    return issued;
}

void QosManager::createQosApi() {
    if (mQosApiRef != nullptr)
        return;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(MEM_GROUP_FRAMEWORK));
    mQosApiRef = QosApiCreate(&QosManager::qosApiCb, this, 0);
    TavvyMemGroupLeave();
    if (mQosApiRef != nullptr)
        QosApiControl(mQosApiRef, TavvyFourCC("lprt"), VexorHub::InitParameters::GamePort, nullptr);
}

void QosManager::destroyQosApi() {
    if (mQosApiRef == nullptr)
        return;
    QosApiDestroy(mQosApiRef);
    mQosApiRef = nullptr;
}

void QosManager::setDefaultValueForQos(RequestType type, const char* alias) {
    if (type == REQUEST_BANDWIDTH) {
        mNetworkInfo->getQosData().setUpstreamBitsPerSecond(0);
        mNetworkInfo->getQosData().setDownstreamBitsPerSecond(0);
        mNetworkInfo->getQosData().setNatType(Util::NAT_TYPE_UNKNOWN);
    } else if (type == REQUEST_LATENCY && alias != nullptr) {
        setLatency(alias, LATENCY_UNKNOWN);
    }
}

bool QosManager::startQosProcess(const char* alias, const QosPingSiteInfo* site, RequestType type) {
    if (site == nullptr || (type == REQUEST_LATENCY && (alias == nullptr || alias[0] == 0)))
        return false;
    if (mQosApiRef == nullptr || site->getAddress()[0] == 0 ||
        (type == REQUEST_LATENCY && mPendingCount == MAX_PENDING)) {
        setDefaultValueForQos(type, alias);
        return false;
    }
    QosApiControl(mQosApiRef, TavvyFourCC("sprt"), site->getPort(), nullptr);
    uint32_t requestId =
        QosApiServiceRequest2(mQosApiRef, site->getAddress(), VexorHub::InitParameters::GamePort, 0,
                              mQosConfigInfo->getNumLatencyProbes(), 0, type == REQUEST_LATENCY ? 1u : 0u);
    int32_t boundPort = QosApiStatus(mQosApiRef, TavvyFourCC("clpt"), 0, nullptr, 0);
    if (boundPort > 0 && boundPort <= 0xFFFF)
        VexorHub::InitParameters::GamePort = static_cast<uint16_t>(boundPort);
    if (requestId == 0) {
        setDefaultValueForQos(type, alias);
        return false;
    }
    if (type == REQUEST_LATENCY) {
        mPending[mPendingCount].requestId = requestId;
        vexor_strnzcpy(mPending[mPendingCount].alias, alias, sizeof(mPending[mPendingCount].alias));
        ++mPendingCount;
    }
    return true;
}

void QosManager::qosApiCb(QosApiRefT*, QosApiCBInfoT* info, QosApiCBTypeE type, void* userData) {
    QosManager* self = static_cast<QosManager*>(userData);
    if (self == nullptr || info == nullptr)
        return;
    if (type == QOSAPI_CBTYPE_NATTYPE)
        self->qosApiNatCb(info);
    else if (type == QOSAPI_CBTYPE_STATUS)
        self->qosApiStatusCb(info);
}

void QosManager::qosApiNatCb(const QosApiCBInfoT* info) {
    mNetworkInfo->getQosData().setNatType(natTypeOf(info->iNatType));
}

void QosManager::qosApiStatusCb(const QosApiCBInfoT* info) {
    const QosApiRequestInfoT* request = info->pRequestInfo;
    if (request == nullptr)
        return;
    const char* alias = pendingAlias(request->uRequestId);
    if (alias == nullptr && mQosApiRef != nullptr) {
        uint8_t address[16] = {};
        QosApiStatus(mQosApiRef, TavvyFourCC("extn"), static_cast<int32_t>(request->uRequestId), address,
                     sizeof(address));
        uint32_t rawIp;
        uint16_t rawPort;
        std::memcpy(&rawPort, address + 2, sizeof(rawPort));
        std::memcpy(&rawIp, address + 4, sizeof(rawIp));
        uint32_t ip = (uint32_t(address[4]) << 24) | (uint32_t(address[5]) << 16) | (uint32_t(address[6]) << 8) |
                      uint32_t(address[7]);
        uint16_t port = static_cast<uint16_t>((address[2] << 8) | address[3]);
        Debug::Logf("[qosApiStatusCb] QosApiStatus external IP(raw:%x,internal:%x) Port(raw:%x,internal:%d:0x%x)\n",
                    rawIp, ip, rawPort, port, port);
        mExternalAddress.setIpAndPort(ip, port);
        if (IpPairAddress* pair = mNetworkInfo->getAddress().getIpPairAddress()) {
            pair->getExternalAddress().setIp(ip);
            pair->getExternalAddress().setPort(mUpnpExternalPort != 0 ? mUpnpExternalPort : port);
        }
    }
    if ((info->uNewStatus & (QOSAPI_STATFL_TIMEDOUT | QOSAPI_STATFL_FAILED)) != 0) {
        if (alias == nullptr) {
            setDefaultValueForQos(REQUEST_BANDWIDTH, nullptr);
            finishQosProcess();
            return;
        }
        setLatency(alias, LATENCY_UNKNOWN);
        removePending(request->uRequestId);
        if (mPendingCount == 0)
            startBandwidthRequest(true);
        return;
    }
    if ((info->uNewStatus & QOSAPI_STATFL_COMPLETE) == 0)
        return;
    if (alias != nullptr) {
        if (request->uMedianLatency != 0)
            setLatency(alias, static_cast<int32_t>(request->uMedianLatency));
        removePending(request->uRequestId);
        if (mPendingCount == 0 && !mQosProcessFinished)
            startBandwidthRequest(false);
        return;
    }
    mNetworkInfo->getQosData().setUpstreamBitsPerSecond(request->uUpBitsPerSec);
    mNetworkInfo->getQosData().setDownstreamBitsPerSecond(static_cast<uint32_t>(request->uDownBitsPerSec));
    finishQosProcess();
}

void QosManager::startBandwidthRequest(bool tiesToLater) {
    const QosPingSiteInfo* best = nullptr;
    int32_t bestLatency = kBestLatencyStart;
    bool found = false;
    const QosPingSiteInfo& bandwidth = mQosConfigInfo->getBandwidthPingSiteInfo();
    const auto& latencies = mNetworkInfo->getPingSiteLatencyByAliasMap();
    for (const auto& site : mQosConfigInfo->getPingSiteInfoByAliasMap()) {
        auto latency = latencies.find(site.first);
        int32_t value = latency != latencies.end() ? latency->second : LATENCY_UNKNOWN;
        if (value < bestLatency || (tiesToLater && value == bestLatency)) {
            best = site.second;
            bestLatency = value;
        }
        if (site.second->getPort() == bandwidth.getPort() &&
            std::strcmp(site.second->getAddress(), bandwidth.getAddress()) == 0)
            found = true;
    }
    if (!found)
        best = &bandwidth;
    if (best != nullptr)
        Debug::Logf("[qosmanager] Using %s:%d for bandwidth site info\n", best->getAddress(),
                    static_cast<int>(best->getPort()));
    else
        Debug::Logf("[qosmanager] WARNING: bandwidth site info invalid\n");
    if (!startQosProcess("", best, REQUEST_BANDWIDTH))
        finishQosProcess();
}

void QosManager::finishQosProcess() {
    mHub.getScheduler()->scheduleMethod(this, &QosManager::destroyQosApi, this);
    mQosProcessFinished = true;
    mInitialPingSiteLatencyRetrieved = true;
    updateServerPingSiteLatency();
    mQosCompleteCb();
}

void QosManager::updateServerPingSiteLatency() {
    if (mQosConfigInfo->getPingSiteInfoByAliasMap().empty() || !mLatencyServerUpdateTriggered || !mQosProcessFinished)
        return;
    if (UserSessions* sessions = userSessionsOfUserZero(mHub))
        sessions->updateNetworkInfo(*mNetworkInfo, UserSessions::UpdateNetworkInfoCb(), JobId(), kUpdateTimeoutMs);
}

void QosManager::triggerLatencyServerUpdate() {
    mLatencyServerUpdateTriggered = true;
    initLocalAddress();
    updateServerPingSiteLatency();
}

void QosManager::idle() {
    if (!mInitialized || mUpnpExternalPort != 0)
        return;
    int32_t port = VexorHub::getNetworkHooks().status(TavvyFourCC("upnp"), 0, nullptr, 0);
    if (port == -1)
        port = 0;
    mUpnpExternalPort = static_cast<uint16_t>(port & 0xFFFF);
    if (mUpnpExternalPort == 0)
        return;
    Debug::Logf("upnp port map added; external port=%d\n", static_cast<int>(mUpnpExternalPort));
    if (IpPairAddress* pair = mNetworkInfo->getAddress().getIpPairAddress())
        pair->getExternalAddress().setPort(mUpnpExternalPort);
    updateServerPingSiteLatency();
}

void QosManager::initLocalAddress() {
    IpPairAddress pair(MEM_GROUP_FRAMEWORK_TEMP);
    uint32_t internal = static_cast<uint32_t>(VexorHub::getNetworkHooks().status(TavvyFourCC("addr"), 0, nullptr, 0));
    pair.getInternalAddress().setIp(internal);
    pair.getInternalAddress().setPort(VexorHub::InitParameters::GamePort);
    if (mExternalAddress.isValid()) {
        pair.getExternalAddress().setIp(mExternalAddress.getIp());
        pair.getExternalAddress().setPort(mUpnpExternalPort != 0 ? mUpnpExternalPort : mExternalAddress.getPort());
    } else {
        Debug::Logf("[qosmanager] WARNING: external address 0.0.0.0\n");
    }
    mNetworkInfo->getAddress().setIpPairAddress(pair);
    Debug::Logf("[qosmanager] Set local internal ip(%x) address\n", internal);
}

void QosManager::setNetworkQosDataDebug(const Util::NetworkQosData& data) {
    UserSessions* sessions = userSessionsOfUserZero(mHub);
    if (sessions == nullptr)
        return;
    data.copyInto(mNetworkInfo->getQosData(), false);
    sessions->updateNetworkInfo(*mNetworkInfo, UserSessions::UpdateNetworkInfoCb(), JobId(), kUpdateTimeoutMs);
}

void QosManager::setQosPingSiteLatencyDebug(const UpdatePingSiteLatencyRequest& request) {
    UserSessions* sessions = userSessionsOfUserZero(mHub);
    if (sessions == nullptr)
        return;
    mNetworkInfo->getPingSiteLatencyByAliasMap() = request.getPingSiteLatencyByAliasMap();
    sessions->updateNetworkInfo(*mNetworkInfo, UserSessions::UpdateNetworkInfoCb(), JobId(), kUpdateTimeoutMs);
}

}  // namespace ConnectionManager
}  // namespace Vexor

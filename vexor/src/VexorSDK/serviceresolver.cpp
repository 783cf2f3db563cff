/*
 * Runs service lookups one at a time over a connection to the redirector. resolveService puts a
 * request in mScheduled and schedules its start; startServiceRequest moves it to mRequests, whose
 * front is the lookup in progress. The reply, or a failure on the way, goes to the caller through
 * answerFirst. After a reply the connection is dropped, and opened again if requests still wait.
 * Requests belong to the resolver and are freed once answered or when it is destroyed.
 */
#include "VexorSDK/serviceresolver.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "redirector.h"

#include <new>

namespace Vexor {

// setRedirectorHost uses the environment value as the index, so the entries must stand in the
// order of the values 0 to 3. Hosts start as null and have to be set before a lookup, unless the
// start-up parameters override the address.
RedirectorEntry sRedirectorsByEnvironment[5] = {
    {ENVIRONMENT_SDEV, nullptr}, {ENVIRONMENT_STEST, nullptr}, {ENVIRONMENT_SCERT, nullptr},
    {ENVIRONMENT_PROD, nullptr}, {0, nullptr},
};

namespace {

// Redirector hosts set per environment; the table points into these.
char sRedirectorHosts[4][256];

const char* const kSdkBuildDate = "Dec 20 2010";
const char* const kSdkBuildTime = "15:06:48";

}  // namespace

// Stops at ENVIRONMENT_PROD, so the closing null entry is never written.
void ServiceResolver::setRedirectorHost(uint32_t environment, const char* host) {
    if (environment > ENVIRONMENT_PROD)
        return;
    if (host == nullptr || host[0] == 0) {
        sRedirectorsByEnvironment[environment].host = nullptr;
        return;
    }
    // Copied into static storage, so the table does not depend on the caller's string; the buffer
    // holds 256 bytes.
    vexor_strnzcpy(sRedirectorHosts[environment], host, sizeof(sRedirectorHosts[environment]));
    sRedirectorsByEnvironment[environment].host = sRedirectorHosts[environment];
}

ServiceResolver* ServiceResolver::createResolver(VexorHub* hub) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "ServiceResolver", allocationFlags(MEM_GROUP_FRAMEWORK)) ServiceResolver(hub, MEM_GROUP_FRAMEWORK);
}

ServiceResolver::ServiceResolver(VexorHub* hub, MemoryGroupId memGroupId)
    : mHub(hub), mConnection(*hub, 4096, 8192, 2048, 0), mMemGroupId(memGroupId) {
    // sendRequestToRedirector later fetches this component from the same manager.
    Redirector::RedirectorComponent::createComponent(mConnection.getComponentManager(0));
}

ServiceResolver::~ServiceResolver() {
    // The jobs go first: a start that ran after the requests are freed would use freed memory.
    mHub->getScheduler()->removeByAssociatedObject(this);
    while (Request* request = mRequests.pop_front())
        freeRequest(request);
    while (Request* request = mScheduled.pop_front())
        freeRequest(request);
}

void ServiceResolver::freeRequest(Request* request) {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), request);
}

// Only queues the lookup. Names are checked in startServiceRequest, so a null or empty name is
// also reported through the callback. A default job id means the request could not be allocated,
// and no callback follows.
JobId ServiceResolver::resolveService(const char* serviceName, const ResolveCb& callback) {
    Request* request = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                            "ServiceResolver::Request", allocationFlags(mMemGroupId)) Request();
    if (request == nullptr)
        return JobId();
    vexor_strnzcpy(request->serviceName, serviceName ? serviceName : "", sizeof(request->serviceName));
    request->callback = callback;
    // Held here until its job runs, because the job has only a plain pointer to it and does not
    // free it.
    mScheduled.push_back(request);
    request->jobId = mHub->getScheduler()->scheduleMethod(this, &ServiceResolver::startServiceRequest, request, this);
    return request->jobId;
}

void ServiceResolver::startServiceRequest(Request* request) {
    mScheduled.remove(request);
    if (request->serviceName[0] == 0) {
        request->callback(SDK_ERR_NO_SERVICE_NAME_PROVIDED, nullptr, nullptr, nullptr);
        freeRequest(request);
        return;
    }
    if (mHub->getUserState(0) <= VexorStateProvider::NETWORK_INITIALIZE_TRANSITION) {
        request->callback(SDK_ERR_INVALID_STATE, request->serviceName, nullptr, nullptr);
        freeRequest(request);
        return;
    }
    // Taken before the push: an empty queue means no lookup is in progress, so this one may send
    // at once on an open connection.
    bool wasEmpty = mRequests.empty();
    mRequests.push_back(request);
    switch (mConnection.getConnectionState()) {
    case VexorConnection::STATE_DISCONNECTED:
        makeConnection();
        break;
    case VexorConnection::STATE_CONNECTED:
        if (wasEmpty)
            sendRequestToRedirector();
        break;
    // While a connection is being made nothing is needed, as onVexorConnect sends for the front of
    // the queue.
    default:
        break;
    }
}

void ServiceResolver::makeConnection() {
    const VexorHub::InitParameters& params = mHub->getInitParams();
    const char* host = nullptr;
    uint16_t port = REDIRECTOR_PORT;
    if (params.RedirectorAddressOverride[0] != 0) {
        host = params.RedirectorAddressOverride;
        // The port override counts only together with an address override.
        if (params.RedirectorPortOverride != 0)
            port = params.RedirectorPortOverride;
    } else {
        // Every environment's entry is looked at: an unset host is no end of the table.
        for (uint32_t i = 0; i < 4 && host == nullptr; ++i)
            if (sRedirectorsByEnvironment[i].environment == params.Environment)
                host = sRedirectorsByEnvironment[i].host;
    }
    if (host == nullptr) {
        // No redirector is configured for this environment: the waiting
        // lookups end here rather than wait for ever.
        Debug::Logf("ServiceResolver: no redirector host for environment %s.\n",
                    EnvironmentTypeToString(params.Environment));
        // Ends even if a callback asks for another lookup, since resolveService adds to mScheduled
        // and not to mRequests.
        while (!mRequests.empty())
            answerFirst(SDK_ERR_CONN_FAILED, nullptr, nullptr);
        return;
    }
    mConnection.connect(host, port, false, VexorConnection::ConnectionFunctor(this, &ServiceResolver::onVexorConnect),
                        VexorConnection::ConnectionFunctor(this, &ServiceResolver::onVexorDisconnect));
}

void ServiceResolver::onVexorConnect(VexorError error) {
    if (mRequests.empty()) {
        mHub->getScheduler()->scheduleMethod(this, &ServiceResolver::doDisconnect, this);
        return;
    }
    if (error != ERR_OK) {
        answerFirst(error, nullptr, nullptr);
        // Scheduled, so the connection is not torn down from inside its own callback.
        mHub->getScheduler()->scheduleMethod(this, &ServiceResolver::doDisconnect, this);
        return;
    }
    sendRequestToRedirector();
}

// Builds the query for the front request, which stays in the queue until answerFirst takes it off
// with the reply or the failure.
void ServiceResolver::sendRequestToRedirector() {
    Request* first = mRequests.front();
    if (first == nullptr)
        return;
    const VexorHub::InitParameters& params = mHub->getInitParams();
    Redirector::ServerInstanceRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setName(first->serviceName);
    // Indexed by the environment value, so the order must match the constants 0 to 3.
    static const char* const kEnvironments[] = {Redirector::ENVIRONMENT_SDEV, Redirector::ENVIRONMENT_STEST,
                                                Redirector::ENVIRONMENT_SCERT, Redirector::ENVIRONMENT_PROD};
    if (params.Environment <= ENVIRONMENT_PROD)
        request.setEnvironment(kEnvironments[params.Environment]);
    request.setPlatform("iPhone");
    request.setConnectionProfile(params.Secure ? Redirector::CONNECTIONPROFILE_STANDARD_CLIENT_SECURE
                                               : Redirector::CONNECTIONPROFILE_STANDARD_CLIENT);
    request.setClientName(params.ClientName);
    request.setClientVersion(params.ClientVersion);
    request.setClientSkuId(params.ClientSkuId);
    request.setClientLocale(params.Locale);
    request.setVexorSDKVersion(VexorHub::SDK_VERSION);
    char buildDate[64];
    vexor_snzprintf(buildDate, sizeof(buildDate), "%s %s", kSdkBuildDate, kSdkBuildTime);
    request.setVexorSDKBuildDate(buildDate);
    char tavvyVersion[32];
    vexor_snzprintf(tavvyVersion, sizeof(tavvyVersion), "%d.%d.%d.%d", 7, 7, 0, 0);
    request.setTavvySDKVersion(tavvyVersion);
    ComponentManager* components = mConnection.getComponentManager(0);
    auto* redirector =
        components ? static_cast<Redirector::RedirectorComponent*>(components->getRedirectorComponent()) : nullptr;
    if (redirector == nullptr) {
        answerFirst(SDK_ERR_RPC_SEND_FAILED, nullptr, nullptr);
        mHub->getScheduler()->scheduleMethod(this, &ServiceResolver::doDisconnect, this);
        return;
    }
    // Passes on the id that resolveService gave out, so the caller's id goes on naming the lookup
    // while the reply is awaited.
    redirector->getServerInstance(
        request, Redirector::RedirectorComponent::GetServerInstanceCb(this, &ServiceResolver::onGetServerInstance),
        first->jobId, REQUEST_TIMEOUT_MS);
}

void ServiceResolver::onGetServerInstance(const Redirector::ServerInstanceInfo* info,
                                          const Redirector::ServerInstanceError* errorRecord, VexorError error,
                                          JobId) {
    // The lookup may already have been answered, for example by onVexorDisconnect, which can leave
    // no request for this reply.
    if (mRequests.empty())
        return;
    if (error != ERR_OK)
        answerFirst(error, nullptr, errorRecord);
    else
        answerFirst(ERR_OK, info, nullptr);
    mHub->getScheduler()->scheduleMethod(this, &ServiceResolver::doDisconnect, this);
}

// Ends the finished lookup's connection, then connects again if another request is waiting.
void ServiceResolver::doDisconnect() {
    mConnection.disconnect();
    if (!mRequests.empty())
        makeConnection();
}

// A lost connection fails only the front request with its error; the others get a new connection.
void ServiceResolver::onVexorDisconnect(VexorError error) {
    if (mRequests.empty())
        return;
    answerFirst(error, nullptr, nullptr);
    makeConnection();
}

void ServiceResolver::answerFirst(VexorError error, const Redirector::ServerInstanceInfo* info,
                                  const Redirector::ServerInstanceError* errorRecord) {
    Request* first = mRequests.pop_front();
    if (first == nullptr)
        return;
    // Off the queue before the call: a lookup made from inside the callback queues behind the others.
    first->callback(error, first->serviceName, info, errorRecord);
    freeRequest(first);
}

}  // namespace Vexor

#include "VexorSDK/connectionmanager.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/internetaddress.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "redirector.h"
#include "utilcomponent.h"

namespace Vexor {
namespace ConnectionManager {

ConnectionManager* ConnectionManager::create(VexorHub* hub) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "ConnectionManager", allocationFlags(MEM_GROUP_FRAMEWORK)) ConnectionManager(hub);
}

ConnectionManager::ConnectionManager(VexorHub* hub)
    : mHub(hub),
      mConnection(*hub, hub->getInitParams().DefaultIncomingPacketSize, hub->getInitParams().MaxIncomingPacketSize,
                  hub->getInitParams().OutgoingBufferSize, hub->getInitParams().OverflowOutgoingBufferSize) {
    mHub->addIdler(this);
}

ConnectionManager::~ConnectionManager() {
    mHub->getScheduler()->removeByAssociatedObject(this);
    mConnection.disconnect();
    mHub->removeIdler(this);
}

ComponentManager* ConnectionManager::getComponentManager(uint32_t userIndex) {
    return mConnection.getComponentManager(userIndex);
}

void ConnectionManager::setStateHelper(VexorState state, VexorError error) {
    for (uint32_t user = 0; user < mHub->getNumUsers(); ++user)
        setState(state, user, error);
}

bool ConnectionManager::connect() {
    ServiceResolver* resolver = mHub->getServiceResolver();
    if (mBusy || resolver == nullptr || mConnection.getConnectionState() != VexorConnection::STATE_DISCONNECTED)
        return false;
    mBusy = true;
    // The network library was found started at initialisation.
    if (getState() < NETWORK_INITIALIZED)
        setStateHelper(NETWORK_INITIALIZED, ERR_OK);
    setStateHelper(CONNECT_TRANSITION, ERR_OK);
    resolver->resolveService(mHub->getInitParams().ServiceName,
                             ServiceResolver::ResolveCb(this, &ConnectionManager::onResolved));
    return true;
}

void ConnectionManager::disconnect() {
    mConnection.disconnect();
    mBusy = false;
    setStateHelper(NETWORK_INITIALIZED, ERR_OK);
}

void ConnectionManager::onResolved(VexorError error, const char*, const Redirector::ServerInstanceInfo* info,
                                   const Redirector::ServerInstanceError*) {
    const Redirector::IpAddress* address = info ? info->getAddress().getIpAddress() : nullptr;
    if (error == ERR_OK && address == nullptr)
        error = SDK_ERR_CONN_FAILED;
    bool secure = info != nullptr && info->getSecure() != 0;
    if (error == ERR_OK && mHub->getInitParams().Secure && !secure) {
        // The redirector is reached in plain text: a client that asked for a
        // secure server does not let its answer turn security off.
        Debug::Logf("ConnectionManager: refusing the insecure server instance offered to a secure client.\n");
        error = SDK_ERR_CONN_FAILED;
    }
    if (error != ERR_OK) {
        mBusy = false;
        setStateHelper(NETWORK_INITIALIZED, error);
        return;
    }
    if (address->getHostname()[0] != 0) {
        vexor_strnzcpy(mServerHost, address->getHostname(), sizeof(mServerHost));
    } else {
        InternetAddress ip(address->getIp(), address->getPort());
        ip.asString(mServerHost, sizeof(mServerHost));
    }
    mServerPort = address->getPort();
    mServerSecure = secure;
    mConnection.connect(mServerHost, mServerPort, secure,
                        VexorConnection::ConnectionFunctor(this, &ConnectionManager::onConnected),
                        VexorConnection::ConnectionFunctor(this, &ConnectionManager::onDisconnected));
}

namespace {

const char* const kPreAuthBuildDate = "Dec 20 2010";
const char* const kPreAuthBuildTime = "15:07:55";

}  // namespace

Util::UtilComponent* ConnectionManager::getUtil() {
    ComponentManager* components = mConnection.getComponentManager(0);
    return components ? static_cast<Util::UtilComponent*>(components->getUtilComponent()) : nullptr;
}

void ConnectionManager::onConnected(VexorError error) {
    Util::UtilComponent* util = getUtil();
    if (error == ERR_OK && util == nullptr)
        error = SDK_ERR_RPC_SEND_FAILED;
    if (error != ERR_OK) {
        failBootstrap(error);
        return;
    }
    const VexorHub::InitParameters& params = mHub->getInitParams();
    Util::PreAuthRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getClientData().setLocale(mHub->getLocale());
    request.getClientData().setClientType(static_cast<ClientType>(params.ClientType));
    ClientInfo& info = request.getClientInfo();
    info.setPlatform("iPhone");
    info.setClientName(params.ClientName);
    info.setClientVersion(params.ClientVersion);
    info.setClientSkuId(params.ClientSkuId);
    info.setClientLocale(params.Locale);
    static const char* const kEnvironments[] = {Redirector::ENVIRONMENT_SDEV, Redirector::ENVIRONMENT_STEST,
                                                Redirector::ENVIRONMENT_SCERT, Redirector::ENVIRONMENT_PROD};
    if (params.Environment <= ENVIRONMENT_PROD)
        info.setEnvironment(kEnvironments[params.Environment]);
    info.setVexorSDKVersion(VexorHub::SDK_VERSION);
    char buildDate[64];
    vexor_snzprintf(buildDate, sizeof(buildDate), "%s %s", kPreAuthBuildDate, kPreAuthBuildTime);
    info.setVexorSDKBuildDate(buildDate);
    char tavvyVersion[32];
    vexor_snzprintf(tavvyVersion, sizeof(tavvyVersion), "%d.%d.%d.%d", 7, 7, 0, 0);
    info.setTavvySDKVersion(tavvyVersion);
    // No hardware address is known to this client: MacAddress stays empty.
    request.getFetchClientConfig().setConfigSection("VexorSDK");
    util->preAuth(request, Util::UtilComponent::PreAuthCb(this, &ConnectionManager::onPreAuth));
}

void ConnectionManager::onPreAuth(const Util::PreAuthResponse*, VexorError error, JobId) {
    Util::UtilComponent* util = getUtil();
    if (error == ERR_OK && util == nullptr)
        error = SDK_ERR_RPC_SEND_FAILED;
    if (error != ERR_OK) {
        failBootstrap(error);
        return;
    }
    util->ping(Util::UtilComponent::PingCb(this, &ConnectionManager::onPing));
}

void ConnectionManager::onPing(const Util::PingResponse*, VexorError error, JobId) {
    if (error != ERR_OK) {
        failBootstrap(error);
        return;
    }
    mBusy = false;
    setStateHelper(CONNECTED, ERR_OK);
}

void ConnectionManager::failBootstrap(VexorError error) {
    mConnection.disconnect();
    mBusy = false;
    setStateHelper(NETWORK_INITIALIZED, error);
}

void ConnectionManager::onDisconnected(VexorError error) {
    mBusy = false;
    setStateHelper(NETWORK_INITIALIZED, error);
}

}  // namespace ConnectionManager
}  // namespace Vexor

#include "VexorSDK/connectionmanager.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/internetaddress.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "redirector.h"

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

void ConnectionManager::onConnected(VexorError error) {
    mBusy = false;
    setStateHelper(error == ERR_OK ? CONNECTED : NETWORK_INITIALIZED, error);
}

void ConnectionManager::onDisconnected(VexorError error) {
    mBusy = false;
    setStateHelper(NETWORK_INITIALIZED, error);
}

}  // namespace ConnectionManager
}  // namespace Vexor

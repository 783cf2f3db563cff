/*
 * Takes the local users from no network to a connected server and keeps that connection alive.
 * connect starts the network, idle waits for it to come online, the redirector then names a
 * server, and a pre-auth request and a first ping must succeed on the new connection before the
 * state becomes CONNECTED. From then on checkPing reschedules itself and pings when the link has
 * been quiet. Failures lead back to INITIALIZED, from which connect can start again. The checks
 * compare states by size, so they rely on the order of the VexorState values.
 */
#include "VexorSDK/connectionmanager.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/internetaddress.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "redirector.h"
#include "utilcomponent.h"

#include <TavvySDK/proto/protoupnp.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvymem.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace Vexor {
namespace ConnectionManager {

namespace {

const char* const kPreAuthBuildDate = "Dec 20 2010";
const char* const kPreAuthBuildTime = "15:07:55";
// Limit for pre-auth, ping and metrics requests; a pre-auth or ping that fails ends the
// connection.
const uint32_t kRequestTimeoutMs = 10000;

// Status codes are four characters packed with the first in the top byte, so a code that starts
// with a minus, such as -dup, counts as a failure.
bool isNetworkFailure(int32_t status) { return ((static_cast<uint32_t>(status) >> 24) & 0xFFu) == '-'; }

// The environment value is the index, so the names must follow the order of the constants, and
// ENVIRONMENT_PROD has to be 3, the last index.
const char* redirectorName(uint32_t environment) {
    static const char* const kNames[] = {"SDEV", "STEST", "SCERT", "PROD"};
    return environment <= ENVIRONMENT_PROD ? kNames[environment] : "unknown";
}

}  // namespace

ConnectionManager* ConnectionManager::create(VexorHub* hub) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "ConnectionManager", allocationFlags(MEM_GROUP_FRAMEWORK)) ConnectionManager(hub, MEM_GROUP_FRAMEWORK);
}

// The hub's init parameters must be filled in before this runs, because the packet and buffer
// sizes are read from them. The config object exists from the start, so the getters have something
// to search before pre-auth fills it.
ConnectionManager::ConnectionManager(VexorHub* hub, MemoryGroupId memGroupId)
    : mHub(hub),
      mMemGroupId(memGroupId),
      mConnection(*hub, hub->getInitParams().DefaultIncomingPacketSize, hub->getInitParams().MaxIncomingPacketSize,
                  hub->getInitParams().OutgoingBufferSize, hub->getInitParams().OverflowOutgoingBufferSize),
      mServerConfig(new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                         "ConnectionManager::mServerConfig", allocationFlags(memGroupId))
                        Util::FetchConfigResponse(memGroupId)),
      mQosManager(*hub, memGroupId) {
    setStateHelper(INITIALIZED, ERR_OK);
    mHub->addIdler(this);
}

ConnectionManager::~ConnectionManager() {
    // Scheduled jobs and the idle hook both refer to this object, so they go first; the config is
    // then released through the allocator of the group it came from.
    mHub->getScheduler()->removeByAssociatedObject(this);
    mHub->removeIdler(this);
    if (mServerConfig != nullptr)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mServerConfig);
}

ComponentManager* ConnectionManager::getComponentManager(uint32_t userIndex) {
    return mConnection.getComponentManager(userIndex);
}

const char* ConnectionManager::getServerAddress() const { return mConnection.getServerAddress(); }

// One server connection serves all local users, so each gets the same state and error.
void ConnectionManager::setStateHelper(VexorState state, VexorError error) {
    for (uint32_t user = 0; user < mHub->getNumUsers(); ++user)
        setState(state, user, error);
}

void ConnectionManager::connect(const ConnectCb& connectCb, bool silent) {
    // States up to CONNECT_TRANSITION pass, so a call during an unfinished attempt starts over
    // with the new callback and silent flag.
    if (getState() > CONNECT_TRANSITION) {
        Debug::Logf("ConnectionManager::Connect: Attempting to connect while already connected. Action is a no-op.");
        return;
    }
    ComponentManager* components = mConnection.getComponentManager(0);
    mUtilComponent = components ? static_cast<Util::UtilComponent*>(components->getUtilComponent()) : nullptr;
    mSilent = silent;
    mConnectCb = connectCb;
    setStateHelper(NETWORK_INITIALIZE_TRANSITION, ERR_OK);
    const VexorHub::NetworkHooks& network = VexorHub::getNetworkHooks();
    // With the network already online there is nothing to start; the next idle sees the status and
    // goes on to the redirector.
    if (network.status(TavvyFourCC("conn"), 0, nullptr, 0) == TavvyFourCC("+onl"))
        return;
    if (mNetworkStarted)
        network.disconnect();
    mNetworkStarted = true;
    char params[256];
    // Reads mSilent, which therefore has to be set before this call.
    generateConnectionParams(params, sizeof(params));
    network.connect(nullptr, params, 0);
}

void ConnectionManager::idle(uint32_t, uint32_t elapsedTime) {
    const VexorHub::NetworkHooks& network = VexorHub::getNetworkHooks();
    network.idle();
    int32_t status = network.status(TavvyFourCC("conn"), 0, nullptr, 0);
    if (getState() == NETWORK_INITIALIZE_TRANSITION) {
        if (status == TavvyFourCC("+onl")) {
            mNetworkWaitMs = 0;
            setStateHelper(NETWORK_INITIALIZED, ERR_OK);
            doRedirectorConnect();
        } else if (mSilent) {
            // Only a silent attempt gives up after SILENT_NETWORK_WAIT_MS, summed from the elapsed
            // idle times; otherwise the wait lasts until the network is online or reports a
            // failure.
            mNetworkWaitMs += elapsedTime;
            if (mNetworkWaitMs >= SILENT_NETWORK_WAIT_MS) {
                setStateHelper(INITIALIZED, ERR_DISCONNECTED);
                mNetworkWaitMs = 0;
            }
        }
    }
    if (isNetworkFailure(status)) {
        VexorState state = getState();
        // From NETWORK_INITIALIZED on there may be a server connection to tear down, so a
        // disconnect is scheduled. Before that, resetting the state is enough, and in INITIALIZED
        // a network failure is ignored.
        if (state >= NETWORK_INITIALIZED) {
            VexorError error = status == TavvyFourCC("-dup") ? ERR_DUPLICATE_LOGIN : ERR_DISCONNECTED;
            scheduleDisconnect(error);
        } else if (state != INITIALIZED) {
            setStateHelper(INITIALIZED, ERR_DISCONNECTED);
        }
    }
    if (mHub->getInitParams().EnableQos)
        mQosManager.idle();
}

void ConnectionManager::doRedirectorConnect() {
    // Stops a second lookup once one is under way, since the state is CONNECT_TRANSITION from the
    // next step on.
    if (getState() > NETWORK_INITIALIZED)
        return;
    setStateHelper(CONNECT_TRANSITION, ERR_OK);
    ServiceResolver* resolver = mHub->getServiceResolver();
    if (resolver == nullptr) {
        doDisconnect(SDK_ERR_CONN_FAILED);
        return;
    }
    resolver->resolveService(mHub->getInitParams().ServiceName,
                             ServiceResolver::ResolveCb(this, &ConnectionManager::onRedirectorResponse));
}

void ConnectionManager::onRedirectorResponse(VexorError error, const char*, const Redirector::ServerInstanceInfo* info,
                                             const Redirector::ServerInstanceError* errorRecord) {
    // Messages come from the instance on success and from the error record on failure. They reach
    // the connect callback with the error as received, before a success without an instance is
    // turned into SDK_ERR_CONN_FAILED.
    const TdfPrimitiveVector<TdfString<1025>>* messages = nullptr;
    if (error == ERR_OK && info != nullptr)
        messages = &info->getMessages();
    else if (error != ERR_OK && errorRecord != nullptr)
        messages = &errorRecord->getMessages();
    if (messages != nullptr && !messages->empty())
        mConnectCb(error, messages);
    if (error == ERR_OK && info == nullptr)
        error = SDK_ERR_CONN_FAILED;
    if (error != ERR_OK) {
        Debug::Logf("ConnectionManager: Failure connecting to %s redirector : %s (%d); disconnecting\n",
                    redirectorName(mHub->getInitParams().Environment), ErrorHelp::getErrorName(error),
                    static_cast<int32_t>(error));
        doDisconnect(error);
        return;
    }
    // The checks above guarantee that info is not null here. A client that did not ask for
    // security still gets a secure connection if the server's entry says so.
    bool secure = info->getSecure() != 0;
    if (mHub->getInitParams().Secure && !secure) {
        // The redirector is reached in plain text: a client that asked for a
        // secure server does not let its answer turn security off.
        Debug::Logf("ConnectionManager: refusing the insecure server instance offered to a secure client.\n");
        doDisconnect(SDK_ERR_CONN_FAILED);
        return;
    }
    doConnect(info->getAddress(), secure);
}

void ConnectionManager::doConnect(const Redirector::ServerAddress& address, bool secure) {
    const Redirector::IpAddress* ip = address.getIpAddress();
    if (ip == nullptr) {
        Debug::Logf("ConnectionManager: the redirector named no IP address; disconnecting\n");
        doDisconnect(SDK_ERR_CONN_FAILED);
        return;
    }
    char host[256];
    // The host name is preferred; the numeric address is formatted only when the name is empty.
    if (ip->getHostname()[0] != 0) {
        Debug::Logf("Connecting to vexor server: %s\n", ip->getHostname());
        vexor_strnzcpy(host, ip->getHostname(), sizeof(host));
    } else {
        InternetAddress(ip->getIp(), 0).asString(host, sizeof(host));
    }
    makeVexorConnection(host, ip->getPort(), secure);
}

void ConnectionManager::makeVexorConnection(const char* host, uint16_t port, bool secure) {
    mServerSecure = secure;
    mConnection.connect(host, port, secure, VexorConnection::ConnectionFunctor(this, &ConnectionManager::onVexorConnect),
                        VexorConnection::ConnectionFunctor(this, &ConnectionManager::onVexorDisconnect));
}

void ConnectionManager::onVexorConnect(VexorError error) {
    // A result that arrives in another state belongs to an attempt already given up and is
    // ignored.
    if (getState() != CONNECT_TRANSITION)
        return;
    if (error != ERR_OK) {
        setStateHelper(INITIALIZED, error);
        return;
    }
    // The state stays at CONNECT_TRANSITION until pre-auth and the first ping have been answered.
    sendPreAuth();
}

void ConnectionManager::onVexorDisconnect(VexorError error) { setStateHelper(INITIALIZED, error); }

void ConnectionManager::disconnect(VexorError error) {
    if (getState() <= CONNECT_TRANSITION)
        return;
    // Lowering the state first makes a repeated call return at the check above while the
    // disconnect is pending.
    setStateHelper(CONNECT_TRANSITION, ERR_OK);
    scheduleDisconnect(error);
}

// Callers run inside idle or a reply callback, so deferring lets them finish before the connection
// is closed.
void ConnectionManager::scheduleDisconnect(VexorError error) {
    mHub->getScheduler()->scheduleMethod(this, &ConnectionManager::doDisconnect, error, this);
}

void ConnectionManager::doDisconnect(VexorError error) {
    mConnection.disconnect();
    // Drops the pending ping check and any further disconnects that idle scheduled while the
    // network status stayed bad.
    mHub->getScheduler()->removeByAssociatedObject(this);
    onVexorDisconnect(error);
}

// Joins title code, silent flag, peer port and extra parameters with spaces. A line that does not
// fit with its terminator leaves the buffer all zero instead of being cut off: with 256 bytes, 255
// characters fit and 256 do not.
void ConnectionManager::generateConnectionParams(char* buffer, uint32_t size) const {
    std::memset(buffer, 0, size);
    const VexorHub::InitParameters& params = mHub->getInitParams();
    // Outside the four environments the production title code is used.
    const char* titleCode = params.Environment == ENVIRONMENT_SDEV ? "0x51580000" : "0x51580004";
    char peerPort[32];
    vexor_snzprintf(peerPort, sizeof(peerPort), "peerport=%d", static_cast<int>(VexorHub::InitParameters::GamePort));
    int length = std::snprintf(nullptr, 0, "%s %s %s %s", titleCode, mSilent ? "silent=true" : "silent=false",
                               peerPort, params.AdditionalNetConnParams);
    if (length < 0 || static_cast<uint32_t>(length) >= size)
        return;
    vexor_snzprintf(buffer, size, "%s %s %s %s", titleCode, mSilent ? "silent=true" : "silent=false", peerPort,
                    params.AdditionalNetConnParams);
}

// Turns a dollar sign and twelve digits into colon-separated pairs: $0123456789ab becomes
// 01:23:45:67:89:ab. The 13 counts the sign and the digits, the 18 counts twelve digits, five
// colons and the terminator. Other input gives an empty text, and the digits themselves are not
// checked.
void ConnectionManager::formatMacAddress(const char* netConnMac, char* out, uint32_t size) {
    if (size == 0)
        return;
    out[0] = 0;
    if (netConnMac == nullptr || netConnMac[0] != '$' || std::strlen(netConnMac) < 13 || size < 18)
        return;
    uint32_t at = 0;
    for (uint32_t pair = 0; pair < 6; ++pair) {
        if (pair != 0)
            out[at++] = ':';
        out[at++] = netConnMac[1 + 2 * pair];
        out[at++] = netConnMac[2 + 2 * pair];
    }
    out[at] = 0;
}

// Describes the client to the server and asks for the config section whose values later answer
// getServerConfigString. Without the util proxy nothing can be sent, so the connection is given
// up.
void ConnectionManager::sendPreAuth() {
    if (mUtilComponent == nullptr) {
        scheduleDisconnect(SDK_ERR_RPC_SEND_FAILED);
        return;
    }
    const VexorHub::InitParameters& params = mHub->getInitParams();
    Util::PreAuthRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getClientData().setLocale(mHub->getLocale());
    request.getClientData().setClientType(static_cast<ClientType>(params.ClientType));
    request.getFetchClientConfig().setConfigSection("VexorSDK");
    ClientInfo& info = request.getClientInfo();
    char mac[32];
    formatMacAddress(VexorHub::getNetworkHooks().mac(), mac, sizeof(mac));
    info.setMacAddress(mac);
    static const char* const kEnvironments[] = {Redirector::ENVIRONMENT_SDEV, Redirector::ENVIRONMENT_STEST,
                                                Redirector::ENVIRONMENT_SCERT, Redirector::ENVIRONMENT_PROD};
    // An environment outside the table is left unset rather than read past its end.
    if (params.Environment <= ENVIRONMENT_PROD)
        info.setEnvironment(kEnvironments[params.Environment]);
    info.setPlatform("iPhone");
    info.setClientName(params.ClientName);
    info.setClientVersion(params.ClientVersion);
    info.setClientSkuId(params.ClientSkuId);
    info.setClientLocale(params.Locale);
    info.setVexorSDKVersion(VexorHub::SDK_VERSION);
    char buildDate[64];
    vexor_snzprintf(buildDate, sizeof(buildDate), "%s %s", kPreAuthBuildDate, kPreAuthBuildTime);
    info.setVexorSDKBuildDate(buildDate);
    char tavvyVersion[32];
    vexor_snzprintf(tavvyVersion, sizeof(tavvyVersion), "%d.%d.%d.%d", 7, 7, 0, 0);
    info.setTavvySDKVersion(tavvyVersion);
    mUtilComponent->preAuth(request, Util::UtilComponent::PreAuthCb(this, &ConnectionManager::onPreAuth), JobId(),
                            kRequestTimeoutMs);
}

void ConnectionManager::onPreAuth(const Util::PreAuthResponse* reply, VexorError error, JobId) {
    // Success without a reply counts as a failure, so the code below can use reply.
    if (error == ERR_OK && reply == nullptr)
        error = SDK_ERR_RPC_SEND_FAILED;
    if (error != ERR_OK) {
        Debug::Logf("ConnectionManager: Error fetching client config from server: %s (%d); disconnecting\n",
                    ErrorHelp::getErrorName(error), static_cast<int32_t>(error));
        scheduleDisconnect(error);
        return;
    }
    // Fills the object that the config getters search, so it must come before the ping period is
    // looked up.
    reply->getConfig().copyInto(*mServerConfig, false);
    vexor_strnzcpy(mServerVersion, reply->getServerVersion(), sizeof(mServerVersion));
    int32_t period = 0;
    // A missing period, or one below MIN_PING_PERIOD_MS, falls back to the default, so a bad
    // setting cannot make the pings too frequent.
    if (getServerConfigInt("pingPeriodInMs", &period) && period >= MIN_PING_PERIOD_MS)
        mPingPeriodMs = period;
    else
        mPingPeriodMs = DEFAULT_PING_PERIOD_MS;
    sendFirstPing();
    if (mHub->getInitParams().EnableQos) {
        mQosManager.initialize(reply->getQosSettings(),
                               Functor(this, &ConnectionManager::internalQosPingSiteLatencyRetrievedCb));
    }
}

void ConnectionManager::sendFirstPing() {
    mUtilComponent->ping(Util::UtilComponent::PingCb(this, &ConnectionManager::onFirstPingResponse), JobId(),
                         kRequestTimeoutMs);
}

void ConnectionManager::onFirstPingResponse(const Util::PingResponse* reply, VexorError error, JobId) {
    if (error != ERR_OK || reply == nullptr) {
        scheduleDisconnect(SDK_ERR_SERVER_DISCONNECT);
        return;
    }
    mServerTime = reply->getServerTime();
    mServerTimeReceivedMs = mHub->getCurrentTime();
    // Starts the chain of checks; each checkPing schedules the next one.
    mHub->getScheduler()->scheduleMethod(this, &ConnectionManager::checkPing, this,
                                         static_cast<uint32_t>(mPingPeriodMs));
    Debug::Logf("         VexorSDK Version:       %s\n", VexorHub::SDK_VERSION);
    Debug::Logf("Connected to vexor server: %s\n", getServerVersion());
    setStateHelper(CONNECTED, ERR_OK);
}

void ConnectionManager::checkPing() {
    // Returning without rescheduling ends the chain once the connection is gone.
    if (getState() <= NETWORK_INITIALIZED)
        return;
    // Time since the last request. With a period of 20000 and 5000 quiet, no ping is sent and the
    // next check comes in 15000; with 20001 quiet a ping goes out and the next check comes a full
    // period later. A negative difference counts as 0.
    int32_t quiet = static_cast<int32_t>(mHub->getLastIdleTime() - mConnection.getLastRequestTime());
    uint32_t delay = static_cast<uint32_t>(mPingPeriodMs);
    if (quiet > mPingPeriodMs)
        sendPing();
    else
        delay = static_cast<uint32_t>(mPingPeriodMs - (quiet > 0 ? quiet : 0));
    mHub->getScheduler()->scheduleMethod(this, &ConnectionManager::checkPing, this, delay);
}

void ConnectionManager::sendPing() {
    // Tried again with each ping from checkPing until a report has been sent.
    if (!mUpnpStatusSent)
        retrieveUpnpStatus();
    if (mUtilComponent == nullptr) {
        scheduleDisconnect(SDK_ERR_SERVER_DISCONNECT);
        return;
    }
    mUtilComponent->ping(Util::UtilComponent::PingCb(this, &ConnectionManager::onPingResponse), JobId(),
                         kRequestTimeoutMs);
}

void ConnectionManager::onPingResponse(const Util::PingResponse* reply, VexorError error, JobId) {
    if (error != ERR_OK || reply == nullptr) {
        scheduleDisconnect(SDK_ERR_SERVER_DISCONNECT);
        return;
    }
    mServerTime = reply->getServerTime();
    mServerTimeReceivedMs = mHub->getCurrentTime();
}

void ConnectionManager::retrieveUpnpStatus() {
    // Reported once per log-in, when the network library's UPnP client has
    // found a router; the client is the library's, shared by reference count.
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(MEM_GROUP_FRAMEWORK));
    // A successful create needs the destroy at the end, also when no device name was found, to
    // give the reference back.
    ProtoUpnpRefT* upnp = ProtoUpnpCreate();
    TavvyMemGroupLeave();
    if (upnp == nullptr)
        return;
    char deviceName[127] = {};
    ProtoUpnpStatus(upnp, TavvyFourCC("dnam"), deviceName, sizeof(deviceName));
    deviceName[sizeof(deviceName) - 1] = 0;
    if (deviceName[0] != 0 && mUtilComponent != nullptr) {
        ClientMetrics metrics(MEM_GROUP_FRAMEWORK_TEMP);
        metrics.setStatus(UPNP_ENABLED);
        metrics.setDeviceInfo(deviceName);
        mUtilComponent->setClientMetrics(metrics, Util::UtilComponent::SetClientMetricsCb(), JobId(),
                                         kRequestTimeoutMs);
        mUpnpStatusSent = true;
    }
    ProtoUpnpDestroy(upnp);
}

// Adds the whole seconds since the last ping reply: a server time of 1000 received 2500 ms ago
// gives 1002.
uint32_t ConnectionManager::getServerTimeUtc() const {
    int32_t sinceMs = static_cast<int32_t>(mHub->getCurrentTime() - mServerTimeReceivedMs);
    return mServerTime + static_cast<uint32_t>(sinceMs / 1000);
}

// value may be null to test only for the key. It is set only on success and points into
// mServerConfig, so it must not outlive that entry.
bool ConnectionManager::getServerConfigString(const char* key, const char** value) const {
    if (key == nullptr || mServerConfig == nullptr)
        return false;
    // Keys are at most 64 characters; a longer key is looked up by its first 64.
    char wanted[65];
    vexor_strnzcpy(wanted, key, sizeof(wanted));
    for (const auto& entry : mServerConfig->getConfig()) {
        if (std::strcmp(entry.first.c_str(), wanted) == 0) {
            if (value != nullptr)
                *value = entry.second.c_str();
            return true;
        }
    }
    return false;
}

// Skips leading white space, takes one sign and stops at the first character that is not a digit:
// -15s gives -15. Text without digits gives 0 and still returns true, and values beyond int32 are
// clamped.
bool ConnectionManager::getServerConfigInt(const char* key, int32_t* value) const {
    const char* text = nullptr;
    if (!getServerConfigString(key, &text))
        return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // Accumulated as a magnitude that stops growing past the int32 range.
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Growth stops once the magnitude exceeds 2147483648, so long input cannot overflow the
        // int64, while 2147483648 itself is kept for the negative limit.
        if (magnitude <= int64_t(INT32_MAX) + 1)
            magnitude = magnitude * 10 + (*text - '0');
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX)
        result = INT32_MAX;
    if (result < INT32_MIN)
        result = INT32_MIN;
    if (value != nullptr)
        *value = static_cast<int32_t>(result);
    return true;
}

// With QoS disabled no measurement will come, so the answer is true at once and nobody waits for
// it.
bool ConnectionManager::initialQosPingSiteLatencyRetrieved() const {
    return mQosManager.initialPingSiteLatencyRetrieved() || !mHub->getInitParams().EnableQos;
}

// Given to the QoS manager in onPreAuth, this passes its signal on to the listeners.
void ConnectionManager::internalQosPingSiteLatencyRetrievedCb() {
    mDispatcher.dispatch(&ConnectionManagerListener::onQosPingSiteLatencyRetrieved);
}

}  // namespace ConnectionManager
}  // namespace Vexor

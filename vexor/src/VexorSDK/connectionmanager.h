// The least of the connection manager that the hub needs: it owns the
// server connection, resolves the hub's service through the service
// resolver, connects to the server the redirector names, sends util
// preAuth and one ping there and reports the way as states
// (NETWORK_INITIALIZED, CONNECT_TRANSITION, then CONNECTED when the ping is
// answered) to every local user. A client that asked for a secure server
// refuses an answer that is not secure.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/vexorconnection.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class ComponentManager;
class VexorHub;
namespace Redirector {
class ServerInstanceError;
class ServerInstanceInfo;
}  // namespace Redirector
namespace Util {
class PingResponse;
class PreAuthResponse;
class UtilComponent;
}  // namespace Util

namespace ConnectionManager {

class ConnectionManager : public VexorStateProvider, public Idler {
public:
    // Allocated from the framework group; null when that fails.
    static ConnectionManager* create(VexorHub* hub);
    explicit ConnectionManager(VexorHub* hub);
    ~ConnectionManager() override;

    virtual ComponentManager* getComponentManager(uint32_t userIndex);
    virtual uint32_t getServerTimeUtc() const { return 0; }
    VexorConnection* getConnection() { return &mConnection; }

    // Resolves the service and connects; false when a connection is already
    // on its way or up.
    bool connect();
    void disconnect();
    void idle(uint32_t, uint32_t) override {}

    // setState with the state for every local user in turn, from index 0.
    void setStateHelper(VexorState state, VexorError error);
    // Host and port of the last server the redirector named; empty before.
    const char* getServerHost() const { return mServerHost; }
    uint16_t getServerPort() const { return mServerPort; }
    bool getServerSecure() const { return mServerSecure; }

private:
    void onResolved(VexorError error, const char* serviceName, const Redirector::ServerInstanceInfo* info,
                    const Redirector::ServerInstanceError* errorRecord);
    void onConnected(VexorError error);
    void onDisconnected(VexorError error);
    void onPreAuth(const Util::PreAuthResponse* reply, VexorError error, JobId id);
    void onPing(const Util::PingResponse* reply, VexorError error, JobId id);
    // The util proxy of user 0, through which the bootstrap goes; null before it exists.
    Util::UtilComponent* getUtil();
    // Drops a connection whose bootstrap failed and reports the error.
    void failBootstrap(VexorError error);

    VexorHub* mHub;
    VexorConnection mConnection;
    bool mBusy = false;
    char mServerHost[256] = {};
    uint16_t mServerPort = 0;
    bool mServerSecure = false;
};

}  // namespace ConnectionManager
}  // namespace Vexor

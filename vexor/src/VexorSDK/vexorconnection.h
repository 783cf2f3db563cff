// The connection to the online service: numbers requests, sends them through
// the framed transport, keeps them as scheduler jobs until their reply or
// time-out, and routes notifications to the component manager of their user.
#pragma once

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/protofire.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {

class RpcJobBase;
class Tdf;
class VexorHub;

class VexorConnection : public JobProvider, public Idler {
public:
    typedef Functor1<VexorError> ConnectionFunctor;
    enum State { STATE_DISCONNECTED = 0, STATE_CONNECTING = 1, STATE_CONNECTED = 2 };
    enum { MSG_NUM_MASK = 0xFFFFF, MAX_HOST_LENGTH = 255 };

    // Sizes of 0 take the defaults (32768, 65536, 65536); an overflow size
    // below the outgoing size turns send retries off.
    VexorConnection(VexorHub& hub, uint32_t defaultIncomingPacketSize, uint32_t maxIncomingPacketSize,
                    uint32_t outgoingBufferSize, uint32_t overflowOutgoingBufferSize);
    ~VexorConnection() override;
    VexorConnection(const VexorConnection&) = delete;
    VexorConnection& operator=(const VexorConnection&) = delete;

    int getConnectionState() const { return mState; }
    void connect(const char* host, uint16_t port, bool secure, const ConnectionFunctor& connectFunctor,
                 const ConnectionFunctor& disconnectFunctor);
    // Frees every pending request without a callback.
    void disconnect();
    void idle(uint32_t currentTime, uint32_t elapsedTime) override;
    ComponentManager* getComponentManager(uint32_t userIndex);
    // The job reports exactly once through its functor, or is freed uncalled on disconnect.
    JobId sendRequest(uint32_t userIndex, uint16_t componentId, uint16_t commandId, const Tdf* request,
                      RpcJobBase* job, JobId jobId, uint32_t timeoutMs);
    VexorHub& getHub() const { return mHub; }
    uint32_t getLastRequestTime() const { return mLastRequestTime; }
    // The host text of the latest connect; empty before.
    const char* getServerAddress() const { return mHost; }

    // One summary line per message; record dumps only when switched on
    // (off by default; secret members never appear in a dump).
    static void logMessage(bool incoming, bool notification, const char* label, const Tdf* tdf, uint32_t msgNum,
                           uint16_t componentId, uint16_t commandId, VexorError error);
    static void setRecordDumps(bool enabled) { sRecordDumps = enabled; }
    static bool getRecordDumps() { return sRecordDumps; }

private:
    void beginConnection();
    void onProtoFireConnect(VexorError error);
    void onProtoFireDisconnect(VexorError error);
    void handleProtoFireDisconnect(VexorError error);
    void onProtoFirePacketReceived(const FireFrame* frame, const uint8_t* data);

    static bool sRecordDumps;

    VexorHub& mHub;
    ProtoFire* mProtoFire = nullptr;
    ComponentManager* mComponentManagers = nullptr;
    uint32_t mNumUsers;
    uint32_t mNextMsgNum = 0;
    int mState = STATE_DISCONNECTED;
    char mHost[MAX_HOST_LENGTH + 1] = {};
    uint16_t mPort = 0;
    bool mSecure = false;
    uint32_t mLastRequestTime = 0;
    ConnectionFunctor mConnectFunctor;
    ConnectionFunctor mDisconnectFunctor;
};

}  // namespace Vexor

/*
 * Carries requests and replies between callers and the ProtoFire transport. connect stores the
 * target and leaves the attempt to a scheduled step; the transport then reports back through the
 * callbacks bound in the constructor. sendRequest files each sent job under this provider and its
 * message number, and onProtoFirePacketReceived uses the same pair to find the job for a reply.
 * The state gates both ends: requests go out only when connected, and a new attempt starts only
 * when disconnected. Idling drives the transport, so the connection is registered as an idler from
 * connect until disconnect.
 */
#include "VexorSDK/vexorconnection.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstring>

namespace Vexor {

// Shared by all connections, since logMessage is static.
bool VexorConnection::sRecordDumps = false;

namespace {

const uint32_t kDefaultIncomingPacketSize = 32768;
const uint32_t kDefaultMaxIncomingPacketSize = 65536;
const uint32_t kDefaultOutgoingBufferSize = 65536;

// The line goes in as an argument, so percent signs in dumped text are not read as format
// directives.
void DebugLinePrinter(const char* line) { Debug::Logf("%s", line); }

}  // namespace

VexorConnection::VexorConnection(VexorHub& hub, uint32_t defaultIncomingPacketSize, uint32_t maxIncomingPacketSize,
                                 uint32_t outgoingBufferSize, uint32_t overflowOutgoingBufferSize)
    : mHub(hub), mNumUsers(hub.getNumUsers()) {
    ProtoFire::CreateParams params;
    if (defaultIncomingPacketSize == 0) {
        Debug::Logf("[VexorConnection:%p].VexorConnection: Specified defaultIncomingPacketSize(%u), using "
                    "default(%u) instead.\n",
                    static_cast<void*>(this), defaultIncomingPacketSize, kDefaultIncomingPacketSize);
        defaultIncomingPacketSize = kDefaultIncomingPacketSize;
    }
    if (maxIncomingPacketSize == 0) {
        Debug::Logf("[VexorConnection:%p].VexorConnection: Specified maxIncomingPacketSize(%u), using default(%u) "
                    "instead.\n",
                    static_cast<void*>(this), maxIncomingPacketSize, kDefaultMaxIncomingPacketSize);
        maxIncomingPacketSize = kDefaultMaxIncomingPacketSize;
    }
    // Checked after the defaults are filled in, because a default can be too small as well: with
    // sizes 100000 and 0, the maximum first becomes 65536 and is then raised to 100000.
    if (maxIncomingPacketSize < defaultIncomingPacketSize) {
        Debug::Logf("[VexorConnection:%p].VexorConnection: Specified maxIncomingPacketSize(%u), is less than "
                    "defaultIncomingPacketSize(%u), setting maxIncomingPacketSize to defaultIncomingPacketSize "
                    "instead.\n",
                    static_cast<void*>(this), maxIncomingPacketSize, defaultIncomingPacketSize);
        maxIncomingPacketSize = defaultIncomingPacketSize;
    }
    // The overflow check compares with the size as passed, not with the default put in its place:
    // with both sizes 0, overflow stays 0 and no retry message is logged.
    uint32_t requestedOutgoing = outgoingBufferSize;
    if (outgoingBufferSize == 0) {
        Debug::Logf("[VexorConnection:%p].VexorConnection: Specified outgoingBufferSize(%u), using default(%u) "
                    "instead.\n",
                    static_cast<void*>(this), outgoingBufferSize, kDefaultOutgoingBufferSize);
        outgoingBufferSize = kDefaultOutgoingBufferSize;
    }
    if (overflowOutgoingBufferSize < requestedOutgoing) {
        Debug::Logf("[VexorConnection:%p].VexorConnection: Specified overflowOutgoingBufferSize(%u), retry will be "
                    "turned off",
                    static_cast<void*>(this), overflowOutgoingBufferSize);
        overflowOutgoingBufferSize = 0;
    }
    params.defaultIncomingPacketSize = defaultIncomingPacketSize;
    params.maxIncomingPacketSize = maxIncomingPacketSize;
    params.outgoingBufferSize = outgoingBufferSize;
    params.overflowOutgoingBufferSize = overflowOutgoingBufferSize;
    params.connectCallback = ConnectionFunctor(this, &VexorConnection::onProtoFireConnect);
    params.disconnectCallback = ConnectionFunctor(this, &VexorConnection::onProtoFireDisconnect);
    params.packetReceivedCallback =
        ProtoFire::PacketReceivedCallback(this, &VexorConnection::onProtoFirePacketReceived);
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    mProtoFire = new (QX::Allocator::detail::opNonArrayNew(), allocator, "VexorConnection::ProtoFire",
                      allocationFlags(MEM_GROUP_FRAMEWORK)) ProtoFire(params);
    mComponentManagers = QX::Allocator::detail::CreateArray<ComponentManager>(
        allocator, mNumUsers, "VexorConnection::ComponentManagers", allocationFlags(MEM_GROUP_FRAMEWORK));
    // If the array could not be created the loop is skipped, and getComponentManager returns null
    // for every user.
    for (uint32_t i = 0; mComponentManagers && i < mNumUsers; ++i)
        mComponentManagers[i].init(this, i);
}

VexorConnection::~VexorConnection() {
    // Has to come before the transport is deleted below, because disconnect still calls into it.
    if (mState != STATE_DISCONNECTED)
        disconnect();
    // Scheduled steps of the connection itself (connect, disconnect handling) must not outlive it.
    mHub.getScheduler()->removeByAssociatedObject(this);
    mHub.getScheduler()->removeJob(this);
    mHub.removeIdler(this);
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    QX::Allocator::detail::DeleteArray(allocator, mComponentManagers);
    QX::Allocator::detail::DeleteObject(allocator, mProtoFire);
}

// While an attempt is under way or the connection is up, a call only replaces the two functors;
// host, port and secure are ignored.
void VexorConnection::connect(const char* host, uint16_t port, bool secure, const ConnectionFunctor& connectFunctor,
                              const ConnectionFunctor& disconnectFunctor) {
    mHub.addIdler(this);
    mConnectFunctor = connectFunctor;
    mDisconnectFunctor = disconnectFunctor;
    if (mState != STATE_DISCONNECTED)
        return;
    Debug::Logf("[VexorConnection:%p].VexorConnection: Connecting to %s %s:%d\n", static_cast<void*>(this),
                secure ? "secure" : "insecure", host ? host : "", port);
    // strncpy writes no terminator when the host has 255 characters or more, so the last byte is
    // set by hand; a 300-character host is cut to its first 255.
    std::strncpy(mHost, host ? host : "", MAX_HOST_LENGTH);
    mHost[MAX_HOST_LENGTH] = '\0';
    mPort = port;
    mSecure = secure;
    mState = STATE_CONNECTING;
    // The attempt runs as a scheduled step, so a failure to start is reported from there and not
    // from inside connect.
    mHub.getScheduler()->scheduleMethod(this, &VexorConnection::beginConnection, this);
}

void VexorConnection::beginConnection() {
    if (mProtoFire->connect(mHost, mPort, mSecure ? 1 : 0) != ERR_OK) {
        // Disconnecting first means the functor sees STATE_DISCONNECTED and may call connect again
        // without being turned away by its state check.
        disconnect();
        mConnectFunctor(SDK_ERR_CONN_FAILED);
    }
}

void VexorConnection::onProtoFireConnect(VexorError error) {
    if (error == ERR_OK) {
        mState = STATE_CONNECTED;
        // Gives getLastRequestTime a starting point before the first request is sent.
        mLastRequestTime = NetTick();
    } else {
        disconnect();
    }
    mConnectFunctor(error);
}

void VexorConnection::onProtoFireDisconnect(VexorError error) {
    // Deferred because the handler calls disconnect, which may call back into the transport that
    // is reporting this event.
    mHub.getScheduler()->scheduleMethod(this, &VexorConnection::handleProtoFireDisconnect, error, this);
}

void VexorConnection::handleProtoFireDisconnect(VexorError error) {
    disconnect();
    mDisconnectFunctor(error);
}

// Calls neither functor; callers that want one called do so afterwards. Only jobs filed under this
// provider are removed, so a job that sendRequest scheduled with a not-connected or send-failed
// error is not among them and still reports.
void VexorConnection::disconnect() {
    // The cast selects the overload that removes by provider. It runs whatever the state is, as
    // does the idler removal at the end.
    mHub.getScheduler()->removeJob(static_cast<JobProvider*>(this));
    if (mState != STATE_DISCONNECTED) {
        if (mProtoFire->getStatus() != ProtoFire::DISCONNECTED)
            mProtoFire->disconnect();
        mState = STATE_DISCONNECTED;
        mHost[0] = '\0';
        mPort = 0;
        mSecure = false;
    }
    mHub.removeIdler(this);
}

void VexorConnection::idle(uint32_t, uint32_t) {
    if (mProtoFire)
        mProtoFire->idle();
}

ComponentManager* VexorConnection::getComponentManager(uint32_t userIndex) {
    return (mComponentManagers && userIndex < mNumUsers) ? &mComponentManagers[userIndex] : nullptr;
}

// Failures are not reported by a direct call: the error is set on the job, which is then scheduled
// like any other, so the caller gets a job id on these paths too.
JobId VexorConnection::sendRequest(uint32_t userIndex, uint16_t componentId, uint16_t commandId, const Tdf* request,
                                   RpcJobBase* job, JobId jobId, uint32_t timeoutMs) {
    JobScheduler* scheduler = mHub.getScheduler();
    // A default JobId means the caller reserved none, and the job's id is left as it is.
    if (jobId != JobId())
        job->setId(jobId);
    if (mState != STATE_CONNECTED) {
        job->setCallbackErr(SDK_ERR_NOT_CONNECTED);
        return scheduler->scheduleJob(job);
    }
    // The number is used up even if the send fails.
    uint32_t msgNum = mNextMsgNum++;
    if (mProtoFire->send(userIndex, componentId, commandId, FireFrame::REQUEST, msgNum, request) < 0) {
        job->setCallbackErr(SDK_ERR_RPC_SEND_FAILED);
        return scheduler->scheduleJob(job);
    }
    logMessage(false, false, "req", request, msgNum & MSG_NUM_MASK, componentId, commandId, ERR_OK);
    job->setProvider(this);
    // Replies are looked up by the frame's message number, so the job is filed under the low 20
    // bits only: request 0x100005 is kept as 5. The numbers repeat after 1,048,576 requests.
    job->setProviderId(msgNum & MSG_NUM_MASK);
    JobId id = scheduler->scheduleJob(job, nullptr, timeoutMs);
    mLastRequestTime = NetTick();
    return id;
}

// Replies go to their waiting job, notifications to a user's component manager; other message
// types are ignored.
void VexorConnection::onProtoFirePacketReceived(const FireFrame* frame, const uint8_t* data) {
    uint32_t type = frame->getMsgType();
    if (type == FireFrame::REPLY || type == FireFrame::ERROR_REPLY) {
        VexorError error = errorFromFrameCode(frame->getErrorCode(), frame->getComponent());
        JobScheduler* scheduler = mHub.getScheduler();
        Job* found = scheduler->getJob(this, frame->getMsgNum());
        // The request may have timed out, or a disconnect may have removed it; the reply is only
        // logged.
        if (found == nullptr) {
            logMessage(true, false, "drop", nullptr, frame->getMsgNum(), frame->getComponent(), frame->getCommand(),
                       error);
            return;
        }
        RpcJobBase* job = static_cast<RpcJobBase*>(found);
        RawBuffer payload(const_cast<uint8_t*>(data), frame->getSize());
        payload.put(frame->getSize());
        // A caller's record outlives the payload: its texts are copied into a
        // table the record owns instead of pointing into the receive buffer.
        const bool keepsTexts = job->hasClientProvidedReply();
        HeatDecoder decoder(nullptr, keepsTexts, keepsTexts ? frame->getSize() : 0);
        // Taken out of the scheduler without being deleted, before its callback can run. A
        // disconnect made from that callback then cannot free the job while handleReply is still
        // using it; the job is deleted here afterwards.
        scheduler->removeJob(job, false);
        job->handleReply(error, &decoder, &payload);
        QX::Allocator::detail::DeleteObject(jobAllocator(), job);
    } else if (type == FireFrame::NOTIFICATION) {
        // A user index outside the range gives null, and the notification is dropped.
        ComponentManager* manager = getComponentManager(frame->getUserIndex());
        if (manager)
            manager->handleNotification(frame->getComponent(), static_cast<uint16_t>(frame->getCommand()), data,
                                        frame->getSize());
    }
}

void VexorConnection::logMessage(bool incoming, bool notification, const char* label, const Tdf* tdf,
                                 uint32_t msgNum, uint16_t componentId, uint16_t commandId, VexorError error) {
    char errorText[128] = "";
    if (error != ERR_OK)
        vexor_snzprintf(errorText, sizeof(errorText), ", ERR[%s]", ErrorHelp::getErrorName(error));
    Debug::Logf("%s%s: ID[%i], %s::%s [0x%.4X::0x%.4X]%s\n", incoming ? "<- " : "-> ", label,
                static_cast<int>(msgNum), ComponentManager::getComponentName(componentId),
                notification ? ComponentManager::getNotificationName(componentId, commandId)
                             : ComponentManager::getCommandName(componentId, commandId),
                componentId, commandId, errorText);
    // Dropped replies pass a null record and get the summary line only.
    if (tdf != nullptr && sRecordDumps) {
        uint8_t block[1024];
        RawBuffer buffer(block, sizeof(block));
        PrintEncoder printer(&buffer, 1);
        printer.setLinePrinter(&DebugLinePrinter);
        printer.encode(&buffer, tdf);
    }
}

}  // namespace Vexor

/*
 * Publishes a service through a registry on another connection instead of announcing it directly.
 * BeginPublish asks the registry for a service id, the answer arrives in MsgResponses, and only
 * then are the description and user data sent and the service reported as published. Two
 * connections are involved: mRegistry carries the messages, while mPublishing is the caller's own
 * connection that the description is made from. If that one has no id yet, the request waits until
 * it comes online.
 */
#include "krt/net/service/CNetServiceRemote.h"

namespace vdl {

bool krtNetService_CreateRemote(krtNetService* service, const char* registryAddress, unsigned short registryPort,
                                const krtNetConnection& publishing, const char* type, const char* name,
                                const krtNetService::TResultListener& listener) {
    if (service == nullptr) return false;
    *service = krtNetService();
    auto* remote = new krt::CNetServiceRemote();
    if (remote == nullptr) return false;
    // Held before Init so that the new object has an owner on both paths; the caller's handle is
    // set only on success.
    const krtNetService handle(remote);
    if (remote->Init(registryAddress, registryPort, publishing, type, name, listener)) *service = handle;
    return service->IsOk();
}

namespace krt {

// End is called from this class because the base destructor would no longer reach this override.
CNetServiceRemote::~CNetServiceRemote() { End(); }

bool CNetServiceRemote::Init(const char* registryAddress, unsigned short registryPort,
                             const krtNetConnection& publishing, const char* type, const char* name,
                             const krtNetService::TResultListener& listener) {
    End();
    mState = eState_Unpublished;
    CNetService::Init(listener);
    // The publishing connection is checked first, so no registry connection is opened when there
    // is nothing to publish.
    if (!publishing.IsOk() || !krtNetConnection_CreateLocalTalker(
                                  mRegistry, registryAddress, registryPort,
                                  krtNetConnection::TResultListener(this, &CNetServiceRemote::RegistryResults))) {
        End();
        return false;
    }
    mName = name != nullptr ? name : "";
    mType = type != nullptr ? type : "";
    mPublishing = publishing;
    mPublishing.AddResultDelegate(krtNetConnection::TResultListener(this, &CNetServiceRemote::ForPublishResults));
    const krtNetDataRW* raw = &krtNetDataRW_Raw;
    mAskConnectService = mRegistry.AddMsg(gid_AskConnectService);
    mResConnectService = mRegistry.AddMsg(gid_ResConnectService, dtl::TypeId<TResConnectServiceMsg>(),
                                          sizeof(TResConnectServiceMsg), raw);
    mInfServiceDesc =
        mRegistry.AddMsg(gid_InfServiceDesc, dtl::TypeId<TServiceServerMsg>(), sizeof(TServiceServerMsg), raw);
    mInfRemoveService =
        mRegistry.AddMsg(gid_InfRemoveService, dtl::TypeId<TServiceServerMsg>(), sizeof(TServiceServerMsg), raw);
    mInfServiceUserData =
        mRegistry.AddMsg(gid_InfServiceUserData, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, raw);
    mResConnectService.AddResponse(TNetResponse(this, &CNetServiceRemote::MsgResponses));
    return true;
}

// The response and delegates are taken off through the old connections before these are let go, so
// neither can call back into an ended service.
void CNetServiceRemote::End() {
    if (!mActive) {
        return;
    }
    mResConnectService.RemoveResponse(TNetResponse(this, &CNetServiceRemote::MsgResponses));
    mPublishing.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CNetServiceRemote::ForPublishResults));
    mRegistry.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CNetServiceRemote::RegistryResults));
    // The registry drops the service when it finds the connection gone.
    mPublishing = krtNetConnection();
    mRegistry = krtNetConnection();
    CNetService::End();
}

// True means that the request was sent or is waiting, not that the service is published; that is
// reported later through ePublished.
bool CNetServiceRemote::BeginPublish() {
    if (!mRegistry.IsOk()) {
        return false;
    }
    if (mPublishing.Id() == krtNetConnectionIdInvalid) {
        // Asked for once the publishing connection is online.
        mState = eState_WaitingId;
        return true;
    }
    mRegistry.Send(mAskConnectService, 0);
    return true;
}

// Losing the publishing connection makes the service unpublished. Coming online matters only in
// the waiting state, where BeginPublish runs again and now gets past its id check.
void CNetServiceRemote::ForPublishResults(krtNetConnection& connection, krtNetConnection&,
                                          krtNetConnection::EResult result) {
    if (connection != mPublishing) {
        return;
    }
    if (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error) {
        const krtNetService keep(this);
        mState = eState_Unpublished;
        NotifyResult(krtNetService::eUnpublished);
    } else if (result == krtNetConnection::eResult_Online && mState == eState_WaitingId) {
        BeginPublish();
    }
}

void CNetServiceRemote::MsgResponses(krtNetResponseParams* params) {
    TResConnectServiceMsg answer;
    // The null check must stay first, as the other conditions read params. Answers from another
    // connection, unreadable ones and those with an invalid id are ignored.
    if (params == nullptr || params->mConnection != mRegistry || !NetReadRecord(params->mData, answer) ||
        answer.mServiceId == krtNetServiceIdInvalid) {
        return;
    }
    // The listener called at the end may release the service, so this handle keeps it alive until
    // the method returns.
    const krtNetService keep(this);
    mServiceId = answer.mServiceId;
    const TServiceServerMsg record = NetMakeServiceServerMsg(mPublishing, mServiceId, mName.c_str(), mType.c_str());
    // The description has to go before the user data: it is what moves the entry from pending to
    // listed at the registry.
    if (!mRegistry.Send(mInfServiceDesc, krtNetMakeData(&record, 1), 0)) {
        mState = eState_Unpublished;
        return;
    }
    SendUserData();
    // Set before the listener is told, so that a SetUserData call made from within the listener is
    // sent at once.
    mState = eState_Published;
    NotifyResult(krtNetService::ePublished);
}

void CNetServiceRemote::SendUserData() {
    if (mUserData.DataSize() > 0) mRegistry.Send(mInfServiceUserData, mUserData, 0);
}

// Before publication nothing is sent from here; MsgResponses sends what mUserData holds once the
// description is out.
void CNetServiceRemote::SetUserData(const void* bytes, unsigned short length) {
    CNetService::SetUserData(bytes, length);
    if (mState == eState_Published) SendUserData();
}

void CNetServiceRemote::FinishPublish() {
    if (!mRegistry.IsOk()) {
        return;
    }
    // The record carries an invalid service id, which does no harm because the registry finds the
    // service by the connection that sent the message.
    const TServiceServerMsg record =
        NetMakeServiceServerMsg(mPublishing, krtNetServiceIdInvalid, mName.c_str(), mType.c_str());
    mRegistry.Send(mInfRemoveService, krtNetMakeData(&record, 1), 0);
}

// After this state is set, SetUserData no longer sends, and a waiting request is not made when the
// publishing connection comes online.
void CNetServiceRemote::RegistryResults(krtNetConnection& connection, krtNetConnection&,
                                        krtNetConnection::EResult result) {
    if (connection == mRegistry &&
        (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error ||
         result == krtNetConnection::eResult_ConnectError)) {
        mState = eState_RegistryLost;
    }
}

}  // namespace krt
}  // namespace vdl

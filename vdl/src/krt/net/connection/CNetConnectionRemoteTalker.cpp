/*
 * Reaches a listener through a bridge, with two message tables in play: the bridge's own and
 * mOwnRegistry for the messages wrapped inside. Init opens the bridge talker, BridgeConnResults
 * sends the listener id once that is online, and Messages_Res takes the answer and goes online
 * with the id it brings. From then on Send__ wraps outgoing messages under that id, and wrapped
 * bodies are unwrapped and handled as if they had arrived on this object. mState follows these
 * steps and is set before the owner is told of a result.
 */
#include "krt/net/connection/CNetConnectionRemoteTalker.h"

namespace vdl {
namespace krt {

CNetConnectionRemoteTalker::~CNetConnectionRemoteTalker() { End(); }

bool CNetConnectionRemoteTalker::Init(const char* address, uint16_t port, const krtNetInt64& listenerId,
                                      const TResultListener& listener) {
    // End leaves mState as it was and returns early on an object that is not initialised, so Clear
    // is what resets the state and the listener id for a new run.
    End();
    Clear();
    // The order matters: the base Init is handed mOwnRegistry, so the registry must be set up
    // first, and the bridge is created last because its results are reported to this object.
    if (!mOwnRegistry.Init(eNetPeer_Talker) || !CNetConnection::Init(listener, mOwnRegistry) ||
        !krtNetConnection_CreateLocalTalker(mBridge, address, port,
                                            TResultListener(this, &CNetConnectionRemoteTalker::BridgeConnResults))) {
        End();
        return false;
    }
    const TNetResponse response(this, &CNetConnectionRemoteTalker::Messages_Res);
    mBehalfRemoteConn =
        mBridge.AddMsg(gid_BehalfRemoteConn, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw);
    mResConnectRemoteListener =
        mBridge.AddMsg(gid_ResConnectRemoteListener, dtl::TypeId<TResConnectRemoteListenerMsg>(),
                       sizeof(TResConnectRemoteListenerMsg), &krtNetDataRW_Raw);
    mInfListenerLost = mBridge.AddMsg(gid_InfListenerLost);
    // Added to mOwnRegistry and not to the bridge, because this message arrives wrapped and its
    // descriptor is looked up there after unwrapping.
    mInfRegisterMessage = mOwnRegistry.AddMsg(gid_InfRegisterMessage, dtl::TypeId<TListenerInfoMsg>(),
                                              sizeof(TListenerInfoMsg), &krtNetDataRW_Raw);
    for (const krtNetMsgDesc* desc : {&mBehalfRemoteConn, &mResConnectRemoteListener, &mInfListenerLost,
                                      &mInfRegisterMessage}) {
        desc->AddResponse(response);
    }
    mState = eState_Connecting;
    mListenerId = listenerId;
    return true;
}

void CNetConnectionRemoteTalker::Clear() {
    mState = eState_Created;
    mListenerId = krtNetConnectionIdInvalid;
}

void CNetConnectionRemoteTalker::End() {
    if (!mInitialised) {
        return;
    }
    // Built from the same object and method as in Init, so that it matches the response registered
    // there. The responses come off while the registry and the bridge that own the descriptors are
    // still in place.
    const TNetResponse response(this, &CNetConnectionRemoteTalker::Messages_Res);
    for (const krtNetMsgDesc* desc : {&mBehalfRemoteConn, &mResConnectRemoteListener, &mInfListenerLost,
                                      &mInfRegisterMessage}) {
        desc->RemoveResponse(response);
    }
    mOwnRegistry = krtNetMsgReg();
    // Bridge() hands out the handle, so the bridge may outlive this object; without this removal
    // it could still report to a talker that has ended.
    mBridge.RemoveResultDelegate(TResultListener(this, &CNetConnectionRemoteTalker::BridgeConnResults));
    mBridge = krtNetConnection();
    CNetConnection::End();
}

// The state is set first, so a result listener that calls GetState sees the reason. Nothing is
// torn down here; that is left to End.
void CNetConnectionRemoteTalker::Fail(int32_t state, EResult result) {
    mState = state;
    NotifyResult(result);
}

void CNetConnectionRemoteTalker::BridgeConnResults(krtNetConnection& bridge, krtNetConnection&, EResult result) {
    if (bridge != mBridge) {
        return;
    }
    // The owner's listener may drop its last handle while it is being told; this one keeps the
    // object alive until the method returns.
    const krtNetConnection keep(this);
    switch (result) {
        case krtNetConnection::eResult_Online: {
            // The body is the listener id alone, and 8 is the size of one krtNetInt64.
            const krtNetMsgDesc ask =
                mBridge.AddMsg(gid_AskConnectRemoteListener, dtl::TypeId<krtNetInt64>(), 8, &krtNetDataRW_Raw);
            mBridge.Send(ask, krtNetMakeData(&mListenerId, 1), 0);
            mState = eState_AskingListener;
            break;
        }
        case krtNetConnection::eResult_Closed:
            Fail(eState_Unreachable, krtNetConnection::eResult_Closed);
            break;
        case krtNetConnection::eResult_Error:
            Fail(eState_Failed, krtNetConnection::eResult_Error);
            break;
        case krtNetConnection::eResult_ConnectError:
            Fail(eState_ConnectError, krtNetConnection::eResult_ConnectError);
            break;
        default:
            break;
    }
}

// Tells messages apart by sender as well as by descriptor: those from mBridge are the bridge's
// own, while those from this object came out of a wrapped body. A wrapped table therefore passes
// through here twice, first as a body from the bridge and then, through NetProcessBehalf, as the
// inner message.
void CNetConnectionRemoteTalker::Messages_Res(krtNetResponseParams* params) {
    if (params == nullptr || !mInitialised) {
        return;
    }
    const krtNetConnection keep(this);
    const CNetConnection* from = params->mConnection.Get();
    const krtNetMsgDesc& desc = params->mDesc;
    if (from == mBridge.Get() && desc == mResConnectRemoteListener) {
        // Only the answer to the one question asked moves the state.
        if (mState != eState_AskingListener) return;
        TResConnectRemoteListenerMsg answer;
        // Both conditions must hold: a result of 1 with an invalid id is refused just like a
        // result of 0.
        if (NetReadRecord(params->mData, answer) && answer.mResult == 1 &&
            answer.mConnectionId != krtNetConnectionIdInvalid) {
            // The id and the state are in place before GoOnline, because Send__ wraps with this id
            // and Send looks at the state.
            mConnectionId = answer.mConnectionId;
            mState = eState_Online;
            GoOnline(false);
        } else {
            Fail(eState_Failed, krtNetConnection::eResult_Error);
        }
    } else if (from == mBridge.Get() && desc == mInfListenerLost) {
        Fail(eState_Unreachable, krtNetConnection::eResult_Closed);
    } else if (from == mBridge.Get() && desc == mBehalfRemoteConn) {
        // The id inside the body is not compared: the bridge sends a talker
        // only its own bodies.
        if (!NetProcessBehalf(params->mData, mOwnRegistry, keep)) NotifyResult(krtNetConnection::eResult_Error);
    } else if (from == this && desc == mInfRegisterMessage) {
        // Item count bounded by the block the unwrapping cut out.
        if (!params->mData.Holds<TListenerInfoMsg>()) return;
        // The division rounds down, so a partial record at the end is not read.
        mOwnRegistry.FillMessageTable(reinterpret_cast<const TListenerInfoMsg*>(params->mData.DataPtr()),
                                      params->mData.DataSize() / int(sizeof(TListenerInfoMsg)));
    }
}

bool CNetConnectionRemoteTalker::Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return SendInOrder(mState == eState_Online, desc, data, flags);
}

bool CNetConnectionRemoteTalker::Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) {
    return NetSendBehalf(mBridge, mBehalfRemoteConn, desc, data, flags, krtNetConnection(this));
}

// Sent on the bridge connection without wrapping, since the request is meant for the bridge
// itself. It needs only a bridge handle, not the online state.
void CNetConnectionRemoteTalker::SetBroadcastEnabled(bool enabled) {
    if (!mBridge.IsOk()) return;
    const krtNetMsgDesc ask = mBridge.AddMsg(gid_AskBroadcastingEnabled, dtl::TypeId<TAskBroadcastingEnabled>(),
                                             sizeof(TAskBroadcastingEnabled), &krtNetDataRW_Raw);
    const TAskBroadcastingEnabled record = {uint8_t(enabled ? 1 : 0)};
    mBridge.Send(ask, krtNetMakeData(&record, 1), 0);
}

}  // namespace krt
}  // namespace vdl

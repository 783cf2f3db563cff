#include "VexorSDK/rpcjob.h"

#include "VexorSDK/shared/framework/protocol/encoder.h"
#include "VexorSDK/shared/framework/tdf/tdf.h"
#include "VexorSDK/vexorconnection.h"

namespace Vexor {

RpcJobBase::RpcJobBase(uint16_t component, uint16_t command, Tdf* clientProvidedReply)
    : mComponent(component), mCommand(command), mClientProvidedReply(clientProvidedReply) {}

RpcJobBase::~RpcJobBase() {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mReplyTdf);
}

void RpcJobBase::handleReply(VexorError error, TdfDecoder* decoder, RawBuffer* payload) {
    mCallbackErr = error;
    Tdf* target = nullptr;
    if (error != ERR_OK) {
        mReplyTdf = createErrorTdf(mMemGroupId);
        target = mReplyTdf;
    } else if (mClientProvidedReply != nullptr) {
        target = mClientProvidedReply;
    } else {
        mReplyTdf = createResponseTdf(mMemGroupId);
        target = mReplyTdf;
    }
    // The callback runs with whatever the decoder filled in.
    if (target != nullptr)
        decoder->decode(payload, target);
    execute();
}

void RpcJobBase::execute() {
    VexorConnection::logMessage(true, false, "resp", mClientProvidedReply ? mClientProvidedReply : mReplyTdf,
                                getProviderId(), mComponent, mCommand, mCallbackErr);
    if (mClientProvidedReply == nullptr) {
        if (mCallbackErr == ERR_OK)
            doCallback(mReplyTdf, nullptr, mCallbackErr);
        else
            doCallback(nullptr, mReplyTdf, mCallbackErr);
    } else {
        doCallback(mClientProvidedReply, mCallbackErr != ERR_OK ? mReplyTdf : nullptr, mCallbackErr);
    }
}

void RpcJobBase::cancel() { doCallback(mClientProvidedReply, nullptr, SDK_ERR_RPC_CANCELED); }

}  // namespace Vexor

/*
 * Carries a request from its reply to the caller's callback: handleReply stores the error, decodes
 * into a fitting record and calls execute, which logs and reports. Run without a reply, execute
 * reports the error already stored, while cancel reports its own error and logs nothing. The job
 * owns mReplyTdf but not the caller's record.
 */
#include "VexorSDK/rpcjob.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/encoder.h"
#include "VexorSDK/shared/framework/tdf/tdf.h"
#include "VexorSDK/vexorconnection.h"

namespace Vexor {

RpcJobBase::RpcJobBase(uint16_t component, uint16_t command, Tdf* clientProvidedReply)
    : mComponent(component), mCommand(command), mClientProvidedReply(clientProvidedReply) {}

// mMemGroupId was updated when the record was created, so the allocator that made it also frees
// it.
RpcJobBase::~RpcJobBase() {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mReplyTdf);
}

void RpcJobBase::handleReply(VexorError error, TdfDecoder* decoder, RawBuffer* payload) {
    mCallbackErr = error;
    Tdf* target = nullptr;
    // An error gets a record of its own, so the caller's reply record stays unwritten.
    if (error != ERR_OK) {
        mReplyTdf = createErrorTdf(mMemGroupId);
        target = mReplyTdf;
    } else if (mClientProvidedReply != nullptr) {
        target = mClientProvidedReply;
    } else {
        mReplyTdf = createResponseTdf(mMemGroupId);
        target = mReplyTdf;
    }
    // A record the decoder refuses never reaches the callback half filled: a
    // refused reply becomes ERR_SYSTEM, a refused error record leaves the
    // server's error without its record.
    if (target != nullptr && !decoder->decode(payload, target)) {
        Debug::Logf("RpcJob: the %s record of %s::%s [0x%.4X::0x%.4X] does not decode; it is dropped.\n",
                    error == ERR_OK ? "reply" : "error", ComponentManager::getComponentName(mComponent),
                    ComponentManager::getCommandName(mComponent, mCommand), mComponent, mCommand);
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mReplyTdf);
        // Cleared so that the destructor does not delete the record a second time.
        mReplyTdf = nullptr;
        mRecordRefused = true;
        if (error == ERR_OK)
            mCallbackErr = ERR_SYSTEM;
    }
    execute();
}

void RpcJobBase::execute() {
    // Both records are withheld, even one the caller provided, since it may be partly filled.
    if (mRecordRefused) {
        VexorConnection::logMessage(true, false, "resp", nullptr, getProviderId(), mComponent, mCommand, mCallbackErr);
        doCallback(nullptr, nullptr, mCallbackErr);
        return;
    }
    VexorConnection::logMessage(true, false, "resp", mClientProvidedReply ? mClientProvidedReply : mReplyTdf,
                                getProviderId(), mComponent, mCommand, mCallbackErr);
    if (mClientProvidedReply == nullptr) {
        if (mCallbackErr == ERR_OK)
            doCallback(mReplyTdf, nullptr, mCallbackErr);
        else
            doCallback(nullptr, mReplyTdf, mCallbackErr);
    } else {
        // Unlike above, the response pointer is passed on an error too; the error value tells
        // whether it was filled.
        doCallback(mClientProvidedReply, mCallbackErr != ERR_OK ? mReplyTdf : nullptr, mCallbackErr);
    }
}

void RpcJobBase::cancel() { doCallback(mClientProvidedReply, nullptr, SDK_ERR_RPC_CANCELED); }

}  // namespace Vexor

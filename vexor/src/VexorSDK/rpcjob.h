// A pending request: a scheduler job that decodes the reply into a record
// and calls the caller's functor exactly once (reply, error, time-out,
// cancel, send failure), unless it is removed uncalled with its connection.
#pragma once

#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"

#include <tuple>
#include <utility>

namespace Vexor {

class RawBuffer;
class Tdf;
class TdfDecoder;

// The part of a pending request that does not depend on the record types. It owns the reply record
// it creates and hands untyped results to doCallback, which RpcJobN implements with the real
// types.
class RpcJobBase : public Job {
public:
    RpcJobBase(uint16_t component, uint16_t command, Tdf* clientProvidedReply);
    ~RpcJobBase() override;

    void execute() override;
    void cancel() override;
    // Decodes the payload into the record that fits the error, then reports.
    void handleReply(VexorError error, TdfDecoder* decoder, RawBuffer* payload);
    // A caller's record receives the reply and outlives the job.
    bool hasClientProvidedReply() const { return mClientProvidedReply != nullptr; }
    void setCallbackErr(VexorError error) { mCallbackErr = error; }
    VexorError getCallbackErr() const { return mCallbackErr; }
    Tdf* getClientProvidedReply() const { return mClientProvidedReply; }
    uint16_t getComponentId() const { return mComponent; }
    uint16_t getCommandId() const { return mCommand; }

protected:
    // Either record may be null, or both. A record the job created is deleted with the job, so the
    // callback must not keep the pointer.
    virtual void doCallback(const Tdf* response, const Tdf* errorResponse, VexorError error) = 0;
    // Both factories return null for a void record. Otherwise they write the group they allocated
    // from into memGroupId, which the later deletion needs.
    virtual Tdf* createResponseTdf(MemoryGroupId& memGroupId) = 0;
    virtual Tdf* createErrorTdf(MemoryGroupId& memGroupId) = 0;

    // Records of replies live in group 129, constructed as temporary memory.
    template <typename T>
    static Tdf* createTdf(MemoryGroupId& memGroupId) {
        if constexpr (std::is_void<T>::value) {
            return nullptr;
        } else {
            // Set before the allocation, so the allocator used here is the one mReplyTdf is later
            // freed with.
            memGroupId = MEM_GROUP_FRAMEWORK_TEMP;
            return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId), "RpcJob::Reply",
                        allocationFlags(memGroupId)) T(memGroupId);
        }
    }

private:
    uint16_t mComponent;
    uint16_t mCommand;
    // Holds the time-out from the start: if execute runs before a reply came, this is what the
    // caller gets.
    VexorError mCallbackErr = SDK_ERR_RPC_TIMEOUT;
    // Owned. Holds either the response or the error record, never the caller's own.
    Tdf* mReplyTdf = nullptr;
    // The decoder refused the payload: the callback gets no record.
    bool mRecordRefused = false;
    MemoryGroupId mMemGroupId = MEM_GROUP_FRAMEWORK_TEMP;
    // Not owned; null when the job is to create the response record itself.
    Tdf* mClientProvidedReply;
};

// The functor of an RPC: the response and error records (left out when
// void), the error, the job id, then the extra values.
template <typename Response, typename Error, typename... Extras>
struct RpcFunctorOf {
    // With both records present and one extra int, the functor takes response, error record,
    // VexorError, JobId, int.
    typedef FunctorN<const Response*, const Error*, VexorError, JobId, Extras...> type;
};
template <typename Response, typename... Extras>
struct RpcFunctorOf<Response, void, Extras...> {
    typedef FunctorN<const Response*, VexorError, JobId, Extras...> type;
};
template <typename Error, typename... Extras>
struct RpcFunctorOf<void, Error, Extras...> {
    typedef FunctorN<const Error*, VexorError, JobId, Extras...> type;
};
template <typename... Extras>
struct RpcFunctorOf<void, void, Extras...> {
    typedef FunctorN<VexorError, JobId, Extras...> type;
};

// Turns the two record types into factories. The extras are left out, so jobs that differ only in
// those share this code.
template <typename Response, typename Error>
class RpcJobBaseTemplate : public RpcJobBase {
public:
    using RpcJobBase::RpcJobBase;

protected:
    Tdf* createResponseTdf(MemoryGroupId& memGroupId) override { return createTdf<Response>(memGroupId); }
    Tdf* createErrorTdf(MemoryGroupId& memGroupId) override { return createTdf<Error>(memGroupId); }
};

// Adds the typed functor and the extra values, which are stored when the request is made and
// passed on after the job id.
template <typename Response, typename Error, typename... Extras>
class RpcJobN : public RpcJobBaseTemplate<Response, Error> {
public:
    typedef typename RpcFunctorOf<Response, Error, Extras...>::type FunctorType;

    RpcJobN(uint16_t component, uint16_t command, const FunctorType& functor, Extras... extras,
            Tdf* clientProvidedReply = nullptr)
        : RpcJobBaseTemplate<Response, Error>(component, command, clientProvidedReply),
          mFunctor(functor),
          mExtras(extras...) {
        // Ties the job to the object the functor calls, so that the scheduler can find it by that
        // object.
        this->setAssociatedObject(functor.getObject());
    }

protected:
    void doCallback(const Tdf* response, const Tdf* errorResponse, VexorError error) override {
        call(response, errorResponse, error, std::index_sequence_for<Extras...>());
    }

private:
    // The cast is unchecked. It holds because createTdf made the record with the same type, or
    // because the caller supplied one, which must be a Response.
    template <typename T>
    static const T* as(const Tdf* record) {
        if constexpr (std::is_void<T>::value)
            return nullptr;
        else
            return static_cast<const T*>(record);
    }
    template <std::size_t... I>
    void call(const Tdf* response, const Tdf* errorResponse, VexorError error, std::index_sequence<I...>) {
        JobId id = this->getId();
        const Response* typedResponse = as<Response>(response);
        const Error* typedError = as<Error>(errorResponse);
        if constexpr (!std::is_void<Response>::value && !std::is_void<Error>::value)
            mFunctor(typedResponse, typedError, error, id, std::get<I>(mExtras)...);
        else if constexpr (!std::is_void<Response>::value)
            mFunctor(typedResponse, error, id, std::get<I>(mExtras)...);
        else if constexpr (!std::is_void<Error>::value)
            mFunctor(typedError, error, id, std::get<I>(mExtras)...);
        else
            mFunctor(error, id, std::get<I>(mExtras)...);
    }

    FunctorType mFunctor;
    std::tuple<Extras...> mExtras;
};

template <typename Response, typename Error>
using RpcJob = RpcJobN<Response, Error>;
template <typename Response, typename Error, typename A1>
using RpcJob1 = RpcJobN<Response, Error, A1>;
template <typename Response, typename Error, typename A1, typename A2>
using RpcJob2 = RpcJobN<Response, Error, A1, A2>;
template <typename Response, typename Error, typename A1, typename A2, typename A3>
using RpcJob3 = RpcJobN<Response, Error, A1, A2, A3>;

}  // namespace Vexor

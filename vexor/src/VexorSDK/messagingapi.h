// The messaging API (API id 6): sends, fetches, purges and touches messages
// on the messaging component (15) of local user 0, and hands each incoming
// message to the callbacks for its target's object type (users, or a user
// group class such as games), then to the global ones.
//
// A message flagged FilterProfanity first passes its attribute texts with
// keys up to 0xFFFF through the util API's client pass-through filter and
// is sent afterwards under the filter's job id. Destroying the API clears
// the component's message handler and withdraws the senders still waiting
// for the filter, so nothing calls into a destroyed API.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/messagedispatcher.h"

#include "messagingtypes.h"

#include <cstdint>

namespace QX {
namespace Allocator {
class ICoreAllocator;
}
}  // namespace QX

namespace Vexor {

class VexorHub;

namespace Util {
class FilterUserTextResponse;
}

namespace Messaging {

class MessagingComponent;

class SendMessageParameters : public ClientMessage {
public:
    explicit SendMessageParameters(MemoryGroupId memGroupId = MEM_GROUP_FRAMEWORK_TEMP) : ClientMessage(memGroupId) {}
};
class FetchMessageParameters : public FetchMessageRequest {
public:
    explicit FetchMessageParameters(MemoryGroupId memGroupId = MEM_GROUP_FRAMEWORK_TEMP)
        : FetchMessageRequest(memGroupId) {}
};
class PurgeMessageParameters : public PurgeMessageRequest {
public:
    explicit PurgeMessageParameters(MemoryGroupId memGroupId = MEM_GROUP_FRAMEWORK_TEMP)
        : PurgeMessageRequest(memGroupId) {}
};
class TouchMessageParameters : public TouchMessageRequest {
public:
    explicit TouchMessageParameters(MemoryGroupId memGroupId = MEM_GROUP_FRAMEWORK_TEMP)
        : TouchMessageRequest(memGroupId) {}
};

class MessagingAPI : public API {
public:
    enum : uint16_t { API_ID = 6 };
    enum : uint32_t { REQUEST_TIMEOUT_MS = 10000, FILTERED_KEY_LIMIT = 0xFFFF };
    typedef Functor3<const SendMessageResponse*, VexorError, JobId> SendMessageCb;
    typedef Functor3<const FetchMessageResponse*, VexorError, JobId> FetchMessagesCb;
    typedef Functor3<const PurgeMessageResponse*, VexorError, JobId> PurgeMessagesCb;
    typedef Functor3<const TouchMessageResponse*, VexorError, JobId> TouchMessagesCb;
    typedef GlobalDispatcher::Callback MessageCb;
    typedef UserDispatcher::Callback UserMessageCb;

    // One per hub (a second call logs a warning); also makes the util API.
    // A given allocator is installed for MEM_GROUP_MESSAGING; with none the
    // group's allocator (the default when unset) is used.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator = nullptr);
    static MessagingAPI* getAPI(VexorHub* hub);

    MessagingAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~MessagingAPI() override;
    MessagingAPI(const MessagingAPI&) = delete;
    MessagingAPI& operator=(const MessagingAPI&) = delete;
    void logStartupParameters() const override {}

    JobId sendMessage(const SendMessageParameters& parameters, const SendMessageCb& callback);
    JobId fetchMessages(const FetchMessageParameters& parameters, const FetchMessagesCb& callback);
    JobId purgeMessages(const PurgeMessageParameters& parameters, const PurgeMessagesCb& callback);
    JobId touchMessages(const TouchMessageParameters& parameters, const TouchMessagesCb& callback);

    // False for a duplicate on add, an absent callback on remove.
    bool registerCallback(const MessageCb& callback) { return mGlobalDispatcher.addCallback(callback); }
    bool removeCallback(const MessageCb& callback) { return mGlobalDispatcher.removeCallback(callback); }
    bool registerCallback(const UserMessageCb& callback);
    bool removeCallback(const UserMessageCb& callback);
    template <typename T>
    bool registerCallback(const Functor2<const ServerMessage*, T*>& callback);
    template <typename T>
    bool removeCallback(const Functor2<const ServerMessage*, T*>& callback);

    MessagingComponent* getComponent() const { return mComponent; }
    // Target dispatcher first (when its object type has one), then the global one.
    void onMessageNotification(const ServerMessage* message);

private:
    class FilteredMessageSender;
    MessageDispatcher* findDispatcher(VexorObjectType type) const;
    template <typename D>
    D* dispatcherFor(VexorObjectType type);
    void forgetSender(FilteredMessageSender* sender);

    MessagingComponent* mComponent = nullptr;
    GlobalDispatcher mGlobalDispatcher;
    vector_map<VexorObjectType, MessageDispatcher*, qxstl::less<VexorObjectType>> mDispatcherMap;
    MemoryGroupId mMemGroupId;
    FilteredMessageSender* mSenders = nullptr;  // waiting for the filter, newest first
};

template <typename D>
D* MessagingAPI::dispatcherFor(VexorObjectType type) {
    if (MessageDispatcher* found = findDispatcher(type))
        return static_cast<D*>(found);
    D* dispatcher = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                         "MessagingAPI::Dispatcher", allocationFlags(mMemGroupId)) D();
    if (dispatcher != nullptr)
        mDispatcherMap[type] = dispatcher;
    return dispatcher;
}

template <typename T>
bool MessagingAPI::registerCallback(const Functor2<const ServerMessage*, T*>& callback) {
    GroupDispatcher<T>* dispatcher = dispatcherFor<GroupDispatcher<T>>(T::OBJECT_TYPE);
    return dispatcher != nullptr && dispatcher->addCallback(callback);
}

template <typename T>
bool MessagingAPI::removeCallback(const Functor2<const ServerMessage*, T*>& callback) {
    MessageDispatcher* found = findDispatcher(T::OBJECT_TYPE);
    return found != nullptr && static_cast<GroupDispatcher<T>*>(found)->removeCallback(callback);
}

}  // namespace Messaging
}  // namespace Vexor

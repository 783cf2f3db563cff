// The dispatchers that hand server messages (the messaging records) to the
// callbacks registered for their target's object type.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/api.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/usergroup.h"

#include "messagingtypes.h"

#include <cstdint>

namespace Vexor {

class VexorHub;

namespace Messaging {

class MessageDispatcher {
public:
    virtual ~MessageDispatcher() = default;
    virtual void dispatch(VexorHub* hub, const ServerMessage* message) = 0;
};

// Hands a message to every callback registered for groups of type T, with
// the group the message targets (null when the hub knows none).
template <typename T>
class GroupDispatcher : public MessageDispatcher {
public:
    typedef Functor2<const ServerMessage*, T*> Callback;
    enum { INLINE_CALLBACKS = 8 };

    GroupDispatcher() : mCallbacks(MEM_GROUP_MESSAGING, "GroupDispatcher::mCallbacks") {}
    void dispatch(VexorHub* hub, const ServerMessage* message) override;

    // A callback with the same object and function is added once.
    void addCallback(const Callback& callback) {
        for (uint32_t i = 0; i < mCallbacks.size(); ++i)
            if (mCallbacks[i] == callback)
                return;
        mCallbacks.push_back(callback);
    }
    // Keeps the order of the others.
    void removeCallback(const Callback& callback) {
        uint32_t count = mCallbacks.size();
        for (uint32_t i = 0; i < count; ++i) {
            if (mCallbacks[i] == callback) {
                for (uint32_t j = i + 1; j < count; ++j)
                    mCallbacks[j - 1] = mCallbacks[j];
                mCallbacks.pop_back();
                return;
            }
        }
    }
    uint32_t getCallbackCount() const { return mCallbacks.size(); }
    bool usesInlineStorage() const { return mCallbacks.usesInlineStorage(); }

private:
    fixed_vector<Callback, INLINE_CALLBACKS> mCallbacks;
};

// The least of the messaging API that message dispatch needs: dispatchers by
// object type, game-message callbacks and a global list.
class MessagingAPI : public API {
public:
    typedef GroupDispatcher<GameManager::Game>::Callback GameMessageCb;
    typedef Functor1<const ServerMessage*> MessageCb;

    MessagingAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~MessagingAPI() override;
    void logStartupParameters() const override {}

    void registerGameMessageCallback(const GameMessageCb& callback);
    void removeGameMessageCallback(const GameMessageCb& callback);
    void registerMessageCallback(const MessageCb& callback) { mGlobalCallbacks.push_back(callback); }
    // To the dispatcher of the target's object type, if any, then to the global callbacks.
    void onMessageNotification(const ServerMessage* message);

private:
    MemoryGroupId mMemGroupId;
    vector_map<VexorObjectType, MessageDispatcher*, qxstl::less<VexorObjectType>> mDispatchers;
    fixed_vector<MessageCb, 4> mGlobalCallbacks;
};

}  // namespace Messaging
}  // namespace Vexor

#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace Messaging {

template <typename T>
void GroupDispatcher<T>::dispatch(VexorHub* hub, const ServerMessage* message) {
    VexorObjectId target = message->getPayload().getTarget();
    UserGroup* group = hub ? hub->getUserGroupById(target) : nullptr;
    T* typed = group && group->getObjectType() == T::OBJECT_TYPE ? static_cast<T*>(group) : nullptr;
    for (uint32_t i = 0; i < mCallbacks.size(); ++i)
        mCallbacks[i](message, typed);
}

}  // namespace Messaging
}  // namespace Vexor

#include "VexorSDK/messagingapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/utilapi.h"
#include "VexorSDK/vexorhub.h"
#include "messagingcomponent.h"
#include "utiltypes.h"

namespace Vexor {
namespace Messaging {

// Lives for one filtered send: a copy of the message and of the callback,
// from sendMessage until the filter's answer has been handled.
class MessagingAPI::FilteredMessageSender {
public:
    FilteredMessageSender(MessagingAPI* owner, MemoryGroupId memGroupId)
        : mOwner(owner), mMessage(memGroupId), mMemGroupId(memGroupId) {}

    JobId filterAndSend(const SendMessageParameters& parameters, const SendMessageCb& callback) {
        mCallback = callback;
        parameters.copyInto(mMessage, false);
        Util::UserStringList list(MEM_GROUP_FRAMEWORK_TEMP);
        for (auto entry = mMessage.getAttrMap().begin(); entry != mMessage.getAttrMap().end(); ++entry) {
            if (entry->first > FILTERED_KEY_LIMIT)
                break;
            if (Util::UserText* text = list.getTextList().pull_back())
                text->setText(entry->second.c_str());
        }
        Util::UtilAPI* util = Util::UtilAPI::getAPI(mOwner->getVexorHub());
        if (util == nullptr)
            return JobId();
        return util->filterUserText(
            list, Util::FilterUserTextCb(this, &FilteredMessageSender::sendFilteredMessage),
            Util::PROFANITY_FILTER_CLIENT);
    }

    // Frees the sender without sending (the API is going away).
    void destroy() {
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), this);
    }

    FilteredMessageSender* mNext = nullptr;

private:
    void sendFilteredMessage(VexorError error, JobId id, const Util::FilterUserTextResponse* response) {
        MessagingAPI* owner = mOwner;
        owner->forgetSender(this);
        if (error != ERR_OK) {
            mCallback(static_cast<const SendMessageResponse*>(nullptr), error, id);
        } else {
            if (response != nullptr) {
                const auto& filtered = response->getFilteredTextList();
                uint32_t index = 0;
                for (auto entry = mMessage.getAttrMap().begin();
                     entry != mMessage.getAttrMap().end() && index < filtered.size(); ++entry, ++index) {
                    if (entry->first > FILTERED_KEY_LIMIT)
                        break;
                    if (filtered[index]->getResult() != Util::FILTER_RESULT_PASSED)
                        entry->second.set(filtered[index]->getFilteredText());
                }
            }
            if (owner->getComponent() != nullptr) {
                owner->getComponent()->sendMessage(mMessage, mCallback, id, REQUEST_TIMEOUT_MS);
            }
        }
        destroy();
    }

    MessagingAPI* mOwner;
    SendMessageCb mCallback;
    SendMessageParameters mMessage;
    MemoryGroupId mMemGroupId;
};

void MessagingAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (hub == nullptr)
        return;
    if (getAPI(hub) != nullptr) {
        Debug::Logf("[MessagingAPI] Warning: Ignoring attempt to recreate API\n");
        return;
    }
    MessagingComponent::createComponent(hub);
    // Without one the group keeps what it has (the default when unset): a
    // group pointer left at the default would outlive a later default.
    if (allocator != nullptr)
        Allocator::setAllocator(MEM_GROUP_MESSAGING, allocator);
    Util::UtilAPI::createAPI(hub);
    MessagingAPI* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_MESSAGING),
                             "MessagingAPI", allocationFlags(MEM_GROUP_MESSAGING)) MessagingAPI(hub, MEM_GROUP_MESSAGING);
    if (api != nullptr)
        hub->createAPI(API_ID, api);
}

MessagingAPI* MessagingAPI::getAPI(VexorHub* hub) {
    return hub ? static_cast<MessagingAPI*>(hub->getAPI(API_ID)) : nullptr;
}

MessagingAPI::MessagingAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : API(hub), mDispatcherMap(memGroupId, "MessagingAPI::mDispatcherMap"), mMemGroupId(memGroupId) {
    ComponentManager* components = hub ? hub->getComponentManager(0) : nullptr;
    mComponent = components ? static_cast<MessagingComponent*>(components->getMessagingComponent()) : nullptr;
    if (mComponent != nullptr)
        mComponent->setNotifyMessageHandler(MessagingComponent::NotifyMessageCb(this, &MessagingAPI::onMessageNotification));
}

MessagingAPI::~MessagingAPI() {
    if (mComponent != nullptr)
        mComponent->clearNotifyMessageHandler();
    // A waiting sender's callback sits in the scheduler's functor directory
    // until its filter job runs: taken out, the job finds nothing to call.
    JobScheduler* scheduler = getVexorHub() ? getVexorHub()->getScheduler() : nullptr;
    while (FilteredMessageSender* sender = mSenders) {
        mSenders = sender->mNext;
        if (scheduler != nullptr)
            scheduler->clearFunctorsFromDirectoryByObject(sender);
        sender->destroy();
    }
    if (scheduler != nullptr)
        scheduler->removeByAssociatedObject(this);
    for (auto& entry : mDispatcherMap)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), entry.second);
    mDispatcherMap.clear();
}

JobId MessagingAPI::sendMessage(const SendMessageParameters& parameters, const SendMessageCb& callback) {
    if (!parameters.getFlags().getFilterProfanity()) {
        return mComponent ? mComponent->sendMessage(parameters, callback, JobId(), REQUEST_TIMEOUT_MS) : JobId();
    }
    FilteredMessageSender* sender =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
             "MessagingAPI::FilteredMessageSender", allocationFlags(mMemGroupId)) FilteredMessageSender(this, mMemGroupId);
    if (sender == nullptr)
        return JobId();
    sender->mNext = mSenders;
    mSenders = sender;
    JobId id = sender->filterAndSend(parameters, callback);
    if (id == JobId()) {
        forgetSender(sender);
        sender->destroy();
    }
    return id;
}

JobId MessagingAPI::fetchMessages(const FetchMessageParameters& parameters, const FetchMessagesCb& callback) {
    return mComponent ? mComponent->fetchMessages(parameters, callback, JobId(), REQUEST_TIMEOUT_MS) : JobId();
}

JobId MessagingAPI::purgeMessages(const PurgeMessageParameters& parameters, const PurgeMessagesCb& callback) {
    return mComponent ? mComponent->purgeMessages(parameters, callback, JobId(), REQUEST_TIMEOUT_MS) : JobId();
}

JobId MessagingAPI::touchMessages(const TouchMessageParameters& parameters, const TouchMessagesCb& callback) {
    return mComponent ? mComponent->touchMessages(parameters, callback, JobId(), REQUEST_TIMEOUT_MS) : JobId();
}

bool MessagingAPI::registerCallback(const UserMessageCb& callback) {
    UserDispatcher* dispatcher = dispatcherFor<UserDispatcher>(UserDispatcher::USER_OBJECT_TYPE);
    return dispatcher != nullptr && dispatcher->addCallback(callback);
}

bool MessagingAPI::removeCallback(const UserMessageCb& callback) {
    MessageDispatcher* found = findDispatcher(UserDispatcher::USER_OBJECT_TYPE);
    return found != nullptr && static_cast<UserDispatcher*>(found)->removeCallback(callback);
}

MessageDispatcher* MessagingAPI::findDispatcher(VexorObjectType type) const {
    auto found = mDispatcherMap.find(type);
    return found != mDispatcherMap.end() ? found->second : nullptr;
}

void MessagingAPI::forgetSender(FilteredMessageSender* sender) {
    for (FilteredMessageSender** link = &mSenders; *link != nullptr; link = &(*link)->mNext) {
        if (*link == sender) {
            *link = sender->mNext;
            return;
        }
    }
}

void MessagingAPI::onMessageNotification(const ServerMessage* message) {
    if (MessageDispatcher* dispatcher = findDispatcher(getVexorObjectType(message->getPayload().getTarget())))
        dispatcher->dispatch(getVexorHub(), message);
    mGlobalDispatcher.dispatch(getVexorHub(), message);
}

}  // namespace Messaging
}  // namespace Vexor

#include "VexorSDK/messagedispatcher.h"

namespace Vexor {
namespace Messaging {

MessagingAPI::MessagingAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : API(hub),
      mMemGroupId(memGroupId),
      mDispatchers(memGroupId, "MessagingAPI::mDispatchers"),
      mGlobalCallbacks(memGroupId, "MessagingAPI::mGlobalCallbacks") {}

MessagingAPI::~MessagingAPI() {
    if (getVexorHub() != nullptr)
        getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    for (auto& entry : mDispatchers)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), entry.second);
    mDispatchers.clear();
}

void MessagingAPI::registerGameMessageCallback(const GameMessageCb& callback) {
    auto found = mDispatchers.find(GameManager::Game::OBJECT_TYPE);
    GroupDispatcher<GameManager::Game>* dispatcher = nullptr;
    if (found == mDispatchers.end()) {
        dispatcher = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                          "MessagingAPI::GameDispatcher", allocationFlags(mMemGroupId))
            GroupDispatcher<GameManager::Game>();
        if (dispatcher == nullptr)
            return;
        mDispatchers[GameManager::Game::OBJECT_TYPE] = dispatcher;
    } else {
        dispatcher = static_cast<GroupDispatcher<GameManager::Game>*>(found->second);
    }
    dispatcher->addCallback(callback);
}

void MessagingAPI::removeGameMessageCallback(const GameMessageCb& callback) {
    auto found = mDispatchers.find(GameManager::Game::OBJECT_TYPE);
    if (found != mDispatchers.end())
        static_cast<GroupDispatcher<GameManager::Game>*>(found->second)->removeCallback(callback);
}

void MessagingAPI::onMessageNotification(const ServerMessage* message) {
    auto found = mDispatchers.find(getVexorObjectType(message->getPayload().getTarget()));
    if (found != mDispatchers.end())
        found->second->dispatch(getVexorHub(), message);
    for (uint32_t i = 0; i < mGlobalCallbacks.size(); ++i)
        mGlobalCallbacks[i](message);
}

}  // namespace Messaging
}  // namespace Vexor

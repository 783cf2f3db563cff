#include "VexorSDK/messagedispatcher.h"

#include "VexorSDK/usermanager.h"

namespace Vexor {
namespace Messaging {

void UserDispatcher::dispatch(VexorHub* hub, const ServerMessage* message) {
    UserManager::UserManager* users = hub ? hub->getUserManager() : nullptr;
    const UserManager::User* user =
        users ? users->getUserById(static_cast<uint32_t>(getEntityId(message->getPayload().getTarget()))) : nullptr;
    mCallbacks.walk(message, user);
}

}  // namespace Messaging
}  // namespace Vexor

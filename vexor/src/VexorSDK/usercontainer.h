// A base that lends an object holding users (a player, a list member) the
// means to take and drop one reference on a cached user. It holds nothing
// itself; the holder keeps the user it was given and gives it back once.
#pragma once

#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"

#include <cstdint>

namespace Vexor {
namespace UserManager {

class UserContainer {
protected:
    // The cached user of that id, refreshed from these values and holding
    // one more reference; null without a manager or when its cache is full.
    User* addUser(UserManager* manager, uint32_t id, const char* name, uint64_t externalId, uint32_t accountLocale,
                  const char* personaId) {
        return manager ? manager->acquireUser(id, name, externalId, 0, accountLocale, personaId, User::HOLD_REFERENCE)
                       : nullptr;
    }
    void removeUser(UserManager* manager, const User* user) {
        if (manager && user)
            manager->releaseUser(user);
    }
};

}  // namespace UserManager
}  // namespace Vexor

#include "VexorSDK/api.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {

API::API(VexorHub* hub, uint16_t id) : mId(id), mHub(hub) {
    if (mHub != nullptr)
        mHub->addUserStateEventHandler(this, 0);
}

API::~API() {
    if (mHub != nullptr)
        mHub->removeUserStateEventHandler(this, 0);
}

void API::onVexorStateChange(VexorStateProvider*, uint32_t userIndex, VexorState, VexorState newState,
                             VexorError error) {
    setState(newState, userIndex, error);
}

bool API::prepareCreate(VexorHub* hub, uint16_t apiId, MemoryGroupId group, QX::Allocator::ICoreAllocator* allocator,
                        const char* recreateWarning, void (*createProxies)(VexorHub*)) {
    if (hub == nullptr)
        return false;
    if (hub->getAPI(apiId) != nullptr) {
        Debug::Logf("%s", recreateWarning);
        return false;
    }
    Allocator::setAllocator(group, allocator ? allocator : Allocator::getAllocator());
    if (createProxies != nullptr)
        createProxies(hub);
    return true;
}

void API::registerWithHub(VexorHub* hub, uint16_t apiId, API* api) { hub->createAPI(apiId, api); }

const UserManager::User* API::localUser(uint32_t userIndex) const {
    UserManager::UserManager* users = getVexorHub() ? getVexorHub()->getUserManager() : nullptr;
    const UserManager::LocalUser* local = users ? users->getLocalUser(userIndex) : nullptr;
    return local ? local->getUser() : nullptr;
}

}  // namespace Vexor

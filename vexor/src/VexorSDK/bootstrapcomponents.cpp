#include "VexorSDK/bootstrapcomponents.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {

namespace {

// The id is a template argument because a ComponentFactory receives only the manager, so each id
// needs a function of its own.
template <uint16_t Id>
Component* createBootstrapComponent(ComponentManager* manager) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                ComponentManager::getComponentName(Id), allocationFlags(MEM_GROUP_FRAMEWORK))
        BootstrapComponent(manager, Id, ComponentManager::getComponentName(Id));
}

// Users without a component manager are skipped.
template <uint16_t Id>
void createForEveryUser(VexorHub* hub) {
    for (uint32_t user = 0; user < hub->getNumUsers(); ++user)
        if (ComponentManager* manager = hub->getComponentManager(user))
            manager->createComponent(Id, &createBootstrapComponent<Id>);
}

}  // namespace

void BootstrapComponent::handleNotification(uint16_t notificationId, const uint8_t*, uint32_t) {
    Debug::Logf("%s could not handle unknown notification type %i.\n", mName, notificationId);
}

void Authentication::AuthenticationComponent::createComponent(VexorHub* hub) {
    createForEveryUser<COMPONENT_ID>(hub);
}

}  // namespace Vexor

// The least of the authentication proxy that the hub's start-up creates for
// every local user: registered, no commands yet, and every notification
// logged and dropped. The generated proxy replaces it.
#pragma once

#include "VexorSDK/componentmanager.h"

#include <cstdint>

namespace Vexor {

class VexorHub;

// A registered proxy without commands.
class BootstrapComponent : public Component {
public:
    BootstrapComponent(ComponentManager* manager, uint16_t componentId, const char* name)
        : Component(manager, componentId), mName(name) {}
    void handleNotification(uint16_t notificationId, const uint8_t* data, uint32_t dataSize) override;

private:
    const char* mName;
};

namespace Authentication {
class AuthenticationComponent {
public:
    enum : uint16_t { COMPONENT_ID = 1 };
    static void createComponent(VexorHub* hub);
};
}  // namespace Authentication

}  // namespace Vexor

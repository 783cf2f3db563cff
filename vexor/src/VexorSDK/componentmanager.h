// Per-user registry of component proxies: passes their requests to the
// server connection with the user's index and routes notifications to them.
#pragma once

#include "VexorSDK/jobscheduler.h"

#include <cstdint>

namespace Vexor {

class ComponentManager;
class RpcJobBase;
class Tdf;
class VexorConnection;

class Component {
public:
    Component(ComponentManager* manager, uint16_t componentId) : mComponentManager(manager), mComponentId(componentId) {}
    virtual ~Component() = default;
    // The payload exactly as the frame carried it.
    virtual void handleNotification(uint16_t notificationId, const uint8_t* data, uint32_t dataSize) = 0;
    uint16_t getComponentId() const { return mComponentId; }
    ComponentManager* getComponentManager() const { return mComponentManager; }

private:
    ComponentManager* mComponentManager;
    uint16_t mComponentId;
};

class ComponentManager {
public:
    typedef Component* (*ComponentFactory)(ComponentManager* manager);
    enum { COMPONENT_SLOT_COUNT = 21 };

    ComponentManager() = default;
    virtual ~ComponentManager();
    ComponentManager(const ComponentManager&) = delete;
    ComponentManager& operator=(const ComponentManager&) = delete;

    void init(VexorConnection* connection, uint32_t userIndex) {
        mConnection = connection;
        mUserIndex = userIndex;
    }
    VexorConnection* getConnection() const { return mConnection; }
    uint32_t getUserIndex() const { return mUserIndex; }

    // Unknown ids and filled slots leave the factory uncalled.
    void createComponent(uint16_t componentId, ComponentFactory factory);
    JobId sendRequest(uint16_t componentId, uint16_t commandId, const Tdf* request, RpcJobBase* job, JobId jobId,
                      uint32_t timeoutMs);
    void handleNotification(uint16_t componentId, uint16_t notificationId, const uint8_t* data, uint32_t dataSize);
    // The proxy registered for the id, or null.
    Component* getComponent(uint16_t componentId) const;

    Component* getAssociationListsComponent() const { return getComponent(25); }
    Component* getAuthenticationComponent() const { return getComponent(1); }
    Component* getCensusDataComponent() const { return getComponent(10); }
    Component* getUserSessions() const { return getComponent(0x7802); }
    Component* getGameManager() const { return getComponent(4); }
    Component* getMessagingComponent() const { return getComponent(15); }
    Component* getPlaygroupsComponent() const { return getComponent(6); }
    Component* getRedirectorComponent() const { return getComponent(5); }
    Component* getRoomsComponent() const { return getComponent(21); }
    Component* getStatsComponent() const { return getComponent(7); }
    Component* getUtilComponent() const { return getComponent(9); }

    // Names for the log; the empty text for ids without an entry.
    static const char* getComponentName(uint16_t componentId);
    static const char* getCommandName(uint16_t componentId, uint16_t commandId);
    static const char* getNotificationName(uint16_t componentId, uint16_t notificationId);

private:
    static int slotOf(uint16_t componentId);

    VexorConnection* mConnection = nullptr;
    uint32_t mUserIndex = 0;
    Component* mComponents[COMPONENT_SLOT_COUNT] = {};
};

}  // namespace Vexor

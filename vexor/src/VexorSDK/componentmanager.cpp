/*
 * Maps component ids to a fixed set of slots, each holding at most one proxy for the user this
 * manager serves. Requests go out through the connection tagged with the user's index, and
 * notifications find their proxy through the same slot lookup. Names for the log come from a
 * binary search in constant tables.
 */
#include "VexorSDK/componentmanager.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorconnection.h"

namespace Vexor {

namespace NameTable {
// Rows must ascend by component and then by id, since findName searches by halves; component names
// are looked up with id 0.
struct Row {
    uint16_t component;
    uint16_t id;
    const char* name;
};
extern const Row kComponentRows[];
extern const uint32_t kComponentCount;
extern const Row kCommandRows[];
extern const uint32_t kCommandCount;
extern const Row kNotificationRows[];
extern const uint32_t kNotificationCount;
}  // namespace NameTable

namespace {

// Slot order of the proxies; destruction follows it.
const uint16_t kComponentSlots[ComponentManager::COMPONENT_SLOT_COUNT] = {
    32, 25, 1, 10, 11, 24, 3, 0x7802, 4, 12, 27, 13, 20, 14, 15, 6, 5, 21, 7, 23, 9};

const char* findName(const NameTable::Row* rows, uint32_t count, uint16_t component, uint16_t id) {
    uint32_t low = 0;
    uint32_t high = count;
    // Component in the upper half, id in the lower: component 10 with id 2 gives 0xA0002, so one
    // comparison orders both fields.
    uint32_t key = (uint32_t(component) << 16) | id;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        uint32_t at = (uint32_t(rows[middle].component) << 16) | rows[middle].id;
        if (at < key)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first row not below the key, or count if there is none, so the bound has to
    // be tested before the row is read.
    if (low < count && rows[low].component == component && rows[low].id == id)
        return rows[low].name;
    return "";
}

}  // namespace

// The result is the position in kComponentSlots: id 1 gives 2 and 0x7802 gives 7. An unlisted id
// gives -1, which callers test before indexing.
int ComponentManager::slotOf(uint16_t componentId) {
    for (int slot = 0; slot < COMPONENT_SLOT_COUNT; ++slot)
        if (kComponentSlots[slot] == componentId)
            return slot;
    return -1;
}

ComponentManager::~ComponentManager() {
    // The reference lets the slot itself be nulled, so a proxy destroyed later no longer finds the
    // earlier ones here. Factories must allocate from the framework group, because its allocator
    // releases the proxies.
    for (Component*& component : mComponents) {
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK), component);
        component = nullptr;
    }
}

void ComponentManager::createComponent(uint16_t componentId, ComponentFactory factory) {
    int slot = slotOf(componentId);
    if (slot < 0 || mComponents[slot] != nullptr || factory == nullptr)
        return;
    // A factory that returns null leaves the slot empty, so a later call can still fill it.
    mComponents[slot] = factory(this);
}

Component* ComponentManager::getComponent(uint16_t componentId) const {
    int slot = slotOf(componentId);
    return slot < 0 ? nullptr : mComponents[slot];
}

JobId ComponentManager::sendRequest(uint16_t componentId, uint16_t commandId, const Tdf* request, RpcJobBase* job,
                                    JobId jobId, uint32_t timeoutMs) {
    // init must have set the connection before the first request.
    return mConnection->sendRequest(mUserIndex, componentId, commandId, request, job, jobId, timeoutMs);
}

void ComponentManager::handleNotification(uint16_t componentId, uint16_t notificationId, const uint8_t* data,
                                          uint32_t dataSize) {
    int slot = slotOf(componentId);
    if (slot < 0) {
        Debug::Logf("ComponentManager: Could not handle notification %i for unknown component type %i.\n",
                    notificationId, componentId);
        return;
    }
    if (mComponents[slot] == nullptr) {
        Debug::Logf("ComponentManager: Could not handle notification %i for unregistered component type %i.\n",
                    notificationId, componentId);
        return;
    }
    mComponents[slot]->handleNotification(notificationId, data, dataSize);
}

const char* ComponentManager::getComponentName(uint16_t componentId) {
    return findName(NameTable::kComponentRows, NameTable::kComponentCount, componentId, 0);
}

const char* ComponentManager::getCommandName(uint16_t componentId, uint16_t commandId) {
    return findName(NameTable::kCommandRows, NameTable::kCommandCount, componentId, commandId);
}

const char* ComponentManager::getNotificationName(uint16_t componentId, uint16_t notificationId) {
    return findName(NameTable::kNotificationRows, NameTable::kNotificationCount, componentId, notificationId);
}

}  // namespace Vexor

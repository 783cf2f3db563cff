// The base of every feature API: a state provider that follows user 0's
// state (a handler of it) and can be deactivated and reactivated.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class VexorHub;
namespace UserManager {
class User;
}

class API : public VexorStateProvider, public VexorStateEventHandler {
public:
    explicit API(VexorHub* hub, uint16_t id = 0);
    ~API() override;

    virtual uint16_t getId() const { return mId; }
    VexorHub* getVexorHub() const { return mHub; }
    virtual bool isActive() const { return getState() != DEACTIVATED; }
    virtual void deactivate() { setState(DEACTIVATED, 0, ERR_OK); }
    virtual void reactivate() { setState(UNINITIALIZED, 0, ERR_OK); }
    // Each API writes its own start-up parameters to the SDK log.
    virtual void logStartupParameters() const = 0;
    // Takes the new state of user 0 as its own.
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;
    void setId(uint16_t id) { mId = id; }

protected:
    // The shared start of a feature API's createAPI: false (after logging
    // `recreateWarning`) when the hub already has an API under `apiId`;
    // otherwise installs `allocator` (the SDK default when null) for `group`,
    // runs `createProxies` on the hub and returns true.
    static bool prepareCreate(VexorHub* hub, uint16_t apiId, MemoryGroupId group,
                              QX::Allocator::ICoreAllocator* allocator, const char* recreateWarning,
                              void (*createProxies)(VexorHub*));
    // The user of the local user at that index, or null.
    const UserManager::User* localUser(uint32_t userIndex) const;
    // Allocates T(hub, group) from `group` and registers it under `apiId`.
    template <typename T>
    static T* createInGroup(VexorHub* hub, uint16_t apiId, MemoryGroupId group, const char* name) {
        T* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(group), name,
                      allocationFlags(group)) T(hub, group);
        if (api != nullptr)
            registerWithHub(hub, apiId, api);
        return api;
    }

private:
    static void registerWithHub(VexorHub* hub, uint16_t apiId, API* api);

    uint16_t mId;
    VexorHub* mHub;
};

// A feature API that keeps its memory group and writes no start-up parameters.
class GroupAPI : public API {
public:
    GroupAPI(VexorHub* hub, MemoryGroupId memGroupId) : API(hub), mMemGroupId(memGroupId) {}
    void logStartupParameters() const override {}
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

private:
    MemoryGroupId mMemGroupId;
};

}  // namespace Vexor

// The least of the user manager that the hub needs: it is made at start-up
// and destroyed with the hub. Its cache of users comes with the users issue.
#pragma once

#include "VexorSDK/allocator.h"

namespace Vexor {

class VexorHub;

namespace UserManager {

class UserManager {
public:
    UserManager(VexorHub* hub, MemoryGroupId memGroupId) : mHub(hub), mMemGroupId(memGroupId) {}
    virtual ~UserManager() = default;
    VexorHub* getHub() const { return mHub; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

private:
    VexorHub* mHub;
    MemoryGroupId mMemGroupId;
};

}  // namespace UserManager
}  // namespace Vexor

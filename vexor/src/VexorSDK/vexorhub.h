// The hub's idler list, its job scheduler and the number of local users.
// Start-up, the idle pass and the managers join in a later step; until then
// the owner pumps the idlers through getIdlerDispatcher.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/jobscheduler.h"

#include <cstdint>

namespace Vexor {

class VexorHub {
public:
    explicit VexorHub(uint32_t numUsers)
        : mNumUsers(numUsers), mScheduler(MEM_GROUP_FRAMEWORK) {
        addIdler(&mScheduler);
    }
    VexorHub(const VexorHub&) = delete;
    VexorHub& operator=(const VexorHub&) = delete;

    void addIdler(Idler* idler) { mIdlerDispatcher.addDispatchee(idler); }
    void removeIdler(Idler* idler) { mIdlerDispatcher.removeDispatchee(idler); }
    JobScheduler* getScheduler() { return &mScheduler; }
    uint32_t getNumUsers() const { return mNumUsers; }
    Dispatcher<Idler>& getIdlerDispatcher() { return mIdlerDispatcher; }

private:
    uint32_t mNumUsers;
    Dispatcher<Idler> mIdlerDispatcher;
    JobScheduler mScheduler;
};

}  // namespace Vexor

// The title functors that one object (a game, a player, a listed game) has
// parked in the job scheduler's functor directory while its requests are
// out. A functor is taken out once, by its reply; whatever is still parked
// when the object goes is erased with it, so no directory entry outlives it.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class ParkedFunctors {
public:
    explicit ParkedFunctors(MemoryGroupId memGroupId) : mIds(memGroupId, "ParkedFunctors::mIds") {}
    ParkedFunctors(const ParkedFunctors&) = delete;
    ParkedFunctors& operator=(const ParkedFunctors&) = delete;

    // The directory id that travels with the request (never 0).
    uint32_t park(JobScheduler& scheduler, const FunctorBase& functor) {
        uint32_t id = scheduler.addFunctorToDirectory(functor);
        mIds.push_back(id);
        return id;
    }
    // Takes the functor out; false, `functor` left empty, when it has gone.
    bool take(JobScheduler* scheduler, uint32_t id, FunctorBase& functor) {
        for (uint32_t* held = mIds.begin(); held != mIds.end(); ++held) {
            if (*held == id) {
                mIds.erase(held);
                return scheduler && scheduler->getFunctorFromDirectory(id, functor, true);
            }
        }
        return false;
    }
    // Takes the functor out and calls it with the values; false when it has gone.
    template <typename Functor, typename... Values>
    bool call(JobScheduler* scheduler, uint32_t id, Values... values) {
        Functor functor;
        if (!take(scheduler, id, functor))
            return false;
        functor(values...);
        return true;
    }
    void dropAll(JobScheduler* scheduler) {
        if (scheduler) {
            for (uint32_t id : mIds)
                scheduler->removeFunctorFromDirectory(id);
        }
        mIds.clear();
    }
    uint32_t size() const { return mIds.size(); }

private:
    Vexor::vector<uint32_t> mIds;
};

}  // namespace GameManager
}  // namespace Vexor

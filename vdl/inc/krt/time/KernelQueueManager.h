// The kernel's queue manager: made at kernel start-up with a budget of 1 ms and
// the process default, updated once per frame, released at kernel end. These
// match the QueueManager slots of TKernelServices (krt/app/KernelServices.h).
// Between Init and End any library may queue periodic work on the default
// queues with krtQueueManager::DefaultAsyncQueueAddTask (krt/time/CQueueManager.h).
#pragma once

namespace vdl {

class krtQueueManager;

namespace krt {

// Budget of the kernel's manager, in ms after the end of its previous update.
constexpr int kKernelQueueBudgetMs = 1;

// Creates and initialises the kernel's manager (once; a second call keeps the
// running one) and makes it the default. False when it could not be made.
bool QueueManagerInit();
// One pass of the default task queues, between the update hooks' Begin and
// End. Nothing before Init or after End.
void QueueManagerUpdate();
// Run around every QueueManagerUpdate (the network layer writes what one
// update sent at its end); either may be null.
struct TQueueUpdateHooks {
    void (*Begin)();
    void (*End)();
};
void SetQueueUpdateHooks(const TQueueUpdateHooks& hooks);
// Clears the default and releases the kernel's manager; queues and tasks held
// elsewhere survive, finished once their queue goes.
void QueueManagerEnd();
// The kernel's manager handle (empty outside Init..End).
krtQueueManager& KernelQueueManager();

}  // namespace krt
}  // namespace vdl

/*
 * Keeps the one kernel queue manager and drives it: QueueManagerInit sets it up and makes it the
 * default, QueueManagerUpdate runs it between two optional hooks, and QueueManagerEnd replaces
 * both with default-constructed managers.
 */
#include "krt/time/KernelQueueManager.h"

#include "krt/time/CQueueManager.h"

namespace vdl {
namespace krt {

krtQueueManager& KernelQueueManager() {
    static krtQueueManager sQueueManager;
    return sQueueManager;
}

bool QueueManagerInit() {
    krtQueueManager& manager = KernelQueueManager();
    if (!manager.IsOk() && !manager.Init(kKernelQueueBudgetMs)) {
        return false;
    }
    krtQueueManager::SetDefault(manager);
    return true;
}

namespace {
TQueueUpdateHooks sUpdateHooks = {nullptr, nullptr};
}  // namespace

void SetQueueUpdateHooks(const TQueueUpdateHooks& hooks) { sUpdateHooks = hooks; }

void QueueManagerUpdate() {
    // Works on a copy, so hooks replaced during the update take effect from the next one, and
    // Begin and End stay a pair.
    const TQueueUpdateHooks hooks = sUpdateHooks;
    if (hooks.Begin != nullptr) hooks.Begin();
    KernelQueueManager().Update();
    if (hooks.End != nullptr) hooks.End();
}

void QueueManagerEnd() {
    krtQueueManager::SetDefault(krtQueueManager());
    KernelQueueManager() = krtQueueManager();
}

}  // namespace krt
}  // namespace vdl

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

void QueueManagerUpdate() { KernelQueueManager().Update(); }

void QueueManagerEnd() {
    krtQueueManager::SetDefault(krtQueueManager());
    KernelQueueManager() = krtQueueManager();
}

}  // namespace krt
}  // namespace vdl

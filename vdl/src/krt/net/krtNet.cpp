#include "krt/net/krtNet.h"

#include "krt/net/NetLog.h"

namespace vdl {

static TNetHooks sNetHooks = {nullptr, nullptr};

void SetNetHooks(const TNetHooks& hooks) { sNetHooks = hooks; }

bool krtNetInit() { return sNetHooks.Init ? sNetHooks.Init() : true; }

void krtNetEnd() {
    if (sNetHooks.End) {
        sNetHooks.End();
    }
    krt::NetLogClearMsgIdFilters();
}

}  // namespace vdl

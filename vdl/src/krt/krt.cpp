#include "krt/krt.h"

#include "krt/app/KernelServices.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/net/krtNet.h"

namespace vdl {
namespace krt {

bool Init(CApplicationBase* application) {
    const TKernelServices& services = KernelServices();
    if (services.PropRegistryInit) {
        services.PropRegistryInit();
    }
    if (services.StatsInit) {
        services.StatsInit();
    }
    if (services.QueueManagerInit) {
        services.QueueManagerInit();
    }
    krtNetInit();
    dbg::krtDebugMgrInit(application);
    return true;
}

void Update() {
    const TKernelServices& services = KernelServices();
    if (services.QueueManagerUpdate) {
        services.QueueManagerUpdate();
    }
}

void End() {
    const TKernelServices& services = KernelServices();
    dbg::krtDebugMgrEnd();
    krtNetEnd();
    if (services.QueueManagerEnd) {
        services.QueueManagerEnd();
    }
    if (services.StatsEnd) {
        services.StatsEnd();
    }
    if (services.PropRegistryEnd) {
        services.PropRegistryEnd();
    }
}

}  // namespace krt
}  // namespace vdl

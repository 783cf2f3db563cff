#include "sal/platform/PlatformServices.h"

#include "krt/mem/MemoryMonitor.h"
#include "krt/strings/CHStrMgr.h"

namespace vdl {
namespace sal {

static void StartStringManager() { krt::CHStrMgr::Holder().Init(); }

static void EndStringManager() {
    krt::CHStrMgr& manager = krt::CHStrMgr::Holder();
    manager.Dump(true, false);
    manager.End();
}

TPlatformServices DefaultPlatformServices() {
    TPlatformServices services = {};
    services.StringManagerInit = &StartStringManager;
    services.StringManagerEnd = &EndStringManager;
    services.LogMemoryData = &krt::mem::LogMemoryData;
    return services;
}

TPlatformServices& PlatformServices() {
    static TPlatformServices sServices = DefaultPlatformServices();
    return sServices;
}

}  // namespace sal
}  // namespace vdl

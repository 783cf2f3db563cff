#include "sal/platform/PlatformServices.h"

#include "krt/mem/MemoryMonitor.h"
#include "krt/strings/CHStrMgr.h"

namespace vdl {
namespace sal {

// Whether the platform layer's start-up started the manager: its end ends
// only that. A manager already running (one the embedding program started for
// the whole process) outlives the platform layer, so handles made outside it
// stay valid.
static bool sStartedStringManager = false;

static void StartStringManager() {
    krt::CHStrMgr& manager = krt::CHStrMgr::Holder();
    const bool running = manager.IsRunning();
    const bool ok = manager.Init();
    if (!running) sStartedStringManager = ok;
}

static void EndStringManager() {
    if (!sStartedStringManager) return;
    sStartedStringManager = false;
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

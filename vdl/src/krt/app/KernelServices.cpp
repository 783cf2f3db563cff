#include "krt/app/KernelServices.h"

#include <sys/stat.h>

#include "krt/time/CScheduler.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace krt {

// The file system is rooted at an existing folder; nothing else is mounted yet.
static bool RootFileSystem(const char* dataPath) {
    struct stat info;
    return dataPath != nullptr && *dataPath != 0 && ::stat(dataPath, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

static bool StartEngineScheduler() { return time::GetEngineScheduler().Init(); }
static void UpdateEngineScheduler() { time::GetEngineScheduler().Update(); }
static void EndEngineScheduler() { time::GetEngineScheduler().End(); }

TKernelServices DefaultKernelServices() {
    TKernelServices services = {};
    services.FileSystemInit = &RootFileSystem;
    services.SchedulerInit = &StartEngineScheduler;
    services.SchedulerUpdate = &UpdateEngineScheduler;
    services.SchedulerEnd = &EndEngineScheduler;
    services.CurrentMilli = &time::GetCurrentMili;
    return services;
}

TKernelServices& KernelServices() {
    static TKernelServices sServices = DefaultKernelServices();
    return sServices;
}

}  // namespace krt
}  // namespace vdl

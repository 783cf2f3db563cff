#include "krt/app/KernelServices.h"

#include <sys/stat.h>

namespace vdl {
namespace krt {

// The file system is rooted at an existing folder; nothing else is mounted yet.
static bool RootFileSystem(const char* dataPath) {
    struct stat info;
    return dataPath != nullptr && *dataPath != 0 && ::stat(dataPath, &info) == 0 &&
           S_ISDIR(info.st_mode);
}

TKernelServices DefaultKernelServices() {
    TKernelServices services = {};
    services.FileSystemInit = &RootFileSystem;
    return services;
}

TKernelServices& KernelServices() {
    static TKernelServices sServices = DefaultKernelServices();
    return sServices;
}

}  // namespace krt
}  // namespace vdl

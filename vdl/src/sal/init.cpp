#include "sal/init.h"

#include <cstdio>

#include "krt/dbg/Debug.h"
#include "sal/libc/libc.h"
#include "sal/net/CNetiPhoneBase.h"
#include "sal/platform/info.h"
#include "sal/platform/PlatformServices.h"

namespace vdl {
namespace sal {

static bool sLogRedirection = true;
static char sLogPath[1024] = "";

namespace host {
void SetLogRedirection(bool enabled) { sLogRedirection = enabled; }
bool GetLogRedirection() { return sLogRedirection; }
const char* GetLogPath() { return sLogPath; }
}  // namespace host

bool Init(bool defaultLogger, bool defaultProfiler, unsigned profilerA, unsigned profilerB) {
    const TPlatformServices& services = PlatformServices();
    Init_libc();
    krt::dbg::InitCallStack();
    SPrintf(sLogPath, sizeof sLogPath, "%s/vdl_log.txt", GetAppWritePath());
    if (sLogRedirection) {
        if (std::freopen(sLogPath, "wb", stdout) == nullptr) {
            // Keep running without a log rather than losing standard output.
            std::fprintf(stderr, "vdl: cannot open the log file %s\n", sLogPath);
        }
    }
    krt::dbg::AddLogger(krt::dbg::GetDefaultDebugLogger());
    if (services.StringManagerInit) {
        services.StringManagerInit();
    }
    krt::dbg::InitProfiler(profilerA, profilerB);
    CNetiPhoneBase::Init();
    return true;
}

void End() {
    const TPlatformServices& services = PlatformServices();
    CNetiPhoneBase::End();
    if (services.StringManagerEnd) {
        services.StringManagerEnd();
    }
    krt::dbg::EndFrameProfile();
    krt::dbg::LogProfileData(nullptr);
    krt::dbg::ShutdownProfiler();
    if (services.LogMemoryData) {
        services.LogMemoryData(0);
    }
    krt::dbg::RemoveLogger(krt::dbg::GetDefaultDebugLogger());
    krt::dbg::EndCallStack();
    std::fflush(stdout);
}

}  // namespace sal
}  // namespace vdl

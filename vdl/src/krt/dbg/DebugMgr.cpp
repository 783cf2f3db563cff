#include "krt/dbg/DebugMgr.h"

#include <cstdio>

#include "krt/app/CApplicationBase.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {

static TRemoteConsoleConfig sConsoleConfig;
static TDebugMgrHooks sDebugMgrHooks = {nullptr, nullptr};
static bool sDebugMgrStarted = false;

void SetRemoteConsoleConfig(const TRemoteConsoleConfig& config) { sConsoleConfig = config; }
const TRemoteConsoleConfig& GetRemoteConsoleConfig() { return sConsoleConfig; }
void SetDebugMgrHooks(const TDebugMgrHooks& hooks) { sDebugMgrHooks = hooks; }
bool HasRemoteConsole() { return sDebugMgrHooks.Start != nullptr; }

bool krtDebugMgrInit(CApplicationBase* application) {
    if (application == nullptr) {
        return false;
    }
    const char* name = application->GetApplicationName();
    if (name == nullptr || *name == 0 || sal::StrCompare(name, "TCPConsole", -1) == 0) {
        return false;
    }
    if (!sConsoleConfig.mEnabled || sDebugMgrHooks.Start == nullptr) {
        return false;
    }
    const char* address = sConsoleConfig.mListenAddress && *sConsoleConfig.mListenAddress
                              ? sConsoleConfig.mListenAddress
                              : "127.0.0.1";
    sDebugMgrStarted = sDebugMgrHooks.Start(name, address);
    return sDebugMgrStarted;
}

void krtDebugMgrEnd() {
    if (sDebugMgrStarted && sDebugMgrHooks.Stop) {
        sDebugMgrHooks.Stop();
    }
    sDebugMgrStarted = false;
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl

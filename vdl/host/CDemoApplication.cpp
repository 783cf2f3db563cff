#include "CDemoApplication.h"

#include <cstdio>
#include <new>

#include "krt/mem/Mem.h"
#include "sal/libc/libc.h"
#include "sal/platform/info.h"

namespace vdl {
namespace host {

static char sStartFailure[1200] = "";

const char* CDemoApplication::GetStartFailure() { return sStartFailure; }

const char* CDemoApplication::GetDataPath() const { return sal::GetAppReadPath(); }

bool CDemoApplication::Init() {
    sStartFailure[0] = 0;
    std::printf("%s: starting, data folder %s\n", GetApplicationName(), GetDataPath());
    if (!CApplicationBase::Init()) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the engine could not start: the file system cannot be rooted at %s",
                     GetDataPath());
        std::printf("%s: %s\n", GetApplicationName(), sStartFailure);
        End();
        return false;
    }
    std::printf("%s: engine started\n", GetApplicationName());
    return true;
}

bool CDemoApplication::Update() {
    ++mFrames;
    return CApplicationBase::Update();
}

void CDemoApplication::End() {
    std::printf("%s: ending after %u frames\n", GetApplicationName(), mFrames);
    CApplicationBase::End();
    this->~CDemoApplication();
    krt::mem::Free(this);
}

krt::app::IApplication* CreateDemoApplication(int, char**) {
    void* memory = krt::mem::Alloc(sizeof(CDemoApplication), krt::mem::POOL_DEFAULT);
    return memory ? new (memory) CDemoApplication() : nullptr;
}

void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler) {
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace host
}  // namespace vdl

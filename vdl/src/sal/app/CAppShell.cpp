#include "sal/app/CAppShell.h"

#include "krt/dbg/Debug.h"
#include "sal/init.h"

namespace vdl {
namespace sal {
namespace app {

CAppShell::CAppShell(krt::app::ApplicationFactory factory,
                     krt::app::ApplicationParamsQuery paramsQuery)
    : mFactory(factory), mParamsQuery(paramsQuery) {}

CAppShell::~CAppShell() { Terminate(); }

bool CAppShell::Launch(int argc, char** argv) {
    if (mPlatformStarted) {
        return true;
    }
    mArgc = argc;
    mArgv = argv;
    bool defaultLogger = false;
    bool defaultProfiler = false;
    if (mParamsQuery) {
        mParamsQuery(defaultLogger, defaultProfiler);
    }
    mPlatformStarted = sal::Init(defaultLogger, defaultProfiler, 1280, 2);
    mFrameInterval = kFrameInterval;
    return mPlatformStarted;
}

bool CAppShell::Activate() {
    if (!mPlatformStarted) {
        return false;
    }
    mFrameInterval = kFrameInterval;
    if (mActivatedOnce) {
        return mApplication != nullptr;
    }
    mActivatedOnce = true;
    mApplication = mFactory ? mFactory(mArgc, mArgv) : nullptr;
    if (mApplication == nullptr) {
        return false;
    }
    if (!mApplication->Init()) {
        // The application's failed Init has ended and destroyed it.
        mApplication = nullptr;
        return false;
    }
    mTimerRunning = true;
    return true;
}

void CAppShell::Resign() { mFrameInterval = kInactiveFrameInterval; }

void CAppShell::EnterBackground() { mTimerRunning = false; }

void CAppShell::EnterForeground() {
    if (mApplication != nullptr) {
        mTimerRunning = true;
    }
}

bool CAppShell::DrawFrame() {
    if (mApplication == nullptr || !mTimerRunning) {
        return false;
    }
    mApplication->Update();
    krt::dbg::EndFrameProfile();
    krt::dbg::LogProfileData(nullptr);
    ++mFrameCount;
    return true;
}

void CAppShell::Terminate() {
    if (mApplication != nullptr) {
        krt::app::IApplication* application = mApplication;
        mApplication = nullptr;
        application->End();
    }
    mTimerRunning = false;
    if (mPlatformStarted) {
        mPlatformStarted = false;
        sal::End();
    }
}

}  // namespace app
}  // namespace sal
}  // namespace vdl

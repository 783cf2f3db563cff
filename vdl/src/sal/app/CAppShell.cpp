/*
 * Drives the application's life cycle by building the view, the controller and the delegate, then
 * turning host events into calls on them. Launch comes first, since the other events do nothing
 * before it. Activate then has the delegate create the application, and DrawFrame runs one frame
 * per call while the view's timer is valid. Terminate ends the cycle for good: mLaunched and
 * mTerminated are set here and not cleared again.
 */
#include "sal/app/CAppShell.h"

#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/ViewController.h"

namespace vdl {
namespace sal {
namespace app {

CAppShell::CAppShell(krt::app::ApplicationFactory factory,
                     krt::app::ApplicationParamsQuery paramsQuery)
    : mFactory(factory), mParamsQuery(paramsQuery) {}

CAppShell::~CAppShell() { Terminate(); }

bool CAppShell::Launch(const iPhone::TLaunchOptions* options, void* window) {
    // A second call builds nothing and just reports whether the platform layer is up.
    if (mLaunched) {
        return mView->mPlatformStarted;
    }
    mLaunched = true;
    mView.reset(new iPhone::EAGLView(mFactory, mParamsQuery));
    mController.reset(new iPhone::ViewController());
    mDelegate.reset(new iPhone::ScrollDemoAppDelegate());
    // The delegate gets plain pointers to objects the shell owns. They must be set before the
    // launch call, which starts the platform layer through glView.
    mDelegate->window = window;
    mDelegate->glView = mView.get();
    mDelegate->viewController = mController.get();
    mDelegate->didFinishLaunchingWithOptions(options);
    return mView->mPlatformStarted;
}

bool CAppShell::Activate() {
    if (!mLaunched || mTerminated) {
        return false;
    }
    mDelegate->applicationDidBecomeActive();
    return HasApplication();
}

void CAppShell::Resign() {
    if (mLaunched && !mTerminated) {
        mDelegate->applicationWillResignActive();
    }
}

void CAppShell::EnterBackground() {
    if (mLaunched && !mTerminated) {
        mDelegate->applicationDidEnterBackground();
    }
}

void CAppShell::EnterForeground() {
    if (mLaunched && !mTerminated) {
        mDelegate->applicationWillEnterForeground();
    }
}

void CAppShell::MemoryWarning() {
    if (mLaunched && !mTerminated) {
        mDelegate->applicationDidReceiveMemoryWarning();
    }
}

bool CAppShell::DrawFrame() {
    // Entering the background stops the timer, so no frame is drawn or counted until it starts
    // again.
    if (!mLaunched || mTerminated || !mView->HasAnimationTimer()) {
        return false;
    }
    mView->drawView();
    ++mFrameCount;
    return true;
}

void CAppShell::Terminate() {
    if (!mLaunched || mTerminated) {
        return;
    }
    // Set before the delegate runs, so a nested call or the destructor's later one returns at
    // once.
    mTerminated = true;
    mDelegate->applicationWillTerminate();
    mView->stopAnimation();
}

void CAppShell::RotateDevice(int orientation) {
    if (!mLaunched || mTerminated) {
        return;
    }
    // A refused orientation changes neither the controller nor the status bar.
    if (mController->shouldAutorotateToInterfaceOrientation(orientation)) {
        mController->interfaceOrientation = orientation;
        iPhone::ApplicationState().mStatusBarOrientation = orientation;
    }
}

void CAppShell::Accelerate(double x, double y, double z) {
    if (mLaunched && !mTerminated) {
        mDelegate->accelerometerDidAccelerate(x, y, z);
    }
}

bool CAppShell::HasApplication() const { return mView && mView->mApp != nullptr; }

bool CAppShell::TimerRunning() const { return mView && mView->HasAnimationTimer(); }

double CAppShell::FrameInterval() const {
    return mView ? mView->animationInterval() : iPhone::kActiveAnimationInterval;
}

uint32_t CAppShell::TimerGeneration() const { return mView ? mView->TimerGeneration() : 0; }

}  // namespace app
}  // namespace sal
}  // namespace vdl

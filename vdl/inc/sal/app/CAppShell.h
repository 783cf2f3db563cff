// The host's stand-in for the platform's application object: creates the
// window's view, view controller and application delegate as the main
// interface file would, connects them, and turns the host backend's events
// into the delegate's and the view's callbacks. Platform-free; a backend owns
// the real event loop and timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "krt/app/IApplication.h"
#include "sal/app/iPhone/ApplicationDelegates.h"

namespace vdl {
namespace sal {
namespace app {

namespace iPhone {
class EAGLView;
class ViewController;
struct TViewTouch;
}  // namespace iPhone

class CAppShell {
public:
    CAppShell(krt::app::ApplicationFactory factory, krt::app::ApplicationParamsQuery paramsQuery);
    // Terminates when still running.
    ~CAppShell();
    CAppShell(const CAppShell&) = delete;
    CAppShell& operator=(const CAppShell&) = delete;

    // Creates the view, controller and delegate and finishes launching (the
    // platform layer starts). `window` is the host's opaque window.
    bool Launch(const iPhone::TLaunchOptions* options = nullptr, void* window = nullptr);
    // Becoming active: the first time creates and starts the application.
    // Returns whether an application runs.
    bool Activate();
    void Resign();
    void EnterBackground();
    void EnterForeground();
    void MemoryWarning();
    // One tick of the view's timer: a frame when the timer runs.
    bool DrawFrame();
    void Terminate();

    // The device turned; the view controller decides, and on a tablet the
    // platform turns the views when it agrees.
    void RotateDevice(int orientation);
    void Accelerate(double x, double y, double z);

    bool HasApplication() const;
    bool TimerRunning() const;
    // Seconds between frames as the view's timer has it.
    double FrameInterval() const;
    uint32_t TimerGeneration() const;
    unsigned FrameCount() const { return mFrameCount; }
    bool Launched() const { return mLaunched; }

    iPhone::EAGLView* View() { return mView.get(); }
    iPhone::ViewController* Controller() { return mController.get(); }
    iPhone::ScrollDemoAppDelegate* Delegate() { return mDelegate.get(); }

private:
    krt::app::ApplicationFactory mFactory;
    krt::app::ApplicationParamsQuery mParamsQuery;
    std::unique_ptr<iPhone::EAGLView> mView;
    std::unique_ptr<iPhone::ViewController> mController;
    std::unique_ptr<iPhone::ScrollDemoAppDelegate> mDelegate;
    bool mLaunched = false;
    bool mTerminated = false;
    unsigned mFrameCount = 0;
};

}  // namespace app
}  // namespace sal
}  // namespace vdl

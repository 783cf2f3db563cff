// The application shell: what the device's application delegate and GL view do,
// free of any platform. A host backend turns its platform's events into these
// calls; the shell starts and ends the platform layer and drives the
// application object through its life cycle.
#pragma once

#include "krt/app/IApplication.h"

namespace vdl {
namespace sal {
namespace app {

class CAppShell {
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;
    static constexpr double kInactiveFrameInterval = 0.2;

    CAppShell(krt::app::ApplicationFactory factory, krt::app::ApplicationParamsQuery paramsQuery);
    ~CAppShell();
    CAppShell(const CAppShell&) = delete;
    CAppShell& operator=(const CAppShell&) = delete;

    // Stores the arguments, asks the game's start-up flags and starts the
    // platform layer. The frame interval becomes 1/60 s.
    bool Launch(int argc, char** argv);
    // The first activation creates the application and runs its Init; on
    // failure the application is dropped and no frame runs. Later activations
    // restore the 1/60 s interval.
    bool Activate();
    // The frame interval slows to 0.2 s.
    void Resign();
    // Stops the frame timer.
    void EnterBackground();
    // Restarts the frame timer.
    void EnterForeground();
    void MemoryWarning() {}
    // One frame when an application runs: its Update, then the frame-profile calls.
    bool DrawFrame();
    // Ends the application (which destroys itself) and then the platform layer.
    void Terminate();

    bool HasApplication() const { return mApplication != nullptr; }
    bool TimerRunning() const { return mTimerRunning; }
    double FrameInterval() const { return mFrameInterval; }
    unsigned FrameCount() const { return mFrameCount; }
    int ArgumentCount() const { return mArgc; }
    char** Arguments() const { return mArgv; }

private:
    krt::app::ApplicationFactory mFactory;
    krt::app::ApplicationParamsQuery mParamsQuery;
    krt::app::IApplication* mApplication = nullptr;
    int mArgc = 0;
    char** mArgv = nullptr;
    bool mPlatformStarted = false;
    bool mActivatedOnce = false;
    bool mTimerRunning = false;
    double mFrameInterval = kFrameInterval;
    unsigned mFrameCount = 0;
};

}  // namespace app
}  // namespace sal
}  // namespace vdl

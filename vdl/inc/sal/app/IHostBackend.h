// A host backend stands where the device's shell would: it owns the platform's
// event loop and display, and turns what happens there into the shell's calls.
#pragma once

#include <csignal>

namespace vdl {
namespace sal {
namespace app {

class CAppShell;

struct THostRunOptions {
    // Frames to run before the backend ends the application; 0 runs until the
    // platform asks to quit.
    unsigned mFrameCount = 600;
    // Set (non-zero) from a signal handler to end the run before the next
    // frame through the normal end sequence; null: never.
    const volatile std::sig_atomic_t* mStopRequest = nullptr;
};

class IHostBackend {
public:
    virtual ~IHostBackend() = default;
    virtual const char* GetName() const = 0;
    // Runs the life cycle: launch, activation, frames, resign, background,
    // termination. Returns the process exit code: 0 when the application ran.
    virtual int Run(CAppShell& shell, int argc, char** argv, const THostRunOptions& options) = 0;
};

}  // namespace app
}  // namespace sal
}  // namespace vdl

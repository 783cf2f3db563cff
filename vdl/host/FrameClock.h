// The frame clock: engine time as the sum of the frame intervals run so far,
// so that what a run shows at frame N does not depend on how fast the machine
// draws. Backends install it for a run and call a frame hook after each frame.
#pragma once

namespace vdl::sal::app {
class CAppShell;
}

namespace vdl {
namespace host {

// Called after every frame, `frame` counted from 0 (screenshots, injected events).
using FrameHook = void (*)(sal::app::CAppShell& shell, unsigned frame, void* context);

class CFrameClock {
public:
    // Becomes the engine's clock (krt::time), from 0, until destroyed. One at a time.
    CFrameClock();
    ~CFrameClock();
    CFrameClock(const CFrameClock&) = delete;
    CFrameClock& operator=(const CFrameClock&) = delete;

    // Moves the clock on by one frame of `seconds`.
    void Advance(double seconds) { mSeconds += seconds; }
    double Seconds() const { return mSeconds; }

private:
    double mSeconds = 0.0;
};

}  // namespace host
}  // namespace vdl

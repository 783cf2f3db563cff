// One whole start of the driver's application inside this process, as
// `vdl-game --input SCRIPT --seed SEED` runs it headless: the device profile,
// the write and content folders, Mesa's headless EGL layer, the frame clock
// and the touch script, then the application's end. The tests
// and benchmarks that need the game in their own process (two starts in one
// process, frame timings) play the committed scripts through it.
#pragma once

#include <functional>
#include <string>

namespace vdl {
namespace sal {
class IGLLayer;
}
namespace driver {

struct TScriptedRun {
    // The touch script's file, the content folder (VDL_CONTENT_DIR) and the
    // write folder, which the caller makes and removes (its settings.dat
    // carries into a later run in it).
    std::string mScript;
    std::string mContent;
    std::string mWrite;
    // "phone", "tablet", ... (GetDeviceProfile).
    std::string mProfile = "phone";
    // Sown with std::srand before the start.
    unsigned mSeed = 57;
    // The run ends after this many frames at most.
    unsigned mFrameBound = 60 * 60 * 3;
    // When set, the GL layer the game draws through, made over the open
    // headless one and owned by the caller (a benchmark's null GL table);
    // the headless layer itself otherwise.
    std::function<sal::IGLLayer*(sal::IGLLayer& headless)> mLayerOver;
};

// What one frame did: its number from 0, the GUI state after it, and the
// wall-clock and calling-thread CPU milliseconds of the clock's step and the
// frame (the present included).
struct TScriptedFrame {
    unsigned mFrame = 0;
    std::string mState;
    double mWallMs = 0.0;
    double mCpuMs = 0.0;
};

// Called after each frame, before the script's events for the next; false
// ends the run there.
using TScriptedFrameHook = std::function<bool(const TScriptedFrame&)>;

// False, with the reason in `error`, when the layer, the script or the start
// fails, a frame fails or the script stops on an error. A run that reaches
// its frame bound or is ended by the hook is a success; the application is
// ended either way.
bool RunScripted(const TScriptedRun& run, const TScriptedFrameHook& afterFrame, std::string& error);

}  // namespace driver
}  // namespace vdl

/*
 * Sets up the process-wide state a headless run needs, then drives the application frame by frame.
 * Each turn steps the clock, draws, hands the frame's figures to the hook and only then plays the
 * script's events, so input takes effect in a later frame. The `error` string doubles as the
 * loop's stop signal: a failed start, frame or script fills it, and its emptiness at the end is
 * the result.
 */
#include "ScriptedRun.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "CEglHeadlessLayer.h"
#include "CGameDriverApplication.h"
#include "FrameClock.h"
#include "HostOptions.h"
#include "InputScript.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"

namespace vdl {
namespace driver {

namespace {

// Counts only the calling thread's processor time, so waits and other threads' work are left out;
// just the difference of two readings means anything.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

}  // namespace

bool RunScripted(const TScriptedRun& run, const TScriptedFrameHook& afterFrame, std::string& error) {
    error.clear();
    sal::app::iPhone::TDeviceProfile profile;
    if (!sal::app::iPhone::GetDeviceProfile(run.mProfile.c_str(), profile)) {
        error = "no device profile " + run.mProfile;
        return false;
    }
    sal::app::iPhone::host::ResetDevice(profile);
    sal::host::SetLogRedirection(false);
    // Mesa rasterises on the calling thread: the frames' CPU time is theirs.
    setenv("LP_NUM_THREADS", "0", 1);
    sal::host::SetAppFolders(run.mContent.c_str(), run.mWrite.c_str());
    host::CInputScript script;
    int screenWidth = 0, screenHeight = 0;
    CGameDriverApplication::GetScreenSize(screenWidth, screenHeight);
    if (!script.Load(run.mScript, float(screenWidth), float(screenHeight), error)) return false;
    script.SetStateQuery(&CGameDriverApplication::GetCurrentStateName);
    host::CEglHeadlessLayer layer;
    if (!layer.Open(error)) return false;
    int width = 0, height = 0;
    host::GetDrawableSize(profile, width, height);
    layer.SetDrawableSize(width, height);
    // The global borrows a layer living on this function's stack (or the caller's), so it is
    // cleared below, after the inner block has destroyed the shell.
    sal::gAEGLLayer = run.mLayerOver ? run.mLayerOver(layer) : &layer;
    std::srand(run.mSeed);
    CGameDriverApplication::SetLevelSeed(true, run.mSeed);
    {
        host::CFrameClock clock;
        sal::app::CAppShell shell(&CreateGameDriverApplication, &krt::app::IApplication::GetParams);
        shell.Launch();
        // A failed start fills `error`, which skips the loop but still reaches Terminate.
        if (!shell.Activate()) error = "the application did not start";
        for (unsigned frame = 0; error.empty() && frame < run.mFrameBound; ++frame) {
            TScriptedFrame done;
            done.mFrame = frame;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadMilliseconds();
            clock.Advance(shell.FrameInterval());
            if (!shell.DrawFrame()) {
                error = "frame " + std::to_string(frame) + " failed";
                break;
            }
            // Both times are taken before the hook and the script run, so their cost stays out of
            // the figures.
            done.mWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            done.mCpuMs = ThreadMilliseconds() - cpuStart;
            done.mState = CGameDriverApplication::GetCurrentStateName();
            if (afterFrame && !afterFrame(done)) break;
            // The script's time is the end of the frame just drawn, in milliseconds: at an
            // interval of 1/60, frame 59 gives 1000.
            script.Play(shell, (frame + 1) * shell.FrameInterval() * 1000.0, &layer, error);
        }
        shell.Terminate();
    }
    sal::gAEGLLayer = nullptr;
    return error.empty();
}

}  // namespace driver
}  // namespace vdl

// The window backend: a desktop window with an OpenGL ES 1.1 context. Mouse
// and touch input become the view's touches, keys become key events, focus
// and minimising become resignation and the background. Built when SDL2 is
// available; otherwise CreateWindowBackend says why there is none.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CEglHeadlessLayer.h"
#include "DesktopControls.h"
#include "FrameClock.h"
#include "sal/app/IHostBackend.h"

namespace vdl {
namespace host {

class IWindowBackend : public sal::app::IHostBackend {
public:
    // The device's (portrait) drawable size in pixels; the window opens
    // landscape, the game's picture turned the right way up and scaled to
    // the window with its aspect kept. Captures the window's pixels of
    // present number `captureAt` (0: none).
    virtual void Configure(int width, int height, unsigned captureAt) = 0;
    // The GUI screen's size (480 x 320, 1024 x 768 with the "iPad" bundle
    // key): the mouse's and fingers' touches land in its units.
    virtual void SetScreenSize(int width, int height) = 0;
    // The window's pixels of the present Configure named.
    virtual const TFrameImage& Captured() const = 0;
    // Where the input script's shots are taken.
    virtual IFrameCapture& Capture() = 0;
    // Runs engine time on the frame clock, as the headless backend does,
    // instead of the wall clock (frames are still paced at the frame
    // interval), and calls `hook` after every frame drawn.
    virtual void PlayOnFrameClock(FrameHook hook, void* context) = 0;
    // Where a level's touch controls stand, for the keyboard and the mouse
    // (DesktopControls.h); without a source the mouse is one finger and the
    // keys are the device's keys everywhere.
    virtual void SetControlSource(TControlSource source) = 0;
    // The window's title once the application started (the game's name
    // from its content); "" keeps the one it opened with.
    virtual void SetTitleSource(std::function<std::string()> source) = 0;
    // Writes every touch, key and focus change handed to the game into
    // `path` as an input script (CScriptRecorder); false with the reason.
    virtual bool Record(const std::string& path, std::string& error) = 0;
};

// Null with the reason when no window system can be used: the build has no
// window backend, or there is no display to open a window on.
std::unique_ptr<IWindowBackend> CreateWindowBackend(std::string& error);

}  // namespace host
}  // namespace vdl

// Command line of the game driver.
#pragma once

#include <string>

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {
struct TDeviceProfile;
}
}  // namespace app
}  // namespace sal
namespace host {

struct THostOptions {
    unsigned mFrames = 600;
    // The seed of the game's draws: each level's logic generator and the C
    // library's generator; unset keeps their own start (seed 1).
    bool mSeedGiven = false;
    unsigned mSeed = 1;
    std::string mContentFolder = "content";
    std::string mWriteFolder = ".";
    std::string mBackend = "headless";
    // Audio output: "sdl" or "null"; empty picks sdl with the window backend,
    // null otherwise.
    std::string mAudio;
    // Device profile: phone, phone-hd or tablet.
    std::string mDevice = "phone";
    // PPM of present number mScreenshotFrame (1 = the first); empty: none.
    std::string mScreenshotPath;
    unsigned mScreenshotFrame = 1;
    // Input script of timed touches, keys and screenshots; empty: none.
    std::string mInputPath;
    // Where the events the input script played are written as a script
    // (CInputScript::SetTranscript), a line as each plays; empty: nowhere.
    std::string mTranscriptPath;
    // The window's touches, keys and focus changes written as an input
    // script (--window only); empty: none.
    std::string mRecordPath;
    // Texts to render with the game's text provider after the first frame
    // (TextSprites.h); empty: none.
    std::string mTextSpritesPath;
    // Where each drawn frame's layout (the boxes of what it drew) is written
    // when it differs from the frame before; empty: none.
    std::string mLayoutLogPath;
    // Let the game open URLs outside itself with the desktop's opener.
    bool mOpenUrls = false;
    bool mLogRedirection = true;
    // Headless frames at 60 per real second instead of back to back (the
    // frame clock is unchanged), so that drivers in two processes keep
    // their time-outs and keep-alives in step.
    bool mPace = false;
    // Headless runs hand the GL driver only the frames whose picture is
    // taken (a shot line or --screenshot); every other frame's clears and
    // draws are dropped (CEglHeadlessLayer::SetKeptFramesOnly). With this,
    // every frame is drawn, as frame-time measurements need.
    bool mDrawAll = false;
    // Local-network discovery through service files in this folder (the
    // bundle setting "ZeroConfFolder"); empty: the host's daemon.
    std::string mZeroConfFolder;
    bool mRemoteConsole = false;
    std::string mRemoteConsoleAddress = "127.0.0.1";
    // Lay the engine's test scene (CDemoScene) under the GUI instead of the
    // game's own backdrop; for the engine's picture tests.
    bool mTestScene = false;
    bool mHelp = false;
};

// Parses the driver's arguments; false with a message in `error` on bad input.
bool ParseHostOptions(int argc, char** argv, THostOptions& options, std::string& error);
const char* HostUsage();

// Whether the remote console the options ask for can be had: "" when it can
// (or was not asked for), else why not. `warning` gets a caution for an
// address other machines can reach.
std::string CheckRemoteConsole(const THostOptions& options, bool consoleBuilt,
                               std::string& warning);

// Whether the environment (read through `getEnv`) names a display, DISPLAY or
// WAYLAND_DISPLAY, or picks a video driver by hand with SDL_VIDEODRIVER.
bool HasWindowSystem(const char* (*getEnv)(const char*));
extern const char* const kNoDisplayMessage;

// `folder` made absolute against the working folder, without "." and ".."
// components; false with the reason when the working folder is unknown.
bool MakeFolderAbsolute(std::string& folder, std::string& error);

// `path` with each run of '/' written as one, for messages.
std::string CollapseSlashes(const std::string& path);

// Makes sure `folder` is a folder the driver can write its log into: creates
// it (and its parents) when missing. False with the reason otherwise, also
// when the log's path in it would not fit the platform layer's 1024 bytes.
bool PrepareWriteFolder(const std::string& folder, std::string& error);

// The drawable of the installed device profile's screen, in pixels: its
// bounds times its scale (1 when it gives none), a tablet's turned to
// landscape.
void GetDrawableSize(const sal::app::iPhone::TDeviceProfile& profile, int& width, int& height);

}  // namespace host
}  // namespace vdl

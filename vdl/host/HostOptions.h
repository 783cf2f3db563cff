// Command line of the game driver.
#pragma once

#include <string>

namespace vdl {
namespace host {

struct THostOptions {
    unsigned mFrames = 600;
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
    // Let the game open URLs outside itself with the desktop's opener.
    bool mOpenUrls = false;
    bool mLogRedirection = true;
    bool mRemoteConsole = false;
    std::string mRemoteConsoleAddress = "127.0.0.1";
    bool mHelp = false;
};

// Parses the driver's arguments; false with a message in `error` on bad input.
bool ParseHostOptions(int argc, char** argv, THostOptions& options, std::string& error);
const char* HostUsage();

}  // namespace host
}  // namespace vdl

#include "HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vdl {
namespace host {

const char* HostUsage() {
    return "usage: vdl-game [options]\n"
           "  --frames N               frames to run (default 600)\n"
           "  --content DIR            content (read) folder (default ./content)\n"
           "  --write DIR              write folder: log, settings (default .)\n"
           "  --backend NAME           headless (default) or window\n"
           "  --window                 the same as --backend window\n"
           "  --audio NAME             sdl (default with a window) or null (pulled frame by frame)\n"
           "  --device NAME            phone (320x480, default), phone-hd (640x960), tablet\n"
           "  --screenshot FILE        write the picture of one frame as a PPM file\n"
           "  --screenshot-frame N     which frame (default 1, the first)\n"
           "  --open-urls              let the game open web pages outside itself\n"
           "  --no-log-redirect        keep standard output instead of writing vdl_log.txt\n"
           "  --remote-console[=ADDR]  start the remote console, on ADDR (default 127.0.0.1)\n"
           "  --help                   this text\n";
}

static bool TakeValue(int argc, char** argv, int& index, const char* name, std::string& value,
                      std::string& error) {
    if (index + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return false;
    }
    value = argv[++index];
    return true;
}

bool ParseHostOptions(int argc, char** argv, THostOptions& options, std::string& error) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        std::string value;
        if (argument == "--help" || argument == "-h") {
            options.mHelp = true;
        } else if (argument == "--frames") {
            if (!TakeValue(argc, argv, index, "--frames", value, error)) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long frames = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || errno != 0 || value[0] == '-' ||
                frames > 100000000ul) {
                error = "--frames takes a whole number, got '" + value + "'";
                return false;
            }
            options.mFrames = static_cast<unsigned>(frames);
        } else if (argument == "--content") {
            if (!TakeValue(argc, argv, index, "--content", options.mContentFolder, error)) {
                return false;
            }
        } else if (argument == "--write") {
            if (!TakeValue(argc, argv, index, "--write", options.mWriteFolder, error)) {
                return false;
            }
        } else if (argument == "--backend") {
            if (!TakeValue(argc, argv, index, "--backend", options.mBackend, error)) {
                return false;
            }
        } else if (argument == "--audio") {
            if (!TakeValue(argc, argv, index, "--audio", options.mAudio, error)) {
                return false;
            }
            if (options.mAudio != "sdl" && options.mAudio != "null") {
                error = "--audio takes sdl or null, got '" + options.mAudio + "'";
                return false;
            }
        } else if (argument == "--window") {
            options.mBackend = "window";
        } else if (argument == "--device") {
            if (!TakeValue(argc, argv, index, "--device", options.mDevice, error)) {
                return false;
            }
        } else if (argument == "--screenshot") {
            if (!TakeValue(argc, argv, index, "--screenshot", options.mScreenshotPath, error)) {
                return false;
            }
            if (options.mScreenshotPath.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
        } else if (argument == "--screenshot-frame") {
            if (!TakeValue(argc, argv, index, "--screenshot-frame", value, error)) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long frame = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || errno != 0 || value[0] == '-' || frame == 0 ||
                frame > 100000000ul) {
                error = "--screenshot-frame takes a frame number from 1, got '" + value + "'";
                return false;
            }
            options.mScreenshotFrame = static_cast<unsigned>(frame);
        } else if (argument == "--open-urls") {
            options.mOpenUrls = true;
        } else if (argument == "--no-log-redirect") {
            options.mLogRedirection = false;
        } else if (argument == "--remote-console") {
            options.mRemoteConsole = true;
        } else if (argument.rfind("--remote-console=", 0) == 0) {
            options.mRemoteConsole = true;
            options.mRemoteConsoleAddress = argument.substr(std::strlen("--remote-console="));
            if (options.mRemoteConsoleAddress.empty()) {
                error = "--remote-console= needs an address";
                return false;
            }
        } else {
            error = "unknown option '" + argument + "'";
            return false;
        }
    }
    return true;
}

}  // namespace host
}  // namespace vdl

/*
 * Turns the command line into THostOptions and checks the surroundings a run depends on: the
 * remote console's address, a window system, the folders and the drawable's size. Nothing here
 * prints or exits; a refusal goes back to the caller as a text, through `error` or as the returned
 * string. ParseHostOptions looks only at the arguments themselves, so a path it accepts may still
 * be refused by MakeFolderAbsolute or PrepareWriteFolder, which look at the path and the disk. The
 * functions keep no state between calls.
 */
#include "HostOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"

namespace vdl {
namespace host {

// One literal joined from adjacent pieces, so each line needs its own \n. The defaults and limits
// in it are plain text, not taken from THostOptions or the parser: a change to an option there has
// to be made here as well.
const char* HostUsage() {
    return "usage: vdl-game [options]\n"
           "  --frames N               frames to run (default 600); 0: one frame headless,\n"
           "                           until the window is closed with --window\n"
           "  --seed N                 seed of the game's random draws: each level's logic\n"
           "                           starts from it at the level's start, the C library's\n"
           "                           (the particle visuals') is sown again as each level\n"
           "                           chosen from the menus loads (default: 1)\n"
           "  --content DIR            content (read) folder holding core.pakh and\n"
           "                           core.pakd000 (default ./content)\n"
           "  --write DIR              write folder: log, settings (default .); created\n"
           "                           when missing\n"
           "  --backend NAME           headless (default) or window\n"
           "  --window                 the same as --backend window\n"
           "  --audio NAME             sdl (default with a window) or null (pulled frame by frame)\n"
           "  --device NAME            phone (320x480, default), phone-hd (640x960), tablet\n"
           "  --screenshot FILE        write the picture of one frame as a PPM file (PNG\n"
           "                           when FILE ends in .png)\n"
           "  --screenshot-frame N     which frame (default 1, the first)\n"
           "  --input FILE             play timed touches, keys and screenshots from FILE\n"
           "                           on the frame clock (with --window too; a bad line\n"
           "                           is refused)\n"
           "  --transcript FILE        write every event the --input script played to FILE,\n"
           "                           as a script that plays them again (its monkey's too)\n"
           "  --record FILE            with --window: write every touch, key and focus\n"
           "                           change the window hands the game into FILE as an\n"
           "                           --input script that replays the run headless; the\n"
           "                           run goes on the frame clock\n"
           "  --text-sprites FILE      after the first frame, write the texts FILE asks for\n"
           "                           as the game's text provider renders them (PAM)\n"
           "  --layout-log FILE        write the boxes of what each frame drew (the HUD's\n"
           "                           elements, notices, screen controls) into FILE, each\n"
           "                           time they change\n"
           "  --open-urls              let the game open web pages outside itself\n"
           "  --test-scene             the engine's test scene under the GUI (picture tests;\n"
           "                           the test driver only)\n"
           "  --no-log-redirect        keep standard output instead of writing vdl_log.txt\n"
           "  --pace                   headless frames at 60 per real second (the frame\n"
           "                           clock is unchanged)\n"
           "  --draw-all               headless: draw every frame (by default only the frames\n"
           "                           a picture is taken of reach the GL driver)\n"
           "  --zeroconf-folder DIR    find and publish local games through service files\n"
           "                           in DIR instead of the network's daemon\n"
           "  --remote-console[=ADDR]  start the remote console, on ADDR (default 127.0.0.1)\n"
           "  --help                   this text\n"
           "In a window the mouse is a finger on the menus. In a level the keyboard and the\n"
           "mouse press the HUD's own touch controls (the hand, control method and place\n"
           "chosen in Options):\n"
           "  W A S D or the arrows    the movement stick\n"
           "  mouse with a button held look (drag)\n"
           "  left button or Space     fire while held (a left click on a HUD button\n"
           "                           presses that button)\n"
           "  R reload, G hand grenade (hold to aim, let go to throw), T throw back a\n"
           "  grenade, C or Ctrl crouch or stand up, Shift aim (hold), E the context\n"
           "  button (pick up, board, man the gun), F leave the vehicle or the gun,\n"
           "  Q or the wheel swap weapons, Tab the message area, P pause; Esc pauses too\n"
           "  and goes back in the menus, Return or Space is OK there\n"
           "SIGINT and SIGTERM end the run after the current frame, through the normal end.\n"
           "exit codes: 0 the run ended normally; 1 the engine could not start (missing or\n"
           "damaged content package, no OpenGL ES), or the screenshot, the settings or\n"
           "the layout log could not be written, or a line of the --input script failed\n"
           "while it played (a wait that ran out, an order or text the game refused, a\n"
           "shot not written);\n"
           "2 bad options, settings file, --input or --text-sprites file (unreadable, not\n"
           "a regular file, too large, a bad line), write folder, log or display;\n"
           "128+N stopped by signal N (130 for SIGINT, 143 for SIGTERM)\n";
}

// Reads the argument after the option and moves `index` onto it, so that the caller's loop goes on
// behind the value. Whatever stands there is taken, even if it looks like an option: in "--content
// --window" the folder becomes "--window". An empty value also counts as a value; options that
// cannot use one check for it themselves.
static bool TakeValue(int argc, char** argv, int& index, const char* name, std::string& value,
                      std::string& error) {
    // With argc 3 and the option at index 2 nothing follows it, and argv[3] is not an argument.
    if (index + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return false;
    }
    value = argv[++index];
    return true;
}

// Walks the arguments from left to right and writes each into `options` as it is read. A repeated
// option therefore ends with its last value, and "--backend headless --window" ends as window. At
// the first bad argument it stops with false and a text in `error`, with the options read before
// it already stored. --help does not end the walk, so a bad argument after it still fails the
// parse.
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
            // strtoul sets errno on overflow but does not reset it on success, so an older error
            // would otherwise make a good number look bad.
            errno = 0;
            const unsigned long frames = std::strtoul(value.c_str(), &end, 10);
            // Each test catches what strtoul lets through. An empty text would read as 0; "60x"
            // reads as 60 with `end` left on the x; "-1" would wrap round to a huge value. The
            // upper limit also keeps the number within a 32-bit unsigned for the cast below. 0
            // passes, as it has a meaning of its own.
            if (value.empty() || *end != 0 || errno != 0 || value[0] == '-' ||
                frames > 100000000ul) {
                error = "--frames takes a whole number, got '" + value + "'";
                return false;
            }
            options.mFrames = static_cast<unsigned>(frames);
        } else if (argument == "--seed") {
            if (!TakeValue(argc, argv, index, "--seed", value, error)) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long seed = std::strtoul(value.c_str(), &end, 10);
            // 4294967295 is the largest seed taken. Where unsigned long has 64 bits, 4294967296 is
            // stopped by the comparison; where it has 32, by errno.
            if (value.empty() || *end != 0 || errno != 0 || value[0] == '-' || seed > 0xFFFFFFFFul) {
                error = "--seed takes a whole number below 2^32, got '" + value + "'";
                return false;
            }
            options.mSeed = static_cast<unsigned>(seed);
            // The number alone cannot show that it was given: --seed 1 names the same value as the
            // default in the usage text.
            options.mSeedGiven = true;
        } else if (argument == "--pace") {
            options.mPace = true;
        } else if (argument == "--draw-all") {
            options.mDrawAll = true;
        } else if (argument == "--zeroconf-folder") {
            // The value goes straight into the option's field, so the field is already overwritten
            // when the check below refuses an empty one.
            if (!TakeValue(argc, argv, index, "--zeroconf-folder", options.mZeroConfFolder, error)) {
                return false;
            }
            if (options.mZeroConfFolder.empty()) {
                error = "--zeroconf-folder needs a folder";
                return false;
            }
        } else if (argument == "--content") {
            // An empty path gets through here, and for --write below too; MakeFolderAbsolute is
            // what refuses it.
            if (!TakeValue(argc, argv, index, "--content", options.mContentFolder, error)) {
                return false;
            }
        } else if (argument == "--write") {
            if (!TakeValue(argc, argv, index, "--write", options.mWriteFolder, error)) {
                return false;
            }
        } else if (argument == "--backend") {
            // The name is stored as typed, as it is for --device; unlike --audio, it is not held
            // against a list here.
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
        } else if (argument == "--input") {
            if (!TakeValue(argc, argv, index, "--input", options.mInputPath, error)) {
                return false;
            }
            if (options.mInputPath.empty()) {
                error = "--input needs a file name";
                return false;
            }
        } else if (argument == "--transcript") {
            if (!TakeValue(argc, argv, index, "--transcript", options.mTranscriptPath, error)) {
                return false;
            }
            if (options.mTranscriptPath.empty()) {
                error = "--transcript needs a file name";
                return false;
            }
        } else if (argument == "--record") {
            if (!TakeValue(argc, argv, index, "--record", options.mRecordPath, error)) {
                return false;
            }
            if (options.mRecordPath.empty()) {
                error = "--record needs a file name";
                return false;
            }
        } else if (argument == "--screenshot-frame") {
            if (!TakeValue(argc, argv, index, "--screenshot-frame", value, error)) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long frame = std::strtoul(value.c_str(), &end, 10);
            // The same tests as for --frames, with 0 refused as well, because frames are counted
            // from 1 here.
            if (value.empty() || *end != 0 || errno != 0 || value[0] == '-' || frame == 0 ||
                frame > 100000000ul) {
                error = "--screenshot-frame takes a frame number from 1, got '" + value + "'";
                return false;
            }
            options.mScreenshotFrame = static_cast<unsigned>(frame);
        } else if (argument == "--text-sprites") {
            if (!TakeValue(argc, argv, index, "--text-sprites", options.mTextSpritesPath, error)) {
                return false;
            }
            if (options.mTextSpritesPath.empty()) {
                error = "--text-sprites needs a file name";
                return false;
            }
        } else if (argument == "--layout-log") {
            if (!TakeValue(argc, argv, index, "--layout-log", options.mLayoutLogPath, error)) {
                return false;
            }
            if (options.mLayoutLogPath.empty()) {
                error = "--layout-log needs a file name";
                return false;
            }
        } else if (argument == "--test-scene") {
            options.mTestScene = true;
        } else if (argument == "--open-urls") {
            options.mOpenUrls = true;
        } else if (argument == "--no-log-redirect") {
            options.mLogRedirection = false;
        } else if (argument == "--remote-console") {
            // The bare form leaves the address alone, so an address given by an earlier
            // --remote-console= stays in force.
            options.mRemoteConsole = true;
        } else if (argument.rfind("--remote-console=", 0) == 0) {
            options.mRemoteConsole = true;
            // The address is part of the same argument, so TakeValue is not used and the next
            // argument is left for the loop: "--remote-console=::1" yields "::1".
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
    // Checked after the loop, so that --transcript may stand before or after --input.
    if (!options.mTranscriptPath.empty() && options.mInputPath.empty()) {
        error = "--transcript needs an --input script";
        return false;
    }
    return true;
}

// Returns the text of a refusal, or an empty string when the run may go on. An address that other
// machines can reach is not refused: it only fills `warning`, and the caller has to look at both
// results.
std::string CheckRemoteConsole(const THostOptions& options, bool consoleBuilt,
                               std::string& warning) {
    // Cleared before any return, so a text left from an earlier use cannot pass for a new warning.
    warning.clear();
    if (!options.mRemoteConsole) {
        return "";
    }
    if (!consoleBuilt) {
        return "--remote-console: this build has no remote console yet, so nothing would listen";
    }
    const std::string& address = options.mRemoteConsoleAddress;
    if (address.rfind("127.", 0) != 0 && address != "localhost" && address != "::1") {
        warning = "--remote-console: listening on " + address +
                  " lets other machines on the network reach the console";
    }
    return "";
}

const char* const kNoDisplayMessage =
    "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set "
    "(run headless, or under a virtual X server with xvfb-run)";

// Tells whether the environment names a window system, not whether one answers. A variable set to
// an empty text counts as unset. SDL_VIDEODRIVER is enough by itself because it picks SDL's video
// driver directly, and some of those drivers need no display. The environment is read only through
// `getEnv`, so the caller decides what is seen.
bool HasWindowSystem(const char* (*getEnv)(const char*)) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = getEnv(name);
        if (value != nullptr && *value != 0) {
            return true;
        }
    }
    return false;
}

// Resolves a relative path against the working directory of this moment, so the result keeps its
// meaning if the directory changes later. `folder` is replaced only on success. The path need not
// exist.
bool MakeFolderAbsolute(std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = "a folder's path is empty";
        return false;
    }
    // Passing an error_code makes the library report a failure here instead of throwing
    // filesystem_error.
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, failure);
    if (failure) {
        error = folder + ": cannot be made absolute: " + failure.message();
        return false;
    }
    // Normalising works on the text alone: "/a/./b/../c" becomes "/a/c" without a look at the
    // disk, so a symbolic link before ".." is not followed. A trailing slash can remain: "." in
    // /home/x gives "/home/x/".
    folder = absolute.lexically_normal().string();
    return true;
}

// Turns each run of slashes into one, so "a//b///c" gives "a/b/c". A slash at the start or the end
// stays, and "." and ".." are left as they are.
std::string CollapseSlashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Looks at the last character kept, not the last one read, so a run of any length shrinks
        // to its first slash.
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// Checks the path's length before touching the disk, so a path that is too long creates no folder.
// It then creates the folder if it is missing, and last tests that files can be made in it. False
// comes with the reason in `error`; a folder created before a later check fails is left in place.
bool PrepareWriteFolder(const std::string& folder, std::string& error) {
    // The platform layer builds "<folder>/" + "/vdl_log.txt" in 1024 bytes.
    static const size_t kLogPathCapacity = 1024;
    static const char kLogName[] = "/vdl_log.txt";
    if (folder.empty()) {
        error = "the write folder's path is empty";
        return false;
    }
    // Counts the slash the platform layer's "<folder>/" ends with, unless the path already has it.
    // For "/tmp/w" that is 6 + 1, and the 12 bytes of the log's name make 19.
    const size_t withSeparator = folder.size() + (folder.back() == '/' ? 0 : 1);
    // Equality is refused too, because the 1024 bytes must also hold the terminating null. The
    // longest path without a slash at its end is thus 1010 bytes: 1010 + 1 + 12 = 1023.
    if (withSeparator + std::strlen(kLogName) >= kLogPathCapacity) {
        error = "the write folder's path is too long: the log's path in it would pass " +
                std::to_string(kLogPathCapacity - 1) + " bytes";
        return false;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        // Only a missing path leads to creation. Other errors, such as a parent that may not be
        // searched, are reported as they are.
        if (errno != ENOENT) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
        std::error_code failure;
        // Makes missing parents as well. Its return value is also false when the folder is already
        // there, so only `failure` is asked.
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = folder + ": cannot create the write folder: " + failure.message();
            return false;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        // stat follows symbolic links, so a link to a folder is accepted and only a real
        // non-folder ends up here.
        error = folder + ": the write folder is not a folder";
        return false;
    }
    // Making a file in a folder takes both write and search permission, hence the two flags. A
    // folder just created is tested as well, since the umask may have withheld either.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = folder + ": cannot write into the write folder: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Gives the drawable's size in pixels: the profile's bounds times its scale, with the sides
// swapped on an iPad. Bounds of 320 x 480 at scale 2 give 640 x 960 on a phone, while 768 x 1024
// at scale 1 gives 1024 x 768 on an iPad. The swap follows IsIPadDevice(), not `profile`, so the
// two must speak of the same device when this is called.
void GetDrawableSize(const sal::app::iPhone::TDeviceProfile& profile, int& width, int& height) {
    const bool pad = sal::app::iPhone::IsIPadDevice();
    // A scale of zero or less counts as 1, which keeps the size from becoming zero or negative
    // through the scale.
    const float scale = profile.mScale > 0.0f ? profile.mScale : 1.0f;
    // The cast drops any fraction of a pixel rather than rounding it.
    width = static_cast<int>((pad ? profile.mBoundsHeight : profile.mBoundsWidth) * scale);
    height = static_cast<int>((pad ? profile.mBoundsWidth : profile.mBoundsHeight) * scale);
}

}  // namespace host
}  // namespace vdl

// The driver's command line is outside input: the bytes split at each NUL
// into arguments after the program's name. Any arguments must parse or be
// refused with a message, and what parses must hold the ranges the options
// promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    std::vector<std::string> words = {"vdl-game"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    vdl::host::THostOptions options;
    std::string error;
    if (!vdl::host::ParseHostOptions(int(words.size()), argv.data(), options, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (options.mFrames > 100000000u || options.mScreenshotFrame < 1 || options.mScreenshotFrame > 100000000u) {
        std::abort();
    }
    if (options.mAudio != "" && options.mAudio != "sdl" && options.mAudio != "null") std::abort();
    if (options.mRemoteConsole && options.mRemoteConsoleAddress.empty()) std::abort();
    std::string warning;
    vdl::host::CheckRemoteConsole(options, true, warning);
    vdl::host::CheckRemoteConsole(options, false, warning);
    return 0;
}

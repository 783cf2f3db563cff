// An input script's play lines bring in another script from disk: the input
// split at its first zero byte into the loaded script and the script its play
// lines name ("played.txt" beside it; any other name is missing), both written
// to a folder of the target's and loaded. A refusal names the file and line
// it is about and holds no control byte; what loads holds only events in
// time order inside the screen, each told by one of the two files and a line
// that file has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "InputScript.h"
#include "ScriptEventChecks.h"
#include "vdltest/TempDir.h"

namespace {

size_t LineCount(const std::string& text) {
    size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static const vdltest::TempDir folder("play-fuzz");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\0');
    const std::string outer = text.substr(0, split);
    const std::string inner = split == std::string::npos ? std::string() : text.substr(split + 1);
    const std::string main = folder.File("main.txt"), played = folder.File("played.txt");
    Write(main, outer);
    Write(played, inner);
    vdl::host::CInputScript script;
    std::string error;
    if (!script.Load(main, 480.0f, 320.0f, error)) {
        // A refusal starts with the file it is about.
        if (error.rfind(main + ": ", 0) != 0 && error.rfind(played + ": ", 0) != 0) std::abort();
        hostfuzz::CheckRefusal(error);
        return 0;
    }
    hostfuzz::CheckScriptEvents(script.Events());
    const size_t outerLines = LineCount(outer), innerLines = LineCount(inner);
    for (const vdl::host::TScriptEvent& event : script.Events()) {
        // Told by its own file and a line that file has.
        const std::string where = script.Where(event.mLine);
        const bool inMain = where.rfind(main + ": line ", 0) == 0;
        const bool inPlayed = where.rfind(played + ": line ", 0) == 0;
        if (inMain == inPlayed) std::abort();
        const size_t line = std::strtoul(where.c_str() + (inMain ? main : played).size() + 7, nullptr, 10);
        if (line == 0 || line > (inMain ? outerLines : innerLines)) std::abort();
    }
    return 0;
}

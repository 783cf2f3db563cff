// The driver's input script is outside input: any bytes must parse or be
// refused with a line number, and what parses must hold only events inside
// the screen, in time order; a refusal's message holds no control byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    vdl::host::CInputScript script;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!script.Parse(text, 480.0f, 320.0f, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        // The script's own bytes show escaped: nothing a terminal would act on.
        for (const char c : error) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
        return 0;
    }
    double last = 0.0;
    for (const vdl::host::TScriptEvent& event : script.Events()) {
        if (!std::isfinite(event.mTime) || event.mTime < last) std::abort();
        last = event.mTime;
        const bool touch = event.mKind <= vdl::host::TScriptEvent::TOUCH_UP;
        if (touch && !(event.mX >= 0.0f && event.mX <= 480.0f && event.mY >= 0.0f && event.mY <= 320.0f)) {
            std::abort();
        }
        // An order holds the entity's name, the order and exactly the
        // arguments its form takes.
        if (event.mKind == vdl::host::TScriptEvent::ORDER) {
            if (event.mWords.size() < 2) std::abort();
            const size_t arguments = vdl::host::CInputScript::OrderArgumentCount(event.mWords[1]);
            if (arguments == std::string::npos) std::abort();
            if (event.mWords.size() != 2 + arguments) std::abort();
        }
    }
    return 0;
}

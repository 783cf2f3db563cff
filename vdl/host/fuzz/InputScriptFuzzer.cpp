// The driver's input script is outside input: any bytes must parse or be
// refused with a line number, and what parses must hold only events inside
// the screen, in time order, and read back the same once formatted; a
// refusal's message holds no control byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "InputScript.h"
#include "ScriptEventChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    vdl::host::CInputScript script;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!script.Parse(text, 480.0f, 320.0f, error)) {
        hostfuzz::CheckRefusal(error);
        return 0;
    }
    hostfuzz::CheckScriptEvents(script.Events());
    hostfuzz::CheckFormatReadsBack(script.Events());
    return 0;
}

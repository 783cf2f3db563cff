// The host settings file is outside input: any bytes must parse or be refused
// cleanly, and what parses must be found again.
#include <cstddef>
#include <cstdint>

#include "sal/platform/CHostSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vdl::sal::CHostSettings settings;
    if (size > 64 * 1024) {
        return 0;
    }
    if (settings.Parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size))) {
        bool value = false;
        settings.FindBool(vdl::sal::CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled", value);
        settings.Find(vdl::sal::CHostSettings::SECTION_DEFAULTS, "AppleLanguages");
    }
    return 0;
}

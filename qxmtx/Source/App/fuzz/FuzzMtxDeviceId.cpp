// The device-id file ("mtxdeviceid" in Documents) as read back: any bytes in
// the file give the identifier only when the whole file is one (36
// characters, hexadecimal digits with dashes at 8, 13, 18 and 23), else none.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QXMTX_Globals.h"
#include "vdltest/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const vdltest::TempDir sFolder("qxmtx-deviceid-fuzz");
    const std::string path = sFolder.File("mtxdeviceid");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;
    const std::string id = qxmtx::ReadDeviceIdFile(path);
    bool expected = size == 36;
    for (size_t i = 0; expected && i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        expected = dash ? data[i] == '-' : std::isxdigit(data[i]) != 0;
    }
    if (expected != !id.empty()) std::abort();
    if (expected && id != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}

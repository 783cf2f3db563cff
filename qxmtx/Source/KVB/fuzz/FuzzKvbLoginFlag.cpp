// The "loggedIn" flag file as read back: any bytes give a truth value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QXMTX_KVBLogin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    (void)qxmtx::KVBLogin::ReadLoginFlag(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

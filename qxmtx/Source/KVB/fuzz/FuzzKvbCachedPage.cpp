// The "cachedPage" file as read back at start: any bytes give a page or
// nothing, and a page read back archives to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QXMTX_KVBPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    const std::string page = qxmtx::KVBReadCachedPage(std::string(reinterpret_cast<const char*>(data), size));
    if (!page.empty() && qxmtx::KVBReadCachedPage(qxmtx::KVBArchiveCachedPage(page)) != page) {
        std::abort();
    }
    return 0;
}

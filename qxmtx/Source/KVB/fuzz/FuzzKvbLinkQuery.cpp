// The query of a tapped store-front link: never crashes, and always records
// one of the three link events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QXMTX_KVBLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string query(reinterpret_cast<const char*>(data), size);
    const qxmtx::TKVBLinkQuery parsed = qxmtx::ParseKVBLinkQuery(query);
    const qxmtx::TKVBLinkRecord record = qxmtx::KVBLinkRecord(parsed, parsed.category);
    if (record.event != 30002 && record.event != 30017 && record.event != 30018) {
        std::abort();
    }
    return 0;
}

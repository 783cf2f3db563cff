// Parses arbitrary bytes as a service file of the shared zero-configuration
// folder: what parses formats back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sal/net/CNetZeroConfFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) size = 4096;
    const std::string text(reinterpret_cast<const char*>(data), size);
    vdl::sal::CNetZeroConfFolder::TFileRecord record;
    if (!vdl::sal::CNetZeroConfFolder::ParseRecord(text, record)) return 0;
    vdl::sal::CNetZeroConfFolder::TFileRecord again;
    if (!vdl::sal::CNetZeroConfFolder::ParseRecord(vdl::sal::CNetZeroConfFolder::FormatRecord(record), again) ||
        again.mName != record.mName || again.mType != record.mType || again.mDomain != record.mDomain ||
        again.mPort != record.mPort || again.mProcess != record.mProcess) {
        __builtin_trap();
    }
    return 0;
}

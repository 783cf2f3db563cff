// Packs arbitrary rows (the first byte picks how many of the others are
// zeroed, to reach sparse rows) and reads every byte back. The packed form
// must have exactly the measured size, stay inside it, and give back the row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "utils/CompressZeros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint32_t keep = data[0];  // a byte survives when (its value) < keep
    std::vector<uint8_t> row(data + 1, data + size);
    for (uint8_t& v : row) {
        if (v >= keep) v = 0;
    }
    const uint32_t count = uint32_t(row.size());
    const uint32_t measured = vdl::GR4::CompressZeros::Measure(row.data(), count);
    std::vector<uint8_t> packed(measured);
    if (vdl::GR4::CompressZeros::Compress(packed.data(), row.data(), count) != packed.data() + measured) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
        if (vdl::GR4::CompressZeros::GetByte(packed.data(), i) != row[i]) std::abort();
    }
    return 0;
}

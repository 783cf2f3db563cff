// Reads arbitrary bytes as a compressed stream. The first byte picks the read
// size; every read lands in a buffer of exactly that size. The decoder must end
// the data on damage without reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFFFFF) return 0;
    static const unsigned kReadSizes[8] = {1, 7, 256, 1000, 4096, 65536, 262145, 1048577};
    const unsigned readSize = kReadSizes[data[0] & 7];
    vdl::krt::CMemInputStream source(data + 1, unsigned(size - 1));
    vdl::krt::CCompressedInputStream stream(&source);
    std::vector<uint8_t> buffer(readSize);
    uint64_t total = 0;
    for (int round = 0; round < 100000; ++round) {
        const unsigned got = stream.Read(buffer.data(), readSize);
        if (got > readSize) __builtin_trap();
        total += got;
        if (got < readSize) break;
    }
    // Reuse of the same reader on the same bytes gives the same data.
    source.Set(data + 1, unsigned(size - 1));
    stream.Reset(&source);
    uint64_t again = 0;
    for (int round = 0; round < 100000; ++round) {
        const unsigned got = stream.Read(buffer.data(), readSize);
        again += got;
        if (got < readSize) break;
    }
    if (again != total) __builtin_trap();
    return 0;
}

// zlib glue shared by the compressed streams: allocation through the engine's
// pool 2, the chunk size bound and the little-endian length words.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace zsupport {

inline voidpf Alloc(voidpf, uInt items, uInt size) {
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes == 0 || bytes > 0xFFFFFFFFull) return Z_NULL;
    return mem::Alloc(uint32_t(bytes), mem::POOL_DEFAULT);
}

inline void Free(voidpf, voidpf block) { mem::Free(block); }

// Largest chunk a block of `blockSize` bytes can compress to, flush marker and
// zlib wrapper included: zlib's conservative deflate bound plus room for the
// sync-flush and finishing bytes.
inline uint64_t ChunkBound(uint32_t blockSize) {
    const uint64_t b = blockSize;
    return b + ((b + 7) >> 3) + ((b + 63) >> 6) + 5 + 6 + 64;
}

inline void StoreWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace zsupport
}  // namespace krt
}  // namespace vdl

// The block loop behind the pattern fills, open to the tests so that the
// portable loop is checked wherever the AVX2 one is in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {
namespace MemoryKernels {

// Writes the 8 bytes of `word` (in memory order) repeated over the first
// n rounded down to 16 bytes of d; returns that count.
size_t FillBlocks(uint8_t* d, uint64_t word, size_t n);
size_t FillBlocksPortable(uint8_t* d, uint64_t word, size_t n);
#if defined(__x86_64__)
// Only where StringKernels::HasAvx2() is true.
size_t FillBlocksAvx2(uint8_t* d, uint64_t word, size_t n);
#endif

}  // namespace MemoryKernels
}  // namespace StdC
}  // namespace QX

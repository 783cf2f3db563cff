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

// Fills all n >= 32 bytes of d: `word` (in memory order) repeated from d,
// with the last bytes written as `last` repeated ending at d + n, where
// `last` is the pattern in the phase it has at d + n - 32 (equal to its
// phase at d + n - 16 for the periods 2, 4 and 8).
void FillMedium(uint8_t* d, uint64_t word, uint64_t last, size_t n);
// 16-byte stores; also right for n >= 16.
void FillMediumPortable(uint8_t* d, uint64_t word, uint64_t last, size_t n);
#if defined(__x86_64__)
// 32-byte stores; only where StringKernels::HasAvx2() is true.
void FillMediumAvx2(uint8_t* d, uint64_t word, uint64_t last, size_t n);
#endif

}  // namespace MemoryKernels
}  // namespace StdC
}  // namespace QX

// The byte comparison behind Strcmp and Strncmp, open to the tests so that the
// portable loop is checked wherever the vector loop is the one in use.
#pragma once

#include <cstddef>

namespace QX {
namespace StdC {
namespace StringKernels {

// Unsigned byte comparison of at most n bytes, stopping after a terminator:
// the difference of the first differing pair, 0 when equal.
int CompareBytes(const char* a, const char* b, size_t n);
int CompareBytesPortable(const char* a, const char* b, size_t n);
#if defined(__SSE2__)
int CompareBytesVector(const char* a, const char* b, size_t n);
#endif
#if defined(__x86_64__)
// Only where HasAvx2() is true.
int CompareBytesAvx2(const char* a, const char* b, size_t n);
bool HasAvx2();
// Only where HasAvx512() (AVX-512BW) is true.
int CompareBytesAvx512(const char* a, const char* b, size_t n);
bool HasAvx512();
#endif

}  // namespace StringKernels
}  // namespace StdC
}  // namespace QX

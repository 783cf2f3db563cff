#include "QXStdC/String.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "StringKernels.h"
#include "UTF8Tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace QX {
namespace StdC {

namespace {
namespace StringImpl {

// Unsigned value of a unit (bytes are read as unsigned).
inline uint32_t U(char c) { return static_cast<uint8_t>(c); }
inline uint32_t U(char16_t c) { return c; }

inline uint32_t Lower(char c) { return QXSTDC_WLOWER_MAP[static_cast<uint8_t>(c)]; }
inline uint32_t Lower(char16_t c) { return c < 256 ? QXSTDC_WLOWER_MAP[c] : c; }
inline uint32_t Upper(char c) { return QXSTDC_WUPPER_MAP[static_cast<uint8_t>(c)]; }
inline uint32_t Upper(char16_t c) { return c < 256 ? QXSTDC_WUPPER_MAP[c] : c; }

// The word and vector scans read whole words up to a page end, past a string's
// terminator; the sanitizers would report those reads, so the scans are not
// instrumented (their results are checked against the C library in tests).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QXSTDC_STRING_NO_ASAN __attribute__((no_sanitize("address", "thread"), noinline))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QXSTDC_STRING_NO_ASAN __attribute__((no_sanitize("address", "thread"), noinline))
#endif
#endif
#ifndef QXSTDC_STRING_NO_ASAN
#define QXSTDC_STRING_NO_ASAN
#endif

// A machine word that may alias character data.
typedef uintptr_t __attribute__((may_alias)) ScanWord;

// Masks of the word scan per unit type; 8-bit text scans with strlen().
template <typename T>
struct ZeroMask;
template <>
struct ZeroMask<char16_t> {
    static constexpr ScanWord kLow = static_cast<ScanWord>(0x0001000100010001ull);
    static constexpr ScanWord kHigh = static_cast<ScanWord>(0x8000800080008000ull);
};

// Steps unit by unit to word alignment, then tests one aligned word at a time
// for a zero unit. An aligned word never crosses a page boundary, so reading
// the bytes after the terminator inside it is safe on the hardware; it is
// hidden from AddressSanitizer, which would flag it.
template <typename T>
QXSTDC_STRING_NO_ASAN size_t ScanLength(const T* s) {
    const T* p = s;
    while (reinterpret_cast<uintptr_t>(p) % sizeof(ScanWord) != 0) {
        if (*p == 0)
            return static_cast<size_t>(p - s);
        ++p;
    }
    const ScanWord* w = reinterpret_cast<const ScanWord*>(p);
    for (;;) {
        const ScanWord v = *w;
        if (((v - ZeroMask<T>::kLow) & ~v & ZeroMask<T>::kHigh) != 0)
            break;
        ++w;
    }
    p = reinterpret_cast<const T*>(w);
    while (*p != 0)
        ++p;
    return static_cast<size_t>(p - s);
}

// The C library's scan is vectorised; the word scan above serves 16-bit text.
inline size_t ScanLength(const char* s) { return std::strlen(s); }

template <typename T>
T* Copy(T* dst, const T* src) {
    T* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

template <typename T>
T* NCopyPad(T* dst, const T* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

template <typename T>
T* NCopy(T* dst, const T* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i] == 0)
            break;
    }
    return dst;
}

template <typename T>
size_t LCopy(T* dst, const T* src, size_t capacity) {
    const size_t len = ScanLength(src);
    if (capacity != 0) {
        const size_t n = len < capacity - 1 ? len : capacity - 1;
        for (size_t i = 0; i < n; ++i)
            dst[i] = src[i];
        dst[n] = 0;
    }
    return len;
}

template <typename T>
T* NCat(T* dst, const T* src, size_t n) {
    T* d = dst + ScanLength(dst);
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i)
        d[i] = src[i];
    d[i] = 0;
    return dst;
}

template <typename T>
size_t LCat(T* dst, const T* src, size_t capacity) {
    const size_t d = capacity != 0 ? ScanLength(dst) : 0;
    const size_t s = ScanLength(src);
    if (d < capacity) {
        const size_t room = capacity - d - 1;
        const size_t n = s < room ? s : room;
        for (size_t i = 0; i < n; ++i)
            dst[d + i] = src[i];
        dst[d + n] = 0;
    }
    return d + s;
}

// Code point of a surrogate pair.
inline uint32_t CombineSurrogates(uint32_t hi, uint32_t lo) {
    return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
}

size_t ConvertToUTF8(char* dst, const char16_t* src, size_t capacity, size_t srcCount) {
    size_t total = 0;
    size_t end = 0;  // bytes written: whole characters only, room kept for the terminator
    bool writing = dst != nullptr;
    for (size_t i = 0; i < srcCount && src[i] != 0; ++i) {
        uint32_t cp = src[i];
        if (UTF16IsHighSurrogate(cp) && i + 1 < srcCount && UTF16IsLowSurrogate(src[i + 1])) {
            cp = CombineSurrogates(cp, src[i + 1]);
            ++i;
        }
        uint8_t bytes[4];
        const unsigned n = UTF8EncodeCodePoint(cp, bytes);
        if (writing && total + n < capacity) {
            for (unsigned k = 0; k < n; ++k)
                dst[total + k] = static_cast<char>(bytes[k]);
            end = total + n;
        } else {
            writing = false;  // once a character does not fit, nothing later is written
        }
        total += n;
    }
    if (dst != nullptr && capacity != 0)
        dst[end] = 0;
    return total;
}

// Returns the units needed, or kSizeInvalid. *written receives the units stored.
size_t ConvertFromUTF8(char16_t* dst, const char* src, size_t capacity, size_t srcCount,
                       size_t* written) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    size_t units = 0;
    size_t stored = 0;
    size_t i = 0;
    size_t result = 0;
    for (;;) {
        if (i >= srcCount)
            break;
        const uint8_t b = s[i];
        if (b < 0x80) {
            if (b == 0)
                break;
            if (dst != nullptr && units + 1 < capacity)
                dst[stored++] = b;
            ++units;
            ++i;
            continue;
        }
        const unsigned len = utf8lengthTable[b];
        if (len == 0 || len > srcCount - i) {
            result = kSizeInvalid;
            break;
        }
        uint32_t value = b;
        bool bad = false;
        for (unsigned k = 1; k < len; ++k) {
            const uint8_t c = s[i + k];  // stops at the first non-continuation byte
            if (!UTF8IsContinuation(c)) {
                bad = true;
                break;
            }
            value = value * 64 + c;
        }
        if (bad) {
            result = kSizeInvalid;
            break;
        }
        value -= utf8DecodingOffsetTable[len];
        if (value < utf8MinimumValueTable[len] || value >= utf8MaximumValueTable[len])
            break;  // overlong or beyond the code space: ends the text
        if (value >= 0x10000) {
            if (dst != nullptr && units + 2 < capacity) {
                value -= 0x10000;
                dst[stored++] = static_cast<char16_t>(0xD800 + (value >> 10));
                dst[stored++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            }
            units += 2;
        } else {
            if (dst != nullptr && units + 1 < capacity)
                dst[stored++] = static_cast<char16_t>(value);
            ++units;
        }
        i += len;
    }
    if (dst != nullptr && capacity != 0)
        dst[stored] = 0;
    if (written != nullptr)
        *written = stored;
    return result == kSizeInvalid ? kSizeInvalid : units;
}

template <typename T>
T* FindLast(const T* s, T c) {
    const T* found = nullptr;
    for (;; ++s) {
        if (*s == c)
            found = s;
        if (*s == 0)
            break;
    }
    return const_cast<T*>(found);
}

template <typename T>
bool InSet(T c, const T* set) {
    for (; *set != 0; ++set)
        if (*set == c)
            return true;
    return false;
}

template <typename T>
size_t Cspn(const T* s, const T* set) {
    size_t i = 0;
    while (s[i] != 0 && !InSet(s[i], set))
        ++i;
    return i;
}

template <typename T>
size_t Spn(const T* s, const T* set) {
    size_t i = 0;
    while (s[i] != 0 && InSet(s[i], set))
        ++i;
    return i;
}

template <typename T>
T* Pbrk(const T* s, const T* set) {
    for (; *s != 0; ++s)
        if (InSet(*s, set))
            return const_cast<T*>(s);
    return nullptr;
}

template <bool kIgnoreCase, typename T>
inline bool UnitEqual(T a, T b) {
    return kIgnoreCase ? Lower(a) == Lower(b) : a == b;
}

// True when find (non-empty) matches at s.
template <bool kIgnoreCase, typename T>
bool MatchesAt(const T* s, const T* find) {
    for (size_t k = 0; find[k] != 0; ++k) {
        if (s[k] == 0 || !UnitEqual<kIgnoreCase>(s[k], find[k]))
            return false;
    }
    return true;
}

template <bool kIgnoreCase, typename T>
T* FindFirst(const T* s, const T* find) {
    if (*find == 0)
        return const_cast<T*>(s);
    for (; *s != 0; ++s)
        if (UnitEqual<kIgnoreCase>(*s, *find) && MatchesAt<kIgnoreCase>(s, find))
            return const_cast<T*>(s);
    return nullptr;
}

template <bool kIgnoreCase, typename T>
T* FindLastSub(const T* s, const T* find) {
    if (*find == 0)
        return const_cast<T*>(s);
    const size_t len = ScanLength(s);
    const size_t flen = ScanLength(find);
    if (flen > len)
        return nullptr;
    for (size_t start = len - flen + 1; start-- > 0;)
        if (MatchesAt<kIgnoreCase>(s + start, find))
            return const_cast<T*>(s + start);
    return nullptr;
}

template <typename T>
T* SetUnits(T* s, T c, size_t n) {
    for (size_t i = 0; i < n && s[i] != 0; ++i)
        s[i] = c;
    return s;
}

}  // namespace StringImpl
}  // namespace

namespace StringKernels {

namespace {

struct __attribute__((packed, may_alias)) UnalignedWord {
    uint64_t v;
};

// Bytes from p to the end of its 4 KiB page.
inline size_t ToPageEnd(const char* p) { return 4096 - (reinterpret_cast<uintptr_t>(p) & 4095); }

inline int ByteDifference(const char* a, const char* b, size_t i) {
    return static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<int>(static_cast<uint8_t>(b[i]));
}

// Bytes [i, stop) that are readable in both strings: steps of 8, then single
// bytes. Sets `done` with the result once a difference or a terminator is met.
QXSTDC_STRING_NO_ASAN size_t CompareWordsUpTo(const char* a, const char* b, size_t i, size_t stop, bool& done, int& result) {
    for (; i + 8 <= stop; i += 8) {
        const uint64_t wa = reinterpret_cast<const UnalignedWord*>(a + i)->v;
        const uint64_t wb = reinterpret_cast<const UnalignedWord*>(b + i)->v;
        if (wa != wb || ((wa - 0x0101010101010101ull) & ~wa & 0x8080808080808080ull) != 0)
            break;
    }
    for (; i < stop; ++i) {
        if (a[i] != b[i]) {
            done = true;
            result = ByteDifference(a, b, i);
            return i;
        }
        if (a[i] == 0) {
            done = true;
            result = 0;
            return i;
        }
    }
    return i;
}

}  // namespace

// The page distance of both strings is taken once per page: up to the nearer
// page end every read is safe on the hardware, also past a terminator. Those
// reads may cover bytes after the terminator, hidden from AddressSanitizer.
QXSTDC_STRING_NO_ASAN int CompareBytesPortable(const char* a, const char* b, size_t n) {
    size_t i = 0;
    bool done = false;
    int result = 0;
    while (i < n) {
        const size_t pageA = ToPageEnd(a + i);
        const size_t pageB = ToPageEnd(b + i);
        size_t safe = pageA < pageB ? pageA : pageB;
        if (safe > n - i)
            safe = n - i;
        i = CompareWordsUpTo(a, b, i, i + safe, done, result);
        if (done)
            return result;
    }
    return 0;
}

#if defined(__SSE2__)
// As above, 32 bytes per step with SSE2. Per byte, min(a, a == b ? 0xFF : 0)
// is a's byte where the two agree and 0 where they differ, so a zero byte
// marks the first difference or a terminator.
QXSTDC_STRING_NO_ASAN int CompareBytesVector(const char* a, const char* b, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    bool done = false;
    int result = 0;
    while (i < n) {
        const size_t pageA = ToPageEnd(a + i);
        const size_t pageB = ToPageEnd(b + i);
        size_t safe = pageA < pageB ? pageA : pageB;
        if (safe > n - i)
            safe = n - i;
        const size_t stop = i + safe;
        for (; i + 32 <= stop; i += 32) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16));
            const __m128i t0 = _mm_min_epu8(a0, _mm_cmpeq_epi8(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
            const __m128i t1 = _mm_min_epu8(a1, _mm_cmpeq_epi8(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16))));
            const uint32_t any = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t0, t1), zero)));
            if (any != 0) {
                const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t0, zero))) |
                                      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t1, zero))) << 16;
                return ByteDifference(a, b, i + static_cast<size_t>(__builtin_ctz(mask)));
            }
        }
        // The last 16 bytes before the page end, read from stop - 16 when that
        // is inside the texts: bytes before i are already known equal and not
        // terminators, so the first zero in the window is the answer.
        while (i < stop && (i + 16 <= stop || stop >= 16)) {
            const size_t at = i + 16 <= stop ? i : stop - 16;
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i t0 = _mm_min_epu8(a0, _mm_cmpeq_epi8(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at))));
            const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t0, zero)));
            if (mask != 0)
                return ByteDifference(a, b, at + static_cast<size_t>(__builtin_ctz(mask)));
            i = at + 16;
        }
        i = CompareWordsUpTo(a, b, i, stop, done, result);
        if (done)
            return result;
    }
    return 0;
}
#endif

#if defined(__x86_64__)
// As above with AVX2, 128 bytes per step; chosen at run time where the
// processor has AVX2.
// Bytes that stop the scan in one 32-byte window at `at`: a differing byte
// (nonzero in a XOR b) or a's terminator, as nonzero bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Stops(const char* a, const char* b, size_t at) {
    const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
    return _mm256_or_si256(_mm256_cmpeq_epi8(av, _mm256_setzero_si256()), _mm256_xor_si256(av, bv));
}

// Per byte of the window at `at`: a's byte where a and b agree, 0 where they
// differ; so 0 marks exactly the bytes that stop the scan.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Kept(const char* a, const char* b, size_t at) {
    const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
    const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
    return _mm256_min_epu8(av, _mm256_cmpeq_epi8(av, bv));
}

// One bit per zero byte of a window.
__attribute__((target("avx2"), always_inline)) inline uint32_t Avx2ZeroBits(__m256i v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

// One bit per byte of a window that stops the scan.
__attribute__((target("avx2"), always_inline)) inline uint32_t Avx2FirstStop(__m256i stops) {
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(stops, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) QXSTDC_STRING_NO_ASAN int CompareBytesAvx2(const char* a, const char* b, size_t n) {
    size_t i = 0;
    bool done = false;
    int result = 0;
    while (i < n) {
        const size_t pageA = ToPageEnd(a + i);
        const size_t pageB = ToPageEnd(b + i);
        size_t safe = pageA < pageB ? pageA : pageB;
        if (safe > n - i)
            safe = n - i;
        const size_t stop = i + safe;
        // One window first: short texts end here.
        if (i + 32 <= stop) {
            const uint32_t mask = Avx2FirstStop(Avx2Stops(a, b, i));
            if (mask != 0)
                return ByteDifference(a, b, i + static_cast<size_t>(__builtin_ctz(mask)));
            // Back to a 32-byte boundary of a (at most 31 bytes, all checked):
            // a's reads then never split a cache line.
            i += 32 - (reinterpret_cast<uintptr_t>(a + i) & 31);
        }
        for (; i + 128 <= stop; i += 128) {
            const __m256i k0 = Avx2Kept(a, b, i);
            const __m256i k1 = Avx2Kept(a, b, i + 32);
            const __m256i k2 = Avx2Kept(a, b, i + 64);
            const __m256i k3 = Avx2Kept(a, b, i + 96);
            const __m256i kept = _mm256_min_epu8(_mm256_min_epu8(k0, k1), _mm256_min_epu8(k2, k3));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(kept, _mm256_setzero_si256())) != 0) {
                // The first zero of the four windows, from the values at hand.
                const uint64_t low = Avx2ZeroBits(k0) | uint64_t{Avx2ZeroBits(k1)} << 32;
                const size_t at = low != 0 ? i + static_cast<size_t>(__builtin_ctzll(low))
                                           : i + 64 + static_cast<size_t>(__builtin_ctzll(
                                                          Avx2ZeroBits(k2) | uint64_t{Avx2ZeroBits(k3)} << 32));
                return ByteDifference(a, b, at);
            }
        }
        // Single windows up to the page end; the last one is read from
        // stop - 32 when that is inside the texts: bytes before i are already
        // known equal and not terminators, so the first stop in it is the answer.
        while (i < stop && (i + 32 <= stop || stop >= 32)) {
            const size_t at = i + 32 <= stop ? i : stop - 32;
            const uint32_t mask = Avx2FirstStop(Avx2Stops(a, b, at));
            if (mask != 0)
                return ByteDifference(a, b, at + static_cast<size_t>(__builtin_ctz(mask)));
            i = at + 32;
        }
        i = CompareWordsUpTo(a, b, i, stop, done, result);
        if (done)
            return result;
    }
    return 0;
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

// As above with AVX-512BW, 256 bytes per step in 64-byte windows; chosen at
// run time where the processor has it.
// One bit per byte of the 64-byte window at `at` where the scan goes on: a and
// b agree and a's byte is not the terminator.
__attribute__((target("avx512bw"), always_inline)) inline uint64_t Avx512Goes(const char* a, const char* b, size_t at) {
    const __m512i av = _mm512_loadu_si512(a + at);
    const __m512i bv = _mm512_loadu_si512(b + at);
    return _mm512_mask_test_epi8_mask(_mm512_cmpeq_epi8_mask(av, bv), av, av);
}

__attribute__((target("avx512bw"))) QXSTDC_STRING_NO_ASAN int CompareBytesAvx512(const char* a, const char* b, size_t n) {
    size_t i = 0;
    bool done = false;
    int result = 0;
    while (i < n) {
        const size_t pageA = ToPageEnd(a + i);
        const size_t pageB = ToPageEnd(b + i);
        size_t safe = pageA < pageB ? pageA : pageB;
        if (safe > n - i)
            safe = n - i;
        const size_t stop = i + safe;
        // One window first: short texts end here.
        if (i + 64 <= stop) {
            const uint64_t stops = ~Avx512Goes(a, b, i);
            if (stops != 0)
                return ByteDifference(a, b, i + static_cast<size_t>(__builtin_ctzll(stops)));
            // Back to a 64-byte boundary of a (at most 63 bytes, all checked):
            // a's reads then never split a cache line.
            i += 64 - (reinterpret_cast<uintptr_t>(a + i) & 63);
        }
        for (; i + 256 <= stop; i += 256) {
            const uint64_t g0 = Avx512Goes(a, b, i);
            const uint64_t g1 = Avx512Goes(a, b, i + 64);
            const uint64_t g2 = Avx512Goes(a, b, i + 128);
            const uint64_t g3 = Avx512Goes(a, b, i + 192);
            if ((g0 & g1 & g2 & g3) != ~uint64_t{0}) {
                size_t at = i;
                uint64_t stops = ~g0;
                if (stops == 0) {
                    at += 64;
                    stops = ~g1;
                }
                if (stops == 0) {
                    at += 64;
                    stops = ~g2;
                }
                if (stops == 0) {
                    at += 64;
                    stops = ~g3;
                }
                return ByteDifference(a, b, at + static_cast<size_t>(__builtin_ctzll(stops)));
            }
        }
        // Single windows up to the page end; the last one is read from
        // stop - 64 when that is inside the texts (see the AVX2 loop).
        while (i < stop && (i + 64 <= stop || stop >= 64)) {
            const size_t at = i + 64 <= stop ? i : stop - 64;
            const uint64_t stops = ~Avx512Goes(a, b, at);
            if (stops != 0)
                return ByteDifference(a, b, at + static_cast<size_t>(__builtin_ctzll(stops)));
            i = at + 64;
        }
        i = CompareWordsUpTo(a, b, i, stop, done, result);
        if (done)
            return result;
    }
    return 0;
}

bool HasAvx512() { return __builtin_cpu_supports("avx512bw"); }
#endif

namespace {

using CompareFunction = int (*)(const char*, const char*, size_t);

CompareFunction PickCompare() {
#if defined(__x86_64__)
    if (HasAvx512())
        return CompareBytesAvx512;
    if (HasAvx2())
        return CompareBytesAvx2;
#endif
#if defined(__SSE2__)
    return CompareBytesVector;
#else
    return CompareBytesPortable;
#endif
}

// Chosen on first use (also during static initialisation); every thread picks the same.
std::atomic<CompareFunction> sCompareBytes{nullptr};

}  // namespace

int CompareBytes(const char* a, const char* b, size_t n) {
    CompareFunction compare = sCompareBytes.load(std::memory_order_relaxed);
    if (__builtin_expect(compare == nullptr, 0)) {
        compare = PickCompare();
        sCompareBytes.store(compare, std::memory_order_relaxed);
    }
    return compare(a, b, n);
}

}  // namespace StringKernels

namespace {
namespace StringImpl {

using StringKernels::CompareBytes;

template <bool kIgnoreCase, typename T>
int Compare(const T* a, const T* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t ca = kIgnoreCase ? Lower(a[i]) : U(a[i]);
        const uint32_t cb = kIgnoreCase ? Lower(b[i]) : U(b[i]);
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            break;
    }
    return 0;
}

inline bool IsDigitUnit(char c) {
    return (QXSTDC_WCTYPE_MAP[static_cast<uint8_t>(c)] & kCharClassDigit) != 0;
}
inline bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Value of the decimal digit run at p, saturating at the largest 64-bit value.
template <typename T>
uint64_t ReadDigitRun(const T* p) {
    uint64_t v = 0;
    bool saturated = false;
    for (; IsDigitUnit(*p); ++p) {
        const uint64_t digit = U(*p) - '0';
        if (saturated || v > (UINT64_MAX - digit) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 + digit;
    }
    return saturated ? UINT64_MAX : v;
}

template <bool kIgnoreCase, typename T>
int CompareAlnum(const T* a, const T* b) {
    size_t runStart = 0;  // index after the last non-digit seen in both strings
    size_t i = 0;
    uint32_t ca = 0;
    uint32_t cb = 0;
    for (;; ++i) {
        ca = kIgnoreCase ? Lower(a[i]) : U(a[i]);
        cb = kIgnoreCase ? Lower(b[i]) : U(b[i]);
        if (ca != cb)
            break;
        if (ca == 0)
            return 0;
        if (!IsDigitUnit(a[i]))
            runStart = i + 1;
    }
    const bool da = IsDigitUnit(a[i]);
    const bool db = IsDigitUnit(b[i]);
    if (da && db) {
        const uint64_t na = ReadDigitRun(a + runStart);
        const uint64_t nb = ReadDigitRun(b + runStart);
        // The difference, saturated to int so large values keep their order.
        if (na == nb)
            return 0;
        if (na > nb)
            return na - nb > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(na - nb);
        return nb - na > static_cast<uint64_t>(INT_MAX) ? INT_MIN : -static_cast<int>(nb - na);
    }
    if (da)
        return 1;
    if (db)
        return -1;
    return static_cast<int>(ca) - static_cast<int>(cb);
}

template <typename T>
T* MapLower(T* s) {
    for (T* p = s; *p != 0; ++p)
        *p = static_cast<T>(Lower(*p));
    return s;
}

template <typename T>
T* MapUpper(T* s) {
    for (T* p = s; *p != 0; ++p)
        *p = static_cast<T>(Upper(*p));
    return s;
}

inline uint8_t ClassOf(char c) { return QXSTDC_WCTYPE_MAP[static_cast<uint8_t>(c)]; }
inline uint8_t ClassOf(char16_t c) { return c < 256 ? QXSTDC_WCTYPE_MAP[c] : 0; }

template <typename T>
T* Mix(T* dst, const T* src, const T* delimiters) {
    bool capitalise = true;
    T* d = dst;
    for (; *src != 0; ++src, ++d) {
        T c = *src;
        const uint8_t cls = ClassOf(c);
        if (capitalise) {
            if (cls & kCharClassLower) {
                c = static_cast<T>(Upper(c));
                capitalise = false;
            } else if (cls & kCharClassUpper) {
                capitalise = false;
            }
        } else if (cls & kCharClassUpper) {
            c = static_cast<T>(Lower(c));
        }
        if (InSet(c, delimiters))
            capitalise = true;
        *d = c;
    }
    *d = 0;
    return dst;
}

template <typename T>
T* Reverse(T* s) {
    const size_t len = ScanLength(s);
    if (len > 1) {
        for (size_t i = 0, j = len - 1; i < j; ++i, --j) {
            const T t = s[i];
            s[i] = s[j];
            s[j] = t;
        }
    }
    return s;
}

template <typename T>
T* Duplicate(const T* s) {
    if (s == nullptr)
        return nullptr;
    const size_t len = ScanLength(s);
    T* copy = new T[len + 1];
    for (size_t i = 0; i <= len; ++i)
        copy[i] = s[i];
    return copy;
}

template <typename T>
size_t Transform(T* dst, const T* src, size_t n) {
    const size_t len = ScanLength(src);
    if (n == 0)
        return len;
    size_t i = 0;
    for (; i < n - 1 && i < len; ++i)
        dst[i] = src[i];
    for (; i < n - 1; ++i)
        dst[i] = 0;  // the terminator and the zero fill after it
    if (len >= n - 1)
        dst[n - 1] = 0;
    return len;
}

}  // namespace StringImpl
}  // namespace

using namespace StringImpl;

// One pass in the C library, whose result is the same.
char* Strcpy(char* dst, const char* src) { return std::strcpy(dst, src); }
char16_t* Strcpy(char16_t* dst, const char16_t* src) { return Copy(dst, src); }
char* Strcat(char* dst, const char* src) { Strcpy(dst + std::strlen(dst), src); return dst; }
char16_t* Strcat(char16_t* dst, const char16_t* src) { Copy(dst + ScanLength(dst), src); return dst; }

char* Strncpy(char* dst, const char* src, size_t n) { return std::strncpy(dst, src, n); }
char16_t* Strncpy(char16_t* dst, const char16_t* src, size_t n) { return NCopyPad(dst, src, n); }
char* StringnCopy(char* dst, const char* src, size_t n) { return NCopy(dst, src, n); }
char16_t* StringnCopy(char16_t* dst, const char16_t* src, size_t n) { return NCopy(dst, src, n); }

size_t Strlcpy(char* dst, const char* src, size_t capacity) { return LCopy(dst, src, capacity); }
size_t Strlcpy(char16_t* dst, const char16_t* src, size_t capacity) { return LCopy(dst, src, capacity); }

size_t Strlcpy(char* dst, const char16_t* src, size_t capacity, size_t srcCount) {
    return ConvertToUTF8(dst, src, capacity, srcCount);
}

size_t Strlcpy(char16_t* dst, const char* src, size_t capacity, size_t srcCount) {
    return ConvertFromUTF8(dst, src, capacity, srcCount, nullptr);
}

char* Strncat(char* dst, const char* src, size_t n) { return std::strncat(dst, src, n); }
char16_t* Strncat(char16_t* dst, const char16_t* src, size_t n) { return NCat(dst, src, n); }
char* StringnCat(char* dst, const char* src, size_t n) { return n == 0 ? dst : NCat(dst, src, n); }
char16_t* StringnCat(char16_t* dst, const char16_t* src, size_t n) { return n == 0 ? dst : NCat(dst, src, n); }

size_t Strlcat(char* dst, const char* src, size_t capacity) { return LCat(dst, src, capacity); }
size_t Strlcat(char16_t* dst, const char16_t* src, size_t capacity) { return LCat(dst, src, capacity); }

size_t Strlcat(char16_t* dst, const char* src, size_t capacity) {
    const size_t d = ScanLength(dst);
    // Units the source needs: one per character, two for a 4-byte sequence.
    size_t s = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(src); *p != 0; ++p) {
        if (!UTF8IsContinuation(*p))
            s += (*p >= 0xF0 && *p <= 0xF4) ? 2 : 1;
    }
    if (d < capacity)
        ConvertFromUTF8(dst + d, src, capacity - d, kLengthNull, nullptr);
    return d + s;
}

size_t Strlcat(char* dst, const char16_t* src, size_t capacity) {
    const size_t d = ScanLength(dst);
    if (d < capacity)
        return d + ConvertToUTF8(dst + d, src, capacity - d, kLengthNull);
    return d + ConvertToUTF8(nullptr, src, 0, kLengthNull);
}

size_t Strlen(const char* s) { return ScanLength(s); }
size_t Strlen(const char16_t* s) { return ScanLength(s); }
char* Strend(const char* s) { return const_cast<char*>(s + ScanLength(s)); }
char16_t* Strend(const char16_t* s) { return const_cast<char16_t*>(s + ScanLength(s)); }

// The C library converts c to char, so 0xE9 and -23 both find the byte 0xE9.
char* Strchr(const char* s, int c) { return const_cast<char*>(std::strchr(s, c)); }

char16_t* Strchr(const char16_t* s, char16_t c) {
    for (;; ++s) {
        if (*s == c)
            return const_cast<char16_t*>(s);
        if (*s == 0)
            return nullptr;
    }
}

char* Strrchr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
char16_t* Strrchr(const char16_t* s, char16_t c) { return FindLast(s, c); }

size_t Strcspn(const char* s, const char* set) { return std::strcspn(s, set); }
size_t Strcspn(const char16_t* s, const char16_t* set) { return Cspn(s, set); }
size_t Strspn(const char* s, const char* set) { return std::strspn(s, set); }
size_t Strspn(const char16_t* s, const char16_t* set) { return Spn(s, set); }
char* Strpbrk(const char* s, const char* set) { return const_cast<char*>(std::strpbrk(s, set)); }
char16_t* Strpbrk(const char16_t* s, const char16_t* set) { return Pbrk(s, set); }

char* Strstr(const char* s, const char* find) { return const_cast<char*>(std::strstr(s, find)); }
char16_t* Strstr(const char16_t* s, const char16_t* find) { return FindFirst<false>(s, find); }
char* Stristr(const char* s, const char* find) { return FindFirst<true>(s, find); }
char16_t* Stristr(const char16_t* s, const char16_t* find) { return FindFirst<true>(s, find); }
char* Strrstr(const char* s, const char* find) { return FindLastSub<false>(s, find); }
char16_t* Strrstr(const char16_t* s, const char16_t* find) { return FindLastSub<false>(s, find); }
char* Strirstr(const char* s, const char* find) { return FindLastSub<true>(s, find); }
char16_t* Strirstr(const char16_t* s, const char16_t* find) { return FindLastSub<true>(s, find); }

char* Strset(char* s, int c) { return SetUnits(s, static_cast<char>(c), kLengthNull); }
char16_t* Strset(char16_t* s, char16_t c) { return SetUnits(s, c, kLengthNull); }
char* Strnset(char* s, int c, size_t n) { return SetUnits(s, static_cast<char>(c), n); }
char16_t* Strnset(char16_t* s, char16_t c, size_t n) { return SetUnits(s, c, n); }

int Strcmp(const char* a, const char* b) { return CompareBytes(a, b, kLengthNull); }
int Strcmp(const char16_t* a, const char16_t* b) { return Compare<false>(a, b, kLengthNull); }
int Strncmp(const char* a, const char* b, size_t n) { return CompareBytes(a, b, n); }
int Strncmp(const char16_t* a, const char16_t* b, size_t n) { return Compare<false>(a, b, n); }
int Stricmp(const char* a, const char* b) { return Compare<true>(a, b, kLengthNull); }
int Stricmp(const char16_t* a, const char16_t* b) { return Compare<true>(a, b, kLengthNull); }
int Strnicmp(const char* a, const char* b, size_t n) { return Compare<true>(a, b, n); }
int Strnicmp(const char16_t* a, const char16_t* b, size_t n) { return Compare<true>(a, b, n); }

int Strcoll(const char* a, const char* b) { return Strcmp(a, b); }
int Strcoll(const char16_t* a, const char16_t* b) { return Strcmp(a, b); }
int Strncoll(const char* a, const char* b, size_t n) { return Strncmp(a, b, n); }
int Strncoll(const char16_t* a, const char16_t* b, size_t n) { return Strncmp(a, b, n); }
int Stricoll(const char* a, const char* b) { return Stricmp(a, b); }
int Stricoll(const char16_t* a, const char16_t* b) { return Stricmp(a, b); }
int Strnicoll(const char* a, const char* b, size_t n) { return Strnicmp(a, b, n); }
int Strnicoll(const char16_t* a, const char16_t* b, size_t n) { return Strnicmp(a, b, n); }

int StrcmpAlnum(const char* a, const char* b) { return CompareAlnum<false>(a, b); }
int StrcmpAlnum(const char16_t* a, const char16_t* b) { return CompareAlnum<false>(a, b); }
int StricmpAlnum(const char* a, const char* b) { return CompareAlnum<true>(a, b); }
int StricmpAlnum(const char16_t* a, const char16_t* b) { return CompareAlnum<true>(a, b); }

char* Strlwr(char* s) { return MapLower(s); }
char16_t* Strlwr(char16_t* s) { return MapLower(s); }
char* Strupr(char* s) { return MapUpper(s); }
char16_t* Strupr(char16_t* s) { return MapUpper(s); }

char* Strmix(char* dst, const char* src, const char* delimiters) { return Mix(dst, src, delimiters); }
char16_t* Strmix(char16_t* dst, const char16_t* src, const char16_t* delimiters) {
    return Mix(dst, src, delimiters);
}

char* Strrev(char* s) { return Reverse(s); }
char16_t* Strrev(char16_t* s) { return Reverse(s); }

char* Strdup(const char* s) { return Duplicate(s); }
char16_t* Strdup(const char16_t* s) { return Duplicate(s); }
void Strdel(char* s) { delete[] s; }
void Strdel(char16_t* s) { delete[] s; }

size_t Strxfrm(char* dst, const char* src, size_t n) { return Transform(dst, src, n); }
size_t Strxfrm(char16_t* dst, const char16_t* src, size_t n) { return Transform(dst, src, n); }

}  // namespace StdC
}  // namespace QX

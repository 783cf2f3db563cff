// The word- and vector-wide loops of Strcmp, Strncmp, Strcpy and Memfill32
// against byte-by-byte references: every start alignment up to 64, a first
// difference or terminator at every position, and texts that end on the last
// byte of a mapped page whose next page is unmapped.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QXStdC/Memory.h"
#include "QXStdC/String.h"
#include "MemoryKernels.h"
#include "StringKernels.h"

using namespace QX::StdC;

namespace {

// The comparison as the design states it: unsigned bytes, the difference of
// the first differing pair, stopping after a terminator or n bytes.
int ReferenceCompare(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned cast, bytes from 0x80 up would compare below ASCII where char is
        // signed.
        const int ca = static_cast<uint8_t>(a[i]);
        const int cb = static_cast<uint8_t>(b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}

// One comparison routine under test with its name for failure messages; a plain function pointer
// suffices, since the lambda below captures nothing.
struct CompareKernel {
    const char* name;
    int (*compare)(const char*, const char*, size_t);
};

// Lists the routines this build and this processor can run. The AVX versions are asked for at run
// time as well, because compiling them does not mean the processor has the instructions.
std::vector<CompareKernel> CompareKernels() {
    std::vector<CompareKernel> kernels = {
        {"Strncmp", [](const char* a, const char* b, size_t n) { return Strncmp(a, b, n); }},
        {"portable", StringKernels::CompareBytesPortable},
    };
#if defined(__SSE2__)
    kernels.push_back({"vector", StringKernels::CompareBytesVector});
#endif
#if defined(__x86_64__)
    if (StringKernels::HasAvx2())
        kernels.push_back({"avx2", StringKernels::CompareBytesAvx2});
    if (StringKernels::HasAvx512())
        kernels.push_back({"avx512", StringKernels::CompareBytesAvx512});
#endif
    return kernels;
}

// Two pages, the second unmapped for reading and writing.
struct GuardedPage {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* base = nullptr;
    // base is set only if both the mapping and the protection succeed, so tests must check it for
    // null before they use End.
    GuardedPage() {
        void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED && mprotect(static_cast<char*>(map) + page, page, PROT_NONE) == 0)
            base = static_cast<char*>(map);
    }
    ~GuardedPage() {
        if (base != nullptr)
            munmap(base, 2 * page);
    }
    // The first byte that must not be touched. A text of length n placed at End() - n - 1 has its
    // terminator on the last readable byte, and any access beyond that faults.
    char* End() const { return base + page; }
};

}  // namespace

TEST(FastPath, CompareAtEveryAlignmentAndDifferencePosition) {
    std::mt19937 rng(77);
    // Room for the largest offset, 63, plus 300 characters and the terminator.
    std::vector<char> storeA(300 + 64 + 1), storeB(300 + 64 + 1);
    for (const CompareKernel& kernel : CompareKernels()) {
        for (size_t alignA = 0; alignA < 64; alignA += 1) {
            // 7 is odd, so alignB also takes each value from 0 to 63 once. The two offsets differ
            // by 6 * alignA + 3, which is odd, so the texts are never aligned alike.
            const size_t alignB = (alignA * 7 + 3) % 64;
            for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(31), size_t(33), size_t(70), size_t(200), size_t(300)}) {
                char* a = storeA.data() + alignA;
                char* b = storeB.data() + alignB;
                // Values 1 to 255 only: a zero would end the text early.
                for (size_t i = 0; i < length; ++i)
                    a[i] = static_cast<char>(1 + rng() % 255);
                a[length] = 0;
                std::memcpy(b, a, length + 1);
                SCOPED_TRACE(testing::Message() << kernel.name << " alignments " << alignA << "/" << alignB
                                                << " length " << length);
                // With SIZE_MAX as the bound, only the terminator can stop the comparison.
                ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), 0) << "equal texts";
                ASSERT_EQ(Strcmp(a, b), 0) << "equal texts";
                // A difference at every position, both ways round and with high bytes.
                for (size_t at = 0; at < length; ++at) {
                    const char saved = b[at];
                    // Flipping the top bit puts one byte of the pair below 0x80 and the other at
                    // or above it, so a signed comparison would get the sign wrong: 0x41 against
                    // 0xC1 must give 65 - 193 = -128. A byte of 0x80 becomes 0 and ends b there,
                    // which the reference handles too.
                    b[at] = static_cast<char>(static_cast<uint8_t>(saved) ^ 0x80);
                    ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), ReferenceCompare(a, b, SIZE_MAX)) << "at " << at;
                    ASSERT_EQ(kernel.compare(b, a, SIZE_MAX), ReferenceCompare(b, a, SIZE_MAX)) << "at " << at;
                    // A bound of at leaves out the differing byte, so the texts count as equal.
                    ASSERT_EQ(kernel.compare(a, b, at), 0) << "bound before the difference, at " << at;
                    ASSERT_EQ(Strcmp(a, b), ReferenceCompare(a, b, SIZE_MAX)) << "at " << at;
                    b[at] = 0;  // b ends early: the difference is a's byte
                    ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), ReferenceCompare(a, b, SIZE_MAX)) << "at " << at;
                    // Restored so that the next position is again the only difference.
                    b[at] = saved;
                }
            }
        }
    }
}

// A wide load that runs past the terminator into the unmapped page crashes the test, so these
// cases check what the routines read as well as what they return.
TEST(FastPath, CompareTextsEndingOnTheLastByteOfAPage) {
    GuardedPage guard;
    ASSERT_NE(guard.base, nullptr) << "no guarded page could be mapped";
    std::vector<char> other(4200 + 64);
    for (const CompareKernel& kernel : CompareKernels()) {
        for (size_t length : {size_t(0), size_t(7), size_t(8), size_t(17), size_t(40), size_t(100), size_t(4000)}) {
            // Puts the terminator on the last byte of the mapped page. The longest text, 4000
            // characters, still fits into a 4096-byte page.
            char* a = guard.End() - length - 1;
            std::memset(a, 'k', length);
            a[length] = 0;
            // a stays at the page end while b moves through all 64 offsets, so the page boundary
            // is met at varying distances from b's own alignment.
            for (size_t align = 0; align < 64; ++align) {
                char* b = other.data() + align;
                std::memset(b, 'k', length);
                b[length] = 0;
                SCOPED_TRACE(testing::Message() << kernel.name << " length " << length << " align " << align);
                ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), 0);
                ASSERT_EQ(kernel.compare(b, a, SIZE_MAX), 0);
                // An empty text has no last character to change.
                if (length > 0) {
                    b[length - 1] = 'l';
                    ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), 'k' - 'l');
                    ASSERT_EQ(kernel.compare(b, a, SIZE_MAX), 'l' - 'k');
                    b[length - 1] = 'k';
                }
                b[length] = 'k';  // b runs on: a's terminator is the difference
                b[length + 1] = 0;
                // Terminator minus 'k': 0 - 'k'.
                ASSERT_EQ(kernel.compare(a, b, SIZE_MAX), -'k');
                ASSERT_EQ(kernel.compare(b, a, SIZE_MAX), 'k');
            }
            // Both texts at page ends, unterminated arrays within their bound.
            ASSERT_EQ(kernel.compare(a, a, SIZE_MAX), 0);
            // Eight characters with no terminator before the unmapped page: only the bound of 8
            // may stop the read. This overwrites the end of a, which the next length builds anew.
            std::memcpy(guard.End() - 8, "kkkkkkkk", 8);
            ASSERT_EQ(kernel.compare(guard.End() - 8, "kkkkkkkk", 8), 0) << kernel.name;
        }
    }
}

TEST(FastPath, CopyAtEveryAlignmentAndFromAPageEnd) {
    // The extra 32 bytes keep the check after the terminator inside the buffer: it reads at most
    // index 63 + 300 + 1.
    std::vector<char> src(300 + 64), dst(300 + 64 + 32);
    for (size_t align = 0; align < 64; ++align) {
        for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(63), size_t(300)}) {
            char* s = src.data() + align;
            for (size_t i = 0; i < length; ++i)
                s[i] = static_cast<char>(1 + (i * 37 + align) % 255);
            s[length] = 0;
            std::fill(dst.begin(), dst.end(), '#');
            // Runs against the source offset. The two differ by 63 - 2 * align, which is odd, so
            // source and destination are never aligned alike.
            char* d = dst.data() + (63 - align);
            ASSERT_EQ(Strcpy(d, s), d);
            ASSERT_EQ(std::memcmp(d, s, length + 1), 0) << "align " << align << " length " << length;
            // A copy that finishes with a full-width store would overwrite this mark.
            ASSERT_EQ(d[length + 1], '#') << "nothing written past the terminator";
        }
    }
    GuardedPage guard;
    ASSERT_NE(guard.base, nullptr);
    for (size_t length : {size_t(0), size_t(5), size_t(16), size_t(33), size_t(250)}) {
        char* s = guard.End() - length - 1;
        std::memset(s, 'q', length);
        s[length] = 0;
        // The copy, terminator included, ends 64 bytes before the source begins, so the two never
        // overlap and both lie in the mapped page.
        char* d = guard.End() - 2 * (length + 1) - 64;  // destination ends before the source
        ASSERT_EQ(Strcpy(d, s), d);
        ASSERT_EQ(std::string(d), std::string(length, 'q'));
    }
}

// The size is in bytes and need not be a multiple of four; the pattern is then cut short, so 3
// bytes give DD CC BB.
TEST(FastPath, Memfill32AtEveryAlignmentAndUpToAPageEnd) {
    const uint8_t bytes[4] = {0xDD, 0xCC, 0xBB, 0xAA};  // 0xAABBCCDD, least significant first
    std::vector<size_t> sizes;
    // Every size up to 70, then steps of 23, which end exactly on 300.
    for (size_t n = 0; n <= 300; n += (n < 70 ? 1 : 23))
        sizes.push_back(n);
    // Each side of the medium (32-byte store) range and of its short form.
    for (size_t n : {127, 128, 129, 159, 160, 255, 256, 257, 383, 384, 385, 511, 512, 513})
        sizes.push_back(n);
    std::vector<uint8_t> arena(513 + 64 + 16);
    for (size_t align = 0; align < 64; ++align) {
        for (size_t n : sizes) {
            // 0xEE does not occur in the pattern, so a byte missed inside the range or written
            // outside it shows up.
            std::fill(arena.begin(), arena.end(), 0xEE);
            Memfill32(arena.data() + align, 0xAABBCCDD, n);
            for (size_t i = 0; i < arena.size(); ++i) {
                const bool inside = i >= align && i < align + n;
                // The pattern starts at the destination and not at an aligned address, so the
                // phase depends on i - align alone.
                const uint8_t want = inside ? bytes[(i - align) % 4] : 0xEE;
                ASSERT_EQ(arena[i], want) << "align " << align << " bytes " << n << " index " << i;
            }
        }
    }
    GuardedPage guard;
    ASSERT_NE(guard.base, nullptr);
    for (size_t n : {size_t(1), size_t(3), size_t(16), size_t(27), size_t(64), size_t(128), size_t(201), size_t(257),
                     size_t(511)}) {
        // The fill ends on the last writable byte; a store reaching one byte further faults.
        uint8_t* d = reinterpret_cast<uint8_t*>(guard.End()) - n;
        Memfill32(d, 0xAABBCCDD, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(d[i], bytes[i % 4]) << "bytes " << n << " index " << i;
    }
}

// These loops fill only whole 16-byte blocks and return the bytes written, leaving the rest to the
// caller: 39 bytes give 39 / 16 * 16 = 32, and the last 7 must keep 0xEE.
TEST(FastPath, FillBlockLoopsWriteWholeBlocksOfThePattern) {
    using FillFunction = size_t (*)(uint8_t*, uint64_t, size_t);
    std::vector<std::pair<const char*, FillFunction>> kernels = {{"portable", MemoryKernels::FillBlocksPortable}};
#if defined(__x86_64__)
    if (StringKernels::HasAvx2())
        kernels.push_back({"avx2", MemoryKernels::FillBlocksAvx2});
#endif
    const uint64_t word = 0x0807060504030201ull;
    uint8_t bytes[8];
    // Takes the bytes in the machine's own memory order, the order in which a store of the word
    // lays them down.
    std::memcpy(bytes, &word, 8);
    std::vector<uint8_t> arena(600 + 64);
    for (const auto& kernel : kernels) {
        // Steps of 5 still reach every offset modulo 8, as 5 and 8 have no common factor.
        for (size_t align = 0; align < 64; align += 5) {
            for (size_t n = 0; n <= 600; n += (n < 140 ? 1 : 37)) {
                std::fill(arena.begin(), arena.end(), 0xEE);
                const size_t written = kernel.second(arena.data() + align, word, n);
                ASSERT_EQ(written, n / 16 * 16) << kernel.first << " bytes " << n;
                for (size_t i = 0; i < arena.size(); ++i) {
                    const bool inside = i >= align && i < align + written;
                    ASSERT_EQ(arena[i], inside ? bytes[(i - align) % 8] : 0xEE)
                        << kernel.first << " align " << align << " bytes " << n << " index " << i;
                }
            }
        }
    }
}

// The routine takes the pattern twice, as it reads from the start and as it reads from n - 32,
// because n need not be a multiple of 8 and the two can be out of step.
TEST(FastPath, MediumFillsWriteThePatternInPhaseToTheLastByte) {
    using FillFunction = void (*)(uint8_t*, uint64_t, uint64_t, size_t);
    std::vector<std::pair<const char*, FillFunction>> kernels = {{"portable", MemoryKernels::FillMediumPortable},
                                                                 {"dispatched", MemoryKernels::FillMedium}};
#if defined(__x86_64__)
    if (StringKernels::HasAvx2())
        kernels.push_back({"avx2", MemoryKernels::FillMediumAvx2});
#endif
    const uint64_t word = 0x0807060504030201ull;  // period 8: every phase is distinct
    uint8_t bytes[8];
    std::memcpy(bytes, &word, 8);
    std::vector<uint8_t> arena(511 + 64 + 16);
    for (const auto& kernel : kernels) {
        for (size_t align = 0; align < 64; align += 3) {
            // Every size from 128 to 511 is tried, so each possible phase of the tail occurs.
            for (size_t n = 128; n < 512; ++n) {
                // For n = 130 the tail starts at byte 98, and 98 % 8 = 2, so last holds 03 04 05
                // 06 07 08 01 02. When n is a multiple of 8, last equals word.
                uint8_t phase[8];  // the pattern's bytes from n - 32 on
                for (size_t k = 0; k < 8; ++k)
                    phase[k] = bytes[(n - 32 + k) % 8];
                uint64_t last;
                std::memcpy(&last, phase, 8);
                std::fill(arena.begin(), arena.end(), 0xEE);
                kernel.second(arena.data() + align, word, last, n);
                // Walks the whole arena, so writes before the start or after the end are caught as
                // well as a tail out of phase.
                for (size_t i = 0; i < arena.size(); ++i) {
                    const bool inside = i >= align && i < align + n;
                    ASSERT_EQ(arena[i], inside ? bytes[(i - align) % 8] : 0xEE)
                        << kernel.first << " align " << align << " bytes " << n << " index " << i;
                }
            }
        }
    }
}

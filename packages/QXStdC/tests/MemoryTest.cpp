/*
 * Tests the pattern fills, the checks that a block still holds its pattern, and the search and
 * comparison functions. Fills start their pattern at the destination, whatever its alignment,
 * while the checks choose the expected byte by address. Memfill and Memcheck sizes are in bytes,
 * but the 16, 32 and 64-bit Memset forms count elements. Expected bytes assume little-endian
 * storage.
 */
#include "QXStdC/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace QX::StdC;

namespace {

// Bytes of a fill laid relative to the start: pattern[i % size].
std::vector<uint8_t> Expected(const std::vector<uint8_t>& pattern, size_t n) {
    // The length need not be a multiple of the pattern; the last copy is simply cut short.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = pattern[i % pattern.size()];
    return v;
}

// Aligned storage with guard bytes, to fill at any offset.
struct Arena {
    // With the start aligned to 16, the offset used by a test is the real misalignment. The
    // farthest fill ends at 15 + 300 = 315, well inside the 600 bytes.
    alignas(16) uint8_t bytes[600];
    Arena() { std::memset(bytes, 0xEE, sizeof bytes); }
    // Looks at every byte outside [off, off + n). A stray write shows only if it differs from
    // 0xEE, so fill patterns here must not contain that value.
    bool GuardsIntact(size_t off, size_t n) const {
        for (size_t i = 0; i < sizeof bytes; ++i)
            if ((i < off || i >= off + n) && bytes[i] != 0xEE)
                return false;
        return true;
    }
};

}  // namespace

TEST(Memory, FillsAreRelativeToTheStartAtEveryOffsetAndLength) {
    // The 16, 32 and 64-bit patterns are listed low byte first, as stored: 0x1122 becomes 22 11.
    // The 24-bit one is laid high byte first, 11 22 33, and the top byte 0xFF of its argument is
    // ignored.
    const std::vector<uint8_t> p16 = {0x22, 0x11}, p24 = {0x11, 0x22, 0x33}, p32 = {0xDD, 0xCC, 0xBB, 0xAA},
                               p64 = {8, 7, 6, 5, 4, 3, 2, 1}, p5 = {1, 2, 3, 4, 5},
                               p16b = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t off = 0; off < 16; ++off) {
        // Lengths below a pattern's size test a fill that is all remainder; 65 ends partway
        // through every pattern here except the five-byte one, and 300 leaves room for a long
        // aligned middle part.
        for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(16), size_t(65), size_t(300)}) {
            SCOPED_TRACE("offset " + std::to_string(off) + " bytes " + std::to_string(n));
            // Plain function pointers suffice because the lambdas capture nothing; a pattern used
            // inside one must be a literal or static.
            struct Run { const char* name; std::vector<uint8_t> pattern; void (*fill)(uint8_t*, size_t); };
            const Run runs[] = {
                {"Memfill16", p16, [](uint8_t* d, size_t k) { Memfill16(d, 0x1122, k); }},
                {"Memfill24", p24, [](uint8_t* d, size_t k) { Memfill24(d, 0xFF112233, k); }},
                {"Memfill32", p32, [](uint8_t* d, size_t k) { Memfill32(d, 0xAABBCCDD, k); }},
                {"Memfill64", p64, [](uint8_t* d, size_t k) { Memfill64(d, 0x0102030405060708ull, k); }},
                {"MemsetN/5", p5, [](uint8_t* d, size_t k) { MemsetN(d, "\1\2\3\4\5", 5, k); }},
                {"MemfillSpecific/3", p24, [](uint8_t* d, size_t k) { MemfillSpecific(d, "\x11\x22\x33", k, 3); }},
                {"MemfillSpecific/16", p16b,
                 [](uint8_t* d, size_t k) {
                     static const uint8_t pat[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
                     MemfillSpecific(d, pat, k, 16);
                 }},
            };
            for (const Run& r : runs) {
                // A new arena for each run, so bytes left by an earlier fill can't hide a missing
                // or stray write.
                Arena a;
                r.fill(a.bytes + off, n);
                const auto expect = Expected(r.pattern, n);
                EXPECT_EQ(std::vector<uint8_t>(a.bytes + off, a.bytes + off + n), expect) << r.name;
                EXPECT_TRUE(a.GuardsIntact(off, n)) << r.name << " wrote outside its block";
            }
        }
    }
}

TEST(Memory, PartEdgeCases) {
    uint8_t b[8];
    Memfill24(b, 0x112233, 7);
    EXPECT_EQ(0, std::memcmp(b, "\x11\x22\x33\x11\x22\x33\x11", 7));
    alignas(4) uint8_t odd[8];
    // A misaligned start and six bytes: one whole value and then its two low bytes, DD CC.
    Memfill32(odd + 1, 0xAABBCCDD, 6);
    EXPECT_EQ(0, std::memcmp(odd + 1, "\xDD\xCC\xBB\xAA\xDD\xCC", 6));
    MemsetN(b, "\1\2\3", 3, 8);
    EXPECT_EQ(0, std::memcmp(b, "\1\2\3\1\2\3\1\2", 8));
    std::memset(b, 9, 8);
    MemsetN(b, "\1", 0, 8);
    EXPECT_EQ(b[0], 9) << "a pattern size of 0 writes nothing";
    uint16_t w[40];
    // The count is 40 elements, not bytes, and the destination is returned.
    EXPECT_EQ(Memset16(w, 0xBEEF, 40), w);
    for (uint16_t v : w)
        ASSERT_EQ(v, 0xBEEF);
    uint64_t q[5];
    EXPECT_EQ(Memset64(q, 0x0123456789ABCDEFull, 5), q);
    for (uint64_t v : q)
        ASSERT_EQ(v, 0x0123456789ABCDEFull);
}

TEST(Memory, CheckFindsTheFirstChangedByte) {
    alignas(8) uint32_t block[64];
    Memset32(block, 0xDEADBEEF, 64);
    EXPECT_EQ(Memcheck32(block, 0xDEADBEEF, sizeof block), nullptr);
    // The offsets cover the first byte, the inside of a word, a word boundary and the last of the
    // 256 bytes.
    for (size_t i : {size_t(0), size_t(5), size_t(64), size_t(255)}) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
        const uint8_t saved = bytes[i];
        bytes[i] ^= 0x40;
        // The result points at the changed byte itself, not at the start of its word.
        EXPECT_EQ(Memcheck32(block, 0xDEADBEEF, sizeof block), bytes + i) << "byte " << i;
        // A check that starts past the change does not see it; one from inside reports it.
        EXPECT_EQ(Memcheck32(bytes + i + 1, 0xDEADBEEF, sizeof block - i - 1), nullptr);
        // With i at 0 the length i - 1 would wrap to a huge size_t. For i = 5 the range is bytes 1
        // to 4 and stops just before the change.
        if (i > 0) {
            EXPECT_EQ(Memcheck32(bytes + 1, 0xDEADBEEF, i - 1), nullptr) << "the change lies past the checked range";
        }
        // Restored so that the next offset is again the only difference in the block.
        bytes[i] = saved;
    }
    EXPECT_EQ(Memcheck16(block, 0x1234, 0), nullptr);
    alignas(8) uint16_t h[17];
    Memset16(h, 0xA55A, 17);
    EXPECT_EQ(Memcheck16(h, 0xA55A, sizeof h), nullptr);
    // Starting at an odd address, the first byte expected is the high one, 0xA5. Contrast the
    // fills, which would start with 0x5A there.
    EXPECT_EQ(Memcheck16(reinterpret_cast<uint8_t*>(h) + 1, 0xA55A, 9), nullptr)
        << "the expected byte is chosen by address";
    alignas(8) uint64_t d[9];
    Memset64(d, 0x1122334455667788ull, 9);
    EXPECT_EQ(Memcheck64(reinterpret_cast<uint8_t*>(d) + 3, 0x1122334455667788ull, 60), nullptr);
    uint8_t z[13];
    std::memset(z, 7, sizeof z);
    EXPECT_EQ(Memcheck8(z, 7, sizeof z), nullptr);
    z[12] = 8;
    EXPECT_EQ(Memcheck8(z, 7, sizeof z), z + 12);
}

TEST(Memory, SearchAndSignedComparison) {
    // 0x80 is -128 as a signed byte and so sorts below 1; the standard memcmp compares unsigned
    // bytes and orders these two the other way round.
    EXPECT_EQ(Memcmp("\x80", "\x01", 1), -1) << "bytes compare as signed values";
    EXPECT_EQ(Memcmp("\x01", "\x80", 1), 1);
    EXPECT_EQ(Memcmp("abc", "abc", 3), 0);
    EXPECT_EQ(Memcmp("abd", "abc", 3), 1);
    EXPECT_EQ(Memcmp("x", "y", 0), 0);
    const char* s = "hello\xE9";
    EXPECT_EQ(Memchr(s, 'l', 6), s + 2);
    EXPECT_EQ(Memchr(s, '\xE9', 6), s + 5);
    EXPECT_EQ(Memchr(s, 'h', 0), nullptr);
    EXPECT_EQ(Memchr(s, 'z', 6), nullptr);
    const char16_t* w = u"ab\u20ACd";
    // For 16-bit text both the count and the search are in units, so the match is at w + 2.
    EXPECT_EQ(Memchr(w, u'\u20AC', 4), w + 2);
    EXPECT_EQ(Memchr(w, u'a', 0), nullptr);
}

/*
 * Checks the CRC, DJB2 and FNV functions against known check values, zlib and small reference
 * loops written here. The CRC tests also fix the calling convention: the third argument is the
 * running register and the fourth asks for the final inversion, so a long input can be hashed in
 * pieces. The string forms stop at the terminator, may fold case, and must agree with the forms
 * that take a length. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "QXStdC/Hash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace QX::StdC;

namespace {

// The array also holds a terminator, so callers pass the length 9 rather than its size.
const char kCheck[] = "123456789";

// Bit-at-a-time reference of a reflected CRC (independent of the tables).
uint32_t BitwiseReflected(const uint8_t* p, size_t n, uint32_t value, uint32_t poly) {
    for (size_t i = 0; i < n; ++i) {
        // In a reflected CRC the next byte meets the low end of the register, and bits leave from
        // there; no table is involved.
        value ^= p[i];
        for (int k = 0; k < 8; ++k)
            value = (value & 1) ? (value >> 1) ^ poly : value >> 1;
    }
    // Returned without inversion, so it compares with calls whose last argument is false.
    return value;
}

// One draw is spent per byte and its low 8 bits are kept, so contents and later sizes depend on
// the order of calls on the shared generator.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

}  // namespace

TEST(Hash, CrcCheckValuesOfTheCatalogue) {
    EXPECT_EQ(CRC16(kCheck, 9, 0, false), 0xBB3D) << "CRC-16/ARC";
    EXPECT_EQ(CRC16(kCheck, 9, 0xFFFF, true), 0xB4C8) << "CRC-16/USB";
    EXPECT_EQ(CRC32Reverse(kCheck, 9, 0xFFFFFFFF, true), 0xCBF43926u) << "CRC-32/ISO-HDLC";
    EXPECT_EQ(CRC32(kCheck, 9, 0xFFFFFFFF, true), 0xFC891918u) << "CRC-32/BZIP2";
    // Same start and data as the line before, without the final inversion: 0x0376E6E7 is the
    // complement of 0xFC891918.
    EXPECT_EQ(CRC32(kCheck, 9, 0xFFFFFFFF, false), 0x0376E6E7u) << "CRC-32/MPEG-2";
    EXPECT_EQ(CRC64(kCheck, 9, 0, false), 0x6C40DF5F0B497347ull) << "CRC-64/ECMA-182";
    EXPECT_EQ(CRC64(kCheck, 9, ~0ull, true), 0x62EC59E3F1A4F00Aull) << "CRC-64/WE";
}

TEST(Hash, ReflectedCrc32MatchesZlib) {
    std::mt19937 rng(42);
    for (int iter = 0; iter < 200; ++iter) {
        // Sizes run from 0 to 2999. For an empty input both sides give 0: the start value
        // 0xFFFFFFFF is inverted once, and zlib returns its initial value.
        const auto data = RandomBytes(rng, rng() % 3000);
        const uLong expect = crc32(0L, data.data(), static_cast<uInt>(data.size()));
        ASSERT_EQ(CRC32Reverse(data.data(), data.size(), 0xFFFFFFFF, true), expect) << "size " << data.size();
    }
}

TEST(Hash, CrcsContinueAcrossPieces) {
    std::mt19937 rng(5);
    const auto data = RandomBytes(rng, 1000);
    // Splits 0 and 1000 leave one piece empty, which must pass the register through unchanged.
    for (size_t split : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(500), size_t(1000)}) {
        const uint8_t* p = data.data();
        const size_t rest = data.size() - split;
        // The first piece is not inverted, because the second needs the raw register as its start;
        // only the last call finishes the CRC. Inverting in the middle would change the result.
        EXPECT_EQ(CRC16(p + split, rest, CRC16(p, split, 0xFFFF, false), true), CRC16(p, 1000, 0xFFFF, true));
        EXPECT_EQ(CRC24(p + split, rest, CRC24(p, split, 0xB704CE, false), true), CRC24(p, 1000, 0xB704CE, true));
        EXPECT_EQ(CRC32(p + split, rest, CRC32(p, split, ~0u, false), true), CRC32(p, 1000, ~0u, true));
        EXPECT_EQ(CRC32Reverse(p + split, rest, CRC32Reverse(p, split, ~0u, false), true),
                  CRC32Reverse(p, 1000, ~0u, true));
        EXPECT_EQ(CRC64(p + split, rest, CRC64(p, split, ~0ull, false), true), CRC64(p, 1000, ~0ull, true));
    }
}

TEST(Hash, CrcOfNothingIsTheRunningValue) {
    EXPECT_EQ(CRC16(kCheck, 0, 0x1234, false), 0x1234);
    EXPECT_EQ(CRC16(kCheck, 0, 0x1234, true), 0xEDCB);
    // The inversion must stay within 24 bits: ~0x123456 is 0xFFEDCBA9 in 32 bits, and only
    // 0xEDCBA9 may come back.
    EXPECT_EQ(CRC24(kCheck, 0, 0x123456, true), 0xEDCBA9u) << "upper byte stays zero";
    EXPECT_EQ(CRC32(kCheck, 0, 7, true), ~7u);
    EXPECT_EQ(CRC64(kCheck, 0, 7, false), 7u);
}

TEST(Hash, Crc24MatchesBitwiseReference) {
    std::mt19937 rng(8);
    for (int iter = 0; iter < 50; ++iter) {
        const auto data = RandomBytes(rng, rng() % 300);
        // Masked to 24 bits because the CRC24 register has no more; the CRC16 check below takes
        // the low 16 bits of the same value.
        const uint32_t start = rng() & 0xFFFFFF;
        EXPECT_EQ(CRC24(data.data(), data.size(), start, false),
                  BitwiseReflected(data.data(), data.size(), start, 0xAD85DD));
        EXPECT_EQ(CRC16(data.data(), data.size(), static_cast<uint16_t>(start), false),
                  BitwiseReflected(data.data(), data.size(), start & 0xFFFF, 0xA001));
    }
}

TEST(Hash, Crc32Rwstdc) {
    // Entry b of the most-significant-bit-first table is the CRC32 step of b from 0.
    auto table = [](uint32_t b) {
        // With a zero register, the step's table index is the byte itself and the shifted register
        // adds nothing, so the table entry comes out alone.
        const uint8_t byte = static_cast<uint8_t>(b);
        return CRC32(&byte, 1, 0, false);
    };
    // One to three bytes: the register starts as the first byte, which is fed again.
    EXPECT_EQ(CRC32Rwstdc("a", 1), ('a' | ('a' << 8)) ^ table('a'));
    // For "xy" the register starts as 'x' and 'x' is then fed again, followed by 'y'. In this
    // short form the table index is the low byte of the register.
    uint32_t r = 'x';
    for (char c : {'x', 'y'})
        r = (uint8_t(c) | (r << 8)) ^ table(r & 0xFF);
    EXPECT_EQ(CRC32Rwstdc("xy", 2), r);
    // Four bytes or more: the inverted first word, then one table step per byte.
    EXPECT_EQ(CRC32Rwstdc("abcd", 4), 0x61626364u);
    const uint32_t w = ~0x61626364u;
    // From the fifth byte on the index is the top byte, w >> 24, unlike the short form above.
    EXPECT_EQ(CRC32Rwstdc("abcde", 5), ~(((w << 8) | 'e') ^ table(w >> 24)));
    EXPECT_EQ(CRC32Rwstdc("", 0), 0u) << "no byte is read";
}

TEST(Hash, DjbAndFnvPublishedVectors) {
    // Each step is hash * 33 + byte: 5381 gives 177670 after 'a', 5863208 after 'b' and 193485963
    // after 'c'.
    EXPECT_EQ(DJB2("abc", 3, 5381), 193485963u);
    EXPECT_EQ(FNV1("abc", 3, 0x811C9DC5), 0x439C2F4Bu);
    struct Case { const char* text; uint32_t fnv32; uint64_t fnv64; };
    const Case cases[] = {
        {"", 0x811C9DC5u, 0xCBF29CE484222325ull},
        {"a", 0x050C5D7Eu, 0xAF63BD4C8601B7BEull},
        {"foobar", 0x31F0B262u, 0x340D8765A4DDA9C2ull},
    };
    // The empty row shows that no input returns the start value untouched. Each text goes through
    // both the length form and the terminated form.
    for (const Case& c : cases) {
        EXPECT_EQ(FNV1(c.text, std::strlen(c.text), 0x811C9DC5u), c.fnv32) << c.text;
        EXPECT_EQ(FNV64(c.text, std::strlen(c.text), 0xCBF29CE484222325ull), c.fnv64) << c.text;
        EXPECT_EQ(FNV1_String8(c.text, 0x811C9DC5u, kCharCaseAny), c.fnv32) << c.text;
        EXPECT_EQ(FNV64_String8(c.text, 0xCBF29CE484222325ull, kCharCaseAny), c.fnv64) << c.text;
    }
}

TEST(Hash, StringFormsAndCaseFolding) {
    EXPECT_EQ(FNV1_String8("ABC", 0x811C9DC5, kCharCaseLower), FNV1_String8("abc", 0x811C9DC5, kCharCaseAny));
    EXPECT_EQ(DJB2_String8("abc", 5381, kCharCaseUpper), DJB2_String8("ABC", 5381, kCharCaseAny));
    for (CharCase c : {kCharCaseAny, kCharCaseLower, kCharCaseUpper})
        EXPECT_EQ(FNV1_String8("\xE9", 1, c), FNV1("\xE9", 1, 1)) << "0xE9 is not folded, case " << c;
    // A case value outside the three known ones hashes nothing and returns the start value.
    EXPECT_EQ(DJB2_String8("abc", 5381, static_cast<CharCase>(3)), 5381u);
    EXPECT_EQ(FNV64_String16(u"x", 9, static_cast<CharCase>(-1)), 9u);

    // A 16-bit unit enters the step whole.
    const char16_t w[] = {0x1234, u'A', 0x00C9, u'b', u'c', 0};
    // The text has five units, an odd count, so a loop that takes two per round is left with a
    // single one. The reference takes one at a time.
    uint32_t djb = 5381, fnv = 0x811C9DC5;
    uint64_t fnv64 = 0xCBF29CE484222325ull;
    for (const char16_t* p = w; *p; ++p) {
        // 0x1234 is added as one number; feeding 0x34 and 0x12 separately would multiply twice and
        // give another hash.
        djb = djb * 33 + *p;
        fnv = (fnv * 16777619u) ^ *p;
        fnv64 = (fnv64 * 1099511628211ull) ^ *p;
    }
    EXPECT_EQ(DJB2_String16(w, 5381, kCharCaseAny), djb) << "two units per round give the same result";
    EXPECT_EQ(FNV1_String16(w, 0x811C9DC5, kCharCaseAny), fnv);
    EXPECT_EQ(FNV64_String16(w, 0xCBF29CE484222325ull, kCharCaseAny), fnv64);
    EXPECT_EQ(DJB2_String16(u"AbC", 5381, kCharCaseLower), DJB2_String16(u"abc", 5381, kCharCaseAny));
    // For characters below 0x80 a unit and a byte have the same value, so the 16-bit and 8-bit
    // forms agree.
    EXPECT_EQ(DJB2_String16(u"abcd", 5381, kCharCaseAny), DJB2("abcd", 4, 5381));
    EXPECT_EQ(DJB2_String16(u"", 77, kCharCaseAny), 77u);
}

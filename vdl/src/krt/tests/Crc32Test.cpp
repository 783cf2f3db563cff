// CRC-32 and case folding, checked against zlib's crc32 and glibc's tolower.
#include "krt/strings/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "krt/strings/CRC32Kernels.h"

namespace {

using vdl::krt::ComputeCRC32;
using vdl::krt::ComputeCRC32Both;
using vdl::krt::ComputeCRC32Lower;
using vdl::krt::ConcatCRC32;
using vdl::krt::ConcatCRC32Lower;

// The reference for the tests below. The size is passed along, so NUL bytes inside the string are
// hashed like any others.
uint32_t CrcTestZlib(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The text rule done independently: bytes of 0x80 and above become 0.
std::string CrcTestTextRule(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // The cast matters where char is signed: there a byte such as 0xE9 is negative and would
        // never compare as 0x80 or more.
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '\0';
        }
    }
    return out;
}

std::string CrcTestFoldRule(const std::string& s) {
    // The text rule runs first, so tolower is given nothing above 0x7F, and the cast keeps its
    // argument in the range it accepts.
    std::string out = CrcTestTextRule(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Random bytes over the whole 0..255 range, with no NUL (for the NUL-terminated forms).
std::string CrcTestRandomText(std::mt19937& rng, size_t length) {
    std::uniform_int_distribution<int> byte(1, 255);
    std::string s(length, ' ');
    for (char& c : s) {
        c = static_cast<char>(byte(rng));
    }
    return s;
}

TEST(Crc32, TableIsZlibTable) {
    const z_crc_t* zlibTable = get_crc_table();
    // One entry is pinned as a literal, so that this check does not depend on zlib.
    EXPECT_EQ(vdl::krt::gCRC32Table[1], 0x77073096u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(vdl::krt::gCRC32Table[i], static_cast<uint32_t>(zlibTable[i])) << "entry " << i;
    }
}

TEST(Crc32, LowerTableMatchesCLocaleTolower) {
    // Stops at 127, because higher bytes follow the text rule and not tolower.
    for (int c = 0; c < 128; ++c) {
        EXPECT_EQ(vdl::krt::gLowerTable[c], std::tolower(c)) << "code " << c;
    }
}

TEST(Crc32, CheckValuesThroughEveryForm) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    // The empty text gives 0: the register starts as all ones, no byte changes it, and the final
    // complement clears it.
    const Case cases[] = {{"123456789", 0xCBF43926u}, {"abc", 0x352441C2u}, {"", 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t n = static_cast<uint32_t>(std::strlen(c.text));
        EXPECT_EQ(ComputeCRC32(reinterpret_cast<const uint8_t*>(c.text), n), c.crc);

        // Starts at a wrong value to show that the call overwrites the length and does not add to
        // it.
        uint32_t length = 99;
        EXPECT_EQ(ComputeCRC32(c.text, length), c.crc);
        EXPECT_EQ(length, n);

        length = 99;
        EXPECT_EQ(ComputeCRC32(c.text, c.text + n, length), c.crc);
        EXPECT_EQ(length, n);

        // The accumulator holds the raw register and never complements it, so the finished CRC is
        // the complement of mCRC.
        vdl::krt::CRC32 acc(0xFFFFFFFFu);
        acc.Add(reinterpret_cast<const uint8_t*>(c.text), n);
        EXPECT_EQ(acc.mCRC, ~c.crc);

        // This form takes a raw register but leaves a finished CRC in it. To go on from there, the
        // caller has to complement it first.
        uint32_t reg = 0xFFFFFFFFu;
        length = 99;
        EXPECT_EQ(ComputeCRC32(c.text, length, reg), c.crc);
        EXPECT_EQ(reg, c.crc) << "register form stores the complement back";
        EXPECT_EQ(length, n);

        uint32_t exact = 1, folded = 1;
        ComputeCRC32Both(c.text, length, exact, folded);
        EXPECT_EQ(exact, c.crc);
        EXPECT_EQ(length, n);
    }
}

TEST(Crc32, ByteFormMatchesZlibOnRandomData) {
    // A fixed seed, so that a failing length fails again on the next run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 67; ++n) {
        lengths.push_back(n);
    }
    // 4093 leaves a remainder of 5 after its groups of eight, while 2^20 divides evenly.
    lengths.push_back(4093);
    lengths.push_back(1u << 20);
    for (size_t n : lengths) {
        std::string data(n, '\0');
        for (char& c : data) {
            c = static_cast<char>(byte(rng));
        }
        EXPECT_EQ(ComputeCRC32(reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<uint32_t>(n)),
                  CrcTestZlib(data))
            << "length " << n;
        // Split accumulation equals one pass.
        vdl::krt::CRC32 acc(0xFFFFFFFFu);
        // Splits at a third: 67 bytes go in as 22 and 45, and a length of 1 as 0 and 1, which also
        // covers an empty first part.
        acc.Add(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(n / 3));
        acc.Add(reinterpret_cast<const uint8_t*>(data.data()) + n / 3,
                static_cast<uint32_t>(n - n / 3));
        EXPECT_EQ(~acc.mCRC, CrcTestZlib(data)) << "length " << n;
    }
}

// About half the random bytes are 0x80 or above, so the text rule applies in nearly every text.
// The NUL-terminated and the begin/end forms must agree with each other as well as with zlib.
TEST(Crc32, TextFormsApplyTextRuleAndFolding) {
    std::mt19937 rng(777);
    for (size_t n = 0; n < 80; ++n) {
        const std::string s = CrcTestRandomText(rng, n);
        SCOPED_TRACE(n);
        uint32_t length = 0;
        EXPECT_EQ(ComputeCRC32(s.c_str(), length), CrcTestZlib(CrcTestTextRule(s)));
        EXPECT_EQ(length, n) << "a high byte does not end the text";
        EXPECT_EQ(ComputeCRC32Lower(s.c_str(), length), CrcTestZlib(CrcTestFoldRule(s)));
        EXPECT_EQ(length, n);
        EXPECT_EQ(ComputeCRC32(s.data(), s.data() + n, length), CrcTestZlib(CrcTestTextRule(s)));
        EXPECT_EQ(ComputeCRC32Lower(s.data(), s.data() + n, length), CrcTestZlib(CrcTestFoldRule(s)));

        uint32_t exact = 0, folded = 0;
        ComputeCRC32Both(s.c_str(), length, exact, folded);
        EXPECT_EQ(exact, CrcTestZlib(CrcTestTextRule(s)));
        EXPECT_EQ(folded, CrcTestZlib(CrcTestFoldRule(s)));
        // The begin/end form must overwrite both results, which still hold the values of the call
        // before.
        ComputeCRC32Both(s.data(), s.data() + n, length, exact, folded);
        EXPECT_EQ(exact, CrcTestZlib(CrcTestTextRule(s)));
        EXPECT_EQ(folded, CrcTestZlib(CrcTestFoldRule(s)));
        EXPECT_EQ(length, n);
    }
}

TEST(Crc32, CaseFoldingOnlyFoldsAsciiLetters) {
    uint32_t length = 0;
    EXPECT_EQ(ComputeCRC32Lower("ABC", length), ComputeCRC32("abc", length));
    EXPECT_EQ(ComputeCRC32Lower("Data/Weapons_TABLE.bin", length),
              ComputeCRC32Lower("data/weapons_table.BIN", length));
    // Without folding, case still counts.
    EXPECT_NE(ComputeCRC32("Data/Weapons", length), ComputeCRC32("data/weapons", length));
    // '@' (0x40), '[' (0x5B), '`' (0x60), '{' (0x7B) sit beside the letters and stay.
    EXPECT_NE(ComputeCRC32Lower("@[", length), ComputeCRC32("`{", length));
    // Folding by setting bit 0x20 on every byte would turn "@[" into "`{"; the fold must apply to
    // A to Z alone.
    EXPECT_EQ(ComputeCRC32Lower("@[", length), ComputeCRC32("@[", length));
}

TEST(Crc32, NonAsciiBytesHashLikeNul) {
    // This array and the next have no terminator and are passed with an explicit end; the two
    // after them end in NUL for the other form.
    const char withE9[] = {'a', static_cast<char>(0xE9), 'b'};
    const char withNul[] = {'a', '\0', 'b'};
    const char withC3[] = {'a', static_cast<char>(0xC3), 'b', '\0'};
    const char withE9z[] = {'a', static_cast<char>(0xE9), 'b', '\0'};
    uint32_t l1 = 0, l2 = 0;
    EXPECT_EQ(ComputeCRC32(withE9, withE9 + 3, l1), ComputeCRC32(withNul, withNul + 3, l2));
    EXPECT_EQ(l1, 3u);
    EXPECT_EQ(ComputeCRC32Lower(withE9, withE9 + 3, l1),
              ComputeCRC32Lower(withNul, withNul + 3, l2));
    // Two different high bytes at the same place give the same hash, so texts that differ only in
    // such bytes cannot be told apart by these forms.
    EXPECT_EQ(ComputeCRC32(withC3, l1), ComputeCRC32(withE9z, l2));
    EXPECT_EQ(l1, 3u) << "the NUL-terminated form does not stop at 0xE9";
    // The byte form keeps the distinction.
    EXPECT_NE(ComputeCRC32(reinterpret_cast<const uint8_t*>(withE9), 3),
              ComputeCRC32(reinterpret_cast<const uint8_t*>(withNul), 3));
}

// Concat reopens a finished CRC and goes on as if the text had never been split; it adds to the
// length given, 2 + 1 = 3, where ComputeCRC32 sets it.
TEST(Crc32, ConcatContinuesFinishedCrc) {
    uint32_t length = 0;
    const uint32_t ab = ComputeCRC32("ab", length);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(ConcatCRC32(ab, "c", length), 0x352441C2u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(ConcatCRC32(ab, "", length), ab);
    EXPECT_EQ(length, 3u) << "empty continuation leaves the length";

    std::mt19937 rng(99);
    for (size_t n = 0; n < 40; ++n) {
        const std::string s = CrcTestRandomText(rng, n);
        // Cuts at 0, 7, 14 and so on. Cut 0 has an empty head, and a cut equal to n, possible when
        // n is a multiple of 7, has an empty tail.
        for (size_t cut = 0; cut <= n; cut += 7) {
            const std::string head = s.substr(0, cut);
            const std::string tail = s.substr(cut);
            uint32_t len = 0;
            // The inner call finishes first and sets len to the head's length; ConcatCRC32 then
            // adds the tail's, which gives n.
            const uint32_t exact = ConcatCRC32(ComputeCRC32(head.c_str(), len), tail.c_str(), len);
            EXPECT_EQ(exact, CrcTestZlib(CrcTestTextRule(s)));
            EXPECT_EQ(len, n);
            len = 0;
            // Folding head and tail separately equals folding the whole, since each byte is mapped
            // on its own.
            const uint32_t folded =
                ConcatCRC32Lower(ComputeCRC32Lower(head.c_str(), len), tail.c_str(), len);
            EXPECT_EQ(folded, CrcTestZlib(CrcTestFoldRule(s)));
            EXPECT_EQ(len, n);
        }
    }
}

TEST(Crc32, RawRegisterForms) {
    // The byte step on a raw register, chained, equals the accumulator.
    const char* text = "123456789";
    uint32_t reg = 0xFFFFFFFFu;
    for (const char* p = text; *p; ++p) {
        // The overload for a single byte updates the register in place and applies no complement
        // at either end.
        ComputeCRC32(static_cast<uint8_t>(*p), reg);
    }
    EXPECT_EQ(reg, ~0xCBF43926u);

    // Register form over a continuation: start from the complement of a finished CRC.
    uint32_t length = 0;
    // Complementing the CRC of "1234" gives back the raw register as it stood after those four
    // bytes, so the next call ends with the CRC of all nine.
    reg = ~ComputeCRC32("1234", length);
    EXPECT_EQ(ComputeCRC32("56789", length, reg), 0xCBF43926u);
    EXPECT_EQ(length, 5u) << "length counted from 0";

    // An arbitrary start value, so that a stray complement or reset would be noticed.
    vdl::krt::CRC32 acc(0x12345678u);
    acc.Add(reinterpret_cast<const uint8_t*>(text), 0);
    EXPECT_EQ(acc.mCRC, 0x12345678u) << "length 0 leaves the register";
}

TEST(Crc32, NullTextCountsAsEmpty) {
    uint32_t length = 7;
    // The cast picks the text form; a bare nullptr would convert to either pointer type.
    EXPECT_EQ(ComputeCRC32(static_cast<const char*>(nullptr), length), 0u);
    EXPECT_EQ(length, 0u);
    length = 7;
    // Continuing with null adds nothing: the CRC comes back as it was and the length stays 7,
    // where ComputeCRC32 sets it to 0.
    EXPECT_EQ(ConcatCRC32(0xCBF43926u, nullptr, length), 0xCBF43926u);
    EXPECT_EQ(length, 7u);
}

// Every length 0..300 at every start offset 0..15: the word loops' heads and
// tails, both inner loops and every public form against zlib on the mapped bytes.
TEST(Crc32, EveryLengthAndOffsetMatchesZlib) {
    namespace detail = vdl::krt::crc32detail;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(1, 255);
    // Room for the longest text at the last offset: its terminator lands at index 15 + 300 = 315.
    std::vector<char> storage(300 + 16 + 1);
    for (char& c : storage) {
        c = static_cast<char>(byte(rng));
    }
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 300; ++n) {
            char* p = storage.data() + offset;
            // The terminator overwrites a byte that longer texts still need, so it is saved here
            // and put back at the end of the pass.
            const char saved = p[n];
            p[n] = '\0';
            const std::string s(p, n);
            const uint32_t wantBytes = CrcTestZlib(s);
            const uint32_t wantText = CrcTestZlib(CrcTestTextRule(s));
            const uint32_t wantFolded = CrcTestZlib(CrcTestFoldRule(s));
            const auto count = static_cast<uint32_t>(n);
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);

            EXPECT_EQ(ComputeCRC32(reinterpret_cast<const uint8_t*>(p), count), wantBytes);
            // The inner loops take and give raw registers: all ones goes in, and the result is
            // complemented to compare with zlib's finished value.
            EXPECT_EQ(~detail::RunSliced(~0u, p, count, detail::ETextMap::Bytes), wantBytes);
            EXPECT_EQ(~detail::RunSliced(~0u, p, count, detail::ETextMap::Text), wantText);
            EXPECT_EQ(~detail::RunSliced(~0u, p, count, detail::ETextMap::Folded), wantFolded);
            EXPECT_EQ(~detail::RunBuffered(~0u, p, count, detail::ETextMap::Text), wantText);
            EXPECT_EQ(~detail::RunBuffered(~0u, p, count, detail::ETextMap::Folded), wantFolded);
            // The Both loops update their two registers in place, so these are set back to all
            // ones before each of them.
            uint32_t exact = ~0u, folded = ~0u;
            detail::RunSlicedBoth(p, count, exact, folded);
            EXPECT_EQ(~exact, wantText);
            EXPECT_EQ(~folded, wantFolded);
            exact = ~0u;
            folded = ~0u;
            detail::RunBufferedBoth(p, count, exact, folded);
            EXPECT_EQ(~exact, wantText);
            EXPECT_EQ(~folded, wantFolded);
            exact = ~0u;
            folded = ~0u;
            detail::RunBoth(p, count, exact, folded);
            EXPECT_EQ(~exact, wantText) << "RunBoth, exact form";
            EXPECT_EQ(~folded, wantFolded) << "RunBoth, folded form";
            // The short forms handle fewer than 8 bytes, which fit in one 64-bit word. They return
            // both registers in one value, the exact one in the low 32 bits and the folded one in
            // the high 32.
            if (count < 8) {
                const uint64_t both = detail::RunShortBoth(p, count, ~0u, ~0u);
                EXPECT_EQ(~static_cast<uint32_t>(both), wantText) << "RunShortBoth, exact form";
                EXPECT_EQ(~static_cast<uint32_t>(both >> 32), wantFolded)
                    << "RunShortBoth, folded form";
                EXPECT_EQ(detail::RunShortBothOfWord(detail::LoadShort(p, count), count, ~0u, ~0u), both)
                    << "the word form gives what the text form gives";
            }

            uint32_t length = 0;
            EXPECT_EQ(ComputeCRC32(p, length), wantText);
            EXPECT_EQ(length, count);
            EXPECT_EQ(ComputeCRC32Lower(p, p + n, length), wantFolded);
            // The public form writes finished CRCs, so there is no complement here, and what the
            // two variables held before does not matter.
            ComputeCRC32Both(p, length, exact, folded);
            EXPECT_EQ(exact, wantText);
            EXPECT_EQ(folded, wantFolded);
            EXPECT_EQ(length, count);
            vdl::krt::CRC32 acc(0xFFFFFFFFu);
            acc.Add(reinterpret_cast<const uint8_t*>(p), count / 2);
            acc.Add(reinterpret_cast<const uint8_t*>(p) + count / 2, count - count / 2);
            EXPECT_EQ(~acc.mCRC, wantBytes) << "split accumulation";
            p[n] = saved;
        }
    }
}

// Lower-case text, where both forms share their steps, with one capital (or
// one byte of 0x80 and above) at every position and registers that start
// equal or apart: both forms still match zlib.
TEST(Crc32, BothFormsOfLowerCaseTextWithOneCapitalAnywhere) {
    namespace detail = vdl::krt::crc32detail;
    for (size_t n = 0; n <= 64; ++n) {
        std::string lower(n, 'a');
        // Steps of 7 go through all 26 letters before repeating, as 7 and 26 share no factor: a,
        // h, o, v, c and so on.
        for (size_t i = 0; i < n; ++i) lower[i] = static_cast<char>('a' + (i * 7) % 26);
        // The last pass, at equal to n, leaves the text without an odd byte.
        for (size_t at = 0; at <= n; ++at) {
            // Three cases: 'Q' changes in the folded form alone, 0xC3 becomes 0 in both forms, and
            // '_' stays as it is in both.
            for (const char odd : {'Q', '\xC3', '_'}) {
                std::string s = lower;
                if (at < n) s[at] = odd;
                const uint32_t count = static_cast<uint32_t>(n);
                SCOPED_TRACE(testing::Message() << "length " << n << ", odd byte at " << at);
                // Raw registers: zlib's crc32 takes and gives them complemented.
                const std::string text = CrcTestTextRule(s);
                const std::string foldedText = CrcTestFoldRule(s);
                // Complementing on the way in and out cancels what zlib does itself, so this maps
                // raw register to raw register like the inner loops.
                const auto zlibRun = [](uint32_t start, const std::string& bytes) {
                    return ~static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFul,
                                                        reinterpret_cast<const Bytef*>(bytes.data()),
                                                        static_cast<uInt>(bytes.size())));
                };
                for (const uint32_t start : {~0u, 0x12345678u}) {
                    // With equal registers both forms stay equal until a capital comes along. With
                    // complemented ones they differ from the first byte, so one result must never
                    // be used for the other.
                    for (const uint32_t foldedStart : {start, ~start}) {
                        uint32_t exact = start, folded = foldedStart;
                        detail::RunSlicedBoth(s.data(), count, exact, folded);
                        EXPECT_EQ(exact, zlibRun(start, text)) << "start " << start;
                        EXPECT_EQ(folded, zlibRun(foldedStart, foldedText)) << "folded start " << foldedStart;
                        exact = start;
                        folded = foldedStart;
                        detail::RunBoth(s.data(), count, exact, folded);
                        EXPECT_EQ(exact, zlibRun(start, text)) << "RunBoth, start " << start;
                        EXPECT_EQ(folded, zlibRun(foldedStart, foldedText))
                            << "RunBoth, folded start " << foldedStart;
                        if (count < 8) {
                            // The word form gets its bytes through LoadShort and must treat the
                            // two start registers separately, just as the longer loops do.
                            const uint64_t word = detail::LoadShort(s.data(), count);
                            const uint64_t both = detail::RunShortBothOfWord(word, count, start, foldedStart);
                            EXPECT_EQ(uint32_t(both), zlibRun(start, text)) << "word form, start " << start;
                            EXPECT_EQ(uint32_t(both >> 32), zlibRun(foldedStart, foldedText))
                                << "word form, folded start " << foldedStart;
                        }
                    }
                }
                uint32_t length = 0, exact = 0, folded = 0;
                ComputeCRC32Both(s.data(), s.data() + n, length, exact, folded);
                EXPECT_EQ(exact, CrcTestZlib(CrcTestTextRule(s)));
                EXPECT_EQ(folded, CrcTestZlib(CrcTestFoldRule(s)));
            }
        }
    }
}

// Every byte value in every position of an 8-byte group: the word-wide text
// rule and case folding agree with the byte tables.
TEST(Crc32, WordMappingAgreesWithByteTablesForEveryByte) {
    namespace detail = vdl::krt::crc32detail;
    for (int value = 0; value < 256; ++value) {
        for (int position = 0; position < 8; ++position) {
            // Eight bytes that sit on or next to the limits of the letter ranges, plus 0x7F, the
            // last one the text rule keeps. If mapping one byte of the word spilled into its
            // neighbour, these would show it.
            std::string s = "aZ@[`{Q\x7f";
            s[static_cast<size_t>(position)] = static_cast<char>(value);
            const uint32_t n = 8;
            EXPECT_EQ(~detail::RunSliced(~0u, s.data(), n, detail::ETextMap::Text),
                      CrcTestZlib(CrcTestTextRule(s)))
                << "byte " << value << " at " << position;
            EXPECT_EQ(~detail::RunSliced(~0u, s.data(), n, detail::ETextMap::Folded),
                      CrcTestZlib(CrcTestFoldRule(s)))
                << "byte " << value << " at " << position;
        }
    }
}

// The short word forms, whose shared path is taken only for plain text
// (without capitals and bytes of 0x80 and above): every byte value in every
// position of lower-case texts of 1..7 characters, against zlib on the
// mapped bytes, and the plain test against the bytes.
TEST(Crc32, ShortWordFormAgreesWithZlibForEveryByteAnywhere) {
    namespace detail = vdl::krt::crc32detail;
    for (uint32_t n = 1; n < 8; ++n) {
        for (uint32_t position = 0; position < n; ++position) {
            for (int value = 0; value < 256; ++value) {
                // No capital and no high byte among these seven characters, so the byte put in
                // below decides alone whether the word is plain.
                std::string s = std::string("key_az`").substr(0, n);
                s[position] = static_cast<char>(value);
                const uint64_t word = detail::LoadShort(s.data(), n);
                const uint64_t both = detail::RunShortBothOfWord(word, n, ~0u, ~0u);
                ASSERT_EQ(~static_cast<uint32_t>(both), CrcTestZlib(CrcTestTextRule(s)))
                    << "exact form, byte " << value << " at " << position << " of " << n;
                ASSERT_EQ(~static_cast<uint32_t>(both >> 32), CrcTestZlib(CrcTestFoldRule(s)))
                    << "folded form, byte " << value << " at " << position << " of " << n;
                const bool plain = value < 0x80 && !(value >= 'A' && value <= 'Z');
                // IsPlainWord is not told the length, so the unused bytes of a short word must not
                // make it look other than plain.
                ASSERT_EQ(detail::IsPlainWord(word), plain) << "byte " << value << " at " << position << " of " << n;
                if (plain) {
                    // Plain text is the same before and after both mappings, so one register
                    // serves both forms and zlib can be run on the text itself.
                    ASSERT_EQ(~detail::RunShortPlainOfWord(word, n, ~0u), CrcTestZlib(s))
                        << "plain form, byte " << value << " at " << position << " of " << n;
                }
            }
        }
    }
}

// Both mapping loops against the byte rules, for every byte value in every
// position of a 16-byte group and every length and start up to 40.
TEST(Crc32, MappingLoopsAgreeWithTheByteRules) {
    namespace detail = vdl::krt::crc32detail;
    using MapFunction = void (*)(uint8_t*, const char*, uint32_t, detail::ETextMap);
    // The portable loop is tested on every platform; the vector loop joins it where SSE2 is
    // available, and both must give the same bytes.
    std::vector<std::pair<const char*, MapFunction>> maps = {{"portable", detail::MapPortable}};
#if defined(__SSE2__)
    maps.push_back({"vector", detail::MapVector});
#endif
    // All capitals, so in the folded form every byte has to change and one that a loop missed
    // would stand out.
    std::string source(64, 'Q');
    for (const auto& m : maps) {
        for (int value = 0; value < 256; ++value) {
            for (size_t position = 0; position < 16; ++position) {
                for (size_t start : {size_t(0), size_t(3)}) {
                    std::string s = source;
                    s[start + position] = static_cast<char>(value);
                    // One full group of 16, a group with 5 bytes left over, and two groups with 8
                    // left over.
                    for (uint32_t n : {16u, 21u, 40u}) {
                        const std::string window = s.substr(start, n);
                        // Sized to exactly n, since a mapping loop has to write n bytes and no
                        // more, also when n is not a multiple of 16.
                        std::vector<uint8_t> out(n);
                        m.second(out.data(), window.data(), n, detail::ETextMap::Text);
                        ASSERT_EQ(std::string(out.begin(), out.end()), CrcTestTextRule(window))
                            << m.first << " byte " << value << " at " << position;
                        m.second(out.data(), window.data(), n, detail::ETextMap::Folded);
                        ASSERT_EQ(std::string(out.begin(), out.end()), CrcTestFoldRule(window))
                            << m.first << " byte " << value << " at " << position;
                    }
                }
            }
        }
    }
}

}  // namespace

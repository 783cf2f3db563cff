#include "QXStdC/UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "QXStdC/String.h"

using namespace QX::StdC;

TEST(UTF8, LengthsAndCharSizes) {
    EXPECT_EQ(UTF8Length("a\xC3\xA9" "b"), 3u);
    EXPECT_EQ(StrlenUTF8Decoded(""), 0u);
    EXPECT_EQ(UTF8Length(u"a\u20AC"), 4u);
    EXPECT_EQ(StrlenUTF8Encoded(u"\u07FF\u0800"), 5u);
    EXPECT_EQ(UTF8Length(u"\U0001F600"), 4u) << "a surrogate pair is one 4-byte character";
    const char16_t lone[] = {0xDC00, 0xD800, 0};
    EXPECT_EQ(UTF8Length(lone), 6u) << "unpaired halves take three bytes each";

    struct Case { uint8_t lead; size_t size; };
    for (const Case& c : {Case{0x41, 1}, Case{0x80, 1}, Case{0xC1, 1}, Case{0xC2, 2}, Case{0xDF, 2},
                          Case{0xE0, 3}, Case{0xF0, 4}, Case{0xF7, 4}, Case{0xF8, 5}, Case{0xFC, 6},
                          Case{0xFD, 6}, Case{0xFE, 1}, Case{0xFF, 1}}) {
        const char b[2] = {static_cast<char>(c.lead), 0};
        EXPECT_EQ(UTF8CharSize(b), c.size) << std::hex << int(c.lead);
    }
    EXPECT_EQ(UTF8CharSize(u'\x7F'), 1u);
    EXPECT_EQ(UTF8CharSize(u'\x80'), 2u);
    EXPECT_EQ(UTF8CharSize(u'\uFFFF'), 3u);
}

TEST(UTF8, IncrementAndDecrementStepOverCharacters) {
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    EXPECT_EQ(UTF8Increment(s, 1), s + 1);
    EXPECT_EQ(UTF8Increment(s, 3), s + 6);
    EXPECT_EQ(UTF8Increment(s, 4), s + 10);
    const char* end = s + std::strlen(s);
    EXPECT_EQ(UTF8Decrement(end, 1), s + 10);
    EXPECT_EQ(UTF8Decrement(end, 2), s + 6);
    EXPECT_EQ(UTF8Decrement(end, 5), s);
}

TEST(UTF8, Validate) {
    struct Case { const char* bytes; size_t length; bool valid; };
    const Case cases[] = {
        {"", 0, true},
        {"abc", 3, true},
        {"\xED\xA0\x80", 3, true},          // encoded surrogate accepted
        {"\xF4\x90\x80\x80", 4, true},      // above U+10FFFF accepted (31-bit form)
        {"\xF8\x88\x80\x80\x80", 5, true},
        {"\xFC\x84\x80\x80\x80\x80", 6, true},
        {"\xC1\xBF", 2, false},
        {"\xE0\x9F\xBF", 3, false},         // overlong
        {"\xF0\x8F\xBF\xBF", 4, false},
        {"\xF8\x87\xBF\xBF\xBF", 5, false},
        {"\xFC\x83\xBF\xBF\xBF\xBF", 6, false},
        {"\xE2\x82", 2, false},             // ends inside the sequence
        {"\xE2\x82\xAC", 2, false},
        {"\x80", 1, false},
        {"\xFE", 1, false},
        {"\xC3(", 2, false},
        {"a\0b", 3, true},                  // a zero byte is a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8Validate(c.bytes, c.length), c.valid) << "case at " << (&c - cases);
}

TEST(UTF8, ReadCharDecodesWellFormedSequences) {
    struct Case { const char* bytes; char16_t value; size_t size; };
    const Case cases[] = {
        {"A", u'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0xF600, 4},  // U+1F600 cut to 16 bits
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(UTF8ReadChar(c.bytes, &end), c.value) << c.bytes;
        EXPECT_EQ(end, c.bytes + c.size) << c.bytes;
    }
    EXPECT_EQ(UTF8ReadChar("\xC3\xA9"), 0xE9) << "the end output is optional";
}

TEST(UTF8, ReadCharNeverStepsPastTheTerminator) {
    // A stray byte is read as the lead of a longer sequence; the read must stop
    // at the terminator (or at the next character) instead of running past it.
    struct Case { const char* bytes; size_t consumed; };
    const Case cases[] = {
        {"\x80", 1}, {"\xFF", 1}, {"\xF0\x9F", 2}, {"\xE2\x82", 2}, {"\xC3", 1},
        {"\x80" "abc", 1}, {"\xF0\x9F" "x", 2},
    };
    for (const Case& c : cases) {
        // Copy into an exact-size heap block so AddressSanitizer sees any over-read.
        const size_t n = std::strlen(c.bytes) + 1;
        std::unique_ptr<char[]> block(new char[n]);
        std::memcpy(block.get(), c.bytes, n);
        const char* end = nullptr;
        EXPECT_EQ(UTF8ReadChar(block.get(), &end), char16_t(0xFFFD)) << "case at " << (&c - cases);
        EXPECT_EQ(end, block.get() + c.consumed) << "case at " << (&c - cases);
    }
    // A stray continuation byte followed by three more reads as a 4-byte sequence.
    EXPECT_EQ(UTF8ReadChar("\x80\x81\x82\x83"), char16_t((1 << 12) | (2 << 6) | 3));
}

TEST(UTF8, WriteCharRoundTripsEveryUnit) {
    for (uint32_t u = 1; u < 0x10000; ++u) {
        char buf[4] = {0, 0, 0, 0};
        char* end = UTF8WriteChar(buf, static_cast<char16_t>(u));
        ASSERT_EQ(static_cast<size_t>(end - buf), UTF8CharSize(static_cast<char16_t>(u)));
        const char* readEnd = nullptr;
        ASSERT_EQ(UTF8ReadChar(buf, &readEnd), u);
        ASSERT_EQ(readEnd, end);
        if (u < 0xD800 || u >= 0xE000) {
            ASSERT_TRUE(UTF8Validate(buf, end - buf)) << u;
        }
    }
}

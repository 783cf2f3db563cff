/*
 * Checks how the KVB texts are read: decoding UTF-16 in either byte order, choosing a language
 * with English as the fallback, and coping with broken input. Python writes the well-formed file,
 * so the reader is tested against an independent encoder.
 */
#include "QXMTX_KVBTexts.h"

#include <gtest/gtest.h>

#include "MtxTestSupport.h"

namespace {

// The texts file as Python writes it: UTF-16 with its byte-order mark.
std::string PythonUtf16(const std::string& codec) {
    return mtxtest::RunPython(
        "import json,sys; d={\"strings\":[{\"fr\":[{}]},{\"en\":[{\"MoreStr\":\"More\"}]},"
        "{\"de\":[{\"MoreStr\":\"Mehr \\u00fc\\U0001F600\"}]}]};"
        " sys.stdout.buffer.write(json.dumps(d).encode(\"" + codec + "\"))");
}

TEST(KVBTexts, LanguageWithEnglishFallback) {
    const std::string file = PythonUtf16("utf-16");
    ASSERT_FALSE(file.empty()) << "python3 must run";
    EXPECT_EQ(qxmtx::KVBReadTexts(file, "de")["MoreStr"], "Mehr \xC3\xBC\xF0\x9F\x98\x80") << "surrogate pair decoded";
    EXPECT_EQ(qxmtx::KVBReadTexts(file, "it")["MoreStr"], "More") << "a missing language falls back to en";
    EXPECT_EQ(qxmtx::KVBReadTexts(file, "fr")["MoreStr"], "More") << "an empty entry falls back to en";
}

TEST(KVBTexts, BigEndianAndBrokenInput) {
    std::string utf8;
    // After the big-endian mark, 00 41 is A and D8 00 a high surrogate with nothing behind it. The
    // explicit length keeps the zero bytes.
    ASSERT_TRUE(qxmtx::KVBUtf16ToUtf8(std::string("\xFE\xFF\x00\x41\xD8\x00", 6), utf8));
    EXPECT_EQ(utf8, "A\xEF\xBF\xBD") << "a lone high surrogate becomes U+FFFD";
    EXPECT_FALSE(qxmtx::KVBUtf16ToUtf8("abc", utf8)) << "odd byte count";
    // A valid mark followed by a single brace: JSON that breaks off yields an empty map.
    EXPECT_TRUE(qxmtx::KVBReadTexts(std::string("\xFF\xFE{\0", 4), "en").empty());
}

}  // namespace

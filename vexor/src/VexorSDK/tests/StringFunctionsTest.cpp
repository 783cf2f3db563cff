#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gDumpLines;
void captureDump(const char* text, void*) {
    gDumpLines.push_back(text);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

TEST(StringFunctions, BoundedCopyAndAppend) {
    char buffer[10];
    memset(buffer, 'z', sizeof(buffer));
    vexor_strnzcpy(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");
    memset(buffer, 'z', sizeof(buffer));
    vexor_strnzcpy(buffer, "abcdef", 10);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(std::string(buffer + 6, 4), std::string(4, '\0')) << "the rest of the size is zero-filled";
    buffer[0] = 'q';
    vexor_strnzcpy(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'q') << "size 0 writes nothing";

    char small[5] = "abc";
    EXPECT_EQ(vexor_strnzcat(small, "def", 5), 4);
    EXPECT_STREQ(small, "abcd");
    char sub[10];
    EXPECT_EQ(vexor_strsubzcpy(sub, 10, "abcdef", 2), 2);
    EXPECT_STREQ(sub, "ab");
    char fixed[6];
    vexor_strcpyFixedLengthToNullTerminated(fixed, sizeof(fixed), "a\0bcdefg", 8);
    EXPECT_EQ(std::string(fixed, 5), std::string("a\0bcd", 5)) << "zero bytes inside the source are copied";
    EXPECT_EQ(fixed[5], 0);
}

TEST(StringFunctions, ComparisonsTakeBytesAsSigned) {
    struct Case {
        const char* first;
        const char* second;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {"ABC", "abc", true, 0},
        {"a", "B", true, -1},
        {"\x5B", "a", true, -1},
        {"\xE9z", "a", false, -1},
        {"abc", "abd", false, -1},
        {"b", "a", false, 1},
    };
    for (const Case& c : cases) {
        int result = c.ignoreCase ? vexor_stricmp(c.first, c.second) : vexor_strcmp(c.first, c.second);
        EXPECT_EQ(sign(result), c.expected) << c.first << " vs " << c.second;
    }
    EXPECT_EQ(vexor_strncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(vexor_strnicmp("ABCX", "abcY", 0), 0);
}

TEST(StringFunctions, SearchesRespectTheirLimit) {
    const char* text = "abcdef";
    EXPECT_EQ(vexor_strnstr(text, "cd", 4), text + 2);
    EXPECT_EQ(vexor_strnstr(text, "cd", 3), nullptr);
    EXPECT_STREQ(vexor_stristr("xxHeLLo", "hello"), "HeLLo");
    EXPECT_EQ(vexor_strstr(text, ""), nullptr) << "an empty needle finds nothing";
    const char* upper = "ABCDEF";
    EXPECT_EQ(vexor_strnistr(upper, "de", 5), upper + 3);
    EXPECT_EQ(vexor_strnistr(upper, "de", 4), nullptr);
}

TEST(StringFunctions, CaseChangeHandlesHighBytes) {
    char text[] = "Ab\xC3\xA9\xFFz";
    vexor_strupr(text);
    EXPECT_EQ(std::string(text), std::string("AB\xC3\xA9\xFFZ")) << "bytes above 0x7F reach toupper as unsigned";
    vexor_strlwr(text);
    EXPECT_EQ(std::string(text), std::string("ab\xC3\xA9\xFFz"));
    vexor_strlwr(nullptr);
}

TEST(StringFunctions, FormattersAllOrNothingOrCut) {
    char buffer[8];
    EXPECT_EQ(vexor_snzprintf(buffer, 5, "%s", "hello"), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(vexor_snzprintf(buffer, 6, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(vexor_snprintf(buffer, 5, "%s", "hello"), 4);
    EXPECT_STREQ(buffer, "hell");
    EXPECT_EQ(vexor_snprintf(buffer, 0, "%s", "hello"), 0);
}

TEST(StringFunctions, Hexadecimal) {
    EXPECT_EQ(vexor_strhex2int("1A"), 26u);
    EXPECT_EQ(vexor_strhex2int("1G"), 16u);
    EXPECT_EQ(vexor_strhex2int("123456789"), 0x23456789u);
    uint8_t bytes[] = {0x0F, 0xA0};
    char out[5];
    EXPECT_STREQ(vexor_bin2hex(out, 5, bytes, 2), "0fa0");
    EXPECT_EQ(vexor_bin2hex(out, 4, bytes, 2), nullptr);
}

TEST(StringFunctions, HashIsCaseInsensitiveFnv1) {
    // Published 32-bit FNV-1 vectors (not FNV-1a).
    CaseInsensitiveStringHash hash;
    EXPECT_EQ(hash(""), 0x811C9DC5u);
    EXPECT_EQ(hash("a"), 0x050C5D7Eu);
    EXPECT_EQ(hash("foobar"), 0x31F0B262u);
    EXPECT_EQ(hash("FooBAR"), 0x31F0B262u) << "upper case hashes like lower case";
}

TEST(StringFunctions, CensusIndexPacksComponentAndIndex) {
    uint32_t key = Vexor::CensusData::getCensusDataMapIndex(4, 0x1234);
    EXPECT_EQ(key, 0x00041234u);
    uint16_t component = 0, index = 0;
    Vexor::CensusData::getCensusDataEnumIndex(key, component, index);
    EXPECT_EQ(component, 4);
    EXPECT_EQ(index, 0x1234);
}

TEST(StringFunctions, DumphexLayout) {
    gDumpLines.clear();
    Vexor::Debug::SetLoggingHook(captureDump, nullptr);
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<uint8_t>(0x41 + i);
    Vexor::dumphex(bytes, 20);
    Vexor::Debug::SetLoggingHook(Vexor::DefaultLogFunction, nullptr);
    ASSERT_EQ(gDumpLines.size(), 3u);
    EXPECT_EQ(gDumpLines[0], "hexdump: dumping memory (20 bytes)\n");
    EXPECT_EQ(gDumpLines[1], "  41424344 45464748 494A4B4C 4D4E4F50    ABCDEFGH IJKLMNOP\n");
    EXPECT_EQ(gDumpLines[2], "  51525354" + std::string(31, ' ') + "QRST \n");
}

TEST(StringFunctions, LogBinaryRowsAndOverflow) {
    char out[200];
    uint8_t bytes[3] = {0x41, 0x00, 0xFF};
    int written = Vexor::logBinary(out, sizeof(out), bytes, 3, 0);
    std::string expected = "41 00 ff " + std::string(13 * 3, ' ') + "A.." + std::string(13, ' ') + "\n";
    EXPECT_EQ(written, 65);
    EXPECT_EQ(std::string(out), expected);
    uint8_t many[32] = {};
    written = Vexor::logBinary(out, 100, many, 32, 1);
    EXPECT_EQ(written, 67) << "the second row does not fit and is left out whole";
    EXPECT_EQ(strlen(out), 67u);
}

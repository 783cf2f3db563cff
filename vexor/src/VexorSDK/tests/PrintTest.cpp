#include "everykind.h"
#include "wire.h"

#include "HeatTestSupport.h"

#include "VexorSDK/shared/framework/protocol/heatiterator.h"
#include "VexorSDK/shared/framework/protocol/heatutil.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Vexor;
using namespace Vexor::Wire;

namespace {

std::vector<std::string> gLines;
void collectLine(const char* line) {
    gLines.push_back(line);
}

class PrintTest : public ::testing::Test {
protected:
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};

std::string wirePrint(std::vector<uint8_t> bytes, uint32_t size = 1024) {
    RawBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.put(static_cast<uint32_t>(bytes.size()));
    std::vector<char> text(size + 1, 'Z');
    HeatUtil::log(text.data(), size, &buffer, 0);
    return std::string(text.data());
}

}  // namespace

TEST_F(PrintTest, SixteenLineExample) {
    Printable record(MEM_GROUP_FRAMEWORK_TEMP);
    record.setAcnt(5);
    record.getBlst().push_back(-1);
    record.getBlst().push_back(2);
    TdfString<16> key;
    key.set("key");
    record.getCmap()[key] = true;
    record.getDnst().setByte(7);
    record.getEuni().switchActiveMember(0);
    record.getEuni().setSmall(200);

    gLines.clear();
    uint8_t block[1024];
    RawBuffer buffer(block, sizeof(block));
    PrintEncoder encoder(&buffer, 1);
    encoder.setLinePrinter(collectLine);
    EXPECT_TRUE(encoder.encode(&buffer, &record));
    // The class name is empty, so the first line is the indentation and " = {".
    const std::vector<std::string> expected = {
        "   = {\n",
        "    ACNT = 5 (0x00000005)\n",
        "    BLST = [\n",
        "      [0] = -1 (0xFFFF)\n",
        "      [1] = 2 (0x0002)\n",
        "    ]\n",
        "    CMAP = [\n",
        "      (\"key\", true)\n",
        "    ]\n",
        "    DNST = {\n",
        "      BYTE = 7 (0x07)\n",
        "    }\n",
        "    EUNI (union : 0) = {\n",
        "      VALU = 200 (0xC8)\n",
        "    }\n",
        "  }\n",
    };
    ASSERT_EQ(gLines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(gLines[i], expected[i]) << "line " << i + 1;
}

TEST_F(PrintTest, ValuesAndLimits) {
    Sample::Every every(MEM_GROUP_FRAMEWORK_TEMP);
    every.setUInt8Val(255);
    every.setInt8Val(-128);
    every.setUInt64Val(1);
    every.setName("say \"hi\"\n");
    char text[8192];
    every.print(text, sizeof(text), 0);
    std::string printed(text);
    EXPECT_NE(printed.find(" = 255 (0xFF)\n"), std::string::npos);
    EXPECT_NE(printed.find(" = -128 (0x80)\n"), std::string::npos);
    EXPECT_NE(printed.find(" = 1 (0x0000000000000001)\n"), std::string::npos);
    EXPECT_NE(printed.find(" = \"say \"hi\"\n\"\n"), std::string::npos) << "strings print unescaped";
    EXPECT_NE(printed.find(" = true\n"), std::string::npos);
    EXPECT_NE(printed.find("(union : 127) = {\n  }\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.rfind("}\n"), printed.size() - 2);

    Int32Rec small(MEM_GROUP_FRAMEWORK_TEMP);
    char narrow[15];
    EXPECT_STREQ(small.print(narrow, sizeof(narrow), 0), " = {\n  $C16 = ")
        << "the value's allowance does not fit, so the dump stops after the name";
}

// A tag's name asks for 5 bytes and a list index for 17, whatever their
// length, so a dump into a fixed array stops where the longest text of the
// kind would not fit. The record is one list "BL" holding -1; the full text is
// " = {\n  BL = [\n    [0] = -1 (0xFFFF)\n  ]\n}\n" (42 characters).
TEST_F(PrintTest, FixedArrayIsCutWhereTheRoomOfAPieceRunsOut) {
    ShortTagList record(MEM_GROUP_FRAMEWORK_TEMP);
    record.getBl().push_back(-1);
    struct Case {
        uint32_t size;
        const char* text;
        bool result;
        const char* what;
    } cases[] = {
        {11, " = {\n  ", false, "the name \"BL\" needs 5 bytes at 7, 1 short"},
        {12, " = {\n  BL", false, "the name fits; \" = [\\n\" needs 6 at 9"},
        {34, " = {\n  BL = [\n    ", false, "the index needs 17 bytes at 18, 1 short"},
        {35, " = {\n  BL = [\n    [0] = ", false, "the index fits; the int16's allowance needs 17 at 24"},
        {42, " = {\n  BL = [\n    [0] = -1 (0xFFFF)\n  ]\n", true, "the root's closing line is left out silently"},
        {43, " = {\n  BL = [\n    [0] = -1 (0xFFFF)\n  ]\n}\n", true, "everything fits"},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.size, 'Z');
        text[0] = 0;
        RawBuffer buffer(reinterpret_cast<uint8_t*>(text.data()), c.size);
        PrintEncoder encoder(&buffer, 0);
        EXPECT_EQ(encoder.encode(&buffer, &record), c.result) << c.size << " bytes: " << c.what;
        EXPECT_EQ(std::string(text.data()), c.text) << c.size << " bytes: " << c.what;
    }
}

TEST_F(PrintTest, SecretMembersLeaveNoTrace) {
    SecretHolder record(MEM_GROUP_FRAMEWORK_TEMP);
    record.setName("visible");
    record.setSecr("hunter2-password");
    record.getKeys().resize(1);
    record.getKeys()[0].set("session-key-XYZ");
    char text[2048];
    std::string printed = record.print(text, sizeof(text), 0);
    EXPECT_NE(printed.find("visible"), std::string::npos);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("SECR"), std::string::npos) << "not even the member's name";
    EXPECT_EQ(printed.find("session-key"), std::string::npos);
    EXPECT_EQ(printed.find("KEYS"), std::string::npos);

    std::vector<uint8_t> bytes = VexorTest::encodeRecord(record);
    SecretHolder decoded(MEM_GROUP_FRAMEWORK_TEMP);
    VexorTest::decodeBytes(bytes, decoded);
    EXPECT_STREQ(decoded.getSecr(), "hunter2-password") << "encoding and decoding keep secrets";
}

TEST_F(PrintTest, WirePrinterCases) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"A6 ED 00 64 FF FF FF FB", "{\n  INT .int32=-5\n}\n"},
        {"CF 4C 80 14 61 62 63 00", "{\n  STR .string=\"abc\"\n}\n"},
        {"87 2C 80 A1 03 31 01 02 03", "{\n  ARR .uint8[3]={ 1 2 3 } \n}\n"},
        {"9F 2A 64 A2 02 02 64 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04",
         "{\n  GRID.int32[2][2]={ { 1 2 } { 3 4 } } \n}\n"},
        {"AE 5E 73 C2 1F 02 61 00 64 00 00 00 01 02 62 00 00 00 00 02",
         "{\n  KEYS.map[2]={ { \"a\" = 1 } { \"b\" = 2 } }\n}\n"},
        {"CF 58 80 00 A6 ED 00 42 00 07 00", "{\n  SUB .struct=\n  {\n    INT .int16=7\n  } \n}\n"},
        {"CF 58 80 D0 7F", "{\n}\n"},
        {"CF 58 80 D0 00 A6 ED 00 64 00 00 00 09", "{\n  INT .int32=9\n}\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wirePrint(VexorTest::hexBytes(c.bytes)), c.text) << c.bytes;

    std::string blob = wirePrint(VexorTest::hexBytes("8A CB E2 B3 41 00 FF"));
    EXPECT_EQ(blob.substr(0, 23), "{\n  BLOB.blob= {\n    41");
    EXPECT_NE(blob.find("41 00 ff " + std::string(39, ' ') + "A.." + std::string(13, ' ') + "\n"), std::string::npos)
        << blob;

    std::string cut = wirePrint(VexorTest::hexBytes("CF 4C 80 1F 14 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 00"), 10);
    EXPECT_EQ(cut, "{\n  STR \"");
}

TEST_F(PrintTest, TagsFromNames) {
    EXPECT_EQ(HeatUtil::makeTag("name"), HeatUtil::makeTag("NAME"));
    EXPECT_EQ(HeatUtil::makeTag("NAME"), 0xBA1B6500u);
    for (const char* bad : {"NAMES", "", "1ABC", "A{", "A~"})
        EXPECT_EQ(HeatUtil::makeTag(bad), 0u) << bad;
    char out[5];
    EXPECT_EQ(HeatUtil::decodeTag(HeatUtil::makeTag("A"), out, 5, false), 1u);
    EXPECT_EQ(HeatUtil::decodeTag(HeatUtil::makeTag("A"), out, 4, false), 0u);
    EXPECT_EQ(HeatUtil::decodeTag(0xBA1B6500u, out, 5, true), 4u);
    EXPECT_STREQ(out, "name");
}

TEST_F(PrintTest, WalkOfForgedInputStaysBounded) {
    // A forged array claiming 2^21 empty elements, and nesting deeper than 32.
    std::string text = wirePrint(VexorTest::hexBytes("87 2C 80 A1 FF FF 7F 30 00 00"));
    EXPECT_EQ(text, "{\n}\n") << "a count above the bytes left ends the walk";
    std::string deep;
    for (int i = 0; i < 60; ++i)
        deep += "CF 58 80 00 ";
    text = wirePrint(VexorTest::hexBytes(deep), 1 << 16);
    EXPECT_LT(std::count(text.begin(), text.end(), '{'), 40) << "the walk stops nesting at 32 levels";
}

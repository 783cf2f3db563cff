#include "everykind.h"
#include "wire.h"

#include "HeatTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vexor;
using namespace Vexor::Wire;
using VexorTest::encodeHex;
using VexorTest::expect;
using VexorTest::hexBytes;

namespace {

class HeatEncoderTest : public ::testing::Test {
protected:
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};


}  // namespace

// Every row of the worked examples, with the bytes typed in from the table.
TEST_F(HeatEncoderTest, WorkedExamples) {
    Int32Rec int32Rec(MEM_GROUP_FRAMEWORK_TEMP);
    int32Rec.setValue(5);
    EXPECT_EQ(encodeHex(int32Rec), expect("12 34 56 64 00 00 00 05"));

    Int8Rec int8Rec(MEM_GROUP_FRAMEWORK_TEMP);
    int8Rec.setValue(-1);
    EXPECT_EQ(encodeHex(int8Rec), expect("12 34 56 21 FF"));

    BoolRec boolRec(MEM_GROUP_FRAMEWORK_TEMP);
    boolRec.setValue(true);
    EXPECT_EQ(encodeHex(boolRec), expect("12 34 56 21 01"));

    UInt16Rec uint16Rec(MEM_GROUP_FRAMEWORK_TEMP);
    uint16Rec.setValue(0x0102);
    EXPECT_EQ(encodeHex(uint16Rec), expect("12 34 56 52 01 02"));

    StringRec stringRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(stringRec), expect("12 34 56 11 00"));
    stringRec.setValue("abc");
    EXPECT_EQ(encodeHex(stringRec), expect("12 34 56 14 61 62 63 00"));
    stringRec.setValue("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(encodeHex(stringRec),
              expect("12 34 56 1F 15 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 00"));

    BlobRec blobRec(MEM_GROUP_FRAMEWORK_TEMP);
    const uint8_t blob[] = {0xB0, 0xB1, 0xB2};
    blobRec.getValue().setData(blob, 3);
    EXPECT_EQ(encodeHex(blobRec), expect("12 34 56 B3 B0 B1 B2"));

    UInt32ListRec listRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(listRec), "") << "an empty list writes nothing";
    listRec.getValue().push_back(1);
    listRec.getValue().push_back(2);
    EXPECT_EQ(encodeHex(listRec), expect("12 34 56 A1 02 74 00 00 00 01 00 00 00 02"));

    StringListRec stringList(MEM_GROUP_FRAMEWORK_TEMP);
    stringList.getValue().resize(2);
    stringList.getValue()[0].set("x");
    stringList.getValue()[1].set("yz");
    EXPECT_EQ(encodeHex(stringList), expect("12 34 56 A1 02 1F 02 78 00 03 79 7A 00"));

    U32StringMapRec mapRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(mapRec), "") << "an empty map writes nothing";
    mapRec.getValue()[1].set("a");
    EXPECT_EQ(encodeHex(mapRec), expect("12 34 56 C1 74 00 00 00 01 1F 02 61 00"));

    NestedRec nested(MEM_GROUP_FRAMEWORK_TEMP);
    nested.getValue().setValue(5);
    EXPECT_EQ(encodeHex(nested), expect("12 34 56 00 12 34 57 64 00 00 00 05 00"));

    EmptyNestedRec emptyNested(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(emptyNested), expect("12 34 56 00 00"));

    UnionRec unionRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(unionRec), expect("12 34 56 D0 7F"));
    unionRec.getValue().setNumber(5);
    EXPECT_EQ(encodeHex(unionRec), expect("12 34 56 D0 00 12 34 57 64 00 00 00 05"));
}

TEST_F(HeatEncoderTest, VarsizeRows) {
    struct Row {
        uint32_t value;
        const char* bytes;
    } rows[] = {
        {5, "05"},         {0x7F, "7F"},          {0x80, "81 00"},          {300, "82 2C"},
        {0x3FFF, "FF 7F"}, {0x4000, "81 80 00"},  {0x1FFFFF, "FF FF 7F"},
    };
    for (const Row& row : rows) {
        // A blob's size beyond 14 travels as a varsize after the size field 15.
        BlobRec blobRec(MEM_GROUP_FRAMEWORK_TEMP);
        std::vector<uint8_t> bytes(row.value, 0xAB);
        ASSERT_TRUE(blobRec.getValue().setData(bytes.data(), row.value));
        std::vector<uint8_t> encoded = VexorTest::encodeRecord(blobRec);
        std::string header = row.value <= 14 ? "12 34 56 B" + std::string(1, "0123456789ABCDE"[row.value])
                                             : std::string("12 34 56 BF ") + row.bytes;
        std::vector<uint8_t> expected = hexBytes(header);
        ASSERT_GE(encoded.size(), expected.size());
        EXPECT_EQ(VexorTest::hexText(encoded.data(), expected.size()), expect(header)) << "value " << row.value;
        EXPECT_EQ(encoded.size(), expected.size() + row.value) << "value " << row.value;
    }
}

TEST_F(HeatEncoderTest, AllDefaultsWriteEveryMemberButEmptyContainers) {
    AllDefaults record(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(encodeHex(record), expect("12 34 56 31 00"
                                        " 12 34 57 11 00"
                                        " 12 34 58 D0 7F"
                                        " 12 34 5B 88 FF FF FF FF FF FF FF FF"));
}

TEST_F(HeatEncoderTest, SizeFieldLimits) {
    StringRec stringRec(MEM_GROUP_FRAMEWORK_TEMP);
    stringRec.setValue("abcdefghijklm");
    EXPECT_EQ(encodeHex(stringRec), expect("12 34 56 1E 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 00"));
    stringRec.setValue("abcdefghijklmn");
    EXPECT_EQ(encodeHex(stringRec), expect("12 34 56 1F 0F 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 00"));

    for (uint32_t count : {14u, 15u}) {
        U32StringMapRec mapRec(MEM_GROUP_FRAMEWORK_TEMP);
        std::string expected = count == 14 ? "12 34 56 CE" : "12 34 56 CF 0F";
        expected += " 74";
        for (uint32_t key = 0; key < count; ++key) {
            mapRec.getValue()[key].set("");
            char entry[32];
            snprintf(entry, sizeof(entry), " 00 00 00 %02X%s 01 00", key, key == 0 ? " 1F" : "");
            expected += entry;
        }
        EXPECT_EQ(encodeHex(mapRec), expect(expected)) << count << " entries";

        BlobRec blobRec(MEM_GROUP_FRAMEWORK_TEMP);
        std::vector<uint8_t> bytes(count, 0x11);
        blobRec.getValue().setData(bytes.data(), count);
        std::string blobExpected = count == 14 ? "12 34 56 BE" : "12 34 56 BF 0F";
        for (uint32_t i = 0; i < count; ++i)
            blobExpected += " 11";
        EXPECT_EQ(encodeHex(blobRec), expect(blobExpected)) << count << " bytes";
    }
}

TEST_F(HeatEncoderTest, ListOf300AndListsOfRecordsAndUnions) {
    UInt32ListRec listRec(MEM_GROUP_FRAMEWORK_TEMP);
    for (uint32_t i = 0; i < 300; ++i)
        listRec.getValue().push_back(i);
    std::vector<uint8_t> encoded = VexorTest::encodeRecord(listRec);
    ASSERT_EQ(encoded.size(), 7u + 300 * 4);
    EXPECT_EQ(VexorTest::hexText(encoded.data(), 7), "12 34 56 A1 82 2C 74");
    EXPECT_EQ(VexorTest::hexText(encoded.data() + 7 + 299 * 4, 4), "00 00 01 2B");

    RecordListRec records(MEM_GROUP_FRAMEWORK_TEMP);
    records.getValue().pull_back()->setValue(1);
    records.getValue().pull_back()->setValue(2);
    EXPECT_EQ(encodeHex(records), expect("12 34 56 A1 02 00 12 34 57 64 00 00 00 01 00"
                                         " 12 34 57 64 00 00 00 02 00"));

    UnionListRec unions(MEM_GROUP_FRAMEWORK_TEMP);
    unions.getValue().pull_back()->setNumber(3);
    unions.getValue().pull_back();
    EXPECT_EQ(encodeHex(unions), expect("12 34 56 A1 02 D0 00 12 34 57 64 00 00 00 03 7F"));
}

TEST_F(HeatEncoderTest, NegativeValuesUseTheirFullWidth) {
    Int64Rec record(MEM_GROUP_FRAMEWORK_TEMP);
    record.setValue(-1);
    EXPECT_EQ(encodeHex(record), expect("12 34 56 88 FF FF FF FF FF FF FF FF"));
}

TEST_F(HeatEncoderTest, TooSmallBufferFailsWithoutOverrun) {
    NestedRec nested(MEM_GROUP_FRAMEWORK_TEMP);
    nested.getValue().setValue(5);
    uint8_t block[13 + 4];
    memset(block, 0xEE, sizeof(block));
    RawBuffer exact(block, 13);
    HeatEncoder encoder;
    EXPECT_TRUE(encoder.encode(&exact, &nested));
    for (uint32_t size = 0; size < 13; ++size) {
        memset(block, 0xEE, sizeof(block));
        RawBuffer small(block, size);
        HeatEncoder failing;
        EXPECT_FALSE(failing.encode(&small, &nested)) << "room for " << size << " bytes";
        EXPECT_EQ(block[size], 0xEE) << "nothing is written past " << size << " bytes";
        EXPECT_GT(failing.getErrorCount(), 0);
    }
    EXPECT_FALSE(encoder.encode(&exact, nullptr)) << "a missing record encodes nothing";
}

TEST_F(HeatEncoderTest, TagTravelsShiftedAndIsWrittenAsThreeBytes) {
    Vexor::Sample::Every every(MEM_GROUP_FRAMEWORK_TEMP);
    std::vector<uint8_t> encoded = VexorTest::encodeRecord(every);
    EXPECT_EQ(VexorTest::hexText(encoded.data(), 5), "86 99 00 21 FB")
        << "the int8 of tag 0x869900 comes first with its default -5";
    std::vector<uint8_t> again = VexorTest::encodeRecord(every);
    EXPECT_EQ(encoded, again) << "encoding twice gives identical bytes";
    EXPECT_EQ(VexorTest::hexText(encoded.data() + encoded.size() - 18, 18),
              "C0 00 00 00 8A 00 00 64 00 00 00 07 8B 00 00 11 00 00")
        << "the nested record declared first but tagged last is written last";
}

TEST_F(HeatEncoderTest, StringSizeFieldAndVarsizeRoundTrip) {
    // Size is length + 1: up to 14 in the type byte, then a varsize of one,
    // two or more bytes; the decoder reads each form back.
    struct Row {
        uint32_t length;
        const char* header;
    } rows[] = {
        {0, "12 34 56 11"},       {13, "12 34 56 1E"},      {14, "12 34 56 1F 0F"},
        {126, "12 34 56 1F 7F"},  {127, "12 34 56 1F 81 00"}, {300, "12 34 56 1F 82 2D"},
    };
    for (const Row& row : rows) {
        WideStringRec record(MEM_GROUP_FRAMEWORK_TEMP);
        std::string text(row.length, 'q');
        record.setValue(text.c_str());
        ASSERT_EQ(std::string(record.getValue()), text) << "length " << row.length;
        std::vector<uint8_t> encoded = VexorTest::encodeRecord(record);
        std::vector<uint8_t> header = hexBytes(row.header);
        ASSERT_EQ(encoded.size(), header.size() + row.length + 1) << "length " << row.length;
        EXPECT_EQ(VexorTest::hexText(encoded.data(), header.size()), expect(row.header)) << "length " << row.length;
        EXPECT_EQ(encoded.back(), 0) << "the text travels with its terminator";
        for (bool useStringBuffer : {false, true}) {
            WideStringRec decoded(MEM_GROUP_FRAMEWORK_TEMP);
            std::vector<uint8_t> storage = encoded;
            EXPECT_TRUE(VexorTest::decodeBytes(storage, decoded, useStringBuffer)) << "length " << row.length;
            EXPECT_EQ(std::string(decoded.getValue()), text)
                << "length " << row.length << ", string buffer " << useStringBuffer;
        }
    }
}

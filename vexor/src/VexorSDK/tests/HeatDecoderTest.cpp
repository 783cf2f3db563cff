/*
 * Feeds small payloads, mostly written as hex, to the decoder and checks what lands in the record,
 * whether the decode succeeds and how many errors it counts. The records have few members, so one
 * element is under test at a time. Input that can be tolerated leaves a default and counts
 * nothing, while refused input counts an error and fails the decode. A reply job shows what that
 * result means for a callback. Counters in the fixture's allocator back the checks on forged
 * sizes, shared blocks and freeing.
 */
#include "everykind.h"
#include "wire.h"

#include "HeatTestSupport.h"

#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Vexor;
using namespace Vexor::Wire;
using VexorTest::decodeBytes;
using VexorTest::hexBytes;

namespace {

class HeatDecoderTest : public ::testing::Test {
protected:
    // The allocator is declared before the scope that points to it. Members are destroyed in
    // reverse order, so the scope ends while the allocator still exists.
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};

// Makes a new record of a type fixed at compile time and hands it over as the base type. Being a
// plain function without arguments, it can be stored in a table column, one instance per row.
template <typename T>
std::unique_ptr<Tdf> makeRecord() {
    return std::unique_ptr<Tdf>(new T(MEM_GROUP_FRAMEWORK_TEMP));
}

// A reply job that records what its callback receives.
template <typename Reply>
class ReplyJob : public RpcJobBase {
public:
    ReplyJob() : RpcJobBase(1, 2, nullptr) {}
    int calls = 0;
    bool delivered = false;
    VexorError error = ERR_OK;

protected:
    void doCallback(const Tdf* response, const Tdf*, VexorError callbackError) override {
        ++calls;
        // Only whether a response came is kept, not the pointer, so nothing here depends on how
        // long the response lives.
        delivered = response != nullptr;
        error = callbackError;
    }
    Tdf* createResponseTdf(MemoryGroupId& memGroupId) override { return createTdf<Reply>(memGroupId); }
    // This job has no error record to decode into, so a failed reply reaches the callback through
    // its error code alone.
    Tdf* createErrorTdf(MemoryGroupId&) override { return nullptr; }
};

// The starting values differ from what a run that worked would leave: the errors are -1 and the
// calls 0, so a step that never happened cannot pass for a good result.
struct AbsenceOutcome {
    bool decoded = false;
    int32_t errors = -1;
    bool defaults = false;  // the absent member holds its default
    int calls = 0;
    bool delivered = false;
    VexorError error = ERR_OK;
};

// Decodes `hex` into a fresh Reply, then hands the same payload to a reply job.
template <typename Reply>
AbsenceOutcome decodeAbsence(const char* hex, std::function<bool(const Reply&)> holdsDefault) {
    // The payload is used twice: once decoded directly, to see the result, the error count and the
    // defaults, and once passed through a job, to see what its callback gets.
    AbsenceOutcome outcome;
    std::vector<uint8_t> bytes = hexBytes(hex);
    Reply record(MEM_GROUP_FRAMEWORK_TEMP);
    outcome.decoded = decodeBytes(bytes, record, false, &outcome.errors);
    outcome.defaults = holdsDefault(record);
    ReplyJob<Reply> job;
    RawBuffer payload(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The buffer is laid over bytes that are already there. Moving its write position past them
    // marks them as content for the decoder to read.
    payload.put(static_cast<uint32_t>(bytes.size()));
    HeatDecoder decoder(nullptr, false, 0);
    // The reply itself is passed in as ERR_OK, so another error in the callback must come from
    // decoding the payload.
    job.handleReply(ERR_OK, &decoder, &payload);
    outcome.calls = job.calls;
    outcome.delivered = job.delivered;
    outcome.error = job.error;
    return outcome;
}

}  // namespace

TEST_F(HeatDecoderTest, WorkedExamplesDecodeBack) {
    // The bytes 12 34 56 are the tag, 6 is the type for int32 and 4 the size in bytes. The value
    // follows with its high byte first.
    std::vector<uint8_t> bytes = hexBytes("12 34 56 64 00 00 00 05");
    Int32Rec int32Rec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, int32Rec));
    EXPECT_EQ(int32Rec.getValue(), 5);

    bytes = hexBytes("12 34 56 21 FF");
    Int8Rec int8Rec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, int8Rec));
    EXPECT_EQ(int8Rec.getValue(), -1);

    bytes = hexBytes("12 34 56 52 01 02");
    UInt16Rec uint16Rec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, uint16Rec));
    EXPECT_EQ(uint16Rec.getValue(), 0x0102);

    // The size 4 covers the three letters and the terminating 0.
    bytes = hexBytes("12 34 56 14 61 62 63 00");
    StringRec stringRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, stringRec));
    EXPECT_STREQ(stringRec.getValue(), "abc");

    bytes = hexBytes("12 34 56 B3 B0 B1 B2");
    BlobRec blobRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, blobRec));
    ASSERT_EQ(blobRec.getValue().getCount(), 3u);
    EXPECT_EQ(blobRec.getValue().getData()[2], 0xB2);

    // A1 means one dimension, 02 two elements, and 1F strings whose lengths are written out. The
    // type stands once, so the second element starts at its length, 03.
    bytes = hexBytes("12 34 56 A1 02 1F 02 78 00 03 79 7A 00");
    StringListRec stringList(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, stringList));
    ASSERT_EQ(stringList.getValue().size(), 2u);
    EXPECT_STREQ(stringList.getValue()[1].c_str(), "yz");

    bytes = hexBytes("12 34 56 C1 74 00 00 00 01 1F 02 61 00");
    U32StringMapRec mapRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, mapRec));
    ASSERT_EQ(mapRec.getValue().size(), 1u);
    EXPECT_STREQ(mapRec.getValue().find(1)->second.c_str(), "a");

    // The type byte 00 opens a nested record. Its member has a tag of its own, 0x123457, and the
    // last 00 closes it.
    bytes = hexBytes("12 34 56 00 12 34 57 64 00 00 00 05 00");
    NestedRec nested(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, nested));
    EXPECT_EQ(nested.getValue().getValue(), 5);

    bytes = hexBytes("12 34 56 D0 00 12 34 57 64 00 00 00 05");
    UnionRec unionRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, unionRec));
    EXPECT_EQ(unionRec.getValue().getActiveMemberIndex(), 0u);
    EXPECT_EQ(unionRec.getValue().getNumber(), 5);

    // The union still holds the number from the decode above, so index 7F, which is 127, has
    // something to clear.
    bytes = hexBytes("12 34 56 D0 7F");
    EXPECT_TRUE(decodeBytes(bytes, unionRec));
    EXPECT_EQ(unionRec.getValue().getActiveMemberIndex(), 127u) << "index 127 switches to no member";
}

// Tolerance: each fixture is decoded into a record with members before and
// after the element under test; the checks say what must survive.
TEST_F(HeatDecoderTest, ToleranceTable) {
    // The functions in this table build the record they decode into and make their own checks. Of
    // the arguments they are passed, they use the bytes.
    struct Case {
        const char* name;
        const char* bytes;
        std::function<bool(Tdf&, std::vector<uint8_t>&, int32_t&)> run;
    };
    auto aroundCheck = [](int32_t before, int32_t inner, int32_t after, bool result, int32_t errors) {
        // The expected values are captured by copy, because the parameters of the outer function
        // are gone by the time a row runs.
        return [=](Tdf&, std::vector<uint8_t>& bytes, int32_t&) {
            Around record(MEM_GROUP_FRAMEWORK_TEMP);
            int32_t count = 0;
            bool ok = decodeBytes(bytes, record, false, &count);
            EXPECT_EQ(record.getBefore(), before);
            EXPECT_EQ(record.getValue().getValue(), inner);
            EXPECT_EQ(record.getAfter(), after);
            EXPECT_EQ(ok, result);
            EXPECT_EQ(count, errors);
            return true;
        };
    };
    auto tailCheck = [](int32_t after, bool result) {
        return [=](Tdf&, std::vector<uint8_t>& bytes, int32_t&) {
            Tail record(MEM_GROUP_FRAMEWORK_TEMP);
            bool ok = decodeBytes(bytes, record);
            EXPECT_EQ(record.getAfter(), after);
            EXPECT_EQ(ok, result);
            return true;
        };
    };
    // Looking for a member passes over smaller tags and stops at a greater one. In the first row
    // tag 0x100000 is below 0x200000, so its four data bytes are skipped and the 7 behind them is
    // read. The right tag with another type or size leaves the default, and so does an integer cut
    // short; neither counts as an error. A missing nested record does count one, yet the members
    // after it are still read.
    const Case cases[] = {
        {"unknown smaller int", "10 00 00 64 00 00 00 09 20 00 00 64 00 00 00 07", tailCheck(7, true)},
        {"unknown smaller long string", "10 00 00 1F 10 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 00 20 00 00 64 00 00 00 07",
         tailCheck(7, true)},
        {"unknown smaller record with nested list",
         "10 00 00 00 10 00 01 A1 02 74 00 00 00 01 00 00 00 02 00 20 00 00 64 00 00 00 07", tailCheck(7, true)},
        {"unknown smaller map of records",
         "10 00 00 C2 74 00 00 00 01 00 12 34 57 64 00 00 00 05 00 00 00 00 02 12 34 57 64 00 00 00 06 00"
         " 20 00 00 64 00 00 00 07",
         tailCheck(7, true)},
        {"unknown smaller union", "10 00 00 D0 00 12 34 57 1F 10 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 00"
                                  " 20 00 00 64 00 00 00 07",
         tailCheck(7, true)},
        {"unknown smaller blob", "10 00 00 B2 AA BB 20 00 00 64 00 00 00 07", tailCheck(7, true)},
        {"greater tag only: absent, no error", "30 00 00 64 00 00 00 07", tailCheck(0, true)},
        {"int64 where int32 expected", "20 00 00 88 00 00 00 00 00 00 00 09 30 00 00 64 00 00 00 01",
         tailCheck(0, true)},
        {"int32 with size field 2", "20 00 00 62 00 09", tailCheck(0, true)},
        {"truncated payload", "20 00 00 64 00 00", tailCheck(0, true)},
        {"nested record with unknown members skipped to its terminator",
         "10 00 00 64 00 00 00 01 12 34 56 00 12 34 57 64 00 00 00 05 12 34 58 1F 03 61 62 00 12 34 59 00 00 00"
         " 20 00 00 64 00 00 00 03",
         aroundCheck(1, 5, 3, true, 0)},
        {"nested record missing counts an error", "10 00 00 64 00 00 00 01 20 00 00 64 00 00 00 03",
         aroundCheck(1, 0, 3, false, 1)},
        {"empty payload", "", aroundCheck(0, 0, 0, false, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = hexBytes(c.bytes);
        Tail unused(MEM_GROUP_FRAMEWORK_TEMP);
        int32_t errors = 0;
        c.run(unused, bytes, errors);
    }

    struct BoolCase {
        const char* bytes;
        // The byte 1 gives true. A 2 gives false, so the rule is not that whatever differs from
        // zero is true.
        bool expected;
    } bools[] = {{"12 34 56 21 01", true}, {"12 34 56 21 02", false}, {"12 34 56 21 00", false}};
    for (const BoolCase& c : bools) {
        std::vector<uint8_t> bytes = hexBytes(c.bytes);
        BoolRec record(MEM_GROUP_FRAMEWORK_TEMP);
        decodeBytes(bytes, record);
        EXPECT_EQ(record.getValue(), c.expected) << c.bytes;
    }
}

// A nested record that is present (its terminator follows) but lacks its last
// member: a scalar, a list or a union left out keeps its default and counts
// nothing, so the reply reaches its callback; a nested record left out counts
// one error, so the reply is refused and the callback gets ERR_SYSTEM.
TEST_F(HeatDecoderTest, AbsentMembersOfNestedRecords) {
    struct Case {
        const char* what;
        std::function<AbsenceOutcome()> run;
        bool decoded;
        int32_t errors;
        bool delivered;
        VexorError error;
    } cases[] = {
        {"absent scalar",
         [] { return decodeAbsence<NestedRec>("12 34 56 00 00", [](const NestedRec& r) { return r.getValue().getValue() == 0; }); },
         true, 0, true, ERR_OK},
        {"absent list",
         [] {
             // In 12 34 56 00 00 the first 00 opens the nested record and the second closes it at
             // once. The record is there, but it has no members.
             return decodeAbsence<NestedListRec>("12 34 56 00 00",
                                                 [](const NestedListRec& r) { return r.getValue().getValues().empty(); });
         },
         true, 0, true, ERR_OK},
        {"absent record",
         [] {
             // The innermost record is the one left out here, which is the case that counts an
             // error. The default is still in place, but the job passes no response on and reports
             // ERR_SYSTEM.
             return decodeAbsence<NestedRecordRec>(
                 "12 34 56 00 00", [](const NestedRecordRec& r) { return r.getValue().getValue().getValue() == 0; });
         },
         false, 1, false, ERR_SYSTEM},
        {"absent union",
         [] {
             return decodeAbsence<NestedUnionRec>("12 34 56 00 00", [](const NestedUnionRec& r) {
                 return r.getValue().getValue().getActiveMemberIndex() == TdfUnion::INVALID_MEMBER_INDEX;
             });
         },
         true, 0, true, ERR_OK},
    };
    for (const Case& c : cases) {
        AbsenceOutcome outcome = c.run();
        // Direct decode and callback are checked side by side, so a change in what counts as an
        // error shows up together with its effect on the reply.
        EXPECT_EQ(outcome.decoded, c.decoded) << c.what;
        EXPECT_EQ(outcome.errors, c.errors) << c.what;
        EXPECT_TRUE(outcome.defaults) << c.what << ": the absent member keeps its default";
        EXPECT_EQ(outcome.calls, 1) << c.what << ": the callback runs once";
        EXPECT_EQ(outcome.delivered, c.delivered) << c.what << ": whether the reply reaches the callback";
        EXPECT_EQ(outcome.error, c.error) << c.what;
    }
}

TEST_F(HeatDecoderTest, UnterminatedStringIsCopiedAndCut) {
    // A string element of size 6 whose bytes hold no 0, followed by another member.
    std::vector<uint8_t> bytes = hexBytes("12 34 56 16 61 62 63 64 65 66 20 00 00 64 00 00 00 07");
    StringTail record(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, record));
    EXPECT_STREQ(record.getValue(), "abc") << "the text stops at the element's end and is cut to capacity";
    EXPECT_EQ(record.getAfter(), 7);
    // Index 4 is the first letter, after three tag bytes and the type byte. Changing it would
    // alter the record's text if the string still pointed into the payload.
    bytes[4] = 'x';
    EXPECT_STREQ(record.getValue(), "abc") << "the text is a copy, not a view of the payload";

    std::vector<uint8_t> withTable = hexBytes("12 34 56 16 61 62 63 64 65 66 20 00 00 64 00 00 00 07");
    StringTail tabled(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(withTable, tabled, true));
    EXPECT_STREQ(tabled.getValue(), "abc") << "a text copied into the string buffer is cut to capacity too";
}

TEST_F(HeatDecoderTest, ListWithOtherElementTypeKeepsCountAndSkips) {
    // The list holds strings, but the payload announces int32 elements, type byte 64. Their eight
    // data bytes are passed over, and the two strings stay empty.
    std::vector<uint8_t> bytes = hexBytes("12 34 56 A1 02 64 00 00 00 01 00 00 00 02");
    StringListRec record(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, record));
    ASSERT_EQ(record.getValue().size(), 2u) << "as many default elements as the header announces";
    EXPECT_STREQ(record.getValue()[0].c_str(), "");
}

TEST_F(HeatDecoderTest, ForgedCountsAreRefused) {
    // Nine bytes claiming 2^21 - 1 records.
    std::vector<uint8_t> bytes = hexBytes("12 34 56 A1 FF FF 7F 00 00");
    RecordListRec record(MEM_GROUP_FRAMEWORK_TEMP);
    // Taken after the record is built, so the constructor's own allocations do not count.
    int before = mAllocator.mAllocs;
    int32_t errors = 0;
    EXPECT_FALSE(decodeBytes(bytes, record, false, &errors));
    EXPECT_EQ(record.getValue().size(), 0u);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(mAllocator.mAllocs, before) << "nothing is allocated for a refused count";

    // A map claiming more entries than bytes, then a member that must no longer be read.
    bytes = hexBytes("12 34 56 CF FF 7F 74 00 00 00 01 1F 02 61 00");
    U32StringMapRec mapRec(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_FALSE(decodeBytes(bytes, mapRec));
    EXPECT_EQ(mapRec.getValue().size(), 0u);
}

// A string or blob length, a list's dimension count or a list or map
// element's length that the bytes left cannot hold refuses the record, as a
// forged count does, instead of emptying the member and handing on the rest.
TEST_F(HeatDecoderTest, ImpossibleSizesAreRefused) {
    struct Case {
        const char* name;
        const char* bytes;
        // A function instead of a record, so that the two passes of a row each start with a new
        // record.
        std::unique_ptr<Tdf> (*make)();
        bool accepted;
    };
    // Lengths carry seven bits per byte, and the high bit says that more follow, so 87 FF FF FF 7F
    // is 0x7FFFFFFF. The accepted rows mark the limits of the rule: a length that reaches exactly
    // to the end is fine, and an integer cut short announces no length at all, so it merely keeps
    // its default.
    const Case cases[] = {
        {"string of 0x7FFFFFFF, then a member", "12 34 56 1F 87 FF FF FF 7F 61 62 63 00 20 00 00 64 00 00 00 07",
         makeRecord<StringTail>, false},
        {"string of 14 in the type byte where 11 bytes follow", "12 34 56 1E 61 62 00 20 00 00 64 00 00 00 07",
         makeRecord<StringTail>, false},
        {"string whose length is cut off", "12 34 56 1F 87 FF", makeRecord<StringRec>, false},
        {"blob of 0xFFFFFFF0", "12 34 56 BF 8F FF FF FF 70 01 02 03", makeRecord<BlobRec>, false},
        {"blob of 9 in the type byte where 2 bytes follow", "12 34 56 B9 01 02", makeRecord<BlobRec>, false},
        {"list element string of 0x7FFFFFFF", "12 34 56 A1 01 1F 87 FF FF FF 7F 61 00",
         makeRecord<StringListRec>, false},
        {"list of 0x7FFFFFFF dimensions", "12 34 56 AF 87 FF FF FF 7F 00", makeRecord<UInt32ListRec>, false},
        {"map value string of 0x7FFFFFFF", "12 34 56 C1 74 00 00 00 01 1F 87 FF FF FF 7F 61 00",
         makeRecord<U32StringMapRec>, false},
        {"map key string of 0x7FFFFFFF", "12 34 56 C1 1F 87 FF FF FF 7F 61 00 64 00 00 00 01",
         makeRecord<StringMapRec>, false},
        {"string that ends the payload exactly", "12 34 56 14 61 62 63 00", makeRecord<StringRec>, true},
        {"blob that ends the payload exactly", "12 34 56 B2 01 02", makeRecord<BlobRec>, true},
        {"cut-off integer: only the data ends", "12 34 56 64 00 00", makeRecord<Int32Rec>, true},
    };
    for (const Case& c : cases) {
        // With a string buffer the texts go into a shared table, and without one into strings of
        // their own. A size must be refused in the same way on both routes.
        for (bool useStringBuffer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (useStringBuffer ? " with a string buffer" : ""));
            std::vector<uint8_t> bytes = hexBytes(c.bytes);
            std::unique_ptr<Tdf> record = c.make();
            int32_t errors = 0;
            EXPECT_EQ(decodeBytes(bytes, *record, useStringBuffer, &errors), c.accepted);
            EXPECT_EQ(errors, c.accepted ? 0 : 1) << "one error for the size, none for what follows";
        }
    }
}

TEST_F(HeatDecoderTest, SkippingIsBoundedAndAlwaysAdvances) {
    // An unknown list of zero-size int32 elements claiming 127 elements in 5 bytes.
    std::vector<uint8_t> bytes = hexBytes("10 00 00 A1 7F 60 20 00 00 64 00 00 00 07");
    Tail tail(MEM_GROUP_FRAMEWORK_TEMP);
    decodeBytes(bytes, tail);
    EXPECT_EQ(tail.getAfter(), 0) << "the forged list cannot be skipped, so decoding ends";

    // 40 nested unknown records: skipping stops at 32 levels instead of recursing on.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "10 00 00 00 ";
    for (int i = 0; i < 40; ++i)
        deep += "00 ";
    deep += "20 00 00 64 00 00 00 07";
    bytes = hexBytes(deep);
    int32_t errors = 0;
    EXPECT_FALSE(decodeBytes(bytes, tail, false, &errors));
    EXPECT_GT(errors, 0);

    // A two-dimensional unknown list whose product exceeds the bytes left.
    bytes = hexBytes("10 00 00 A2 FF 7F FF 7F 30 20 00 00 64 00 00 00 07");
    decodeBytes(bytes, tail);
    EXPECT_EQ(tail.getAfter(), 0);
}

TEST_F(HeatDecoderTest, UnionIndexIsReadAsVarsizeEverywhere) {
    // Index 0x80 (two bytes) names no alternative: the member that follows is
    // skipped, and the next member is still found, both as a member and when skipped.
    std::vector<uint8_t> bytes = hexBytes("10 00 00 64 00 00 00 01 12 34 56 D0 81 00 12 34 57 64 00 00 00 05"
                                          " 20 00 00 64 00 00 00 07");
    AroundUnion record(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, record));
    EXPECT_EQ(record.getValue().getActiveMemberIndex(), 127u);
    EXPECT_EQ(record.getAfter(), 7);

    Tail tail(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(bytes, tail));
    EXPECT_EQ(tail.getAfter(), 7) << "skipping reads the same two-byte index";
}

TEST_F(HeatDecoderTest, OutOfOrderMapIsSortedAndDeduplicated) {
    // Keys "b", "A", "a" arrive out of order; the map ignores case.
    std::vector<uint8_t> bytes = hexBytes("12 34 56 C3 1F 02 62 00 64 00 00 00 01 02 41 00 00 00 00 02"
                                          " 02 61 00 00 00 00 03");
    {
        // The inner scope destroys the record before the allocator is asked, further down, what is
        // still live.
        StringMapRec record(MEM_GROUP_FRAMEWORK_TEMP);
        EXPECT_TRUE(decodeBytes(bytes, record));
        auto& map = record.getValue();
        ASSERT_EQ(map.size(), 2u) << "keys equal without regard to case are one key";
        EXPECT_STREQ(map.data()[0].first.c_str(), "A");
        EXPECT_EQ(map.data()[0].second, 2) << "the first of equal keys is kept";
        EXPECT_STREQ(map.data()[1].first.c_str(), "b");
        // The key "B" has to find the entry stored as "b", so the look-up must ignore case just as
        // the sorting does.
        TdfString<64> key;
        key.set("B");
        ASSERT_NE(map.find(key), map.end()) << "look-ups find keys after decoding";
    }

    // Out-of-order keys of a map of records: duplicates are destroyed once.
    bytes = hexBytes("12 34 56 C3 74 00 00 00 05 00 12 34 57 64 00 00 00 01 00 00 00 00 02 12 34 57 64 00 00 00 02 00"
                     " 00 00 00 05 12 34 57 64 00 00 00 03 00");
    {
        U32RecordMapRec records(MEM_GROUP_FRAMEWORK_TEMP);
        EXPECT_TRUE(decodeBytes(bytes, records));
        ASSERT_EQ(records.getValue().size(), 2u);
        EXPECT_EQ(records.getValue().data()[0].first, 2u);
        EXPECT_EQ(records.getValue().data()[1].second->getValue(), 1) << "the first record of key 5 is kept";
    }
    // Both scopes have ended, so a dropped duplicate that was forgotten would still be live here,
    // and one freed twice would raise the bad frees.
    EXPECT_EQ(mAllocator.live(), 0u) << "every record and block is freed once";
    EXPECT_EQ(mAllocator.mBadFrees, 0);
}

TEST_F(HeatDecoderTest, StringBufferHoldsAllTextsInOneBlock) {
    std::vector<uint8_t> bytes = hexBytes("12 34 56 A1 03 1F 02 78 00 03 79 7A 00 01 00");
    StringListRec record(MEM_GROUP_FRAMEWORK_TEMP);
    int before = mAllocator.mAllocs;
    EXPECT_TRUE(decodeBytes(bytes, record, true));
    const char* first = record.getValue()[0].c_str();
    // The texts take 2, 3 and 1 bytes with their terminating 0, so they start at 0, 2 and 5.
    // Strings that lie in the table do not own their text and must not free it.
    EXPECT_EQ(record.getValue()[1].c_str(), first + 2) << "texts lie one after the other";
    EXPECT_EQ(record.getValue()[2].c_str(), first + 5);
    EXPECT_FALSE(record.getValue()[0].isOwned());
    EXPECT_EQ(mAllocator.mAllocs - before, 2) << "one table and one vector block, nothing per string";
}

TEST_F(HeatDecoderTest, ReusedRecordNeverTouchesItsOldTable) {
    std::vector<uint8_t> first = hexBytes("12 34 56 14 61 62 63 00 20 00 00 64 00 00 00 07");
    std::vector<uint8_t> second = hexBytes("20 00 00 64 00 00 00 09");
    StringTail record(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(decodeBytes(first, record, true));
    // This payload has no string. The member still points into the table of the first decode and
    // has to be given its default; left alone, it would refer to storage that is gone.
    decodeBytes(second, record, true);
    EXPECT_STREQ(record.getValue(), "") << "an absent string takes its default, away from the freed table";
    EXPECT_EQ(record.getAfter(), 9);
    EXPECT_EQ(mAllocator.mBadFrees, 0);
}

TEST_F(HeatDecoderTest, DecodeOfEveryRecordAllocatesBoundedByPayload) {
    // One pool block per decoded record list.
    Vexor::Sample::Every every(MEM_GROUP_FRAMEWORK_TEMP);
    for (int i = 0; i < 5; ++i)
        every.getItems().pull_back()->setValue(i);
    std::vector<uint8_t> bytes = VexorTest::encodeRecord(every);
    Vexor::Sample::Every decoded(MEM_GROUP_FRAMEWORK_TEMP);
    // Building and encoding the source used the same allocator, so counting starts after both.
    int before = mAllocator.mAllocs;
    decodeBytes(bytes, decoded);
    EXPECT_EQ(decoded.getItems().size(), 5u);
    // The last element is the telling one: if the fifth lies in the block, the block was made for
    // the whole list and did not fill up on the way.
    EXPECT_TRUE(decoded.getItems().isInBlock(decoded.getItems()[4])) << "all five records lie in the one block";
    EXPECT_LE(mAllocator.mAllocs - before, 4) << "the block, the pointer vector and little else";
}

TEST_F(HeatDecoderTest, DecodingAgainIntoAListMakesFreshElements) {
    // Three elements 5, 6, 7; then two empty ones; then four.
    std::string element = "12 34 57 64 00 00 00 0";
    std::vector<uint8_t> three = hexBytes("12 34 56 A1 03 00 " + element + "5 00 " + element + "6 00 " + element + "7 00");
    // After the element type 00 come just two terminators, so both records are present without
    // members.
    std::vector<uint8_t> twoEmpty = hexBytes("12 34 56 A1 02 00 00 00");
    std::vector<uint8_t> four =
        hexBytes("12 34 56 A1 04 00 " + element + "1 00 " + element + "2 00 " + element + "3 00 " + element + "4 00");
    RecordListRec record(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(three, record));
    ASSERT_EQ(record.getValue().size(), 3u);
    EXPECT_EQ(record.getValue()[2]->getValue(), 7);

    int before = mAllocator.mAllocs;
    // Two records fit where three lay, so the memory is used again without an allocation. The
    // elements in it must be made anew, or the old 5 and 6 would show through.
    ASSERT_TRUE(decodeBytes(twoEmpty, record));
    ASSERT_EQ(record.getValue().size(), 2u);
    EXPECT_EQ(record.getValue()[0]->getValue(), 0) << "absent members take defaults, not the last decode's 5";
    EXPECT_EQ(record.getValue()[1]->getValue(), 0) << "absent members take defaults, not the last decode's 6";
    EXPECT_EQ(mAllocator.mAllocs, before) << "the block of three holds two again";

    // Four records do not fit into the block of three, so this decode has to replace the block
    // while elements of the old one are still in the list.
    ASSERT_TRUE(decodeBytes(four, record));
    ASSERT_EQ(record.getValue().size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(record.getValue()[i]->getValue(), int32_t(i + 1)) << "element " << i;
    EXPECT_TRUE(record.getValue().isInBlock(record.getValue()[3])) << "a larger list gets a new block";

    // Shrinking once more leaves two elements in a block made for four. Clearing them must not
    // hand single elements to the allocator, which would count those as bad frees.
    ASSERT_TRUE(decodeBytes(twoEmpty, record));
    record.getValue().clear();
    EXPECT_EQ(record.getValue().size(), 0u);
    EXPECT_EQ(mAllocator.mBadFrees, 0);
}

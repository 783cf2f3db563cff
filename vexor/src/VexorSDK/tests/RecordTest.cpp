#include "everykind.h"
#include "wire.h"

#include "RecordsTestSupport.h"

#include "VexorSDK/shared/framework/tdf/tdfcopier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Vexor;
using VexorTest::CountingAllocator;
using VexorTest::ScopedDefaultAllocator;

namespace {

class RecordTest : public ::testing::Test {
protected:
    CountingAllocator mAllocator;
    ScopedDefaultAllocator mScope{&mAllocator};
};

// Records every visit call: the operation and the tag.
class TraceVisitor : public TdfCopier {
public:
    TraceVisitor() : TdfCopier(true) {}
    std::string trace;
    bool visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t reference, int32_t) override {
        add("int32", tag);
        lastReference = reference;
        (void)value;
        return true;
    }
    bool visit(Tdf&, Tdf&, uint32_t tag, int8_t&, int8_t, int8_t) override { return add("int8", tag); }
    bool visit(Tdf& root, Tdf&, uint32_t tag, Tdf& value, const Tdf&) override {
        add("record", tag);
        value.visit(*this, root);
        return true;
    }
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfStringBase&, const TdfStringBase&, const char*) override {
        return add("string", tag);
    }
    bool add(const char* what, uint32_t tag) {
        char text[32];
        snprintf(text, sizeof(text), "%s:%08X ", what, tag);
        trace += text;
        return true;
    }
    int32_t lastReference = 0;
};

}  // namespace

TEST_F(RecordTest, StringsAllocateOnceAtFullCapacity) {
    TdfString<33> text(MEM_GROUP_STATS);
    EXPECT_TRUE(text.set(""));
    EXPECT_FALSE(text.isSet());
    EXPECT_EQ(mAllocator.mAllocs, 0) << "an empty text allocates nothing";
    EXPECT_TRUE(text.set(std::string(32, 'a').c_str()));
    EXPECT_EQ(text.length(), 32u);
    EXPECT_EQ(mAllocator.mLive.begin()->second, 33u) << "the whole capacity at the first text";
    EXPECT_FALSE(text.set(std::string(33, 'b').c_str())) << "a longer text is cut and reported";
    EXPECT_EQ(text.length(), 32u);
    text.set("");
    text.set("c");
    EXPECT_EQ(mAllocator.mAllocs, 1) << "later texts reuse the buffer";

    TdfString<33> withDefault("default", MEM_GROUP_STATS);
    EXPECT_EQ(mAllocator.mAllocs, 2) << "a non-empty default allocates at construction";

    TdfString<33> source(MEM_GROUP_STATS);
    source.set("abc");
    TdfString<33> copy(source);
    EXPECT_EQ(copy.getMemGroupId(), MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_TRUE(copy.isOwned());
    EXPECT_FALSE(copy.isFullCapacity());
    EXPECT_EQ(mAllocator.mLive.rbegin() != mAllocator.mLive.rend(), true);
    int before = mAllocator.mFrees;
    copy.set("longer text");
    EXPECT_EQ(mAllocator.mFrees, before + 1) << "a copy's 4-byte buffer is replaced by the full capacity";
}

TEST_F(RecordTest, StringOrderingAndCaseFolding) {
    TdfString<8> upperB, lowerA, high, upperA;
    upperB.set("B");
    lowerA.set("a");
    high.set("\xE9");
    upperA.set("A");
    EXPECT_TRUE(upperB < lowerA);
    EXPECT_TRUE(high < lowerA) << "bytes of 0x80 and above order first";
    TdfStringCompareIgnoreCase less;
    EXPECT_FALSE(less(lowerA, upperA));
    EXPECT_FALSE(less(upperA, lowerA));
    EXPECT_TRUE(less(lowerA, upperB));
}

TEST_F(RecordTest, BufferPlacedStringsMoveOutOnSet) {
    char block[64];
    memset(block, 0, sizeof(block));
    TdfString<8> text(MEM_GROUP_FRAMEWORK);
    char* next = text.copyToBuffer("ab", block, false);
    EXPECT_EQ(next, block + 3);
    EXPECT_FALSE(text.isOwned());
    text.set("xyz");
    EXPECT_TRUE(text.isOwned()) << "a placed string without full capacity moves to its own buffer";
    EXPECT_STREQ(block, "ab") << "the shared block is left alone";
    next = text.copyToBuffer("ab", block, true);
    EXPECT_EQ(next, block + 8);
    text.set("xyz");
    EXPECT_STREQ(block, "xyz") << "with full capacity the new text goes into the block";
    text.copyToBuffer("0123456789", block + 16, true);
    EXPECT_STREQ(text.c_str(), "0123456") << "a full-capacity place is never overrun";
}

TEST_F(RecordTest, BlobRules) {
    TdfBlob blob(MEM_GROUP_FRAMEWORK);
    const uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_FALSE(blob.setData(bytes, 0));
    EXPECT_EQ(blob.getSize(), 0u);
    EXPECT_TRUE(blob.setData(bytes, 4));
    EXPECT_TRUE(blob.resize(4, true));
    EXPECT_EQ(blob.getData()[3], 4);
    EXPECT_FALSE(blob.resize(0, true));
    EXPECT_TRUE(blob.resize(2, true));
    EXPECT_LE(blob.getCount(), blob.getSize()) << "the count never exceeds the size";
    TdfBlob empty(MEM_GROUP_FRAMEWORK);
    blob.setData(bytes, 4);
    empty.copyInto(blob);
    EXPECT_EQ(blob.getCount(), 4u) << "copying from an empty blob leaves the target";
    EXPECT_TRUE(blob.setData(nullptr, 0));
    EXPECT_EQ(blob.getData(), nullptr);
}

TEST_F(RecordTest, UnionSwitching) {
    Sample::Choice choice(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(choice.getActiveMemberIndex(), 127u);
    EXPECT_EQ(choice.getText(), nullptr);
    EXPECT_EQ(choice.getItem(), nullptr);
    TraceVisitor trace;
    choice.visit(trace, choice);
    EXPECT_EQ(trace.trace, "") << "an empty union presents nothing";
    choice.switchActiveMember(2);
    ASSERT_NE(choice.getItem(), nullptr);
    choice.getItem()->setValue(99);
    choice.switchActiveMember(2);
    EXPECT_EQ(choice.getItem()->getValue(), 7) << "switching to the active member recreates it";
    choice.switchActiveMember(200);
    EXPECT_EQ(choice.getActiveMemberIndex(), 127u);
    choice.setText("hello");
    choice.visit(trace, choice);
    EXPECT_EQ(trace.trace, "string:DA1B3500 ") << "alternatives travel under the value tag";
}

TEST_F(RecordTest, VisitOrderAndReference) {
    Wire::Around first(MEM_GROUP_FRAMEWORK);
    Wire::Around second(MEM_GROUP_FRAMEWORK);
    first.setAfter(1);
    second.setAfter(2);
    TraceVisitor trace;
    first.visit(trace, first);
    EXPECT_EQ(trace.trace, "int32:10000000 record:12345600 int32:12345700 int32:20000000 ");
    EXPECT_EQ(trace.lastReference, 1) << "the two-argument visit is its own reference";
    first.visit(trace, first, second);
    EXPECT_EQ(trace.lastReference, 2) << "the three-argument visit presents the reference's values";

    Sample::Every every(MEM_GROUP_FRAMEWORK);
    TraceVisitor everyTrace;
    every.visit(everyTrace, every);
    EXPECT_EQ(everyTrace.trace.rfind("record:C0000000", std::string::npos) != std::string::npos, true);
    EXPECT_EQ(everyTrace.trace.find("int8:86990000"), 0u)
        << "the member declared second but tagged lowest comes first: " << everyTrace.trace;
    EXPECT_STREQ(every.getClassName(), "");
    EXPECT_EQ(every.getTagInfoMap(), nullptr);
    EXPECT_EQ(every.clone(static_cast<QX::Allocator::ICoreAllocator*>(nullptr), true), nullptr);
}

TEST_F(RecordTest, StructListsUseOneBlock) {
    Wire::RecordListRec record(MEM_GROUP_FRAMEWORK_TEMP);
    auto& list = record.getValue();
    list.reserve(2);
    Wire::Inner5* a = list.pull_back();
    Wire::Inner5* b = list.pull_back();
    Wire::Inner5* c = list.pull_back();
    EXPECT_TRUE(list.isInBlock(a) && list.isInBlock(b));
    EXPECT_FALSE(list.isInBlock(c)) << "beyond the reserve each element is allocated on its own";
    int before = mAllocator.mFrees;
    list.initVector(3);
    EXPECT_EQ(mAllocator.mFrees - before, 2) << "the single element and the old block are freed";
    EXPECT_EQ(list.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(list.isInBlock(list[i]));
    for (uint32_t flags : mAllocator.mFlags)
        EXPECT_EQ(flags, 0u) << "a list of group 129 allocates with flag 0";
    list.clearVector();
    list.clearVector();
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(RecordTest, PrimitiveStringElementsBelongToTheTemporaryGroup) {
    Sample::Every every(MEM_GROUP_STATS);
    every.getNames().resize(1);
    EXPECT_EQ(every.getNames()[0].getMemGroupId(), MEM_GROUP_FRAMEWORK_TEMP);
    every.getAttributes()[TdfString<33>()];
    EXPECT_EQ(every.getAttributes().size(), 1u);
}

TEST_F(RecordTest, IgnoreCaseMapHoldsOneKeyAndUpserts) {
    Sample::Every target(MEM_GROUP_FRAMEWORK);
    Sample::Every source(MEM_GROUP_FRAMEWORK);
    TdfString<33> key;
    key.set("Name");
    target.getAttributes()[key].set("one");
    key.set("NAME");
    target.getAttributes()[key].set("two");
    EXPECT_EQ(target.getAttributes().size(), 1u);
    target.getAttributes().clear();
    key.set("MODE");
    target.getAttributes()[key].set("tdm");
    key.set("map");
    target.getAttributes()[key].set("x");
    key.set("mode");
    source.getAttributes()[key].set("ctf");
    Collections::upsertAttributeMap(target.getAttributes(), source.getAttributes());
    ASSERT_EQ(target.getAttributes().size(), 2u);
    key.set("MODE");
    EXPECT_STREQ(target.getAttributes().find(key)->second.c_str(), "ctf");
    EXPECT_STREQ(target.getAttributes().find(key)->first.c_str(), "MODE") << "the target keeps its key";
}

TEST_F(RecordTest, CopyPutsTextsInOneBlock) {
    Wire::AllDefaults unused(MEM_GROUP_FRAMEWORK);
    Sample::Inner source(MEM_GROUP_FRAMEWORK);
    source.setLabel("ab");
    Sample::Every every(MEM_GROUP_FRAMEWORK);
    every.setName("xyz");
    Sample::Every copy(MEM_GROUP_FRAMEWORK);
    every.copyInto(copy, true);
    EXPECT_FALSE(copy.getItems().size());
    const char* name = copy.getName();
    EXPECT_STREQ(name, "xyz");
    TdfBufferTable* table = copy.getBufferTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getSize(), every.getRequiredStringBufferSize(true));
    EXPECT_GE(name, table->getBuffer());
    EXPECT_LT(name, table->getBuffer() + table->getSize()) << "the copied text lies in the table";

    Sample::Inner target(MEM_GROUP_FRAMEWORK);
    source.copyInto(target, true);
    EXPECT_EQ(target.getBufferTable()->getSize(), 3u);
    int frees = mAllocator.mFrees;
    source.copyInto(target, true);
    EXPECT_EQ(mAllocator.mFrees, frees + 1) << "copying again frees the first table";
    Sample::Inner unset(MEM_GROUP_FRAMEWORK);
    unset.copyInto(target, true);
    EXPECT_EQ(target.getBufferTable()->getSize(), 1u) << "an unset string still takes one byte";
}

TEST_F(RecordTest, StringBufferSizes) {
    Sample::Choice choice(MEM_GROUP_FRAMEWORK);
    EXPECT_EQ(choice.getRequiredStringBufferSize(true), 0u);
    EXPECT_EQ(choice.getRequiredStringBufferSize(false), 33u) << "the largest alternative, with none active";
    Sample::Every every(MEM_GROUP_FRAMEWORK);
    every.getItems().initVector(3);
    uint32_t oneItem = 17;
    uint32_t estimate = every.getRequiredStringBufferSize(false);
    every.getItems().pull_back();
    EXPECT_EQ(every.getRequiredStringBufferSize(false), estimate + oneItem) << "a list counts each element's estimate";
}

TEST_F(RecordTest, EnumMaps) {
    EXPECT_STREQ(Sample::ColorToString(Sample::COLOR_BLUE), "COLOR_BLUE");
    EXPECT_STREQ(Sample::ColorToString(static_cast<Sample::Color>(9)), "UNKNOWN");
    EXPECT_STREQ(Sample::ColorToString(Sample::COLOR_GREEN), "COLOR_GREEN") << "the earlier of two rows with one value";
    Sample::Color color = Sample::COLOR_RED;
    EXPECT_TRUE(Sample::ParseColor("color_blue", color));
    EXPECT_EQ(color, Sample::COLOR_BLUE);
    EXPECT_FALSE(Sample::ParseColor(nullptr, color));
    EXPECT_FALSE(Sample::ParseColor("purple", color));
    EXPECT_EQ(color, Sample::COLOR_BLUE) << "a failed parse leaves the value";
    Sample::Every::Mode mode = Sample::Every::MODE_OFF;
    EXPECT_TRUE(Sample::Every::ParseMode("MODE_ON", mode));
    EXPECT_EQ(mode, Sample::Every::MODE_ON);
    EXPECT_STREQ(Sample::sEvery_Mode_EnumInfo[1].mName, "MODE_ON");
}

// However the owner names the allocator when it lets a clone go, and however
// the clone was asked for, its block returns to the allocator that gave it.
TEST_F(RecordTest, CloneReturnsToTheAllocatorItCameFrom) {
    enum Release { DELETE_OBJECT_NAMED, DELETE_OBJECT_DEFAULT, DELETING_DESTRUCTOR };
    struct Case {
        const char* name = "";
        bool throughUnregistered = false;
        Release release = DELETE_OBJECT_NAMED;
    };
    const Case cases[] = {
        {"unregistered allocator, freed through it", true, DELETE_OBJECT_NAMED},
        {"unregistered allocator, deleting destructor", true, DELETING_DESTRUCTOR},
        {"group 4, freed through the default allocator", false, DELETE_OBJECT_DEFAULT},
        {"group 4, deleting destructor", false, DELETING_DESTRUCTOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingAllocator stats;
        CountingAllocator unregistered;
        Allocator::setAllocator(MEM_GROUP_STATS, &stats);
        {
            Sample::Every every(MEM_GROUP_FRAMEWORK);
            every.setName("abc");
            every.getItems().pull_back()->setLabel("item");
            Tdf* copy = c.throughUnregistered ? every.clone(&unregistered, true) : every.clone(MEM_GROUP_STATS, true);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->getMemoryGroupId(), c.throughUnregistered ? MEM_GROUP_DEFAULT : MEM_GROUP_STATS)
                << "an allocator registered for no group makes the copy in group 0";
            QX::Allocator::ICoreAllocator* named = c.throughUnregistered ? &unregistered : &stats;
            if (c.release == DELETE_OBJECT_NAMED)
                QX::Allocator::detail::DeleteObject(named, copy);
            else if (c.release == DELETE_OBJECT_DEFAULT)
                QX::Allocator::detail::DeleteObject(&mAllocator, copy);
            else
                delete copy;
        }
        EXPECT_EQ(stats.live(), 0u) << "every block of the clone goes back";
        EXPECT_EQ(mAllocator.live(), 0u) << "every block of the clone goes back";
        EXPECT_EQ(stats.mBadFrees + mAllocator.mBadFrees + unregistered.mBadFrees, 0)
            << "no allocator is handed a block it did not give";
        EXPECT_EQ(unregistered.live(), 0u) << "every block of the clone goes back";
        if (c.throughUnregistered) {
            EXPECT_GT(unregistered.mAllocs, 0) << "the copy's memory comes from the allocator given";
        } else {
            EXPECT_EQ(unregistered.mAllocs, 0);
        }
        Allocator::setAllocator(MEM_GROUP_STATS, nullptr);
    }
}

TEST_F(RecordTest, CloneFreesThroughItsGroup) {
    CountingAllocator stats;
    Allocator::setAllocator(MEM_GROUP_STATS, &stats);
    {
        Sample::Every every(MEM_GROUP_FRAMEWORK);
        every.setName("abc");
        every.getItems().pull_back()->setLabel("item");
        Sample::Every* copy = every.clone(MEM_GROUP_STATS, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->getItems()[0]->getLabel(), "item");
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_STATS), copy);
    }
    EXPECT_GT(stats.mAllocs, 0);
    EXPECT_EQ(stats.live(), 0u) << "every block of the clone goes back to its group";
    EXPECT_EQ(stats.mBadFrees, 0);
    EXPECT_EQ(mAllocator.live(), 0u);
    Allocator::setAllocator(MEM_GROUP_STATS, nullptr);
}

// Tweak-table value types stored in property tables: values survive the
// table's byte moves, compare by content and print.
#include "krt/ptable/PropValueTypes.h"

#include <gtest/gtest.h>

#include <string>

#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using vdl::CPropTable;
using vdl::CPropTableConst;
using vdl::CPropTypeBuilder;
using vdl::PropDefOf;
using vdl::krt::GNumberInRange;
using vdl::krt::TFlagMask;
using vdl::krt::TSequenceTag;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

class PropValueTypesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mItems = vdl::krt::CHStrMgr::Holder().CountItems();
    }
    void TearDown() override {
        vdl::krt::PropRegistryEnd();
        EXPECT_EQ(vdl::krt::CHStrMgr::Holder().CountItems(), mItems) << "values release their names";
    }
    uint32_t mItems = 0;
};

const char* const kBits[] = {"PosX Limit", "PosY Limit", "PosZ Limit"};

}  // namespace

TEST_F(PropValueTypesTest, ValuesRoundTripThroughATableThatGrows) {
    {
        CPropTable table;
        table.Add(PropDefOf<TSequenceTag>("begin_common"), TSequenceTag(TSequenceTag::eBegin, NString("<Common>")));
        table.Add(PropDefOf<TFlagMask>("FeatureFlags"), TFlagMask(5u, kBits, 3));
        table.Add(PropDefOf<GNumberInRange<float>>("BreakForce"), GNumberInRange<float>(2.5f, 0.0f, 1000.0f, 0.1f));
        // Entries added afterwards move the earlier values inside the block.
        for (int i = 0; i < 40; ++i) table.Add(PropDefOf<int>(NString(("filler" + std::to_string(i)).c_str())), i);
        table.Add(PropDefOf<TSequenceTag>("end_common"), TSequenceTag(TSequenceTag::eEnd, NString("<Common>")));

        const uint32_t flags = table.Find(NString("FeatureFlags"), CPropTypeBuilder<TFlagMask>::Type());
        ASSERT_NE(flags, CPropTableConst::INVALID_PROPERTY);
        const TFlagMask mask = table.GetValue<TFlagMask>(flags);
        EXPECT_EQ(mask, TFlagMask(5u, kBits, 3)) << "mask and every bit name survive";
        ASSERT_EQ(mask.mNames.size(), 3u);
        EXPECT_STREQ(mask.mNames[2].GetText(), "PosZ Limit");

        const uint32_t force = table.Find(NString("BreakForce"), CPropTypeBuilder<GNumberInRange<float>>::Type());
        EXPECT_EQ(table.GetValue<GNumberInRange<float>>(force), GNumberInRange<float>(2.5f, 0.0f, 1000.0f, 0.1f));
        EXPECT_EQ(table.Find(NString("BreakForce"), CPropTypeBuilder<float>::Type()), CPropTableConst::INVALID_PROPERTY)
            << "a plain float is another type";

        const uint32_t end = table.Find(NString("end_common"), CPropTypeBuilder<TSequenceTag>::Type());
        const TSequenceTag tag = table.GetValue<TSequenceTag>(end);
        EXPECT_EQ(tag.mKind, uint32_t(TSequenceTag::eEnd));
        EXPECT_EQ(tag.mLabel, NString("<Common>"));

        ASSERT_TRUE(table.SetValue(flags, TFlagMask(2u)));
        EXPECT_EQ(table.GetValue<TFlagMask>(flags).mNames.size(), 0u) << "a written value replaces names too";
        CPropTable copy = table.Clone();
        EXPECT_EQ(copy.GetValue<GNumberInRange<float>>(force).mMax, 1000.0f);
    }
}

TEST_F(PropValueTypesTest, TweakTypesHaveNoTextFormAndAPairHasOne) {
    const std::string notice = "vdl::dtl::TToStr not specialized for this type.";
    vdl::krt::TEnumerated enumerated;
    enumerated.Add(10, NString("ten"));
    const vdl::CPropType* types[] = {
        CPropTypeBuilder<TFlagMask>::Type(),          CPropTypeBuilder<vdl::krt::TEnumerated>::Type(),
        CPropTypeBuilder<TSequenceTag>::Type(),       CPropTypeBuilder<GNumberInRange<int>>::Type(),
        CPropTypeBuilder<GNumberInRange<unsigned>>::Type(), CPropTypeBuilder<GNumberInRange<float>>::Type(),
        CPropTypeBuilder<GNumberInRange<double>>::Type(),
    };
    alignas(16) unsigned char value[64];
    for (const vdl::CPropType* type : types) {
        type->Create(value);
        char buffer[64];
        EXPECT_EQ(std::string(type->ToStr(buffer, sizeof buffer, value)), notice);
        char tiny[16] = "untouched";
        type->ToStr(tiny, sizeof tiny, value);
        EXPECT_EQ(std::string(tiny), "untouched") << "a notice that does not fit is not written";
        type->Destroy(value);
    }
    char buffer[64];
    EXPECT_EQ(std::string(vdl::krt::PropToStr(buffer, sizeof buffer, vdl::krt::TIntPair(4, -2))), "(4, -2)");
}

// Defaults of the tweak value types and copies through their property types.
TEST_F(PropValueTypesTest, DefaultsAndCopies) {
    const GNumberInRange<int> i;
    const GNumberInRange<unsigned> u;
    const GNumberInRange<float> f;
    const GNumberInRange<double> d;
    struct Case {
        const char* what;
        double actual;
        double expected;
    } cases[] = {
        {"int value", double(i.mValue), 0},
        {"int min", double(i.mMin), -2147483648.0},
        {"int max", double(i.mMax), 2147483647.0},
        {"int step", double(i.mStep), 1},
        {"unsigned min", double(u.mMin), 0},
        {"unsigned max", double(u.mMax), 4294967295.0},
        {"unsigned step", double(u.mStep), 1},
        {"float value", double(f.mValue), 0},
        {"float min", double(f.mMin), double(1.17549435e-38f)},
        {"float max", double(f.mMax), double(3.4028235e38f)},
        {"float step", double(f.mStep), double(1e-06f)},
        {"double min", d.mMin, 2.2250738585072014e-308},
        {"double max", d.mMax, 1.7976931348623157e308},
        {"double step", d.mStep, 1e-06},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    alignas(16) unsigned char slot[64];
    const vdl::CPropType* enumType = CPropTypeBuilder<vdl::krt::TEnumerated>::Type();
    enumType->Create(slot);
    const vdl::krt::TEnumerated created = *reinterpret_cast<vdl::krt::TEnumerated*>(slot);
    EXPECT_EQ(created.mCurrent, 4294967295u);
    EXPECT_EQ(created.mEntries.size(), 0u);
    vdl::krt::TEnumerated source;
    source.Add(10, NString("ten"));
    source.Add(20, NString("twenty"));
    source.mCurrent = 1;
    enumType->Copy(slot, &source);
    EXPECT_EQ(*reinterpret_cast<vdl::krt::TEnumerated*>(slot), source) << "position and entry list copied";
    enumType->Destroy(slot);

    const vdl::CPropType* tagType = CPropTypeBuilder<TSequenceTag>::Type();
    tagType->Create(slot);
    EXPECT_EQ(reinterpret_cast<TSequenceTag*>(slot)->mKind, 0u);
    EXPECT_STREQ(reinterpret_cast<TSequenceTag*>(slot)->mLabel.GetText(), "");
    tagType->Destroy(slot);

    const TFlagMask mask(5u, kBits, 3);
    const vdl::CPropType* maskType = CPropTypeBuilder<TFlagMask>::Type();
    maskType->CreateCopy(slot, &mask);
    EXPECT_EQ(*reinterpret_cast<TFlagMask*>(slot), mask);
    maskType->Destroy(slot);
    EXPECT_STREQ(mask.mNames[2].GetText(), "PosZ Limit") << "releasing the copy leaves the names";

    const TFlagMask* pointed = &mask;
    const vdl::CPropType* maskPointer = CPropTypeBuilder<TFlagMask>::PointerType();
    maskPointer->CreateCopy(slot, &pointed);
    EXPECT_EQ(vdl::PropLoadPointer(slot), &mask) << "the pointer type copies the pointer";
    maskPointer->Destroy(slot);
}

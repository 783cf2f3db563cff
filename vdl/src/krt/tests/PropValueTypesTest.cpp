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

TEST_F(PropValueTypesTest, TextForms) {
    struct Case {
        std::string text;
        std::string expected;
    };
    char buffer[128];
    const Case cases[] = {
        {vdl::krt::PropToStr(buffer, sizeof buffer, TFlagMask(5u, kBits, 3)), "0x00000005 [PosX Limit, PosZ Limit]"},
        {vdl::krt::PropToStr(buffer, sizeof buffer, TFlagMask(0x10u, kBits, 3)), "0x00000010 [bit 4]"},
        {vdl::krt::PropToStr(buffer, sizeof buffer, GNumberInRange<float>(0.5f, 0.0f, 1.0f, 0.1f)),
         "0.500 [0.000, 1.000] step 0.100"},
        {vdl::krt::PropToStr(buffer, sizeof buffer, TSequenceTag(TSequenceTag::eBegin, NString("<Motor>"))),
         "<begin <Motor>>"},
        {vdl::krt::PropToStr(buffer, sizeof buffer, vdl::krt::TIntPair(4, -2)), "(4, -2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    char tiny[8];
    vdl::krt::PropToStr(tiny, sizeof tiny, TFlagMask(7u, kBits, 3));
    EXPECT_EQ(std::string(tiny), "0x00000") << "a short buffer is cut and terminated";
}

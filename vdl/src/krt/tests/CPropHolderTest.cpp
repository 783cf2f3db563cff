// Property registry and property types: find-or-register, id 0, case-folded
// names, type variants, text forms, the missing-registry report and the
// 16-bit id limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::CPropDef;
using vdl::CPropHolder;
using vdl::CPropType;
using vdl::CPropTypeBuilder;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using CString = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;

// A 3-byte value type: stored in 4 bytes.
struct HolderTestRGB {
    unsigned char r, g, b;
};
char* PropToStr(char* buffer, int size, const HolderTestRGB& v) {
    std::snprintf(buffer, static_cast<size_t>(size), "%u,%u,%u", v.r, v.g, v.b);
    return buffer;
}

class CPropHolderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::krt::PropRegistryInit()); }
    void TearDown() override { vdl::krt::PropRegistryEnd(); }
    CPropHolder& Holder() { return *CPropDef::mHolder; }
};

TEST_F(CPropHolderTest, FreshRegistryHoldsOnlyIdZero) {
    EXPECT_EQ(Holder().GetCount(), 1u);
    EXPECT_EQ(Holder().GetType(0), nullptr);
    EXPECT_STREQ(Holder().GetName(0).GetText(), "");
    EXPECT_EQ(Holder().FindByName(NString("speed"), CPropTypeBuilder<int>::Type()), 0);
    EXPECT_EQ(Holder().GetCount(), 1u) << "a lookup registers nothing";
}

TEST_F(CPropHolderTest, DefinitionsFindOrRegister) {
    const CPropDef speed(NString("speed"), CPropTypeBuilder<int>::Type());
    EXPECT_NE(speed.mId, 0);
    EXPECT_EQ(CPropDef(NString("speed"), CPropTypeBuilder<int>::Type()), speed);
    EXPECT_EQ(CPropDef(NString("SPEED"), CPropTypeBuilder<int>::Type()), speed)
        << "names differing only in case are one property name";
    const CPropDef speedF(NString("speed"), CPropTypeBuilder<float>::Type());
    const CPropDef speedP(NString("speed"), CPropTypeBuilder<int>::PointerType());
    EXPECT_NE(speedF, speed);
    EXPECT_NE(speedP, speed) << "the pointer variant is another type";
    EXPECT_NE(speedP, speedF);
    EXPECT_EQ(Holder().GetType(speedP.mId), CPropTypeBuilder<int>::PointerType());
    EXPECT_STREQ(Holder().GetName(speedF.mId).GetText(), "speed");
    EXPECT_EQ(Holder().GetCount(), 4u);
}

TEST_F(CPropHolderTest, DirectRegisterDuplicatesAndLookupReturnsLowerId) {
    const NString name("dup");
    const uint16_t first = Holder().Register(name, CPropTypeBuilder<bool>::Type());
    const uint16_t second = Holder().Register(name, CPropTypeBuilder<bool>::Type());
    EXPECT_LT(first, second);
    EXPECT_EQ(Holder().FindByName(name, CPropTypeBuilder<bool>::Type()), first);
}

TEST_F(CPropHolderTest, ManyNamesStayFindableAcrossGrowth) {
    // Past the 1024 reserved entries the entry vector moves its name handles.
    std::vector<uint16_t> ids;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "prop_" + std::to_string(i);
        ids.push_back(CPropDef(NString(name.c_str()), CPropTypeBuilder<int>::Type()).mId);
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "PROP_" + std::to_string(i);
        ASSERT_EQ(Holder().FindByName(NString(name.c_str()), CPropTypeBuilder<int>::Type()),
                  ids[i]);
        ASSERT_STREQ(Holder().GetName(ids[i]).GetText(), ("prop_" + std::to_string(i)).c_str());
    }
}

TEST_F(CPropHolderTest, CaseSensitiveItemsHashByExactCrc) {
    // A registry name handle is case-insensitive; assigning a case-sensitive
    // handle resolves to its representative, so both spellings meet.
    NString fromExact;
    fromExact = CString("MixedCase");
    const CPropDef a(fromExact, CPropTypeBuilder<int>::Type());
    EXPECT_EQ(CPropDef(NString("mixedcase"), CPropTypeBuilder<int>::Type()), a);
}

TEST_F(CPropHolderTest, FullRegistryRefusesFurtherIds) {
    vdltest::NotifyCapture capture;
    const NString name("filler");
    while (Holder().GetCount() < CPropHolder::kMaxEntries) {
        ASSERT_NE(Holder().Register(name, CPropTypeBuilder<int>::Type()), 0);
    }
    EXPECT_EQ(Holder().Register(NString("extra"), CPropTypeBuilder<int>::Type()), 0)
        << "id 65536 would wrap to 0";
    EXPECT_EQ(Holder().GetCount(), CPropHolder::kMaxEntries);
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(CPropDef, WithoutRegistryReportsAndYieldsZero) {
    ASSERT_EQ(CPropDef::mHolder, nullptr);
    vdltest::NotifyCapture capture;
    const CPropDef def(NString("early"), CPropTypeBuilder<int>::Type());
    EXPECT_EQ(def.mId, 0);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].libraryCode, 256u);
    EXPECT_EQ(capture.Reports()[0].expression, "mHolder != 0");
    EXPECT_EQ(capture.Reports()[0].message, "Error krt must be initialized");
}

TEST(CPropType, SizesAndStorage) {
    struct Case {
        const CPropType* type;
        uint32_t size, stored, slot, storage;
    };
    const uint32_t ptr = sizeof(void*);
    const Case cases[] = {
        {CPropTypeBuilder<bool>::Type(), 1, 4, 4, CPropType::STORAGE_DIRECT},
        {CPropTypeBuilder<int>::Type(), 4, 4, 4, CPropType::STORAGE_DIRECT},
        {CPropTypeBuilder<double>::Type(), 8, 8, 8, CPropType::STORAGE_DIRECT},
        {CPropTypeBuilder<HolderTestRGB>::Type(), 3, 4, 4, CPropType::STORAGE_DIRECT},
        {CPropTypeBuilder<NString>::Type(), ptr, ptr, ptr, CPropType::STORAGE_DIRECT},
        {CPropTypeBuilder<HolderTestRGB>::PointerType(), ptr, ptr, ptr, CPropType::STORAGE_POINTER},
        {CPropTypeBuilder<bool>::PointerType(), ptr, ptr, ptr, CPropType::STORAGE_POINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->mSize, c.size);
        EXPECT_EQ(c.type->mStoredSize, c.stored);
        EXPECT_EQ(c.type->GetSlotSize(), c.slot);
        EXPECT_EQ(c.type->mStorage, c.storage);
    }
    EXPECT_TRUE(CPropTypeBuilder<int>::Type()->SameValueType(CPropTypeBuilder<int>::PointerType()));
    EXPECT_FALSE(CPropTypeBuilder<int>::Type()->SameValueType(CPropTypeBuilder<unsigned>::Type()));
    EXPECT_EQ(CPropTypeBuilder<int>::Type()->mTypeId, vdl::dtl::TypeId<int>());
}

TEST(CPropType, TextForms) {
    const bool yes = true;
    const int negative = -7;
    const unsigned big = 4000000000u;
    const float half = 1.5f;
    const double third = 1.0 / 3.0;
    const NString text("Hello");
    const HolderTestRGB rgb{1, 2, 3};
    struct Case {
        const CPropType* type;
        const void* value;
        const char* expected;
    };
    const Case cases[] = {
        {CPropTypeBuilder<bool>::Type(), &yes, "true"},
        {CPropTypeBuilder<int>::Type(), &negative, "-7"},
        {CPropTypeBuilder<unsigned>::Type(), &big, "4000000000"},
        {CPropTypeBuilder<float>::Type(), &half, "1.500"},
        {CPropTypeBuilder<double>::Type(), &third, "0.333"},
        {CPropTypeBuilder<NString>::Type(), &text, "Hello"},
        {CPropTypeBuilder<HolderTestRGB>::Type(), &rgb, "1,2,3"},
        // Pointer variants format the pointed-to value, already resolved.
        {CPropTypeBuilder<float>::PointerType(), &half, "1.500"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        EXPECT_STREQ(c.type->ToStr(buffer, sizeof buffer, c.value), c.expected);
    }
    char small[4];
    EXPECT_STREQ(CPropTypeBuilder<int>::Type()->ToStr(small, sizeof small, &big), "-29")
        << "text is cut to the buffer, terminated";
}

TEST(CPropType, DirectValuesLiveInUnderAlignedSlots) {
    // A table slot is only 4-byte aligned: 8-byte values go through memcpy.
    alignas(8) unsigned char storage[24];
    void* slot = storage + 4;
    const CPropType* type = CPropTypeBuilder<NString>::Type();
    const NString source("slotted");
    const uint32_t before = source.GetItem()->mCount;
    type->CreateCopy(slot, &source);
    EXPECT_EQ(source.GetItem()->mCount, before + 1);
    const NString other("other");
    type->Copy(slot, &other);
    EXPECT_EQ(source.GetItem()->mCount, before);
    char buffer[16];
    EXPECT_STREQ(type->ToStr(buffer, sizeof buffer, slot), "other");
    type->Destroy(slot);
    EXPECT_EQ(other.GetItem()->mCount, 1u);
}

}  // namespace

/*
 * Checks the material table and the API object that owns one. A table starts with a default
 * material at index 0, new names copy that entry as it currently stands, and lookups by name
 * ignore case. Lookups by a bad index yield a scratch record, so callers get a usable pointer
 * without being able to alter a real material.
 */
#include "phy/CMaterialManager.h"

#include <gtest/gtest.h>

#include <string>

#include "phy/phyAPI.h"
#include "res/CResManager.h"

using vdl::phy::CMaterialManager;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

TEST(CMaterialManager, FreshTableHoldsTheDefault) {
    CMaterialManager table;
    ASSERT_EQ(table.GetNumMaterials(), 1);
    const vdl::phy::TMaterial* m = table.GetMaterial(0);
    EXPECT_STREQ(m->mName.GetText(), "phyMtl_Default");
    EXPECT_EQ(m->mFlags, 1);
    EXPECT_EQ(m->mRestitution, 0.0f);
    EXPECT_EQ(m->mStaticFriction, 1.0f);
    EXPECT_EQ(m->mDynamicFriction, 0.75f);
    EXPECT_EQ(m->mDebugColor.x, 1.0f);
    EXPECT_EQ(m->mDebugColor.y, 0.5f);
    EXPECT_EQ(m->mDebugColor.w, 1.0f);
}

TEST(CMaterialManager, CreateFindsByCaseInsensitiveNameAndCopiesTheDefault) {
    CMaterialManager table;
    // The default's name is already taken, so this returns the existing index 0 and adds nothing.
    EXPECT_EQ(table.CreateMaterial(TStr("phyMtl_Default")), 0);
    table.GetMaterial(0)->mDynamicFriction = 0.5f;
    const int stone = table.CreateMaterial(TStr("Stone"));
    EXPECT_EQ(stone, 1);
    EXPECT_EQ(table.CreateMaterial(TStr("STONE")), 1) << "names differ only in case";
    EXPECT_EQ(table.FindMaterial(TStr("stone")), 1);
    EXPECT_EQ(table.FindMaterial(TStr("Wood")), -1);
    EXPECT_EQ(table.GetMaterial(TStr("Wood")), nullptr);
    EXPECT_EQ(table.GetMaterial(1)->mDynamicFriction, 0.5f) << "copied from material 0 as it is now";
    // Colour from the folded CRC plus length; the components are multiples of 1/256.
    const TStr name("Stone");
    // 5 is the length of "Stone". Red comes from bits 2 to 9 and blue from bits 18 to 25, so each
    // is at most 255/256.
    const uint32_t h = name.GetItem()->mFoldedCRC + 5u;
    EXPECT_EQ(table.GetMaterial(1)->mDebugColor.x, float((h >> 2) & 0xFF) / 256.0f);
    EXPECT_EQ(table.GetMaterial(1)->mDebugColor.z, float((h >> 18) & 0xFF) / 256.0f);
    EXPECT_EQ(table.GetMaterial(1)->mDebugColor.w, 1.0f);
}

TEST(CMaterialManager, FullTableRefusesTheThirtyThirdName) {
    CMaterialManager table;
    // Starts at 1 because the default occupies index 0; 31 new names fill the 32 places.
    for (int i = 1; i < CMaterialManager::kMaxMaterials; ++i) {
        EXPECT_EQ(table.CreateMaterial(TStr(("m" + std::to_string(i)).c_str())), i);
    }
    EXPECT_EQ(table.CreateMaterial(TStr("one_too_many")), -1);
    EXPECT_EQ(table.GetNumMaterials(), 32);
    EXPECT_EQ(table.CreateMaterial(TStr("m31")), 31) << "existing names are still found";
}

TEST(CMaterialManager, IndexOutsideTheTableReadsTheDefaultAndKeepsNothing) {
    CMaterialManager table;
    table.GetMaterial(0)->mFlags = 3;
    ASSERT_EQ(table.CreateMaterial(TStr("Stone")), 1);
    // Below the range, just past the two materials in use, at the capacity, and far beyond it.
    for (int index : {-1, 2, CMaterialManager::kMaxMaterials, 1 << 30}) {
        vdl::phy::TMaterial* m = table.GetMaterial(index);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mFlags, 3) << "index " << index << " reads as material 0";
        m->mFlags = 0;
        m->mStaticFriction = 9.0f;
        EXPECT_EQ(table.GetMaterial(0)->mFlags, 3) << "writing through index " << index << " changes no material";
        EXPECT_EQ(table.GetMaterial(1)->mStaticFriction, 1.0f);
        // Asking again with the bad index is what restores the record: the 9.0 written above is
        // replaced by material 0's value of 1.0.
        EXPECT_EQ(table.GetMaterial(index)->mStaticFriction, 1.0f) << "the scratch record is reset";
    }
}

// The API's state is global, so this test relies on finding it uninitialised and leaves it that
// way.
TEST(phyAPI, InitShutdownAndGetters) {
    vdl::res::CResManager manager, other;
    EXPECT_FALSE(vdl::phyAPI::IsOk());
    EXPECT_FALSE(vdl::phyAPI::Shutdown()) << "not initialised";
    EXPECT_EQ(vdl::phyAPI::GetResManager(), nullptr);
    ASSERT_TRUE(vdl::phyAPI::Init(&manager));
    EXPECT_TRUE(vdl::phyAPI::IsOk());
    // Repeated Init calls aren't counted: the single Shutdown below ends the API despite two
    // successful ones.
    EXPECT_TRUE(vdl::phyAPI::Init(&manager)) << "same manager again";
    EXPECT_FALSE(vdl::phyAPI::Init(&other)) << "another manager is refused";
    EXPECT_EQ(vdl::phyAPI::GetResManager(), &manager);
    EXPECT_EQ(vdl::phyAPI::GetMaterialManager().GetNumMaterials(), 1);
    EXPECT_EQ(vdl::phyAPI::GetShapeManager().GetNumShapes(), 0u);
    vdl::phyMaterial def = vdl::phyAPI::GetMaterialManager().GetMaterial(0);
    // The handle writes to the table itself, so the change shows up in a second handle found by
    // name.
    def.SetFlags(3);
    EXPECT_EQ(vdl::phyAPI::GetMaterialManager().GetMaterial(TStr("PHYMTL_DEFAULT")).GetFlags(), 3);
    EXPECT_TRUE(vdl::phyAPI::Shutdown());
    EXPECT_FALSE(vdl::phyAPI::IsOk());
    EXPECT_EQ(vdl::phyAPI::GetResManager(), nullptr);
    EXPECT_TRUE(vdl::phyAPI::GetMaterialManager().IsNull());
}

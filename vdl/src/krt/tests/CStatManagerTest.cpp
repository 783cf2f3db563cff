// Statistics: ids, find-or-create, per-frame reset and hold, defaults, pause,
// the "none" id and access without a manager or registry.
#include <gtest/gtest.h>

#include "krt/app/KernelServices.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/CStatManager.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/NotifyCapture.h"

namespace {

using namespace vdl::krt;

class CStatManagerTest : public testing::Test {
protected:
    void SetUp() override {
        mItems = CHStrMgr::Holder().CountItems();
        ASSERT_TRUE(PropRegistryInit());
        ASSERT_TRUE(Stats_Init());
    }
    void TearDown() override {
        Stats_End();
        PropRegistryEnd();
        EXPECT_EQ(sStatManager, nullptr);
        EXPECT_EQ(CHStrMgr::Holder().CountItems(), mItems) << "every name and value released";
    }
    uint32_t mItems = 0;
};

TEST_F(CStatManagerTest, IdsFollowGroupAndStatisticIndexes) {
    EXPECT_EQ(Stats_FindOrCreate<int>("gfx_Draw", "calls"), 0u);
    EXPECT_EQ(Stats_FindOrCreate<int>("gfx_Draw", "polys"), 1u);
    EXPECT_EQ(Stats_FindOrCreate<int>("RenderService", "calls"), 0x10000u);
    EXPECT_EQ(Stats_FindOrCreate<int>("gfx_draw", "CALLS"), 0u) << "names are case-insensitive";
    EXPECT_EQ(Stats_FindOrCreate<float>("gfx_Draw", "calls"), 2u)
        << "the same name with another value type is another statistic";
    EXPECT_EQ(Stats_GetNumGroups(), 2u);
    EXPECT_EQ(Stats_GetNumInGroup(0), 3u);
    EXPECT_EQ(Stats_GetNumInGroup(9), 0u);
    EXPECT_EQ(Stats_GetGroupId("RENDERSERVICE"), 0x10000u);
    EXPECT_EQ(Stats_GetGroupId(3u), 0x30000u);
    EXPECT_EQ(Stats_GetStatId(2, 0x10005), 0x20005u);
}

TEST_F(CStatManagerTest, GroupLookupNeverCreates) {
    EXPECT_EQ(Stats_GetGroupId("gal_Hints"), STAT_NONE);
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_EQ(Stats_AddGroup("gal_hints"), 0u);
    EXPECT_EQ(Stats_AddGroup("GAL_HINTS"), 0u);
    EXPECT_EQ(Stats_GetNumGroups(), 1u);
    EXPECT_FALSE(Stats_Exists<bool>("gal_Hints", "fog"));
    Stats_FindOrCreate<bool>("gal_Hints", "fog");
    EXPECT_TRUE(Stats_Exists<bool>("gal_Hints", "Fog"));
    EXPECT_FALSE(Stats_Exists<int>("gal_Hints", "fog"));
    EXPECT_FALSE(Stats_Exists<bool>("other", "fog"));
    EXPECT_EQ(Stats_GetNumGroups(), 1u);
}

TEST_F(CStatManagerTest, ResetReturnsToDefaultsUnlessHeld) {
    const uint32_t counter = Stats_FindOrCreate<int>("RenderService", "draws");
    const uint32_t total = Stats_FindOrCreate<int>("gal", "textureBytes");
    Stats_SetGroupHold(Stats_GetGroupId("gal"), true);
    for (uint32_t id : {counter, total}) {
        stat_add(id, 5);
        stat_add(id, 5);
        EXPECT_EQ(stat_get<int>(id), 10);
    }
    Stats_ResetFrame();
    EXPECT_EQ(stat_get<int>(counter), 0);
    EXPECT_EQ(stat_get<int>(total), 10) << "a held group keeps its values";
    Stats_SetGroupHold(Stats_GetGroupId("gal"), false);
    stat_add(counter, 1);
    Stats_ResetStats(Stats_GetGroupId("gal"));
    EXPECT_EQ(stat_get<int>(total), 0);
    EXPECT_EQ(stat_get<int>(counter), 1) << "only the addressed group is reset";
    Stats_CloseFrame(STAT_NONE);
    EXPECT_EQ(stat_get<int>(counter), 0);
}

TEST_F(CStatManagerTest, NewDefaultAppliesAtTheNextReset) {
    const uint32_t id = Stats_FindOrCreate<int>("tune", "level");
    stat_set(id, 3);
    Stats_SetDefault(id, 7);
    EXPECT_EQ(stat_get<int>(id), 3);
    Stats_ResetStats(STAT_NONE);
    EXPECT_EQ(stat_get<int>(id), 7);
    const CStatGroup& group = sStatManager->mGroups[0];
    EXPECT_TRUE(group.mDefaults.IsModified(0)) << "the new default is flagged";
    EXPECT_EQ(Stats_FindOrCreate<int>("tune", "level"), id) << "an existing statistic keeps its values";
    EXPECT_EQ(stat_get<int>(id), 7);
}

TEST_F(CStatManagerTest, PausedGroupsDivertWrites) {
    const uint32_t id = Stats_FindOrCreate<float>("gfx", "time");
    const uint32_t group = Stats_GetGroupId("gfx");
    stat_set(id, 1.5f);
    Stats_SetGroupPause(group, true);
    stat_set(id, 4.0f);
    stat_add(id, 0.5f);
    EXPECT_EQ(stat_get<float>(id), 1.5f) << "reads see the current values while paused";
    // A statistic created while paused also writes to the shadow table.
    const uint32_t late = Stats_FindOrCreate<int>("gfx", "late");
    stat_add(late, 2);
    EXPECT_EQ(stat_get<int>(late), 0);
    Stats_SetGroupPause(group, false);
    stat_add(id, 1.0f);
    EXPECT_EQ(stat_get<float>(id), 2.5f);
    const CStatGroup& stats = sStatManager->mGroups[0];
    EXPECT_EQ(stats.mShadow.GetValue<float>(0), 4.5f) << "paused writes stay in the shadow table";
    EXPECT_EQ(stats.mShadow.GetValue<int>(1), 2);
    Stats_ResetStats(STAT_NONE);
    EXPECT_EQ(stats.mShadow.GetValue<float>(0), 4.5f) << "the shadow table is never reset";
}

TEST_F(CStatManagerTest, NoneAndUnknownIdsAddressNothing) {
    const uint32_t id = Stats_FindOrCreate<int>("g", "s");
    stat_set(id, 4);
    // A use site that resolved its id before the manager existed holds "none":
    // it must not reach group 65535.
    const uint32_t ids[] = {STAT_NONE, 0x00010000u, 0xFFFF0000u, 0x00000005u};
    for (uint32_t bad : ids) {
        EXPECT_EQ(stat_get<int>(bad), 0);
        stat_set(bad, 9);
        stat_add(bad, 9);
        Stats_SetDefault(bad, 9);
    }
    for (uint32_t badGroup : {STAT_NONE, 0x00010000u, 0xFFFF0000u}) {
        Stats_SetGroupHold(badGroup, true);
        Stats_SetGroupPause(badGroup, true);
    }
    EXPECT_EQ(stat_get<int>(id), 4);
    EXPECT_FALSE(sStatManager->mGroups[0].mHold);
    EXPECT_FALSE(sStatManager->mGroups[0].mPause);
    EXPECT_EQ(sStatManager->mGroups[0].GetDef(STAT_NONE).mId, 0);
}

TEST_F(CStatManagerTest, WrongValueTypeIsReportedAndIgnored) {
    vdltest::NotifyCapture capture;
    const uint32_t id = Stats_FindOrCreate<int>("g", "count");
    stat_set(id, 3);
    stat_set(id, 2.0f);
    stat_add(id, 1.0f);
    EXPECT_EQ(stat_get<int>(id), 3);
    EXPECT_EQ(stat_get<float>(id), 0.0f);
    EXPECT_GE(capture.Count(), 1u);
}

TEST_F(CStatManagerTest, StringStatisticsHoldReferences) {
    const uint32_t id = Stats_FindOrCreate<TStatName>("level", "name");
    EXPECT_STREQ(stat_get<TStatName>(id).GetText(), "");
    const TStatName value("Harbour");
    const uint32_t base = value.GetItem()->mCount;
    stat_set(id, value);
    EXPECT_EQ(value.GetItem()->mCount, base + 1);
    Stats_SetDefault(id, value);
    Stats_ResetFrame();
    EXPECT_EQ(value.GetItem()->mCount, base + 2) << "defaults and current values each hold one";
    EXPECT_STREQ(stat_get<TStatName>(id).GetText(), "Harbour");
}

TEST_F(CStatManagerTest, LoggedGroupIsACopy) {
    const uint32_t id = Stats_FindOrCreate<int>("g", "v");
    stat_set(id, 5);
    vdl::CPropTable copy;
    Stats_LogGroup(Stats_GetGroupId("g"), copy);
    ASSERT_EQ(copy.GetSize(), 1u);
    EXPECT_EQ(copy.GetValue<int>(0), 5);
    copy.SetValue(0, 6);
    EXPECT_EQ(stat_get<int>(id), 5);
    vdl::CPropTable untouched;
    Stats_LogGroup(STAT_NONE, untouched);
    EXPECT_FALSE(untouched.HasTable());
    Stats_LogAll();
    Stats_DrawGroup();
}

TEST_F(CStatManagerTest, UseSiteMacrosResolveOnce) {
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 4; ++i) {
            VDL_STAT_ADD(int, "gfx_Draw", "calls", 1);
        }
        EXPECT_EQ(VDL_STAT_GET(int, "gfx_Draw", "calls"), 4);
        Stats_ResetFrame();
    }
    EXPECT_EQ(Stats_GetNumInGroup(0), 1u);
}

TEST(Stats, WithoutManagerEverythingIsInert) {
    ASSERT_EQ(sStatManager, nullptr);
    EXPECT_EQ(Stats_FindOrCreate<int>("g", "s"), STAT_NONE);
    EXPECT_EQ(Stats_AddGroup("g"), STAT_NONE);
    EXPECT_EQ(Stats_GetGroupId("g"), STAT_NONE);
    EXPECT_EQ(Stats_GetGroupId(1u), STAT_NONE);
    EXPECT_EQ(Stats_GetStatId(1, 1), STAT_NONE);
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_FALSE(Stats_Exists<int>("g", "s"));
    EXPECT_EQ(stat_get<int>(STAT_NONE), 0);
    stat_add(STAT_NONE, 1);
    Stats_ResetFrame();
}

TEST(Stats, WithoutRegistryCreationFails) {
    ASSERT_EQ(vdl::CPropDef::mHolder, nullptr);
    ASSERT_TRUE(Stats_Init());
    {
        vdltest::NotifyCapture capture;
        EXPECT_EQ(Stats_FindOrCreate<int>("g", "s"), STAT_NONE);
        EXPECT_TRUE(capture.Contains("Error krt must be initialized"));
        EXPECT_EQ(Stats_GetNumInGroup(0), 0u);
    }
    Stats_End();
}

}  // namespace

namespace {

// The start-up and end entry points fit the kernel's service table and run in
// its order: registry, statistics, ..., statistics end, registry end.
TEST(Stats, KernelServiceEntryPoints) {
    vdl::krt::TKernelServices services = {};
    services.PropRegistryInit = &vdl::krt::PropRegistryInit;
    services.PropRegistryEnd = &vdl::krt::PropRegistryEnd;
    services.StatsInit = &vdl::krt::Stats_Init;
    services.StatsEnd = &vdl::krt::Stats_End;
    ASSERT_TRUE(services.PropRegistryInit());
    ASSERT_TRUE(services.StatsInit());
    EXPECT_NE(vdl::CPropDef::mHolder, nullptr);
    const uint32_t id = Stats_FindOrCreate<vdl::krt::TStatName>("level", "name");
    stat_set(id, vdl::krt::TStatName("kept until the end"));
    services.StatsEnd();
    services.PropRegistryEnd();
    EXPECT_EQ(vdl::CPropDef::mHolder, nullptr);
    EXPECT_EQ(sStatManager, nullptr);
}

}  // namespace

// Statistics: ids, find-or-create, per-frame reset and hold, defaults, pause,
// the "none" id and access without a manager or registry.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "krt/app/KernelServices.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/CStatManager.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/NotifyCapture.h"

namespace {

using namespace vdl::krt;

// Gives each test a fresh registry and statistics manager, so group and statistic indexes start at
// 0 and can be written as constants. It also checks for leaks: the number of string items must
// return to what it was before start-up.
class CStatManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Counted before both start-ups, so names made by the registry and the manager themselves
        // must be released too.
        mItems = CHStrMgr::Holder().CountItems();
        ASSERT_TRUE(PropRegistryInit());
        ASSERT_TRUE(Stats_Init());
    }
    void TearDown() override {
        // Reverse order of SetUp: the statistics end while the property registry still exists.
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
    // An id is the group index in the upper 16 bits and the statistic index in the lower 16, so
    // the first statistic of the second group is 1 << 16 = 0x10000.
    EXPECT_EQ(Stats_FindOrCreate<int>("RenderService", "calls"), 0x10000u);
    EXPECT_EQ(Stats_FindOrCreate<int>("gfx_draw", "CALLS"), 0u) << "names are case-insensitive";
    EXPECT_EQ(Stats_FindOrCreate<float>("gfx_Draw", "calls"), 2u)
        << "the same name with another value type is another statistic";
    EXPECT_EQ(Stats_GetNumGroups(), 2u);
    EXPECT_EQ(Stats_GetNumInGroup(0), 3u);
    EXPECT_EQ(Stats_GetNumInGroup(9), 0u);
    EXPECT_EQ(Stats_GetGroupId("RENDERSERVICE"), 0x10000u);
    // Just arithmetic on the index: two groups exist, yet index 3 gives an id. Whoever uses such
    // an id has to cope with a group that is not there.
    EXPECT_EQ(Stats_GetGroupId(3u), 0x30000u);
    // The statistic index is cut to its low 16 bits: 0x10005 becomes 5, and 2 << 16 | 5 is
    // 0x20005. Without the cut the spare bit would change the group, giving 0x30005.
    EXPECT_EQ(Stats_GetStatId(2, 0x10005), 0x20005u);
}

TEST_F(CStatManagerTest, GroupLookupNeverCreates) {
    EXPECT_EQ(Stats_GetGroupId("gal_Hints"), STAT_NONE);
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_EQ(Stats_AddGroup("gal_hints"), 0u);
    // Adding an existing group returns its id, and the name is matched without regard to case.
    EXPECT_EQ(Stats_AddGroup("GAL_HINTS"), 0u);
    EXPECT_EQ(Stats_GetNumGroups(), 1u);
    EXPECT_FALSE(Stats_Exists<bool>("gal_Hints", "fog"));
    Stats_FindOrCreate<bool>("gal_Hints", "fog");
    EXPECT_TRUE(Stats_Exists<bool>("gal_Hints", "Fog"));
    EXPECT_FALSE(Stats_Exists<int>("gal_Hints", "fog"));
    EXPECT_FALSE(Stats_Exists<bool>("other", "fog"));
    // The failed lookups above, the one in the unknown group "other" among them, have added no
    // group.
    EXPECT_EQ(Stats_GetNumGroups(), 1u);
}

TEST_F(CStatManagerTest, ResetReturnsToDefaultsUnlessHeld) {
    const uint32_t counter = Stats_FindOrCreate<int>("RenderService", "draws");
    const uint32_t total = Stats_FindOrCreate<int>("gal", "textureBytes");
    // Hold is set for a whole group, so the two statistics are put into different groups to see
    // one reset and the other kept.
    Stats_SetGroupHold(Stats_GetGroupId("gal"), true);
    for (uint32_t id : {counter, total}) {
        stat_add(id, 5);
        stat_add(id, 5);
        EXPECT_EQ(stat_get<int>(id), 10);
    }
    Stats_ResetFrame();
    EXPECT_EQ(stat_get<int>(counter), 0);
    EXPECT_EQ(stat_get<int>(total), 10) << "a held group keeps its values";
    // The hold is lifted first, so the reset below finds an ordinary group.
    Stats_SetGroupHold(Stats_GetGroupId("gal"), false);
    // Makes the counter differ from its default; otherwise a reset that wrongly hit this group too
    // would go unnoticed.
    stat_add(counter, 1);
    Stats_ResetStats(Stats_GetGroupId("gal"));
    EXPECT_EQ(stat_get<int>(total), 0);
    EXPECT_EQ(stat_get<int>(counter), 1) << "only the addressed group is reset";
    // STAT_NONE stands for no single group here, and the counter goes back from 1 to 0.
    Stats_CloseFrame(STAT_NONE);
    EXPECT_EQ(stat_get<int>(counter), 0);
}

TEST_F(CStatManagerTest, NewDefaultAppliesAtTheNextReset) {
    const uint32_t id = Stats_FindOrCreate<int>("tune", "level");
    stat_set(id, 3);
    Stats_SetDefault(id, 7);
    EXPECT_EQ(stat_get<int>(id), 3);
    // Resetting copies the default into the current value, and this is the moment when 3 becomes
    // 7. STAT_NONE reaches the group without naming it.
    Stats_ResetStats(STAT_NONE);
    EXPECT_EQ(stat_get<int>(id), 7);
    // The reference stays usable because no group is added after it is taken; the FindOrCreate
    // below finds an existing statistic.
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
    // Writes during the pause go to the shadow table: set to 4.0, then 0.5 added, gives 4.5 there.
    // The current value stays at 1.5, and the later unpaused add makes it 2.5. These values are
    // exact in a float, so comparing for equality is sound.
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
    // Taken after both statistics exist: index 0 is "time" and index 1 is "late", in the order of
    // creation.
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
    // Four ways to miss: the "none" id, group 1 when just group 0 exists, group 65535, and
    // statistic 5 in a group that has one. Reads give 0, and writes must leave statistic 0 alone.
    for (uint32_t bad : ids) {
        EXPECT_EQ(stat_get<int>(bad), 0);
        stat_set(bad, 9);
        stat_add(bad, 9);
        Stats_SetDefault(bad, 9);
    }
    // The last id of the list above is left out on purpose of the check: its upper half is 0,
    // which names the real group, and hold and pause go by group.
    for (uint32_t badGroup : {STAT_NONE, 0x00010000u, 0xFFFF0000u}) {
        Stats_SetGroupHold(badGroup, true);
        Stats_SetGroupPause(badGroup, true);
    }
    EXPECT_EQ(stat_get<int>(id), 4);
    EXPECT_FALSE(sStatManager->mGroups[0].mHold);
    EXPECT_FALSE(sStatManager->mGroups[0].mPause);
    // An index out of range gives a definition with id 0 rather than a read past the table.
    EXPECT_EQ(sStatManager->mGroups[0].GetDef(STAT_NONE).mId, 0);
}

TEST_F(CStatManagerTest, WrongValueTypeIsReportedAndIgnored) {
    vdltest::NotifyCapture capture;
    const uint32_t id = Stats_FindOrCreate<int>("g", "count");
    stat_set(id, 3);
    stat_set(id, 2.0f);
    stat_add(id, 1.0f);
    EXPECT_EQ(stat_get<int>(id), 3);
    // A read with the wrong type gives that type's zero, not the bits of the stored 3.
    EXPECT_EQ(stat_get<float>(id), 0.0f);
    EXPECT_GE(capture.Count(), 1u);
}

// The bytes of a table's block: entries, flags and values.
std::vector<uint8_t> StatsBlockBytes(const vdl::ptable& table) {
    const uint8_t* block = static_cast<const uint8_t*>(table.get_block());
    // The block is 8 bytes per entry followed by the value bytes. A table without a block gives an
    // empty vector.
    const uint32_t size = 8u * table.size() + table.get_value_bytes();
    return block != nullptr ? std::vector<uint8_t>(block, block + size) : std::vector<uint8_t>();
}

// What a typed write through the plain table path does to the writable view:
// the entry's type from ptable::get_type, the new value stored in the slot,
// the entry flagged. The block's bytes afterwards, or the bytes unchanged
// (and a report due) when the id addresses nothing of type T.
template <class T>
std::vector<uint8_t> StatsExpectedWrite(uint32_t statId, T value, bool add, bool& reported) {
    reported = false;
    // The same answer as for a table without a block: nothing can be written, so no bytes are
    // compared and no report is due.
    if (statId == STAT_NONE || (statId >> 16) >= sStatManager->mGroups.size()) return {};
    vdl::CPropTableConst& writable = sStatManager->mGroups[statId >> 16].mWritable;
    const vdl::ptable* table = writable.GetTable();
    if (table == nullptr) return {};
    // Works on a copy of the bytes, so predicting a write does not change the table. It has to be
    // called before the real write, since it starts from the values of that moment.
    std::vector<uint8_t> bytes = StatsBlockBytes(*table);
    const uint32_t index = statId & 0xFFFFu;
    // An index past the table leaves the bytes as they are and, unlike a wrong type, is not
    // reported.
    if (index >= table->size()) return bytes;
    if (table->get_type(index) != vdl::CPropTypeBuilder<T>::Type()) {
        reported = true;
        return bytes;
    }
    const uint32_t entry = 8u * index;
    uint32_t offset = 0;
    // An entry starts with a 32-bit offset to its value, counted from the entry itself and not
    // from the start of the block, hence entry + offset below. The copies go through memcpy
    // because the byte vector holds no typed objects.
    std::memcpy(&offset, &bytes[entry], sizeof offset);
    T stored{};
    std::memcpy(&stored, &bytes[entry + offset], sizeof stored);
    if (add) {
        stored += value;
    } else {
        stored = value;
    }
    std::memcpy(&bytes[entry + offset], &stored, sizeof stored);
    const uint16_t modified = 1;
    // The flags sit 6 bytes into the entry. Both bytes are overwritten, so the expected field is
    // exactly 1 whatever it held before.
    std::memcpy(&bytes[entry + 6], &modified, sizeof modified);
    return bytes;
}

// Random writes, reads, resets, pauses, new statistics and entries moved
// under the ids (pointer entries among them) against the plain table path:
// every write leaves the writable block as a plain typed write would, every
// read answers what CPropTable::GetValue answers.
TEST_F(CStatManagerTest, AccessMatchesThePlainTablePath) {
    vdltest::NotifyCapture capture;
    // A fixed seed, with plain remainders in place of library distributions whose results differ
    // between implementations, so that a failing step number can be found again.
    std::mt19937 random(20270101u);
    const char* groups[] = {"gfx", "gal_Hints", "RenderService"};
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    // Ids that miss from the start: none, group 3 when the three names below yield groups 0 to 2,
    // and statistic 65535 of group 0.
    std::vector<uint32_t> ids = {STAT_NONE, 0x00030000u, 0x0000FFFFu};
    int pointee = 17;
    // The table may store this pointer's value as an entry, so the target lives as long as the
    // whole walk.
    int* pointer = &pointee;
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    for (uint32_t step = 0; step < 20000; ++step) {
        const uint32_t op = pick(16);
        // The list begins with three missing ids, so the walk first creates until three real ones
        // have joined them. A later creation may find an existing statistic and add its id again.
        if (op == 0 || ids.size() < 6) {
            const char* group = groups[pick(3)];
            const char* name = names[pick(6)];
            switch (pick(3)) {
                case 0: ids.push_back(Stats_FindOrCreate<int>(group, name)); break;
                case 1: ids.push_back(Stats_FindOrCreate<float>(group, name)); break;
                default: ids.push_back(Stats_FindOrCreate<bool>(group, name)); break;
            }
            continue;
        }
        // One pick in eight is moved by 0 to 2, which reaches neighbours of another type, indexes
        // past the table, and the next group: 0x0000FFFF + 1 is statistic 0 of group 1.
        const uint32_t id = pick(8) == 0 ? ids[pick(uint32_t(ids.size()))] + pick(3) : ids[pick(uint32_t(ids.size()))];
        const uint32_t groupId = id & 0xFFFF0000u;
        if (op == 1) {
            Stats_ResetStats(pick(4) == 0 ? STAT_NONE : groupId);
        } else if (op == 2) {
            Stats_SetGroupPause(groupId, pick(2) == 0);
        } else if (op == 3) {
            Stats_SetGroupHold(groupId, pick(2) == 0);
        } else if (op == 4 && (id >> 16) < sStatManager->mGroups.size()) {
            // Entries moved under the ids: the current values gain or lose
            // their first entry (the next reset of the group restores them).
            CStatGroup& group = sStatManager->mGroups[id >> 16];
            // Inserting or removing at index 0 shifts the later entries, so an id now meets
            // another offset and perhaps another type. An access that relied on a remembered
            // position or type would show up here.
            if (pick(2) == 0) {
                const TStatName name(names[pick(6)]);
                const vdl::CPropDef def(name, pick(2) == 0 ? vdl::CPropTypeBuilder<int>::PointerType()
                                                           : vdl::CPropTypeBuilder<float>::Type());
                group.mCurrent.Insert(0, def, pick(2) == 0 ? static_cast<const void*>(&pointer) : nullptr);
            } else {
                group.mCurrent.Remove(0, 1);
            }
        } else if (op < 12) {
            // The writable view is looked up before the write, and its bytes are read through the
            // same table afterwards. A missing group gives null and so an empty vector, matching
            // the prediction.
            const vdl::ptable* before = (id >> 16) < sStatManager->mGroups.size() && id != STAT_NONE
                                            ? sStatManager->mGroups[id >> 16].mWritable.GetTable()
                                            : nullptr;
            bool reported = false;
            std::vector<uint8_t> expected;
            const size_t reports = capture.Count();
            // From -3 to 3, zero included. The float writes use it whole or in quarters, which a
            // float holds exactly.
            const int amount = int(pick(7)) - 3;
            switch (op) {
                // The prediction has to run before the write in each of these cases; the other way
                // round an add would be counted twice.
                case 5: expected = StatsExpectedWrite<int>(id, amount, true, reported); stat_add(id, amount); break;
                case 6: expected = StatsExpectedWrite<int>(id, amount, false, reported); stat_set(id, amount); break;
                case 7:
                case 8:
                    expected = StatsExpectedWrite<float>(id, 0.25f * float(amount), true, reported);
                    stat_add(id, 0.25f * float(amount));
                    break;
                case 9:
                    expected = StatsExpectedWrite<float>(id, float(amount), false, reported);
                    stat_set(id, float(amount));
                    break;
                default:
                    expected = StatsExpectedWrite<bool>(id, amount > 0, false, reported);
                    stat_set(id, amount > 0);
                    break;
            }
            const std::vector<uint8_t> actual = before != nullptr ? StatsBlockBytes(*before) : std::vector<uint8_t>();
            ASSERT_EQ(actual, expected) << "step " << step << ": write " << op << " of statistic " << std::hex << id
                                        << " differs from the plain typed write";
            // Ties the report to this one write: the count grows by one for a wrong type and by
            // nothing for a missing target or a normal write.
            ASSERT_EQ(capture.Count(), reports + (reported ? 1u : 0u))
                << "step " << step << ": a write of another value type is reported, once";
        } else {
            // Reads are compared with the current values, not the writable view, because a paused
            // group diverts writes but not reads.
            const vdl::CPropTableConst* current =
                (id >> 16) < sStatManager->mGroups.size() && id != STAT_NONE ? &sStatManager->mGroups[id >> 16].mCurrent
                                                                             : nullptr;
            const uint32_t index = id & 0xFFFFu;
            if (op == 12 || op == 13) {
                const int plain = current != nullptr ? current->GetValue<int>(index) : 0;
                ASSERT_EQ(stat_get<int>(id), plain) << "step " << step << ": statistic " << std::hex << id;
            } else if (op == 14) {
                // Bit for bit: a slot written with another type may read as a NaN.
                const float plain = current != nullptr ? current->GetValue<float>(index) : 0.0f;
                const float got = stat_get<float>(id);
                uint32_t plainBits = 0, gotBits = 0;
                std::memcpy(&plainBits, &plain, sizeof plain);
                std::memcpy(&gotBits, &got, sizeof got);
                ASSERT_EQ(gotBits, plainBits) << "step " << step << ": statistic " << std::hex << id;
            } else {
                const bool plain = current != nullptr ? current->GetValue<bool>(index) : false;
                ASSERT_EQ(stat_get<bool>(id), plain) << "step " << step << ": statistic " << std::hex << id;
            }
        }
    }
    // Guards the test itself: without one mismatch in the walk, the checks on reports would have
    // proved nothing.
    EXPECT_GT(capture.Count(), 0u) << "the walk wrote statistics with other value types";
}

TEST_F(CStatManagerTest, StringStatisticsHoldReferences) {
    const uint32_t id = Stats_FindOrCreate<TStatName>("level", "name");
    EXPECT_STREQ(stat_get<TStatName>(id).GetText(), "");
    const TStatName value("Harbour");
    // The count with just the local handles in place, so the checks below measure what the tables
    // add.
    const uint32_t base = value.GetItem()->mCount;
    stat_set(id, value);
    EXPECT_EQ(value.GetItem()->mCount, base + 1);
    Stats_SetDefault(id, value);
    Stats_ResetFrame();
    // The reset replaces the current reference with one from the defaults. The old one has to be
    // released in that step, or the count would be base + 3.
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
    // Writing to the copy must not reach the statistic, which still reads 5 below.
    copy.SetValue(0, 6);
    EXPECT_EQ(stat_get<int>(id), 5);
    vdl::CPropTable untouched;
    Stats_LogGroup(STAT_NONE, untouched);
    EXPECT_FALSE(untouched.HasTable());
    // No output is checked here; both calls just have to run with a group present.
    Stats_LogAll();
    Stats_DrawGroup();
}

TEST_F(CStatManagerTest, UseSiteMacrosResolveOnce) {
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 4; ++i) {
            VDL_STAT_ADD(int, "gfx_Draw", "calls", 1);
        }
        // Four adds per frame, with a reset after each: 8 or 12 in the later frames would mean
        // that the reset missed the statistic.
        EXPECT_EQ(VDL_STAT_GET(int, "gfx_Draw", "calls"), 4);
        Stats_ResetFrame();
    }
    EXPECT_EQ(Stats_GetNumInGroup(0), 1u);
}

// A plain TEST without the fixture, so neither start-up has run. Creation and lookup answer
// STAT_NONE, and accesses return without effect.
TEST(Stats, WithoutManagerEverythingIsInert) {
    ASSERT_EQ(sStatManager, nullptr);
    EXPECT_EQ(Stats_FindOrCreate<int>("g", "s"), STAT_NONE);
    EXPECT_EQ(Stats_AddGroup("g"), STAT_NONE);
    EXPECT_EQ(Stats_GetGroupId("g"), STAT_NONE);
    EXPECT_EQ(Stats_GetGroupId(1u), STAT_NONE);
    // With a manager this is plain arithmetic on two indexes; without one it gives STAT_NONE as
    // well.
    EXPECT_EQ(Stats_GetStatId(1, 1), STAT_NONE);
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_FALSE(Stats_Exists<int>("g", "s"));
    EXPECT_EQ(stat_get<int>(STAT_NONE), 0);
    stat_add(STAT_NONE, 1);
    Stats_ResetFrame();
}

TEST(Stats, WithoutRegistryCreationFails) {
    ASSERT_EQ(vdl::CPropDef::mHolder, nullptr);
    // Start-up succeeds without the registry. The lack of it is noticed when a statistic is
    // created, which then reports it and returns STAT_NONE.
    ASSERT_TRUE(Stats_Init());
    {
        vdltest::NotifyCapture capture;
        EXPECT_EQ(Stats_FindOrCreate<int>("g", "s"), STAT_NONE);
        EXPECT_TRUE(capture.Contains("Error krt must be initialized"));
        // The failed creation leaves no half-made statistic behind.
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
    // Assigning the functions is itself a check: it compiles just as long as their signatures fit
    // the table.
    services.PropRegistryInit = &vdl::krt::PropRegistryInit;
    services.PropRegistryEnd = &vdl::krt::PropRegistryEnd;
    services.StatsInit = &vdl::krt::Stats_Init;
    services.StatsEnd = &vdl::krt::Stats_End;
    ASSERT_TRUE(services.PropRegistryInit());
    ASSERT_TRUE(services.StatsInit());
    EXPECT_NE(vdl::CPropDef::mHolder, nullptr);
    const uint32_t id = Stats_FindOrCreate<vdl::krt::TStatName>("level", "name");
    // Leaves a string value in place, so the end of the statistics has a reference to release
    // while the registry is still there.
    stat_set(id, vdl::krt::TStatName("kept until the end"));
    services.StatsEnd();
    services.PropRegistryEnd();
    EXPECT_EQ(vdl::CPropDef::mHolder, nullptr);
    EXPECT_EQ(sStatManager, nullptr);
}

}  // namespace

// A behaviour's store: pieces made side by side, destroyed once each and the
// newest first when the store goes, aligned, and the packaged behaviours'
// states, links and conditions held in one block of the store when a
// behaviour of the name was made before.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AIHarness.h"
#include "ai/CAIBlocks.h"
#include "ai/CAILibrary.h"
#include "krt/mem/Mem.h"
#include "PackageResources.h"

namespace {

using namespace aitest;

// Notes its destruction in a shared log.
struct TNoted {
    // MakeArray builds its elements without arguments, so a piece may have no log, and the
    // destructor checks for that.
    TNoted() = default;
    TNoted(std::vector<int>* log, int id) : mLog(log), mId(id) {}
    ~TNoted() {
        if (mLog != nullptr) mLog->push_back(mId);
    }
    std::vector<int>* mLog = nullptr;
    int mId = 0;
};

// The blocks of the memory pools in use.
uint32_t PoolBlocks() { return vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS).mBlockCount; }

// Asks for more alignment than its doubles need, so the store has to place it with care for the
// type.
struct alignas(16) TWide {
    double mValues[2];
};

TEST(AIBlocks, DestroysEveryPieceOnceNewestFirst) {
    // Declared before the store, so it is still alive when the store's destructor adds to it.
    std::vector<int> log;
    const uint32_t poolBlocks = PoolBlocks();
    {
        CAIBlocks blocks;
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(blocks.Make<TNoted>(&log, i), nullptr);
        }
        TNoted* row = blocks.MakeArray<TNoted>(3);
        ASSERT_NE(row, nullptr);
        // Ids from 10 up tell the row's elements from the single pieces.
        for (int i = 0; i < 3; ++i) {
            row[i].mLog = &log;
            row[i].mId = 10 + i;
        }
        // Past the first block: the later pieces are in further blocks.
        for (int i = 0; i < 100; ++i) {
            ASSERT_NE(blocks.Make<TNoted>(&log, 100 + i), nullptr);
        }
        EXPECT_GT(PoolBlocks() - poolBlocks, 1u);
        EXPECT_TRUE(log.empty()) << "nothing destroyed while the store lives";
    }
    EXPECT_EQ(PoolBlocks(), poolBlocks) << "the blocks go with the store";
    // The exact reverse of the making order: 199 down to 100, then the row from its last element,
    // then 2, 1, 0. A piece destroyed twice or left out changes the list.
    std::vector<int> expected;
    for (int i = 99; i >= 0; --i) expected.push_back(100 + i);
    expected.insert(expected.end(), {12, 11, 10, 2, 1, 0});
    EXPECT_EQ(log, expected);
}

TEST(AIBlocks, PiecesAreAlignedApartAndCounted) {
    const uint32_t poolBlocks = PoolBlocks();
    CAIBlocks blocks;
    EXPECT_EQ(blocks.MakeArray<int>(0), nullptr);
    EXPECT_EQ(PoolBlocks(), poolBlocks) << "no block before a piece";
    std::vector<const char*> starts;
    // Sizes such as 1, 3 and 17 leave the next free byte off alignment. Each size also gives a
    // different fill byte (5000 keeps its low byte, 136), so a write by a neighbour shows.
    const size_t sizes[] = {1, 3, 16, 17, 200, 5000};
    for (size_t size : sizes) {
        char* piece = blocks.MakeArray<char>(uint32_t(size));
        ASSERT_NE(piece, nullptr) << size;
        for (size_t i = 0; i < size; ++i) piece[i] = char(size);
        starts.push_back(piece);
    }
    // Checked only after all these pieces are written, so damage done by a later one is seen.
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_TRUE(std::string(starts[i], sizes[i]) == std::string(sizes[i], char(sizes[i])))
            << "the piece of " << sizes[i] << " bytes was overwritten";
    }
    TWide* wide = blocks.Make<TWide>();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % alignof(TWide), 0u);
    // At least 5253 bytes with 8-byte doubles; padding between the pieces may add more.
    EXPECT_GE(blocks.GetTakenBytes(), 1u + 3 + 16 + 17 + 200 + 5000 + sizeof(TWide));
}

// One store grows freely to measure the bytes needed, and a second is given that size at the
// start.
TEST(AIBlocks, RoomAskedForHoldsItAllInOneBlock) {
    uint32_t poolBlocks = PoolBlocks();
    CAIBlocks sizing;
    for (int i = 0; i < 40; ++i) sizing.Make<TNoted>();
    // Without this the test would prove little: the pieces must need more than one block when no
    // room is asked for.
    ASSERT_GT(PoolBlocks() - poolBlocks, 1u);
    // Counted again, since the first store still holds its blocks.
    poolBlocks = PoolBlocks();
    CAIBlocks sized(sizing.GetTakenBytes());
    for (int i = 0; i < 40; ++i) sized.Make<TNoted>();
    EXPECT_EQ(PoolBlocks() - poolBlocks, 1u);
    EXPECT_EQ(sized.GetTakenBytes(), sizing.GetTakenBytes());
}

TEST(AIBlocks, PackagedBehavioursTakeOneStoreBlockEachAfterTheFirst) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CAILibrary library;
    ASSERT_TRUE(library.Load(package.Root("data/ai_table.bin"), package.Resources()));
    for (const char* name : {"grunt", "ally", "lookout", "tank_crew", "gunner", "rocketeer", "driver", "sentry",
                             "sniper", "guard", "ally_idle", "ally_follow", "ally_move", "ally_combat", "watchman"}) {
        // Declared ahead of the behaviours that get their addresses, and new for each name.
        CTargetingSystem targeting;
        TNavInfo navigation;
        CBehaviour* first =
            library.CreateBehaviour(TEntityName(name), CEntity(), eBehaviourMain, &targeting, &navigation);
        ASSERT_NE(first, nullptr) << name;
        // Taken after the first behaviour is made, so the difference shows the second one's blocks
        // alone.
        const uint32_t before = PoolBlocks();
        CBehaviour* second =
            library.CreateBehaviour(TEntityName(name), CEntity(), eBehaviourMain, &targeting, &navigation);
        ASSERT_NE(second, nullptr) << name;
        // The behaviour and its store's one block; the states' own lists
        // come from the C++ heap.
        EXPECT_LE(PoolBlocks() - before, 2u) << name;
        EXPECT_EQ(second->GetStoreBytes(), first->GetStoreBytes()) << name;
        EXPECT_EQ(CBehaviourProbe(*second).GetStates().size(), CBehaviourProbe(*first).GetStates().size()) << name;
        // The second goes while the first still lives, so the count must return to its value with
        // one behaviour alive.
        CBehaviour::Delete(second);
        EXPECT_EQ(PoolBlocks(), before) << name << ": the behaviour's blocks all go with it";
        CBehaviour::Delete(first);
    }
}

}  // namespace

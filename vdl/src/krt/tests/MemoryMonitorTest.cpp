#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krt/mem/Mem.h"
#include "krt/mem/MemoryMonitor.h"

using namespace vdl::krt::mem;

namespace {

std::vector<const TMemoryBlock*> Blocks() {
    std::vector<const TMemoryBlock*> blocks;
    GetMemoryInfo(
        [](const TMemoryBlock& block, void* context) {
            static_cast<std::vector<const TMemoryBlock*>*>(context)->push_back(&block);
        },
        &blocks);
    return blocks;
}

std::vector<TMemoryBlocksGroup> Groups() {
    std::vector<TMemoryBlocksGroup> groups;
    GetMemoryInfo(
        [](const TMemoryBlocksGroup& group, void* context) {
            static_cast<std::vector<TMemoryBlocksGroup>*>(context)->push_back(group);
        },
        &groups);
    return groups;
}

}  // namespace

TEST(MemoryMonitor, GroupsJoinEqualTextsAndSplitOnTheThird) {
    char secondA[] = "mesh";
    char secondB[] = "mesh";
    void* a = RegisteredAlloc(10, "f", secondA, 7, POOL_DEFAULT, 0x108, "t");
    void* b = RegisteredAlloc(30, "g", secondB, 7, POOL_DEFAULT, 0x108, "t");
    void* c = RegisteredAlloc(5, "f", secondA, 7, POOL_DEFAULT, 0x108, "other");
    std::vector<TMemoryBlocksGroup> groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].mCount, 2u);
    EXPECT_EQ(groups[0].mTotalSize, 40u);
    EXPECT_EQ(groups[1].mCount, 1u);
    EXPECT_STREQ(groups[1].mThirdText, "other");
    RegisteredFree(a);
    RegisteredFree(b);
    RegisteredFreeArray(c);
    EXPECT_TRUE(Blocks().empty());
}

TEST(MemoryMonitor, FreeingTheMiddleKeepsTheOrder) {
    void* first = RegisteredAlloc(1, "1", "", 0, POOL_DEFAULT, 0, "");
    void* middle = RegisteredAllocArray(8, 4, "2", "", 0, POOL_DEFAULT, 0, "");
    void* last = RegisteredAllocArray(8, 0, "3", "", 0, POOL_DEFAULT, 0, "");
    std::vector<const TMemoryBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]->mCount, 4u);
    EXPECT_EQ(blocks[2]->mSize, 0u) << "an empty array records no size";
    EXPECT_LT(blocks[0]->mId, blocks[1]->mId);
    RegisteredFree(middle);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->mBlock, first);
    EXPECT_EQ(blocks[1]->mBlock, last);
    RegisteredFree(first);
    RegisteredFree(last);
    RegisteredFree(nullptr);
}

TEST(MemoryMonitor, ReallocFollowsTheBlock) {
    void* fresh = RegisteredRealloc(nullptr, 16, "s", 3, POOL_DEFAULT, "t");
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_STREQ(Blocks()[0]->mFirstText, "") << "a block registered by realloc";
    void* moved = RegisteredRealloc(fresh, 4096, "s", 3, POOL_DEFAULT, "grown");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Blocks()[0]->mBlock, moved);
    EXPECT_EQ(Blocks()[0]->mSize, 4096u);
    EXPECT_STREQ(Blocks()[0]->mThirdText, "grown");
    RegisteredFree(moved);
    EXPECT_TRUE(Blocks().empty());
}

TEST(MemoryMonitor, InfoChainsShareTheUserWord) {
    void* block = RegisteredAlloc(8, "", "", 0, POOL_DEFAULT, 0, "");
    MemoryBlockInfo other = {5, nullptr, nullptr};
    AddBlockInfo(block, &other);
    EXPECT_EQ(FindBlockInfo(block, 5), &other);
    ASSERT_NE(FindBlockInfo(block, MemoryBlockInfo::BLOCK_TYPE_REGISTERED), nullptr);
    // Freeing the registration leaves the other record on the block until it goes.
    EXPECT_EQ(RemoveBlockInfo(block, 5), &other);
    EXPECT_EQ(RemoveBlockInfo(block, 5), nullptr);
    RegisteredFree(block);
    EXPECT_TRUE(Blocks().empty());
}

TEST(MemoryMonitor, CategoryNames) {
    EXPECT_STREQ(GetCategoryName(257), "    VDL_LIB_KRT");
    EXPECT_STREQ(GetCategoryName(261), "VDL_LIB_NUMERIC");
    EXPECT_STREQ(GetCategoryName(266), "    VDL_LIB_RES");
    EXPECT_STREQ(GetCategoryName(267), "            10B");
    EXPECT_EQ(std::string(GetCategoryName(0xFFFFFFFFu)).size(), 15u);
}

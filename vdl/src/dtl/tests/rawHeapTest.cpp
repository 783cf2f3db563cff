#include "dtl/rawHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vdltest/NotifyCapture.h"

namespace {

using vdl::dtl::rawHeap;

std::vector<uint32_t> ChunkCapacities(const rawHeap& heap) {
    std::vector<uint32_t> out;
    for (const rawHeap::TChunk* c = heap.FirstChunk(); c && out.size() < 1000; c = heap.NextChunk(c)) {
        out.push_back(c->mCapacity);
    }
    return out;
}

TEST(rawHeap, ChunkHeaderIsFiveWordsAndDataFollowsIt) {
    EXPECT_EQ(sizeof(rawHeap::TChunk), 4 * sizeof(void*)) << "two links, two u32, one pointer";
    rawHeap heap(64);
    uint8_t* p = static_cast<uint8_t*>(heap.alloc(8));
    EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(heap.FirstChunk() + 1));
}

TEST(rawHeap, ChunkSizesFollowTheRequests) {
    rawHeap heap(65536);
    void* a = heap.alloc(65536);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ChunkCapacities(heap), (std::vector<uint32_t>{65536}));
    void* b = heap.alloc(1);
    EXPECT_EQ(ChunkCapacities(heap), (std::vector<uint32_t>{65536, 65536}))
        << "a full chunk takes nothing more";
    void* c = heap.alloc(100000);
    EXPECT_EQ(ChunkCapacities(heap), (std::vector<uint32_t>{131072, 65536, 65536}));
    std::memset(a, 1, 65536);
    std::memset(b, 2, 1);
    std::memset(c, 3, 100000);
}

TEST(rawHeap, ServesFromNewestChunkWithStrictlyMoreRoom) {
    rawHeap heap(100);
    uint8_t* a = static_cast<uint8_t*>(heap.alloc(40));
    uint8_t* b = static_cast<uint8_t*>(heap.alloc(40));
    EXPECT_EQ(b, a + 40) << "bump allocation is contiguous and unrounded";
    uint8_t* c = static_cast<uint8_t*>(heap.alloc(20));  // 80 + 20 is not less than 100
    EXPECT_EQ(ChunkCapacities(heap).size(), 2u);
    uint8_t* d = static_cast<uint8_t*>(heap.alloc(19));
    EXPECT_EQ(d, c + 20) << "the newest chunk serves first";
    heap.alloc(60);  // newest chunk now holds 99
    uint8_t* e = static_cast<uint8_t*>(heap.alloc(10));
    EXPECT_EQ(e, a + 80) << "an older chunk with room serves when the newest is full";
    EXPECT_EQ(ChunkCapacities(heap).size(), 2u);
}

TEST(rawHeap, ClearKeepsChunksAndReusesThem) {
    rawHeap heap(256);
    void* first = heap.alloc(200);
    heap.alloc(200);
    ASSERT_EQ(ChunkCapacities(heap).size(), 2u);
    heap.clear();
    EXPECT_EQ(ChunkCapacities(heap).size(), 2u);
    for (const rawHeap::TChunk* c = heap.FirstChunk(); c; c = heap.NextChunk(c)) {
        EXPECT_EQ(c->mUsed, 0u);
    }
    void* again = heap.alloc(200);
    EXPECT_NE(again, first) << "the newest chunk serves first";
    heap.free_mem();
    EXPECT_EQ(heap.FirstChunk(), nullptr);
    EXPECT_NE(heap.alloc(10), nullptr) << "usable after free_mem";
}

TEST(rawHeap, OversizedRequestFailsCleanly) {
    vdltest::NotifyCapture capture;
    rawHeap heap(65536);
    EXPECT_EQ(heap.alloc(0xFFFFFFFFu), nullptr);
    EXPECT_TRUE(capture.Contains("4 GiB"));
    EXPECT_EQ(heap.FirstChunk(), nullptr);
}

TEST(rawHeap, ZeroChunkSizeStillTerminates) {
    rawHeap heap(0);
    EXPECT_NE(heap.alloc(5), nullptr);
    EXPECT_EQ(ChunkCapacities(heap), (std::vector<uint32_t>{8}));
}

}  // namespace

#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using Vexor::RawBuffer;

TEST(RawBuffer, WrappedBlockNeverGrowsOrFrees) {
    VexorTest::CountingAllocator allocator;
    VexorTest::ScopedDefaultAllocator scope(&allocator);
    uint8_t block[12];
    {
        RawBuffer buffer(block, sizeof(block));
        EXPECT_EQ(buffer.acquire(12), block);
        EXPECT_EQ(buffer.acquire(13), nullptr);
        buffer.put(5);
        buffer.pull(2);
        EXPECT_EQ(buffer.size(), 5u);
        EXPECT_EQ(buffer.datasize(), 3u);
        EXPECT_EQ(buffer.tailroom(), 7u);
        buffer.reset();
        EXPECT_EQ(buffer.datasize(), 0u);
        EXPECT_EQ(buffer.tailroom(), buffer.capacity());
    }
    EXPECT_EQ(allocator.mAllocs, 0);
    EXPECT_EQ(allocator.mFrees, 0);
}

TEST(RawBuffer, OwnedBlockGrowsByDoublingAndKeepsBytes) {
    VexorTest::CountingAllocator allocator;
    VexorTest::ScopedDefaultAllocator scope(&allocator);
    {
        RawBuffer empty(0u);
        ASSERT_NE(empty.acquire(7), nullptr);
        EXPECT_EQ(empty.capacity(), 7u);
        EXPECT_EQ(allocator.mLive.begin()->second, 8u) << "an owned block carries one zero byte more";

        RawBuffer buffer(16u);
        uint8_t* place = buffer.acquire(10);
        for (int i = 0; i < 10; ++i)
            place[i] = static_cast<uint8_t>(i + 1);
        buffer.put(10);
        buffer.pull(4);
        ASSERT_NE(buffer.acquire(20), nullptr);
        EXPECT_EQ(buffer.capacity(), 32u);
        EXPECT_EQ(buffer.datasize(), 6u);
        EXPECT_EQ(buffer.data()[0], 5) << "consumed bytes stay where they were";
        EXPECT_EQ(buffer.head()[buffer.capacity()], 0) << "the byte after the capacity is 0";
        EXPECT_NE(buffer.acquire(40), nullptr);
        EXPECT_EQ(buffer.capacity(), 64u);
    }
    EXPECT_EQ(allocator.live(), 0u);
}

TEST(RawBuffer, FailedGrowthLeavesTheBufferUnchanged) {
    VexorTest::CountingAllocator allocator;
    VexorTest::ScopedDefaultAllocator scope(&allocator);
    RawBuffer buffer(4u);
    buffer.put(4);
    allocator.mFailAfter = allocator.mAllocs;
    EXPECT_EQ(buffer.acquire(1), nullptr);
    EXPECT_EQ(buffer.capacity(), 4u);
    EXPECT_EQ(buffer.size(), 4u);
}

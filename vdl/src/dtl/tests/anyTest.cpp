/*
 * Checks that a type-erased holder owns a separate copy of its value, and that a strided view
 * refuses a wrong index or element type. The first test follows ownership through the live count
 * of Tracked, which must be reset before the first object is made.
 */
#include "dtl/any.h"

#include <gtest/gtest.h>

#include "DtlTestTypes.h"
#include "dtl/TBaseStrideIterator.h"

using dtltest::Tracked;
using vdl::dtl::any;
using vdl::dtl::TBaseStrideIterator;

TEST(any, HoldsAnIndependentCopyReleasedOnce) {
    Tracked::Reset();
    {
        Tracked original(5);
        any a(original);
        ASSERT_NE(a.get<Tracked>(), nullptr);
        EXPECT_NE(a.get<Tracked>(), &original) << "the any keeps its own copy";
        EXPECT_EQ(a.get<int>(), nullptr) << "a request for another type gives null";
        any b(a);
        EXPECT_NE(b.get<Tracked>(), a.get<Tracked>()) << "copying an any copies the value";
        // The original, the copy in `a` and the copy in `b`.
        EXPECT_EQ(Tracked::Live(), 3);
        b = b;
        EXPECT_EQ(b.get<Tracked>()->mValue, 5) << "self-assignment keeps the value";
        any c;
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(c.type(), nullptr);
        c = a;
        // Assigning `a` had raised the count to 4; clearing brings it back to 3.
        c.clear();
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(Tracked::Live(), 3) << "clear destroyed exactly the cleared copy";
        a = any(7);
        EXPECT_EQ(*a.get<int>(), 7) << "assignment replaces the value and its type";
        // The int displaced the Tracked in `a`, leaving the original and the one in `b`.
        EXPECT_EQ(Tracked::Live(), 2);
    }
    EXPECT_EQ(Tracked::Live(), 0) << "every copy is destroyed exactly once";
}

TEST(TBaseStrideIterator, WalksInterleavedElements) {
    struct Vertex {
        float position[3];
        unsigned char color[4];
    };
    const Vertex vertices[3] = {{{1, 2, 3}, {}}, {{4, 5, 6}, {}}, {{7, 8, 9}, {}}};
    // Starting at position[1] of the first vertex, index 2 lands on position[1] of the third,
    // which is 8.
    const TBaseStrideIterator range =
        TBaseStrideIterator::Of(&vertices[0].position[1], 3, static_cast<uint32_t>(sizeof(Vertex)));
    EXPECT_EQ(range.size(), 3u);
    EXPECT_EQ(range.stride(), sizeof(Vertex));
    ASSERT_NE(range.at<float>(2), nullptr);
    EXPECT_EQ(*range.at<float>(2), 8.0f) << "element i lies i strides from the first";
    EXPECT_EQ(range.at<float>(3), nullptr) << "past the end";
    EXPECT_EQ(range.at<int>(0), nullptr) << "another element type";
    EXPECT_TRUE(TBaseStrideIterator().empty());
    EXPECT_EQ(TBaseStrideIterator().size(), 0u);
}

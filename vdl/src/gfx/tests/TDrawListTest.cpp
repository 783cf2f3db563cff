/*
 * Checks a small list that keeps up to two values inline and moves to a heap block at the third.
 * One test drives the list and a std::vector through the same random operations and compares them
 * after every step. The other counts heap allocations around a fixed sequence of pushes, a copy
 * and moves. Values turns a list into a vector so that a failed comparison prints the contents.
 */
#include "gfx/TDrawList.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "HeapCount.h"

using vdl::gfx::TDrawList;

namespace {

std::vector<uint32_t> Values(const TDrawList& list) { return std::vector<uint32_t>(list.begin(), list.end()); }

}  // namespace

// Random operations on the list and on a std::vector side by side, across
// the inline / heap boundary both ways (copies and moves of either form).
TEST(TDrawList, MatchesVectorUnderRandomOperations) {
    // The fixed seed replays the same operations on every run, so the round and step in a failure
    // message are enough to find it again.
    std::mt19937 random(20261231u);
    for (int round = 0; round < 200; ++round) {
        TDrawList list, other;
        std::vector<uint32_t> expected, otherExpected;
        for (int step = 0; step < 60; ++step) {
            const uint32_t value = uint32_t(random());
            switch (random() % 9) {
                case 0:
                case 1:
                case 2:
                    list.push_back(value);
                    expected.push_back(value);
                    break;
                case 3:
                    // The model gets no matching call because reserve may change only the
                    // capacity; the values compared below must stay as they were.
                    list.reserve(uint32_t(random() % 8));
                    break;
                case 4:
                    list.clear();
                    expected.clear();
                    break;
                case 5: {
                    // Zero to five equal values cover the empty range as well as both sides of the
                    // two-value inline limit.
                    std::vector<uint32_t> source(random() % 6, value);
                    list.assign(source.data(), source.data() + source.size());
                    expected = source;
                    break;
                }
                case 6:
                    other = list;
                    otherExpected = expected;
                    break;
                case 7:
                    list = std::move(other);
                    expected = std::move(otherExpected);
                    // Both sources were moved from, so each is given a known value again; the
                    // vector's contents would otherwise be unspecified at the comparison below.
                    other = TDrawList(list);
                    otherExpected = expected;
                    break;
                default: {
                    // Only the remainder 8 lands here. The model is left alone since the values go
                    // out to moved and come back, which also tests assigning to a moved-from list.
                    TDrawList moved(std::move(list));
                    ASSERT_TRUE(list.empty()) << "a moved-from list is empty";
                    list = moved;
                    break;
                }
            }
            ASSERT_EQ(expected, Values(list)) << "round " << round << " step " << step;
            ASSERT_EQ(otherExpected, Values(other)) << "round " << round << " step " << step;
            ASSERT_GE(list.capacity(), list.size());
            ASSERT_EQ(expected == otherExpected, list == other)
                << "equality follows the values";
        }
    }
}

TEST(TDrawList, TwoValuesTakeNoBlockAThirdTakesOne) {
    // Counts are read before the comparisons, whose vectors allocate.
    const long before = gfxtest::HeapAllocations();
    TDrawList list = {7u};
    list.push_back(9u);
    TDrawList copy(list);
    TDrawList moved(std::move(copy));
    const long inlineBlocks = gfxtest::HeapAllocations() - before;
    list.push_back(11u);
    const long grownBlocks = gfxtest::HeapAllocations() - before;
    TDrawList taken(std::move(list));
    const long movedBlocks = gfxtest::HeapAllocations() - before;
    EXPECT_EQ(0, inlineBlocks) << "up to two values live inline";
    EXPECT_EQ(1, grownBlocks) << "the third value moves the list into one block";
    EXPECT_EQ(1, movedBlocks) << "a move hands the block over";
    EXPECT_EQ((std::vector<uint32_t>{7u, 9u}), Values(moved));
    EXPECT_EQ((std::vector<uint32_t>{7u, 9u, 11u}), Values(taken));
    EXPECT_TRUE(list.empty()) << "the moved-from list is empty";
}

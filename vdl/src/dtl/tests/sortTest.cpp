#include "dtl/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dtl/pair.h"

namespace {

TEST(sort, MatchesStdSortForManyLengths) {
    std::mt19937 rng(3);
    for (uint32_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 100u, 1000u, 4097u}) {
        for (uint32_t range : {3u, 1000000u}) {
            std::vector<int> values(length);
            for (int& x : values) x = static_cast<int>(rng() % range) - static_cast<int>(range / 2);
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            vdl::dtl::sort(values.data(), values.data() + values.size());
            ASSERT_EQ(values, expected) << "length " << length << " range " << range;
        }
    }
}

TEST(sort, CustomComparisonAndPairsByFirst) {
    std::vector<int> values = {3, 9, 1, 7, 5};
    vdl::dtl::sort(values.data(), values.data() + values.size(), [](int a, int b) { return a > b; });
    EXPECT_EQ(values, (std::vector<int>{9, 7, 5, 3, 1}));

    using P = vdl::dtl::pair<int, double>;
    std::vector<P> pairs = {{4, 0.4}, {1, 0.1}, {3, 0.3}, {2, 0.2}};
    vdl::dtl::__heapsort(pairs.data(), static_cast<uint32_t>(pairs.size()), vdl::dtl::TSortFirst());
    for (uint32_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].first, static_cast<int>(i) + 1);
        EXPECT_DOUBLE_EQ(pairs[i].second, (i + 1) / 10.0) << "values travel with their keys";
    }
}

TEST(sort, PointersSortByAddress) {
    static int sCells[6];
    std::vector<int*> pointers = {&sCells[4], &sCells[0], &sCells[5], &sCells[2], &sCells[1], &sCells[3]};
    vdl::dtl::sort(pointers.data(), pointers.data() + pointers.size());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pointers[i], &sCells[i]);
}

}  // namespace

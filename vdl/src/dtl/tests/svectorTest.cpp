/*
 * Checks svector, the growable array, and fvector, its fixed-capacity counterpart, by comparing
 * contents, capacity and returned pointers with expected values. Tests with int elements look at
 * growth and aliasing, while those on the svectorTracked fixture use Tracked, whose counters
 * reveal copies, live objects and the order of destruction. The fixture resets those counters
 * before a test and checks after its body, when the local vectors are gone, that no element is
 * left alive. Refused operations are observed through NotifyCapture, which has to be constructed
 * before the call that reports.
 */
#include "dtl/svector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DtlTestTypes.h"
#include "dtl/fvector.h"
#include "vdltest/NotifyCapture.h"

namespace {

using dtltest::Tracked;
using vdl::dtl::fvector;
using vdl::dtl::svector;

// Reads through size() and operator[] only, so the same helper serves svector and fvector of
// Tracked.
template <class V>
std::vector<int> Values(const V& v) {
    std::vector<int> out;
    for (uint32_t i = 0; i < v.size(); ++i) out.push_back(v[i].mValue);
    return out;
}

std::vector<int> IntValues(const svector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

class svectorTracked : public ::testing::Test {
protected:
    // The Tracked counters are shared by the whole program, so without the reset a test would
    // start from the counts of the one before.
    void SetUp() override { Tracked::Reset(); }
    // Runs after the test body has returned, so locals such as the source arrays have already been
    // destroyed and do not disturb the count.
    void TearDown() override { EXPECT_EQ(Tracked::Live(), 0) << "every element was destroyed"; }
};

// Growth multiplies the capacity by 3/2, rounding down, with a first step of 8: 27 * 3 / 2 = 40,
// then 60, 90 and 135. Pushing 91 elements is just enough to force the step from 90 to 135.
TEST(svector, GrowthSequence) {
    svector<int> v;
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.data(), nullptr);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 91; ++i) {
        v.push_back(i);
        // Records a capacity only when it differs from the last one, so the list holds one entry
        // per reallocation.
        if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 12, 18, 27, 40, 60, 90, 135}));
    for (int i = 0; i < 91; ++i) ASSERT_EQ(v[i], i);
}

TEST(svector, GrowthEdges) {
    svector<int> v;
    for (int i = 0; i < 9; ++i) v.push_back(i);
    EXPECT_EQ(v.capacity(), 12u) << "9 elements";
    for (int i = 9; i < 13; ++i) v.push_back(i);
    EXPECT_EQ(v.capacity(), 18u) << "13 elements";

    svector<int> small;
    ASSERT_TRUE(small.reserve(3));
    EXPECT_EQ(small.capacity(), 3u);
    // The fourth push finds the capacity of 3 full. Half as much again would give 4, which is
    // below the minimum step of 8, so 8 is used.
    for (int i = 0; i < 4; ++i) small.push_back(i);
    EXPECT_EQ(small.capacity(), 8u) << "a capacity of 3 grows straight to 8";

    ASSERT_TRUE(small.reserve(5));
    EXPECT_EQ(small.capacity(), 8u) << "reserve below the capacity changes nothing";
    ASSERT_TRUE(small.reserve(20));
    EXPECT_EQ(small.capacity(), 20u) << "reserve is exact";
    EXPECT_EQ(IntValues(small), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(svectorTracked, InsertArrayGrowsToExactSize) {
    svector<Tracked> v;
    ASSERT_TRUE(v.reserve(4));
    for (int i = 0; i < 4; ++i) v.push_back(Tracked(i));
    ASSERT_EQ(v.capacity(), 4u);
    const Tracked source[3] = {Tracked(10), Tracked(11), Tracked(12)};
    // Size 4 plus 3 new elements needs 7 slots, while growth by half would give only 6. The
    // capacity becomes the 7 that are needed and is not raised to 8, unlike growth through
    // push_back.
    Tracked* at = v.insert_array(&v[1], 3, source);
    // Growth moves the storage, so the pointer passed in is stale afterwards. The result must
    // point at the first inserted element in the new block, which is what v[1] now refers to.
    EXPECT_EQ(at, &v[1]);
    EXPECT_EQ(v.capacity(), 7u);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 10, 11, 12, 1, 2, 3}));
    v.destroyall();
}

// Twenty elements pass through the capacities 8, 12, 18 and 27, so three reallocations happen
// after the first allocation. A copy count of 0 shows that neither emplace_back nor the growth
// uses the copy constructor.
TEST_F(svectorTracked, EmplaceBackConstructsInPlaceAcrossGrowth) {
    svector<Tracked> v;
    for (int i = 0; i < 20; ++i) {
        Tracked* added = v.emplace_back(i);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added, &v[uint32_t(i)]);
    }
    EXPECT_EQ(Tracked::Copies(), 0) << "no element is made by copying";
    EXPECT_EQ(Tracked::Live(), 20);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(Values(v), expected);
    v.destroyall();
}

TEST_F(svectorTracked, DestroyAllDestroysFirstToLastAndReleases) {
    svector<Tracked> v;
    for (int i = 0; i < 5; ++i) v.push_back(Tracked(i));
    // Pushing temporaries has already logged their destruction, so the log is emptied to leave
    // only what destroyall adds.
    Tracked::Destroyed().clear();
    v.destroyall();
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.data(), nullptr);
    // After the release the vector is back in its initial state, so the next push allocates the
    // first step of 8 again.
    v.push_back(Tracked(7));
    EXPECT_EQ(v.capacity(), 8u) << "usable again after destroyall";
}

TEST_F(svectorTracked, EraseDestroysAndClosesGap) {
    svector<Tracked> v;
    for (int i = 0; i < 3; ++i) v.push_back(Tracked(i));
    // The log and the copy count are both taken after filling, so the checks below see the effect
    // of the erase alone.
    Tracked::Destroyed().clear();
    const int copies = Tracked::Copies();
    EXPECT_EQ(v.erase(&v[1]), &v[1]);
    // Only the erased element is destroyed. Element 2 slides into its slot without a copy or a
    // destructor call, so element types must tolerate being relocated bytewise.
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{1}));
    EXPECT_EQ(Tracked::Copies(), copies) << "the tail moves as bytes";
    EXPECT_EQ(Values(v), (std::vector<int>{0, 2}));
    EXPECT_EQ(v.capacity(), 8u);
    vdltest::NotifyCapture capture;
    // Size is 2 here. Both bad ranges must return null, report once and leave the contents as they
    // were.
    EXPECT_EQ(v.erase(&v[1], &v[0]), nullptr) << "reversed range";
    EXPECT_EQ(v.erase(&v[0], &v[0] + 5), nullptr) << "range past the end";
    EXPECT_EQ(capture.Count(), 2u) << "each refused erase is reported";
    EXPECT_EQ(Values(v), (std::vector<int>{0, 2}));
}

TEST_F(svectorTracked, PushBackOfOwnElementSurvivesGrowth) {
    svector<Tracked> v;
    for (int i = 0; i < 8; ++i) v.push_back(Tracked(i));
    ASSERT_EQ(v.size(), v.capacity());
    // The argument refers to storage that this very push has to replace, because size and capacity
    // are both 8. The value must therefore be taken before the old block is given up, or element 8
    // would be built from released memory.
    ASSERT_NE(v.push_back(v[3]), nullptr);
    EXPECT_EQ(v[8].mValue, 3);
    EXPECT_EQ(v.capacity(), 12u);
}

// Inserting a range of the vector into itself, against std::vector.
TEST(svector, InsertArrayFromOwnStorage) {
    // A reserve of 6 leaves no room and forces a reallocation, while 20 makes the insert shift
    // elements within the same block. The source ranges lie before the insert position, after it
    // or across it. For example {6, 20, 3, 1, 4} inserts 1, 2, 3, 4 at position 3 and gives 0, 1,
    // 2, 1, 2, 3, 4, 3, 4, 5.
    struct Case {
        uint32_t size, reserve, at, from, count;
    } cases[] = {
        {6, 6, 2, 0, 2},  {6, 6, 2, 3, 3},  {6, 6, 2, 1, 3},  {6, 6, 6, 0, 6},
        {6, 6, 0, 4, 2},  {6, 20, 2, 0, 2}, {6, 20, 3, 1, 4}, {6, 20, 0, 0, 6},
    };
    for (const Case& c : cases) {
        svector<int> v;
        v.reserve(c.reserve);
        std::vector<int> model;
        for (uint32_t i = 0; i < c.size; ++i) {
            v.push_back(static_cast<int>(i));
            model.push_back(static_cast<int>(i));
        }
        // The model needs a separate copy of the range, since std::vector does not allow inserting
        // a range of itself.
        std::vector<int> inserted(model.begin() + c.from, model.begin() + c.from + c.count);
        model.insert(model.begin() + c.at, inserted.begin(), inserted.end());
        ASSERT_NE(v.insert_array(v.begin() + c.at, c.count, v.begin() + c.from), nullptr);
        EXPECT_EQ(IntValues(v), model) << "at " << c.at << " from " << c.from << " count " << c.count
                                       << " reserve " << c.reserve;
    }
}

TEST_F(svectorTracked, RandomOperationsMatchStdVector) {
    // The fixed seed makes a failing step reproducible.
    std::mt19937 rng(99);
    svector<Tracked> v;
    std::vector<int> model;
    for (int step = 0; step < 3000; ++step) {
        // Of the ten outcomes, five push, two insert a range and three erase, so the vector both
        // grows and shrinks during the run.
        const unsigned op = rng() % 10;
        if (op < 5) {
            const int value = static_cast<int>(rng() % 1000);
            ASSERT_NE(v.push_back(Tracked(value)), nullptr);
            model.push_back(value);
        } else if (op < 7) {
            const uint32_t at = rng() % (v.size() + 1);
            const uint32_t count = rng() % 4;
            std::vector<Tracked> source;
            for (uint32_t i = 0; i < count; ++i) source.emplace_back(step * 10 + static_cast<int>(i));
            // The count can be 0, in which case source.data() may be null and the vector must stay
            // as it is. The comparison after the step checks the outcome.
            v.insert_array(v.begin() + at, count, source.data());
            for (uint32_t i = 0; i < count; ++i) model.insert(model.begin() + at + i, step * 10 + static_cast<int>(i));
        } else if (!model.empty()) {
            const uint32_t first = rng() % v.size();
            // The range is [first, last) with last between first and size, so empty ranges and
            // erasing up to the end both occur.
            const uint32_t last = first + rng() % (v.size() - first + 1);
            ASSERT_NE(v.erase(v.begin() + first, v.begin() + last), nullptr);
            model.erase(model.begin() + first, model.begin() + last);
        }
        ASSERT_EQ(Values(v), model) << "step " << step;
        // The temporaries and the source vector of this step are gone by now, so the live count
        // must equal the number of elements held.
        ASSERT_EQ(Tracked::Live(), static_cast<int>(model.size()));
    }
    svector<Tracked> copy(v);
    EXPECT_EQ(Values(copy), model);
    EXPECT_EQ(copy.capacity(), copy.size()) << "a copy is exactly sized";
    copy = copy;
    EXPECT_EQ(Values(copy), model);
    svector<Tracked> assigned;
    // Gives the target an element of its own, so the assignment has to destroy it. If it did not,
    // the live count in TearDown would not reach 0.
    assigned.push_back(Tracked(-1));
    assigned = v;
    EXPECT_EQ(Values(assigned), model);
}

TEST(svector, OversizedReserveIsRefused) {
    struct Big {
        char mBytes[16];
    };
    vdltest::NotifyCapture capture;
    svector<Big> v;
    v.push_back(Big{{1}});
    // 0x20000000 elements of 16 bytes make 8 GiB, a product that becomes 0 in 32 bits. The size
    // check must use wider arithmetic, and the refusal must leave the existing element and the
    // capacity of 8 untouched.
    EXPECT_FALSE(v.reserve(0x20000000u));
    EXPECT_TRUE(capture.Contains("4 GiB"));
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].mBytes[0], 1);
}

TEST(svector, InsertPositionOutsideIsRefused) {
    vdltest::NotifyCapture capture;
    svector<int> v;
    v.push_back(1);
    int outside = 5;
    EXPECT_EQ(v.insert_array(&outside, 1, &outside), nullptr);
    // The size is 1, so begin() + 1 would be the last valid position. begin() + 2 lies within the
    // allocated capacity but past the end, and is refused as well.
    EXPECT_EQ(v.insert_array(v.begin() + 2, 1, &outside), nullptr) << "past the end";
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_EQ(IntValues(v), (std::vector<int>{1}));
}

TEST_F(svectorTracked, FixedVectorRefusesPastCapacity) {
    vdltest::NotifyCapture capture;
    fvector<Tracked, 4> v;
    EXPECT_EQ(v.capacity(), 4u);
    for (int i = 0; i < 4; ++i) ASSERT_NE(v.push_back(Tracked(i)), nullptr);
    // Filling up to the capacity reports nothing; the fifth push is the first one refused.
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(v.push_back(Tracked(9)), nullptr);
    EXPECT_TRUE(capture.Contains("full fixed vector"));
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_FALSE(v.reserve(100));
    EXPECT_EQ(v.capacity(), 4u) << "reserve never changes a fixed vector";

    // Removes elements 1 and 2 and leaves {0, 3}, so exactly two slots are free for the inserts
    // below.
    v.erase(&v[1], &v[3]);
    const Tracked three[3] = {Tracked(5), Tracked(6), Tracked(7)};
    // Drops the earlier notices, so that the count of 1 below belongs to the refused insert alone.
    capture.Clear();
    EXPECT_EQ(v.insert_array(&v[1], 3, three), nullptr) << "2 + 3 > 4";
    EXPECT_EQ(capture.Count(), 1u);
    // The refused insert left the vector at {0, 3}, so two elements still fit at position 1 and
    // give {0, 5, 6, 3}.
    EXPECT_NE(v.insert_array(&v[1], 2, three), nullptr);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 5, 6, 3}));

    fvector<Tracked, 4> copy(v);
    EXPECT_EQ(Values(copy), Values(v));
    v.destroyall();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 4u) << "a fixed vector keeps its storage";
    EXPECT_NE(v.push_back(Tracked(1)), nullptr);
}

TEST(svector, FixedVectorStorageIsInline) {
    fvector<int, 8> v;
    v.push_back(1);
    const char* self = reinterpret_cast<const char*>(&v);
    const char* data = reinterpret_cast<const char*>(v.data());
    // Together the two bounds place the whole array of 8 ints within the bytes of the object
    // itself.
    EXPECT_GE(data, self);
    EXPECT_LE(data + 8 * sizeof(int), self + sizeof(v)) << "elements live inside the object";
}

}  // namespace

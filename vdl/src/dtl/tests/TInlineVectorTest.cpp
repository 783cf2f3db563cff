/*
 * Runs the inline-capacity array beside std::vector using an element type that remembers its own
 * address, so an element relocated as raw bytes fails an expectation. Probe shares two pieces of
 * state across the program: a count of live objects and a log of destroyed values. The fixture
 * zeroes the count before a test and requires zero after it, but leaves the log alone, so a test
 * that reads the log must clear it first. Values reduces either kind of container to plain ints
 * for comparison.
 */
#include "dtl/TInlineVector.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using vdl::dtl::TInlineVector;

// An element that knows its own address: a copy or move made as raw bytes,
// or a use after destruction, shows as a wrong `mSelf`.
struct Probe {
    // Raised by all three constructors and lowered by the destructor. The assignments leave it
    // alone, since they neither begin nor end an object.
    static int& Live() {
        static int sLive = 0;
        return sLive;
    }
    // Temporaries and moved-from elements are logged too, so clear the log right before the step
    // whose destruction order matters.
    static std::vector<int>& Destroyed() {
        static std::vector<int> sLog;
        return sLog;
    }

    // Each constructor sets `mSelf` to the new object's address and never takes it from the
    // source; a byte copy would carry the old address along.
    explicit Probe(int value = 0) : mValue(value), mSelf(this) { ++Live(); }
    Probe(const Probe& other) : mValue(other.Value()), mSelf(this) { ++Live(); }
    // The source is read before it is marked -1, and it stays alive, so it still has to be
    // destroyed. Being noexcept lets std::vector move elements when it grows instead of copying
    // them.
    Probe(Probe&& other) noexcept : mValue(other.Value()), mSelf(this) {
        other.mValue = -1;
        ++Live();
    }
    Probe& operator=(const Probe& other) {
        mValue = other.Value();
        return *this;
    }
    // `mSelf` stays as it is because assignment does not change the address. Moving an element
    // onto itself would leave -1, which the comparison with std::vector would expose.
    Probe& operator=(Probe&& other) noexcept {
        mValue = other.Value();
        other.mValue = -1;
        return *this;
    }
    ~Probe() {
        EXPECT_EQ(this, mSelf) << "destroyed where it was made";
        Destroyed().push_back(mValue);
        mSelf = nullptr;
        --Live();
    }
    int Value() const {
        EXPECT_EQ(this, mSelf) << "read where it was made";
        return mValue;
    }
    // Reads through Value(), so a comparison also checks the address of both operands.
    friend bool operator==(const Probe& a, const Probe& b) { return a.Value() == b.Value(); }

    int mValue;
    Probe* mSelf;
};

using TProbes = TInlineVector<Probe, 2>;

// Iterates by reference and creates no Probe, so a call changes neither the live count nor the
// destruction log.
template <class V>
std::vector<int> Values(const V& values) {
    std::vector<int> out;
    for (const Probe& value : values) out.push_back(value.Value());
    return out;
}

class TInlineVectorTest : public ::testing::Test {
protected:
    void SetUp() override { Probe::Live() = 0; }
    // Runs after the test body's locals are gone: a positive count means a leaked element, a
    // negative one a double destruction.
    void TearDown() override { EXPECT_EQ(0, Probe::Live()) << "every element was destroyed once"; }
};

}  // namespace

// Random operations on the array and on a std::vector side by side, across
// the inline / heap boundary both ways, with arguments taken from the array
// itself where std::vector allows it.
TEST_F(TInlineVectorTest, MatchesVectorUnderRandomOperations) {
    // The fixed seed repeats the same sequence on each run, so the round and step in a failure
    // message are enough to reproduce it.
    std::mt19937 random(20270101u);
    for (int round = 0; round < 300; ++round) {
        TProbes list, other;
        std::vector<Probe> expected, otherExpected;
        for (int step = 0; step < 80; ++step) {
            const int value = int(random() % 1000);
            switch (random() % 12) {
                case 0:
                case 1:
                    list.emplace_back(value);
                    expected.emplace_back(value);
                    break;
                case 2:
                    if (!list.empty()) {
                        // The new element copies one that the growth may move.
                        const uint32_t at = uint32_t(random() % list.size());
                        list.push_back(list[at]);
                        expected.push_back(expected[at]);
                    }
                    break;
                case 3:
                    list.push_back(Probe(value));
                    expected.push_back(Probe(value));
                    break;
                case 4:
                    if (!list.empty()) {
                        const uint32_t at = uint32_t(random() % list.size());
                        EXPECT_EQ(list.begin() + at, list.erase(list.begin() + at)) << "erase returns the position";
                        expected.erase(expected.begin() + at);
                    }
                    break;
                case 5:
                    if (!list.empty()) {
                        list.pop_back();
                        expected.pop_back();
                    }
                    break;
                case 6:
                    // Requests of 0 to 8 fall below and above both the inline capacity of 2 and
                    // the current size. The std::vector needs no counterpart, because capacities
                    // are not compared between the two.
                    list.reserve(uint32_t(random() % 9));
                    break;
                case 7:
                    list.clear();
                    expected.clear();
                    break;
                case 8: {
                    const uint32_t count = uint32_t(random() % 6);
                    // Counts of 0 to 5 cover emptying the array, staying within the two inline
                    // slots and needing the heap.
                    list.assign(count, Probe(value));
                    expected.assign(count, Probe(value));
                    break;
                }
                case 9:
                    // `other` lives on between steps, so the copy lands on a target that may
                    // already hold elements.
                    other = list;
                    otherExpected = expected;
                    break;
                case 10:
                    list = std::move(other);
                    expected = std::move(otherExpected);
                    EXPECT_TRUE(other.empty()) << "a moved-from array is empty";
                    // Refills the moved-from array, and the model with it, since std::vector does
                    // not promise what `otherExpected` holds after the move. Both pairs end equal,
                    // which gives the equality check below a true case.
                    other = TProbes(list);
                    otherExpected = expected;
                    break;
                default: {
                    TProbes moved(std::move(list));
                    EXPECT_TRUE(list.empty()) << "a moved-from array is empty";
                    // The values go out to `moved` and come back, so the model needs no change;
                    // the step shows that a moved-from array can be filled again.
                    list.assign(moved.data(), moved.data() + moved.size());
                    break;
                }
            }
            ASSERT_EQ(Values(expected), Values(list)) << "round " << round << " step " << step;
            ASSERT_EQ(Values(otherExpected), Values(other)) << "round " << round << " step " << step;
            ASSERT_GE(list.capacity(), list.size());
            ASSERT_EQ(Values(expected) == Values(otherExpected), list == other) << "equality follows the values";
            if (!list.empty()) {
                ASSERT_EQ(expected.front().Value(), list.front().Value());
                ASSERT_EQ(expected.back().Value(), list.back().Value());
            }
        }
    }
}

// Clearing, assigning over and destroying take the elements first to last, as
// std::vector does, inline or on the heap.
TEST_F(TInlineVectorTest, DestroysFirstToLast) {
    // With two inline slots, these counts are partly filled, exactly full and on the heap.
    for (int count : {1, 2, 5}) {
        std::vector<int> order;
        {
            TProbes list;
            for (int i = 0; i < count; ++i) list.emplace_back(i);
            // Growth while filling may already have logged elements; only those destroyed by
            // clear() should remain.
            Probe::Destroyed().clear();
            list.clear();
            EXPECT_EQ(Values(std::vector<Probe>()), Values(list));
            order = Probe::Destroyed();
            for (int i = 0; i < count; ++i) list.emplace_back(10 + i);
            // Last statement of the block, so what follows in the log comes from the array's
            // destructor. For a count of 2 that is 10, 11, distinct from the 0, 1 of the clear.
            Probe::Destroyed().clear();
        }
        std::vector<int> first, second;
        for (int i = 0; i < count; ++i) {
            first.push_back(i);
            second.push_back(10 + i);
        }
        EXPECT_EQ(first, order) << count << " elements cleared";
        EXPECT_EQ(second, Probe::Destroyed()) << count << " elements destroyed with the array";
    }
}

TEST_F(TInlineVectorTest, AtRefusesAnIndexPastTheEnd) {
    TProbes list;
    EXPECT_THROW(list.at(0), std::out_of_range) << "empty";
    list.emplace_back(4);
    EXPECT_EQ(4, list.at(0).Value());
    // Index 1 still lies within the inline capacity of 2, so the check has to be against the size
    // and not the capacity.
    EXPECT_THROW(list.at(1), std::out_of_range) << "one element";
}

/*
 * Checks two key-ordered containers: a map that keeps its keys unique and sorted after each
 * insert, and a vector that appends freely and sorts only now and then. The vector is therefore a
 * sorted front part plus an unsorted tail, and sorted_count marks the border that lookups and
 * erases have to respect. Random runs compare both with standard containers, and reference or live
 * counts show that keys and values are released.
 */
#include "dtl/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "DtlTestTypes.h"
#include "dtl/sortered_vector.h"
#include "krt/strings/HashString.h"

namespace {

using vdl::dtl::map;
using vdl::dtl::pair;
using vdl::dtl::sortered_vector;

TEST(map, KeepsKeysSortedAndUnique) {
    map<int, int> m;
    for (int key : {5, 1, 9, 3, 7}) m.insert({key, key * 10});
    EXPECT_EQ(m.capacity(), 5u) << "maps grow one element at a time";
    // Returns the entry already there, so the value read is 30 and the 99 is dropped.
    EXPECT_EQ(m.insert({3, 99})->second, 30) << "a present key keeps its value";
    std::vector<int> keys;
    for (const auto& p : m) keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 5, 7, 9}));
    ASSERT_NE(m.find(7), nullptr);
    EXPECT_EQ(m.find(7)->second, 70);
    // Absent keys between two entries, above the last and below the first, so a search has to miss
    // at each end as well as in the middle.
    EXPECT_EQ(m.find(4), nullptr);
    EXPECT_EQ(m.find(10), nullptr);
    EXPECT_EQ(m.find(0), nullptr);
    EXPECT_EQ(m[4], 0) << "operator[] inserts a value-initialised value";
    m[4] = 40;
    EXPECT_EQ(m.size(), 6u);
    EXPECT_EQ(m.find(4)->second, 40);
    EXPECT_TRUE(m.erase(1));
    EXPECT_FALSE(m.erase(1));
    EXPECT_EQ(m.begin()->first, 3);
}

TEST(map, PointerKeysIterateInAddressOrder) {
    static char sItems[4];
    map<const char*, int> m;
    // Each value is the index of its item, so reading 0, 1, 2, 3 back means the walk follows the
    // addresses and not the insertion order 2, 0, 3, 1.
    for (int i : {2, 0, 3, 1}) m[&sItems[i]] = i;
    std::vector<int> order;
    for (const auto& p : m) order.push_back(p.second);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(map, SharedStringKeysIterateInItemAddressOrder) {
    using Name = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
    const char* texts[] = {"zebra", "Apple", "mango", "kiwi", "banana"};
    const Name kiwi("kiwi");
    // The baseline is taken while `kiwi` keeps the item alive, so the same item can be inspected
    // before, during and after the map's life.
    const uint32_t heldOutside = kiwi.GetItem()->mCount;
    {
        map<Name, int> m;
        // The temporary name is gone at the end of each statement, so the only reference added for
        // good is the one held by the map's key.
        for (int i = 0; i < 5; ++i) m[Name(texts[i])] = i;
        EXPECT_EQ(kiwi.GetItem()->mCount, heldOutside + 1) << "the map holds one reference";
        ASSERT_NE(m.find(Name("APPLE")), nullptr);
        EXPECT_EQ(m.find(Name("APPLE"))->second, 1) << "case-insensitive keys";
        std::vector<uintptr_t> items;
        for (const auto& p : m) items.push_back(reinterpret_cast<uintptr_t>(p.first.GetItem()));
        EXPECT_EQ(items.size(), 5u);
        // Where items are placed in memory is not fixed, so the test asks for ascending addresses
        // and not for a particular order of the texts.
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << "order of the items' addresses";
    }
    EXPECT_EQ(kiwi.GetItem()->mCount, heldOutside) << "destroying the map released its keys";
}

TEST(map, RandomOperationsMatchStdMap) {
    dtltest::Tracked::Reset();
    {
        std::mt19937 rng(5);
        map<int, dtltest::Tracked> m;
        std::map<int, int> model;
        for (int step = 0; step < 2000; ++step) {
            const int key = static_cast<int>(rng() % 200);
            if (rng() % 3 == 0) {
                EXPECT_EQ(m.erase(key), model.erase(key) == 1);
            } else {
                // On a new key this first inserts a default Tracked and then sets it; on a present
                // key it overwrites the value, as the model does.
                m[key].mValue = step;
                model[key] = step;
            }
        }
        ASSERT_EQ(m.size(), model.size());
        auto it = model.begin();
        for (const auto& p : m) {
            EXPECT_EQ(p.first, it->first);
            EXPECT_EQ(p.second.mValue, it->second);
            ++it;
        }
    }
    EXPECT_EQ(dtltest::Tracked::Live(), 0);
}

TEST(sortered_vector, SortsLazilyWhenTailGrowsPastAQuarter) {
    sortered_vector<int, int> v;
    // Keys descending, so every sort reorders.
    std::vector<uint32_t> sortedAfterPush;
    for (int i = 0; i < 30; ++i) {
        v.push_back(100 - i, i);
        sortedAfterPush.push_back(v.sorted_count());
    }
    // Sorts before the 18th append (17 held, none sorted) and before the 24th
    // (23 held, 6 unsorted > 23 / 4).
    std::vector<uint32_t> expected;
    // The check runs before an append. With 16 held nothing is sorted yet; with 22 held the tail
    // is 5, not more than 22 / 4 = 5; with 29 held the tail is 6, below 29 / 4 = 7. So the count
    // stays at 23 to the end.
    for (int i = 0; i < 30; ++i) expected.push_back(i < 17 ? 0 : i < 23 ? 17 : 23);
    EXPECT_EQ(sortedAfterPush, expected);
    for (uint32_t i = 1; i < v.sorted_count(); ++i) {
        EXPECT_LT(v[i - 1].first, v[i].first) << "sorted prefix at " << i;
    }
    // Keys 100 down to 78 lie in the sorted part and 77 down to 71 in the tail, so find has to
    // search both.
    for (int i = 0; i < 30; ++i) {
        const pair<int, int>* found = v.find(100 - i);
        ASSERT_NE(found, nullptr) << "key " << 100 - i;
        EXPECT_EQ(found->second, i);
    }
    EXPECT_EQ(v.find(50), nullptr);
    EXPECT_EQ(v.find(101), nullptr);
}

TEST(sortered_vector, BulkSortAndEraseKeepOrder) {
    sortered_vector<int, char> v;
    const int keys[] = {4, 2, 8, 6};
    for (int k : keys) v.push_back(k, static_cast<char>('a' + k));
    v.sort();
    EXPECT_EQ(v.sorted_count(), 4u);
    // The two late keys stay in the tail: 2, 4, 6, 8 sorted, then 1, 3.
    v.push_back(1, 'z');
    v.push_back(3, 'y');
    EXPECT_TRUE(v.erase(6));
    EXPECT_EQ(v.sorted_count(), 3u) << "erasing from the sorted part shrinks it";
    EXPECT_TRUE(v.erase(1));
    EXPECT_EQ(v.sorted_count(), 3u) << "erasing from the tail leaves it";
    std::vector<int> order;
    for (const auto& p : v) order.push_back(p.first);
    // Key 3 comes after 8 because it is still in the unsorted tail; iteration follows storage
    // order, not key order.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 8, 3}));
    EXPECT_EQ(v.find(3)->second, 'y');
    EXPECT_FALSE(v.erase(6));

    sortered_vector<int, char> one;
    one.push_back(1, 'a');
    one.sort();
    // A single element needs no reordering but must still be counted as sorted.
    EXPECT_EQ(one.sorted_count(), 1u);
}

TEST(sortered_vector, RandomKeysAlwaysFound) {
    std::mt19937 rng(11);
    sortered_vector<uint32_t, uint32_t> v;
    // A multimap, because push_back accepts a key that is already present.
    std::multimap<uint32_t, uint32_t> model;
    for (uint32_t i = 0; i < 600; ++i) {
        const uint32_t key = rng() % 400;
        if (i % 5 == 4 && !model.empty()) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            // Erases by key, and among duplicates the two containers may drop different entries.
            // Hence only sizes and the presence of keys are compared, never values.
            ASSERT_TRUE(v.erase(it->first));
            model.erase(it);
        } else {
            v.push_back(key, i);
            model.emplace(key, i);
        }
        ASSERT_EQ(v.size(), model.size());
        // Less-or-equal, since duplicate keys may stand side by side in the sorted part.
        for (uint32_t j = 1; j < v.sorted_count(); ++j) ASSERT_LE(v[j - 1].first, v[j].first);
    }
    for (uint32_t key = 0; key < 400; ++key) {
        EXPECT_EQ(v.find(key) != nullptr, model.count(key) != 0) << "key " << key;
    }
}

}  // namespace

#include "dtl/TFlatHashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using vdl::dtl::TFlatHash;
using vdl::dtl::TFlatHashMap;

// Every key of the oracle maps to its value in the map, and the sizes agree.
template <class Map>
void ExpectSameAs(const Map& map, const std::unordered_map<uint32_t, uint64_t>& oracle, const std::string& where) {
    ASSERT_EQ(map.size(), oracle.size()) << where;
    for (const auto& entry : oracle) {
        const uint64_t* found = map.find(entry.first);
        ASSERT_NE(found, nullptr) << where << ": key " << entry.first << " should be found";
        ASSERT_EQ(*found, entry.second) << where << ": key " << entry.first;
    }
}

// Key sets a peer could send: dense, clustered, spaced by powers of two (all
// alike in their low bits), differing only in their high bits, random.
struct TKeySet {
    const char* name;
    uint32_t (*key)(uint32_t index);
};
const TKeySet kKeySets[] = {
    {"sequential", [](uint32_t i) { return i; }},
    {"sequential from the top", [](uint32_t i) { return 0xffffffffu - i; }},
    {"multiples of 1,024", [](uint32_t i) { return i * 1024u; }},
    {"multiples of 65,536", [](uint32_t i) { return i << 16; }},
    {"high bits only", [](uint32_t i) { return i << 19; }},
    {"random", [](uint32_t i) { return uint32_t(std::mt19937(i)()); }},
};

// A seeded random run of inserts, updates, erases (present and absent keys),
// finds and clears against std::unordered_map, over each key set, so that
// every growth and every backward shift is checked by a full comparison.
TEST(TFlatHashMap, RandomOperationsMatchAnUnorderedMap) {
    for (const TKeySet& keys : kKeySets) {
        for (const uint32_t range : {7u, 300u, 5000u}) {
            TFlatHashMap<uint32_t, uint64_t> map;
            std::unordered_map<uint32_t, uint64_t> oracle;
            std::mt19937 random(range * 31u + 5u);
            const std::string where = std::string(keys.name) + ", " + std::to_string(range) + " keys";
            for (int step = 0; step < 20000; ++step) {
                const uint32_t key = keys.key(random() % range);
                const uint32_t what = random() % 100;
                if (what < 50) {
                    const uint64_t value = random();
                    map[key] += value;
                    oracle[key] += value;
                } else if (what < 85) {
                    ASSERT_EQ(map.erase(key), oracle.erase(key) == 1) << where << ", step " << step;
                } else if (what < 99) {
                    const auto found = oracle.find(key);
                    const uint64_t* mine = map.find(key);
                    ASSERT_EQ(mine != nullptr, found != oracle.end()) << where << ", step " << step;
                    if (mine != nullptr) {
                        ASSERT_EQ(*mine, found->second) << where << ", step " << step;
                    }
                } else if (random() % 20 == 0) {
                    const uint32_t slots = map.capacity();
                    map.clear();
                    oracle.clear();
                    ASSERT_EQ(map.capacity(), slots) << where << ": clear keeps the slots";
                }
                ASSERT_EQ(map.size(), oracle.size()) << where << ", step " << step;
                if (step % 997 == 0) ExpectSameAs(map, oracle, where + ", step " + std::to_string(step));
            }
            ExpectSameAs(map, oracle, where + ", at the end");
        }
    }
}

// Growth keeps a power-of-two capacity at most 3/4 full and every key with
// its value; reserve makes room for that many without growing again.
TEST(TFlatHashMap, GrowthKeepsEveryKeyAndBoundsTheLoad) {
    TFlatHashMap<uint32_t, uint64_t> map;
    EXPECT_EQ(map.capacity(), 0u) << "no slots before the first insert";
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_FALSE(map.erase(0));
    std::unordered_map<uint32_t, uint64_t> oracle;
    uint32_t growths = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        const uint32_t slots = map.capacity();
        map[i * 8192u] = i + 1;
        oracle[i * 8192u] = i + 1;
        if (map.capacity() != slots) {
            ++growths;
            ExpectSameAs(map, oracle, "after growing to " + std::to_string(map.capacity()));
        }
        ASSERT_EQ(map.capacity() & (map.capacity() - 1), 0u) << "a power of two";
        ASSERT_LE(uint64_t(map.size()) * 4, uint64_t(map.capacity()) * 3) << "at most 3/4 full";
    }
    EXPECT_GE(growths, 10u);
    TFlatHashMap<uint32_t, uint64_t> reserved;
    reserved.reserve(1000);
    const uint32_t slots = reserved.capacity();
    for (uint32_t i = 0; i < 1000; ++i) reserved[i] = i;
    EXPECT_EQ(reserved.capacity(), slots) << "reserve(1000) holds 1,000 keys";
}

// Keys of chosen home slots (the key's low byte, in a map of 8 slots), so
// that runs of displaced keys, runs wrapping round the end of the array and
// keys already at their home are laid out on purpose. Erasing any one key
// of the run must leave every other findable: the shift stops at an empty
// slot or at a key at its home, and carries the wrapped keys back over the
// end.
struct THomeIsLowByte {
    uint64_t operator()(uint32_t key) const { return key & 0xff; }
};

TEST(TFlatHashMap, BackwardShiftKeepsEveryOtherKeyOfARun) {
    struct TCase {
        const char* layout;
        std::vector<uint32_t> keys;  // (serial << 8) | home, inserted in order
    };
    const TCase cases[] = {
        {"one home, a run of four", {0x100, 0x200, 0x300, 0x400}},
        {"two homes interleaved", {0x101, 0x102, 0x201, 0x202, 0x301}},
        {"a run wrapping round the end", {0x106, 0x206, 0x306, 0x107, 0x407}},
        {"a run then a key at its home", {0x103, 0x203, 0x105, 0x106}},
        {"homes at the end and at 0", {0x107, 0x100, 0x207, 0x200, 0x307}},
    };
    for (const TCase& c : cases) {
        for (size_t erased = 0; erased < c.keys.size(); ++erased) {
            TFlatHashMap<uint32_t, uint64_t, THomeIsLowByte> map;
            for (const uint32_t key : c.keys) map[key] = key * 3u;
            ASSERT_EQ(map.capacity(), 8u) << c.layout;
            ASSERT_TRUE(map.erase(c.keys[erased])) << c.layout;
            EXPECT_EQ(map.find(c.keys[erased]), nullptr) << c.layout << ": the erased key is gone";
            EXPECT_FALSE(map.erase(c.keys[erased])) << c.layout << ": erased once";
            for (const uint32_t key : c.keys) {
                if (key == c.keys[erased]) continue;
                const uint64_t* found = map.find(key);
                ASSERT_NE(found, nullptr) << c.layout << ": erasing " << std::hex << c.keys[erased] << " lost "
                                          << key;
                EXPECT_EQ(*found, key * 3u) << c.layout;
            }
            // The freed slot takes a new key of that home again.
            map[c.keys[erased]] = 1;
            EXPECT_EQ(map.size(), c.keys.size()) << c.layout;
        }
    }
}

// A key whose comparisons are counted: how many keys a find looks at.
struct TCountedKey {
    uint32_t value = 0;
    static uint64_t& Compares() {
        static uint64_t sCompares = 0;
        return sCompares;
    }
    bool operator==(const TCountedKey& other) const {
        ++Compares();
        return value == other.value;
    }
};
struct TCountedKeyHash {
    uint64_t operator()(const TCountedKey& key) const { return TFlatHash<uint32_t>()(key.value); }
};

// Keys alike in their low bits spread over the slots: a find, hit or miss,
// compares a few keys whatever the set, not a share of the map as under an
// identity hash (where multiples of the capacity all share one home).
TEST(TFlatHashMap, KeysAlikeInTheirLowBitsStillSpread) {
    constexpr uint32_t kKeys = 4096;
    for (const TKeySet& keys : kKeySets) {
        TFlatHashMap<TCountedKey, uint32_t, TCountedKeyHash> map;
        for (uint32_t i = 0; i < kKeys; ++i) map[TCountedKey{keys.key(i * 2)}] = i;
        uint64_t most = 0;
        TCountedKey::Compares() = 0;
        for (uint32_t i = 0; i < 2 * kKeys; ++i) {
            const uint64_t before = TCountedKey::Compares();
            const uint32_t* found = map.find(TCountedKey{keys.key(i)});
            ASSERT_EQ(found != nullptr, i % 2 == 0) << keys.name << ": key " << i;
            most = std::max(most, TCountedKey::Compares() - before);
        }
        const double mean = double(TCountedKey::Compares()) / double(2 * kKeys);
        EXPECT_LE(mean, 3.0) << keys.name << ": keys compared per find on average";
        EXPECT_LE(most, 24u) << keys.name << ": keys compared by the longest find";
    }
}

// Pointers of one alignment (all zero in their low bits) spread as well.
TEST(TFlatHashMap, AlignedPointersSpread) {
    alignas(64) static char blocks[512][64];
    TFlatHash<const char*> hash;
    std::vector<bool> homes(1024, false);
    uint32_t distinct = 0;
    for (auto& block : blocks) {
        const uint64_t home = hash(block) & 1023u;
        distinct += homes[home] ? 0u : 1u;
        homes[home] = true;
    }
    // 512 keys thrown at random over 1,024 homes take about 400 of them.
    EXPECT_GE(distinct, 350u) << "homes taken by 512 pointers 64 bytes apart";
}

// Clear empties the map and keeps its slots; the map then takes the same
// keys and others as a new one would.
TEST(TFlatHashMap, ClearAndReuse) {
    TFlatHashMap<const int*, int> map;
    int values[100] = {};
    for (int i = 0; i < 100; ++i) map[&values[i]] = i;
    map[nullptr] = -1;
    ASSERT_NE(map.find(nullptr), nullptr) << "a null pointer is a key like any other";
    const uint32_t slots = map.capacity();
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.capacity(), slots);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(map.find(&values[i]), nullptr) << "cleared";
    EXPECT_EQ(map.find(nullptr), nullptr);
    for (int i = 50; i < 100; ++i) EXPECT_EQ(map[&values[i]], 0) << "a new key's value is value-initialised";
    EXPECT_EQ(map.size(), 50u);
    EXPECT_EQ(map.capacity(), slots) << "reuse within the kept slots";
}

}  // namespace

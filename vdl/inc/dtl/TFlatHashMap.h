// A hash map over one contiguous array of slots {key, value, distance}: open
// addressing with robin-hood linear probing and backward-shift erase, a
// power-of-two capacity and at most 3/4 of it in use (the array doubles past
// that). Keys are spread by a mixing hash, so keys that agree in their low
// bits (multiples of the capacity, pointers of one alignment) still land
// apart. Any key value may be stored; a slot's distance, 0 when empty, is its
// probe length from its home slot plus one. For small keys and values: the
// main use is an index of integers or pointers to a few words each.
// Pointers to values stay valid until the next insert of a new key, erase,
// clear or reserve. Sizes are 32-bit; growth past that throws
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vdl {
namespace dtl {

// The 64-bit finaliser of a well-mixed hash: every bit of the key moves
// every bit of the result, so masking the low bits loses none of the key.
inline uint64_t MixHashBits(uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdull;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ull;
    bits ^= bits >> 33;
    return bits;
}

// The default hash of TFlatHashMap: integers, enums and pointers.
template <class K, class Enable = void>
struct TFlatHash;

template <class K>
struct TFlatHash<K, std::enable_if_t<std::is_integral<K>::value || std::is_enum<K>::value>> {
    uint64_t operator()(K key) const { return MixHashBits(uint64_t(key)); }
};

template <class K>
struct TFlatHash<K*> {
    uint64_t operator()(const K* key) const { return MixHashBits(uint64_t(reinterpret_cast<uintptr_t>(key))); }
};

template <class K, class V, class Hash = TFlatHash<K>>
class TFlatHashMap {
public:
    using key_type = K;
    using mapped_type = V;
    using size_type = uint32_t;

    uint32_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // Slots held: a power of two, or 0 before the first insert.
    uint32_t capacity() const { return uint32_t(mSlots.size()); }

    // The value of `key`, or null.
    V* find(const K& key) { return const_cast<V*>(static_cast<const TFlatHashMap*>(this)->find(key)); }
    const V* find(const K& key) const {
        if (mSize == 0) return nullptr;
        uint32_t at = Home(key);
        for (uint32_t distance = 1;; ++distance, at = (at + 1) & mMask) {
            const TSlot& slot = mSlots[at];
            // A key is never further from its home than a poorer slot.
            if (slot.mDistance < distance) return nullptr;
            if (slot.mKey == key) return &slot.mValue;
        }
    }
    bool contains(const K& key) const { return find(key) != nullptr; }

    // The value of `key`, value-initialised when the key is new.
    V& operator[](const K& key) {
        if (V* found = find(key)) return *found;
        if (NeedsRoomFor(mSize + 1)) Grow(mSize + 1);
        ++mSize;
        return Place(TSlot{key, V(), 0});
    }

    // False when the key is absent.
    bool erase(const K& key) {
        if (mSize == 0) return false;
        uint32_t at = Home(key);
        for (uint32_t distance = 1;; ++distance, at = (at + 1) & mMask) {
            const TSlot& slot = mSlots[at];
            if (slot.mDistance < distance) return false;
            if (slot.mKey == key) break;
        }
        // The run after it moves one slot back, up to an empty slot or one
        // already at its home.
        for (uint32_t next = (at + 1) & mMask; mSlots[next].mDistance > 1; next = (next + 1) & mMask) {
            mSlots[at] = std::move(mSlots[next]);
            --mSlots[at].mDistance;
            at = next;
        }
        mSlots[at] = TSlot();
        --mSize;
        return true;
    }

    // Empties the map; its slots stay for reuse.
    void clear() {
        if (mSize == 0) return;
        for (TSlot& slot : mSlots) {
            if (slot.mDistance != 0) slot = TSlot();
        }
        mSize = 0;
    }

    // Room for `count` keys without growing.
    void reserve(uint32_t count) {
        if (NeedsRoomFor(count)) Grow(count);
    }

private:
    struct TSlot {
        K mKey = K();
        V mValue = V();
        uint32_t mDistance = 0;
    };

    uint32_t Home(const K& key) const { return uint32_t(Hash()(key)) & mMask; }

    bool NeedsRoomFor(uint32_t count) const { return uint64_t(count) * 4 > uint64_t(mSlots.size()) * 3; }

    // The smallest power of two of at least 8 slots that holds `count`.
    void Grow(uint32_t count) {
        uint64_t slots = mSlots.empty() ? 8 : uint64_t(mSlots.size()) * 2;
        while (uint64_t(count) * 4 > slots * 3) slots *= 2;
        if (slots > (uint64_t(1) << 31)) throw std::bad_alloc();
        std::vector<TSlot> old(static_cast<size_t>(slots));
        old.swap(mSlots);
        mMask = uint32_t(slots - 1);
        for (TSlot& slot : old) {
            if (slot.mDistance != 0) {
                slot.mDistance = 0;
                Place(std::move(slot));
            }
        }
    }

    // Puts a key known to be absent, with room for it; the value's new home.
    V& Place(TSlot&& entry) {
        entry.mDistance = 1;
        uint32_t at = Home(entry.mKey);
        V* placed = nullptr;
        for (;; ++entry.mDistance, at = (at + 1) & mMask) {
            TSlot& slot = mSlots[at];
            if (slot.mDistance == 0) {
                slot = std::move(entry);
                return placed != nullptr ? *placed : slot.mValue;
            }
            // Robin hood: the entry further from its home takes the slot and
            // the one it displaces walks on.
            if (slot.mDistance < entry.mDistance) {
                std::swap(slot, entry);
                if (placed == nullptr) placed = &slot.mValue;
            }
        }
    }

    std::vector<TSlot> mSlots;
    uint32_t mMask = 0;
    uint32_t mSize = 0;
};

}  // namespace dtl
}  // namespace vdl

// Lazily sorted vector of key/value pairs: a sorted prefix (ascending by
// key_less) followed by pairs appended since the last sort. Appending sorts
// the whole vector first when it holds more than 16 pairs and the unsorted
// tail is more than a quarter of them. Duplicate keys are allowed.
#pragma once

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/sort.h"
#include "dtl/svector.h"

namespace vdl {
namespace dtl {

template <class K, class V>
class sortered_vector : private svector<pair<K, V>> {
    using Base = svector<pair<K, V>>;

public:
    using value_type = pair<K, V>;
    using Base::begin;
    using Base::capacity;
    using Base::empty;
    using Base::end;
    using Base::reserve;
    using Base::size;
    using Base::operator[];

    sortered_vector() : mSortedCount(0) {}

    uint32_t sorted_count() const { return mSortedCount; }

    // Appends unsorted; null when no memory could be had.
    value_type* push_back(const value_type& item) {
        const uint32_t count = Base::size();
        if (count > 16 && count - mSortedCount > count / 4) {
            if (Base::data() <= &item && &item < Base::end()) {
                // `item` is about to move; append a copy of it.
                const value_type copy = item;
                sort();
                return Base::push_back(copy);
            }
            sort();
        }
        return Base::push_back(item);
    }
    value_type* push_back(const K& key, const V& value) { return push_back(value_type{key, value}); }

    // Sorts every pair (after a bulk load) and marks the vector sorted.
    void sort() {
        if (Base::size() >= 2) __heapsort(Base::data(), Base::size(), TSortFirst());
        mSortedCount = Base::size();
    }

    // A pair with this key: binary search of the sorted part, then a scan of
    // the tail. Null when absent.
    value_type* find(const K& key) { return Find(key); }
    const value_type* find(const K& key) const { return Find(key); }

    // Removes one pair, keeping the order of the rest.
    bool erase(value_type* item) {
        const bool inSorted = item >= Base::data() && item < Base::data() + mSortedCount;
        if (Base::erase(item) == nullptr) return false;
        if (inSorted) --mSortedCount;
        return true;
    }
    // Removes the pair that find(key) gives; false when absent.
    bool erase(const K& key) {
        value_type* item = Find(key);
        return item != nullptr && erase(item);
    }

    void destroyall() {
        Base::destroyall();
        mSortedCount = 0;
    }

private:
    value_type* Find(const K& key) const {
        value_type* first = const_cast<value_type*>(Base::data());
        value_type* const sortedEnd = first + mSortedCount;
        uint32_t count = mSortedCount;
        while (count > 0) {
            const uint32_t half = count / 2;
            if (key_less(first[half].first, key)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (first != sortedEnd && !key_less(key, first->first)) return first;
        value_type* const last = const_cast<value_type*>(Base::end());
        for (value_type* item = sortedEnd; item < last; ++item) {
            if (!key_less(item->first, key) && !key_less(key, item->first)) return item;
        }
        return nullptr;
    }

    uint32_t mSortedCount;  // leading pairs in key order
};

}  // namespace dtl
}  // namespace vdl

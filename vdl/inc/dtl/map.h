// Sorted map: pairs in ascending key order (key_less), no duplicate keys.
// Insertion grows the storage to the exact size, one element at a time.
#pragma once

#include <cstdint>

#include "krt/dbg/Notify.h"
#include "dtl/pair.h"
#include "dtl/sort.h"
#include "dtl/svector.h"

namespace vdl {
namespace dtl {

template <class K, class V>
class map : private svector<pair<K, V>> {
    using Base = svector<pair<K, V>>;

public:
    using value_type = pair<K, V>;
    using Base::begin;
    using Base::capacity;
    using Base::destroyall;
    using Base::empty;
    using Base::end;
    using Base::size;
    using Base::operator[];

    // First pair whose key is not less than `key` (end() when none).
    value_type* lower_bound(const K& key) { return LowerBound(key); }
    const value_type* lower_bound(const K& key) const { return LowerBound(key); }

    // The pair with this key, null when absent.
    value_type* find(const K& key) { return Find(key); }
    const value_type* find(const K& key) const { return Find(key); }

    // The pair with the key of `item`: the present one unchanged, else a copy of
    // `item` at its place. Null when no memory could be had.
    value_type* insert(const value_type& item) {
        value_type* at = LowerBound(item.first);
        if (at != Base::end() && !key_less(item.first, at->first)) return at;
        return Base::insert_array(at, 1, &item);
    }

    // The value of `key`, inserting a value-initialised one when absent. When
    // no memory could be had this is reported and a scratch value is returned.
    V& operator[](const K& key) {
        if (value_type* present = Find(key)) return present->second;
        value_type* added = insert(value_type{key, V()});
        if (added != nullptr) return added->second;
        VDL_NOTIFY(::vdl::krt::dbg::LIB_DTL, "map insertion failed; value not stored");
        static V sScratch;
        sScratch = V();
        return sScratch;
    }

    // Removes the pair with this key; false when absent.
    bool erase(const K& key) {
        value_type* present = Find(key);
        return present != nullptr && Base::erase(present) != nullptr;
    }

private:
    value_type* LowerBound(const K& key) const {
        value_type* first = const_cast<value_type*>(Base::begin());
        uint32_t count = Base::size();
        while (count > 0) {
            const uint32_t half = count / 2;
            if (key_less(first[half].first, key)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }

    value_type* Find(const K& key) const {
        value_type* at = LowerBound(key);
        return at != Base::end() && !key_less(key, at->first) ? at : nullptr;
    }
};

}  // namespace dtl
}  // namespace vdl

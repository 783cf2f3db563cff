// Sorted vector of (key, value) pairs searched by halving. Entries appended by
// resize or direct element access keep the order they are given; sort() puts
// them back in key order.
#pragma once

#include <qxstl/functional.h>
#include <qxstl/vector.h>

#include <utility>

namespace qxstl {

template <typename Key, typename Value, typename Compare, typename Allocator>
class vector_map : public vector<std::pair<Key, Value>, Allocator> {
public:
    typedef vector<std::pair<Key, Value>, Allocator> base_type;
    typedef std::pair<Key, Value> value_type;
    typedef typename base_type::iterator iterator;
    typedef typename base_type::const_iterator const_iterator;
    typedef Compare key_compare;

    explicit vector_map(const Allocator& allocator) : base_type(allocator) {}

    iterator lower_bound(const Key& key) {
        iterator first = this->begin();
        uint32_t count = this->size();
        while (count > 0) {
            uint32_t half = count / 2;
            iterator middle = first + half;
            if (mCompare(middle->first, key)) {
                first = middle + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }
    const_iterator lower_bound(const Key& key) const {
        return const_cast<vector_map*>(this)->lower_bound(key);
    }

    iterator find(const Key& key) {
        iterator it = lower_bound(key);
        if (it != this->end() && !mCompare(key, it->first))
            return it;
        return this->end();
    }
    const_iterator find(const Key& key) const { return const_cast<vector_map*>(this)->find(key); }

    // The entry for key, inserted with a default value when absent; the first
    // entry when insertion fails for want of memory (callers that cannot accept
    // that use insert).
    Value& operator[](const Key& key) {
        iterator it = lower_bound(key);
        if (it == this->end() || mCompare(key, it->first)) {
            iterator inserted = base_type::insert(it, value_type(key, Value()));
            if (inserted)
                it = inserted;
        }
        return it->second;
    }

    std::pair<iterator, bool> insert(const value_type& entry) {
        iterator it = lower_bound(entry.first);
        if (it != this->end() && !mCompare(entry.first, it->first))
            return std::pair<iterator, bool>(it, false);
        iterator inserted = base_type::insert(it, entry);
        return std::pair<iterator, bool>(inserted ? inserted : this->end(), inserted != nullptr);
    }

    const key_compare& key_comp() const { return mCompare; }

private:
    Compare mCompare;
};

}  // namespace qxstl

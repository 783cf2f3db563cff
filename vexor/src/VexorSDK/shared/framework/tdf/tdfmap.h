// Record maps: vectors of (key, value) entries kept in key order. Visitors
// reach them only through TdfMapBase; entries filled by initMap and
// visitMembers keep the order they arrive in until sortMap restores key order.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdfvector.h"

#include <qxstl/functional.h>
#include <qxstl/vector_map.h>

#include <utility>

namespace Vexor {

class TdfMapBase {
public:
    virtual ~TdfMapBase() {}
    virtual void initMap(uint32_t count) = 0;
    virtual void clearMap() = 0;
    virtual uint32_t mapSize() const = 0;
    virtual void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                              const TdfMapBase& referenceValue) = 0;
    // Puts entries filled in arrival order back into key order, stably, and
    // keeps only the first of keys that compare equal.
    virtual void sortMap() = 0;
    TdfMapBase& operator=(const TdfMapBase&) { return *this; }
};

template <typename K, typename V, typename Compare>
class vector_map : public qxstl::vector_map<K, V, Compare, vexor_qxstl_allocator> {
public:
    typedef qxstl::vector_map<K, V, Compare, vexor_qxstl_allocator> base_type;
    vector_map(QX::Allocator::ICoreAllocator* allocator, const char* name, int32_t flags)
        : base_type(vexor_qxstl_allocator(allocator, name, flags)) {}
    vector_map(MemoryGroupId memGroupId, const char* name)
        : base_type(vexor_qxstl_allocator(memGroupId, name, static_cast<int32_t>(allocationFlags(memGroupId)))) {}
};

namespace TdfMember {

void swapStrings(TdfStringBase& a, TdfStringBase& b);

// Exchanges two values without allocating: strings trade their storage.
template <typename T>
void swapValues(T& a, T& b) {
    if constexpr (std::is_base_of<TdfStringBase, T>::value) {
        swapStrings(a, b);
    } else {
        T held = a;
        a = b;
        b = held;
    }
}

// Stable key sort of a map's entries with the first of equal keys kept;
// `dropped` is called for each entry removed before it is destroyed.
template <typename Map, typename OnDropped>
void sortEntries(Map& map, OnDropped dropped) {
    uint32_t count = map.size();
    typename Map::key_compare less = map.key_comp();
    bool ordered = true;
    for (uint32_t i = 1; i < count && ordered; ++i)
        ordered = less(map.data()[i - 1].first, map.data()[i].first);
    if (ordered)
        return;
    uint64_t bytes = uint64_t(count) * 4 * sizeof(uint32_t);
    QX::Allocator::ICoreAllocator* allocator = map.get_allocator().get_allocator();
    uint32_t* scratch =
        (allocator && bytes <= UINT32_MAX) ? static_cast<uint32_t*>(allocator->Alloc(static_cast<uint32_t>(bytes), nullptr, 0)) : nullptr;
    if (!scratch) {
        // Without scratch memory, fall back to a stable insertion sort in place.
        for (uint32_t i = 1; i < count; ++i) {
            for (uint32_t j = i; j > 0 && less(map.data()[j].first, map.data()[j - 1].first); --j) {
                swapValues(map.data()[j].first, map.data()[j - 1].first);
                swapValues(map.data()[j].second, map.data()[j - 1].second);
            }
        }
    } else {
        uint32_t* order = scratch;
        uint32_t* merged = scratch + count;
        for (uint32_t i = 0; i < count; ++i)
            order[i] = i;
        for (uint32_t width = 1; width < count; width *= 2) {
            for (uint32_t left = 0; left < count; left += 2 * width) {
                uint32_t middle = left + width < count ? left + width : count;
                uint32_t right = left + 2 * width < count ? left + 2 * width : count;
                uint32_t a = left, b = middle, out = left;
                while (a < middle && b < right)
                    merged[out++] = less(map.data()[order[b]].first, map.data()[order[a]].first) ? order[b++] : order[a++];
                while (a < middle)
                    merged[out++] = order[a++];
                while (b < right)
                    merged[out++] = order[b++];
            }
            uint32_t* swap = order;
            order = merged;
            merged = swap;
        }
        // Gather entries into sorted order: position p holds original entry at[p].
        uint32_t* sortedOrder = order;
        uint32_t* at = merged;
        uint32_t* positions = scratch + 2 * count;
        for (uint32_t i = 0; i < count; ++i) {
            at[i] = i;
            positions[i] = i;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t source = sortedOrder[i];
            uint32_t p = positions[source];
            if (p != i) {
                swapValues(map.data()[i].first, map.data()[p].first);
                swapValues(map.data()[i].second, map.data()[p].second);
                uint32_t displaced = at[i];
                at[i] = source;
                at[p] = displaced;
                positions[source] = i;
                positions[displaced] = p;
            }
        }
        allocator->Free(scratch, 0);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (kept > 0 && !less(map.data()[kept - 1].first, map.data()[i].first)) {
            dropped(map.data()[i]);
            continue;
        }
        if (kept != i) {
            swapValues(map.data()[kept].first, map.data()[i].first);
            swapValues(map.data()[kept].second, map.data()[i].second);
        }
        ++kept;
    }
    while (map.size() > kept)
        map.pop_back();
}

}  // namespace TdfMember

template <typename K, typename V, bool Unused1 = false, bool Unused2 = false, typename Compare = qxstl::less<K>>
class TdfPrimitiveMap : public TdfMapBase, public Vexor::vector_map<K, V, Compare> {
public:
    typedef Vexor::vector_map<K, V, Compare> MapType;
    TdfPrimitiveMap(QX::Allocator::ICoreAllocator* allocator, const char* debugName) : MapType(allocator, debugName, 0) {}
    TdfPrimitiveMap(QX::Allocator::ICoreAllocator* allocator, MemoryGroupId memGroupId, const char* debugName)
        : MapType(allocator, debugName, static_cast<int32_t>(allocationFlags(memGroupId))) {}
    TdfPrimitiveMap& operator=(const TdfPrimitiveMap& other) {
        MapType::operator=(other);
        return *this;
    }

    void initMap(uint32_t count) override {
        this->clear();
        this->resize(count);
    }
    void clearMap() override { this->clear(); }
    uint32_t mapSize() const override { return this->size(); }
    void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                      const TdfMapBase& referenceValue) override {
        const TdfPrimitiveMap& reference = static_cast<const TdfPrimitiveMap&>(referenceValue);
        uint32_t count = this->size() < reference.size() ? this->size() : reference.size();
        for (uint32_t i = 0; i < count; ++i) {
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, this->data()[i].first, reference.data()[i].first);
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, this->data()[i].second, reference.data()[i].second);
        }
    }
    void sortMap() override {
        TdfMember::sortEntries(*this, [](typename MapType::value_type&) {});
    }
    uint32_t getStringBufferSize(bool onlyNeeded) const {
        if (!onlyNeeded)
            return TdfMember::saturatedAdd<K>(
                0, uint64_t(this->size()) * (TdfMember::elementEstimate<K>() + TdfMember::elementEstimate<V>()));
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i) {
            total = TdfMember::saturatedAdd<K>(total, TdfMember::stringBufferSize(this->data()[i].first, true));
            total = TdfMember::saturatedAdd<K>(total, TdfMember::stringBufferSize(this->data()[i].second, true));
        }
        return total;
    }
};

template <typename K, typename T, bool Unused = false, typename Compare = qxstl::less<K>>
class TdfStructMap : public TdfMapBase, public Vexor::vector_map<K, T*, Compare> {
public:
    typedef Vexor::vector_map<K, T*, Compare> MapType;
    TdfStructMap(QX::Allocator::ICoreAllocator* allocator, const char* debugName)
        : MapType(allocator, debugName, 0), mPool(Allocator::getMemGroupId(allocator)) {}
    TdfStructMap(QX::Allocator::ICoreAllocator* allocator, MemoryGroupId memGroupId, const char* debugName)
        : MapType(allocator, debugName, static_cast<int32_t>(allocationFlags(memGroupId))), mPool(memGroupId) {}
    ~TdfStructMap() override { release(); }
    TdfStructMap(const TdfStructMap&) = delete;
    TdfStructMap& operator=(const TdfStructMap&) = delete;

    void reserve(uint32_t count) {
        release();
        if (count == 0)
            return;
        mPool.reserveBlock(count);
        MapType::reserve(count);
    }
    T* allocate_element() { return mPool.allocateElement(); }
    void release() {
        for (uint32_t i = 0; i < this->size(); ++i)
            mPool.destroySingle(this->data()[i].second);
        MapType::clear();
        mPool.releaseBlock();
    }

    void initMap(uint32_t count) override {
        reserve(count);
        if (!this->resize(count))
            return;
        for (uint32_t i = 0; i < count; ++i)
            this->data()[i].second = allocate_element();
        // Entries whose record could not be had are dropped from the end.
        uint32_t filled = 0;
        while (filled < this->size() && this->data()[filled].second)
            ++filled;
        while (this->size() > filled) {
            mPool.destroySingle(this->back().second);
            this->pop_back();
        }
    }
    void clearMap() override { release(); }
    uint32_t mapSize() const override { return this->size(); }
    void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                      const TdfMapBase& referenceValue) override {
        const TdfStructMap& reference = static_cast<const TdfStructMap&>(referenceValue);
        uint32_t count = this->size() < reference.size() ? this->size() : reference.size();
        for (uint32_t i = 0; i < count; ++i) {
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, this->data()[i].first, reference.data()[i].first);
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, *this->data()[i].second, *reference.data()[i].second);
        }
    }
    void sortMap() override {
        TdfMember::sortEntries(*this, [this](typename MapType::value_type& entry) {
            mPool.destroySingle(entry.second);
            entry.second = nullptr;
        });
    }
    uint32_t getStringBufferSize(bool onlyNeeded) const {
        if (!onlyNeeded)
            return TdfMember::saturatedAdd<K>(
                0, uint64_t(this->size()) * (TdfMember::elementEstimate<K>() + TdfMember::elementEstimate<T>()));
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i) {
            total = TdfMember::saturatedAdd<K>(total, TdfMember::stringBufferSize(this->data()[i].first, true));
            total = TdfMember::saturatedAdd<K>(total, this->data()[i].second->getRequiredStringBufferSize(true));
        }
        return total;
    }
    // The keys' and value records' own needs in both modes, so that what the
    // values hold (their lists and maps too) is counted also by capacity.
    uint32_t getHeldStringBufferSize(bool onlyNeeded) const {
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i) {
            total = TdfMember::saturatedAdd<K>(total, TdfMember::stringBufferSize(this->data()[i].first, onlyNeeded));
            total = TdfMember::saturatedAdd<K>(total, this->data()[i].second->getRequiredStringBufferSize(onlyNeeded));
        }
        return total;
    }
    MemoryGroupId getMemGroupId() const { return mPool.getMemGroupId(); }

private:
    TdfElementPool<T> mPool;
};

namespace Collections {

// Sets every source entry in the target (keys compared without regard to
// case); target entries the source lacks stay.
template <typename Map>
void upsertAttributeMap(Map& target, const Map& source) {
    for (uint32_t i = 0; i < source.size(); ++i)
        target[source.data()[i].first] = source.data()[i].second;
}

}  // namespace Collections

}  // namespace Vexor

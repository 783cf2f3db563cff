// Type-erased vector core. Elements are moved as raw bytes (reallocation,
// memory move); construction and destruction are the only per-element calls.
// Element types must therefore stay valid when their bytes are moved.
//
// Growable vectors grow to at least 8 elements, then by half again (8, 12,
// 18, 27, ...); insert_array grows to the exact size. Fixed vectors never
// allocate; an insertion past their capacity is reported and refused. Failed
// insertions return null and leave the vector unchanged.
#pragma once

#include <cstdint>

namespace vdl {
namespace dtl {

// Element-operations record: one static instance per element type.
struct TElementInfo {
    void (*mDestroy)(void* element);
    void (*mCreateCopy)(void* destination, const void* source);
    uint32_t mFixedCapacity;  // 0 for growable vectors, else N
    uint32_t mElementSize;    // bytes per element
};

class scontainer_base {
public:
    uint32_t size() const { return mSize; }
    uint32_t capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    bool is_fixed() const { return mInfo != nullptr && mInfo->mFixedCapacity != 0; }

    // Makes room for at least `count` elements; no effect on fixed vectors or
    // when the capacity suffices. False (with a report, vector unchanged) when
    // the storage exceeds 4 GiB or memory runs out.
    bool reserve(uint32_t count);

protected:
    scontainer_base() : mInfo(nullptr), mCapacity(0), mSize(0), mData(nullptr) {}
    scontainer_base(const scontainer_base&) = delete;
    scontainer_base& operator=(const scontainer_base&) = delete;
    ~scontainer_base() = default;

    // `trivial`: elements are copied as bytes and need no destruction.
    // The source may lie inside this vector.
    void* _push_back(const void* source, bool trivial);
    // _push_back without the copy: the new last slot, uninitialised (already
    // counted), for the caller to construct from `source`, which moves with
    // the storage when it lay inside it; null when refused.
    void* _push_back_slot(const void*& source);
    // Inserts `count` elements copied from `source` before `position` (a slot of
    // this vector or its end). Returns the position of the first inserted
    // element; null when refused. The source may lie inside this vector.
    void* _insert_array(void* position, uint32_t count, const void* source, bool trivial);
    // Destroys [first, last) and moves the tail down; capacity is kept.
    // False (with a report) for a range that is not within the elements.
    bool _erase(void* first, void* last, bool trivial);
    // Destroys every element first to last; releases growable storage.
    void _destroyall(bool trivial);

    const TElementInfo* mInfo;
    uint32_t mCapacity;  // elements
    uint32_t mSize;      // elements
    void* mData;

private:
    bool IndexOf(const void* position, uint32_t limit, uint32_t* index) const;
    void CopyElement(void* destination, const void* source, bool trivial) const;
};

// Adds the element operations: Trivial = true for elements that need no
// per-element calls, false for elements handled through the record.
template <bool Trivial>
class scontainer : public scontainer_base {
public:
    void* push_back(const void* source) { return _push_back(source, Trivial); }
    void* insert_array(void* position, uint32_t count, const void* source) {
        return _insert_array(position, count, source, Trivial);
    }
    bool erase(void* first, void* last) { return _erase(first, last, Trivial); }
    void destroyall() { _destroyall(Trivial); }

protected:
    scontainer() = default;
    ~scontainer() = default;
};

}  // namespace dtl
}  // namespace vdl

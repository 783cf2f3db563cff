// A byte buffer of values of mixed types, each known by its type record.
// Values are appended in order; each starts at the next offset aligned for
// its type (padding is zero). The buffer owns its values: clearing or
// destroying it destroys each through its record. Values move bytewise when
// the buffer grows, so their types must stay valid when moved as bytes, and
// addresses into the buffer are stable only once it stops growing.
#pragma once

#include <cstdint>

#include "dtl/TTypeInfo.h"
#include "dtl/svector.h"

namespace vdl {
namespace dtl {

class typed_buffer {
public:
    struct element {
        const TTypeInfo* mType;
        uint32_t mOffset;  // byte offset of the value
    };
    static constexpr uint32_t INVALID = 0xFFFFFFFFu;

    // A position in a buffer: element index and the buffer. Stays valid while
    // the buffer grows (addresses of values do not).
    struct iterator {
        uint32_t mIndex;
        typed_buffer* mBuffer;
        iterator operator+(uint32_t n) const { return {mIndex + n, mBuffer}; }
    };
    struct const_iterator {
        uint32_t mIndex = INVALID;
        const typed_buffer* mBuffer = nullptr;
        const_iterator() = default;
        const_iterator(uint32_t index, const typed_buffer* buffer) : mIndex(index), mBuffer(buffer) {}
        const_iterator(const iterator& it) : mIndex(it.mIndex), mBuffer(it.mBuffer) {}
        const_iterator operator+(uint32_t n) const { return {mIndex + n, mBuffer}; }
    };

    typed_buffer() = default;
    ~typed_buffer() { clear(); }
    typed_buffer(const typed_buffer&) = delete;
    typed_buffer& operator=(const typed_buffer&) = delete;

    // Appends a default value of the record's type. Its index, or INVALID
    // (buffer unchanged) when memory runs out or the buffer would pass 4 GiB.
    uint32_t append(const TTypeInfo& type);
    template <class T>
    uint32_t append() {
        return append(TTypedInfo<T>::Get());
    }

    uint32_t size() const { return mElements.size(); }
    bool empty() const { return mElements.empty(); }
    uint32_t byte_size() const { return mByteSize; }
    const element& at(uint32_t index) const { return mElements[index]; }
    void* value(uint32_t index) { return mBytes + mElements[index].mOffset; }
    const void* value(uint32_t index) const { return mBytes + mElements[index].mOffset; }
    template <class T>
    T* get(uint32_t index) {
        return mElements[index].mType->mTypeId == TypeId<T>() ? static_cast<T*>(value(index)) : nullptr;
    }

    template <class T>
    const T* get(uint32_t index) const {
        return mElements[index].mType->mTypeId == TypeId<T>() ? static_cast<const T*>(value(index)) : nullptr;
    }
    // The value at an iterator when the index is in range and holds a T; else null.
    template <class T>
    static T* at(const iterator& it) {
        return it.mBuffer != nullptr && it.mIndex < it.mBuffer->size() ? it.mBuffer->get<T>(it.mIndex) : nullptr;
    }
    template <class T>
    static const T* at(const const_iterator& it) {
        return it.mBuffer != nullptr && it.mIndex < it.mBuffer->size() ? it.mBuffer->get<T>(it.mIndex) : nullptr;
    }

    // Destroys every value (last first) and frees both buffers.
    void clear();

private:
    uint8_t* mBytes = nullptr;
    uint32_t mByteSize = 0;
    uint32_t mByteCapacity = 0;
    svector<element> mElements;
};

}  // namespace dtl
}  // namespace vdl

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

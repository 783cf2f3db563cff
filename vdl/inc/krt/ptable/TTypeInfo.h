// Run-time description of a value type: sizes, identity and the value
// operations that typed containers call on untyped slots.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"

namespace vdl {
namespace dtl {

class TTypeInfo {
public:
    constexpr TTypeInfo(uint32_t size, uint32_t storedSize, TTypeId typeId)
        : mSize(size), mStoredSize(storedSize), mTypeId(typeId) {}
    virtual ~TTypeInfo() = default;

    // All slot and value arguments are untyped and may be only 4-byte aligned.
    // Constructs a default value in `slot`.
    virtual void Create(void* slot) const = 0;
    // Constructs a copy of `source` in `slot`.
    virtual void CreateCopy(void* slot, const void* source) const = 0;
    // Destroys the value in `slot`.
    virtual void Destroy(void* slot) const = 0;
    // Assigns `source` to the existing value in `slot`.
    virtual void Copy(void* slot, const void* source) const = 0;
    // Writes the value as text into `buffer` (at most `size` bytes, always
    // terminated when size > 0) and returns `buffer`.
    virtual char* ToStr(char* buffer, int size, const void* value) const = 0;

    uint32_t mSize;        // bytes of one value
    uint32_t mStoredSize;  // bytes the value takes inside a table: mSize rounded up to 4
    TTypeId mTypeId;       // dtl::TypeId of the value type
};

}  // namespace dtl
}  // namespace vdl

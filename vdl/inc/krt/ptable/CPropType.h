// Type of a property: how its values are stored in a property table and the
// operations on them. Concrete types come from CPropTypeBuilder.
#pragma once

#include <cstdint>

#include "dtl/TTypeInfo.h"

namespace vdl {

class CPropType : public dtl::TTypeInfo {
public:
    enum EStorage : uint32_t {
        STORAGE_DIRECT = 0,   // the value lives in the table slot
        STORAGE_POINTER = 1,  // the slot holds a pointer to a value kept elsewhere
        // any other value: the slot is empty (0 bytes)
    };

    constexpr CPropType(uint32_t size, uint32_t storedSize, dtl::TTypeId typeId,
                        const void* builder, uint32_t storage, bool bytewise = false)
        : TTypeInfo(size, storedSize, typeId), mBuilder(builder), mStorage(storage), mBytewise(bytewise) {}

    // Bytes the type takes in a table slot.
    uint32_t GetSlotSize() const {
        return mStorage == STORAGE_DIRECT    ? mStoredSize
               : mStorage == STORAGE_POINTER ? static_cast<uint32_t>(sizeof(void*))
                                             : 0u;
    }
    // Both storage variants of one value type share the builder.
    bool SameValueType(const CPropType* other) const {
        return other != nullptr && other->mBuilder == mBuilder;
    }

    const void* mBuilder;  // the CPropTypeBuilder<T> this type belongs to
    uint32_t mStorage;     // EStorage
    // A slot's bytes copied to a zeroed slot make the copy CreateCopy makes,
    // and Destroy does nothing (trivially copyable values, pointer slots).
    bool mBytewise;
};

}  // namespace vdl

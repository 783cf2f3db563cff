/*
 * Appends values to one growing byte block, with a parallel list of type and offset that is used
 * to destroy them again.
 */
#include "dtl/typed_buffer.h"

#include <cstring>

#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

uint32_t typed_buffer::append(const TTypeInfo& type) {
    const uint32_t align = type.mAlign == 0 ? 1 : type.mAlign;
    // Rounds the end of the data up to the alignment: size 4 with alignment 8 gives (4 + 7) / 8 *
    // 8 = 8. The 64-bit type keeps the sum from wrapping.
    const uint64_t offset = (uint64_t(mByteSize) + align - 1) / align * align;
    const uint64_t end = offset + type.mSize;
    if (end > 0xFFFFFFF0u || mElements.size() == INVALID - 1) return INVALID;
    if (end > mByteCapacity) {
        uint64_t capacity = mByteCapacity < 64 ? 64 : uint64_t(mByteCapacity) * 2;
        while (capacity < end) capacity *= 2;
        if (capacity > 0xFFFFFFF0u) capacity = end;
        // Values move as raw bytes when the block grows, so types holding pointers into themselves
        // cannot be stored.
        void* grown = krt::mem::Realloc(mBytes, static_cast<uint32_t>(capacity));
        if (grown == nullptr) return INVALID;
        mBytes = static_cast<uint8_t*>(grown);
        mByteCapacity = static_cast<uint32_t>(capacity);
    }
    // Keeps a pointer to the type description, which must outlive the element.
    const element record = {&type, static_cast<uint32_t>(offset)};
    if (mElements.push_back(record) == nullptr) return INVALID;
    std::memset(mBytes + mByteSize, 0, static_cast<size_t>(end - mByteSize));
    mByteSize = static_cast<uint32_t>(end);
    type.Create(mBytes + offset);
    return mElements.size() - 1;
}

void typed_buffer::clear() {
    // Destroys from last to first, before the block is freed.
    for (uint32_t i = mElements.size(); i-- > 0;) {
        mElements[i].mType->Destroy(mBytes + mElements[i].mOffset);
    }
    mElements.destroyall();
    krt::mem::Free(mBytes);
    mBytes = nullptr;
    mByteSize = 0;
    mByteCapacity = 0;
}

}  // namespace dtl
}  // namespace vdl

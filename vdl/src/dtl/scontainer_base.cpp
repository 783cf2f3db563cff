/*
 * Implements a growable array without knowing the element type: mInfo supplies the element's size,
 * its copy and destroy functions and, for fixed vectors, the capacity. Positions come in as
 * pointers and are turned into indices before the storage may move, then back into pointers
 * afterwards. Elements are relocated as plain bytes when storage grows or a gap opens or closes,
 * so a type must stay valid when moved that way; the trivial flag affects copying and destroying
 * alone. A failed insertion or erase leaves the contents as they were.
 */
#include "dtl/scontainer_base.h"

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace dtl {

// Grows to exactly count, never shrinks, and touches mData and mCapacity only once the new storage
// exists. A fixed vector just answers whether count fits.
bool scontainer_base::reserve(uint32_t count) {
    if (is_fixed()) return count <= mInfo->mFixedCapacity;
    if (mCapacity >= count) return true;
    const uint64_t bytes = uint64_t(count) * mInfo->mElementSize;
    if (bytes > UINT32_MAX) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "vector of %u elements of %u bytes would exceed 4 GiB", count,
                   mInfo->mElementSize);
        return false;
    }
    void* data = mData ? krt::mem::Realloc(mData, static_cast<uint32_t>(bytes), krt::mem::POOL_DEFAULT)
                       : krt::mem::Alloc(static_cast<uint32_t>(bytes), krt::mem::POOL_DEFAULT);
    if (data == nullptr) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "no memory for a vector of %u elements", count);
        return false;
    }
    mData = data;
    mCapacity = count;
    return true;
}

// Accepts the end position too: with limit 4 and 8-byte elements, offset 32 gives index 4, while
// offsets 40 and 12 fail. Without storage, null stands for position 0.
bool scontainer_base::IndexOf(const void* position, uint32_t limit, uint32_t* index) const {
    if (mData == nullptr) {
        *index = 0;
        return position == nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(position);
    const uintptr_t base = reinterpret_cast<uintptr_t>(mData);
    if (address < base) return false;
    const uintptr_t offset = address - base;
    const uint32_t elementSize = mInfo->mElementSize;
    if (offset % elementSize != 0 || offset / elementSize > limit) return false;
    *index = static_cast<uint32_t>(offset / elementSize);
    return true;
}

void scontainer_base::CopyElement(void* destination, const void* source, bool trivial) const {
    if (trivial) {
        sal::MemoryCopy(destination, source, mInfo->mElementSize);
    } else {
        mInfo->mCreateCopy(destination, source);
    }
}

void* scontainer_base::_push_back(const void* source, bool trivial) {
    void* slot = _push_back_slot(source);
    if (slot != nullptr) CopyElement(slot, source, trivial);
    return slot;
}

// Returns raw memory that mSize already counts, so the caller must construct an element there
// before anything else uses the vector. source is a reference because growth may move the element
// it points to, as when a vector's own element is pushed.
void* scontainer_base::_push_back_slot(const void*& source) {
    const uint32_t elementSize = mInfo->mElementSize;
    if (is_fixed()) {
        if (mSize >= mInfo->mFixedCapacity) {
            VDL_NOTIFY(krt::dbg::LIB_DTL, "push_back on a full fixed vector of %u elements",
                       mInfo->mFixedCapacity);
            return nullptr;
        }
    } else if (mCapacity < uint64_t(mSize) + 1) {
        if (mSize == UINT32_MAX) {
            VDL_NOTIFY(krt::dbg::LIB_DTL, "vector already holds %u elements", mSize);
            return nullptr;
        }
        // Growing by half keeps repeated pushes cheap: a full vector of 8 goes to 12, then 18,
        // then 27.
        uint64_t grown = mCapacity > 7 ? mCapacity : 8;
        while (grown < uint64_t(mSize) + 1) grown += grown / 2;  // grows by >= 4 per pass
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        // A source inside the storage moves with it.
        const uintptr_t base = reinterpret_cast<uintptr_t>(mData);
        const uintptr_t from = reinterpret_cast<uintptr_t>(source);
        // Decided before reserve, since the old address range means nothing once the storage has
        // moved.
        const bool inside = mData != nullptr && from >= base && from < base + uint64_t(mSize) * elementSize;
        if (!reserve(static_cast<uint32_t>(grown))) return nullptr;
        if (inside) source = static_cast<const uint8_t*>(mData) + (from - base);
    }
    void* slot = static_cast<uint8_t*>(mData) + uint64_t(mSize) * elementSize;
    ++mSize;
    return slot;
}

void* scontainer_base::_insert_array(void* position, uint32_t count, const void* source,
                                     bool trivial) {
    const uint32_t elementSize = mInfo->mElementSize;
    uint32_t index;
    if (!IndexOf(position, mSize, &index)) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "insert position %p is not within the vector", position);
        return nullptr;
    }
    if (count == 0) return position;
    const uint64_t needed = uint64_t(mSize) + count;
    if (is_fixed()) {
        if (needed > mInfo->mFixedCapacity) {
            VDL_NOTIFY(krt::dbg::LIB_DTL,
                       "insert of %u elements into a fixed vector holding %u of %u", count, mSize,
                       mInfo->mFixedCapacity);
            return nullptr;
        }
    } else if (needed > UINT32_MAX) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "insert of %u elements into a vector of %u", count, mSize);
        return nullptr;
    }
    // Both addresses are kept as integers, because reserve may move the storage and the loop below
    // still needs the offset between them.
    const uintptr_t oldBase = reinterpret_cast<uintptr_t>(mData);
    const uintptr_t from = reinterpret_cast<uintptr_t>(source);
    const bool inside =
        mData != nullptr && from >= oldBase && from < oldBase + uint64_t(mSize) * elementSize;
    if (!is_fixed() && mCapacity < needed && !reserve(static_cast<uint32_t>(needed))) {
        return nullptr;
    }
    uint8_t* base = static_cast<uint8_t*>(mData);
    const uint64_t gapBytes = uint64_t(count) * elementSize;
    const uint64_t indexBytes = uint64_t(index) * elementSize;
    // The tail overlaps its destination whenever it is longer than the gap, hence a move rather
    // than a copy.
    sal::MemoryMove(base + indexBytes + gapBytes, base + indexBytes,
                    static_cast<uint32_t>(uint64_t(mSize - index) * elementSize));
    mSize += count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t step = uint64_t(i) * elementSize;
        const uint8_t* element;
        if (inside) {
            // Elements at or behind the gap moved up by `count`.
            const uint64_t offset = (from - oldBase) + step;
            // Take inserting elements 0 and 1 of four 4-byte elements at index 1: offset 0 lies
            // before the gap and stays, while offset 4 is read at 4 + 8 = 12, where old element 1
            // now is.
            element = base + (offset < indexBytes ? offset : offset + gapBytes);
        } else {
            element = static_cast<const uint8_t*>(source) + step;
        }
        CopyElement(base + indexBytes + step, element, trivial);
    }
    return base + indexBytes;
}

bool scontainer_base::_erase(void* first, void* last, bool trivial) {
    uint32_t begin, end;
    if (!IndexOf(first, mSize, &begin) || !IndexOf(last, mSize, &end) || begin > end) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "erase range %p..%p is not within the vector", first, last);
        return false;
    }
    if (begin == end) return true;
    const uint32_t elementSize = mInfo->mElementSize;
    uint8_t* base = static_cast<uint8_t*>(mData);
    if (!trivial) {
        // The closing move overwrites these slots without running destructors, so they have to be
        // destroyed first.
        for (uint32_t i = begin; i < end; ++i) mInfo->mDestroy(base + uint64_t(i) * elementSize);
    }
    sal::MemoryMove(base + uint64_t(begin) * elementSize, base + uint64_t(end) * elementSize,
                    static_cast<uint32_t>(uint64_t(mSize - end) * elementSize));
    mSize -= end - begin;
    return true;
}

void scontainer_base::_destroyall(bool trivial) {
    if (mInfo == nullptr) return;
    if (!trivial) {
        uint8_t* element = static_cast<uint8_t*>(mData);
        for (; mSize > 0; --mSize) {
            mInfo->mDestroy(element);
            element += mInfo->mElementSize;
        }
    }
    mSize = 0;
    // A fixed vector keeps its storage and can be filled again; a growing one is back to holding
    // none.
    if (!is_fixed()) {
        if (mData != nullptr) krt::mem::Free(mData);
        mData = nullptr;
        mCapacity = 0;
    }
}

}  // namespace dtl
}  // namespace vdl

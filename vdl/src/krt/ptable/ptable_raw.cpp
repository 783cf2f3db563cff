#include "krt/ptable/ptable_raw.h"

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropType.h"
#include "krt/strings/CRC32.h"

namespace vdl {

ptable_raw::~ptable_raw() {
    if (mBlock != nullptr) {
        krt::mem::Free(mBlock);
    }
}

uint32_t ptable_raw::get_slot_size(CPropDef id) {
    const CPropType* type = PropTypeOf(id.mId);
    return type != nullptr ? type->GetSlotSize() : 0u;
}

uint32_t ptable_raw::get_total_size(const CPropDef* ids, uint32_t n) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        total += get_slot_size(ids[i]);
    }
    return total;
}

uint32_t ptable_raw::value_offset(uint32_t index) const {
    if (index >= mCount) {
        return mValueBytes;
    }
    return static_cast<uint32_t>(static_cast<const uint8_t*>(slot(index)) - values());
}

uint32_t ptable_raw::get_total_size(uint32_t first, uint32_t end) const {
    if (end > mCount) {
        end = mCount;
    }
    if (first >= end) {
        return 0;
    }
    return value_offset(end) - value_offset(first);
}

void* ptable_raw::insert(uint32_t position, const CPropDef* ids, uint32_t n) {
    if (n == 0) {
        return nullptr;
    }
    if (position > mCount) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "ptable insert at %u past the end (%u entries)", position,
                   mCount);
        return nullptr;
    }
    const uint64_t added = get_total_size(ids, n);
    const uint64_t needed = uint64_t(mValueBytes) + added + 8u * (uint64_t(mCount) + n);
    if (needed > 0xFFFFFFFFu) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "ptable block would exceed 4 GiB");
        return nullptr;
    }
    if (needed > mCapacity) {
        void* block = krt::mem::Realloc(mBlock, static_cast<uint32_t>(needed), krt::mem::POOL_DEFAULT);
        if (block == nullptr) {
            return nullptr;
        }
        mBlock = block;
        mCapacity = static_cast<uint32_t>(needed);
    }
    const uint32_t b = static_cast<uint32_t>(added);
    const uint32_t opened = 8u * n;
    uint8_t* base = static_cast<uint8_t*>(mBlock);
    const uint32_t v = value_offset(position);  // insertion point in the value area
    uint8_t* oldValues = base + 8u * mCount;

    // Values from v on move up by 8n + b; entries from the position on and the
    // values before v move up by 8n.
    std::memmove(oldValues + v + opened + b, oldValues + v, mValueBytes - v);
    std::memmove(base + 8u * (position + n), base + 8u * position, 8u * (mCount - position) + v);
    mCount += n;
    mValueBytes += b;

    TEntry* entries = reinterpret_cast<TEntry*>(base);
    for (uint32_t i = 0; i < position; ++i) {
        entries[i].mOffset += opened;
    }
    uint8_t* newSlot = base + 8u * mCount + v;
    // Zeroed so a slot's padding is defined: the value CRC keys shared shader
    // instances by value.
    std::memset(newSlot, 0, b);
    uint8_t* cursor = newSlot;
    for (uint32_t k = 0; k < n; ++k) {
        TEntry& created = entries[position + k];
        created.mId = ids[k].mId;
        created.mModified = 1;
        created.mOffset = static_cast<uint32_t>(cursor - reinterpret_cast<uint8_t*>(&created));
        cursor += get_slot_size(ids[k]);
    }
    for (uint32_t i = position + n; i < mCount; ++i) {
        entries[i].mOffset += b;
    }
    return newSlot;
}

void ptable_raw::remove(uint32_t first, uint32_t end) {
    if (end > mCount) {
        end = mCount;
    }
    if (first >= end) {
        return;
    }
    const uint32_t removed = end - first;
    const uint32_t firstValue = value_offset(first);
    const uint32_t s = value_offset(end) - firstValue;
    uint8_t* base = static_cast<uint8_t*>(mBlock);
    uint8_t* valueArea = base + 8u * mCount;

    std::memmove(valueArea + firstValue, valueArea + firstValue + s, mValueBytes - firstValue - s);
    std::memmove(base + 8u * first, base + 8u * end,
                 8u * (mCount - end) + (mValueBytes - s));
    mCount -= removed;
    mValueBytes -= s;

    TEntry* entries = reinterpret_cast<TEntry*>(base);
    for (uint32_t i = 0; i < first; ++i) {
        entries[i].mOffset -= 8u * removed;
    }
    for (uint32_t i = first; i < mCount; ++i) {
        entries[i].mOffset -= s;
    }
}

bool ptable_raw::reserve(uint32_t bytes) {
    if (mCapacity >= bytes) {
        return true;
    }
    void* block = krt::mem::Realloc(mBlock, bytes, krt::mem::POOL_DEFAULT);
    if (block == nullptr) {
        return false;
    }
    mBlock = block;
    mCapacity = bytes;
    return true;
}

void ptable_raw::compact_memory() {
    const uint32_t used = 8u * mCount + mValueBytes;
    if (used == 0) {
        if (mBlock != nullptr) {
            krt::mem::Free(mBlock);
        }
        mBlock = nullptr;
        mCapacity = 0;
        return;
    }
    if (used == mCapacity) {
        return;
    }
    void* block = krt::mem::Realloc(mBlock, used, krt::mem::POOL_DEFAULT);
    if (block != nullptr) {
        mBlock = block;
        mCapacity = used;
    }
}

uint32_t ptable_raw::compute_data_crc32() const {
    if (mValueBytes == 0) {
        return 0;
    }
    return krt::ComputeCRC32(values(), mValueBytes);
}

uint32_t ptable_raw::compute_full_crc32() const {
    const uint32_t used = 8u * mCount + mValueBytes;
    if (used == 0) {
        return 0;
    }
    const char* begin = static_cast<const char*>(mBlock);
    uint32_t length = 0;
    return krt::ComputeCRC32(begin, begin + used, length);
}

}  // namespace vdl

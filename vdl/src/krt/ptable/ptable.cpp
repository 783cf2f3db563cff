#include "krt/ptable/ptable.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropType.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {

// Value code runs only for the kinds that store something.
static bool PtableStores(const CPropType* type) {
    return type != nullptr && (type->mStorage == CPropType::STORAGE_DIRECT ||
                               type->mStorage == CPropType::STORAGE_POINTER);
}

ptable::~ptable() {
    remove(0, mCount);
}

// The body of both get_value.
static inline const void* PtableValueOf(const ptable& table, uint32_t index) {
    if (index >= table.size()) {
        return nullptr;
    }
    const CPropType* type = PropTypeOf(table.entry(index).mId);
    if (type == nullptr) {
        return nullptr;
    }
    if (type->mStorage == CPropType::STORAGE_DIRECT) {
        return table.slot(index);
    }
    if (type->mStorage == CPropType::STORAGE_POINTER) {
        return PropLoadPointer(table.slot(index));
    }
    return nullptr;
}

void* ptable::get_value(uint32_t index) {
    return const_cast<void*>(PtableValueOf(*this, index));
}

const void* ptable::get_value(uint32_t index) const {
    return PtableValueOf(*this, index);
}

uint32_t ptable::insert(uint32_t position, CPropDef id, const void* source) {
    ++mStructureCounter;
    void* created = ptable_raw::insert(position, &id, 1);
    if (created == nullptr) {
        return INVALID_PROPERTY;
    }
    const CPropType* type = PropTypeOf(id.mId);
    if (PtableStores(type)) {
        if (source != nullptr) {
            type->CreateCopy(created, source);
        } else {
            type->Create(created);
        }
    }
    return position;
}

uint32_t ptable::insert(uint32_t position, const CPropDef* ids, uint32_t n) {
    ++mStructureCounter;
    if (n == 0) {
        return position;
    }
    if (ptable_raw::insert(position, ids, n) == nullptr) {
        return INVALID_PROPERTY;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const CPropType* type = PropTypeOf(ids[k].mId);
        if (PtableStores(type)) {
            type->Create(slot(position + k));
        }
    }
    return position;
}

uint32_t ptable::insert_copy(uint32_t position, const ptable& source, uint32_t index) {
    if (index >= source.mCount) {
        return INVALID_PROPERTY;
    }
    const CPropDef id(source.entry(index).mId);
    ++mStructureCounter;
    // An insertion into this table moves its slots: the source index of a
    // self-copy shifts when it lies at or after the position.
    const bool self = &source == this;
    if (ptable_raw::insert(position, &id, 1) == nullptr) {
        return INVALID_PROPERTY;
    }
    const uint32_t from = (self && index >= position) ? index + 1 : index;
    const CPropType* type = PropTypeOf(id.mId);
    if (PtableStores(type)) {
        type->CreateCopy(slot(position), source.slot(from));
    }
    return position;
}

void ptable::remove(uint32_t first, uint32_t end) {
    ++mStructureCounter;
    if (end > mCount) {
        end = mCount;
    }
    if (first >= end) {
        return;
    }
    for (uint32_t i = first; i < end; ++i) {
        const CPropType* type = get_type(i);
        if (PtableStores(type)) {
            type->Destroy(slot(i));
        }
    }
    ptable_raw::remove(first, end);
}

void ptable::reset_values() {
    for (uint32_t i = 0; i < mCount; ++i) {
        const CPropType* type = PropTypeOf(entry(i).mId);
        if (!PtableStores(type)) continue;
        void* target = slot(i);
        type->Destroy(target);
        std::memset(target, 0, type->GetSlotSize());
        type->Create(target);
    }
}

// The value of a bytewise type copied as a zeroed slot and CreateCopy leave
// it: the value's bytes, the slot's rounding bytes zero.
static inline void PtableCopyBytewise(const CPropType& type, void* target, const void* source) {
    const uint32_t bytes = type.GetSlotSize();
    const uint32_t size = type.mSize;
    if (size == 4u && bytes == 4u) {
        std::memcpy(target, source, 4u);
    } else if (size == 8u && bytes == 8u) {
        std::memcpy(target, source, 8u);
    } else {
        std::memset(target, 0, bytes);
        std::memcpy(target, source, size < bytes ? size : bytes);
    }
}

// True when both tables hold the same ids in the same order: their entries
// and slots then lie at the same offsets.
static bool PtableSameLayout(const ptable& a, const ptable& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (uint32_t i = 0; i < a.size(); ++i) {
        if (a.entry(i).mId != b.entry(i).mId) {
            return false;
        }
    }
    return true;
}

void ptable::assign(const ptable& other) {
    if (&other == this) {
        return;
    }
    if (mCount != 0 && PtableSameLayout(*this, other)) {
        // Values are replaced in place, each slot as a removal and a fresh
        // copying insertion leave it (zeroed, copied, marked modified), and the
        // structure counter moves as far as they would move it.
        mStructureCounter += 2u + mCount;
        for (uint32_t i = 0; i < mCount; ++i) {
            const CPropType* type = PropTypeOf(entry(i).mId);
            void* target = slot(i);
            if (type != nullptr && type->mBytewise) {
                PtableCopyBytewise(*type, target, other.slot(i));
                entry(i).mModified = 1;
                continue;
            }
            if (PtableStores(type)) {
                type->Destroy(target);
            }
            std::memset(target, 0, type != nullptr ? type->GetSlotSize() : 0u);
            if (PtableStores(type)) {
                type->CreateCopy(target, other.slot(i));
            }
            entry(i).mModified = 1;
        }
        return;
    }
    ++mStructureCounter;
    if (mCount != 0) {
        remove(0, mCount);
    }
    if (other.mCount == 0) {
        return;
    }
    reserve(8u * other.mCount + other.mValueBytes);
    // All entries in one raw insertion, laid out as appending them one by one
    // would; one by one when the id list needs memory that cannot be had.
    constexpr uint32_t kStackIds = 32;
    CPropDef stackIds[kStackIds];
    CPropDef* ids = stackIds;
    if (other.mCount > kStackIds) {
        ids = static_cast<CPropDef*>(
            krt::mem::Alloc(other.mCount * uint32_t(sizeof(CPropDef)), krt::mem::POOL_DEFAULT));
    }
    if (ids != nullptr) {
        for (uint32_t i = 0; i < other.mCount; ++i) ids[i] = CPropDef(other.entry(i).mId);
    }
    const bool inserted = ids != nullptr && ptable_raw::insert(0, ids, other.mCount) != nullptr;
    if (ids != stackIds) krt::mem::Free(ids);
    if (!inserted) {
        for (uint32_t i = 0; i < other.mCount; ++i) {
            insert_copy(mCount, other, i);
        }
        return;
    }
    mStructureCounter += other.mCount;  // one per entry, as insert_copy counts
    for (uint32_t i = 0; i < other.mCount; ++i) {
        const CPropType* type = PropTypeOf(entry(i).mId);
        if (PtableStores(type)) {
            type->CreateCopy(slot(i), other.slot(i));
        }
    }
}

}  // namespace vdl

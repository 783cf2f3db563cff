// Property table with typed values: constructs, copies and destroys values
// through each id's CPropType (read from the registry CPropDef::mHolder).
#pragma once

#include <cstdint>

#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/ptable_raw.h"

namespace vdl {

class ptable : public ptable_raw {
public:
    constexpr ptable() : ptable_raw(), mStructureCounter(0), mValueCounter(0) {}
    // Destroys every value and frees the block.
    ~ptable();

    // Inserts one entry and copy-constructs its value from `source` (for a
    // pointer-kind id: the address of the pointer). Returns the position, or
    // INVALID_PROPERTY when nothing was inserted.
    uint32_t insert(uint32_t position, CPropDef id, const void* source);
    // Inserts n entries with default values. Returns the position, or
    // INVALID_PROPERTY when nothing was inserted (n > 0).
    uint32_t insert(uint32_t position, const CPropDef* ids, uint32_t n);
    // Inserts one entry copied from entry `index` of `source`, which may be
    // this table. Returns the position or INVALID_PROPERTY.
    uint32_t insert_copy(uint32_t position, const ptable& source, uint32_t index);
    // Destroys the values of [first, end) and removes the entries.
    void remove(uint32_t first, uint32_t end);
    // Replaces the contents by copies of the other's entries (flags not copied).
    void assign(const ptable& other);
    // Destroys every value and constructs its default anew, entries, flags and
    // counters kept: the table then holds nothing its values referred to.
    void reset_values();

    // Type of an entry; null when its id has no type.
    const CPropType* get_type(uint32_t index) const { return index < mCount ? PropTypeOf(entry(index).mId) : nullptr; }
    // The value of an entry: its slot for direct values, the object the slot
    // points to for pointer values (null when the pointer is null), null for
    // entries that store nothing.
    void* get_value(uint32_t index);
    const void* get_value(uint32_t index) const;

    uint32_t mStructureCounter;  // + 1 per insertion, removal and assignment
    uint32_t mValueCounter;      // + 1 by users after changing values in place
};

}  // namespace vdl

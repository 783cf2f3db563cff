// View on a run of entries of the table a CPropTable handle holds. The range
// follows whatever table that handle holds (the handle must outlive the
// range); it keeps a reference on the record it was made on. Bounds are
// clamped to the table's current count at every use; an end of 0xFFFFFFFF
// stands for the end of the table.
#pragma once

#include <cstdint>

#include "krt/ptable/CPropTable.h"

namespace vdl {

class CPropRange {
public:
    using TName = CPropTableConst::TName;
    static constexpr uint32_t INVALID_PROPERTY = CPropTableConst::INVALID_PROPERTY;
    static constexpr uint32_t kToEnd = 0xFFFFFFFF;

    // [first, end of table).
    CPropRange(CPropTable& table, uint32_t first);
    // [first, first + length).
    CPropRange(CPropTable& table, uint32_t first, uint32_t length);
    // On the range's handle, from the range's first + offset to the end of the table.
    CPropRange(const CPropRange& range, uint32_t offset);
    CPropRange(const CPropRange& range, uint32_t offset, uint32_t length);
    CPropRange(const CPropRange& other) = default;
    CPropRange& operator=(const CPropRange&) = delete;
    ~CPropRange() = default;

    uint32_t GetBegin() const;
    uint32_t GetEnd() const;
    uint32_t GetSize() const { return GetEnd() - GetBegin(); }
    CPropTable& GetTable() const { return *mTable; }

    bool IsModified() const;
    void SetModified();
    void ClearModified();
    // Whether any flag in the range was set; clears them all.
    bool UpdateModified();

    // Searches entries begin + start .. end; returns the distance of the found
    // entry from begin + start, or INVALID_PROPERTY.
    uint32_t FindNext(CPropDef id, uint32_t start) const;
    uint32_t FindNext(const TName& name, const CPropType* type, uint32_t start) const;

    // Inserts a property at the range's end (making the handle's table when it
    // has none) and extends the range over it: a bounded range grows by one,
    // an open one covers the new last entry. For a pointer-kind definition
    // `source` is the address of the pointer; null gives the default value.
    // Returns the entry's index, or INVALID_PROPERTY.
    uint32_t Add(CPropDef id, const void* source);
    // A property holding a copy of `value`.
    template <class T>
    uint32_t AddValue(const TName& name, const T& value) {
        return Add(PropDefOf<T>(name), &value);
    }
    // A property bound to `variable`, which must outlive the table's entry.
    template <class T>
    uint32_t AddBound(const TName& name, T* variable) {
        return Add(PropPointerDefOf<T>(name), &variable);
    }

    // Replaces the whole table of this range's handle by copies of all entries
    // of the other's table (bounds play no part). Nothing when it has no table.
    void Assign(const CPropRange& other);
    void Assign(const CPropTableConst& other);

private:
    void SetFlags(uint16_t value);

    CPropTable* mTable;
    uint32_t mFirst;
    uint32_t mEnd;
    CPropTableConst mHeld;  // the reference taken on construction
};

}  // namespace vdl

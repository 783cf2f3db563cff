/*
 * Presents a run of entries in a CPropTable as a half-open index range that can be searched,
 * flagged and extended. GetBegin and GetEnd clamp the stored bounds to the table's current size on
 * each call, so a table that shrinks also shortens the range. An end of kToEnd stays open and
 * follows the table as it grows.
 */
#include "krt/ptable/CPropRange.h"

namespace vdl {

static uint32_t PropRangeMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// first + length, saturating at "to the end".
static uint32_t PropRangeEnd(uint32_t first, uint32_t length) {
    // Comparing against kToEnd - first avoids wrapping in the sum: first 5 with length 3 gives 8,
    // while first 5 with length kToEnd gives kToEnd.
    return length > CPropRange::kToEnd - first ? CPropRange::kToEnd : first + length;
}

CPropRange::CPropRange(CPropTable& table, uint32_t first)
    : mTable(&table), mFirst(0), mEnd(0), mHeld(table) {
    if (table.HasTable()) {
        mFirst = PropRangeMin(first, table.GetSize());
        mEnd = kToEnd;
    }
}

CPropRange::CPropRange(CPropTable& table, uint32_t first, uint32_t length)
    : mTable(&table), mFirst(0), mEnd(0), mHeld(table) {
    if (table.HasTable()) {
        mFirst = PropRangeMin(first, table.GetSize());
        mEnd = PropRangeEnd(mFirst, length);
    }
}

// The offset counts from the parent's start, and the parent's end is not applied: a parent over 2
// to 4 with offset 3 starts at 5 if the table has that many entries.
CPropRange::CPropRange(const CPropRange& range, uint32_t offset)
    : mTable(range.mTable), mFirst(0), mEnd(0), mHeld(*range.mTable) {
    if (mTable->HasTable()) {
        mFirst = PropRangeMin(PropRangeEnd(range.mFirst, offset), mTable->GetSize());
        mEnd = kToEnd;
    }
}

CPropRange::CPropRange(const CPropRange& range, uint32_t offset, uint32_t length)
    : mTable(range.mTable), mFirst(0), mEnd(0), mHeld(*range.mTable) {
    if (mTable->HasTable()) {
        mFirst = PropRangeMin(PropRangeEnd(range.mFirst, offset), mTable->GetSize());
        mEnd = PropRangeEnd(mFirst, length);
    }
}

uint32_t CPropRange::GetBegin() const { return PropRangeMin(mFirst, mTable->GetSize()); }

uint32_t CPropRange::GetEnd() const {
    const uint32_t end = PropRangeMin(mEnd, mTable->GetSize());
    const uint32_t begin = GetBegin();
    // Keeps begin <= end, so a stored start beyond the stored end reads as an empty range.
    return end < begin ? begin : end;
}

bool CPropRange::IsModified() const {
    for (uint32_t i = GetBegin(), end = GetEnd(); i < end; ++i) {
        if (mTable->IsModified(i)) {
            return true;
        }
    }
    return false;
}

void CPropRange::SetFlags(uint16_t value) {
    for (uint32_t i = GetBegin(), end = GetEnd(); i < end; ++i) {
        mTable->SetModified(i, value != 0);
    }
}

void CPropRange::SetModified() { SetFlags(1); }

void CPropRange::ClearModified() { SetFlags(0); }

bool CPropRange::UpdateModified() {
    const bool modified = IsModified();
    ClearModified();
    return modified;
}

// The result counts from the search start, not from the table's first entry: with begin 2 and
// start 1, a match at index 5 returns 2.
uint32_t CPropRange::FindNext(CPropDef id, uint32_t start) const {
    const uint32_t from = PropRangeEnd(GetBegin(), start);
    for (uint32_t i = from, end = GetEnd(); i < end; ++i) {
        if (mTable->GetDef(i) == id) {
            return i - from;
        }
    }
    return INVALID_PROPERTY;
}

uint32_t CPropRange::FindNext(const TName& name, const CPropType* type, uint32_t start) const {
    const uint32_t from = PropRangeEnd(GetBegin(), start);
    const uint32_t found = mTable->FindFrom(name, type, from);
    // FindFrom searches to the end of the table, so a match at or past this range's end is
    // rejected here.
    return found != INVALID_PROPERTY && found < GetEnd() ? found - from : INVALID_PROPERTY;
}

uint32_t CPropRange::Add(CPropDef id, const void* source) {
    if (!id.IsValid()) {
        return INVALID_PROPERTY;
    }
    const bool hadTable = mTable->HasTable();
    if (!mTable->EnsureTable()) {
        return INVALID_PROPERTY;
    }
    if (!hadTable) {
        // The record did not exist until now, so the reference is taken again to cover it.
        mHeld = *mTable;
    }
    const uint32_t position = PropRangeMin(mEnd, mTable->GetSize());
    const uint32_t index = mTable->Insert(position, id, source);
    // A bounded range grows to take in the new entry: over 2 to 4 in a table of six, the insertion
    // lands at 4 and mEnd becomes 5. An open range needs no change.
    if (index != INVALID_PROPERTY && mEnd != kToEnd) {
        mEnd = index + 1;
    }
    return index;
}

void CPropRange::Assign(const CPropRange& other) {
    Assign(static_cast<const CPropTableConst&>(*other.mTable));
}

void CPropRange::Assign(const CPropTableConst& other) { mTable->Assign(other); }

}  // namespace vdl

/*
 * Implements reference-counted handles to a property table. Copying a CPropTableConst shares one
 * TPointerRef record, and CPropTable edits that record in place, so a change shows through every
 * handle that shares it; Clone gives separate storage. The record is created on the first write
 * through EnsureTable and destroyed when Release drops the last reference. Value construction and
 * destruction are left to ptable.
 */
#include "krt/ptable/CPropTable.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/libc/libc.h"

namespace vdl {

CPropTableConst::CPropTableConst(TPointerRef* record) : mPtr(record) { AddRef(mPtr); }

CPropTableConst::CPropTableConst(const CPropTableConst& other) : mPtr(other.mPtr) { AddRef(mPtr); }

CPropTableConst& CPropTableConst::operator=(const CPropTableConst& other) {
    if (other.mPtr != mPtr) {
        // The new record is referenced before the old one is released, and the old pointer is kept
        // in a local because Release nulls the variable it is given.
        TPointerRef* previous = mPtr;
        mPtr = other.mPtr;
        AddRef(mPtr);
        Release(previous);
    }
    return *this;
}

CPropTableConst::~CPropTableConst() { Release(mPtr); }

void CPropTableConst::Release(TPointerRef*& record) {
    if (record != nullptr && --record->mRefCount == 0) {
        ReleasePtr(record);
    }
    record = nullptr;
}

bool CPropTableConst::Create(TPointerRef*& record) {
    void* memory = krt::mem::Alloc(static_cast<uint32_t>(sizeof(TPointerRef)), krt::mem::POOL_DEFAULT);
    if (memory == nullptr) {
        record = nullptr;
        return false;
    }
    TPointerRef* created = ::new (memory) TPointerRef();
    // This first reference belongs to the pointer passed in, so callers of Create do not call
    // AddRef.
    created->mRefCount = 1;
    record = created;
    return true;
}

void CPropTableConst::ReleasePtr(TPointerRef*& record) {
    if (record == nullptr) {
        return;
    }
    // Removing the entries runs each stored value's Destroy. The explicit destructor and Free then
    // pair with the Alloc and placement new in Create.
    record->mTable.remove(0, record->mTable.size());
    record->mTable.compact_memory();
    record->~TPointerRef();
    krt::mem::Free(record);
    record = nullptr;
}

uint32_t CPropTableConst::Find(CPropDef id) const {
    const uint32_t count = GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        if (mPtr->mTable.entry(i).mId == id.mId) {
            return i;
        }
    }
    return INVALID_PROPERTY;
}

uint32_t CPropTableConst::FindNext(CPropDef id, uint32_t index) const {
    const uint32_t count = GetSize();
    // Testing index as well stops a wrapped start: index 0xFFFFFFFF makes index + 1 zero, which
    // would otherwise restart the search at the first entry.
    for (uint32_t i = index + 1; index < count && i < count; ++i) {
        if (mPtr->mTable.entry(i).mId == id.mId) {
            return i;
        }
    }
    return INVALID_PROPERTY;
}

// Names match when they share the same string item, and types match through SameValueType, not by
// descriptor address as in CPropHolder::FindByName. Entries with different ids can therefore
// satisfy one search. A null type or an absent registry finds nothing.
static uint32_t PropTableFindByName(const ptable& table, uint32_t from,
                                    const CPropTableConst::TName& name, const CPropType* type) {
    const CPropHolder* holder = CPropDef::mHolder;
    if (holder == nullptr || type == nullptr) {
        return CPropTableConst::INVALID_PROPERTY;
    }
    for (uint32_t i = from; i < table.size(); ++i) {
        const uint16_t id = table.entry(i).mId;
        if (holder->GetName(id).GetItem() == name.GetItem() &&
            type->SameValueType(holder->GetType(id))) {
            return i;
        }
    }
    return CPropTableConst::INVALID_PROPERTY;
}

uint32_t CPropTableConst::Find(const TName& name, const CPropType* type) const {
    return FindFrom(name, type, 0);
}

uint32_t CPropTableConst::FindFrom(const TName& name, const CPropType* type, uint32_t from) const {
    return mPtr != nullptr ? PropTableFindByName(mPtr->mTable, from, name, type) : INVALID_PROPERTY;
}

uint32_t CPropTableConst::FindNext(const TName& name, const CPropType* type, uint32_t index) const {
    // Rejecting an index at or past the size also keeps index + 1 from wrapping.
    if (mPtr == nullptr || index >= mPtr->mTable.size()) {
        return INVALID_PROPERTY;
    }
    return PropTableFindByName(mPtr->mTable, index + 1, name, type);
}

CPropTable CPropTableConst::Clone() const {
    CPropTable copy;
    if (mPtr != nullptr) {
        copy.Assign(*this);
    }
    return copy;
}

// An index out of range returns null quietly, while a type mismatch also sends a notification.
// Only direct and pointer storage are accepted, since the other kinds hold no value.
const CPropType* CPropTableConst::CheckedType(uint32_t index, dtl::TTypeId typeId) const {
    if (index >= GetSize()) {
        return nullptr;
    }
    const CPropType* type = mPtr->mTable.get_type(index);
    if (type == nullptr || type->mTypeId != typeId ||
        (type->mStorage != CPropType::STORAGE_DIRECT && type->mStorage != CPropType::STORAGE_POINTER)) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "property value accessed with another type");
        return nullptr;
    }
    return type;
}

bool CPropTable::EnsureTable() { return mPtr != nullptr || Create(mPtr); }

// Replaces the contents of the shared record, not the handle's pointer, so other handles on it see
// the new values. A source without a record returns before anything changes.
void CPropTable::Assign(const CPropTableConst& other) {
    TPointerRef* source = other.GetPointerRef();
    if (source == nullptr || source == mPtr || !EnsureTable()) {
        return;
    }
    mPtr->mTable.assign(source->mTable);
}

void CPropTable::Append(const CPropTableConst& other) {
    TPointerRef* source = other.GetPointerRef();
    if (source == nullptr || !EnsureTable()) {
        return;
    }
    ptable& table = mPtr->mTable;
    // Fixed before the loop because a self-append grows the source too; looping on the live size
    // would never finish.
    const uint32_t count = source->mTable.size();
    // Asks for all the room once, before the copies. Two entries with 16 value bytes plus three
    // with 24 request 8 * 5 + 40 = 80.
    table.reserve(8u * (table.size() + count) + table.get_value_bytes() +
                  source->mTable.get_value_bytes());
    // A self-append reads the entries below the original count, which appending
    // at the end never moves in index.
    for (uint32_t i = 0; i < count; ++i) {
        table.insert_copy(table.size(), source->mTable, i);
    }
}

// Adds only ids that are not yet present and leaves existing values alone: A, B joined with B, C
// gives A, B, C with the old B. An empty target takes the whole source through Assign instead.
void CPropTable::Union(const CPropTableConst& other) {
    TPointerRef* source = other.GetPointerRef();
    if (source == nullptr || !EnsureTable()) {
        return;
    }
    ptable& table = mPtr->mTable;
    if (table.size() == 0) {
        Assign(other);
        return;
    }
    if (source == mPtr) {
        return;  // every id is already present
    }
    const uint32_t count = source->mTable.size();
    table.reserve(8u * (table.size() + count) + table.get_value_bytes() +
                  source->mTable.get_value_bytes());
    for (uint32_t i = 0; i < count; ++i) {
        // The search also covers entries added by earlier passes, so an id repeated in the source
        // is added once.
        if (Find(CPropDef(source->mTable.entry(i).mId)) == INVALID_PROPERTY) {
            table.insert_copy(table.size(), source->mTable, i);
        }
    }
}

bool CPropTable::IsAnyModified() const {
    const uint32_t count = GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        if (mPtr->mTable.entry(i).mModified != 0) {
            return true;
        }
    }
    return false;
}

void CPropTable::ClearAllModified() {
    const uint32_t count = GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        mPtr->mTable.entry(i).mModified = 0;
    }
}

uint32_t CPropTable::Insert(uint32_t position, CPropDef id, const void* source) {
    if (!EnsureTable()) {
        return INVALID_PROPERTY;
    }
    // A null source makes ptable::insert create the type's default value instead of copying one.
    return mPtr->mTable.insert(position, id, source);
}

// Chooses the expected type id by storage kind: direct storage is compared with the value's own
// type, pointer storage with the type pointed to. An id with no type never fits.
bool CPropTable::Fits(CPropDef id, dtl::TTypeId direct, dtl::TTypeId pointee) {
    const CPropType* type = PropTypeOf(id.mId);
    const bool fits = type != nullptr &&
                      ((type->mStorage == CPropType::STORAGE_DIRECT && type->mTypeId == direct) ||
                       (type->mStorage == CPropType::STORAGE_POINTER && type->mTypeId == pointee));
    if (!fits) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "property %u added with a value of another type", id.mId);
    }
    return fits;
}

void CPropTable::Remove(uint32_t first, uint32_t end) {
    if (mPtr != nullptr) {
        // ptable::remove clamps end to the entry count and ignores an empty span, so a large end
        // removes everything from first onward.
        mPtr->mTable.remove(first, end);
    }
}

char* PropToStr(char* buffer, int size, const CPropTable& value) {
    if (buffer != nullptr && size > 0) {
        // The text is the number of entries, not their contents.
        sal::SPrintf(buffer, size, "%u", value.GetSize());
    }
    return buffer;
}

}  // namespace vdl

// Handles to a reference-counted shared property table. Copying a handle
// shares the table: every handle on a record sees changes made through any of
// them; only Clone makes an independent copy. A handle may have no table yet.
#pragma once

#include <cstdint>
#include <type_traits>

#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropType.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/ptable.h"
#include "krt/strings/HashString.h"

namespace vdl {

class CPropTable;

class CPropTableConst {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    static constexpr uint32_t INVALID_PROPERTY = 0xFFFFFFFF;

    // The shared record (pool 2).
    struct TPointerRef {
        ptable mTable;
        uint32_t mRefCount;
    };

    constexpr CPropTableConst() : mPtr(nullptr) {}
    // Shares `record` (null allowed).
    explicit CPropTableConst(TPointerRef* record);
    CPropTableConst(const CPropTableConst& other);
    CPropTableConst& operator=(const CPropTableConst& other);
    ~CPropTableConst();

    // Stores a new record (empty table, count 1) in `record`; false when no
    // memory could be had (`record` then stays null).
    static bool Create(TPointerRef*& record);
    // Destroys the values, frees the block and the record, nulls `record`. For
    // a record whose count reached 0.
    static void ReleasePtr(TPointerRef*& record);

    // Index of the first entry with the id, or INVALID_PROPERTY.
    uint32_t Find(CPropDef id) const;
    // Same, after `index`.
    uint32_t FindNext(CPropDef id, uint32_t index) const;
    // First entry whose name is `name` and whose type has the value type of
    // `type` (either storage variant matches), or INVALID_PROPERTY.
    uint32_t Find(const TName& name, const CPropType* type) const;
    uint32_t FindNext(const TName& name, const CPropType* type, uint32_t index) const;
    // Same, from entry `from` itself on.
    uint32_t FindFrom(const TName& name, const CPropType* type, uint32_t from) const;

    // Independent copy of every entry; no table clones to no table.
    CPropTable Clone() const;

    bool HasTable() const { return mPtr != nullptr; }
    uint32_t GetSize() const { return mPtr != nullptr ? mPtr->mTable.size() : 0u; }
    uint32_t GetRefCount() const { return mPtr != nullptr ? mPtr->mRefCount : 0u; }
    TPointerRef* GetPointerRef() const { return mPtr; }
    const ptable* GetTable() const { return mPtr != nullptr ? &mPtr->mTable : nullptr; }

    // Entry accessors; `index` must be below GetSize().
    CPropDef GetDef(uint32_t index) const { return CPropDef(mPtr->mTable.entry(index).mId); }
    const CPropType* GetType(uint32_t index) const { return mPtr->mTable.get_type(index); }
    bool IsModified(uint32_t index) const { return mPtr->mTable.entry(index).mModified != 0; }
    // The entry's value (resolved through pointer slots); null when none.
    const void* GetValuePtr(uint32_t index) const {
        return index < GetSize() ? mPtr->mTable.get_value(index) : nullptr;
    }

    // Copy of a value of type T (either storage variant). T() when the index is
    // out of range, the entry's value type is not T (reported) or a pointer
    // entry holds null.
    template <class T>
    T GetValue(uint32_t index) const {
        const CPropType* type = CheckedType(index, &dtl::impl::TypeIdAnchor<T>::sByte);
        if (type == nullptr) {
            return T();
        }
        if (type->mStorage == CPropType::STORAGE_DIRECT) {
            return PropValueOps<T>::Load(mPtr->mTable.slot(index));
        }
        const void* value = PropLoadPointer(mPtr->mTable.slot(index));
        return value != nullptr ? T(*static_cast<const T*>(value)) : T();
    }

protected:
    // The entry's type when the index is valid and the value type matches; null
    // (and a report for a type mismatch) otherwise.
    const CPropType* CheckedType(uint32_t index, dtl::TTypeId typeId) const;
    static void AddRef(TPointerRef* record) {
        if (record != nullptr) {
            ++record->mRefCount;
        }
    }
    static void Release(TPointerRef*& record);

    TPointerRef* mPtr;
};

class CPropTable : public CPropTableConst {
public:
    constexpr CPropTable() : CPropTableConst() {}
    explicit CPropTable(TPointerRef* record) : CPropTableConst(record) {}
    CPropTable(const CPropTable& other) : CPropTableConst(other) {}
    CPropTable& operator=(const CPropTable& other) {
        CPropTableConst::operator=(other);
        return *this;
    }
    CPropTable& operator=(const CPropTableConst& other) {
        CPropTableConst::operator=(other);
        return *this;
    }

    // Gives the handle a record when it has none; false when no memory could be had.
    bool EnsureTable();

    // Replaces this record's contents by copies of the other's entries (creating
    // a record when needed). Nothing when the other has no table or shares this record.
    void Assign(const CPropTableConst& other);
    // Appends a copy of every entry the other had when the call began.
    void Append(const CPropTableConst& other);
    // Appends copies of the other's entries whose ids are not in this table
    // (looked up as it grows). An empty table takes an Assign.
    void Union(const CPropTableConst& other);
    bool IsAnyModified() const;
    void ClearAllModified();

    // Inserts one entry (creating a record when needed) copied from `source`
    // (a pointer entry: the address of the pointer; null: the default value).
    // Returns the position or INVALID_PROPERTY.
    uint32_t Insert(uint32_t position, CPropDef id, const void* source);
    // Appends an entry holding `value`; for a pointer-kind id pass the pointer.
    // INVALID_PROPERTY (reported) when `value` does not fit the id's type.
    template <class T>
    uint32_t Add(CPropDef id, const T& value) {
        using TPointee = typename std::remove_cv<typename std::remove_pointer<T>::type>::type;
        const dtl::TTypeId direct = &dtl::impl::TypeIdAnchor<T>::sByte;
        const dtl::TTypeId pointee =
            std::is_pointer<T>::value ? &dtl::impl::TypeIdAnchor<TPointee>::sByte : nullptr;
        if (!Fits(id, direct, pointee)) {
            return INVALID_PROPERTY;
        }
        return Insert(GetSize(), id, &value);
    }
    // Removes entries [first, end), destroying their values.
    void Remove(uint32_t first, uint32_t end);

    // Assigns a value of type T to an entry (through the pointer for pointer
    // entries) and flags it modified. False when the index is out of range, the
    // value type is not T (reported) or a pointer entry holds null.
    template <class T>
    bool SetValue(uint32_t index, const T& value) {
        const CPropType* type = CheckedType(index, &dtl::impl::TypeIdAnchor<T>::sByte);
        if (type == nullptr) {
            return false;
        }
        void* target = mPtr->mTable.get_value(index);
        if (target == nullptr) {
            return false;
        }
        if (type->mStorage == CPropType::STORAGE_DIRECT) {
            PropValueOps<T>::Assign(target, &value);
        } else {
            *static_cast<T*>(target) = value;
        }
        mPtr->mTable.entry(index).mModified = 1;
        return true;
    }
    void SetModified(uint32_t index, bool modified) {
        if (index < GetSize()) {
            mPtr->mTable.entry(index).mModified = modified ? 1 : 0;
        }
    }
    ptable* GetTable() { return mPtr != nullptr ? &mPtr->mTable : nullptr; }

private:
    // True when the id's type stores values of type `direct` directly or
    // pointers to `pointee`; reports otherwise.
    static bool Fits(CPropDef id, dtl::TTypeId direct, dtl::TTypeId pointee);
};

// Text form of a table value: its entry count.
char* PropToStr(char* buffer, int size, const CPropTable& value);

}  // namespace vdl

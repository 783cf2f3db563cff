// Editable resource: a tree of typed cells that can be built and changed in
// memory, with the content model of a binary resource. Cells live in one table
// and are addressed by index (0 is the root); containers hold child indices;
// strings and numeric vectors live in two shared pools; every binary array
// owns a byte vector; identifiers, file ids and function handles are indices
// into the resource's context. Cells are never removed one by one: a cell no
// container holds is "detached" and stays in storage until Clear. Storage only
// grows. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "res/CResContext.h"
#include "res/EditResRef.h"

namespace vdl {
namespace res {

class CRes;
class CResLock;
class CUnmanagedRes;

// Text handed to string cells: `mLength` bytes at `mText` (zeros when null).
struct StrData;

namespace __impl {

// One cell. For each type the meaning of the four words is that of the
// binary cell: see EditRes.cpp.
struct TEditCell {
    EType mType;
    uint32_t mCount;
    uint32_t mAux;
    uint32_t mValue;
    dtl::svector<uint32_t> mChildren;

    bool AddCell(uint32_t cell);
    bool InsertCell(uint32_t position, uint32_t cell);
    bool AddPair(uint32_t key, uint32_t value);
    bool InsertPair(uint32_t pair, uint32_t key, uint32_t value);
    bool RemoveCell(uint32_t cell);
    bool RemovePair(uint32_t key);
    bool RemoveAll();
    bool Remove(uint32_t position);
    uint32_t Find(uint32_t cell) const;
    uint32_t Value(uint32_t i) const;
    uint32_t Key(uint32_t i) const;
    uint32_t At(uint32_t i) const;

    bool IsPlainDict() const { return mType == eDict && mAux == 0; }
    bool IsPlainArray() const { return mType == eArray && mAux == 0; }
    bool IsBinArray() const { return mType == eArray && mAux != 0; }
};

}  // namespace __impl

class EditRes {
public:
    using TEditCell = __impl::TEditCell;
    using TBlob = dtl::svector<unsigned char>;

    // Root: an empty dictionary.
    EditRes();
    explicit EditRes(Dict);
    explicit EditRes(Array);
    explicit EditRes(const BinArray& value);
    // Root: a deep copy of the designated subtree.
    explicit EditRes(const EditResRef& source);
    // Root: the converted node (no cell at all when it is not a container).
    explicit EditRes(const CResLock& lock);
    explicit EditRes(const CRes& res);
    explicit EditRes(const CUnmanagedRes& res);
    EditRes(const EditRes& other);
    EditRes& operator=(const EditRes& other);
    ~EditRes();

    // Destroys every cell and pool; afterwards not even a root exists.
    void Clear(bool release);
    // Storage equality: cells, detached list, context and pools.
    bool operator==(const EditRes& other) const;
    bool operator!=(const EditRes& other) const { return !(*this == other); }

    EditResRef GetRoot() { return EditResRef(this, 0); }
    EditResRef GetRoot() const { return EditResRef(const_cast<EditRes*>(this), 0); }
    operator EditResRef() { return GetRoot(); }

    // Creation: one new detached cell, returned as a handle.
    EditResRef Create(EType type);
    template <class T>
    EditResRef Create(const T& value);
    // Numeric vectors of n words (zeros when `data` is null).
    template <class T>
    EditResRef Create(const T* data, uint32_t n);

    // Changes of the target of `cell` (a reference with a path acts on what it
    // designates). False when refused; the cell is then unchanged.
    bool SetType(uint32_t cell, EType type);
    template <class T>
    bool SetPtr(uint32_t cell, const T* data, uint32_t n);
    template <class T>
    bool SetVal(uint32_t cell, const T& value);

    // Detached-list bookkeeping on the cell itself.
    bool AddRef(uint32_t cell);
    bool RemoveRef(uint32_t cell);
    bool Remove(uint32_t cell) const;
    bool Remove(const EditResRef& ref) const { return Remove(ref.GetCell()); }

    // Resolution of a reference cell. `ok` false when a step cannot be taken
    // or the references lead back to themselves; the result is then `cell`.
    uint32_t Resolve(uint32_t cell, bool further, bool* ok) const;
    TEditCell& GetCellRef(uint32_t cell, bool further) { return mCells[Resolve(cell, further, nullptr)]; }
    const TEditCell& GetCellRef(uint32_t cell, bool further) const {
        return mCells[Resolve(cell, further, nullptr)];
    }

    // Paths and deep copies.
    static EditResRef GetPath(const EditResRef& target, const EditResRef& base, EditRes& out);
    static EditResRef GetPath(const CResLock& target, const CResLock& base, EditRes& out);
    EditResRef CreateRef(const EditResRef& target);
    EditResRef _Create(const EditResRef& source, const EditResRef& base, EditResRef& copyRoot);
    EditResRef _Create(const CResLock& source, const CResLock& base, EditResRef& copyRoot);

    // Whole tree from the root, references not inlined.
    bool Binarize(CRes& res) const;

    // Read access for walkers, writers and tests.
    uint32_t GetCellCount() const { return mCells.size(); }
    TEditCell& Cell(uint32_t index) { return mCells[index]; }
    const TEditCell& Cell(uint32_t index) const { return mCells[index]; }
    const dtl::svector<uint32_t>& GetDetached() const { return mDetached; }
    const dtl::svector<TBlob>& GetBlobs() const { return mBlobs; }
    const dtl::svector<char>& GetChars() const { return mChars; }
    const dtl::svector<uint32_t>& GetWords() const { return mWords; }
    CResContext& GetContext() { return mContext; }
    const CResContext& GetContext() const { return mContext; }
    uint32_t GetRefCount() const { return mRefCount; }

    // Whether `cell` is in the detached list.
    bool IsDetached(uint32_t cell) const;

private:
    friend class EditResRef;

    uint32_t NewCell(EType type);
    bool DetachChildren(uint32_t target);
    void AppendChars(const char* text, uint32_t length);
    void AppendWords(const uint32_t* words, uint32_t n);
    bool SetVector(uint32_t cell, EType type, const uint32_t* words, uint32_t n);
    EditResRef CreateVector(EType type, const uint32_t* words, uint32_t n);
    bool SetValCopy(uint32_t cell, const EditResRef* edit, const CResLock* lock);
    uint32_t ResolveChain(uint32_t cell, bool further, uint32_t* stack, uint32_t depth, bool* ok) const;
    void __InitFromRes(const CResLock& lock);
    void DestroyAll(bool release);

    dtl::svector<TEditCell> mCells;
    dtl::svector<uint32_t> mDetached;
    dtl::svector<TBlob> mBlobs;
    dtl::svector<char> mChars;
    dtl::svector<uint32_t> mWords;
    CResContext mContext;
    uint32_t mRefCount;
};

struct StrData {
    const char* mText;
    uint32_t mLength;
};

template <>
EditResRef EditRes::Create<Dict>(const Dict&);
template <>
EditResRef EditRes::Create<Array>(const Array&);
template <>
EditResRef EditRes::Create<Ref>(const Ref&);
template <>
EditResRef EditRes::Create<unsigned int>(const unsigned int&);
template <>
EditResRef EditRes::Create<int>(const int&);
template <>
EditResRef EditRes::Create<float>(const float&);
template <>
EditResRef EditRes::Create<krt::HashString<krt::CHStrMgrNS>>(const krt::HashString<krt::CHStrMgrNS>&);
template <>
EditResRef EditRes::Create<resFileId>(const resFileId&);
template <>
EditResRef EditRes::Create<FnHnd>(const FnHnd&);
template <>
EditResRef EditRes::Create<StrData>(const StrData&);
template <>
EditResRef EditRes::Create<BinArray>(const BinArray&);
template <>
EditResRef EditRes::Create<EType>(const EType&);
template <>
EditResRef EditRes::Create<EditResRef>(const EditResRef&);
template <>
EditResRef EditRes::Create<CResLock>(const CResLock&);
template <>
EditResRef EditRes::Create<unsigned int>(const unsigned int*, uint32_t);
template <>
EditResRef EditRes::Create<int>(const int*, uint32_t);
template <>
EditResRef EditRes::Create<float>(const float*, uint32_t);

template <>
bool EditRes::SetPtr<unsigned int>(uint32_t, const unsigned int*, uint32_t);
template <>
bool EditRes::SetPtr<int>(uint32_t, const int*, uint32_t);
template <>
bool EditRes::SetPtr<float>(uint32_t, const float*, uint32_t);
template <>
bool EditRes::SetVal<StrData>(uint32_t, const StrData&);
template <>
bool EditRes::SetVal<BinArray>(uint32_t, const BinArray&);
template <>
bool EditRes::SetVal<EditResRef>(uint32_t, const EditResRef&);
template <>
bool EditRes::SetVal<CResLock>(uint32_t, const CResLock&);

// Handle setters: containers and function handles here, the rest forwarded.
template <>
bool EditResRef::SetVal<Array>(const Array&);
template <>
bool EditResRef::SetVal<Dict>(const Dict&);
template <>
bool EditResRef::SetVal<FnHnd>(const FnHnd&);
template <class T>
bool EditResRef::SetVal(const T& value) {
    return mRes != nullptr && mRes->SetVal<T>(mCell, value);
}

template <class T>
EditResRef::CAddResult EditResRef::Add(const T& value) {
    CAddResult result{false, EditResRef()};
    if (mRes == nullptr) return result;
    EditResRef cell = mRes->Create(value);
    if (!cell.IsNull() && Add(cell)) {
        result.mAdded = true;
        result.mRef = cell;
    } else if (!cell.IsNull()) {
        mRes->Remove(cell);
    }
    return result;
}

template <class K, class V>
EditResRef::CAddPairResult EditResRef::AddPair(const K& key, const V& value) {
    CAddPairResult result{false, EditResRef(), EditResRef()};
    if (mRes == nullptr) return result;
    EditResRef k = mRes->Create(key);
    EditResRef v = mRes->Create(value);
    if (!k.IsNull() && !v.IsNull() && AddPair(k, v, true)) {
        result.mAdded = true;
        result.mKey = k;
        result.mVal = v;
        return result;
    }
    if (!k.IsNull()) mRes->Remove(k);
    if (!v.IsNull()) mRes->Remove(v);
    return result;
}

template <class K>
EditResRef::CAddPairResult EditResRef::AddPair(const K& key, const EditResRef& value) {
    CAddPairResult result{false, EditResRef(), value};
    if (mRes == nullptr) return result;
    EditResRef k = mRes->Create(key);
    if (!k.IsNull() && AddPair(k, value, true)) {
        result.mAdded = true;
        result.mKey = k;
    } else if (!k.IsNull()) {
        mRes->Remove(k);
    }
    return result;
}

template <class K>
EditResRef::CAddPairResult EditResRef::InsertPair(uint32_t position, const K& key,
                                                  const EditResRef& value) {
    CAddPairResult result{false, EditResRef(), value};
    if (mRes == nullptr) return result;
    EditResRef k = mRes->Create(key);
    if (!k.IsNull() && InsertPair(position, k, value)) {
        result.mAdded = true;
        result.mKey = k;
    } else if (!k.IsNull()) {
        mRes->Remove(k);
    }
    return result;
}

}  // namespace res
}  // namespace vdl

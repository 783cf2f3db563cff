// Handle of one cell of an editable resource: the owning resource and the
// cell's index. Every change to the shape of an editable tree goes through a
// handle. Operations act on the handle's target: the cell itself, or, when the
// cell is a reference with a path, the cell that reference designates.
// Handles count themselves in their resource (EditRes::mRefCount); the
// resource must outlive them. Main thread only.
#pragma once

#include <cstdint>

#include "res/CResData.h"

namespace vdl {
namespace res {

class EditRes;
class CRes;
class CResLock;

// Container tags: select the kind of cell a creation or a SetVal makes.
struct Array {};
struct Dict {};
struct Ref {};

class EditResRef {
public:
    // Walk callbacks. Every callback returns false to stop the walk; the
    // defaults do nothing and return true.
    class IEnumerate {
    public:
        virtual ~IEnumerate() {}
        virtual bool OnOpen(const EditResRef&) { return true; }
        virtual bool OnDictOpen(const EditResRef&) { return true; }
        virtual bool OnDictClose(const EditResRef&) { return true; }
        virtual bool OnArrayOpen(const EditResRef&) { return true; }
        virtual bool OnArrayClose(const EditResRef&) { return true; }
        virtual bool OnRefOpen(const EditResRef&) { return true; }
        virtual bool OnRefClose(const EditResRef&) { return true; }
        virtual bool OnKey(const EditResRef&) { return true; }
        virtual bool OnVal(const EditResRef&) { return true; }
        virtual bool OnFnOpen(const EditResRef&) { return true; }
        virtual bool OnFnClose(const EditResRef&) { return true; }
        virtual bool OnClose() { return true; }
    };

    struct CAddResult;
    struct CAddPairResult;

    EditResRef() : mRes(nullptr), mCell(0) {}
    EditResRef(EditRes* res, uint32_t cell);
    EditResRef(const EditResRef& other);
    EditResRef& operator=(const EditResRef& other);
    ~EditResRef();

    EditRes* GetRes() const { return mRes; }
    uint32_t GetCell() const { return mCell; }
    bool IsNull() const { return mRes == nullptr; }

    // The target's index: the cell itself, or the cell a reference with a path
    // designates. False (index left as the cell) when that reference cannot be
    // resolved (a step that cannot be taken, or references that lead back to
    // themselves).
    bool Target(uint32_t& index) const;
    // Type of the target (eNull for a null handle or an unresolvable reference).
    EType GetType() const;

    // Structure (see each contract in EditResRef.cpp).
    bool Add(const EditResRef& child);
    bool Insert(uint32_t position, const EditResRef& child);
    bool Erase(const EditResRef& child);
    bool Clear();
    bool AddPair(const EditResRef& key, const EditResRef& value, bool unique);
    bool InsertPair(uint32_t position, const EditResRef& key, const EditResRef& value);
    bool ErasePair(const EditResRef& key);

    // Value of the first pair whose key equals `key`; null when none.
    EditResRef Find(const EditResRef& key) const;

    // Deep comparisons.
    bool operator==(const EditResRef& other) const;
    bool operator!=(const EditResRef& other) const { return !(*this == other); }
    bool operator==(const CResLock& lock) const;

    // Walks.
    bool Enumerate(IEnumerate& callback, bool childFirst) const;
    bool Enumerate_ParentFirst(IEnumerate& callback) const;
    bool Enumerate_ChildFirst(IEnumerate& callback) const;

    // Value setters of the target (EditRes::SetVal / SetPtr on this cell);
    // Array, Dict and FnHnd are handled here.
    template <class T>
    bool SetVal(const T& value);

    // Binarizes the subtree under this cell into `res` (the cell becomes the
    // root). False when the tree cannot be represented; `res` is then empty.
    bool Binarize(CRes& res, bool inlineRefs) const;

    // Templates: create cells in this handle's resource, then attach them.
    template <class T>
    CAddResult Add(const T& value);
    template <class K, class V>
    CAddPairResult AddPair(const K& key, const V& value);
    template <class K>
    CAddPairResult AddPair(const K& key, const EditResRef& value);
    template <class K>
    CAddPairResult InsertPair(uint32_t position, const K& key, const EditResRef& value);

private:
    bool AddOrInsert(const EditResRef& child, bool insert, uint32_t position);
    bool CellsEqual(uint32_t a, uint32_t b) const;
    bool EqualsLock(const CResLock& lock) const;
    bool Walk(IEnumerate& callback, bool childFirst) const;

    EditRes* mRes;
    uint32_t mCell;
};

struct EditResRef::CAddResult {
    bool mAdded;
    EditResRef mRef;
};

struct EditResRef::CAddPairResult {
    bool mAdded;
    EditResRef mKey;
    EditResRef mVal;
};

}  // namespace res
}  // namespace vdl

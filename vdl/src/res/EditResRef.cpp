/*
 * Works on a tree of cells through counted handles: a handle pairs a resource with a cell index,
 * while the cell itself stays in the resource's table. Structural edits and comparisons first
 * resolve a reference to the cell it leads to, whereas the walk looks at the handle's own cell. A
 * child is attached by its own index and must be detached and of the same resource; the parent's
 * child list changes first, the child's reference count after it. Dict lookup rests on content
 * comparison, so Find, AddPair and InsertPair agree on which keys are equal.
 */
#include "res/EditResRef.h"

#include <cstring>

#include "res/EditRes.h"
#include "res/EditResUtil.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

// Each handle on a resource counts once in mRefCount, and the destructor takes that count back. A
// handle without a resource counts nowhere.
EditResRef::EditResRef(EditRes* res, uint32_t cell) : mRes(res), mCell(cell) {
    if (mRes != nullptr) ++mRes->mRefCount;
}

EditResRef::EditResRef(const EditResRef& other) : mRes(other.mRes), mCell(other.mCell) {
    if (mRes != nullptr) ++mRes->mRefCount;
}

// Self-assignment leaves the count as it was, one down and one up again, because the decrement
// does nothing besides counting.
EditResRef& EditResRef::operator=(const EditResRef& other) {
    if (mRes != nullptr) --mRes->mRefCount;
    mRes = other.mRes;
    mCell = other.mCell;
    if (mRes != nullptr) ++mRes->mRefCount;
    return *this;
}

EditResRef::~EditResRef() {
    if (mRes != nullptr) --mRes->mRefCount;
}

// Puts the resolved cell into index. Without a resource it returns false and index holds the
// handle's own cell, so callers must test the result before indexing mCells.
bool EditResRef::Target(uint32_t& index) const {
    index = mCell;
    if (mRes == nullptr) return false;
    bool ok = true;
    index = mRes->Resolve(mCell, true, &ok);
    return ok;
}

// Reports the type at the end of a reference, not eRef, when the reference leads somewhere. A
// handle that cannot be resolved reads as eNull.
EType EditResRef::GetType() const {
    uint32_t t;
    if (!Target(t)) return eNull;
    return mRes->mCells[t].mType;
}

// ---- structure ---------------------------------------------------------------

bool EditResRef::AddOrInsert(const EditResRef& child, bool insert, uint32_t position) {
    uint32_t target;
    if (child.mRes == nullptr || child.mRes != mRes || !Target(target)) return false;
    TEditCell& t = mRes->mCells[target];
    bool accepted = false;
    if (t.IsPlainArray() || t.mType == eFnHnd) {
        accepted = true;
    } else if (t.mType == eRef && t.mCount == 0) {
        // The array becomes the reference's path.
        uint32_t c;
        // Only Add may give an empty reference its path, and the child must resolve to an array;
        // Insert is refused because a path has no position.
        accepted = child.Target(c) && mRes->mCells[c].mType == eArray && !insert;
    }
    // A child belongs to one parent at most, so an attached cell is refused, as is adding a
    // container to itself.
    if (!accepted || !mRes->IsDetached(child.mCell) || child.mCell == target) return false;
    TEditCell& cell = mRes->mCells[target];
    if (!(insert ? cell.InsertCell(position, child.mCell) : cell.AddCell(child.mCell))) return false;
    // Counted only once the parent's list holds the child, so a failed insertion leaves the count
    // untouched.
    mRes->AddRef(child.mCell);
    return true;
}

bool EditResRef::Add(const EditResRef& child) { return AddOrInsert(child, false, 0); }

bool EditResRef::Insert(uint32_t position, const EditResRef& child) {
    return AddOrInsert(child, true, position);
}

// Finds the child by cell index, not by content: an equal value in another cell does not match.
// The cell is unlinked first, then its reference dropped, and only then is it removed.
bool EditResRef::Erase(const EditResRef& child) {
    uint32_t target;
    if (child.mRes != mRes || mRes == nullptr || !Target(target)) return false;
    if (!mRes->mCells[target].RemoveCell(child.mCell)) return false;
    if (!mRes->RemoveRef(child.mCell)) return false;
    return mRes->Remove(child.mCell);
}

bool EditResRef::Clear() {
    uint32_t target;
    if (!Target(target)) return false;
    TEditCell& t = mRes->mCells[target];
    if (!(t.IsPlainDict() || t.IsPlainArray() || t.mType == eFnHnd)) return false;
    // A dict keeps keys and values alternately in mChildren, so running to size() releases both: 3
    // pairs are 6 cells. The list itself is emptied last, since the loop still reads it.
    for (uint32_t i = 0; i < mRes->mCells[target].mChildren.size(); ++i) {
        const uint32_t child = mRes->mCells[target].mChildren[i];
        if (!mRes->RemoveRef(child) || !mRes->Remove(child)) return false;
    }
    return mRes->mCells[target].RemoveAll();
}

// With unique set, a key whose content is already present is refused. Without it equal keys may
// pile up, and Find then returns the value of the first; it spares the linear scan when the caller
// knows the keys are distinct.
bool EditResRef::AddPair(const EditResRef& key, const EditResRef& value, bool unique) {
    if (mRes == nullptr || key.mRes != mRes || value.mRes != mRes) return false;
    uint32_t target;
    if (!Target(target)) return false;
    if (unique && mRes->mCells[target].IsPlainDict() && mRes->mCells[target].mCount != 0) {
        if (!Find(key).IsNull()) return false;
    }
    uint32_t k;
    if (!key.Target(k)) return false;
    // The type is judged on the resolved key, so a reference leading to a string is accepted, yet
    // it is the reference cell itself that gets stored.
    const EType keyType = mRes->mCells[k].mType;
    if (!(keyType == eUInt || keyType == eInt || keyType == eFloat || keyType == eString || keyType == eId ||
          keyType == eFile)) {
        return false;
    }
    if (!mRes->mCells[target].IsPlainDict()) return false;
    if (key.mCell == value.mCell || !mRes->IsDetached(key.mCell) || !mRes->IsDetached(value.mCell)) return false;
    if (key.mCell == target || value.mCell == target) return false;
    // Both cells are detached, so the key is no entry yet: append without the
    // cell's scan for an existing key entry.
    TEditCell& dict = mRes->mCells[target];
    // The first pair takes room for 255 cells, enough for 127 pairs, to avoid regrowing on early
    // additions. The result may be ignored because each push_back below is checked.
    if (dict.mChildren.capacity() == 0) dict.mChildren.reserve(255);
    const uint32_t pair[2] = {key.mCell, value.mCell};
    if (dict.mChildren.push_back(pair[0]) == nullptr) return false;
    if (dict.mChildren.push_back(pair[1]) == nullptr) {
        // Takes the key out again: mChildren must hold exactly two cells for each pair counted in
        // mCount, or every later 2 * i lookup would be out of step.
        dict.mChildren.erase(dict.mChildren.end() - 1);
        return false;
    }
    ++dict.mCount;
    mRes->AddRef(key.mCell);
    mRes->AddRef(value.mCell);
    return true;
}

// Unlike AddPair it has no switch for duplicates and always looks the key up first.
bool EditResRef::InsertPair(uint32_t position, const EditResRef& key, const EditResRef& value) {
    if (mRes == nullptr || key.mRes != mRes || value.mRes != mRes) return false;
    uint32_t target, k;
    if (!Target(target) || !key.Target(k)) return false;
    const EType keyType = mRes->mCells[k].mType;
    if (!(keyType == eUInt || keyType == eInt || keyType == eFloat || keyType == eString || keyType == eId ||
          keyType == eFile)) {
        return false;
    }
    if (!mRes->mCells[target].IsPlainDict()) return false;
    // A key equal to one already held is refused: keys stay unique.
    if (!Find(key).IsNull()) return false;
    if (key.mCell == value.mCell || !mRes->IsDetached(key.mCell) || !mRes->IsDetached(value.mCell)) return false;
    if (key.mCell == target || value.mCell == target) return false;
    // The position counts pairs, not cells, and the end is allowed: a dict of 3 pairs accepts 0 to
    // 3.
    if (position > mRes->mCells[target].mCount) return false;
    if (!mRes->mCells[target].InsertPair(position, key.mCell, value.mCell)) return false;
    mRes->AddRef(key.mCell);
    mRes->AddRef(value.mCell);
    return true;
}

// The key must be a handle on the very cell stored in the dict. A separate cell with equal
// content, which Find would accept, is not found here.
bool EditResRef::ErasePair(const EditResRef& key) {
    uint32_t target;
    if (mRes == nullptr || key.mRes != mRes || !Target(target)) return false;
    TEditCell& t = mRes->mCells[target];
    if (!t.IsPlainDict()) return false;
    // UINT32_MAX stands for "no such key". The value's index has to be fetched before RemovePair,
    // as the pair can no longer be read afterwards.
    uint32_t value = UINT32_MAX;
    for (uint32_t i = 0; i < t.mCount; ++i) {
        if (t.mChildren[2 * i] == key.mCell) value = t.mChildren[2 * i + 1];
    }
    if (value == UINT32_MAX || !t.RemovePair(key.mCell)) return false;
    // Both references are dropped before either cell is removed.
    if (!mRes->RemoveRef(key.mCell) || !mRes->RemoveRef(value)) return false;
    return mRes->Remove(key.mCell) && mRes->Remove(value);
}

// Scans the pairs in stored order and returns a handle on the first match's value cell, unresolved
// if that is a reference. A null handle means no match as well as a wrong target or a key from
// another resource.
EditResRef EditResRef::Find(const EditResRef& key) const {
    uint32_t target;
    if (mRes == nullptr || !Target(target)) return EditResRef();
    const TEditCell& t = mRes->mCells[target];
    if (!t.IsPlainDict() || t.mCount == 0) return EditResRef();
    if (key.mRes != mRes) return EditResRef();
    // The probe is resolved once; plain scalar keys are compared directly.
    bool probeOk = true;
    const uint32_t probe = mRes->Resolve(key.mCell, true, &probeOk);
    const EType probeType = mRes->mCells[probe].mType;
    // Containers, references without a path and unresolved keys take the slower operator== below;
    // an unresolved key can then match only its own cell.
    const bool scalarProbe = probeOk && probeType != eDict && probeType != eArray && probeType != eFnHnd &&
                             probeType != eRef && probeType != eNull;
    for (uint32_t i = 0; i < t.mCount; ++i) {
        const uint32_t k = mRes->mCells[target].mChildren[2 * i];
        bool equal;
        if (scalarProbe && mRes->mCells[k].mType != eRef) {
            // The types must agree before the contents are compared, so an eUInt 1 does not match
            // an eInt 1.
            equal = k == key.mCell || (mRes->mCells[k].mType == probeType && util::ScalarsEqual(*mRes, k, *mRes, probe));
        } else {
            equal = EditResRef(mRes, k) == key;
        }
        if (equal) return EditResRef(mRes, mRes->mCells[target].mChildren[2 * i + 1]);
    }
    return EditResRef();
}

// ---- comparison ---------------------------------------------------------------

namespace util {

bool ScalarsEqual(const EditRes& ra, uint32_t a, const EditRes& rb, uint32_t b) {
    if (&ra == &rb && a == b) return true;
    const TEditCell& x = ra.Cell(a);
    const TEditCell& y = rb.Cell(b);
    if (x.mType != y.mType) return false;
    switch (x.mType) {
        case eUInt:
        case eInt:
        case eFloat:
            if (x.mCount != y.mCount) return false;
            // A count of 0 marks a single number kept in mValue itself; otherwise mValue is an
            // offset into the word pool. Single floats compare as numbers, so 0.0 equals -0.0 and
            // a NaN in another cell does not match.
            if (x.mCount == 0) {
                return x.mType == eFloat ? FloatBitsEqual(x.mValue, y.mValue) : x.mValue == y.mValue;
            }
            // Vectors compare byte by byte, a count of 3 covering 12 bytes, so here 0.0 and -0.0
            // differ.
            return std::memcmp(ra.GetWords().data() + x.mValue, rb.GetWords().data() + y.mValue,
                               size_t(x.mCount) * 4) == 0;
        case eString: {
            // Only the text before the first NUL counts: the bytes "ab", NUL, "c" equal a plain
            // "ab".
            const uint32_t lx = TextLength(ra, x), ly = TextLength(rb, y);
            return lx == ly && (lx == 0 || std::memcmp(ra.GetChars().data() + x.mValue,
                                                       rb.GetChars().data() + y.mValue, lx) == 0);
        }
        case eId:
            // Identifier indices mean something only within their own context, so the entries are
            // compared and not the indices.
            return ra.GetContext().mIds[x.mValue] == rb.GetContext().mIds[y.mValue];
        case eFile: {
            const resFileId& fx = ra.GetContext().mFiles[x.mValue];
            const resFileId& fy = rb.GetContext().mFiles[y.mValue];
            return fx.mPath == fy.mPath && fx.mName == fy.mName && fx.mExt == fy.mExt;
        }
        default:
            return false;
    }
}

}  // namespace util

// Compares recursively by content after resolving both sides. The test for the same cell comes
// first, so even a cell that cannot be resolved equals itself; otherwise a failed resolve equals
// nothing.
bool EditResRef::CellsEqual(uint32_t a, uint32_t b) const {
    if (a == b) return true;
    bool okA = true, okB = true;
    const uint32_t ta = mRes->Resolve(a, true, &okA);
    const uint32_t tb = mRes->Resolve(b, true, &okB);
    if (!okA || !okB) return false;
    if (ta == tb) return true;
    const TEditCell& x = mRes->mCells[ta];
    const TEditCell& y = mRes->mCells[tb];
    if (x.mType != y.mType) return false;
    switch (x.mType) {
        case eRef:
            return true;  // both without a path
        case eDict:
            if (x.mAux != y.mAux || x.mCount != y.mCount) return false;
            // Keys and values are compared in place, so order matters: {a:1, b:2} and {b:2, a:1}
            // are not equal.
            for (uint32_t i = 0; i < 2 * x.mCount; ++i) {
                if (!CellsEqual(x.mChildren[i], y.mChildren[i])) return false;
            }
            return true;
        case eArray:
            // An array with mAux 0 keeps its elements as child cells, the other kind keeps them in
            // a blob. The two kinds never compare equal, whatever they hold.
            if ((x.mAux == 0) != (y.mAux == 0)) return false;
            if (x.mAux == 0) {
                if (x.mCount != y.mCount) return false;
                for (uint32_t i = 0; i < x.mCount; ++i) {
                    if (!CellsEqual(x.mChildren[i], y.mChildren[i])) return false;
                }
                return true;
            }
            if (x.mAux != y.mAux || x.mCount != y.mCount) return false;
            // Cells sharing one blob need no byte comparison.
            if (x.mValue == y.mValue) return true;
            return util::Equal(mRes->mBlobs[x.mValue], mRes->mBlobs[y.mValue]);
        case eFnHnd:
            // Compared by name, so two table entries with the same name count as one function; the
            // arguments are then compared in order.
            if (!(mRes->mContext.mFns[x.mAux].mName == mRes->mContext.mFns[y.mAux].mName)) return false;
            if (x.mCount != y.mCount) return false;
            for (uint32_t i = 0; i < x.mCount; ++i) {
                if (!CellsEqual(x.mChildren[i], y.mChildren[i])) return false;
            }
            return true;
        case eNull:
            // Two different NULL cells are unequal; only the same-cell tests above can make a NULL
            // equal.
            return false;
        default:
            return util::ScalarsEqual(*mRes, ta, *mRes, tb);
    }
}

// Handles on different resources are never equal, even with the same content. Two handles without
// a resource are equal when their cell indices agree.
bool EditResRef::operator==(const EditResRef& other) const {
    if (mRes != other.mRes) return false;
    if (mCell == other.mCell) return true;
    if (mRes == nullptr) return false;
    return CellsEqual(mCell, other.mCell);
}

// ---- walks -------------------------------------------------------------------

bool EditResRef::Enumerate(IEnumerate& callback, bool childFirst) const {
    if (mRes == nullptr) return false;
    if (!callback.OnOpen(*this)) return false;
    // A walk that a callback stops returns here, so OnClose is called only after a complete walk.
    if (!(childFirst ? Enumerate_ChildFirst(callback) : Enumerate_ParentFirst(callback))) return false;
    return callback.OnClose();
}

bool EditResRef::Enumerate_ParentFirst(IEnumerate& callback) const {
    return mRes != nullptr && Walk(callback, false);
}

bool EditResRef::Enumerate_ChildFirst(IEnumerate& callback) const {
    return mRes != nullptr && Walk(callback, true);
}

// Parent first: a container reports all its members (OnKey/OnVal) before
// walking into any of them. Child first: each member is walked into where it
// stands, scalars report themselves, and a reference's path is enumerated as
// a whole of its own.
bool EditResRef::Walk(IEnumerate& callback, bool childFirst) const {
    // Children are read by index each time: callbacks may grow the cell table.
    const TEditCell& c = mRes->mCells[mCell];
    // Switches on the handle's own cell without resolving it, so that references reach OnRefOpen.
    // For {a: [1]} parent first calls OnDictOpen, OnKey, OnVal for the array, OnArrayOpen, OnVal
    // for 1, OnArrayClose, OnDictClose; child first leaves out the OnVal for the array.
    switch (c.mType) {
        case eDict: {
            if (!callback.OnDictOpen(*this)) return false;
            if (mRes->mCells[mCell].mAux == 0) {
                // The count is fixed before the loop, so pairs appended by a callback are not
                // visited.
                const uint32_t n = mRes->mCells[mCell].mCount;
                for (uint32_t i = 0; i < n; ++i) {
                    if (!callback.OnKey(EditResRef(mRes, mRes->mCells[mCell].mChildren[2 * i]))) return false;
                    const EditResRef val(mRes, mRes->mCells[mCell].mChildren[2 * i + 1]);
                    if (!(childFirst ? val.Walk(callback, true) : callback.OnVal(val))) return false;
                }
                // Second pass, parent first only: by now all members have been reported, and each
                // value is walked into. Keys are never walked.
                for (uint32_t i = 0; i < n && !childFirst; ++i) {
                    if (!EditResRef(mRes, mRes->mCells[mCell].mChildren[2 * i + 1]).Walk(callback, false)) {
                        return false;
                    }
                }
            }
            return callback.OnDictClose(*this);
        }
        case eArray:
        case eFnHnd: {
            // Read before any callback runs: c may dangle once the cell table grows, and the
            // closing call still needs to know the kind.
            const bool fn = c.mType == eFnHnd;
            if (!(fn ? callback.OnFnOpen(*this) : callback.OnArrayOpen(*this))) return false;
            if (fn || mRes->mCells[mCell].mAux == 0) {
                const uint32_t n = mRes->mCells[mCell].mCount;
                for (uint32_t i = 0; i < n; ++i) {
                    const EditResRef val(mRes, mRes->mCells[mCell].mChildren[i]);
                    if (!(childFirst ? val.Walk(callback, true) : callback.OnVal(val))) return false;
                }
                for (uint32_t i = 0; i < n && !childFirst; ++i) {
                    if (!EditResRef(mRes, mRes->mCells[mCell].mChildren[i]).Walk(callback, false)) return false;
                }
            }
            return fn ? callback.OnFnClose(*this) : callback.OnArrayClose(*this);
        }
        case eRef: {
            // A false from OnRefOpen skips the path rather than stopping the walk; OnRefClose
            // still follows and alone decides the result. A step that fails likewise just ends the
            // path.
            if (callback.OnRefOpen(*this) && mRes->mCells[mCell].mCount != 0) {
                for (uint32_t i = 0; i < mRes->mCells[mCell].mChildren.size(); ++i) {
                    const EditResRef step(mRes, mRes->mCells[mCell].mChildren[i]);
                    if (!(childFirst ? step.Enumerate(callback, true) : step.Walk(callback, false))) break;
                }
            }
            return callback.OnRefClose(*this);
        }
        default:
            // Parent first, the container has already reported this scalar through OnVal, so a
            // second report is avoided. A scalar at the root therefore gets no OnVal in that
            // order.
            return childFirst ? callback.OnVal(*this) : true;
    }
}

// ---- setters of containers and function handles ----------------------------------

template <>
bool EditResRef::SetVal<Array>(const Array&) {
    // The argument carries no elements: the cell becomes an array and is emptied. SetType must
    // come first, as Clear refuses cells that are not containers.
    return mRes != nullptr && mRes->SetType(mCell, eArray) && Clear();
}

template <>
bool EditResRef::SetVal<Dict>(const Dict&) {
    return mRes != nullptr && mRes->SetType(mCell, eDict) && Clear();
}

template <>
bool EditResRef::SetVal<FnHnd>(const FnHnd& fn) {
    if (mRes == nullptr || !mRes->SetType(mCell, eFnHnd)) return false;
    uint32_t target;
    if (!Target(target)) return false;
    // mAux holds the function's index in the context's mFns, where CellsEqual looks up the name.
    // Clear then drops any arguments.
    mRes->mCells[target].mAux = static_cast<uint32_t>(mRes->mContext.AddFn(fn));
    return Clear();
}

}  // namespace res
}  // namespace vdl

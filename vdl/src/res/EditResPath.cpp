// Paths between cells, reference cells made from them, and deep copies of
// subtrees from editable and binary resources (members of EditRes).
#include "res/EditRes.h"

#include <cstring>

#include "res/EditResUtil.h"
#include "res/CResLock.h"
#include "res/CResContext.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

namespace {

// Source cells being copied by the enclosing calls of one deep copy; a
// reference whose target is among them would copy its own ancestor forever.
struct TCopyGuard {
    const void* mResource;
    uint32_t mCell;
    const TCopyGuard* mOuter;
    uint32_t mDepth;

    bool Holds(const void* res, uint32_t cell) const {
        for (const TCopyGuard* g = this; g != nullptr; g = g->mOuter) {
            if (g->mResource == res && g->mCell == cell) return true;
        }
        return false;
    }
};

// Deepest nesting a deep copy follows.
constexpr uint32_t kMaxCopyDepth = 4096;

EditResRef CopyEdit(EditRes& out, const EditResRef& source, const EditResRef& base, EditResRef& copyRoot,
                    const TCopyGuard* outer);
EditResRef CopyBin(EditRes& out, const CResLock& source, const CResLock& base, EditResRef& copyRoot,
                   const TCopyGuard* outer);

uint32_t GuardDepth(const TCopyGuard* g) { return g != nullptr ? g->mDepth : 0; }

// One level of a path: the container holding a cell and the cell's place in it.
struct TPathStep {
    uint32_t mParent;
    uint32_t mPosition;
    bool mIsDict;
};

// The path from cell `base` down to cell `target` as a new array in `out`, one
// step a level, outermost first: a copy of the key for a dictionary member, the
// index for an array member. `findParent(cell, step)` finds the container of
// `cell` (false: none); `copyKey(step)` copies that member's key into `out`.
// At most `cellCount` + 1 levels are climbed. Null when `target` is not below
// `base` or a step cannot be made.
template <class FindParent, class CopyKey>
EditResRef BuildPath(EditRes& out, uint32_t target, uint32_t base, uint32_t cellCount, FindParent findParent,
                     CopyKey copyKey) {
    if (target == base) return out.Create(eArray);
    if (target == 0) return EditResRef();
    dtl::svector<uint32_t> steps;  // cells of `out`, innermost first
    uint32_t a = target;
    for (uint32_t guard = 0; guard <= cellCount; ++guard) {
        TPathStep level;
        if (!findParent(a, level)) return EditResRef();
        EditResRef step;
        if (level.mIsDict) {
            step = copyKey(level);
        } else {
            step = out.Create<unsigned int>(level.mPosition);
        }
        if (step.IsNull()) return EditResRef();
        steps.push_back(step.GetCell());
        if (level.mParent == base) {
            EditResRef path = out.Create(eArray);
            for (uint32_t i = steps.size(); i-- > 0;) path.Add(EditResRef(&out, steps[i]));
            return path;
        }
        if (level.mParent == 0) return EditResRef();
        a = level.mParent;
    }
    return EditResRef();
}

}  // namespace

// ---- paths --------------------------------------------------------------------

EditResRef EditRes::GetPath(const EditResRef& target, const EditResRef& base, EditRes& out) {
    EditRes* res = target.GetRes();
    if (res == nullptr || base.GetRes() != res) return EditResRef();
    auto findParent = [res](uint32_t a, TPathStep& step) {
        for (uint32_t i = 0; i < res->mCells.size(); ++i) {
            const TEditCell& c = res->mCells[i];
            if (c.IsPlainDict()) {
                for (uint32_t p = 0; p < c.mCount; ++p) {
                    if (c.mChildren[2 * p + 1] == a) {
                        step = TPathStep{i, p, true};
                        return true;
                    }
                }
            } else if (c.IsPlainArray()) {
                for (uint32_t p = 0; p < c.mCount; ++p) {
                    if (c.mChildren[p] == a) {
                        step = TPathStep{i, p, false};
                        return true;
                    }
                }
            }
        }
        return false;
    };
    auto copyKey = [res, &out](const TPathStep& step) {
        EditResRef key(res, res->mCells[step.mParent].mChildren[2 * step.mPosition]);
        // An unsigned step reads as a pair index, so an unsigned key is named by its index.
        const TEditCell& k = res->mCells[key.GetCell()];
        if (k.mType == eUInt && k.mCount == 0) return out.Create<unsigned int>(step.mPosition);
        EditResRef keyRoot;
        return out._Create(key, key, keyRoot);
    };
    return BuildPath(out, target.GetCell(), base.GetCell(), res->mCells.size(), findParent, copyKey);
}

EditResRef EditRes::GetPath(const CResLock& target, const CResLock& base, EditRes& out) {
    const CRes* res = target.GetRes();
    if (res == nullptr || base.GetRes() != res || target.GetCell() == nullptr || base.GetCell() == nullptr) {
        return EditResRef();
    }
    const CResData* cells = res->mRoot;
    const uint32_t count = res->mCellCount;
    const uint32_t b = res->GetOffset(base.GetCell());
    auto findParent = [cells, count, b](uint32_t a, TPathStep& step) {
        for (uint32_t i = b; i < count; ++i) {
            const CResData& c = cells[i];
            const int64_t first = int64_t(i) + c.Offset();
            if (c.Type() == eDict && c.Aux() == 0) {
                for (uint32_t p = 0; p < c.Count(); ++p) {
                    if (first + 2 * int64_t(p) + 1 == int64_t(a)) {
                        step = TPathStep{i, p, true};
                        return true;
                    }
                }
            } else if (c.IsPlainArray()) {
                for (uint32_t p = 0; p < c.Count(); ++p) {
                    if (first + int64_t(p) == int64_t(a)) {
                        step = TPathStep{i, p, false};
                        return true;
                    }
                }
            }
        }
        return false;
    };
    auto copyKey = [res, cells, &out](const TPathStep& step) {
        const CResData* keyCell = cells[step.mParent].RawChild(2 * step.mPosition);
        if (keyCell->Type() == eUInt && keyCell->Count() == 0) return out.Create<unsigned int>(step.mPosition);
        CResLock key(res, keyCell);
        EditResRef keyRoot;
        return out._Create(key, key, keyRoot);
    };
    return BuildPath(out, res->GetOffset(target.GetCell()), b, count, findParent, copyKey);
}

EditResRef EditRes::CreateRef(const EditResRef& target) {
    EditResRef ref = Create(eRef);
    EditResRef path = GetPath(target, EditResRef(this, 0), *this);
    if (path.IsNull() || !ref.Add(path)) return EditResRef();
    return ref;
}

// ---- deep copies -------------------------------------------------------------------

EditResRef EditRes::_Create(const EditResRef& source, const EditResRef& base, EditResRef& copyRoot) {
    return CopyEdit(*this, source, base, copyRoot, nullptr);
}

EditResRef EditRes::_Create(const CResLock& source, const CResLock& base, EditResRef& copyRoot) {
    return CopyBin(*this, source, base, copyRoot, nullptr);
}

template <>
EditResRef EditRes::Create<CResLock>(const CResLock& source) {
    EditResRef copyRoot;
    return _Create(source, source, copyRoot);
}

namespace {

EditResRef CopyEdit(EditRes& out, const EditResRef& source, const EditResRef& base, EditResRef& copyRoot,
                    const TCopyGuard* outer) {
    EditRes* src = source.GetRes();
    if (src == nullptr) return out.Create(eNull);
    const uint32_t index = source.GetCell();
    if (index >= src->GetCellCount() || GuardDepth(outer) >= kMaxCopyDepth) return EditResRef();
    const TCopyGuard guard{src, index, outer, GuardDepth(outer) + 1};
    // Copy the words first: `out` may be `src`, and creating cells moves them.
    const TEditCell c = src->Cell(index);
    switch (c.mType) {
        case eUInt:
        case eInt:
        case eFloat:
            if (c.mCount != 0) {
                const uint32_t* words = src->GetWords().data() + c.mValue;
                if (c.mType == eUInt) return out.Create<unsigned int>(words, c.mCount);
                if (c.mType == eInt) return out.Create<int>(reinterpret_cast<const int*>(words), c.mCount);
                return out.Create<float>(reinterpret_cast<const float*>(words), c.mCount);
            } else {
                EditResRef cell = out.Create(c.mType);
                out.Cell(cell.GetCell()).mValue = c.mValue;
                return cell;
            }
        case eDict: {
            if (c.mAux != 0) return out.Create(eDict);
            EditResRef dict = out.Create(eDict);
            if (copyRoot.IsNull()) copyRoot = dict;
            for (uint32_t i = 0; i < c.mCount; ++i) {
                EditResRef key = CopyEdit(out, EditResRef(src, c.mChildren[2 * i]), base, copyRoot, &guard);
                EditResRef val = CopyEdit(out, EditResRef(src, c.mChildren[2 * i + 1]), base, copyRoot, &guard);
                if (key.IsNull() || val.IsNull() || !dict.AddPair(key, val, true)) break;
            }
            return dict;
        }
        case eArray: {
            if (c.mAux != 0) {
                const EditRes::TBlob& blob = src->GetBlobs()[c.mValue];
                // A blob of `src` moves when `out` is `src` and gains a blob: copy it out.
                EditRes::TBlob bytes(blob);
                BinArray value;
                value.mData = bytes.data();
                value.mElemSize = c.mAux;
                value.mCount = c.mCount;
                return out.Create(value);
            }
            EditResRef array = out.Create(eArray);
            if (copyRoot.IsNull()) copyRoot = array;
            for (uint32_t i = 0; i < c.mCount; ++i) {
                EditResRef element = CopyEdit(out, EditResRef(src, c.mChildren[i]), base, copyRoot, &guard);
                if (!element.IsNull()) array.Add(element);
            }
            return array;
        }
        case eString: {
            StrData text{src->GetChars().data() + c.mValue, c.mCount};
            return out.Create(text);
        }
        case eId: {
            const krt::HashString<krt::CHStrMgrNS>* id = src->GetContext().GetID(c.mValue);
            return id != nullptr ? out.Create(*id) : EditResRef();
        }
        case eFile: {
            const resFileId* file = src->GetContext().GetFile(c.mValue);
            return file != nullptr ? out.Create(*file) : EditResRef();
        }
        case eFnHnd: {
            const FnHnd* fn = src->GetContext().GetFn(c.mAux);
            if (fn == nullptr) return EditResRef();
            const FnHnd name(*fn);
            EditResRef cell = out.Create(name);
            if (copyRoot.IsNull()) copyRoot = cell;
            for (uint32_t i = 0; i < c.mCount; ++i) {
                EditResRef arg = CopyEdit(out, EditResRef(src, c.mChildren[i]), base, copyRoot, &guard);
                if (!arg.IsNull()) cell.Add(arg);
            }
            return cell;
        }
        case eRef: {
            if (c.mCount == 0) return out.Create(eRef);
            bool ok = true;
            const uint32_t direct = src->Resolve(index, false, &ok);
            if (!ok) return EditResRef();
            EditResRef path = EditRes::GetPath(EditResRef(src, direct), base, out);
            if (!path.IsNull()) {
                EditResRef ref = out.Create(eRef);
                out.Cell(ref.GetCell()).mValue = copyRoot.IsNull() ? 0 : copyRoot.GetCell();
                if (!ref.Add(path)) return EditResRef();
                return ref;
            }
            const uint32_t final = src->Resolve(index, true, &ok);
            if (!ok || guard.Holds(src, final)) return EditResRef();
            return CopyEdit(out, EditResRef(src, final), base, copyRoot, &guard);
        }
        case eNull:
            return out.Create(eNull);
        default:
            return EditResRef();
    }
}

EditResRef CopyBin(EditRes& out, const CResLock& source, const CResLock& base, EditResRef& copyRoot,
                   const TCopyGuard* outer) {
    const CRes* res = source.GetRes();
    const CResData* cell = source.GetCell();
    if (res == nullptr || cell == nullptr || GuardDepth(outer) >= kMaxCopyDepth) return EditResRef();
    const uint32_t index = res->GetOffset(cell);
    const TCopyGuard guard{res, index, outer, GuardDepth(outer) + 1};
    const CResContext* context = res->mContext;
    switch (cell->Type()) {
        case eString: {
            StrData text{res->GetString(cell->mValue), cell->Count()};
            if (text.mText == nullptr) text.mLength = 0;
            return out.Create(text);
        }
        case eFnHnd: {
            const FnHnd* fn = context != nullptr ? context->GetFn(cell->Aux()) : nullptr;
            if (fn == nullptr) return EditResRef();
            EditResRef copy = out.Create(*fn);
            if (copyRoot.IsNull()) copyRoot = copy;
            for (uint32_t i = 0; i < cell->Count(); ++i) {
                EditResRef arg = CopyBin(out, CResLock(res, cell->RawChild(i)), base, copyRoot, &guard);
                if (!arg.IsNull()) copy.Add(arg);
            }
            return copy;
        }
        case eRef: {
            const CResData* target = cell + cell->Offset();
            CResLock targetLock(res, target);
            EditResRef path = EditRes::GetPath(targetLock, base, out);
            if (!path.IsNull()) {
                EditResRef ref = out.Create(eRef);
                out.Cell(ref.GetCell()).mValue = copyRoot.IsNull() ? 0 : copyRoot.GetCell();
                if (!ref.Add(path)) return EditResRef();
                return ref;
            }
            if (guard.Holds(res, res->GetOffset(target)) && target->Type() == eRef) return EditResRef();
            EditResRef freshRoot;
            return CopyBin(out, targetLock, targetLock, freshRoot, &guard);
        }
        case eNull:
            return out.Create(eNull);
        case eId: {
            const krt::HashString<krt::CHStrMgrNS>* id = context != nullptr ? context->GetID(cell->mValue) : nullptr;
            return id != nullptr ? out.Create(*id) : EditResRef();
        }
        case eFile: {
            const resFileId* file = context != nullptr ? context->GetFile(cell->mValue) : nullptr;
            return file != nullptr ? out.Create(*file) : EditResRef();
        }
        case eUInt:
        case eInt:
        case eFloat: {
            if (cell->Count() != 0) {
                const uint8_t* data = res->GetDataItem(cell->mValue);
                if (data == nullptr) return EditResRef();
                dtl::svector<uint32_t> words;
                util::AppendZeros(words, cell->Count());
                std::memcpy(words.data(), data, size_t(cell->Count()) * 4);
                EditResRef vector = out.Create<unsigned int>(words.data(), cell->Count());
                out.Cell(vector.GetCell()).mType = cell->Type();
                return vector;
            }
            EditResRef scalar = out.Create(cell->Type());
            out.Cell(scalar.GetCell()).mValue = cell->mValue;
            return scalar;
        }
        case eDict: {
            EditResRef dict = out.Create(eDict);
            if (copyRoot.IsNull()) copyRoot = dict;
            if (cell->Aux() != 0) return dict;
            for (uint32_t i = 0; i < cell->Count(); ++i) {
                EditResRef key = CopyBin(out, CResLock(res, cell->RawChild(2 * i)), base, copyRoot, &guard);
                EditResRef val = CopyBin(out, CResLock(res, cell->RawChild(2 * i + 1)), base, copyRoot, &guard);
                if (key.IsNull() || val.IsNull() || !dict.AddPair(key, val, true)) break;
            }
            return dict;
        }
        case eArray: {
            if (cell->Aux() != 0) {
                BinArray value;
                value.mData = res->GetDataItem(cell->mValue);
                value.mElemSize = cell->Aux();
                value.mCount = cell->Count();
                return out.Create(value);
            }
            EditResRef array = out.Create(eArray);
            if (copyRoot.IsNull()) copyRoot = array;
            for (uint32_t i = 0; i < cell->Count(); ++i) {
                EditResRef element = CopyBin(out, CResLock(res, cell->RawChild(i)), base, copyRoot, &guard);
                if (!element.IsNull()) array.Add(element);
            }
            return array;
        }
        default:
            return EditResRef();
    }
}

}  // namespace

// ---- replacing a value by a copy -------------------------------------------------

bool EditRes::SetValCopy(uint32_t cell, const EditResRef* edit, const CResLock* lock) {
    bool ok = true;
    const uint32_t target = Resolve(cell, true, &ok);
    if (!ok) return false;
    if (mCells[target].mType != eNull) {
        EditResRef handle(this, target);
        if (mCells[target].IsPlainDict() || mCells[target].IsPlainArray() || mCells[target].mType == eFnHnd) {
            handle.Clear();
        }
        if (mCells[target].mChildren.size() != 0) return false;
        TEditCell& c = mCells[target];
        c.mType = eNull;
        c.mCount = c.mAux = c.mValue = 0;
    }
    EditResRef top;
    EditResRef copyRoot;
    if (edit != nullptr) {
        if (edit->GetRes() == nullptr) return true;
        bool sourceOk = true;
        const uint32_t s = edit->GetRes()->Resolve(edit->GetCell(), true, &sourceOk);
        if (!sourceOk) return false;
        if (edit->GetRes()->Cell(s).mType == eNull) return true;
        top = _Create(*edit, *edit, copyRoot);
    } else {
        if (lock->GetCell() == nullptr || lock->Type() == eNull) return true;
        top = _Create(*lock, *lock, copyRoot);
    }
    if (top.IsNull()) return false;
    const uint32_t t = top.GetCell();
    // Take the top cell's words and children; the top stays detached and,
    // when it has children, keeps them so that references based on it resolve.
    TEditCell copy = mCells[t];
    TEditCell& c = mCells[target];
    c.mType = copy.mType;
    c.mCount = copy.mCount;
    c.mAux = copy.mAux;
    c.mValue = copy.mValue;
    c.mChildren = copy.mChildren;
    if (copy.mChildren.size() == 0) {
        TEditCell& old = mCells[t];
        old.mType = eNull;
        old.mCount = old.mAux = old.mValue = 0;
    }
    return mCells[target].mType != eNull;
}

template <>
bool EditRes::SetVal<EditResRef>(uint32_t cell, const EditResRef& source) {
    return SetValCopy(cell, &source, nullptr);
}

template <>
bool EditRes::SetVal<CResLock>(uint32_t cell, const CResLock& source) {
    return SetValCopy(cell, nullptr, &source);
}

}  // namespace res
}  // namespace vdl

// Cell words per type (as in the binary cell):
//   eUInt/eInt/eFloat  mCount 0: scalar in mValue; else vector of mCount words
//                      at mWords[mValue], mAux 4
//   eDict              mCount pairs; mChildren key0, val0, key1, ...; mAux 0
//   eArray             mAux 0: mCount element cells in mChildren;
//                      mAux > 0: binary array of mCount elements of mAux bytes
//                      in mBlobs[mValue]
//   eString            mCount bytes at mChars[mValue], mAux 1
//   eId / eFile        mValue indexes the context's identifier / file table
//   eFnHnd             mAux indexes the function table; mCount argument cells
//   eRef               mCount 0 (empty) or 1 (mChildren[0] is the path
//                      array); mValue is the base cell
//   eNull              all zero
#include "res/EditRes.h"

#include <cstring>

#include "res/EditResUtil.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

// ---- TEditCell --------------------------------------------------------------

namespace {

constexpr uint32_t kFirstChildReserve = 255;

void ReserveFirstChild(dtl::svector<uint32_t>& children) {
    if (children.capacity() == 0) children.reserve(kFirstChildReserve);
}

void RecountChildren(TEditCell& cell) {
    cell.mCount = cell.mType == eDict ? cell.mChildren.size() / 2 : cell.mChildren.size();
}

uint32_t IndexOfChildCell(const dtl::svector<uint32_t>& children, uint32_t cell) {
    for (uint32_t i = 0; i < children.size(); ++i) {
        if (children[i] == cell) return i;
    }
    return UINT32_MAX;
}

}  // namespace

namespace __impl {

bool TEditCell::AddCell(uint32_t cell) {
    ReserveFirstChild(mChildren);
    if (mChildren.push_back(cell) == nullptr) return false;
    ++mCount;
    return true;
}

bool TEditCell::InsertCell(uint32_t position, uint32_t cell) {
    if (position > mChildren.size()) return false;
    ReserveFirstChild(mChildren);
    if (mChildren.insert_array(mChildren.begin() + position, 1, &cell) == nullptr) return false;
    ++mCount;
    return true;
}

bool TEditCell::AddPair(uint32_t key, uint32_t value) {
    if (mType != eDict) return false;
    const uint32_t at = IndexOfChildCell(mChildren, key);
    if (at != UINT32_MAX && at + 1 < mChildren.size()) {
        mChildren[at + 1] = value;
        return true;
    }
    ReserveFirstChild(mChildren);
    if (mChildren.push_back(key) == nullptr) return false;
    if (mChildren.push_back(value) == nullptr) {
        mChildren.erase(mChildren.end() - 1);
        return false;
    }
    ++mCount;
    return true;
}

bool TEditCell::InsertPair(uint32_t pair, uint32_t key, uint32_t value) {
    if (mType != eDict) return false;
    const uint32_t at = IndexOfChildCell(mChildren, key);
    const uint32_t pairsAfter = mChildren.size() / 2 - (at != UINT32_MAX ? 1 : 0);
    if (pair > pairsAfter) return false;
    if (at != UINT32_MAX) mChildren.erase(mChildren.begin() + at, mChildren.begin() + at + 2);
    ReserveFirstChild(mChildren);
    const uint32_t both[2] = {key, value};
    if (mChildren.insert_array(mChildren.begin() + 2 * pair, 2, both) == nullptr) return false;
    RecountChildren(*this);
    return true;
}

bool TEditCell::RemoveCell(uint32_t cell) {
    if (!((mType == eArray && mAux == 0) || mType == eFnHnd)) return false;
    const uint32_t at = IndexOfChildCell(mChildren, cell);
    if (at == UINT32_MAX) return false;
    mChildren.erase(mChildren.begin() + at);
    mCount = mChildren.size();
    return true;
}

bool TEditCell::RemovePair(uint32_t key) {
    if (mType != eDict) return false;
    const uint32_t at = IndexOfChildCell(mChildren, key);
    if (at == UINT32_MAX || at + 2 > mChildren.size()) return false;
    mChildren.erase(mChildren.begin() + at, mChildren.begin() + at + 2);
    mCount = mChildren.size() / 2;
    return true;
}

bool TEditCell::RemoveAll() {
    if (!(mType == eDict || (mType == eArray && mAux == 0) || mType == eFnHnd)) return false;
    if (mChildren.size() != 0) mChildren.erase(mChildren.begin(), mChildren.end());
    mCount = 0;
    return true;
}

bool TEditCell::Remove(uint32_t position) {
    if (position >= mChildren.size()) return false;
    mChildren.erase(mChildren.begin() + position);
    RecountChildren(*this);
    return true;
}

uint32_t TEditCell::Find(uint32_t cell) const {
    if (!(mType == eDict || (mType == eArray && mAux == 0))) return 0;
    const uint32_t at = IndexOfChildCell(mChildren, cell);
    return at == UINT32_MAX ? 0 : at;
}

uint32_t TEditCell::Value(uint32_t i) const {
    if (mAux != 0 && mType != eFnHnd) return 0;
    if (mType == eDict) return i < mCount ? mChildren[2 * i + 1] : 0;
    if (mType == eArray || mType == eFnHnd) return i < mCount ? mChildren[i] : 0;
    return 0;
}

uint32_t TEditCell::Key(uint32_t i) const {
    return (mType == eDict && mAux == 0 && i < mCount) ? mChildren[2 * i] : 0;
}

uint32_t TEditCell::At(uint32_t i) const {
    if (mType == eDict && mAux == 0) return i < 2 * mCount && i < mChildren.size() ? mChildren[i] : 0;
    if ((mType == eArray && mAux == 0) || mType == eRef || mType == eFnHnd) {
        return i < mCount && i < mChildren.size() ? mChildren[i] : 0;
    }
    return 0;
}

}  // namespace __impl

// ---- life cycle ------------------------------------------------------------

EditRes::EditRes() : mRefCount(0) { NewCell(eDict); }
EditRes::EditRes(Dict) : mRefCount(0) { NewCell(eDict); }
EditRes::EditRes(Array) : mRefCount(0) { NewCell(eArray); }
EditRes::EditRes(const BinArray& value) : mRefCount(0) { Create(value); }

EditRes::EditRes(const EditResRef& source) : mRefCount(0) {
    EditResRef copyRoot;
    _Create(source, source, copyRoot);
}

EditRes::EditRes(const EditRes& other)
    : mCells(other.mCells),
      mDetached(other.mDetached),
      mBlobs(other.mBlobs),
      mChars(other.mChars),
      mWords(other.mWords),
      mRefCount(0) {
    dtl::vector<unsigned int> ids, files, fns;
    mContext.AddContext(&other.mContext, ids, files, fns);
}

EditRes& EditRes::operator=(const EditRes& other) {
    if (this != &other) {
        mCells = other.mCells;
        mDetached = other.mDetached;
        mBlobs = other.mBlobs;
        mChars = other.mChars;
        mWords = other.mWords;
    }
    mContext = other.mContext;
    return *this;
}

EditRes::~EditRes() {}

void EditRes::DestroyAll(bool release) {
    if (release) {
        mCells.destroyall();
        mDetached.destroyall();
        mBlobs.destroyall();
        mChars.destroyall();
        mWords.destroyall();
    } else {
        util::Clear(mCells);
        util::Clear(mDetached);
        util::Clear(mBlobs);
        util::Clear(mChars);
        util::Clear(mWords);
    }
    mContext = CResContext();
}

void EditRes::Clear(bool release) { DestroyAll(release); }

bool EditRes::operator==(const EditRes& other) const {
    if (mCells.size() != other.mCells.size()) return false;
    for (uint32_t i = 0; i < mCells.size(); ++i) {
        const TEditCell& a = mCells[i];
        const TEditCell& b = other.mCells[i];
        if (a.mType != b.mType || a.mCount != b.mCount || a.mAux != b.mAux || a.mValue != b.mValue ||
            !util::Equal(a.mChildren, b.mChildren)) {
            return false;
        }
    }
    if (!(mContext == other.mContext)) return false;
    if (!util::Equal(mDetached, other.mDetached)) return false;
    if (mBlobs.size() != other.mBlobs.size()) return false;
    for (uint32_t i = 0; i < mBlobs.size(); ++i) {
        if (!util::Equal(mBlobs[i], other.mBlobs[i])) return false;
    }
    return util::Equal(mChars, other.mChars) && util::Equal(mWords, other.mWords);
}

// ---- creation ----------------------------------------------------------------

uint32_t EditRes::NewCell(EType type) {
    const uint32_t index = mCells.size();
    TEditCell cell;
    cell.mType = type;
    cell.mCount = 0;
    cell.mAux = 0;
    cell.mValue = 0;
    mCells.push_back(cell);
    // New indices are the largest, so the detached list stays sorted.
    mDetached.push_back(index);
    return index;
}

void EditRes::AppendChars(const char* text, uint32_t length) {
    // `text` may point into mChars: take its offset before the pool moves.
    const char* base = mChars.data();
    const bool inside = text != nullptr && base != nullptr && text >= base && text < base + mChars.size();
    const uint32_t offset = inside ? static_cast<uint32_t>(text - base) : 0;
    const uint32_t start = mChars.size();
    util::AppendZeros(mChars, length);
    if (text != nullptr && length != 0) {
        const char* from = inside ? mChars.data() + offset : text;
        std::memmove(mChars.data() + start, from, length);
    }
}

void EditRes::AppendWords(const uint32_t* words, uint32_t n) {
    const uint32_t* base = mWords.data();
    const bool inside = words != nullptr && base != nullptr && words >= base && words < base + mWords.size();
    const uint32_t offset = inside ? static_cast<uint32_t>(words - base) : 0;
    const uint32_t start = mWords.size();
    util::AppendZeros(mWords, n);
    if (words != nullptr && n != 0) {
        const uint32_t* from = inside ? mWords.data() + offset : words;
        std::memmove(mWords.data() + start, from, size_t(n) * 4);
    }
}

EditResRef EditRes::Create(EType type) { return EditResRef(this, NewCell(type)); }

template <>
EditResRef EditRes::Create<EType>(const EType& type) {
    return Create(type);
}
template <>
EditResRef EditRes::Create<Dict>(const Dict&) {
    return Create(eDict);
}
template <>
EditResRef EditRes::Create<Array>(const Array&) {
    return Create(eArray);
}
template <>
EditResRef EditRes::Create<Ref>(const Ref&) {
    return Create(eRef);
}
template <>
EditResRef EditRes::Create<unsigned int>(const unsigned int& value) {
    const uint32_t cell = NewCell(eUInt);
    mCells[cell].mValue = value;
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<int>(const int& value) {
    const uint32_t cell = NewCell(eInt);
    mCells[cell].mValue = static_cast<uint32_t>(value);
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<float>(const float& value) {
    const uint32_t cell = NewCell(eFloat);
    std::memcpy(&mCells[cell].mValue, &value, 4);
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<krt::HashString<krt::CHStrMgrNS>>(const krt::HashString<krt::CHStrMgrNS>& id) {
    const uint32_t cell = NewCell(eId);
    mCells[cell].mValue = static_cast<uint32_t>(mContext.AddID(id));
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<resFileId>(const resFileId& file) {
    const uint32_t cell = NewCell(eFile);
    mCells[cell].mValue = static_cast<uint32_t>(mContext.AddFile(file));
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<FnHnd>(const FnHnd& fn) {
    const uint32_t cell = NewCell(eFnHnd);
    mCells[cell].mAux = static_cast<uint32_t>(mContext.AddFn(fn));
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<StrData>(const StrData& text) {
    const uint32_t cell = NewCell(eString);
    const uint32_t offset = mChars.size();
    AppendChars(text.mText, text.mLength);
    TEditCell& c = mCells[cell];
    c.mCount = text.mLength;
    c.mAux = 1;
    c.mValue = offset;
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<BinArray>(const BinArray& value) {
    const uint32_t cell = NewCell(eArray);
    const uint32_t blob = mBlobs.size();
    TBlob bytes;
    const uint64_t size = uint64_t(value.mElemSize) * value.mCount;
    mBlobs.push_back(bytes);
    util::AppendBytes(mBlobs[blob], value.mData, static_cast<uint32_t>(size));
    TEditCell& c = mCells[cell];
    c.mCount = value.mCount;
    c.mAux = value.mElemSize;
    c.mValue = blob;
    return EditResRef(this, cell);
}

EditResRef EditRes::CreateVector(EType type, const uint32_t* words, uint32_t n) {
    const uint32_t cell = NewCell(type);
    const uint32_t offset = mWords.size();
    AppendWords(words, n);
    TEditCell& c = mCells[cell];
    c.mCount = n;
    c.mAux = 4;
    c.mValue = offset;
    return EditResRef(this, cell);
}
template <>
EditResRef EditRes::Create<unsigned int>(const unsigned int* data, uint32_t n) {
    return CreateVector(eUInt, data, n);
}
template <>
EditResRef EditRes::Create<int>(const int* data, uint32_t n) {
    return CreateVector(eInt, reinterpret_cast<const uint32_t*>(data), n);
}
template <>
EditResRef EditRes::Create<float>(const float* data, uint32_t n) {
    return CreateVector(eFloat, reinterpret_cast<const uint32_t*>(data), n);
}
template <>
EditResRef EditRes::Create<EditResRef>(const EditResRef& source) {
    EditResRef copyRoot;
    return _Create(source, source, copyRoot);
}

// ---- changes -----------------------------------------------------------------

bool EditRes::DetachChildren(uint32_t target) {
    EditResRef handle(this, target);
    return handle.Clear();
}

bool EditRes::SetType(uint32_t cell, EType type) {
    bool ok = true;
    const uint32_t target = Resolve(cell, true, &ok);
    if (!ok) return false;
    if (mCells[target].mType == type) return true;
    if (mCells[target].mCount != 0) {
        const bool container = mCells[target].mType == eDict || mCells[target].mType == eFnHnd ||
                               mCells[target].mType == eRef || mCells[target].IsPlainArray();
        if (container && mCells[target].mType != eRef) {
            DetachChildren(target);
        } else if (mCells[target].mType == eRef) {
            // The path of a reference cell is its only child.
            for (uint32_t i = 0; i < mCells[target].mChildren.size(); ++i) RemoveRef(mCells[target].mChildren[i]);
            util::Clear(mCells[target].mChildren);
        }
    }
    TEditCell& c = mCells[target];
    if (c.mChildren.size() != 0) return false;
    c.mCount = 0;
    c.mAux = 0;
    c.mValue = 0;
    c.mType = type;
    return true;
}

bool EditRes::SetVector(uint32_t cell, EType type, const uint32_t* words, uint32_t n) {
    bool ok = true;
    const uint32_t target = Resolve(cell, true, &ok);
    if (!ok || !SetType(target, type)) return false;
    const uint32_t offset = mWords.size();
    AppendWords(words, n);
    TEditCell& c = mCells[target];
    c.mCount = n;
    c.mAux = 4;
    c.mValue = offset;
    return true;
}
template <>
bool EditRes::SetPtr<unsigned int>(uint32_t cell, const unsigned int* data, uint32_t n) {
    return SetVector(cell, eUInt, data, n);
}
template <>
bool EditRes::SetPtr<int>(uint32_t cell, const int* data, uint32_t n) {
    return SetVector(cell, eInt, reinterpret_cast<const uint32_t*>(data), n);
}
template <>
bool EditRes::SetPtr<float>(uint32_t cell, const float* data, uint32_t n) {
    return SetVector(cell, eFloat, reinterpret_cast<const uint32_t*>(data), n);
}

template <>
bool EditRes::SetVal<StrData>(uint32_t cell, const StrData& text) {
    bool ok = true;
    const uint32_t target = Resolve(cell, true, &ok);
    if (!ok || !SetType(target, eString)) return false;
    const uint32_t offset = mChars.size();
    AppendChars(text.mText, text.mLength);
    TEditCell& c = mCells[target];
    c.mValue = offset;
    c.mAux = 1;
    c.mCount = text.mLength;
    return true;
}

template <>
bool EditRes::SetVal<BinArray>(uint32_t cell, const BinArray& value) {
    bool ok = true;
    const uint32_t target = Resolve(cell, true, &ok);
    if (!ok) return false;
    if (!mCells[target].IsBinArray()) {
        if (!SetType(target, eArray)) return false;
        mCells[target].mValue = mBlobs.size();
        TBlob bytes;
        mBlobs.push_back(bytes);
    }
    TEditCell& c = mCells[target];
    c.mCount = value.mCount;
    c.mAux = value.mElemSize;
    TBlob& blob = mBlobs[c.mValue];
    const uint32_t size = static_cast<uint32_t>(uint64_t(value.mElemSize) * value.mCount);
    if (value.mData != nullptr) {
        util::Clear(blob);
        util::AppendBytes(blob, value.mData, size);
    } else {
        util::Resize(blob, size);
    }
    return true;
}

// ---- detached cells ------------------------------------------------------------

namespace {

uint32_t DetachedLowerBound(const dtl::svector<uint32_t>& list, uint32_t value) {
    uint32_t low = 0, high = list.size();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (list[mid] < value) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

}  // namespace

bool EditRes::IsDetached(uint32_t cell) const {
    const uint32_t at = DetachedLowerBound(mDetached, cell);
    return at < mDetached.size() && mDetached[at] == cell;
}

bool EditRes::AddRef(uint32_t cell) {
    const uint32_t at = DetachedLowerBound(mDetached, cell);
    if (at >= mDetached.size() || mDetached[at] != cell) return false;
    mDetached.erase(mDetached.begin() + at);
    return true;
}

bool EditRes::RemoveRef(uint32_t cell) {
    const uint32_t at = DetachedLowerBound(mDetached, cell);
    if (at < mDetached.size() && mDetached[at] == cell) return false;
    if (at == mDetached.size()) {
        mDetached.push_back(cell);
    } else {
        mDetached.insert_array(mDetached.begin() + at, 1, &cell);
    }
    return true;
}

bool EditRes::Remove(uint32_t cell) const {
    if (cell == 0) return true;
    if (cell >= mCells.size()) return false;
    return IsDetached(cell);
}

// ---- resolution ------------------------------------------------------------------

namespace {

// Deepest nesting of references resolved while resolving one reference (a
// chain of references, and references used as paths, steps or containers).
constexpr uint32_t kMaxResolveDepth = 256;

}  // namespace

uint32_t EditRes::Resolve(uint32_t cell, bool further, bool* ok) const {
    uint32_t stack[kMaxResolveDepth];
    bool good = true;
    const uint32_t result = ResolveChain(cell, further, stack, 0, &good);
    if (ok != nullptr) *ok = good;
    return good ? result : cell;
}

uint32_t EditRes::ResolveChain(uint32_t cell, bool further, uint32_t* stack, uint32_t depth,
                               bool* ok) const {
    uint32_t current = cell;
    for (;;) {
        if (current >= mCells.size()) {
            *ok = false;
            return cell;
        }
        const TEditCell& ref = mCells[current];
        if (ref.mType != eRef || ref.mCount == 0) return current;
        // A reference that is already being resolved leads back to itself.
        for (uint32_t i = 0; i < depth; ++i) {
            if (stack[i] == current) {
                *ok = false;
                return cell;
            }
        }
        if (depth >= kMaxResolveDepth || ref.mChildren.size() == 0) {
            *ok = false;
            return cell;
        }
        stack[depth++] = current;
        uint32_t path = ref.mChildren[0];
        path = ResolveChain(path, true, stack, depth, ok);
        if (!*ok) return cell;
        const TEditCell& steps = mCells[path];
        if (!steps.IsPlainArray()) {
            *ok = false;
            return cell;
        }
        uint32_t position = ref.mValue;
        for (uint32_t i = 0; i < steps.mCount; ++i) {
            uint32_t step = ResolveChain(steps.mChildren[i], true, stack, depth, ok);
            if (!*ok) return cell;
            const uint32_t holder = ResolveChain(position, true, stack, depth, ok);
            if (!*ok || holder >= mCells.size()) {
                *ok = false;
                return cell;
            }
            const TEditCell& container = mCells[holder];
            const TEditCell& s = mCells[step];
            uint32_t next = UINT32_MAX;
            if (container.IsPlainDict()) {
                // An unsigned step is the pair index, whatever the keys are;
                // any other step is the key of the pair.
                if (s.mType == eUInt && s.mCount == 0) {
                    if (s.mValue < container.mCount) next = container.mChildren[2 * s.mValue + 1];
                } else {
                    for (uint32_t k = 0; k < container.mCount && next == UINT32_MAX; ++k) {
                        const uint32_t key = ResolveChain(container.mChildren[2 * k], true, stack, depth, ok);
                        if (!*ok) return cell;
                        if (util::ScalarsEqual(*this, key, *this, step)) next = container.mChildren[2 * k + 1];
                    }
                }
            } else if ((container.IsPlainArray() || container.mType == eFnHnd) && s.mType == eUInt &&
                       s.mCount == 0 && s.mValue < container.mCount) {
                next = container.mChildren[s.mValue];
            }
            if (next == UINT32_MAX) {
                *ok = false;
                return cell;
            }
            position = next;
        }
        current = position;
        if (!further) return current;
    }
}

}  // namespace res
}  // namespace vdl

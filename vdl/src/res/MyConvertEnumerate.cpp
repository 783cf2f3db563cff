// Editable resources from binary ones: one walk of the binary node creates an
// editable cell per binary cell and attaches it to its parent; references
// become reference cells with a path when their target was converted and
// deep copies of the target otherwise. Also the comparison of an editable
// cell with a binary node.
#include "res/MyConvertEnumerate.h"

#include <cstring>

#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditResUtil.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

namespace {

// Slack for File: the table grows past the number being filed, so cells that follow closely in
// number need no further growth.
constexpr uint32_t kConvertedSlack = 64;

// Binary cells that are typed arrays name their bytes through the data table.
BinArray BinaryArrayOf(const CRes& res, const CResData& cell) {
    BinArray value;
    value.mData = res.GetDataItem(cell.mValue);
    value.mElemSize = cell.Aux();
    // A missing data item gives count 0 but keeps the element size, so the result is still a typed
    // array, only an empty one.
    value.mCount = value.mData != nullptr ? cell.Count() : 0;
    return value;
}

}  // namespace

// Both pointers are borrowed. The source must stay alive and unmoved until ResolveRefs is done,
// because mRefSources keeps the addresses of its cells.
MyConvertEnumerate::MyConvertEnumerate(EditRes* target, const CRes* source)
    : mTarget(target), mSource(source) {
    mConverted.reserve(source->mCellCount);
    mRefCells.reserve(256);
    mRefSources.reserve(256);
    mStack.reserve(256);
    mKeys.reserve(256);
}

MyConvertEnumerate::~MyConvertEnumerate() {}

// The index of a cell from mRoot of the source, used as the key into mConverted. The cell must
// therefore lie in the source's own cell array.
uint32_t MyConvertEnumerate::Number(const CResData& cell) const { return mSource->GetOffset(&cell); }

// Records which editable cell stands for a source cell. Gaps are filled with null references,
// which ResolveRefs reads as "not converted". Filing number 10 into an empty table grows it to 74
// entries, so numbers up to 73 then fit.
void MyConvertEnumerate::File(uint32_t number, const EditResRef& cell) {
    if (mConverted.size() < number + 1) {
        const EditResRef none;
        while (mConverted.size() < number + kConvertedSlack) mConverted.push_back(none);
    }
    mConverted[number] = cell;
}

// Adds a cell to the innermost open container. With nothing open the cell is left unattached.
void MyConvertEnumerate::Attach(const EditResRef& cell) {
    if (mStack.size() == 0) return;
    const EditResRef& parent = mStack[mStack.size() - 1];
    const EType type = parent.GetType();
    if (type == eDict) {
        // A dictionary value takes the newest waiting key, so the walk must report each key before
        // its value. Containers attach themselves before their own keys arrive, which keeps an
        // outer key from being mixed up with inner ones.
        if (mKeys.size() == 0) return;
        EditResRef key = mKeys[mKeys.size() - 1];
        mKeys.erase(mKeys.end() - 1);
        EditResRef(parent).AddPair(key, cell, false);
    } else if (type == eArray || type == eFnHnd) {
        EditResRef(parent).Add(cell);
    }
}

bool MyConvertEnumerate::OnOpen(const CResData& node) {
    if (node.Type() == eDict || node.IsPlainArray()) {
        // The root was made before the walk. Filing it under the node's number lets references
        // back to the node resolve to it.
        File(Number(node), mTarget->GetRoot());
        return true;
    }
    return node.IsTypedArray();
}

bool MyConvertEnumerate::OnDictOpen(const CResData& cell) {
    // An empty stack means this is the walked node itself. Its editable cell already exists as the
    // root, so it is pushed rather than created again.
    if (mStack.size() == 0) {
        if (cell.Aux() == 0) mStack.push_back(mTarget->GetRoot());
        return true;
    }
    EditResRef dict = mTarget->Create(eDict);
    File(Number(cell), dict);
    Attach(dict);
    // A dictionary marked binary has no readable pairs: it stays empty.
    if (cell.Aux() == 0) mStack.push_back(dict);
    return true;
}

bool MyConvertEnumerate::OnDictClose(const CResData& cell) {
    // The test on Aux mirrors OnDictOpen, which pushes nothing for a dictionary marked binary.
    // Popping regardless would close the parent too early, and later siblings would land in the
    // wrong container.
    if (cell.Aux() == 0 && mStack.size() != 0) mStack.erase(mStack.end() - 1);
    return true;
}

// Aux 0 marks a plain array whose elements arrive as further callbacks. Any other value is the
// element size of a typed array, which is converted whole here and never pushed.
bool MyConvertEnumerate::OnArrayOpen(const CResData& cell) {
    if (mStack.size() == 0) {
        if (cell.Aux() == 0) mStack.push_back(mTarget->GetRoot());
        return true;
    }
    if (cell.Aux() != 0) {
        EditResRef array = mTarget->Create(BinaryArrayOf(*mSource, cell));
        File(Number(cell), array);
        Attach(array);
        return true;
    }
    EditResRef array = mTarget->Create(eArray);
    File(Number(cell), array);
    Attach(array);
    mStack.push_back(array);
    return true;
}

bool MyConvertEnumerate::OnArrayClose(const CResData& cell) {
    if (cell.Aux() == 0 && mStack.size() != 0) mStack.erase(mStack.end() - 1);
    return true;
}

bool MyConvertEnumerate::OnFnOpen(const CResData& cell) {
    if (mStack.size() == 0) {
        mStack.push_back(mTarget->GetRoot());
        return true;
    }
    // Aux is an index into the source context's functions. If it can't be resolved, an empty
    // handle is used, so the arguments still have a call to attach to.
    const FnHnd* fn = mSource->mContext != nullptr ? mSource->mContext->GetFn(cell.Aux()) : nullptr;
    EditResRef call = fn != nullptr ? mTarget->Create(*fn) : mTarget->Create(FnHnd());
    File(Number(cell), call);
    Attach(call);
    mStack.push_back(call);
    return true;
}

// There is no test on Aux as in the other close callbacks: for a call it holds the function index,
// and OnFnOpen pushes in every case.
bool MyConvertEnumerate::OnFnClose(const CResData&) {
    if (mStack.size() != 0) mStack.erase(mStack.end() - 1);
    return true;
}

bool MyConvertEnumerate::OnKey(const CResData& cell) {
    // Keys are not filed in mConverted, so a reference to a key finds no converted target and ends
    // up as a copy.
    mKeys.push_back(ConvertVal(cell));
    return true;
}

bool MyConvertEnumerate::OnVal(const CResData& cell) {
    EditResRef x = ConvertVal(cell);
    File(Number(cell), x);
    // Runs even when ConvertVal gave null, so that a dictionary key waiting for this value is used
    // up and not paired with the next one.
    Attach(x);
    return true;
}

bool MyConvertEnumerate::OnRefOpen(const CResData& cell) {
    mRefSources.push_back(&cell);
    // The target may not have been converted yet. The placeholder takes the position in the
    // parent, and the waiting key, now; ResolveRefs later changes this same cell in place.
    // mRefCells and mRefSources run parallel by index.
    EditResRef placeholder = mTarget->Create(eNull);
    mRefCells.push_back(placeholder);
    Attach(placeholder);
    return false;
}

bool MyConvertEnumerate::OnRefClose(const CResData&) { return true; }

EditResRef MyConvertEnumerate::ConvertVal(const CResData& cell) {
    const CResContext* context = mSource->mContext;
    switch (cell.Type()) {
        case eString: {
            const char* text = mSource->GetString(cell.mValue);
            // Count leaves out the closing zero byte, so one is added: a text of 5 characters
            // passes 6 bytes.
            StrData data{text, text != nullptr ? cell.Count() + 1 : 0};
            return mTarget->Create(data);
        }
        case eUInt:
        case eInt:
        case eFloat: {
            // Count 0 means a single number held in the cell itself. Its 32 bits are copied as
            // they are, whichever of the three types it has.
            if (cell.Count() == 0) {
                EditResRef scalar = mTarget->Create(cell.Type());
                mTarget->Cell(scalar.GetCell()).mValue = cell.mValue;
                return scalar;
            }
            const uint8_t* data = mSource->GetDataItem(cell.mValue);
            dtl::svector<uint32_t> words;
            // Zeros come first, so a vector whose data item is missing keeps its length and reads
            // as zeros.
            util::AppendZeros(words, cell.Count());
            if (data != nullptr) std::memcpy(words.data(), data, size_t(cell.Count()) * 4);
            EditResRef vector = mTarget->Create<unsigned int>(words.data(), cell.Count());
            // The vector was created from unsigned words. Only the type is changed afterwards, so
            // float bits are carried over without a numeric conversion.
            mTarget->Cell(vector.GetCell()).mType = cell.Type();
            return vector;
        }
        case eId: {
            const krt::HashString<krt::CHStrMgrNS>* id = context != nullptr ? context->GetID(cell.mValue) : nullptr;
            return id != nullptr ? mTarget->Create(*id) : EditResRef();
        }
        case eFile: {
            const resFileId* file = context != nullptr ? context->GetFile(cell.mValue) : nullptr;
            return file != nullptr ? mTarget->Create(*file) : EditResRef();
        }
        case eNull:
            return mTarget->Create(eNull);
        case eRef: {
            // Offsets are relative to the referring cell: number 40 with offset -15 names cell 25.
            // The sum is signed 64-bit so that a negative result is caught instead of wrapping.
            // Only targets filed so far are found.
            const int64_t target = int64_t(Number(cell)) + cell.Offset();
            if (target < 0 || target >= int64_t(mConverted.size())) return EditResRef();
            return mConverted[uint32_t(target)];
        }
        default:
            return EditResRef();
    }
}

// Must run after the whole walk, since a reference can point forward to a cell that is filed
// later.
void MyConvertEnumerate::ResolveRefs() {
    const uint32_t cellCount = mSource->mCellCount;
    for (uint32_t i = 0; i < mRefSources.size(); ++i) {
        const CResData& ref = *mRefSources[i];
        const uint32_t n = Number(ref);
        const int64_t t = int64_t(n) + ref.Offset();
        EditResRef placeholder = mRefCells[i];
        bool done = false;
        if (t >= 0 && t < int64_t(mConverted.size()) && !mConverted[uint32_t(t)].IsNull()) {
            EditResRef path = EditRes::GetPath(mConverted[uint32_t(t)], mTarget->GetRoot(), *mTarget);
            // The cell has to become a reference before the path can be added to it. If adding
            // fails, it goes back to eNull and the copy below takes over.
            if (mTarget->SetType(placeholder.GetCell(), eRef)) {
                // A converted target without a path (held only by function
                // arguments) leaves an empty reference: a copy would change
                // what the reference means, and writers refuse it instead.
                done = path.IsNull() || placeholder.Add(path);
                if (!done) mTarget->SetType(placeholder.GetCell(), eNull);
            }
        }
        // Targets that were not converted (keys, cells outside the node) are
        // copied in place.
        if (!done && t >= 0 && t < int64_t(cellCount)) {
            const CResLock target(mSource, mSource->mRoot + t);
            mTarget->SetVal(placeholder.GetCell(), target);
        }
        // Filed only now, so a later reference to this one finds the finished cell, while an
        // earlier one has already made a copy.
        File(n, placeholder);
    }
}

// ---- EditRes from binary --------------------------------------------------------

EditRes::EditRes(const CResLock& lock) : mRefCount(0) { __InitFromRes(lock); }

EditRes::EditRes(const CRes& res) : mRefCount(0) {
    const CResLock lock(&res);
    __InitFromRes(lock);
}

EditRes::EditRes(const CUnmanagedRes& res) : mRefCount(0) {
    const CResLock lock(static_cast<const CRes*>(&res));
    __InitFromRes(lock);
}

// Expects a freshly constructed resource. A null lock, or a node that is no array or dictionary,
// leaves it without cells.
void EditRes::__InitFromRes(const CResLock& lock) {
    const CRes* source = lock.GetRes();
    const CResData* node = lock.GetCell();
    if (source == nullptr || node == nullptr) return;
    mDetached.reserve(1024);
    mBlobs.reserve(1024);
    mWords.reserve(65536);
    mCells.reserve(source->mCellCount);
    mChars.reserve(source->mStringBlobSize);
    // The root must exist before the walk, because the callbacks fetch it with GetRoot. A typed
    // array is already complete here, bytes included.
    if (node->IsTypedArray()) {
        Create(BinaryArrayOf(*source, *node));
    } else if (node->IsPlainArray()) {
        Create(eArray);
    } else if (node->Type() == eDict) {
        Create(eDict);
    } else {
        return;
    }
    if (source->mContext != nullptr) {
        mContext.mIds.reserve(source->mContext->mIds.size());
        mContext.mFiles.reserve(source->mContext->mFiles.size());
        mContext.mFns.reserve(source->mContext->mFns.size());
    }
    bool walked;
    {
        // The inner scope destroys the converter, and with it its references to this resource's
        // cells, before DestroyAll can run.
        MyConvertEnumerate converter(this, source);
        walked = lock.Enumerate(&converter);
        if (walked) converter.ResolveRefs();
    }
    if (!walked) DestroyAll(true);
}

// ---- comparison with a binary node ---------------------------------------------------

namespace {

bool LockNumbersEqual(const EditRes& res, const TEditCell& c, const CResLock& lock) {
    const CResData& b = *lock.GetCell();
    if (c.mCount != b.Count()) return false;
    if (c.mCount == 0) {
        return c.mType == eFloat ? util::FloatBitsEqual(c.mValue, b.mValue) : c.mValue == b.mValue;
    }
    const uint8_t* data = lock.GetRes()->GetDataItem(b.mValue);
    // Vectors are compared byte by byte, so 0.0 and -0.0 differ while NaNs with the same bits
    // match.
    return data != nullptr && std::memcmp(res.GetWords().data() + c.mValue, data, size_t(c.mCount) * 4) == 0;
}

}  // namespace

bool EditResRef::operator==(const CResLock& lock) const { return EqualsLock(lock); }

// Compares by content, recursing through operator== for children. Two nulls are equal; a null and
// a node are not.
bool EditResRef::EqualsLock(const CResLock& lock) const {
    const bool hasNode = lock.GetRes() != nullptr && lock.GetCell() != nullptr;
    if ((mRes != nullptr) != hasNode) return false;
    if (mRes == nullptr) return true;
    uint32_t t;
    if (!Target(t)) return false;
    const TEditCell& c = mRes->Cell(t);
    const CResData& b = *lock.GetCell();
    const CRes& res = *lock.GetRes();
    if (c.mType != b.Type()) return false;
    const CResContext* context = res.mContext;
    switch (c.mType) {
        case eRef:
            return true;  // without a path
        case eUInt:
        case eInt:
        case eFloat:
            return LockNumbersEqual(*mRes, c, lock);
        case eString: {
            const char* text = res.GetString(b.mValue);
            if (text == nullptr) return false;
            const uint32_t length = util::TextLength(*mRes, c);
            return length == std::strlen(text) &&
                   (length == 0 || std::memcmp(mRes->GetChars().data() + c.mValue, text, length) == 0);
        }
        case eId: {
            const krt::HashString<krt::CHStrMgrNS>* id = context != nullptr ? context->GetID(b.mValue) : nullptr;
            // Indices belong to their own contexts and may differ for the same identifier, so the
            // identifiers themselves are compared.
            return id != nullptr && *id == mRes->GetContext().mIds[c.mValue];
        }
        case eFile: {
            const resFileId* file = context != nullptr ? context->GetFile(b.mValue) : nullptr;
            return file != nullptr && file->SameFile(mRes->GetContext().mFiles[c.mValue]);
        }
        case eFnHnd: {
            const FnHnd* fn = context != nullptr ? context->GetFn(b.Aux()) : nullptr;
            if (fn == nullptr || !(*fn == mRes->GetContext().mFns[c.mAux]) || c.mCount != b.Count()) return false;
            for (uint32_t i = 0; i < c.mCount; ++i) {
                if (!(EditResRef(mRes, c.mChildren[i]) == lock[i])) return false;
            }
            return true;
        }
        case eDict: {
            if ((c.mAux == 0) != (b.Aux() == 0) || c.mCount != b.Count()) return false;
            if (c.mAux != 0) return true;
            // Keys and values alternate in mChildren: pair 3 sits at 6 and 7. Pairs are matched by
            // position, so the same pairs in another order compare unequal.
            for (uint32_t i = 0; i < c.mCount; ++i) {
                if (!(EditResRef(mRes, c.mChildren[2 * i]) == lock.DictKey(i))) return false;
                if (!(EditResRef(mRes, c.mChildren[2 * i + 1]) == lock.DictVal(i))) return false;
            }
            return true;
        }
        case eArray: {
            if ((c.mAux == 0) != (b.Aux() == 0) || c.mCount != b.Count()) return false;
            if (c.mAux == 0) {
                for (uint32_t i = 0; i < c.mCount; ++i) {
                    if (!(EditResRef(mRes, c.mChildren[i]) == lock[i])) return false;
                }
                return true;
            }
            if (c.mAux != b.Aux()) return false;
            const uint8_t* data = res.GetDataItem(b.mValue);
            const EditRes::TBlob& blob = mRes->GetBlobs()[c.mValue];
            if (data == blob.data()) return true;
            const size_t bytes = size_t(c.mCount) * c.mAux;
            // The blob may be longer than the elements need; only count times element size is
            // compared, such as 60 bytes for 5 elements of 12.
            return data != nullptr && blob.size() >= bytes && (bytes == 0 || std::memcmp(blob.data(), data, bytes) == 0);
        }
        default:
            return false;
    }
}

}  // namespace res
}  // namespace vdl

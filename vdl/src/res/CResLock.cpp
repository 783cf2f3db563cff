/*
 * Gives typed read access to one cell of a loaded resource and compares cells across resources. A
 * lock made from a CResRef holds a resource and a cell pointer and raises the resource's lock
 * count. A lock without a cell answers the As methods with the caller's default and indexing with
 * another empty lock, so lookups can be chained without tests in between. Numeric reads fetch a
 * raw 32-bit word and convert it by the cell's type. Comparison walks both trees at once and
 * carries a list of the pairs under way to get past cycles.
 */
#include "res/CResLock.h"

#include <cmath>
#include <cstring>

#include "res/CResContext.h"

namespace vdl {
namespace res {

namespace {

// Copying the bytes reinterprets them without breaking the aliasing rules; 0x3F800000 becomes 1.0.
float BitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// First element of a numeric cell as raw bits: word 1 for a scalar, else the
// first word of its vector.
bool CellNumericBits(const CRes* res, const CResData* cell, uint32_t& bits) {
    // Codes up to 2 are the numeric cells; among them a count of 0 means a scalar.
    if (cell->Code() > 2) return false;
    if (cell->Count() == 0) {
        bits = cell->mValue;
        return true;
    }
    // For a vector mValue is an index into the data table, not the number itself.
    const uint8_t* item = res->GetDataItem(cell->mValue);
    if (item == nullptr) return false;
    std::memcpy(&bits, item, sizeof(bits));
    return true;
}

// Converting a float outside the target range is undefined in C++, so the limits are handled
// first: -0.5 gives 0, 3.9 gives 3 and 5000000000.0 gives 4294967295.
uint32_t FloatToUnsigned(float value) {
    if (!(value >= 0.0f)) return 0;  // negative and NaN
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return uint32_t(value);
}

// NaN is tested on its own because both range comparisons are false for it and would let it reach
// the cast. The upper bound is 2147483648.0, since the largest int has no exact float.
int32_t FloatToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return 0x7FFFFFFF;
    if (value <= -2147483648.0f) return int32_t(0x80000000u);
    return int32_t(value);
}

// A number of cell type `type` (raw bits) as a float.
float BitsAsFloat(EType type, uint32_t bits) {
    // The same word is a different number by type: 0xFFFFFFFF is about 4.29e9 as eUInt and -1.0 as
    // eInt.
    switch (type) {
        case eUInt: return float(bits);
        case eInt: return float(int32_t(bits));
        default: return BitsToFloat(bits);
    }
}

const CResContext* ContextOf(const CRes* res) { return res != nullptr ? res->mContext : nullptr; }

// The pairs of containers whose comparison is under way: a reference back to
// one of them compares equal there (the comparison of that pair decides).
struct TEqualFrame {
    const CResData* mA;
    const CResData* mB;
    // Frames live on the stack of the recursive calls, so the list shrinks by itself as
    // comparisons return.
    const TEqualFrame* mOuter;

    bool Holds(const CResData* a, const CResData* b) const {
        for (const TEqualFrame* f = this; f != nullptr; f = f->mOuter) {
            // Both sides must match, since one cell can be compared with different partners during
            // a walk.
            if (f->mA == a && f->mB == b) return true;
        }
        return false;
    }
};

bool CellsEqual(const CRes* ra, const CResData* a, const CRes* rb, const CResData* b,
                const TEqualFrame* outer = nullptr);

// Children i of two containers, one reference followed on each side.
bool ChildrenEqual(const CRes* ra, const CResData* a, const CRes* rb, const CResData* b, uint32_t i,
                   const TEqualFrame& frame) {
    const CResData* ca = a->Child(i);
    const CResData* cb = b->Child(i);
    // Child and RawChild differ when a reference was followed. An ordinary child lies below its
    // container, so the frames need no search for it.
    if ((ca != a->RawChild(i) || cb != b->RawChild(i)) && frame.Holds(ca, cb)) return true;
    return CellsEqual(ra, ca, rb, cb, &frame);
}

// mValue is an index into each resource's own data table, so the items are fetched per side and
// compared by content. An item missing on either side makes the cells unequal.
bool ItemsEqual(const CRes* ra, const CResData* a, const CRes* rb, const CResData* b, uint64_t bytes) {
    const uint8_t* da = ra->GetDataItem(a->mValue);
    const uint8_t* db = rb->GetDataItem(b->mValue);
    if (da == nullptr || db == nullptr) return false;
    return da == db || std::memcmp(da, db, size_t(bytes)) == 0;
}

bool CellsEqual(const CRes* ra, const CResData* a, const CRes* rb, const CResData* b, const TEqualFrame* outer) {
    // The same cell equals itself at once, even when it holds a NaN.
    if (ra == rb && a == b) return true;
    if (a == nullptr || b == nullptr || ra == nullptr || rb == nullptr) return false;
    const TEqualFrame frame{a, b, outer};
    if (a->Code() != b->Code()) return false;
    switch (a->Type()) {
        case eString: {
            const char* ta = ra->GetString(a->mValue);
            const char* tb = rb->GetString(b->mValue);
            return ta != nullptr && tb != nullptr && std::strcmp(ta, tb) == 0;
        }
        case eUInt:
        case eInt:
        case eFloat:
            if (a->Count() != b->Count()) return false;
            if (a->Count() == 0) {
                // Float scalars compare as numbers, so 0.0 equals -0.0 and NaNs in two different
                // cells are unequal. Vectors compare by bytes below, where 0.0 and -0.0 differ.
                return a->Type() == eFloat ? BitsToFloat(a->mValue) == BitsToFloat(b->mValue)
                                           : a->mValue == b->mValue;
            }
            return ItemsEqual(ra, a, rb, b, 4ull * a->Count());
        case eDict: {
            if (a->Aux() != 0 || b->Aux() != 0 || a->Count() != b->Count()) return false;
            // Pairs are compared by position, so the same keys in another order make two
            // dictionaries unequal.
            for (uint32_t i = 0; i < a->Count(); ++i) {
                if (!CellsEqual(ra, a->RawChild(2 * i), rb, b->RawChild(2 * i), &frame)) return false;
                if (!ChildrenEqual(ra, a, rb, b, 2 * i + 1, frame)) return false;
            }
            return true;
        }
        case eArray:
            if (a->Aux() != 0) {
                if (a->Aux() != b->Aux() || a->Count() != b->Count()) return false;
                // Aux is the element size in bytes; widening it first keeps size times count from
                // wrapping at 32 bits.
                return ItemsEqual(ra, a, rb, b, uint64_t(a->Aux()) * a->Count());
            }
            if (b->Aux() != 0 || a->Count() != b->Count()) return false;
            for (uint32_t i = 0; i < a->Count(); ++i) {
                if (!ChildrenEqual(ra, a, rb, b, i, frame)) return false;
            }
            return true;
        case eFnHnd: {
            // Function, identifier and file cells hold indices into their own resource's context.
            // The same function may be 0 on one side and 4 on the other, so the entries are
            // compared, not the indices.
            const CResContext* ca = ContextOf(ra);
            const CResContext* cb = ContextOf(rb);
            const FnHnd* fa = ca != nullptr ? ca->GetFn(a->Aux()) : nullptr;
            const FnHnd* fb = cb != nullptr ? cb->GetFn(b->Aux()) : nullptr;
            if (fa == nullptr || fb == nullptr || *fa != *fb || a->Count() != b->Count()) return false;
            for (uint32_t i = 0; i < a->Count(); ++i) {
                if (!ChildrenEqual(ra, a, rb, b, i, frame)) return false;
            }
            return true;
        }
        case eId: {
            const CResContext* ca = ContextOf(ra);
            const CResContext* cb = ContextOf(rb);
            const CResContext::TStr* ia = ca != nullptr ? ca->GetID(a->mValue) : nullptr;
            const CResContext::TStr* ib = cb != nullptr ? cb->GetID(b->mValue) : nullptr;
            return ia != nullptr && ib != nullptr && *ia == *ib;
        }
        case eFile: {
            const CResContext* ca = ContextOf(ra);
            const CResContext* cb = ContextOf(rb);
            const resFileId* fa = ca != nullptr ? ca->GetFile(a->mValue) : nullptr;
            const resFileId* fb = cb != nullptr ? cb->GetFile(b->mValue) : nullptr;
            return fa != nullptr && fb != nullptr && fa->SameFile(*fb);
        }
        case eRef:
        case eNull:
            return true;
        default:
            return false;
    }
}

}  // namespace

CResLock::CResLock(const CResRef& ref) {
    const CRes* res = ref.mRes;
    // Nothing is set or counted unless the resource is loaded and the index is in range; 3 cells
    // admit 0 to 2.
    if (res != nullptr && res->IsLoaded() && ref.mIndex < res->mCellCount) {
        mRes = res;
        mCell = res->mRoot + ref.mIndex;
        // The count makes ReleaseBinaryData and CResManager::Garbage leave the resource alone
        // while mCell points into it.
        ++mRes->mLockCount;
    }
}

CResLock::operator CResRef() const {
    if (mCell == nullptr) return CResRef();
    return CResRef(const_cast<CRes*>(mRes), mRes->GetOffset(mCell));
}

CResLock CResLock::operator[](uint32_t index) const {
    if (mCell == nullptr) return CResLock();
    // Numeric vectors and typed arrays have no child cells and give an empty lock here; AsBinArray
    // reaches their elements.
    if (!(mCell->IsPlainArray() || mCell->Type() == eFnHnd) || index >= mCell->Count()) return CResLock();
    return CResLock(mRes, mCell->Child(index));
}

CResLock CResLock::DictKey(uint32_t index) const {
    if (mCell == nullptr || mCell->Type() != eDict || index >= mCell->Count()) return CResLock();
    // Pair i lies in cells 2i and 2i + 1, so pair 3 has its key at 6 and its value at 7. The key
    // is taken raw, while DictVal follows a reference.
    return CResLock(mRes, mCell->RawChild(2 * index));
}

CResLock CResLock::DictVal(uint32_t index) const {
    if (mCell == nullptr || mCell->Type() != eDict || index >= mCell->Count()) return CResLock();
    return CResLock(mRes, mCell->Child(2 * index + 1));
}

bool CResLock::NumericBits(uint32_t& bits) const {
    return mCell != nullptr && CellNumericBits(mRes, mCell, bits);
}

uint32_t CResLock::AsUnsigned(uint32_t def) const {
    uint32_t bits;
    if (!NumericBits(bits)) return def;
    // The bits of an eInt pass unchanged, so -1 reads as 4294967295, while a negative float is
    // clamped to 0.
    return mCell->Type() == eFloat ? FloatToUnsigned(BitsToFloat(bits)) : bits;
}

int32_t CResLock::AsInt(int32_t def) const {
    uint32_t bits;
    if (!NumericBits(bits)) return def;
    // An eUInt of 4294967295 reads as -1 here; a float beyond the range is clamped.
    return mCell->Type() == eFloat ? FloatToInt(BitsToFloat(bits)) : int32_t(bits);
}

float CResLock::AsFloat(float def) const {
    uint32_t bits;
    if (!NumericBits(bits)) return def;
    return BitsAsFloat(mCell->Type(), bits);
}

bool CResLock::AsBool(bool def) const {
    uint32_t bits;
    if (!NumericBits(bits)) return def;
    // A float is first cut to a whole unsigned number: 1.5 is true, 0.5 and -1.0 are false. For
    // integers any set bit gives true.
    return mCell->Type() == eFloat ? FloatToUnsigned(BitsToFloat(bits)) != 0 : bits != 0;
}

BinArray CResLock::AsBinArray(const BinArray& def) const {
    if (mCell == nullptr) return def;
    uint32_t elemSize = 0;
    if (mCell->IsNumericVector()) {
        elemSize = 4;
    } else if (mCell->IsTypedArray()) {
        elemSize = mCell->Aux();
    } else {
        return def;
    }
    const uint8_t* item = mRes->GetDataItem(mCell->mValue);
    if (item == nullptr) return def;
    BinArray result;
    // Points into the resource's data without a copy, so the result must not outlive that data.
    result.mData = item;
    result.mElemSize = elemSize;
    result.mCount = mCell->Count();
    return result;
}

// No text is copied, so the caller must not free or change the result.
const char* CResLock::AsChar(const char* def) const {
    if (mCell == nullptr) return def;
    const CResContext* context = mRes->mContext;
    switch (mCell->Type()) {
        case eString: {
            const char* text = mRes->GetString(mCell->mValue);
            return text != nullptr ? text : def;
        }
        case eId: {
            const TStr* id = context != nullptr ? context->GetID(mCell->mValue) : nullptr;
            return id != nullptr ? id->GetText() : def;
        }
        case eFile: {
            const resFileId* file = context != nullptr ? context->GetFile(mCell->mValue) : nullptr;
            return file != nullptr ? file->GetFullNameNoCopy() : def;
        }
        default:
            return def;
    }
}

CResLock::TStr CResLock::AsStrId(const TStr& def) const {
    if (mCell == nullptr) return def;
    if (mCell->Type() == eId) {
        const TStr* id = mRes->mContext != nullptr ? mRes->mContext->GetID(mCell->mValue) : nullptr;
        return id != nullptr ? *id : def;
    }
    // Both kinds yield plain text through AsChar, from which a new identifier is made.
    if (mCell->Type() == eString || mCell->Type() == eFile) {
        const char* text = AsChar(nullptr);
        return text != nullptr ? TStr(text) : def;
    }
    return def;
}

// Lends the context's own entry instead of a copy; null stands for a cell that is no identifier.
const CResLock::TStr* CResLock::PeekStrId() const {
    if (mCell == nullptr || mCell->Type() != eId || mRes->mContext == nullptr) return nullptr;
    return mRes->mContext->GetID(mCell->mValue);
}

resFileId CResLock::AsFile(const resFileId& def) const {
    if (mCell == nullptr) return def;
    // A file cell holds an index into the context's files; identifiers and strings are taken as
    // file names instead.
    if (mCell->Type() == eFile) return Val<resFileId>(def);
    if (mCell->Type() == eId || mCell->Type() == eString) {
        const char* text = AsChar(nullptr);
        return text != nullptr ? resFileId(text) : def;
    }
    return def;
}

template <>
resFileId CResLock::Val<resFileId>(const resFileId& def) const {
    if (mCell == nullptr || mCell->Type() != eFile || mRes->mContext == nullptr) return def;
    const resFileId* file = mRes->mContext->GetFile(mCell->mValue);
    return file != nullptr ? *file : def;
}

bool CResLock::ReadFloats(float* values, uint32_t n) const {
    if (mCell == nullptr || n == 0 || n > 4) return false;
    const CResData* cell = mCell;
    const uint32_t count = cell->Count();
    if (cell->IsTypedArray()) {
        // A typed array is copied as raw floats whatever its element size; it just needs enough
        // bytes. For n of 4, elements of 2 bytes need a count of 8.
        if (uint64_t(cell->Aux()) * count < 4ull * n) return false;
        const uint8_t* item = mRes->GetDataItem(cell->mValue);
        if (item == nullptr) return false;
        std::memcpy(values, item, 4u * n);
        return true;
    }
    if (cell->Code() <= 2) {
        // A scalar has count 0 and so fails even for n of 1; AsFloat reads those.
        if (count < n) return false;
        const uint8_t* item = mRes->GetDataItem(cell->mValue);
        if (item == nullptr) return false;
        if (cell->Type() == eFloat) {  // the stored bits are the values
            std::memcpy(values, item, 4u * n);
            return true;
        }
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t bits;
            std::memcpy(&bits, item + 4 * k, sizeof(bits));
            values[k] = BitsAsFloat(cell->Type(), bits);
        }
        return true;
    }
    if (cell->IsPlainArray() && count >= n) {
        for (uint32_t k = 0; k < n; ++k) {
            const CResData* child = cell->Child(k);
            uint32_t bits;
            // A child that is not numeric leaves its slot as the caller set it and the result is
            // still true, so fill values with defaults before the call.
            if (CellNumericBits(mRes, child, bits)) values[k] = BitsAsFloat(child->Type(), bits);
        }
        return true;
    }
    return false;
}

bool CResLock::Enumerate(CRes::IEnumerate* walker) const {
    if (mCell == nullptr || walker == nullptr) return false;
    if (!walker->OnOpen(*mCell)) return false;
    // When the walk returns false, OnClose is not called.
    if (!mCell->Enumerate(walker)) return false;
    return walker->OnClose();
}

bool CResLock::operator==(const CResLock& other) const {
    // Two locks with neither resource nor cell are equal; one without a cell does not equal one
    // that has a cell.
    if (mRes == other.mRes && mCell == other.mCell) return true;
    if (mCell == nullptr || other.mCell == nullptr) return false;
    return CellsEqual(mRes, mCell, other.mRes, other.mCell);
}

}  // namespace res
}  // namespace vdl

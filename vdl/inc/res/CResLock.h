// Reading handle of one cell of a loaded resource. A non-empty lock holds one
// count on its resource's mLockCount, which keeps the resource from being
// collected. Reads never fail: an empty lock, a wrong type, a missing key or an
// index out of range give the default (or an empty lock), so chains of lookups
// need no checks in between. Two machine words, passed by value. Main thread
// only.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "res/CRes.h"
#include "res/CResData.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {

class CResLock {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CResLock() = default;
    // The root cell of a loaded resource; empty otherwise.
    explicit CResLock(const CRes* res)
        : CResLock(res != nullptr && res->IsLoaded() ? res : nullptr,
                   res != nullptr && res->IsLoaded() ? res->mRoot : nullptr) {}
    // `cell` of `res`; empty unless both are given.
    CResLock(const CRes* res, const CResData* cell) {
        if (res != nullptr && cell != nullptr) {
            mRes = res;
            mCell = cell;
            ++mRes->mLockCount;
        }
    }
    // The referenced cell of a loaded resource; empty when the resource is not
    // loaded or the index lies past its cells.
    explicit CResLock(const CResRef& ref);
    CResLock(const CResLock& other) : CResLock(other.mRes, other.mCell) {}
    CResLock& operator=(const CResLock& other) {
        if (this != &other) {
            if (other.mRes != nullptr) ++other.mRes->mLockCount;
            Drop();
            mRes = other.mRes;
            mCell = other.mCell;
        }
        return *this;
    }
    ~CResLock() { Drop(); }

    // A reference to the same cell (one count on mRefCount); null when empty.
    operator CResRef() const;

    // Shape of the cell.
    bool IsOk() const { return mCell != nullptr; }
    EType Type() const { return mCell != nullptr ? mCell->Type() : eNull; }
    uint32_t Size() const { return mCell != nullptr ? mCell->Count() : 0u; }
    const CRes* GetRes() const { return mRes; }
    const CResData* GetCell() const { return mCell; }

    // Child i of a plain array or a function cell (one reference followed).
    CResLock operator[](uint32_t index) const;
    CResLock operator[](int index) const { return index < 0 ? CResLock() : (*this)[uint32_t(index)]; }

    // Key cell and value cell (one reference followed) of dictionary entry i.
    CResLock DictKey(uint32_t index) const;
    CResLock DictVal(uint32_t index) const;
    // Value of the first entry whose key is the identifier `key` (case ignored).
    template <class K>
    CResLock DictFind(const K& key) const;
    template <class K>
    CResLock operator()(const K& key) const {
        return DictFind(key);
    }

    // Typed reads; each returns its default when the cell holds no fitting value.
    uint32_t AsUnsigned(uint32_t def) const;
    int32_t AsInt(int32_t def) const;
    float AsFloat(float def) const;
    bool AsBool(bool def) const;
    BinArray AsBinArray(const BinArray& def) const;
    // eString: the text (valid while the resource lives); eId: the identifier's
    // text; eFile: the full name in the shared name buffer of resFileId.
    const char* AsChar(const char* def) const;
    TStr AsStrId(const TStr& def) const;
    // eId: the context's identifier itself, valid while the resource lives (no
    // count taken); null for any other cell or an index past the table.
    const TStr* PeekStrId() const;
    resFileId AsFile(const resFileId& def) const;
    template <class V>
    V Val(const V& def) const;

    // Vectors of 2, 3 or 4 floats, for any vector type with float members x, y
    // (z, w); see ReadFloats for the forms accepted.
    template <class V>
    V AsVec2(const V& def) const {
        float values[2] = {def.x, def.y};
        return ReadFloats(values, 2) ? V{values[0], values[1]} : def;
    }
    template <class V>
    V AsVec3(const V& def) const {
        float values[3] = {def.x, def.y, def.z};
        return ReadFloats(values, 3) ? V{values[0], values[1], values[2]} : def;
    }
    template <class V>
    V AsVec4(const V& def) const {
        float values[4] = {def.x, def.y, def.z, def.w};
        return ReadFloats(values, 4) ? V{values[0], values[1], values[2], values[3]} : def;
    }
    // Fills `values` (n of 2..4, preset with the default) from a typed array of
    // at least 4n bytes (raw floats), a numeric vector of at least n elements
    // (converted), or a plain array of at least n children (numeric children
    // converted, other components keep the preset). False: use the default.
    bool ReadFloats(float* values, uint32_t n) const;

    // OnOpen(cell), the walk of the cell, then OnClose; false for an empty lock,
    // a null walker or a stopped walk.
    bool Enumerate(CRes::IEnumerate* walker) const;

    // Deep comparison of the two cells' trees.
    bool operator==(const CResLock& other) const;
    bool operator!=(const CResLock& other) const { return !(*this == other); }

    const CRes* mRes = nullptr;
    const CResData* mCell = nullptr;

private:
    void Drop() {
        if (mRes != nullptr) --mRes->mLockCount;
        mRes = nullptr;
        mCell = nullptr;
    }
    // The first element of a numeric cell as raw bits (word 1 for a scalar);
    // false when the cell is not numeric or its vector cannot be read.
    bool NumericBits(uint32_t& bits) const;
};

template <class K>
inline CResLock CResLock::DictFind(const K& key) const {
    return mCell != nullptr ? CResLock(mRes, mCell->DictFind(mRes, key)) : CResLock();
}

template <>
resFileId CResLock::Val<resFileId>(const resFileId& def) const;

}  // namespace res
}  // namespace vdl

// Storable handle of one cell of a resource: the resource and the cell's index
// from the root. A reference with a resource holds one count on its mRefCount
// (not a lock); turn it into a CResLock to read.
#pragma once

#include <cstdint>

#include "res/CRes.h"

namespace vdl {
namespace res {

class CResRef {
public:
    CResRef() = default;
    // Counts itself on `res` when it is not null.
    CResRef(CRes* res, uint32_t index) : mRes(res), mIndex(index) {
        if (mRes != nullptr) ++mRes->mRefCount;
    }
    CResRef(const CResRef& other) : CResRef(other.mRes, other.mIndex) {}
    CResRef& operator=(const CResRef& other) {
        // Read the source before dropping: `other` may be this reference.
        CRes* const res = other.mRes;
        const uint32_t index = other.mIndex;
        if (res != nullptr) ++res->mRefCount;
        Drop();
        mRes = res;
        mIndex = index;
        return *this;
    }
    ~CResRef() { Drop(); }

    bool IsNull() const { return mRes == nullptr; }
    CRes* GetRes() const { return mRes; }
    uint32_t GetIndex() const { return mIndex; }
    bool operator==(const CResRef& other) const {
        return mRes == other.mRes && mIndex == other.mIndex;
    }
    bool operator!=(const CResRef& other) const { return !(*this == other); }

    CRes* mRes = nullptr;
    uint32_t mIndex = 0;

private:
    void Drop() {
        if (mRes != nullptr) --mRes->mRefCount;
        mRes = nullptr;
        mIndex = 0;
    }
};

}  // namespace res
}  // namespace vdl

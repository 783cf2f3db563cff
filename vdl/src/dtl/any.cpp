#include "dtl/any.h"

#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

void any::Assign(const TTypeInfo* type, const void* value) {
    if (type == nullptr || value == nullptr) {
        clear();
        return;
    }
    // Copy first: `value` may be this any's own value.
    void* copy = krt::mem::Alloc(type->mSize != 0 ? type->mSize : 1u, 2);
    if (copy == nullptr) {
        clear();
        return;
    }
    type->CreateCopy(copy, value);
    clear();
    mType = type;
    mValue = copy;
}

void any::clear() {
    if (mValue != nullptr) {
        mType->Destroy(mValue);
        krt::mem::Free(mValue);
    }
    mType = nullptr;
    mValue = nullptr;
}

}  // namespace dtl
}  // namespace vdl

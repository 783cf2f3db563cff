#include "VexorSDK/shared/framework/tdf/tdfvariable.h"

namespace Vexor {

void VariableTdfBase::set(Tdf* tdf, bool owned, MemoryGroupId memGroupId) {
    clear();
    mTdf = tdf;
    mOwned = owned;
    mTdfMemGroupId = memGroupId;
}

void VariableTdfBase::clear() {
    if (mTdf && mOwned)
        destroyInGroup(mTdfMemGroupId, mTdf);
    mTdf = nullptr;
}

bool VariableTdfBase::copyInto(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                               VariableTdfBase& target) const {
    if (&target == this)
        return true;
    target.clear();
    if (!mTdf)
        return false;
    Tdf* copy = mTdf->clone(mOwnMemGroupId, true);
    if (!copy)
        return false;
    target.set(copy, true, mOwnMemGroupId);
    return visitor.visit(rootTdf, parentTdf, tag, *copy, *mTdf);
}

}  // namespace Vexor

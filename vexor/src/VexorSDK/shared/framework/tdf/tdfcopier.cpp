#include "VexorSDK/shared/framework/tdf/tdfcopier.h"

#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvariable.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"

namespace Vexor {

void TdfCopier::beginArea(Tdf& target, const Tdf& source) {
    uint32_t size = source.getRequiredStringBufferSize(mOnlyNeeded);
    mCursor = target.allocateAndSetBufferTable(size);
    mEnd = mCursor ? mCursor + size : nullptr;
}

bool TdfCopier::visit(Tdf& tdf, const Tdf& referenceValue) {
    if (&tdf == &referenceValue)
        return true;
    beginArea(tdf, referenceValue);
    tdf.visit(*this, tdf, referenceValue);
    return true;
}

bool TdfCopier::visit(TdfUnion& tdf, const TdfUnion& referenceValue) {
    if (&tdf == &referenceValue)
        return true;
    beginArea(tdf, referenceValue);
    tdf.switchActiveMember(referenceValue.getActiveMemberIndex());
    tdf.visit(*this, tdf, referenceValue);
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
                      const TdfVectorBase& referenceValue) {
    // initVector empties the list itself, keeping the block its elements
    // take when it holds them (and the elements made there, when every
    // member of theirs is copied over).
    value.initVector(referenceValue.vectorSize());
    ++mElementDepth;
    value.visitMembers(*this, rootTdf, parentTdf, tag, referenceValue);
    --mElementDepth;
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value,
                      const TdfMapBase& referenceValue) {
    value.initMap(referenceValue.mapSize());
    ++mElementDepth;
    value.visitMembers(*this, rootTdf, parentTdf, tag, referenceValue);
    --mElementDepth;
    return true;
}

#define VEXOR_COPY_VALUE(Type)                                                                \
    bool TdfCopier::visit(Tdf&, Tdf&, uint32_t, Type& value, Type referenceValue, Type) {      \
        value = referenceValue;                                                               \
        return true;                                                                          \
    }
VEXOR_COPY_VALUE(bool)
VEXOR_COPY_VALUE(int8_t)
VEXOR_COPY_VALUE(uint8_t)
VEXOR_COPY_VALUE(int16_t)
VEXOR_COPY_VALUE(uint16_t)
VEXOR_COPY_VALUE(int32_t)
VEXOR_COPY_VALUE(uint32_t)
VEXOR_COPY_VALUE(int64_t)
VEXOR_COPY_VALUE(uint64_t)
#undef VEXOR_COPY_VALUE

bool TdfCopier::visit(Tdf&, Tdf&, uint32_t, TdfBitfield& value, const TdfBitfield& referenceValue) {
    value.setBits(referenceValue.getBits());
    return true;
}

bool TdfCopier::visit(Tdf&, Tdf&, uint32_t, TdfStringBase& value, const TdfStringBase& referenceValue,
                      const char*) {
    if (&value == &referenceValue)
        return true;
    const uint32_t capacity = value.getMaxLength();
    uint32_t length = referenceValue.length();
    if (length > capacity - 1)
        length = capacity - 1;
    uint32_t need = mOnlyNeeded ? length + 1 : capacity;
    if (mCursor && static_cast<uint32_t>(mEnd - mCursor) >= need) {
        mCursor = value.copyToBuffer(referenceValue.c_str(), length, mCursor, !mOnlyNeeded);
    } else {
        // Storage of its own at full capacity takes a text in place; any
        // other (a text area's) is left for storage of its own, and an
        // empty text leaves the string unset.
        if (!value.isOwned() || length == 0)
            value.release();
        value.set(referenceValue.c_str(), length);
    }
    return true;
}

bool TdfCopier::visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob& referenceValue) {
    // An empty blob leaves its target as it was: an element kept from an
    // earlier copy is emptied, as a new one would be.
    if (mElementDepth != 0 && referenceValue.getCount() == 0)
        value.setData(nullptr, 0);
    else
        referenceValue.copyInto(value);
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf&, uint32_t, Tdf& value, const Tdf& referenceValue) {
    if (&value != &referenceValue)
        value.visit(*this, rootTdf, referenceValue);
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf&, uint32_t, TdfUnion& value, const TdfUnion& referenceValue) {
    if (&value == &referenceValue)
        return true;
    value.switchActiveMember(referenceValue.getActiveMemberIndex());
    value.visit(*this, rootTdf, referenceValue);
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
                      const VariableTdfBase& referenceValue) {
    return referenceValue.copyInto(*this, rootTdf, parentTdf, tag, value);
}

}  // namespace Vexor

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
    value.clearVector();
    value.initVector(referenceValue.vectorSize());
    value.visitMembers(*this, rootTdf, parentTdf, tag, referenceValue);
    return true;
}

bool TdfCopier::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value,
                      const TdfMapBase& referenceValue) {
    value.clearMap();
    value.initMap(referenceValue.mapSize());
    value.visitMembers(*this, rootTdf, parentTdf, tag, referenceValue);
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
    uint32_t length = referenceValue.length();
    if (length > value.getMaxLength() - 1)
        length = value.getMaxLength() - 1;
    uint32_t need = mOnlyNeeded ? length + 1 : value.getMaxLength();
    if (mCursor && static_cast<uint32_t>(mEnd - mCursor) >= need) {
        mCursor = value.copyToBuffer(referenceValue.c_str(), mCursor, !mOnlyNeeded);
    } else {
        value.release();
        value.set(referenceValue.c_str());
    }
    return true;
}

bool TdfCopier::visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob& referenceValue) {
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

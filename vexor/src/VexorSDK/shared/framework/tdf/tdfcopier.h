// Deep copy of one record into another of the same class. The target gets one
// text area sized by the source; every string of the target tree is placed in
// it in walk order. A string that would not fit (an estimated copy of nested
// lists, or no area at all) takes storage of its own instead, in place when
// it owns its full capacity already. Lists of records keep the block their
// elements take when it holds the source's count.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdf.h"

namespace Vexor {

class TdfCopier : public TdfVisitor {
public:
    explicit TdfCopier(bool onlyNeeded) : mOnlyNeeded(onlyNeeded) {}

    bool visit(Tdf& tdf, const Tdf& referenceValue) override;
    bool visit(TdfUnion& tdf, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
               const TdfVectorBase& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase& referenceValue) override;
    bool visit(Tdf&, Tdf&, uint32_t, bool& value, bool referenceValue, bool) override;
    bool visit(Tdf&, Tdf&, uint32_t, int8_t& value, int8_t referenceValue, int8_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, uint8_t& value, uint8_t referenceValue, uint8_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, int16_t& value, int16_t referenceValue, int16_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, uint16_t& value, uint16_t referenceValue, uint16_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, int32_t& value, int32_t referenceValue, int32_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, uint32_t& value, uint32_t referenceValue, uint32_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, int64_t& value, int64_t referenceValue, int64_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, uint64_t& value, uint64_t referenceValue, uint64_t) override;
    bool visit(Tdf&, Tdf&, uint32_t, TdfBitfield& value, const TdfBitfield& referenceValue) override;
    bool visit(Tdf&, Tdf&, uint32_t, TdfStringBase& value, const TdfStringBase& referenceValue,
               const char*) override;
    bool visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
               const VariableTdfBase& referenceValue) override;

private:
    void beginArea(Tdf& target, const Tdf& source);

    bool mOnlyNeeded;
    // Lists and maps being filled round the member visited: their elements
    // may be kept from the target's earlier copy, and end as new ones would.
    uint32_t mElementDepth = 0;
    char* mCursor = nullptr;
    char* mEnd = nullptr;
};

}  // namespace Vexor

/*
 * Runs an encoder or decoder over one record, with the buffer attached only for the length of the
 * call.
 */
#include "VexorSDK/shared/framework/protocol/encoder.h"

namespace Vexor {

bool TdfEncoder::encode(RawBuffer* buffer, const Tdf* tdf) {
    if (!tdf)
        return false;
    setBuffer(buffer);
    Tdf& record = const_cast<Tdf&>(*tdf);
    bool result;
    if (record.isUnion())
        result = visit(static_cast<TdfUnion&>(record), static_cast<TdfUnion&>(record));
    else
        result = visit(record, record);
    // Saved across setBuffer, which may reset the count, as HeatDecoder's does; callers can then
    // still read it.
    int32_t errors = mErrorCount;
    setBuffer(nullptr);
    mErrorCount = errors;
    return result;
}

bool TdfDecoder::decode(RawBuffer* buffer, Tdf* tdf) {
    if (!tdf)
        return false;
    setBuffer(buffer);
    bool result = visit(*tdf, *tdf);
    int32_t errors = mErrorCount;
    setBuffer(nullptr);
    mErrorCount = errors;
    return result;
}

}  // namespace Vexor

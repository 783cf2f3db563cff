#include "VexorSDK/shared/framework/protocol/heatencoder.h"

#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/tdf/tdflayout.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvariable.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstring>

namespace Vexor {

using namespace HeatUtil;

namespace {

// Writes the low Width bytes (1, 2, 4 or 8) of `value`, most significant first.
template <uint32_t Width>
inline void storeBigEndian(uint8_t* out, uint64_t value) {
    static_assert(Width == 1 || Width == 2 || Width == 4 || Width == 8, "an integer element is 1, 2, 4 or 8 bytes");
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (Width == 1) {
        out[0] = static_cast<uint8_t>(value);
    } else if (Width == 2) {
        uint16_t swapped = __builtin_bswap16(static_cast<uint16_t>(value));
        memcpy(out, &swapped, 2);
    } else if (Width == 4) {
        uint32_t swapped = __builtin_bswap32(static_cast<uint32_t>(value));
        memcpy(out, &swapped, 4);
    } else {
        uint64_t swapped = __builtin_bswap64(value);
        memcpy(out, &swapped, 8);
    }
#else
    for (uint32_t i = 0; i < Width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (Width - 1 - i)));
#endif
}

uint32_t varsizeBytes(uint32_t value, uint8_t* out) {
    if (value < 0x80) {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    if (value < 0x4000) {
        out[0] = static_cast<uint8_t>((value >> 7) | 0x80);
        out[1] = static_cast<uint8_t>(value & 0x7F);
        return 2;
    }
    out[0] = static_cast<uint8_t>(((value >> 14) & 0x7F) | 0x80);
    out[1] = static_cast<uint8_t>(((value >> 7) & 0x7F) | 0x80);
    out[2] = static_cast<uint8_t>(value & 0x7F);
    return 3;
}

// The three tag bytes (tag holds them shifted up by 8) and the type byte of a
// member header.
inline void storeTagAndType(uint8_t* out, uint32_t tag, uint8_t typeByte) {
    storeBigEndian<4>(out, (tag & 0xFFFFFF00u) | typeByte);
}

}  // namespace

void HeatEncoder::setBuffer(RawBuffer* buffer) {
    mBuffer = buffer;
    mErrorCount = 0;
    mEncodeSize = 0;
    mDepth = 0;
    memset(&mStack[0], 0, sizeof(Frame));
    mStack[0].kind = FRAME_RECORD;
}

bool HeatEncoder::putBytes(const uint8_t* bytes, uint32_t count) {
    uint8_t* place = mBuffer ? mBuffer->acquire(count) : nullptr;
    if (!place) {
        ++mErrorCount;
        return false;
    }
    // Headers and sizes are a few bytes: a loop beats a library call.
    for (uint32_t i = 0; i < count; ++i)
        place[i] = bytes[i];
    mBuffer->put(count);
    return true;
}

bool HeatEncoder::putVarsize(uint32_t value) {
    uint8_t bytes[3];
    uint32_t count;
    if (value > kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    if (value < 0x80) {
        bytes[0] = static_cast<uint8_t>(value);
        count = 1;
    } else if (value < 0x4000) {
        bytes[0] = static_cast<uint8_t>((value >> 7) | 0x80);
        bytes[1] = static_cast<uint8_t>(value & 0x7F);
        count = 2;
    } else {
        bytes[0] = static_cast<uint8_t>(((value >> 14) & 0x7F) | 0x80);
        bytes[1] = static_cast<uint8_t>(((value >> 7) & 0x7F) | 0x80);
        bytes[2] = static_cast<uint8_t>(value & 0x7F);
        count = 3;
    }
    return putBytes(bytes, count);
}

bool HeatEncoder::putTypeAndSize(uint8_t type, uint32_t size, bool force) {
    if (size <= 14 && !force) {
        uint8_t byte = static_cast<uint8_t>((type << 4) | size);
        return putBytes(&byte, 1);
    }
    if (size > kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    uint8_t byte = static_cast<uint8_t>((type << 4) | kSizeFollows);
    return putBytes(&byte, 1) && putVarsize(size);
}

bool HeatEncoder::putHeader(uint32_t tag, uint8_t type, uint32_t size) {
    uint8_t bytes[3] = {static_cast<uint8_t>(tag >> 24), static_cast<uint8_t>(tag >> 16),
                        static_cast<uint8_t>(tag >> 8)};
    return putBytes(bytes, 3) && putTypeAndSize(type, size, false);
}

uint32_t HeatEncoder::headerBytes(uint32_t tag, uint8_t type, uint32_t size, uint8_t* out) {
    if (size <= 14) {
        storeTagAndType(out, tag, static_cast<uint8_t>((type << 4) | size));
        return 4;
    }
    storeTagAndType(out, tag, static_cast<uint8_t>((type << 4) | kSizeFollows));
    return 4 + varsizeBytes(size, out + 4);
}

bool HeatEncoder::handleDeferredEncode() {
    Frame& frame = mStack[mDepth];
    if (!frame.headerPending)
        return true;
    frame.headerPending = false;
    // The whole header in one write where it fits and every size is in range;
    // else element by element, failing where the original sequence fails.
    bool listFrame = frame.kind == FRAME_LIST;
    bool inRange = frame.count <= kMaxVarsize && (!listFrame || frame.count <= 3);
    for (uint32_t i = 0; listFrame && inRange && i < frame.count; ++i)
        inRange = frame.dimensions[i] <= kMaxVarsize;
    const uint32_t longest = 7 + 3 * 3;
    uint8_t* place = inRange && mBuffer ? mBuffer->acquire(longest) : nullptr;
    if (place) {
        uint32_t length = headerBytes(frame.tag, listFrame ? HEAT_TYPE_ARRAY : HEAT_TYPE_MAP, frame.count, place);
        for (uint32_t i = 0; listFrame && i < frame.count; ++i)
            length += varsizeBytes(frame.dimensions[i], place + length);
        mBuffer->put(length);
        return true;
    }
    if (listFrame) {
        if (!putHeader(frame.tag, HEAT_TYPE_ARRAY, frame.count))
            return false;
        for (uint32_t i = 0; i < frame.count; ++i) {
            if (!putVarsize(frame.dimensions[i]))
                return false;
        }
        return true;
    }
    return putHeader(frame.tag, HEAT_TYPE_MAP, frame.count);
}

int32_t HeatEncoder::elementPrefix(uint32_t tag, uint8_t type, uint32_t size, uint8_t* out) {
    if (mStack[mDepth].headerPending && !handleDeferredEncode())
        return -1;
    if (size > kMaxVarsize) {
        ++mErrorCount;
        return -1;
    }
    Frame& frame = mStack[mDepth];
    uint32_t count = 0;
    bool isString = type == HEAT_TYPE_STRING;
    if (frame.kind == FRAME_RECORD || frame.kind == FRAME_UNION) {
        out[0] = static_cast<uint8_t>(tag >> 24);
        out[1] = static_cast<uint8_t>(tag >> 16);
        out[2] = static_cast<uint8_t>(tag >> 8);
        count = 3;
    } else {
        bool* due = !frame.firstTypeWritten ? &frame.firstTypeWritten
                    : !frame.secondTypeWritten ? &frame.secondTypeWritten
                                               : nullptr;
        if (!due)
            return static_cast<int32_t>(isString ? varsizeBytes(size, out) : 0);
        *due = true;
        if (isString) {
            out[0] = static_cast<uint8_t>((type << 4) | kSizeFollows);
            return static_cast<int32_t>(1 + varsizeBytes(size, out + 1));
        }
    }
    if (size <= 14) {
        out[count++] = static_cast<uint8_t>((type << 4) | size);
    } else {
        out[count++] = static_cast<uint8_t>((type << 4) | kSizeFollows);
        count += varsizeBytes(size, out + count);
    }
    return static_cast<int32_t>(count);
}

bool HeatEncoder::putElement(uint32_t tag, uint8_t type, uint32_t size, const uint8_t* payload, uint32_t payloadSize) {
    uint8_t prefix[8];
    int32_t prefixSize = elementPrefix(tag, type, size, prefix);
    if (prefixSize < 0)
        return false;
    uint32_t total = static_cast<uint32_t>(prefixSize) + payloadSize;
    uint8_t* place = mBuffer ? mBuffer->acquire(total) : nullptr;
    if (!place) {
        ++mErrorCount;
        return false;
    }
    // Prefixes and integers are a few bytes: a loop beats a library call.
    for (int32_t i = 0; i < prefixSize; ++i)
        place[i] = prefix[i];
    uint8_t* body = place + prefixSize;
    if (payloadSize <= 16) {
        for (uint32_t i = 0; i < payloadSize; ++i)
            body[i] = payload[i];
    } else {
        memcpy(body, payload, payloadSize);
    }
    mBuffer->put(total);
    return true;
}

bool HeatEncoder::beginElement(uint32_t tag, uint8_t type, uint32_t size) {
    if (!handleDeferredEncode())
        return false;
    Frame& frame = mStack[mDepth];
    if (frame.kind == FRAME_RECORD || frame.kind == FRAME_UNION)
        return putHeader(tag, type, size);
    bool isString = type == HEAT_TYPE_STRING;
    bool* due = !frame.firstTypeWritten ? &frame.firstTypeWritten
                : !frame.secondTypeWritten ? &frame.secondTypeWritten
                                           : nullptr;
    if (due) {
        *due = true;
        return putTypeAndSize(type, size, isString);
    }
    if (isString)
        return putVarsize(size);
    return true;
}

bool HeatEncoder::pushStack(int32_t kind, uint32_t tag) {
    if (mDepth + 1 >= kMaxDepth) {
        ++mErrorCount;
        return false;
    }
    Frame& frame = mStack[++mDepth];
    memset(&frame, 0, sizeof(frame));
    frame.kind = kind;
    frame.tag = tag;
    return true;
}

void HeatEncoder::popStack() {
    mStack[mDepth].headerPending = false;
    --mDepth;
}

// A member of a record or union frame (encodeMembers runs on record frames
// only): a full header and the value in one write.
template <uint32_t Width>
inline void HeatEncoder::writeMemberInteger(uint32_t tag, uint8_t type, uint64_t value) {
    uint8_t* place = mBuffer ? mBuffer->acquire(4 + Width) : nullptr;
    if (!place) {
        ++mErrorCount;
        return;
    }
    storeTagAndType(place, tag, static_cast<uint8_t>((type << 4) | Width));
    storeBigEndian<Width>(place + 4, value);
    mBuffer->put(4 + Width);
}

inline void HeatEncoder::writeMemberString(uint32_t tag, const char* text) {
    size_t textLength = *text ? strlen(text) : 0;
    if (textLength >= kMaxVarsize) {
        ++mErrorCount;
        return;
    }
    uint32_t size = static_cast<uint32_t>(textLength) + 1;
    uint32_t headerSize = size <= 14 ? 4 : size < 0x80 ? 5 : size < 0x4000 ? 6 : 7;
    uint8_t* place = mBuffer ? mBuffer->acquire(headerSize + size) : nullptr;
    if (!place) {
        ++mErrorCount;
        return;
    }
    if (size <= 14) {
        storeTagAndType(place, tag, static_cast<uint8_t>((HEAT_TYPE_STRING << 4) | size));
        // A few bytes: a loop beats a library call.
        for (uint32_t i = 0; i < size; ++i)
            place[4 + i] = static_cast<uint8_t>(text[i]);
    } else {
        storeTagAndType(place, tag, static_cast<uint8_t>((HEAT_TYPE_STRING << 4) | kSizeFollows));
        varsizeBytes(size, place + 4);
        memcpy(place + headerSize, text, size);
    }
    mBuffer->put(headerSize + size);
}

template <uint32_t Width>
inline bool HeatEncoder::writeInteger(uint32_t tag, uint8_t type, uint64_t value) {
    const Frame& frame = mStack[mDepth];
    if ((frame.kind == FRAME_RECORD || frame.kind == FRAME_UNION) && mBuffer) {
        int32_t errors = mErrorCount;
        writeMemberInteger<Width>(tag, type, value);
        return mErrorCount == errors;
    }
    uint8_t payload[8];
    storeBigEndian<Width>(payload, value);
    return putElement(tag, type, Width, payload, Width);
}

bool HeatEncoder::visit(Tdf& tdf, const Tdf&) {
    mErrorCount = 0;
    if (const TdfRecordLayout* layout = layoutOf(tdf))
        encodeMembers(*layout, tdf, tdf);
    else
        tdf.visit(*this, tdf, tdf);
    return mErrorCount == 0;
}

void HeatEncoder::encodeMembers(const TdfRecordLayout& layout, Tdf& rootTdf, Tdf& record) {
    char* base = reinterpret_cast<char*>(&record);
    const TdfMemberLayout* end = layout.members + layout.count;
    for (const TdfMemberLayout* member = layout.members; member != end; ++member) {
        void* field = base + member->offset;
        uint32_t tag = member->tag;
        switch (member->kind) {
            case TDF_MEMBER_BOOL:
                writeMemberInteger<1>(tag, HEAT_TYPE_INT8, *static_cast<const bool*>(field) ? 1 : 0);
                break;
            case TDF_MEMBER_INT8:
                writeMemberInteger<1>(tag, HEAT_TYPE_INT8, static_cast<uint8_t>(*static_cast<const int8_t*>(field)));
                break;
            case TDF_MEMBER_UINT8:
                writeMemberInteger<1>(tag, HEAT_TYPE_UINT8, *static_cast<const uint8_t*>(field));
                break;
            case TDF_MEMBER_INT16:
                writeMemberInteger<2>(tag, HEAT_TYPE_INT16, static_cast<uint16_t>(*static_cast<const int16_t*>(field)));
                break;
            case TDF_MEMBER_UINT16:
                writeMemberInteger<2>(tag, HEAT_TYPE_UINT16, *static_cast<const uint16_t*>(field));
                break;
            case TDF_MEMBER_INT32:
                writeMemberInteger<4>(tag, HEAT_TYPE_INT32, static_cast<uint32_t>(*static_cast<const int32_t*>(field)));
                break;
            case TDF_MEMBER_UINT32:
                writeMemberInteger<4>(tag, HEAT_TYPE_UINT32, *static_cast<const uint32_t*>(field));
                break;
            case TDF_MEMBER_INT64:
                writeMemberInteger<8>(tag, HEAT_TYPE_INT64, static_cast<uint64_t>(*static_cast<const int64_t*>(field)));
                break;
            case TDF_MEMBER_UINT64:
                writeMemberInteger<8>(tag, HEAT_TYPE_UINT64, *static_cast<const uint64_t*>(field));
                break;
            case TDF_MEMBER_STRING:
                writeMemberString(tag, static_cast<TdfStringBase*>(field)->c_str());
                break;
            case TDF_MEMBER_RECORD:
                encodeRecord(tag, rootTdf, *static_cast<Tdf*>(field), member->nested);
                break;
            case TDF_MEMBER_RECORD_LIST:
                encodeList(tag, rootTdf, record, *static_cast<TdfVectorBase*>(field), member);
                break;
            case TDF_MEMBER_BITFIELD:
                writeMemberInteger<4>(tag, HEAT_TYPE_UINT32, static_cast<const TdfBitfield*>(field)->getBits());
                break;
            case TDF_MEMBER_BLOB:
                encodeBlob(tag, *static_cast<const TdfBlob*>(field));
                break;
            // Empty lists and maps write nothing.
            case TDF_MEMBER_LIST: {
                const TdfVectorBase& list = *static_cast<const TdfVectorBase*>(field);
                const TdfIntegerListAccess* integers = member->integers;
                bool written = integers ? integers->size(list) == 0 || encodeIntegerList(tag, *integers, list)
                                        : list.vectorSize() == 0;
                if (!written)
                    member->visitMember(*this, rootTdf, record);
                break;
            }
            case TDF_MEMBER_MAP:
                if (static_cast<const TdfMapBase*>(field)->mapSize() != 0)
                    member->visitMember(*this, rootTdf, record);
                break;
            default:
                member->visitMember(*this, rootTdf, record);
                break;
        }
    }
}

namespace {

template <uint32_t Width>
void storeBigEndianElements(uint8_t* out, const uint8_t* elements, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t value = 0;
        if (Width == 1) {
            value = elements[i];
        } else if (Width == 2) {
            uint16_t element;
            memcpy(&element, elements + 2 * i, 2);
            value = element;
        } else if (Width == 4) {
            uint32_t element;
            memcpy(&element, elements + 4 * i, 4);
            value = element;
        } else {
            memcpy(&value, elements + 8 * i, 8);
        }
        storeBigEndian<Width>(out + Width * i, value);
    }
}

}  // namespace

bool HeatEncoder::encodeIntegerList(uint32_t tag, const TdfIntegerListAccess& access, const TdfVectorBase& list) {
    uint32_t count = access.size(list);
    if (count == 0)
        return true;
    // What the list frame would refuse, the visit path refuses and counts.
    if (count > kMaxVarsize || mDepth + 1 >= kMaxDepth || !mBuffer)
        return false;
    uint8_t type;
    uint32_t width;
    switch (access.element) {
        case TDF_MEMBER_INT8: type = HEAT_TYPE_INT8, width = 1; break;
        case TDF_MEMBER_UINT8: type = HEAT_TYPE_UINT8, width = 1; break;
        case TDF_MEMBER_INT16: type = HEAT_TYPE_INT16, width = 2; break;
        case TDF_MEMBER_UINT16: type = HEAT_TYPE_UINT16, width = 2; break;
        case TDF_MEMBER_INT32: type = HEAT_TYPE_INT32, width = 4; break;
        case TDF_MEMBER_UINT32: type = HEAT_TYPE_UINT32, width = 4; break;
        case TDF_MEMBER_INT64: type = HEAT_TYPE_INT64, width = 8; break;
        case TDF_MEMBER_UINT64: type = HEAT_TYPE_UINT64, width = 8; break;
        default: return false;
    }
    // Array header of one dimension, the element type once, then the values.
    uint32_t length = 4 + (count < 0x80 ? 1 : count < 0x4000 ? 2 : 3) + 1;
    uint64_t total = length + uint64_t(count) * width;
    uint8_t* place = total <= UINT32_MAX ? mBuffer->acquire(static_cast<uint32_t>(total)) : nullptr;
    if (!place)
        return false;
    storeTagAndType(place, tag, static_cast<uint8_t>((HEAT_TYPE_ARRAY << 4) | 1));
    varsizeBytes(count, place + 4);
    place[length - 1] = static_cast<uint8_t>((type << 4) | width);
    const uint8_t* elements = static_cast<const uint8_t*>(access.data(list));
    switch (width) {
        case 1: storeBigEndianElements<1>(place + length, elements, count); break;
        case 2: storeBigEndianElements<2>(place + length, elements, count); break;
        case 4: storeBigEndianElements<4>(place + length, elements, count); break;
        default: storeBigEndianElements<8>(place + length, elements, count); break;
    }
    mBuffer->put(static_cast<uint32_t>(total));
    return true;
}

bool HeatEncoder::visit(TdfUnion& tdf, const TdfUnion& referenceValue) {
    mErrorCount = 0;
    visit(tdf, tdf, 0, tdf, referenceValue);
    return mErrorCount == 0;
}

bool HeatEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) {
    return encodeList(tag, rootTdf, parentTdf, value, nullptr);
}

bool HeatEncoder::encodeList(uint32_t tag, Tdf& rootTdf, Tdf& parentTdf, TdfVectorBase& value,
                             const TdfMemberLayout* records) {
    uint32_t count = records ? records->list->size(value) : value.vectorSize();
    if (count == 0)
        return true;
    if (count > kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    if (!pushStack(FRAME_LIST, tag))
        return false;
    Frame& frame = mStack[mDepth];
    frame.secondTypeWritten = true;
    frame.headerPending = true;
    frame.count = 1;
    frame.dimensions[0] = count;
    if (records) {
        for (uint32_t i = 0; i < count; ++i)
            encodeRecord(tag, rootTdf, records->list->element(value, i), records->nested);
    } else {
        value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    }
    bool result = handleDeferredEncode();
    popStack();
    return result;
}

bool HeatEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase&) {
    uint32_t count = value.mapSize();
    if (count == 0)
        return true;
    if (count > kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    if (!pushStack(FRAME_MAP, tag))
        return false;
    Frame& frame = mStack[mDepth];
    frame.headerPending = true;
    frame.count = count;
    value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    bool result = handleDeferredEncode();
    popStack();
    return result;
}

bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool) {
    return writeInteger<1>(tag, HEAT_TYPE_INT8, value ? 1 : 0);
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t) {
    return writeInteger<1>(tag, HEAT_TYPE_INT8, static_cast<uint8_t>(value));
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t) {
    return writeInteger<1>(tag, HEAT_TYPE_UINT8, value);
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t) {
    return writeInteger<2>(tag, HEAT_TYPE_INT16, static_cast<uint16_t>(value));
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t) {
    return writeInteger<2>(tag, HEAT_TYPE_UINT16, value);
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t) {
    return writeInteger<4>(tag, HEAT_TYPE_INT32, static_cast<uint32_t>(value));
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t) {
    return writeInteger<4>(tag, HEAT_TYPE_UINT32, value);
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t) {
    return writeInteger<8>(tag, HEAT_TYPE_INT64, static_cast<uint64_t>(value));
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t) {
    return writeInteger<8>(tag, HEAT_TYPE_UINT64, value);
}
bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&) {
    return writeInteger<4>(tag, HEAT_TYPE_UINT32, value.getBits());
}

bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char*) {
    return writeString(tag, value);
}

bool HeatEncoder::writeString(uint32_t tag, TdfStringBase& value) {
    const char* text = value.c_str();
    const Frame& frame = mStack[mDepth];
    if ((frame.kind == FRAME_RECORD || frame.kind == FRAME_UNION) && mBuffer) {
        int32_t errors = mErrorCount;
        writeMemberString(tag, text);
        return mErrorCount == errors;
    }
    size_t textLength = strlen(text);
    if (textLength >= kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    uint32_t length = static_cast<uint32_t>(textLength);
    return putElement(tag, HEAT_TYPE_STRING, length + 1, reinterpret_cast<const uint8_t*>(text), length + 1);
}

bool HeatEncoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&) { return encodeBlob(tag, value); }

bool HeatEncoder::encodeBlob(uint32_t tag, const TdfBlob& blob) {
    uint32_t count = blob.getCount();
    if (count > kMaxVarsize) {
        ++mErrorCount;
        return false;
    }
    return putElement(tag, HEAT_TYPE_BLOB, count, blob.getData(), count);
}

bool HeatEncoder::visit(Tdf& rootTdf, Tdf&, uint32_t tag, Tdf& value, const Tdf&) {
    return encodeRecord(tag, rootTdf, value, layoutOf(value));
}

bool HeatEncoder::encodeRecord(uint32_t tag, Tdf& rootTdf, Tdf& value, const TdfRecordLayout* layout) {
    if (mDepth + 1 >= kMaxDepth) {
        ++mErrorCount;
        return false;
    }
    const Frame& parent = mStack[mDepth];
    if ((parent.kind == FRAME_RECORD || parent.kind == FRAME_UNION) && mBuffer) {
        uint8_t* place = mBuffer->acquire(4);
        if (!place) {
            ++mErrorCount;
            return false;
        }
        storeTagAndType(place, tag, static_cast<uint8_t>(HEAT_TYPE_STRUCT << 4));
        mBuffer->put(4);
    } else if (mBuffer && !parent.headerPending && parent.firstTypeWritten && parent.secondTypeWritten) {
        // A later element of a list or map: its type byte is written already.
    } else if (!putElement(tag, HEAT_TYPE_STRUCT, 0, nullptr, 0)) {
        return false;
    }
    Frame& frame = mStack[++mDepth];
    frame.kind = FRAME_RECORD;
    frame.headerPending = false;
    frame.tag = tag;
    if (layout)
        encodeMembers(*layout, rootTdf, value);
    else
        value.visit(*this, rootTdf, value);
    --mDepth;
    uint8_t* place = mBuffer->acquire(1);
    if (!place) {
        ++mErrorCount;
        return false;
    }
    *place = 0;
    mBuffer->put(1);
    return mErrorCount == 0;
}

bool HeatEncoder::visit(Tdf& rootTdf, Tdf&, uint32_t tag, TdfUnion& value, const TdfUnion&) {
    if (mDepth + 1 >= kMaxDepth) {
        ++mErrorCount;
        return false;
    }
    if (!handleDeferredEncode())
        return false;
    // Element prefix and member index in one write where they fit; else the
    // two writes, failing where they fail.
    uint32_t index = value.getActiveMemberIndex();
    // A size-0 element's prefix is at most 4 bytes; with the container header
    // written above, elementPrefix writes nothing itself.
    const uint32_t longest = 4 + 3;
    uint8_t* place = index <= kMaxVarsize && mBuffer ? mBuffer->acquire(longest) : nullptr;
    if (place) {
        int32_t prefixSize = elementPrefix(tag, HEAT_TYPE_UNION, 0, place);
        if (prefixSize < 0)
            return true;
        mBuffer->put(static_cast<uint32_t>(prefixSize) + varsizeBytes(index, place + prefixSize));
    } else {
        if (!beginElement(tag, HEAT_TYPE_UNION, 0))
            return true;
        if (!putVarsize(index))
            return true;
    }
    pushStack(FRAME_UNION, tag);
    Frame& frame = mStack[mDepth];
    frame.firstTypeWritten = frame.secondTypeWritten = true;
    value.visit(*this, rootTdf, value);
    popStack();
    return true;
}

bool HeatEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value, const VariableTdfBase&) {
    uint8_t present = value.isValid() ? 1 : 0;
    if (!writeInteger<1>(tag, HEAT_TYPE_UINT8, present) || !present)
        return true;
    return visit(rootTdf, parentTdf, tag, *value.get(), *value.get());
}

}  // namespace Vexor

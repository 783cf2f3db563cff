/*
 * Decodes a tagged binary payload into records by asking, member after member, for the element
 * with that member's tag and type. Values and containers go through findHeader, which moves the
 * read position past the header and sets mCurrentElement to the content. A stack of frames tells
 * whether the position lies in a record, list, map or union, since list and map elements share
 * type bytes and carry no tag. A size that runs past the data sends the position to the end, so
 * later members read as absent.
 */
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"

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

HeatDecoder::HeatDecoder(RawBuffer* buffer, bool useStringBuffer, uint32_t stringBufferSize)
    : mStringBufferSize(stringBufferSize), mUseStringBuffer(useStringBuffer) {
    setBuffer(buffer);
}

// Starts a fresh pass; a null buffer reads as empty data. Only frame 0, the root record, is
// cleared here because pushStack clears each deeper frame as it is entered.
void HeatDecoder::setBuffer(RawBuffer* buffer) {
    mBuffer = buffer;
    mCurrentElement = nullptr;
    mData = buffer ? buffer->data() : nullptr;
    mDataSize = buffer ? buffer->datasize() : 0;
    mPosition = 0;
    mErrorCount = 0;
    mDepth = 0;
    memset(&mStack[0], 0, sizeof(Frame));
    mStack[0].kind = FRAME_RECORD;
}

// Reads a size stored seven bits per byte, highest group first, with the top bit set on each byte
// but the last. Bytes 0x81 0x05 give (1 << 7) + 5 = 133. If the data ends first, value is 0 and
// the position goes to the end.
bool HeatDecoder::readVarsize(uint32_t& value) {
    uint32_t sum = 0;
    uint32_t position = mPosition;
    while (position < mDataSize) {
        uint8_t byte = mData[position++];
        if (byte & 0x80) {
            sum = (sum + (byte & 0x7F)) << 7;
            continue;
        }
        value = sum + byte;
        mPosition = position;
        return true;
    }
    value = 0;
    mPosition = mDataSize;
    return false;
}

// Gives up on the rest of the payload: at the end of the data no later header can be found. The
// result is always false, so callers can return it directly.
bool HeatDecoder::refuseSize(uint8_t type) {
    if (type == HEAT_TYPE_STRING || type == HEAT_TYPE_BLOB || type == HEAT_TYPE_ARRAY || type == HEAT_TYPE_MAP)
        ++mErrorCount;
    mPosition = mDataSize;
    return false;
}

// Guards the allocation that a count leads to: a count needing more bytes than are left is
// refused. The product is taken in 64 bits; in 32 bits a count of 0x80000000 times 2 would wrap to
// 0 and pass.
bool HeatDecoder::acceptCount(uint32_t count, uint32_t bytesPerElement) {
    if (uint64_t(count) * bytesPerElement <= bytesLeft())
        return true;
    ++mErrorCount;
    mPosition = mDataSize;
    return false;
}

// Frame 0 belongs to the root, so frames 1 to kMaxDepth - 1 can be pushed. On false nothing was
// pushed, and the caller must not pop.
bool HeatDecoder::pushStack(int32_t kind, uint32_t tag) {
    if (mDepth + 1 >= kMaxDepth)
        return false;
    Frame& frame = mStack[++mDepth];
    memset(&frame, 0, sizeof(frame));
    frame.kind = kind;
    frame.tag = tag;
    return true;
}

// Passes over one list element, map key or map value whose type byte is already read. With
// kSizeFollows each element brings its own size; otherwise all share the one in the type byte.
bool HeatDecoder::skipListElement(uint8_t typeByte, int32_t level) {
    uint8_t type = typeByte >> 4;
    uint32_t size = typeByte & 15;
    if (type == HEAT_TYPE_STRUCT || type == HEAT_TYPE_UNION)
        return skipPayload(type, 0, level);
    if (size == kSizeFollows && !readVarsize(size))
        return false;
    return skipPayload(type, size, level);
}

// Passes over content whose header is already read. The size means dimensions for an array,
// entries for a map and bytes for plain values; structs and unions do not use it. The level bounds
// the recursion on deeply nested data.
bool HeatDecoder::skipPayload(uint8_t type, uint32_t size, int32_t level) {
    if (level >= kMaxDepth) {
        mPosition = mDataSize;
        return false;
    }
    switch (type) {
        case HEAT_TYPE_STRUCT:
            for (;;) {
                if (mPosition >= mDataSize)
                    return false;
                if (mData[mPosition] == 0) {
                    ++mPosition;
                    return true;
                }
                if (!skipElement(level + 1))
                    return false;
            }
        case HEAT_TYPE_ARRAY: {
            // The dimensions multiply: two dimensions of 3 and 4 make 12 elements behind one type
            // byte.
            uint64_t elements = size ? 1 : 0;
            for (uint32_t i = 0; i < size; ++i) {
                uint32_t dimension;
                if (!readVarsize(dimension))
                    return false;
                elements *= dimension;
                // Checked after each factor, so the product is held down to the bytes left before
                // it is multiplied again.
                if (elements > bytesLeft()) {
                    mPosition = mDataSize;
                    return false;
                }
            }
            if (elements == 0)
                return true;
            if (mPosition >= mDataSize)
                return false;
            uint8_t typeByte = mData[mPosition++];
            for (uint64_t i = 0; i < elements; ++i) {
                if (!skipListElement(typeByte, level + 1))
                    return false;
            }
            return true;
        }
        case HEAT_TYPE_MAP: {
            if (size == 0)
                return true;
            if (uint64_t(size) * 2 > bytesLeft()) {
                mPosition = mDataSize;
                return false;
            }
            uint8_t keyType = mData[mPosition++];
            uint8_t valueType = 0;
            for (uint32_t i = 0; i < size; ++i) {
                if (!skipListElement(keyType, level + 1))
                    return false;
                // The value type byte stands once, between the first key and the first value.
                if (i == 0) {
                    if (mPosition >= mDataSize)
                        return false;
                    valueType = mData[mPosition++];
                }
                if (!skipListElement(valueType, level + 1))
                    return false;
            }
            return true;
        }
        case HEAT_TYPE_UNION: {
            uint32_t index;
            if (!readVarsize(index))
                return false;
            // A union without an active member ends after its index; otherwise one element with
            // its own header follows.
            if (index == TdfUnion::INVALID_MEMBER_INDEX)
                return true;
            return skipElement(level + 1);
        }
        default:
            if (size > bytesLeft()) {
                mPosition = mDataSize;
                return false;
            }
            mPosition += size;
            return true;
    }
}

// Passes over one tagged element. Its header is three tag bytes and one byte with the type in the
// high half and the size in the low half: 0x14 means type 1, size 4.
bool HeatDecoder::skipElement(int32_t level) {
    if (bytesLeft() < 4) {
        mPosition = mDataSize;
        return false;
    }
    uint8_t type = mData[mPosition + 3] >> 4;
    uint32_t size = mData[mPosition + 3] & 15;
    mPosition += 4;
    if (size == kSizeFollows && !readVarsize(size))
        return false;
    return skipPayload(type, size, level);
}

// Passes over members the record did not ask for and consumes the zero byte that closes it. False
// means the data ended or an element could not be skipped.
bool HeatDecoder::getTerminator() {
    while (mPosition < mDataSize) {
        if (mData[mPosition] == 0) {
            ++mPosition;
            return true;
        }
        if (!skipElement(mDepth))
            return false;
    }
    return false;
}

// Takes the next element of the current list. The type byte is read once and kept in the frame for
// the others. A type that does not match takes no element, and decodeList passes over the
// leftovers.
bool HeatDecoder::getListElement(Frame& frame, uint8_t type, uint32_t& size) {
    if (frame.remaining == 0)
        return false;
    if (!frame.typeByteRead) {
        if (mPosition >= mDataSize)
            return false;
        frame.typeByte = mData[mPosition++];
        frame.typeByteRead = true;
    }
    if ((frame.typeByte >> 4) != type)
        return false;
    size = frame.typeByte & 15;
    if (size == kSizeFollows && !readVarsize(size))
        return refuseSize(type);
    if (size > bytesLeft())
        return refuseSize(type);
    mCurrentElement = mData + mPosition;
    // For structs, arrays and maps the size is no byte length, and their content is read next from
    // this position.
    if (type != HEAT_TYPE_STRUCT && type != HEAT_TYPE_ARRAY && type != HEAT_TYPE_MAP)
        mPosition += size;
    --frame.remaining;
    return true;
}

// Works as getListElement does, but alternates between key and value, each with its own type byte.
// An entry is counted off only after its value.
bool HeatDecoder::getMapElement(Frame& frame, uint8_t type, uint32_t& size) {
    if (frame.entriesLeft == 0)
        return false;
    uint8_t* typeByte;
    if (frame.keyNext) {
        if (!frame.keyTypeRead) {
            if (mPosition >= mDataSize)
                return false;
            frame.keyType = mData[mPosition++];
            frame.keyTypeRead = true;
        }
        typeByte = &frame.keyType;
    } else {
        if (!frame.valueTypeRead) {
            if (mPosition >= mDataSize)
                return false;
            frame.valueType = mData[mPosition++];
            frame.valueTypeRead = true;
        }
        typeByte = &frame.valueType;
    }
    if ((*typeByte >> 4) != type)
        return false;
    size = *typeByte & 15;
    if (size == kSizeFollows && !readVarsize(size))
        return refuseSize(type);
    if (size > bytesLeft())
        return refuseSize(type);
    mCurrentElement = mData + mPosition;
    if (type != HEAT_TYPE_STRUCT && type != HEAT_TYPE_ARRAY && type != HEAT_TYPE_MAP)
        mPosition += size;
    if (frame.keyNext) {
        frame.keyNext = false;
    } else {
        frame.keyNext = true;
        --frame.entriesLeft;
    }
    return true;
}

// Finds the element for a tag and type in the current frame. Record members are expected in rising
// tag order: smaller tags are skipped, and a larger one means the member is absent. Looking for 20
// among 10 and 30 skips 10 and stays at 30 for the next member.
bool HeatDecoder::getHeader(uint32_t tag, uint8_t type, uint32_t& size) {
    if (mPosition >= mDataSize)
        return false;
    Frame& frame = mStack[mDepth];
    if (frame.kind == FRAME_LIST)
        return frame.tag == tag && getListElement(frame, type, size);
    if (frame.kind == FRAME_MAP)
        return frame.tag == tag && getMapElement(frame, type, size);
    // A record that was not found has no members in the data, and a union holds just one; reading
    // on would take elements of the enclosing record.
    if (frame.missing || (frame.kind == FRAME_UNION && frame.memberRead))
        return false;
    for (;;) {
        // The record's terminator: the member is absent and keeps its default,
        // as the encoder leaves out empty lists and maps.
        if (mPosition < mDataSize && mData[mPosition] == 0 && mDepth > 0)
            return false;
        if (mPosition >= mDataSize || mData[mPosition] == 0 || bytesLeft() < 4) {
            ++mErrorCount;
            return false;
        }
        const uint8_t* header = mData + mPosition;
        uint32_t headerTag = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8);
        uint8_t headerType = header[3] >> 4;
        uint32_t sizeField = header[3] & 15;
        if (headerTag == tag && headerType == type) {
            mPosition += 4;
            size = sizeField;
            if (size == kSizeFollows && !readVarsize(size))
                return refuseSize(type);
            if (size > bytesLeft())
                return refuseSize(type);
            mCurrentElement = mData + mPosition;
            if (type != HEAT_TYPE_STRUCT && type != HEAT_TYPE_ARRAY && type != HEAT_TYPE_MAP)
                mPosition += size;
            if (frame.kind == FRAME_UNION)
                frame.memberRead = true;
            return true;
        }
        if (headerTag > tag)
            return false;
        // Also reached when the tag matches but the type does not: the element is dropped and the
        // search goes on.
        if (!skipElement(mDepth)) {
            ++mErrorCount;
            return false;
        }
    }
}

// Answers the usual case, where the wanted member comes next, without the loop of getHeader.
// Nothing is consumed until the whole header fits, so getHeader can start from the same position
// when it does not.
inline bool HeatDecoder::findHeader(uint32_t tag, uint8_t type, uint32_t& size) {
    const Frame& frame = mStack[mDepth];
    // A zero first byte is a terminator, which the full path must see.
    if (frame.kind == FRAME_RECORD && !frame.missing && (tag >> 24) != 0 && bytesLeft() >= 4) {
        const uint8_t* header = mData + mPosition;
        uint32_t word = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) |
                        header[3];
        uint32_t sizeField = word & 15;
        uint32_t headerSize = 4;
        // A size that follows in one byte (below 0x80) is read here too.
        if (sizeField == kSizeFollows && bytesLeft() >= 5 && header[4] < 0x80) {
            sizeField = header[4];
            headerSize = 5;
        }
        // A size field equal to kSizeFollows is left to getHeader, which reads sizes of more
        // bytes. The subtraction cannot go below zero, as the header bytes were checked above.
        if ((word & 0xFFFFFF00u) == tag && ((word >> 4) & 15) == type && sizeField != kSizeFollows &&
            sizeField <= bytesLeft() - headerSize) {
            mPosition += headerSize;
            size = sizeField;
            mCurrentElement = mData + mPosition;
            if (type != HEAT_TYPE_STRUCT && type != HEAT_TYPE_ARRAY && type != HEAT_TYPE_MAP)
                mPosition += sizeField;
            return true;
        }
    } else if (frame.kind == FRAME_LIST && frame.tag == tag && mPosition < mDataSize) {
        return getListElement(mStack[mDepth], type, size);
    }
    return getHeader(tag, type, size);
}

// Reads a big-endian integer: bytes 0x01 0x02 give 258. The size must be exactly sizeof(T); a
// member of another width gets the default, not a widened or cut value.
template <typename T>
void HeatDecoder::readInteger(uint32_t tag, uint8_t type, T& value, T defaultValue) {
    uint32_t size = 0;
    if (!findHeader(tag, type, size) || size != sizeof(T)) {
        value = defaultValue;
        return;
    }
    uint64_t bits = 0;
    for (uint32_t i = 0; i < sizeof(T); ++i)
        bits = (bits << 8) | mCurrentElement[i];
    value = static_cast<T>(bits);
}

// Decodes a root record. With the string buffer in use, texts go into a table allocated on the
// record rather than staying in the payload. If that allocation gives null, readString falls back
// to value.set.
bool HeatDecoder::visit(Tdf& tdf, const Tdf&) {
    mErrorCount = 0;
    mStringBufferPosition = mStringBufferEnd = nullptr;
    mTableReplaced = false;
    if (mUseStringBuffer && mStringBufferSize != 0) {
        mTableReplaced = true;
        mStringBufferPosition = tdf.allocateAndSetBufferTable(mStringBufferSize);
        if (mStringBufferPosition)
            mStringBufferEnd = mStringBufferPosition + mStringBufferSize;
    }
    if (const TdfRecordLayout* layout = layoutOf(tdf))
        decodeMembers(*layout, tdf, tdf);
    else
        tdf.visit(*this, tdf, tdf);
    return mErrorCount == 0;
}

// Fills a record from its layout table, where each entry gives a field's offset from the record's
// start, its tag, kind and default. Entries must stand in rising tag order, since getHeader does
// not go back.
void HeatDecoder::decodeMembers(const TdfRecordLayout& layout, Tdf& rootTdf, Tdf& record) {
    char* base = reinterpret_cast<char*>(&record);
    const TdfMemberLayout* end = layout.members + layout.count;
    for (const TdfMemberLayout* member = layout.members; member != end; ++member) {
        void* field = base + member->offset;
        uint32_t tag = member->tag;
        int64_t defaultValue = member->defaultValue;
        switch (member->kind) {
            case TDF_MEMBER_BOOL: {
                // Only a stored 1 is true; a 2 reads as false.
                int8_t read = 0;
                readInteger<int8_t>(tag, HEAT_TYPE_INT8, read, defaultValue ? 1 : 0);
                *static_cast<bool*>(field) = read == 1;
                break;
            }
            case TDF_MEMBER_INT8:
                readInteger(tag, HEAT_TYPE_INT8, *static_cast<int8_t*>(field), static_cast<int8_t>(defaultValue));
                break;
            case TDF_MEMBER_UINT8:
                readInteger(tag, HEAT_TYPE_UINT8, *static_cast<uint8_t*>(field), static_cast<uint8_t>(defaultValue));
                break;
            case TDF_MEMBER_INT16:
                readInteger(tag, HEAT_TYPE_INT16, *static_cast<int16_t*>(field), static_cast<int16_t>(defaultValue));
                break;
            case TDF_MEMBER_UINT16:
                readInteger(tag, HEAT_TYPE_UINT16, *static_cast<uint16_t*>(field),
                            static_cast<uint16_t>(defaultValue));
                break;
            case TDF_MEMBER_INT32:
                readInteger(tag, HEAT_TYPE_INT32, *static_cast<int32_t*>(field), static_cast<int32_t>(defaultValue));
                break;
            case TDF_MEMBER_UINT32:
                readInteger(tag, HEAT_TYPE_UINT32, *static_cast<uint32_t*>(field),
                            static_cast<uint32_t>(defaultValue));
                break;
            case TDF_MEMBER_INT64:
                readInteger(tag, HEAT_TYPE_INT64, *static_cast<int64_t*>(field), defaultValue);
                break;
            case TDF_MEMBER_UINT64:
                readInteger(tag, HEAT_TYPE_UINT64, *static_cast<uint64_t*>(field),
                            static_cast<uint64_t>(defaultValue));
                break;
            case TDF_MEMBER_STRING:
                readString(tag, *static_cast<TdfStringBase*>(field), member->defaultText);
                break;
            case TDF_MEMBER_RECORD:
                decodeRecord(tag, rootTdf, *static_cast<Tdf*>(field), member->nested);
                break;
            case TDF_MEMBER_RECORD_LIST:
                decodeList(tag, rootTdf, record, *static_cast<TdfVectorBase*>(field), member);
                break;
            default:
                member->visitMember(*this, rootTdf, record);
                break;
        }
    }
}

// After the same setup as for a record, the root union is read like a union member with tag 0.
bool HeatDecoder::visit(TdfUnion& tdf, const TdfUnion& referenceValue) {
    mErrorCount = 0;
    mStringBufferPosition = mStringBufferEnd = nullptr;
    mTableReplaced = false;
    if (mUseStringBuffer && mStringBufferSize != 0) {
        mTableReplaced = true;
        mStringBufferPosition = tdf.allocateAndSetBufferTable(mStringBufferSize);
        if (mStringBufferPosition)
            mStringBufferEnd = mStringBufferPosition + mStringBufferSize;
    }
    visit(tdf, tdf, 0, tdf, referenceValue);
    return mErrorCount == 0;
}

bool HeatDecoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) {
    return decodeList(tag, rootTdf, parentTdf, value, nullptr);
}

// Reads a list of one dimension. An absent list becomes empty and returns true. Otherwise the
// count is checked against the bytes left, and the elements are taken through a list frame, all
// under the list's own tag.
bool HeatDecoder::decodeList(uint32_t tag, Tdf& rootTdf, Tdf& parentTdf, TdfVectorBase& value,
                             const TdfMemberLayout* records) {
    uint32_t dimensions = 0;
    if (!findHeader(tag, HEAT_TYPE_ARRAY, dimensions)) {
        value.initVector(0);
        return true;
    }
    uint32_t count = 0;
    if (dimensions != 1 || mDepth + 1 >= kMaxDepth) {
        // Lists of other shapes, or nested too deep, are passed over whole.
        if (mDepth + 1 >= kMaxDepth)
            ++mErrorCount;
        skipPayload(HEAT_TYPE_ARRAY, dimensions, mDepth);
        value.initVector(0);
        return false;
    }
    if (!readVarsize(count) || !acceptCount(count, 1)) {
        value.initVector(0);
        return false;
    }
    pushStack(FRAME_LIST, tag);
    mStack[mDepth].remaining = count;
    value.initVector(count);
    if (records) {
        uint32_t made = records->list->size(value);
        for (uint32_t i = 0; i < made; ++i)
            decodeRecord(tag, rootTdf, records->list->element(value, i), records->nested);
    } else {
        value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    }
    Frame& frame = mStack[mDepth];
    // Elements not taken, for example because their type differs, are skipped so that the next
    // member starts at the right place. If none was taken, the type byte may still be unread.
    if (frame.remaining > 0) {
        bool skipped = true;
        if (!frame.typeByteRead) {
            skipped = mPosition < mDataSize;
            if (skipped)
                frame.typeByte = mData[mPosition++];
        }
        for (uint32_t i = 0; skipped && i < frame.remaining; ++i)
            skipped = skipListElement(frame.typeByte, mDepth);
    }
    popStack();
    return true;
}

// Reads a map, whose header size is its number of entries. Keys and values are read in turn under
// the map's own tag, and the frame tracks which comes next.
bool HeatDecoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase&) {
    uint32_t count = 0;
    if (!findHeader(tag, HEAT_TYPE_MAP, count)) {
        value.initMap(0);
        return true;
    }
    if (mDepth + 1 >= kMaxDepth) {
        ++mErrorCount;
        skipPayload(HEAT_TYPE_MAP, count, mDepth);
        value.initMap(0);
        return false;
    }
    if (!acceptCount(count, 2)) {
        value.initMap(0);
        return false;
    }
    pushStack(FRAME_MAP, tag);
    Frame& frame = mStack[mDepth];
    frame.entriesLeft = count;
    frame.keyNext = true;
    value.initMap(count);
    value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    bool skipped = true;
    // Skips what the visit left, starting with a lone value if only its key was taken.
    while (skipped && frame.entriesLeft > 0) {
        uint8_t* typeByte = frame.keyNext ? &frame.keyType : &frame.valueType;
        bool* typeRead = frame.keyNext ? &frame.keyTypeRead : &frame.valueTypeRead;
        if (!*typeRead) {
            if (mPosition >= mDataSize)
                break;
            *typeByte = mData[mPosition++];
            *typeRead = true;
        }
        skipped = skipListElement(*typeByte, mDepth);
        if (frame.keyNext) {
            frame.keyNext = false;
        } else {
            frame.keyNext = true;
            --frame.entriesLeft;
        }
    }
    popStack();
    // Comes last, as the entries are read in the order of the data.
    value.sortMap();
    return true;
}

// For these scalar visits an absent or unfit value is no failure: they return true and leave the
// default.
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool defaultValue) {
    int8_t read = 0;
    readInteger<int8_t>(tag, HEAT_TYPE_INT8, read, defaultValue ? 1 : 0);
    value = read == 1;
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t defaultValue) {
    readInteger(tag, HEAT_TYPE_INT8, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t defaultValue) {
    readInteger(tag, HEAT_TYPE_UINT8, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t defaultValue) {
    readInteger(tag, HEAT_TYPE_INT16, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t defaultValue) {
    readInteger(tag, HEAT_TYPE_UINT16, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t defaultValue) {
    readInteger(tag, HEAT_TYPE_INT32, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t defaultValue) {
    readInteger(tag, HEAT_TYPE_UINT32, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t defaultValue) {
    readInteger(tag, HEAT_TYPE_INT64, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t defaultValue) {
    readInteger(tag, HEAT_TYPE_UINT64, value, defaultValue);
    return true;
}
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&) {
    readInteger<uint32_t>(tag, HEAT_TYPE_UINT32, value.getBits(), 0u);
    return true;
}

bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, TdfStringBase& value, const TdfStringBase&,
                        const char* defaultValue) {
    readString(tag, value, defaultValue);
    return true;
}

// Chooses where a text will live. Without the string buffer it stays in the payload and the string
// refers to it, so the payload must outlive that use. With the buffer it is copied into the table.
// What fits neither way is copied by set.
void HeatDecoder::readString(uint32_t tag, TdfStringBase& value, const char* defaultValue) {
    uint32_t size = 0;
    if (!findHeader(tag, HEAT_TYPE_STRING, size)) {
        // Never write into storage the string does not own (an old table, a payload).
        if (!value.isOwned())
            value.release();
        value.set(defaultValue);
        return;
    }
    char* text = reinterpret_cast<char*>(const_cast<uint8_t*>(mCurrentElement));
    // A text is never longer than its member holds: N - 1 characters.
    uint32_t capacity = value.getMaxLength();
    // The size counts the terminator: abc arrives with size 4 and a zero as its fourth byte.
    if (!mUseStringBuffer && size != 0 && size <= capacity && text[size - 1] == 0) {
        // The common case: a terminated text, referred to where it lies.
        value.referTo(text);
        return;
    }
    uint32_t length = static_cast<uint32_t>(strnlen(text, size));
    bool terminated = length < size;
    // With a capacity of 32, a text of 40 characters is cut to 31. A cut text has no zero at its
    // new end, so it can no longer be referred to in place.
    if (length > capacity - 1) {
        length = capacity - 1;
        terminated = false;
    }
    if (mUseStringBuffer && mStringBufferSize != 0 && mStringBufferPosition &&
        static_cast<uint32_t>(mStringBufferEnd - mStringBufferPosition) > length) {
        memcpy(mStringBufferPosition, text, length);
        mStringBufferPosition[length] = 0;
        value.referTo(mStringBufferPosition);
        mStringBufferPosition += length + 1;
    } else if (!mUseStringBuffer && terminated) {
        value.referTo(text);
    } else {
        // An unterminated text, or no room in the table: a copy cut to capacity.
        if (!value.isOwned())
            value.release();
        value.set(text, length);
    }
}

// Unlike texts, blob bytes are always copied out of the payload. An absent or empty blob, or one
// whose resize fails, ends with count 0.
bool HeatDecoder::visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&) {
    uint32_t size = 0;
    if (!findHeader(tag, HEAT_TYPE_BLOB, size) || size == 0 || !value.resize(size, false)) {
        value.setCount(0);
        return true;
    }
    memcpy(value.getData(), mCurrentElement, size);
    value.setCount(size);
    return true;
}

bool HeatDecoder::visit(Tdf& rootTdf, Tdf&, uint32_t tag, Tdf& value, const Tdf&) {
    return decodeRecord(tag, rootTdf, value, layoutOf(value));
}

// Reads a nested record inside its own frame. Members are visited even when the record is absent,
// since the missing flag makes each lookup fail and scalars and texts take their defaults. An
// absent record counts as an error, unlike an absent list or map.
bool HeatDecoder::decodeRecord(uint32_t tag, Tdf& rootTdf, Tdf& value, const TdfRecordLayout* layout) {
    uint32_t size = 0;
    bool found = findHeader(tag, HEAT_TYPE_STRUCT, size);
    if (!pushStack(FRAME_RECORD, tag)) {
        // Too deep: the element is passed over and the record keeps defaults.
        ++mErrorCount;
        if (found)
            skipPayload(HEAT_TYPE_STRUCT, 0, mDepth);
        return false;
    }
    mStack[mDepth].missing = !found;
    if (layout)
        decodeMembers(*layout, rootTdf, value);
    else
        value.visit(*this, rootTdf, value);
    popStack();
    if (!found) {
        ++mErrorCount;
        return false;
    }
    // The common case: the terminator follows the last member read.
    if (mPosition < mDataSize && mData[mPosition] == 0)
        ++mPosition;
    else
        getTerminator();
    return mErrorCount == 0;
}

bool HeatDecoder::visit(Tdf& rootTdf, Tdf&, uint32_t tag, TdfUnion& value, const TdfUnion&) {
    uint32_t size = 0;
    if (!findHeader(tag, HEAT_TYPE_UNION, size)) {
        // With a new string table, texts of the old active member could point into the former one,
        // so that member is dropped. Otherwise the union stays as it was.
        if (mTableReplaced)
            value.switchActiveMember(TdfUnion::INVALID_MEMBER_INDEX);
        return false;
    }
    if (mPosition >= mDataSize) {
        ++mErrorCount;
        return false;
    }
    // The index is a varsize, as the encoder writes it and as skipping reads it.
    uint32_t index = 0;
    if (!readVarsize(index)) {
        ++mErrorCount;
        return false;
    }
    bool none = index == TdfUnion::INVALID_MEMBER_INDEX;
    if (!pushStack(FRAME_UNION, tag)) {
        ++mErrorCount;
        if (!none)
            skipElement(mDepth);
        return false;
    }
    // Marked as read when no member is active, so that a lookup does not take the enclosing
    // record's next element.
    mStack[mDepth].memberRead = none;
    value.switchActiveMember(index);
    value.visit(*this, rootTdf, value);
    // A zero byte here is the enclosing record's terminator and must stay for it.
    if (!mStack[mDepth].memberRead && mPosition < mDataSize && mData[mPosition] != 0)
        skipElement(mDepth);
    popStack();
    return true;
}

// Reads two elements with the same tag: a byte that says whether a record is present, then the
// record itself. If the byte is 0 or absent, value stays as it is and no record is created.
bool HeatDecoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value, const VariableTdfBase&) {
    uint8_t present = 0;
    readInteger<uint8_t>(tag, HEAT_TYPE_UINT8, present, 0);
    if (!present)
        return true;
    if (!value.createTdf(parentTdf) || !value.get())
        return false;
    return visit(rootTdf, parentTdf, tag, *value.get(), *value.get());
}

}  // namespace Vexor

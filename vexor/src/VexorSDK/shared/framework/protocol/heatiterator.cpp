/*
 * Walks a buffer in the Heat encoding and reports each element to a listener, then uses that walk
 * to print the buffer as indented text; two helpers convert between names and packed tags. Control
 * starts in iterate and recurses through walk and processType, with arrays and maps looping back
 * into processType for their elements. The recursion shares mTail, the end of the data, which
 * doubles as the stop signal: a reader that cannot go on returns mTail and the loops above it end.
 * The printer keeps a stack of contexts, so the same element callback can format a record member,
 * an array element or a map key.
 */
#include "VexorSDK/shared/framework/protocol/heatiterator.h"

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/protocol/heatutil.h"
#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

namespace Vexor {

using namespace HeatUtil;

namespace {

// Gives 0 for types that are not integers, so the width test in processType has no effect on
// strings and containers.
uint32_t integerWidth(uint32_t type) {
    switch (type) {
        case HEAT_TYPE_INT8:
        case HEAT_TYPE_UINT8:
            return 1;
        case HEAT_TYPE_INT16:
        case HEAT_TYPE_UINT16:
            return 2;
        case HEAT_TYPE_INT32:
        case HEAT_TYPE_UINT32:
            return 4;
        case HEAT_TYPE_INT64:
        case HEAT_TYPE_UINT64:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

// The tail and the budget must be set before walk, since the readers below compare against them.
// The budget starts at the byte count of the buffer and is shared by the arrays and maps of one
// walk. onEnd is called even when the walk stops early.
void HeatIterator::iterate() {
    mTail = mBuffer.tail();
    mElementBudget = mBuffer.datasize();
    mListener.onBegin();
    walk(mBuffer.data(), false, 0);
    mListener.onEnd();
}

// Reads a number in groups of 7 bits, highest group first, where a set top bit means another byte
// follows. The bytes 0x82 0x2C give (2 << 7) | 44 = 300. If the data ends before a byte with a
// clear top bit, position is put back and 0 is returned, so a caller can tell this from a real 0
// by the unmoved position.
uint32_t HeatIterator::getVarsize(const uint8_t*& position) const {
    const uint8_t* start = position;
    uint32_t value = 0;
    const uint8_t* p = position;
    while (p < mTail) {
        uint8_t byte = *p++;
        if (byte & 0x80) {
            value = (value | (byte & 0x7F)) << 7;
            continue;
        }
        position = p;
        return value | byte;
    }
    position = start;
    return 0;
}

// A header is three bytes of tag, then a byte with the type in the high four bits and the size in
// the low four. The tag is kept in the upper 24 bits, the layout makeTag produces. With fewer than
// four bytes left the outputs stay untouched.
const uint8_t* HeatIterator::readHeader(const uint8_t* position, uint32_t& tag, uint32_t& type, uint32_t& size) const {
    if (mTail - position < 4)
        return mTail;
    tag = (uint32_t(position[0]) << 24) | (uint32_t(position[1]) << 16) | (uint32_t(position[2]) << 8);
    type = position[3] >> 4;
    size = position[3] & 15;
    position += 4;
    // The short size field cannot hold larger sizes; this value says that the real size comes next
    // as a varsize.
    if (size == kSizeFollows)
        size = getVarsize(position);
    return position;
}

// Reads tagged members until the tail or, for a nested record, until its terminator. The level is
// only passed on here; processType enforces the limit.
const uint8_t* HeatIterator::walk(const uint8_t* position, bool nested, int32_t level) {
    while (position < mTail) {
        // A zero byte ends a record. It cannot be mistaken for a tag from makeTag, whose first
        // character is a letter and so gives a nonzero first byte.
        if (*position == 0) {
            mListener.onStructEnd();
            ++position;
            if (nested)
                return position;
            // At the top level a terminator is reported but does not end the walk, so records that
            // follow one another in the buffer are all read.
            continue;
        }
        uint32_t tag = 0, type = 0, size = 0;
        const uint8_t* next = readHeader(position, tag, type, size);
        // readHeader can return mTail for a header cut short and also for a complete one that ends
        // the buffer. The second test picks out the cut one, whose tag, type and size were never
        // filled in.
        if (next >= mTail && mTail - position < 4)
            return mTail;
        position = processType(tag, type, size, next, level);
    }
    return position;
}

// Decodes one payload whose header is already read and returns the position after it. Array and
// map elements come here too, carrying the tag of their container because they have none of their
// own.
const uint8_t* HeatIterator::processType(uint32_t tag, uint32_t type, uint32_t size, const uint8_t* position,
                                         int32_t level) {
    // Both the stated size and the natural width of an integer must fit in what is left, because
    // the integer cases read by width and not by size. For arrays the size is the number of
    // dimensions and for maps the number of entries. The level test bounds the recursion.
    uint32_t left = position < mTail ? static_cast<uint32_t>(mTail - position) : 0;
    if (left == 0 || left < size || left < integerWidth(type) || level >= kMaxDepth)
        return mTail;
    switch (type) {
        case HEAT_TYPE_STRUCT:
            mListener.onStructBegin(tag);
            // No size is used for a record; its end is found by the terminator, which the nested
            // walk consumes.
            return walk(position, true, level + 1);
        case HEAT_TYPE_STRING:
            mListener.onStringElement(tag, reinterpret_cast<const char*>(position), size);
            return position + size;
        case HEAT_TYPE_INT8:
            mListener.onInt8Element(tag, static_cast<int8_t>(position[0]));
            return position + size;
        case HEAT_TYPE_UINT8:
            mListener.onUInt8Element(tag, position[0]);
            return position + size;
        case HEAT_TYPE_INT16:
        case HEAT_TYPE_UINT16: {
            // Integers are stored highest byte first: 0x01 0x2C is 300. Signed and unsigned types
            // share the bytes and differ only in the final cast.
            uint16_t value = static_cast<uint16_t>((position[0] << 8) | position[1]);
            if (type == HEAT_TYPE_INT16)
                mListener.onInt16Element(tag, static_cast<int16_t>(value));
            else
                mListener.onUInt16Element(tag, value);
            return position + size;
        }
        case HEAT_TYPE_INT32:
        case HEAT_TYPE_UINT32: {
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = (value << 8) | position[i];
            if (type == HEAT_TYPE_INT32)
                mListener.onInt32Element(tag, static_cast<int32_t>(value));
            else
                mListener.onUInt32Element(tag, value);
            return position + size;
        }
        case HEAT_TYPE_INT64:
        case HEAT_TYPE_UINT64: {
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | position[i];
            if (type == HEAT_TYPE_INT64)
                mListener.onInt64Element(tag, static_cast<int64_t>(value));
            else
                mListener.onUInt64Element(tag, value);
            return position + size;
        }
        case HEAT_TYPE_ARRAY:
            return iterateArray(position, tag, size, level + 1);
        case HEAT_TYPE_BLOB: {
            // The shell points straight into the buffer without a copy. It is a local whose
            // pointer is cleared after the callback, so a listener must take what it needs before
            // returning.
            TdfBlobShell shell(MEM_GROUP_FRAMEWORK_TEMP);
            shell.setData(const_cast<uint8_t*>(position));
            shell.setShownCount(size);
            mListener.onBlob(tag, &shell);
            shell.setData(nullptr);
            return position + size;
        }
        case HEAT_TYPE_MAP:
            return iterateMap(position, tag, size, level + 1);
        case HEAT_TYPE_UNION: {
            // The index is a varsize, as the encoder writes it.
            const uint8_t* after = position;
            // An unmoved position means the index was cut off, which is different from a valid
            // index 0.
            uint32_t index = getVarsize(after);
            if (after == position)
                return mTail;
            // Index 127 marks a union with no member set, so no member header follows it.
            if (index == 127 || after >= mTail)
                return after;
            uint32_t memberTag = 0, memberType = 0, memberSize = 0;
            if (mTail - after < 4)
                return mTail;
            const uint8_t* payload = readHeader(after, memberTag, memberType, memberSize);
            // The active member has a full header with its own tag, so it is reported like an
            // ordinary member, one level deeper.
            return processType(memberTag, memberType, memberSize, payload, level + 1);
        }
        // An unlisted type is not reported and its payload is not skipped. The caller still
        // advances, by the header it has read or by the budget it has spent.
        default:
            return position;
    }
}

// The layout is one varsize length per dimension, then one byte with the element type and size
// shared by all elements, then the elements. Only one or two dimensions are accepted.
const uint8_t* HeatIterator::iterateArray(const uint8_t* position, uint32_t tag, uint32_t dimensions, int32_t level) {
    if (dimensions == 0 || dimensions > 2)
        return mTail;
    uint32_t lengths[2] = {0, 0};
    for (uint32_t i = 0; i < dimensions; ++i) {
        lengths[i] = getVarsize(position);
        if (position >= mTail)
            return mTail;
    }
    // The product is formed in 64 bits because two 32-bit lengths can overflow 32. Lengths 2 and 3
    // give 6, so at least 6 bytes must remain.
    uint64_t total = uint64_t(lengths[0]) * (dimensions == 2 ? lengths[1] : 1);
    // Every element takes at least one byte, or the walk stops short of it.
    uint64_t left = static_cast<uint64_t>(mTail - position);
    if (total > left)
        return mTail;
    // This read is in range because the loop above returned if the last length reached the tail.
    uint32_t elementType = *position >> 4;
    uint32_t elementSize = *position & 15;
    ++position;
    mListener.onArrayBegin(tag, dimensions, lengths, elementType, elementSize);
    position = processArrayElements(position, tag, 0, dimensions, lengths, elementType, elementSize, level);
    mListener.onArrayEnd();
    return position;
}

// For two dimensions the outer call runs once per row and calls itself for the inner run. Start
// and end callbacks stay paired even when the data runs out midway.
const uint8_t* HeatIterator::processArrayElements(const uint8_t* position, uint32_t tag, uint32_t dimension,
                                                  uint32_t dimensions, const uint32_t* lengths, uint32_t elementType,
                                                  uint32_t elementSize, int32_t level) {
    mListener.onArrayDimensionStart(dimension);
    for (uint32_t i = 0; i < lengths[dimension] && position < mTail; ++i) {
        // Every element or inner run reported costs one byte of the walk's
        // budget, so forged lengths cannot multiply the work.
        if (mElementBudget == 0) {
            position = mTail;
            break;
        }
        // The product test alone does not bound the outer loop: lengths 1000000 and 0 multiply to
        // 0 and pass it, and the rows consume no bytes. Here the budget ends the loop.
        --mElementBudget;
        if (dimension + 1 < dimensions) {
            position = processArrayElements(position, tag, dimension + 1, dimensions, lengths, elementType,
                                            elementSize, level);
            continue;
        }
        // Either all elements share the fixed size from the type byte, or each one is preceded by
        // its own varsize.
        uint32_t size = elementSize;
        if (size == kSizeFollows)
            size = getVarsize(position);
        position = processType(tag, elementType, size, position, level);
    }
    mListener.onArrayDimensionEnd();
    return position > mTail ? mTail : position;
}

// The key type byte stands before the first key and the value type byte before the first value;
// later entries reuse both. A map of 0 entries has neither byte, so position comes back unchanged.
const uint8_t* HeatIterator::iterateMap(const uint8_t* position, uint32_t tag, uint32_t entries, int32_t level) {
    mListener.onMapBegin(tag, entries);
    uint32_t keyType = 0, keySize = 0, valueType = 0, valueSize = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // Tested before onMapEntryBegin, so stopping here leaves no entry open. The later exits
        // each call onMapEntryEnd first.
        if (mElementBudget == 0)
            break;
        --mElementBudget;
        mListener.onMapEntryBegin();
        if (i == 0) {
            if (position >= mTail) {
                mListener.onMapEntryEnd();
                break;
            }
            keyType = *position >> 4;
            keySize = *position & 15;
            ++position;
        }
        uint32_t size = keySize == kSizeFollows ? getVarsize(position) : keySize;
        position = processType(tag, keyType, size, position, level);
        // Without this test the type byte of the first value could be read past the end.
        if (position >= mTail) {
            mListener.onMapEntryEnd();
            break;
        }
        if (i == 0) {
            valueType = *position >> 4;
            valueSize = *position & 15;
            ++position;
        }
        size = valueSize == kSizeFollows ? getVarsize(position) : valueSize;
        position = processType(tag, valueType, size, position, level);
        mListener.onMapEntryEnd();
        if (position >= mTail)
            break;
    }
    mListener.onMapEnd();
    return position;
}

// The bottom context is a record, so top-level members are printed with their tag and type.
HeatPrinter::HeatPrinter(char* text, uint32_t size, uint32_t indent)
    : mText(text), mSize(size), mIndent(static_cast<int32_t>(indent)) {
    mContexts[0].kind = CONTEXT_STRUCT;
    mContexts[0].keyPending = false;
}

// The table is indexed by the type number from the wire, so its order must follow the HEAT_TYPE
// values.
const char* HeatPrinter::typeToString(uint32_t type) {
    static const char* const kNames[] = {"struct", "string", "int8",  "uint8", "int16", "uint16", "int32",
                                         "uint32", "int64",  "uint64", "array", "blob",  "map",    "union"};
    return type < 14 ? kNames[type] : "*unknown*";
}

// Appends at mLength, and does nothing without a text buffer or once it is full. The callbacks can
// therefore print without checking for room themselves.
void HeatPrinter::piece(const char* format, ...) {
    if (!mText || mLength >= mSize)
        return;
    va_list args;
    va_start(args, format);
    mLength += static_cast<uint32_t>(vexor_vsnzprintf(mText + mLength, mSize - mLength, format, args));
    va_end(args);
}

void HeatPrinter::indent() {
    // An empty string padded to a width yields the spaces, two per level: level 3 gives 6.
    if (mIndent > 0)
        piece("%*s", 2 * mIndent, "");
}

// Unpacks four groups of 6 bits from the upper 24 bits, adding 32 to each. Group 33 prints as 'A',
// and an unused group 0 as a space, so tags take four columns.
void HeatPrinter::tagText(uint32_t tag) {
    piece("%c%c%c%c", static_cast<char>(((tag >> 26) & 0x3F) + 32), static_cast<char>(((tag >> 20) & 0x3F) + 32),
          static_cast<char>(((tag >> 14) & 0x3F) + 32), static_cast<char>(((tag >> 8) & 0x3F) + 32));
}

// Called after a value, and the enclosing context decides what follows. In a map the first value
// is the key and gets the equals sign; clearing keyPending makes the second one print nothing, as
// onMapEntryEnd closes the entry.
void HeatPrinter::separator() {
    Context& context = mContexts[mDepth];
    if (context.kind == CONTEXT_STRUCT) {
        piece("\n");
    } else if (context.kind == CONTEXT_ARRAY) {
        piece(" ");
    } else if (context.keyPending) {
        piece(" = ");
        context.keyPending = false;
    }
}

// Array and map elements get no heading, since their container has already printed the tag.
void HeatPrinter::heading(uint32_t tag, const char* text) {
    if (mContexts[mDepth].kind != CONTEXT_STRUCT)
        return;
    indent();
    tagText(tag);
    piece("%s", text);
}

void HeatPrinter::push(int32_t kind) {
    // Keeps mDepth at 31 or below. keyPending starts false and is set by onMapEntryBegin for each
    // entry.
    if (mDepth + 1 < 32) {
        ++mDepth;
        mContexts[mDepth].kind = kind;
        mContexts[mDepth].keyPending = false;
    }
}

void HeatPrinter::pop() {
    if (mDepth > 0)
        --mDepth;
}

void HeatPrinter::onBegin() {
    indent();
    ++mIndent;
    piece("{\n");
}

void HeatPrinter::onEnd() {
    --mIndent;
    indent();
    piece("}\n");
}

void HeatPrinter::onStructBegin(uint32_t tag) {
    // The parent context is tested before the push. Only a record member gets a heading line;
    // inside an array or map the brace continues the current line.
    if (mContexts[mDepth].kind == CONTEXT_STRUCT) {
        indent();
        tagText(tag);
        piece(".struct=\n");
        indent();
    }
    piece("{\n");
    ++mIndent;
    push(CONTEXT_STRUCT);
}

void HeatPrinter::onStructEnd() {
    // The walk also reports terminators at the top level, where no record was pushed; these print
    // nothing.
    if (mDepth == 0)
        return;
    // The pop comes before separator, so that the separator suits the container holding the record
    // and not the record itself.
    pop();
    --mIndent;
    indent();
    piece("} ");
    separator();
}

// The size counts the terminator, hence size - 1. The characters are copied by length, so the text
// in the buffer need not end in a zero.
void HeatPrinter::onStringElement(uint32_t tag, const char* text, uint32_t size) {
    heading(tag, ".string=");
    piece("\"");
    uint32_t count = size ? size - 1 : 0;
    if (mText && mLength < mSize) {
        // One byte is held back for the terminator. With mSize 10 and mLength 7 the room is 2, so
        // a text of 5 is cut to 2 characters and the closing quote is left out.
        uint32_t room = mSize - mLength - 1;
        uint32_t copied = count < room ? count : room;
        memcpy(mText + mLength, text, copied);
        mLength += copied;
        mText[mLength] = 0;
        if (copied < count && mLength > 0) {
            // Cut at the buffer's end: the last byte holds the terminator.
            mLength = mSize - 1;
            mText[mLength] = 0;
            return;
        }
    }
    piece("\"");
    separator();
}

void HeatPrinter::onInt8Element(uint32_t tag, int8_t value) {
    heading(tag, ".int8=");
    piece("%d", value);
    separator();
}
void HeatPrinter::onUInt8Element(uint32_t tag, uint8_t value) {
    heading(tag, ".uint8=");
    piece("%u", value);
    separator();
}
void HeatPrinter::onInt16Element(uint32_t tag, int16_t value) {
    heading(tag, ".int16=");
    piece("%d", value);
    separator();
}
void HeatPrinter::onUInt16Element(uint32_t tag, uint16_t value) {
    heading(tag, ".uint16=");
    piece("%u", value);
    separator();
}
void HeatPrinter::onInt32Element(uint32_t tag, int32_t value) {
    heading(tag, ".int32=");
    piece("%d", value);
    separator();
}
void HeatPrinter::onUInt32Element(uint32_t tag, uint32_t value) {
    heading(tag, ".uint32=");
    piece("%u", value);
    separator();
}
void HeatPrinter::onInt64Element(uint32_t tag, int64_t value) {
    heading(tag, ".int64=");
    piece("%" PRId64, value);
    separator();
}
void HeatPrinter::onUInt64Element(uint32_t tag, uint64_t value) {
    heading(tag, ".uint64=");
    piece("%" PRIu64, value);
    separator();
}

// Together with the dimension callbacks, a 2 by 3 array tagged ABCD prints as ABCD.int32[2][3]={ {
// 1 2 3 } { 4 5 6 } } on one line.
void HeatPrinter::onArrayBegin(uint32_t tag, uint32_t dimensions, const uint32_t* lengths, uint32_t elementType,
                               uint32_t) {
    indent();
    tagText(tag);
    piece(".%s", typeToString(elementType));
    for (uint32_t i = 0; i < dimensions; ++i)
        piece("[%lu]", static_cast<unsigned long>(lengths[i]));
    piece("=");
    push(CONTEXT_ARRAY);
}

void HeatPrinter::onArrayDimensionStart(uint32_t) {
    piece("{ ");
}

void HeatPrinter::onArrayDimensionEnd() {
    piece("} ");
}

void HeatPrinter::onArrayEnd() {
    if (mDepth == 0)
        return;
    pop();
    piece("\n");
}

// An entry with key 1 and value 5 prints as { 1 = 5 } within the braces opened here and closed by
// onMapEnd.
void HeatPrinter::onMapBegin(uint32_t tag, uint32_t entries) {
    indent();
    tagText(tag);
    piece(".map[%d]={ ", static_cast<int>(entries));
    push(CONTEXT_MAP);
}

void HeatPrinter::onMapEnd() {
    if (mDepth == 0)
        return;
    pop();
    piece("}\n");
}

void HeatPrinter::onMapEntryBegin() {
    piece("{ ");
    mContexts[mDepth].keyPending = true;
}

void HeatPrinter::onMapEntryEnd() {
    piece(" } ");
}

void HeatPrinter::onBlob(uint32_t tag, const TdfBlob* blob) {
    indent();
    tagText(tag);
    piece(".blob= {\n");
    // The dump is written directly into the remaining room, so the same guard as in piece is
    // needed before forming the pointer.
    if (mText && mLength < mSize)
        mLength += static_cast<uint32_t>(
            logBinary(mText + mLength, mSize - mLength, blob->getData(), blob->getCount(), mIndent + 1));
    piece("\n");
    indent();
    piece("}\n");
}

namespace HeatUtil {

// Packs up to four characters, 6 bits each, from the top bit down, leaving the low 8 bits zero.
// "ab" becomes 33 << 26 | 34 << 20 = 0x86200000. The result 0 means a rejected name; an accepted
// one starts with a letter and is never 0.
uint32_t makeTag(const char* name) {
    size_t length = name ? strlen(name) : 0;
    if (length == 0 || length > 4)
        return 0;
    uint32_t tag = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Lower case is folded before the range test, because only the characters 0x20 to 0x5F fit
        // in 6 bits.
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c < 0x20 || c > 0x5F)
            return 0;
        if (i == 0 && (c < 'A' || c > 'Z'))
            return 0;
        tag |= uint32_t((c - 32) & 0x3F) << (26 - 6 * i);
    }
    return tag;
}

// The reverse of makeTag. The output needs 5 bytes, and with less it is left untouched and 0 is
// returned. The case of the original name is lost in packing, so lowerCase chooses it for the
// whole result.
uint32_t decodeTag(uint32_t tag, char* output, uint32_t outputSize, bool lowerCase) {
    if (!output || outputSize < 5)
        return 0;
    uint32_t bits = tag >> 8;
    uint32_t length = 4;
    // The last character sits in the lowest bits, so the text is filled from the back. 0x86200000
    // gives two zero groups, then 'B' and 'A'.
    for (int position = 3; position >= 0; --position) {
        uint32_t group = bits & 0x3F;
        output[position] = group ? static_cast<char>(group + 32) : 0;
        bits >>= 6;
    }
    output[4] = 0;
    // The first zero group ends the name, so the length for that tag is 2.
    for (uint32_t position = 0; position < 4; ++position) {
        if (output[position] == 0) {
            length = position;
            break;
        }
    }
    if (lowerCase) {
        for (uint32_t position = 0; position < 4; ++position) {
            if (output[position] >= 'A' && output[position] <= 'Z')
                output[position] = static_cast<char>(output[position] - 'A' + 'a');
        }
    }
    return length;
}

// The buffer must not be null, as it is dereferenced at once. The returned pointer is the caller's
// own text, cut to size if the output does not fit.
char* log(char* text, uint32_t size, RawBuffer* buffer, uint32_t indent) {
    HeatPrinter printer(text, size, indent);
    HeatIterator iterator(*buffer, printer);
    iterator.iterate();
    return text;
}

}  // namespace HeatUtil

}  // namespace Vexor

/*
 * Renders a Tdf as indented, readable text in a RawBuffer, either gathered whole or handed line by
 * line to a line printer. The root visit writes the class name and lets the Tdf call back into the
 * overload for each member's type. Simple values go through outputData, whose preamble and
 * postamble choose the punctuation from the innermost State. Those State objects live on the C++
 * stack, so a method that installs one must put the previous pointer back before it returns. A
 * failed acquire latches mFull, which stops further output until setBuffer clears it.
 */
#include "VexorSDK/shared/framework/protocol/printencoder.h"

#include "VexorSDK/shared/framework/protocol/heatutil.h"
#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvariable.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

namespace Vexor {

PrintEncoder::PrintEncoder(RawBuffer* buffer, int32_t baseIndent) : mBaseIndent(baseIndent) {
    setBuffer(buffer);
}

// Names are dropped together with the old buffer; until a visit supplies a new map, addName falls
// back to decoding the tag.
void PrintEncoder::setBuffer(RawBuffer* buffer) {
    mBuffer = buffer;
    mSizeCount = 0;
    mFull = false;
    mNames = nullptr;
}

bool PrintEncoder::writePiece(const char* text, uint32_t room) {
    if (mFull || !mBuffer)
        return false;
    uint32_t length = static_cast<uint32_t>(strlen(text));
    // The requested room is only a hint and is raised when the text and its terminator need more.
    if (room < length + 1)
        room = length + 1;
    uint8_t* place = mBuffer->acquire(room);
    if (!place) {
        mFull = true;
        return false;
    }
    // The terminator is copied but not counted, so the next piece overwrites it while the buffer
    // stays a valid C string after each piece. For "abc", four bytes are copied and the buffer
    // advances by three.
    memcpy(place, text, length + 1);
    mBuffer->put(length);
    return true;
}

bool PrintEncoder::indent() {
    int32_t levels = mBaseIndent + mDepth;
    // At level zero there is nothing to write, yet the result must still be true so that callers'
    // && chains go on to the name.
    if (levels <= 0)
        return !mFull;
    char spaces[2 * 64 + 1];
    uint32_t count = static_cast<uint32_t>(levels) * 2;
    // Keeps the memset and the terminator inside the array: 3 levels give 6 spaces, and anything
    // beyond 64 levels stays at 128.
    if (count > 2 * 64)
        count = 2 * 64;
    memset(spaces, ' ', count);
    spaces[count] = 0;
    return writePiece(spaces);
}

// Prefers the member name from the current record's map and otherwise prints the characters packed
// into the tag. The type name argument is ignored.
bool PrintEncoder::addName(uint32_t tag, const char*) {
    if (mNames) {
        if (const TdfTagInfo* info = mNames->get(tag))
            return writePiece(info->getMember());
    }
    char name[kTagNameRoom];
    uint32_t length = HeatUtil::decodeTag(tag, name, sizeof(name), false);
    name[length] = 0;
    return writePiece(name, kTagNameRoom);
}

void PrintEncoder::outputLine() {
    if (mLinePrinter && mBuffer && !mFull) {
        mLinePrinter(reinterpret_cast<const char*>(mBuffer->data()));
        // Resetting after each printed line means the buffer has to hold just one line at a time.
        // Without a line printer nothing is reset and the text accumulates.
        mBuffer->reset();
    }
}

bool PrintEncoder::outputPreamble(uint32_t tag, const char* typeName) {
    if (mFull)
        return false;
    // A missing state is treated as a record, here and in the postamble.
    switch (mState ? mState->kind : STATE_RECORD) {
        case STATE_RECORD:
        case STATE_UNION:
            return indent() && addName(tag, typeName) && writePiece(" = ");
        case STATE_LIST: {
            char text[kListIndexRoom];
            vexor_snzprintf(text, sizeof(text), "[%lu] = ", static_cast<unsigned long>(mState->index));
            return indent() && writePiece(text, kListIndexRoom);
        }
        case STATE_MAP:
            // The value continues the line its key began, so it gets no indent or bracket.
            if (mState->valuePending)
                return true;
            return indent() && writePiece("(");
        default:
            return true;
    }
}

// Ends one element and moves the state on, so it has to run once per element after its text. In a
// map the first call writes the comma and the second closes the pair: uint8_t key 5 and value 7
// become "(5 (0x05), 7 (0x07))".
bool PrintEncoder::outputPostamble() {
    if (mFull)
        return false;
    switch (mState ? mState->kind : STATE_RECORD) {
        case STATE_RECORD:
        case STATE_UNION:
            if (!writePiece("\n"))
                return false;
            outputLine();
            return true;
        case STATE_LIST:
            if (!writePiece("\n"))
                return false;
            outputLine();
            ++mState->index;
            return true;
        case STATE_MAP:
            if (!mState->valuePending) {
                mState->valuePending = 1;
                return writePiece(", ");
            }
            mState->valuePending = 0;
            if (!writePiece(")\n"))
                return false;
            outputLine();
            return true;
        default:
            return true;
    }
}

// The allowance is the longest text the format can produce, without the terminator, for which one
// byte is added here. A caller that changes its format must recheck its allowance.
bool PrintEncoder::outputData(uint32_t tag, uint32_t allowance, const char* typeName, const char* format, ...) {
    if (!outputPreamble(tag, typeName))
        return false;
    uint8_t* place = mBuffer->acquire(allowance + 1);
    if (!place) {
        mFull = true;
        return false;
    }
    va_list args;
    va_start(args, format);
    int written = vexor_vsnzprintf(reinterpret_cast<char*>(place), allowance + 1, format, args);
    va_end(args);
    mBuffer->put(static_cast<uint32_t>(written));
    return outputPostamble();
}

// A full buffer counts as hidden too, which is why callers return !mFull: a secret member is
// skipped, name and all, and the visit goes on, while a full buffer reports failure.
bool PrintEncoder::isHidden(const Tdf& parentTdf, uint32_t tag) const {
    return mFull || parentTdf.isSecretTag(tag);
}

bool PrintEncoder::visit(Tdf& tdf, const Tdf&) {
    if (mFull)
        return false;
    State state = {STATE_RECORD, 0, 0};
    State* savedState = mState;
    mState = &state;
    mDepth = 0;
    mClassName = tdf.getClassName();
    // A Tdf without a class name prints nothing and still counts as success, but the saved state
    // must be restored on this path as well.
    if (!mClassName) {
        mState = savedState;
        return true;
    }
    bool opened = indent();
    if (opened) {
        size_t length = strlen(mClassName);
        char line[256];
        // The six bytes are the five characters of " = {\n" and the terminator, so names are cut
        // at 250 characters to fit the 256-byte line.
        if (length > sizeof(line) - 6)
            length = sizeof(line) - 6;
        memcpy(line, mClassName, length);
        memcpy(line + length, " = {\n", 6);
        if (writePiece(line))
            outputLine();
    }
    // The depth was reset to zero above, so the members' extra indent comes from the base; it is
    // taken back before the closing brace to line that up with the header.
    ++mBaseIndent;
    mNames = tdf.getTagInfoMap();
    tdf.visit(*this, tdf, tdf);
    if (mFull)
        ++mErrorCount;
    --mBaseIndent;
    if (!mFull && indent() && writePiece("}\n"))
        outputLine();
    mState = savedState;
    return mErrorCount == 0;
}

// The casts select the Tdf overload; without them the call would resolve to this same method and
// recurse without end.
bool PrintEncoder::visit(TdfUnion& tdf, const TdfUnion& referenceValue) {
    return visit(static_cast<Tdf&>(tdf), static_cast<const Tdf&>(referenceValue));
}

bool PrintEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    if (!(indent() && addName(tag, "list") && writePiece(" = [\n")))
        return false;
    outputLine();
    State state = {STATE_LIST, 0, 0};
    State* savedState = mState;
    mState = &state;
    ++mDepth;
    // Success is read from mFull afterwards, not from this call. The state and depth are restored
    // first, so the closing bracket lines up with the opening line.
    value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    mState = savedState;
    --mDepth;
    if (!mFull && indent() && writePiece("]\n"))
        outputLine();
    return !mFull;
}

bool PrintEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase&) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    if (!(indent() && addName(tag, "map") && writePiece(" = [\n")))
        return false;
    outputLine();
    // Starting with no value pending makes the first element visited a key.
    State state = {STATE_MAP, 0, 0};
    State* savedState = mState;
    mState = &state;
    ++mDepth;
    value.visitMembers(*this, rootTdf, parentTdf, tag, value);
    mState = savedState;
    --mDepth;
    if (!mFull && indent() && writePiece("]\n"))
        outputLine();
    return !mFull;
}

bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, bool& value, bool, bool) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 16, "bool", "%s", value ? "true" : "false");
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, int8_t& value, int8_t, int8_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // Going through uint8_t stops sign extension: -1 prints as 0xFF, not 0xFFFFFFFF, which would
    // not fit the allowance. The longest text, "-128 (0x80)", is 11 characters.
    return outputData(tag, 12, "int8_t", "%d (0x%02X)", value, static_cast<unsigned>(static_cast<uint8_t>(value)));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint8_t& value, uint8_t, uint8_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 11, "uint8_t", "%u (0x%02X)", value, static_cast<unsigned>(value));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, int16_t& value, int16_t, int16_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 16, "int16_t", "%d (0x%04X)", value, static_cast<unsigned>(static_cast<uint16_t>(value)));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint16_t& value, uint16_t, uint16_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 15, "uint16_t", "%u (0x%04X)", value, static_cast<unsigned>(value));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, int32_t& value, int32_t, int32_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 25, "int32_t", "%d (0x%08X)", value, static_cast<uint32_t>(value));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint32_t& value, uint32_t, uint32_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 24, "uint32_t", "%u (0x%08X)", value, value);
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, int64_t& value, int64_t, int64_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // The longest value, "-9223372036854775808 (0x8000000000000000)", takes 41 characters. The PRI
    // macros supply the right length modifier on each platform.
    return outputData(tag, 42, "int64_t", "%" PRId64 " (0x%016" PRIX64 ")", value, static_cast<uint64_t>(value));
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint64_t& value, uint64_t, uint64_t) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    return outputData(tag, 42, "uint64_t", "%" PRIu64 " (0x%016" PRIX64 ")", value, value);
}
bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfBitfield& value, const TdfBitfield&) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // The whole word is printed as one number; individual bit members are not named.
    return outputData(tag, 24, "uint32_t", "%u (0x%08X)", value.getBits(), value.getBits());
}

bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char*) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // The two extra characters are the quotes, so a 5-character string asks for 7, and outputData
    // adds the terminator.
    return outputData(tag, value.length() + 2, "string", "\"%s\"", value.c_str());
}

bool PrintEncoder::visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfBlob& value, const TdfBlob&) {
    // isHidden is not used here because it would drop a secret blob altogether, size included.
    if (mFull)
        return false;
    // A secret blob shows how many bytes it holds, never the bytes.
    if (parentTdf.isSecretTag(tag))
        return outputData(tag, 24, "blob", "<%u bytes>", value.getCount());
    bool inRecord = !mState || mState->kind == STATE_RECORD;
    if (inRecord) {
        if (!(indent() && addName(tag, "blob") && writePiece(" = {\n")))
            return false;
        outputLine();
    }
    ++mDepth;
    // Each pass prints one row of at most 16 bytes: a 40-byte blob gives rows of 16, 16 and 8. An
    // empty blob in a record prints just its braces.
    for (uint32_t start = 0; start < value.getCount() && !mFull; start += 16) {
        uint32_t count = value.getCount() - start < 16 ? value.getCount() - start : 16;
        if (!indent())
            break;
        uint8_t* place = mBuffer->acquire(68);
        if (!place) {
            mFull = true;
            break;
        }
        int written = logBinary(reinterpret_cast<char*>(place), 68, value.getData() + start, count, 0);
        mBuffer->put(static_cast<uint32_t>(written));
        outputLine();
    }
    --mDepth;
    if (inRecord && !mFull && indent() && writePiece("}\n"))
        outputLine();
    return !mFull;
}

// Expects the caller to have written the name or index already, as the brace continues that line.
// The nested record's own name map replaces the outer one for the body and is put back before the
// outer record goes on.
bool PrintEncoder::recordBody(Tdf& rootTdf, Tdf& value, bool inContainer, uint32_t tag) {
    if (!writePiece("{\n"))
        return false;
    outputLine();
    const TdfTagInfoMap* savedNames = mNames;
    mNames = value.getTagInfoMap();
    State state = {STATE_RECORD, 0, 0};
    State* savedState = mState;
    mState = &state;
    ++mDepth;
    value.visit(*this, rootTdf, value);
    mState = savedState;
    --mDepth;
    mNames = savedNames;
    // Once the buffer is full, each enclosing record adds to the count as it unwinds, so the
    // number is useful only as zero or not zero.
    if (mFull || !indent() || !writePiece("}")) {
        ++mErrorCount;
        return false;
    }
    // The state is the container's again by now, so the postamble advances the list index or the
    // map's key and value turn, not the finished record's.
    if (inContainer)
        outputPostamble();
    else if (writePiece("\n"))
        outputLine();
    return mErrorCount == 0;
}

bool PrintEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf&) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // A container element gets its index or bracket from the preamble, so a record at the start of
    // a list begins "[0] = {", while a record or union member gets its name.
    bool inContainer = mState && (mState->kind == STATE_LIST || mState->kind == STATE_MAP);
    bool opened = inContainer ? outputPreamble(tag, value.getClassName())
                              : (indent() && addName(tag, "struct") && writePiece(" = "));
    if (!opened)
        return false;
    return recordBody(rootTdf, value, inContainer, tag);
}

bool PrintEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value, const TdfUnion&) {
    if (isHidden(parentTdf, tag))
        return !mFull;
    // Sixteen fixed characters and the terminator leave room for an index of up to three
    // characters.
    char header[20];
    vexor_snzprintf(header, sizeof(header), " (union : %d) = {\n", static_cast<int>(value.getActiveMemberIndex()));
    if (!(indent() && addName(tag, "union") && writePiece(header)))
        return false;
    outputLine();
    State state = {STATE_UNION, 0, 0};
    State* savedState = mState;
    mState = &state;
    ++mDepth;
    value.visit(*this, rootTdf, value);
    mState = savedState;
    --mDepth;
    if (!mFull && indent() && writePiece("}\n"))
        outputLine();
    return !mFull;
}

// An empty variable prints nothing and counts as success. Otherwise the held value is visited
// under the same tag and parent, so the secret check is made by the overload that receives it.
bool PrintEncoder::visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value, const VariableTdfBase&) {
    if (!value.isValid())
        return true;
    return visit(rootTdf, parentTdf, tag, *value.get(), *value.get());
}

}  // namespace Vexor

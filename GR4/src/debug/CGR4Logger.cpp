/*
 * Entries are filtered by prefix, formatted into one static buffer and passed on as finished text.
 * BeginBlock and EndBlock edit mIndent in place, and AddEntry puts it between the time and the
 * text. LogTree shares the prefix test and the buffer but uses no indentation.
 */
#include "debug/CGR4Logger.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr int32_t kPrefixLength = 5;  // "[GR4]"
char gPrintBuffer[1024];

// All four characters of "[GR4", case ignored: a shorter text never matches.
bool HasGamePrefix(const char* text) {
    if (text == nullptr) return false;
    static const char kPrefix[] = "[GR4";
    for (int i = 0; i < 4; ++i) {
        // A short text's terminator already differs from the prefix, so the loop returns before
        // reading past it. The cast keeps toupper defined for characters with negative values.
        if (std::toupper(static_cast<unsigned char>(text[i])) != kPrefix[i]) return false;
    }
    return true;
}

// The text after "[GR4]", never past its end (a text may be just "[GR4").
const char* AfterPrefix(const char* text) { return text + strnlen(text, kPrefixLength); }

const char* LevelName(int32_t level) {
    static const char* const kNames[] = {"APPLICATION", "SYSTEM     ", "ERROR      ",
                                         "WARNING    ", "PROGRESS   ", "VERBOSE    "};
    return level >= 0 && level < 6 ? kNames[level] : "UNKNOWN";
}

}  // namespace

int32_t CGR4Logger::AddEntry(const TEntry& entry) {
    if (!HasGamePrefix(entry.mText) || (entry.mFlags & kFlagNoPrint) != 0) return mStatus;
    std::snprintf(gPrintBuffer, sizeof gPrintBuffer, "%s(%6ums): %s%s     \r\n", LevelName(entry.mType),
                  unsigned(entry.mTimeMs), mIndent, AfterPrefix(entry.mText));
    sal::PrintString(gPrintBuffer);
    return 0;
}

int32_t CGR4Logger::BeginBlock() {
    const size_t length = std::strlen(mIndent);
    // At length 252 the test is 254 < 255, so the last pair fits with its terminator at index 254;
    // at 254 the block adds nothing.
    if (length + 2 < size_t(kIndentCapacity)) {
        mIndent[length] = ' ';
        mIndent[length + 1] = ' ';
        mIndent[length + 2] = '\0';
    }
    return mStatus;
}

int32_t CGR4Logger::EndBlock() {
    const size_t length = std::strlen(mIndent);
    // The lengths 0 and 1 are handled apart because the unsigned subtraction would wrap.
    mIndent[length < 2 ? 0 : length - 2] = '\0';
    return mStatus;
}

int32_t CGR4Logger::LogTree(const char* name, int depth, const char* text) {
    (void)name;
    (void)depth;
    if (HasGamePrefix(text)) {
        std::snprintf(gPrintBuffer, sizeof gPrintBuffer, "[LogTree] %s\r\n", AfterPrefix(text));
        sal::PrintString(gPrintBuffer);
    }
    return mStatus;
}

}  // namespace GR4
}  // namespace vdl

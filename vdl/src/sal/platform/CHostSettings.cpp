/*
 * Keeps two tables of text settings, [bundle] and [defaults], in fixed arrays where the first
 * mCount entries are in use, in the order their keys were first set. Load reads a file and passes
 * it to Parse, which empties both tables and refills them through Set, and Save writes the same
 * format back. Values stay text, and a boolean is worked out each time it is asked for. A failed
 * Load or Parse leaves both tables empty and the reason in mError.
 */
#include "sal/platform/CHostSettings.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sal/libc/libc.h"
#include "sal/platform/InputFile.h"

namespace vdl {
namespace sal {

CHostSettings& CHostSettings::Get() {
    static CHostSettings sSettings;
    return sSettings;
}

void CHostSettings::Clear() {
    // Resetting the counts is enough: entries beyond them are never read, and Set overwrites them.
    mCount[SECTION_BUNDLE] = 0;
    mCount[SECTION_DEFAULTS] = 0;
    mError[0] = 0;
}

// Matches the exact letter case. The key must not be null, which Find, Set and Remove check before
// they call.
int CHostSettings::IndexOf(ESection section, const char* key) const {
    for (int i = 0; i < mCount[section]; ++i) {
        if (StrCompare(mEntries[section][i].mKey, key, -1) == 0) {
            return i;
        }
    }
    return -1;
}

const char* CHostSettings::Find(ESection section, const char* key) const {
    if (key == nullptr) {
        return nullptr;
    }
    const int index = IndexOf(section, key);
    // Points into the table itself. Setting the key again overwrites the text, and Remove shifts
    // later entries, so a caller that keeps the value needs its own copy.
    return index < 0 ? nullptr : mEntries[section][index].mValue;
}

// "true", "yes", "1" and "false", "no", "0", in any letter case.
static bool ParseBoolText(const char* text, bool& value) {
    static const char* const kTrue[] = {"true", "yes", "1"};
    static const char* const kFalse[] = {"false", "no", "0"};
    for (int i = 0; i < 3; ++i) {
        if (StrCaseCompare(text, kTrue[i], -1) == 0) {
            value = true;
            return true;
        }
        if (StrCaseCompare(text, kFalse[i], -1) == 0) {
            value = false;
            return true;
        }
    }
    // The caller's value is left untouched here, so a default put there beforehand survives.
    return false;
}

// Parse uses this to refuse a file whose switch has an unreadable value. Set does not ask, so such
// a text set directly is stored, and FindBool then answers false.
bool CHostSettings::IsBooleanKey(ESection section, const char* key) {
    // The bundle's switches: document sharing and the two edition flags.
    static const char* const kBooleanBundleKeys[] = {"UIFileSharingEnabled", "iPad", "Lite"};
    if (section != SECTION_BUNDLE || key == nullptr) {
        return false;
    }
    for (const char* name : kBooleanBundleKeys) {
        if (StrCompare(key, name, -1) == 0) {
            return true;
        }
    }
    return false;
}

bool CHostSettings::FindBool(ESection section, const char* key, bool& value) const {
    const char* text = Find(section, key);
    return text != nullptr && ParseBoolText(text, value);
}

bool CHostSettings::Set(ESection section, const char* key, const char* value) {
    // Lengths equal to the maximum are refused because the terminating zero needs a byte. Text
    // that is too long is turned down, not cut.
    if (key == nullptr || value == nullptr || *key == 0 || StrLength(key) >= MAX_KEY ||
        StrLength(value) >= MAX_VALUE) {
        return false;
    }
    int index = IndexOf(section, key);
    if (index < 0) {
        // Only a new key needs room, so a key already present can still be changed in a full
        // section.
        if (mCount[section] >= MAX_ENTRIES) {
            return false;
        }
        index = mCount[section]++;
        StrCopy(mEntries[section][index].mKey, MAX_KEY, key, -1);
    }
    StrCopy(mEntries[section][index].mValue, MAX_VALUE, value, -1);
    return true;
}

void CHostSettings::Remove(ESection section, const char* key) {
    const int index = key ? IndexOf(section, key) : -1;
    if (index < 0) {
        return;
    }
    // Closes the gap by moving later entries down one place, which keeps their order.
    for (int i = index; i + 1 < mCount[section]; ++i) {
        mEntries[section][i] = mEntries[section][i + 1];
    }
    --mCount[section];
}

// Counting the carriage return as blank lets files with CRLF line ends parse like the others.
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Trims [begin, end) in place and returns the new length.
static uint32_t Trim(const char*& begin, const char* end) {
    while (begin < end && IsBlank(*begin)) {
        ++begin;
    }
    while (end > begin && IsBlank(end[-1])) {
        --end;
    }
    return static_cast<uint32_t>(end - begin);
}

// Works line by line and stops at the first fault. A key given twice in a section keeps its first
// place and takes the last value. Null text is accepted with length 0 and gives empty settings.
bool CHostSettings::Parse(const char* text, uint32_t length) {
    Clear();
    if (text == nullptr && length != 0) {
        StrCopy(mError, sizeof mError, "no text", -1);
        return false;
    }
    int section = -1;
    unsigned lineNumber = 0;
    const char* cursor = text;
    // A UTF-8 byte-order mark, as some editors write one.
    if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF &&
        static_cast<uint8_t>(text[1]) == 0xBB && static_cast<uint8_t>(text[2]) == 0xBF) {
        cursor += 3;
    }
    const char* const end = text + length;
    char failure[96] = "";
    while (cursor < end && failure[0] == 0) {
        const char* lineEnd = cursor;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        // Counted before blank and comment lines are skipped, so the number in an error message
        // matches what an editor shows.
        ++lineNumber;
        const char* line = cursor;
        const uint32_t lineLength = Trim(line, lineEnd);
        cursor = lineEnd < end ? lineEnd + 1 : end;
        // A comment must start its line. A '#' or ';' further along belongs to the value.
        if (lineLength == 0 || line[0] == '#' || line[0] == ';') {
            continue;
        }
        for (uint32_t i = 0; i < lineLength; ++i) {
            // Keys and values are stored as zero-terminated text, so a zero byte inside would
            // silently cut them short.
            if (line[i] == 0) {
                StrCopy(failure, sizeof failure, "a zero byte", -1);
                break;
            }
        }
        if (failure[0]) {
            break;
        }
        if (line[0] == '[') {
            if (lineLength == 8 && StrCompare(line, "[bundle]", 8) == 0) {
                section = SECTION_BUNDLE;
            } else if (lineLength == 10 && StrCompare(line, "[defaults]", 10) == 0) {
                section = SECTION_DEFAULTS;
            } else {
                StrCopy(failure, sizeof failure, "unknown section (only [bundle] and [defaults])", -1);
            }
            continue;
        }
        // The first '=' divides the line, so a value may contain more of them: "a = b=c" gives key
        // "a" and value "b=c".
        const char* equals = line;
        while (equals < line + lineLength && *equals != '=') {
            ++equals;
        }
        if (equals == line + lineLength) {
            StrCopy(failure, sizeof failure, "expected key = value", -1);
            break;
        }
        if (section < 0) {
            StrCopy(failure, sizeof failure, "an entry before any section", -1);
            break;
        }
        const char* key = line;
        const uint32_t keyLength = Trim(key, equals);
        const char* value = equals + 1;
        const uint32_t valueLength = Trim(value, line + lineLength);
        // An empty value is allowed, an empty key is not. The lengths in the messages below are
        // written out and have to follow MAX_KEY and MAX_VALUE.
        if (keyLength == 0) {
            StrCopy(failure, sizeof failure, "an empty key", -1);
        } else if (keyLength >= MAX_KEY) {
            StrCopy(failure, sizeof failure, "a key longer than 63 bytes", -1);
        } else if (valueLength >= MAX_VALUE) {
            StrCopy(failure, sizeof failure, "a value longer than 255 bytes", -1);
        } else {
            char keyText[MAX_KEY];
            char valueText[MAX_VALUE];
            MemoryCopy(keyText, key, keyLength);
            keyText[keyLength] = 0;
            MemoryCopy(valueText, value, valueLength);
            valueText[valueLength] = 0;
            bool flag = false;
            if (IsBooleanKey(static_cast<ESection>(section), keyText) &&
                !ParseBoolText(valueText, flag)) {
                SPrintf(failure, sizeof failure, "%s takes true, false, yes, no, 1 or 0", keyText);
            } else if (!Set(static_cast<ESection>(section), keyText, valueText)) {
                StrCopy(failure, sizeof failure, "more than 64 entries in the section", -1);
            }
        }
    }
    if (failure[0]) {
        // Drops the entries read before the fault, so a caller never works with half a file.
        mCount[SECTION_BUNDLE] = 0;
        mCount[SECTION_DEFAULTS] = 0;
        SPrintf(mError, sizeof mError, "line %u: %s", lineNumber, failure);
        return false;
    }
    return true;
}

// No path and no file both count as success with empty settings. Only a file that is refused or
// does not parse gives false.
bool CHostSettings::Load(const char* path) {
    Clear();
    if (path == nullptr) {
        return true;
    }
    // A settings file is small; a larger one is refused rather than cut.
    std::string text;
    std::string reason;
    const EInputFile read = ReadInputFile(path, 64 * 1024, text, reason);
    if (read == EInputFile::ABSENT) {
        return true;
    }
    if (read == EInputFile::REFUSED) {
        StrCopy(mError, sizeof mError, reason.c_str(), -1);
        return false;
    }
    return Parse(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace sal
}  // namespace vdl

namespace vdl {
namespace sal {

// A line break inside a key or value would split its entry into two lines when read back.
static bool IsSavableText(const char* text) {
    for (const char* c = text; *c; ++c) {
        if (*c == '\n' || *c == '\r') {
            return false;
        }
    }
    return true;
}

bool CHostSettings::Save(const char* path) const {
    if (path == nullptr) {
        return false;
    }
    static const char* const kHeaders[SECTION_COUNT] = {"[bundle]\n", "[defaults]\n"};
    std::string text;
    for (int section = 0; section < SECTION_COUNT; ++section) {
        text += kHeaders[section];
        for (int i = 0; i < mCount[section]; ++i) {
            const TEntry& entry = mEntries[section][i];
            // The whole text is built before any file is opened, so an entry that cannot be
            // written leaves the existing file untouched. A '=' in a key would move the dividing
            // point.
            if (!IsSavableText(entry.mKey) || !IsSavableText(entry.mValue) ||
                std::strchr(entry.mKey, '=') != nullptr) {
                return false;
            }
            text += entry.mKey;
            text += " = ";
            text += entry.mValue;
            text += '\n';
        }
    }
    // Written beside the target and then renamed over it, so a failed write never leaves the
    // settings file half written.
    const std::string temporary = std::string(path) + ".tmp";
    int descriptor = -1;
    std::string reason;
    if (OpenNewFile(temporary.c_str(), descriptor, reason) != EFileOpen::OPENED) {
        return false;
    }
    FILE* file = fdopen(descriptor, "wb");
    // fdopen takes over the descriptor only when it succeeds, so here it still has to be closed by
    // hand.
    if (file == nullptr) {
        ::close(descriptor);
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that it runs even after a short write. It also flushes the buffer, so
    // a full disk may show up only here, before the rename.
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace sal
}  // namespace vdl

// The host's stand-in for the application bundle's information keys and the
// user's defaults: a small text file "vdl_settings.txt" in the write folder.
//
//   # comment
//   [bundle]
//   UIFileSharingEnabled = true
//   [defaults]
//   playerName = Rookie
//
// A value "true", "false", "yes", "no", "1" or "0" (any letter case) is a
// boolean, anything else a text; the bundle's switches (UIFileSharingEnabled,
// iPad, Lite) must be booleans. Keys are at most 63 bytes, values at most 255,
// at most 64 entries per section; anything else is refused with the line
// number and reason. A leading UTF-8 byte-order mark is skipped.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {

class CHostSettings {
public:
    enum ESection : int { SECTION_BUNDLE = 0, SECTION_DEFAULTS = 1, SECTION_COUNT = 2 };
    enum : int { MAX_KEY = 64, MAX_VALUE = 256, MAX_ENTRIES = 64 };

    // The settings of the running process.
    static CHostSettings& Get();

    void Clear();
    // Replaces the contents with the parsed text. On a bad line nothing is
    // kept, false is returned and Error() says which line and why.
    bool Parse(const char* text, uint32_t length);
    // Reads the file; a missing file gives empty settings and true. Anything
    // but a regular file (a folder, a FIFO, a link to nothing), a file larger
    // than 64 KiB or one that cannot be read gives false and the reason.
    bool Load(const char* path);
    const char* Error() const { return mError; }
    // Writes both sections to the file through a temporary file and a rename,
    // so a crash leaves the old file or the new one. False (file untouched)
    // when an entry cannot be written back as a line or the write fails.
    bool Save(const char* path) const;

    // Null when the key is absent.
    const char* Find(ESection section, const char* key) const;
    // True only for a boolean value; `value` gets it.
    bool FindBool(ESection section, const char* key, bool& value) const;
    // False when the key or value is too long or the section is full.
    bool Set(ESection section, const char* key, const char* value);
    void Remove(ESection section, const char* key);
    // Whether the file must give the key a boolean value.
    static bool IsBooleanKey(ESection section, const char* key);
    int Count(ESection section) const { return mCount[section]; }

private:
    struct TEntry {
        char mKey[MAX_KEY];
        char mValue[MAX_VALUE];
    };
    int IndexOf(ESection section, const char* key) const;

    TEntry mEntries[SECTION_COUNT][MAX_ENTRIES];
    int mCount[SECTION_COUNT] = {0, 0};
    char mError[512] = "";
};

}  // namespace sal
}  // namespace vdl

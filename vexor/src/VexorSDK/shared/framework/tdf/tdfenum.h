// Names of a generated enumeration and their values.
#pragma once

#include <cstdint>

namespace Vexor {

struct TdfEnumInfo {
    const char* mName;
    int32_t mValue;
};

class TdfEnumMap {
public:
    constexpr TdfEnumMap(const TdfEnumInfo* entries, uint32_t count) : mEntries(entries), mCount(count) {}
    // The first row with the value; "UNKNOWN" and false when none has it.
    bool findByValue(int32_t value, const char** name) const;
    // The first row whose name matches without regard to ASCII case; the place
    // is left alone when none does.
    bool findByName(const char* name, int32_t* value) const;

private:
    const TdfEnumInfo* mEntries;
    uint32_t mCount;
};

}  // namespace Vexor

/*
 * Looks up enumeration rows by linear scan, from value to name or from name to value, in a table
 * it only points to.
 */
#include "VexorSDK/shared/framework/tdf/tdfenum.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"

namespace Vexor {

bool TdfEnumMap::findByValue(int32_t value, const char** name) const {
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mEntries[i].mValue == value) {
            // A null place is allowed and turns the call into a plain test for the value.
            if (name)
                *name = mEntries[i].mName;
            return true;
        }
    }
    if (name)
        *name = "UNKNOWN";
    return false;
}

bool TdfEnumMap::findByName(const char* name, int32_t* value) const {
    if (!name)
        return false;
    for (uint32_t i = 0; i < mCount; ++i) {
        if (vexor_stricmp(mEntries[i].mName, name) == 0) {
            if (value)
                *value = mEntries[i].mValue;
            return true;
        }
    }
    return false;
}

}  // namespace Vexor

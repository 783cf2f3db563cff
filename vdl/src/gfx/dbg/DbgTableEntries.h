// Entries of the inspectors' tables, set like AddUnique: an entry of that
// name and value type gets the value, otherwise one is appended.
#pragma once

#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"

namespace vdl {
namespace gfx {

// The entry's index, or -1 when it could not be added.
template <class T>
int SetTableEntry(CPropTable& table, const char* name, const T& value) {
    const CPropTable::TName key(name);
    uint32_t index = table.Find(key, CPropTypeBuilder<T>::Type());
    if (index == CPropTable::INVALID_PROPERTY) {
        index = table.Add(PropDefOf<T>(key), value);
    } else {
        table.SetValue(index, value);
    }
    return index == CPropTable::INVALID_PROPERTY ? -1 : int(index);
}

inline int SetTableTag(CPropTable& table, const char* name, uint32_t kind, const char* text) {
    return SetTableEntry(table, name, krt::TSequenceTag(kind, krt::HashString<krt::CHStrMgrNS>(text)));
}

}  // namespace gfx
}  // namespace vdl

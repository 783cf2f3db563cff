// Reading a property table's entries for the desktop's table views (tweak
// panel, statistics monitor): value types, names and layout tags.
#pragma once

#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

// Either storage variant of T matches.
template <class T>
bool IsEntryOfType(const CPropType* type) {
    return type != nullptr && type->SameValueType(CPropTypeBuilder<T>::Type());
}

// The registered name of the entry; "" without a registry.
inline const char* EntryName(const CPropTable& table, uint32_t index) {
    return CPropDef::mHolder != nullptr ? CPropDef::mHolder->GetName(table.GetDef(index).GetId()).GetText() : "";
}

// Applies a layout tag (the value of a TSequenceTag entry, possibly
// under-aligned) to a view with AddSeparator, BeginVarGroup and EndVarGroup.
template <class TView>
void ApplySequenceTag(TView& view, const void* value) {
    typename PropValueOps<TSequenceTag, false>::Scratch bytes;
    bytes.From(value);
    const TSequenceTag& tag = *bytes.Get();
    switch (tag.mKind) {
        case TSequenceTag::eSeparator:
            view.AddSeparator(tag.mLabel.GetText());
            break;
        case TSequenceTag::eBegin:
            view.BeginVarGroup(tag.mLabel.GetText());
            break;
        case TSequenceTag::eEnd:
            view.EndVarGroup(tag.mLabel.GetText());
            break;
        default:
            break;
    }
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl

/*
 * Implements comparison, filling and text output for compound property values such as flag masks,
 * enumerations and integer pairs. Equality takes in the attached names as well as the numbers.
 * Types without a text form share WriteNoTextForm, which writes a fixed message in place of the
 * value.
 */
#include "krt/ptable/PropValueTypes.h"

#include "sal/libc/libc.h"

namespace vdl {
namespace krt {

// names must point to at least count strings; each is turned into a TName, in order.
TFlagMask::TFlagMask(uint32_t mask, const char* const* names, unsigned count) : mMask(mask) {
    mNames.reserve(count);
    for (unsigned i = 0; i < count; ++i) mNames.push_back(TName(names[i]));
}

bool TFlagMask::operator==(const TFlagMask& o) const {
    // Comparing sizes first lets one bound index both lists. Order matters: the same names in
    // another order are unequal.
    if (mMask != o.mMask || mNames.size() != o.mNames.size()) return false;
    for (uint32_t i = 0; i < mNames.size(); ++i) {
        if (mNames[i] != o.mNames[i]) return false;
    }
    return true;
}

bool TEnumerated::operator==(const TEnumerated& o) const {
    // The current selection is part of the value, so two identical entry lists with different
    // selections are unequal.
    if (mCurrent != o.mCurrent || mEntries.size() != o.mEntries.size()) return false;
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].first != o.mEntries[i].first || mEntries[i].second != o.mEntries[i].second) return false;
    }
    return true;
}

// Repeated values or names are not rejected; false means only that the entry could not be stored.
bool TEnumerated::Add(unsigned int value, const TName& name) {
    TEntry entry{value, name};
    return mEntries.push_back(entry) != nullptr;
}

// mCurrent is a position in mEntries, not an entry's value: with entries 10 "a" and 20 "b",
// mCurrent 1 gives "b". A position past the end, or an empty list, gives null.
const char* TEnumerated::GetCurrentName() const {
    return mCurrent < mEntries.size() ? mEntries[mCurrent].second.GetText() : nullptr;
}

const char* const kNoTextForm = "vdl::dtl::TToStr not specialized for this type.";

namespace {
char* WriteNoTextForm(char* buffer, int size) {
    if (buffer != nullptr && size > 0) {
        sal::StrCopy(buffer, size, kNoTextForm, -1);
    }
    return buffer;
}
}  // namespace

char* PropToStr(char* buffer, int size, const TFlagMask&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const TEnumerated&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const TSequenceTag&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const GNumberInRange<int>&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const GNumberInRange<unsigned int>&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const GNumberInRange<float>&) { return WriteNoTextForm(buffer, size); }
char* PropToStr(char* buffer, int size, const GNumberInRange<double>&) { return WriteNoTextForm(buffer, size); }

char* PropToStr(char* buffer, int size, const TIntPair& value) {
    if (buffer == nullptr || size <= 0) return buffer;
    // The members are converted to int to match %d, so 3 and -4 print as (3, -4).
    sal::SPrintf(buffer, size, "(%d, %d)", int(value.mFirst), int(value.mSecond));
    return buffer;
}

}  // namespace krt
}  // namespace vdl

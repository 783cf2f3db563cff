// Property value types of tweak tables: a bit mask with its bit names, a
// number with its editing range, an enumeration with named entries, a pair of
// integers, and the tags that lay out a tweak panel (separators, groups).
// Each is stored directly in a table slot or pointed to by one.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>

#include "dtl/pair.h"
#include "dtl/svector.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

// A 32-bit mask; entry i of mNames names bit i.
struct TFlagMask {
    using TName = HashString<CHStrMgrNS>;

    TFlagMask() = default;
    explicit TFlagMask(uint32_t mask) : mMask(mask) {}
    // Names taken from `count` texts, bit 0 first.
    TFlagMask(uint32_t mask, const char* const* names, unsigned count);

    bool operator==(const TFlagMask& o) const;
    bool operator!=(const TFlagMask& o) const { return !(*this == o); }

    uint32_t mMask = 0;
    dtl::svector<TName> mNames;
};

// Range and step of a default-constructed GNumberInRange. The float and
// double minimums are the smallest positive normal numbers, so a default
// range stops editors at that value rather than at the most negative one.
template <class T>
struct NumberInRangeDefaults;
template <>
struct NumberInRangeDefaults<int> {
    static constexpr int kMin = INT_MIN, kMax = INT_MAX, kStep = 1;
};
template <>
struct NumberInRangeDefaults<unsigned int> {
    static constexpr unsigned int kMin = 0u, kMax = UINT_MAX, kStep = 1u;
};
template <>
struct NumberInRangeDefaults<float> {
    static constexpr float kMin = FLT_MIN, kMax = FLT_MAX, kStep = 1e-06f;
};
template <>
struct NumberInRangeDefaults<double> {
    static constexpr double kMin = DBL_MIN, kMax = DBL_MAX, kStep = 1e-06;
};

// A value with the range and step an editor offers for it; T is int,
// unsigned int, float or double. A default value starts at 0.
template <class T>
struct GNumberInRange {
    GNumberInRange()
        : mMin(NumberInRangeDefaults<T>::kMin), mMax(NumberInRangeDefaults<T>::kMax),
          mStep(NumberInRangeDefaults<T>::kStep) {}
    GNumberInRange(T value, T minimum, T maximum, T step)
        : mValue(value), mMin(minimum), mMax(maximum), mStep(step) {}
    bool operator==(const GNumberInRange& o) const {
        return mValue == o.mValue && mMin == o.mMin && mMax == o.mMax && mStep == o.mStep;
    }
    bool operator!=(const GNumberInRange& o) const { return !(*this == o); }

    T mValue = T();
    T mMin = T();
    T mMax = T();
    T mStep = T();
};

// One of a list of named values. mCurrent is the position of the current
// entry in mEntries (not its value); NONE after default construction.
struct TEnumerated {
    using TName = HashString<CHStrMgrNS>;
    using TEntry = dtl::pair<unsigned int, TName>;
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    bool operator==(const TEnumerated& o) const;
    bool operator!=(const TEnumerated& o) const { return !(*this == o); }
    // Appends an entry; false when no memory could be had.
    bool Add(unsigned int value, const TName& name);
    // The current entry's name; null when the position is outside the entries.
    const char* GetCurrentName() const;

    uint32_t mCurrent = NONE;
    dtl::svector<TEntry> mEntries;
};

// Two integers shown together, such as the columns and rows of a grid.
struct TIntPair {
    TIntPair() = default;
    TIntPair(int32_t first, int32_t second) : mFirst(first), mSecond(second) {}
    bool operator==(const TIntPair& o) const { return mFirst == o.mFirst && mSecond == o.mSecond; }
    bool operator!=(const TIntPair& o) const { return !(*this == o); }

    int32_t mFirst = 0;
    int32_t mSecond = 0;
};

// Lays out a tweak panel: a separator line showing the label, or the begin
// and end of a group named by the label (the end's label is not used).
struct TSequenceTag {
    enum EKind : uint32_t { eNone = 0, eSeparator = 1, eBegin = 2, eEnd = 3 };
    TSequenceTag() = default;
    TSequenceTag(uint32_t kind, const HashString<CHStrMgrNS>& label) : mKind(kind), mLabel(label) {}
    bool operator==(const TSequenceTag& o) const { return mKind == o.mKind && mLabel == o.mLabel; }
    bool operator!=(const TSequenceTag& o) const { return !(*this == o); }

    uint32_t mKind = eNone;
    HashString<CHStrMgrNS> mLabel;
};

// Text forms (found by argument lookup from the property types). The tweak
// types have none: they write the fixed notice kNoTextForm, only when it fits
// whole (otherwise the buffer is left untouched). A pair is "(a, b)".
extern const char* const kNoTextForm;
char* PropToStr(char* buffer, int size, const TFlagMask& value);
char* PropToStr(char* buffer, int size, const TEnumerated& value);
char* PropToStr(char* buffer, int size, const TSequenceTag& value);
char* PropToStr(char* buffer, int size, const GNumberInRange<int>& value);
char* PropToStr(char* buffer, int size, const GNumberInRange<unsigned int>& value);
char* PropToStr(char* buffer, int size, const GNumberInRange<float>& value);
char* PropToStr(char* buffer, int size, const GNumberInRange<double>& value);
char* PropToStr(char* buffer, int size, const TIntPair& value);

}  // namespace krt
}  // namespace vdl

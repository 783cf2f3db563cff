// Property value types of tweak tables: a bit mask with its bit names, a
// number with its editing range, a pair of integers, and the tags that open and close a group of
// entries. Each is stored directly in a table slot and has a text form.
#pragma once

#include <cstdint>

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

// A value with the range and step an editor offers for it.
template <class T>
struct GNumberInRange {
    GNumberInRange() = default;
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

// Two integers shown together, such as the columns and rows of a grid.
struct TIntPair {
    TIntPair() = default;
    TIntPair(int32_t first, int32_t second) : mFirst(first), mSecond(second) {}
    bool operator==(const TIntPair& o) const { return mFirst == o.mFirst && mSecond == o.mSecond; }
    bool operator!=(const TIntPair& o) const { return !(*this == o); }

    int32_t mFirst = 0;
    int32_t mSecond = 0;
};

// Frames a group of entries: a begin tag and an end tag carry the same label.
struct TSequenceTag {
    enum EKind : uint32_t { eNone = 0, eBegin = 2, eEnd = 3 };
    TSequenceTag() = default;
    TSequenceTag(uint32_t kind, const HashString<CHStrMgrNS>& label) : mKind(kind), mLabel(label) {}
    bool operator==(const TSequenceTag& o) const { return mKind == o.mKind && mLabel == o.mLabel; }
    bool operator!=(const TSequenceTag& o) const { return !(*this == o); }

    uint32_t mKind = eNone;
    HashString<CHStrMgrNS> mLabel;
};

// Text forms (found by argument lookup from the property types): "0x%08x" then
// the names of the set bits in brackets; "v [min, max] step s"; "(a, b)";
// "<begin label>" or "<end label>".
char* PropToStr(char* buffer, int size, const TFlagMask& value);
char* PropToStr(char* buffer, int size, const GNumberInRange<float>& value);
char* PropToStr(char* buffer, int size, const TIntPair& value);
char* PropToStr(char* buffer, int size, const TSequenceTag& value);

}  // namespace krt
}  // namespace vdl

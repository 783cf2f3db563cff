#include "krt/ptable/PropValueTypes.h"

#include "sal/libc/libc.h"

namespace vdl {
namespace krt {

TFlagMask::TFlagMask(uint32_t mask, const char* const* names, unsigned count) : mMask(mask) {
    mNames.reserve(count);
    for (unsigned i = 0; i < count; ++i) mNames.push_back(TName(names[i]));
}

bool TFlagMask::operator==(const TFlagMask& o) const {
    if (mMask != o.mMask || mNames.size() != o.mNames.size()) return false;
    for (uint32_t i = 0; i < mNames.size(); ++i) {
        if (mNames[i] != o.mNames[i]) return false;
    }
    return true;
}

char* PropToStr(char* buffer, int size, const TFlagMask& value) {
    if (buffer == nullptr || size <= 0) return buffer;
    int used = sal::SPrintf(buffer, size, "0x%08x [", value.mMask);
    bool first = true;
    for (uint32_t bit = 0; bit < 32 && used < size; ++bit) {
        if ((value.mMask & (1u << bit)) == 0) continue;
        const char* name = bit < value.mNames.size() ? value.mNames[bit].GetText() : "";
        if (*name != '\0') {
            used += sal::SPrintf(buffer + used, size - used, "%s%s", first ? "" : ", ", name);
        } else {
            used += sal::SPrintf(buffer + used, size - used, "%sbit %u", first ? "" : ", ", bit);
        }
        first = false;
    }
    if (used < size) sal::SPrintf(buffer + used, size - used, "]");
    return buffer;
}

char* PropToStr(char* buffer, int size, const TIntPair& value) {
    if (buffer == nullptr || size <= 0) return buffer;
    sal::SPrintf(buffer, size, "(%d, %d)", int(value.mFirst), int(value.mSecond));
    return buffer;
}

char* PropToStr(char* buffer, int size, const GNumberInRange<float>& value) {
    if (buffer == nullptr || size <= 0) return buffer;
    sal::SPrintf(buffer, size, "%.3f [%.3f, %.3f] step %.3f", double(value.mValue), double(value.mMin),
                 double(value.mMax), double(value.mStep));
    return buffer;
}

char* PropToStr(char* buffer, int size, const TSequenceTag& value) {
    if (buffer == nullptr || size <= 0) return buffer;
    const char* kind = value.mKind == TSequenceTag::eBegin ? "begin" : value.mKind == TSequenceTag::eEnd ? "end" : "tag";
    sal::SPrintf(buffer, size, "<%s %s>", kind, value.mLabel.GetText());
    return buffer;
}

}  // namespace krt
}  // namespace vdl

// Text forms of the basic property value types.
#include "krt/ptable/CPropType.h"

#include "dtl/TTypeInfo.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GMat4x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "sal/libc/libc.h"

namespace vdl {

// The attribute makes the compiler check the arguments from the fourth parameter on against the
// format in the third, so a wrong specifier shows up at build time.
static char* PropTypeFormat(char* buffer, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

static char* PropTypeFormat(char* buffer, int size, const char* format, ...) {
    // A null buffer or a size of zero or less is returned untouched, so the overloads that go
    // through this helper need no check of their own.
    if (buffer == nullptr || size <= 0) {
        return buffer;
    }
    va_list arguments;
    va_start(arguments, format);
    // The list is passed by address, and va_end stays here in the function that called va_start.
    sal::VSPrintf(buffer, size, format, &arguments);
    va_end(arguments);
    return buffer;
}

char* PropToStr(char* buffer, int size, bool value) {
    return PropTypeFormat(buffer, size, "%s", value ? "true" : "false");
}
char* PropToStr(char* buffer, int size, int value) {
    return PropTypeFormat(buffer, size, "%d", value);
}
// Needs its own overload because the signed form would print large values as negative: 4294967295
// would come out as -1.
char* PropToStr(char* buffer, int size, unsigned int value) {
    return PropTypeFormat(buffer, size, "%u", value);
}
char* PropToStr(char* buffer, int size, float value) {
    // Variadic floats are promoted to double anyway; the cast makes that explicit. Three decimals
    // are kept, so 2 prints as 2.000 and 0.12345 as 0.123.
    return PropTypeFormat(buffer, size, "%.3f", static_cast<double>(value));
}
char* PropToStr(char* buffer, int size, const GVec3<float>& value) {
    return PropTypeFormat(buffer, size, "(%.3f, %.3f, %.3f)", double(value.x), double(value.y), double(value.z));
}
// Components are written with w last, the same layout as GVec4, so the text alone does not tell
// the two types apart.
char* PropToStr(char* buffer, int size, const numeric::TQuaternion<float>& value) {
    return PropTypeFormat(buffer, size, "(%.3f, %.3f, %.3f, %.3f)", double(value.x), double(value.y),
                          double(value.z), double(value.w));
}
char* PropToStr(char* buffer, int size, const GVec4<float>& value) {
    return PropTypeFormat(buffer, size, "(%.3f, %.3f, %.3f, %.3f)", double(value.x), double(value.y),
                          double(value.z), double(value.w));
}
char* PropToStr(char* buffer, int size, const GPosQuat<float>& value) {
    if (size > 0) {
        // Position comes first, then the quaternion with w last. %g drops trailing zeros, so 1.5
        // stays 1.5 where the %.3f overloads would give 1.500.
        sal::SPrintf(buffer, size, "(%g, %g, %g) (%g, %g, %g, %g)", double(value.mPos.x), double(value.mPos.y),
                     double(value.mPos.z), double(value.mQuat.x), double(value.mQuat.y), double(value.mQuat.z), double(value.mQuat.w));
    }
    return buffer;
}

char* PropToStr(char* buffer, int size, const GMat4x4<float>&) {
    return dtl::TToStr<GMat4x4<float>>::Do(buffer, size, GMat4x4<float>());
}
char* PropToStr(char* buffer, int size, double value) {
    return PropTypeFormat(buffer, size, "%.3f", value);
}
// Prints the address itself and never reads what it points to.
char* PropToStr(char* buffer, int size, const void* value) {
    return PropTypeFormat(buffer, size, "%p", value);
}
char* PropToStr(char* buffer, int size, const krt::HashString<krt::CHStrMgrNS>& value) {
    return PropTypeFormat(buffer, size, "%s", value.GetText());
}
char* PropToStr(char* buffer, int size, const krt::HashString<krt::CHStrMgrCS>& value) {
    return PropTypeFormat(buffer, size, "%s", value.GetText());
}

}  // namespace vdl

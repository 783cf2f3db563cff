/*
 * Joins a file name from its name and extension parts, and splits a text into those parts at the
 * last dot.
 */
#include "krt/io/CFileName.h"

#include <cstring>

namespace vdl {
namespace krt {
namespace io {

HStringCS CFileName::GetFullName() const {
    char buffer[kFullNameSize];
    const uint32_t nameLength = mName.GetLength();
    const uint32_t extensionLength = mExtension.GetLength();
    const uint64_t total = uint64_t(nameLength) + (extensionLength != 0 ? extensionLength + 1 : 0);
    // The extra byte is for a closing zero, which keeps the limit equal to that of a C string. A
    // name over the limit gives the same empty handle as an empty name.
    if (total + 1 > kFullNameSize) return HStringCS();
    std::memcpy(buffer, mName.GetText(), nameLength);
    uint32_t length = nameLength;
    if (extensionLength != 0) {
        buffer[length++] = '.';
        std::memcpy(buffer + length, mExtension.GetText(), extensionLength);
        length += extensionLength;
    }
    if (length == 0) return HStringCS();
    return HStringCS(buffer, buffer + length);
}

void CFileName::SplitNameExt(const char* text, HStringCS& name, HStringCS& extension) {
    if (text == nullptr || *text == 0) {
        name = HStringCS();
        extension = HStringCS();
        return;
    }
    const char* dot = std::strrchr(text, '.');
    // A name ending in '.' keeps it: "a." and "a" are two files.
    if (dot == nullptr || dot[1] == 0) {
        name = HStringCS(text);
        extension = HStringCS();
        return;
    }
    // "a.tar.gz" gives "a.tar" and "gz"; ".txt" gives an empty name and "txt".
    name = dot == text ? HStringCS() : HStringCS(text, dot);
    extension = HStringCS(dot + 1);
}

}  // namespace io
}  // namespace krt
}  // namespace vdl

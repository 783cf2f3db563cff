// A file name: name and extension (without its dot) as case-sensitive shared
// strings. Equality and order are by string identity. Main thread only.
#pragma once

#include "krt/io/CPath.h"

namespace vdl {
namespace krt {
namespace io {

class CFileName {
public:
    // Capacity of a name with its extension, terminator included.
    static constexpr unsigned kFullNameSize = 1024;

    CFileName() = default;
    // Split at the last '.'.
    explicit CFileName(const char* fullName) { Set(fullName); }
    // Both parts as given, no splitting.
    CFileName(const char* name, const char* extension) : mName(name), mExtension(extension) {}

    void Set(const char* fullName) { SplitNameExt(fullName, mName, mExtension); }
    void SetName(const char* name) { mName = HStringCS(name); }
    void SetExtension(const char* extension) { mExtension = HStringCS(extension); }
    HStringCS GetName() const { return mName; }
    HStringCS GetExtension() const { return mExtension; }
    // Name, then "." and the extension when there is one; empty when longer
    // than kFullNameSize - 1 characters.
    HStringCS GetFullName() const;
    bool IsEmpty() const { return mName.GetLength() == 0 && mExtension.GetLength() == 0; }

    bool operator==(const CFileName& other) const {
        return mName == other.mName && mExtension == other.mExtension;
    }
    bool operator!=(const CFileName& other) const { return !(*this == other); }
    // Identity order (name item, then extension item), not alphabetical.
    bool operator<(const CFileName& other) const {
        if (mName != other.mName) return mName < other.mName;
        return mExtension < other.mExtension;
    }

    // Splits at the last '.' of `text`: ".hidden" gives name "" and extension
    // "hidden"; without a '.', or when the text ends in '.', the whole text is
    // the name ("a." stays "a.", so GetFullName gives the text back).
    static void SplitNameExt(const char* text, HStringCS& name, HStringCS& extension);

    HStringCS mName;
    HStringCS mExtension;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

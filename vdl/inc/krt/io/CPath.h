// A folder path held as a case-sensitive shared string, with the path
// arithmetic of the virtual file system. The normal form separates components
// with '/', ends every component with '/', keeps ".." only at the beginning and
// has no "." or empty components; a network path keeps its leading "\\".
// Normalisation never changes letter case. Main thread only.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
namespace io {

using HStringCS = HashString<CHStrMgrCS>;
using HStringNS = HashString<CHStrMgrNS>;

class CPath {
public:
    // Size of the normalisation work buffer; longer results use engine memory.
    static constexpr unsigned kWorkSize = 2048;

    CPath() = default;
    explicit CPath(const char* text, bool normalise = true) { Set(text, normalise); }

    // With `normalise`, the normal form of `text`; otherwise `text` unchanged.
    void Set(const char* text, bool normalise);

    // Normal form of `text` into `out`. False (out set empty) when no memory
    // could be had for a very long text.
    static bool NormalizePath(const char* text, HStringCS& out);
    static bool NormalizePath(const char* text, HStringCS& out, unsigned /*unused*/) {
        return NormalizePath(text, out);
    }
    // Normal form of `text` into `out` of `size` bytes; `text` and `out` may be
    // the same buffer. False, `out` untouched, when the result does not fit.
    static bool NormalizePath(const char* text, char* out, unsigned size);

    bool IsRelative() const { return IsRelative(mPath.GetText()); }
    static bool IsRelative(const char* text);
    bool HasDrive() const;
    // Drive letter as written, 0 without a drive.
    char GetDrive() const;
    // True for "/" and for "X:/".
    bool IsRoot() const;
    // Last component without its '/'.
    HStringCS GetName() const;
    // A root gives itself; one component and the empty path give the empty path.
    CPath GetParent() const;
    // This path's text followed by `tail`'s, normalised.
    CPath& Compose(const CPath& tail);
    // Normal form of `head` followed by `tail`; `size` (at most kWorkSize) bounds
    // the work. False, `out` set empty, when it does not fit.
    static bool Compose(const char* head, const char* tail, HStringCS& out, unsigned size);
    // Rewrites this path relative to `base`; paths sharing no component stay unchanged.
    CPath& RelativeTo(const CPath& base);
    bool IsChildOf(const CPath& parent) const;
    bool NoCaseIsChildOf(const CPath& parent) const;
    // Start of the last component of a normal-form text, its '/' included.
    static const char* Last(const char* text);

    const HStringCS& GetString() const { return mPath; }
    const char* GetText() const { return mPath.GetText(); }
    unsigned GetLength() const { return mPath.GetLength(); }
    bool IsEmpty() const { return mPath.GetLength() == 0; }

    bool operator==(const CPath& other) const { return mPath == other.mPath; }
    bool operator!=(const CPath& other) const { return mPath != other.mPath; }
    bool operator<(const CPath& other) const { return mPath < other.mPath; }

    HStringCS mPath;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

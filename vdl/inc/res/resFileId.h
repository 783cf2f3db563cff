// How resources name files: case-insensitive folder, name and extension, plus
// the file system's own (case-sensitive) id of the same file. Two ids denote
// the same file when the three case-insensitive parts are the same items;
// mFileId takes no part in that. Main thread only (a shared name buffer).
#pragma once

#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"

namespace vdl {

class resFileId {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    // Longest full name GetFullNameNoCopy composes (longer ones are cut).
    static constexpr uint32_t kMaxFullName = 1023;

    resFileId() = default;
    // A full name: folder up to the last '/' or '\', then name and extension.
    explicit resFileId(const char* fullName);
    // A folder (normalised as a path), a name and an extension (no dot).
    resFileId(const char* folder, const char* name, const char* extension);
    explicit resFileId(const krt::io::CFileId& fileId);

    void SetFileId(const krt::io::CFileId& fileId);

    // Folder, name and, when there is an extension, "." and the extension, in
    // a static buffer shared with every other id; valid until its next use.
    // A name longer than kMaxFullName characters is cut at that length.
    const char* GetFullNameNoCopy() const;
    // Name, and "." and the extension when there is one.
    TStr GetFileName() const;
    bool IsEmpty() const { return mPath.IsEmpty() && mName.IsEmpty() && mExt.IsEmpty(); }

    // The file-system id; an id that has none yet gets one from the lower-cased
    // full name (kept).
    operator krt::io::CFileId() const;

    bool SameFile(const resFileId& other) const {
        return mPath == other.mPath && mName == other.mName && mExt == other.mExt;
    }
    bool operator==(const resFileId& other) const { return SameFile(other); }
    bool operator!=(const resFileId& other) const { return !SameFile(other); }

    TStr mPath;  // folder, ending with its separator unless empty
    TStr mName;  // name without extension
    TStr mExt;   // extension without the dot, empty when none
    mutable krt::io::CFileId mFileId;

private:
    void DeriveParts();
};

}  // namespace vdl

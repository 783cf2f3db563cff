// File identifiers: a normalised folder plus a file name. CFileIdNS is the
// case-insensitive form used as a lookup key. Main thread only: the NoCopy
// results live in static buffers that the next call overwrites.
#pragma once

#include "krt/io/CFileName.h"
#include "krt/io/CPath.h"

namespace vdl {
namespace krt {
namespace io {

class CFileId {
public:
    // Capacity of a full name, terminator included.
    static constexpr unsigned kFullNameSize = 2048;

    CFileId() = default;
    CFileId(const CPath& path, const CFileName& fileName) : mPath(path), mFileName(fileName) {}
    explicit CFileId(const char* fullName) { SetFullName(fullName); }

    // Splits at the last '/' or '\': the folder (normalised) and the file name.
    void SetFullName(const char* fullName);
    // Folder text, name, then "." and the extension when there is one, in a
    // static buffer; the empty text when it exceeds kFullNameSize - 1 characters.
    const char* GetFullNameNoCopy() const;
    HStringCS GetFullName() const;

    const CPath& GetPath() const { return mPath; }
    const CFileName& GetFileName() const { return mFileName; }
    void SetPath(const CPath& path) { mPath = path; }
    void SetFileName(const CFileName& fileName) { mFileName = fileName; }

    bool operator==(const CFileId& other) const {
        return mPath == other.mPath && mFileName == other.mFileName;
    }
    bool operator!=(const CFileId& other) const { return !(*this == other); }
    bool operator<(const CFileId& other) const {
        if (mPath != other.mPath) return mPath < other.mPath;
        return mFileName < other.mFileName;
    }

    CPath mPath;
    CFileName mFileName;
};

class CFileIdNS {
public:
    static constexpr unsigned kFullNameSize = 1024;

    CFileIdNS() = default;
    explicit CFileIdNS(const CFileId& fileId) { Set(fileId); }
    CFileIdNS& operator=(const CFileId& fileId) {
        Set(fileId);
        return *this;
    }

    void Set(const CFileId& fileId);
    // Folder, name and extension of the case-insensitive items (letter case as
    // first interned) in a static buffer; empty when longer than 1023 characters.
    const char* GetFullNameNoCopy() const;
    // Name and extension as a case-insensitive string.
    HStringNS GetFileName() const;

    bool operator==(const CFileIdNS& other) const {
        return mFolderNS == other.mFolderNS && mNameNS == other.mNameNS &&
               mExtensionNS == other.mExtensionNS;
    }
    bool operator!=(const CFileIdNS& other) const { return !(*this == other); }
    bool operator<(const CFileIdNS& other) const {
        if (mFolderNS != other.mFolderNS) return mFolderNS < other.mFolderNS;
        if (mNameNS != other.mNameNS) return mNameNS < other.mNameNS;
        return mExtensionNS < other.mExtensionNS;
    }

    HStringNS mFolderNS;
    HStringNS mNameNS;
    HStringNS mExtensionNS;
    CFileId mFileId;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

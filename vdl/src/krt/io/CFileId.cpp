/*
 * Splits a full file name into folder, name and extension, and joins the parts back into one text.
 * SetFullName cuts at the last separator and leaves the name and extension split to CFileName.
 * CFileIdNS holds the same parts as HStringNS values beside the original id. The joins write into
 * static buffers shared by all objects.
 */
#include "krt/io/CFileId.h"

#include <cstring>

#include "krt/io/PathBuffer.h"

namespace vdl {
namespace krt {
namespace io {

namespace {

// One buffer for each joining method. A pointer from GetFullNameNoCopy shows its text only until
// the same method runs again, on whichever object.
char sFullName[CFileId::kFullNameSize];
char sNSFullName[CFileIdNS::kFullNameSize];
char sNSFileName[CFileIdNS::kFullNameSize];

// Joins folder, name and ".extension" (when the extension is not empty) into
// `out`; the empty text when it does not fit.
const char* JoinFileName(char* out, uint32_t size, const char* folder, uint32_t folderLength,
                         const char* name, uint32_t nameLength, const char* extension,
                         uint32_t extensionLength) {
    // Summed in 64 bits so that large lengths cannot wrap below the size. "a/", "b" and "txt" give
    // 2 + 1 + 4 = 7, which needs 8 bytes with the closing zero.
    const uint64_t total = uint64_t(folderLength) + nameLength +
                           (extensionLength != 0 ? uint64_t(extensionLength) + 1 : 0);
    if (total + 1 > size) {
        out[0] = 0;
        return out;
    }
    char* p = out;
    std::memcpy(p, folder, folderLength);
    p += folderLength;
    std::memcpy(p, name, nameLength);
    p += nameLength;
    if (extensionLength != 0) {
        *p++ = '.';
        std::memcpy(p, extension, extensionLength);
        p += extensionLength;
    }
    *p = 0;
    return out;
}

}  // namespace

void CFileId::SetFullName(const char* fullName) {
    if (fullName == nullptr) fullName = "";
    const char* slash = std::strrchr(fullName, '/');
    const char* backslash = std::strrchr(fullName, '\\');
    const char* separator = slash;
    // The later separator wins, so "a\b/c" is cut at '/' and "a/b\c" at '\'.
    if (backslash != nullptr && (separator == nullptr || backslash > separator)) separator = backslash;
    if (separator == nullptr) {
        mPath = CPath();
        mFileName.Set(fullName);
        return;
    }
    // The folder keeps its separator so that "/x" stays in the root folder.
    const size_t folderLength = size_t(separator - fullName) + 1;
    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(folderLength) + 1)) {
        mPath = CPath();
        mFileName = CFileName();
        return;
    }
    // For "a/b.txt" the folder length is 2: "a/" is copied and closed with a zero, and "b.txt"
    // becomes the file name.
    std::memcpy(buffer.Data(), fullName, folderLength);
    buffer.Data()[folderLength] = 0;
    mPath.Set(buffer.Data(), true);
    mFileName.Set(separator + 1);
}

const char* CFileId::GetFullNameNoCopy() const {
    return JoinFileName(sFullName, kFullNameSize, mPath.GetText(), mPath.GetLength(),
                        mFileName.mName.GetText(), mFileName.mName.GetLength(),
                        mFileName.mExtension.GetText(), mFileName.mExtension.GetLength());
}

HStringCS CFileId::GetFullName() const {
    const char* text = GetFullNameNoCopy();
    // An empty id and a name too long for the buffer both end here as the empty handle.
    return *text == 0 ? HStringCS() : HStringCS(text);
}

void CFileIdNS::Set(const CFileId& fileId) {
    mFileId = fileId;
    mFolderNS = fileId.mPath.mPath;
    mNameNS = fileId.mFileName.mName;
    mExtensionNS = fileId.mFileName.mExtension;
}

const char* CFileIdNS::GetFullNameNoCopy() const {
    return JoinFileName(sNSFullName, kFullNameSize, mFolderNS.GetText(), mFolderNS.GetLength(),
                        mNameNS.GetText(), mNameNS.GetLength(), mExtensionNS.GetText(),
                        mExtensionNS.GetLength());
}

HStringNS CFileIdNS::GetFileName() const {
    // Uses its own buffer, so a pointer held from GetFullNameNoCopy keeps its text.
    const char* text = JoinFileName(sNSFileName, kFullNameSize, "", 0, mNameNS.GetText(),
                                    mNameNS.GetLength(), mExtensionNS.GetText(),
                                    mExtensionNS.GetLength());
    return *text == 0 ? HStringNS() : HStringNS(text);
}

}  // namespace io
}  // namespace krt
}  // namespace vdl

#include "res/CQNTDesc.h"

#include <cstring>

#include "res/resFileId.h"

namespace vdl {
namespace res {

CQNTDesc::CQNTDesc(const resFileId& file) {
    if (file.IsEmpty()) return;
    // Files are opened by their lower-cased full name; the unique id is that
    // file's, so spellings that differ in case share one resource.
    char name[resFileId::kMaxFullName + 1];
    std::strncpy(name, file.GetFullNameNoCopy(), sizeof(name));
    name[sizeof(name) - 1] = '\0';
    for (char* c = name; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    }
    const krt::io::CFileId lowered(name);
    if (file.mFileId.mPath.IsEmpty() && file.mFileId.mFileName.IsEmpty()) file.mFileId = lowered;
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem != nullptr) fileSystem->GetUniqueId(lowered, &mUniqueId);
}

const char* CQNTDesc::GetSourceInfo() const { return mUniqueId.mFileId.GetFullNameNoCopy(); }

bool CQNTDesc::operator<(const CQNTDesc& other) const {
    if (mUniqueId.mOffset != other.mUniqueId.mOffset) return mUniqueId.mOffset < other.mUniqueId.mOffset;
    const krt::io::CFileId& a = mUniqueId.mContainerId;
    const krt::io::CFileId& b = other.mUniqueId.mContainerId;
    if (a.mPath != b.mPath) return a.mPath < b.mPath;
    return a.mFileName < b.mFileName;
}

}  // namespace res
}  // namespace vdl

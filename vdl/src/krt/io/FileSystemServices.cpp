#include "krt/io/FileSystemServices.h"

#include "krt/io/CFileSystem.h"
#include "krt/io/IStdFileSystem.h"

namespace vdl {
namespace krt {
namespace io {

bool FileSystemInit(const char* dataPath) {
    if (dataPath == nullptr || *dataPath == 0) return false;
    CFileSystem* fileSystem = CFileSystem::GetInstance();
    if (fileSystem == nullptr) return false;
    CPath base(dataPath, true);
    // "." and the like normalise to the empty path: the current folder.
    if (base.IsEmpty()) base = fileSystem->mStdFilesystem->GetWorkingFolder();
    if (base.IsEmpty()) return false;
    // A full name ending with '/' names only a folder.
    if (!fileSystem->mStdFilesystem->FileExists(CFileId(base, CFileName()))) return false;
    return fileSystem->Init(base);
}

void FileSystemEnd() { CFileSystem::End(); }

}  // namespace io
}  // namespace krt
}  // namespace vdl

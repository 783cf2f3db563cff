// Takes a mounted file system out of the virtual file system's routing for
// its scope (null: none), so that paths below its folder reach the folder.
#pragma once

#include "krt/io/CFileSystem.h"

namespace vdl {
namespace GR4 {

class CUnmountedFileSystem {
public:
    explicit CUnmountedFileSystem(krt::io::IFileSystem* fileSystem)
        : mFileSystem(fileSystem != nullptr && krt::io::CFileSystem::GetInstance()->RemoveFileSystem(fileSystem)
                          ? fileSystem
                          : nullptr) {}
    ~CUnmountedFileSystem() {
        if (mFileSystem != nullptr) {
            krt::io::CFileSystem::GetInstance()->AddFileSystem(mFileSystem);
        }
    }
    CUnmountedFileSystem(const CUnmountedFileSystem&) = delete;
    CUnmountedFileSystem& operator=(const CUnmountedFileSystem&) = delete;

private:
    krt::io::IFileSystem* mFileSystem;
};

}  // namespace GR4
}  // namespace vdl

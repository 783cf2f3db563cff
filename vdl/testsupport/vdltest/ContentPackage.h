// The built content package mounted as the file system, for tests and
// benchmarks.
#pragma once

#include <string>

#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"

namespace vdltest {

// Mounts the package `contentDir`/core.pak (its "iphone" folder) over the
// file system rooted at `contentDir`; null when it cannot be read.
// UnmountContentPackage undoes it.
inline vdl::krt::io::IFileSystem* MountContentPackage(const std::string& contentDir) {
    vdl::krt::io::CFileSystem* fs = vdl::krt::io::CFileSystem::GetInstance();
    if (!fs->Init(vdl::krt::io::CPath((contentDir + "/").c_str(), true))) return nullptr;
    vdl::krt::io::CFileId packageId;
    packageId.SetFullName((contentDir + "/core.pak").c_str());
    vdl::krt::io::IFileSystem* package =
        vdl::krt::io::CreatePackagerFilesystemForReading(packageId, vdl::krt::io::CPath("iphone"));
    if (package != nullptr) fs->AddFileSystem(package);
    return package;
}

inline void UnmountContentPackage(vdl::krt::io::IFileSystem*& package) {
    if (package != nullptr) vdl::krt::io::DestroyPackagerFilesystem(package);
    package = nullptr;
    vdl::krt::io::CFileSystem::End();
}

}  // namespace vdltest

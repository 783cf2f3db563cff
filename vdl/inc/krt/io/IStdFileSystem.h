// The device's own files: the file system that serves every path no mount
// claims, plus folders, drives and random-access files.
#pragma once

#include "krt/io/IFileSystem.h"

namespace vdl {
namespace krt {
namespace io {

class CFile;

class IStdFilesystem : public IFileSystem {
public:
    // Creates the missing parents first. False when the folder could not be
    // made (an existing folder included).
    virtual bool CreateFolder(const CPath& path) = 0;
    virtual bool DeleteFolder(const CPath& path, bool recursive) = 0;
    virtual int GetDriveCount() = 0;
    virtual const char* GetDrivePath(int index) = 0;
    // Null when the file cannot be opened in that mode.
    virtual CFile* OpenFile(const CFileId& fileId, EOpenMode mode) = 0;
    // False when not one of its open files.
    virtual bool CloseFile(CFile* file) = 0;

    // The one standard file system (lives until process exit).
    static IStdFilesystem* Create();
    // Does nothing.
    static void Destroy(IStdFilesystem* fileSystem);
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

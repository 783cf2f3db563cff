// The standard file system over the C library and POSIX calls. Paths are the
// identifiers' full names, relative to the process's current folder unless
// absolute. Main thread only.
#pragma once

#include "dtl/svector.h"
#include "krt/io/IStdFileSystem.h"

namespace vdl {
namespace krt {
namespace io {

class CPOSIXFile;

class CPOSIXFilesystem : public IStdFilesystem {
public:
    CPOSIXFilesystem() = default;
    ~CPOSIXFilesystem() override = default;

    bool Init() { return true; }
    void End() {}

    IInputStream* OpenInputStream(const CFileId& fileId) override;
    bool CloseInputStream(IInputStream* stream) override;
    IOutputStream* OpenOutputStream(const CFileId& fileId, EOpenMode mode) override;
    bool CloseOutputStream(IOutputStream* stream) override;
    bool RemoveFile(const CFileId& fileId) override;
    bool RenameFile(const CFileId& from, const CFileId& to) override;
    bool FileExists(const CFileId& fileId) override;
    bool GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) override;
    bool GetFileMD5(const CFileId& fileId, THashValue<4>& digest) override;
    bool GetFileModifiedTime(const CFileId& fileId, TDateTime& time) override;
    // True with the size for an existing file (0 for an empty one); false when
    // it cannot be opened or measured, or is 4 GiB or larger.
    bool GetFileSize(const CFileId& fileId, unsigned& size) override;
    bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                       dtl::vector<CPath>& folders) const override;
    CPath GetWorkingFolder() const override;

    bool CreateFolder(const CPath& path) override;
    bool DeleteFolder(const CPath& path, bool recursive) override;
    int GetDriveCount() override { return 1; }
    const char* GetDrivePath(int) override { return ""; }
    CFile* OpenFile(const CFileId& fileId, EOpenMode mode) override;
    bool CloseFile(CFile* file) override;

    dtl::svector<CFile*> mFiles;
    dtl::svector<IInputStream*> mInputStreams;
    dtl::svector<IOutputStream*> mOutputStreams;

private:
    // A file from pool 2, opened; null when it cannot be had or opened.
    static CPOSIXFile* NewFile(const CFileId& fileId, EOpenMode mode);
    // Closes and frees; true when everything written reached the file.
    static bool DeleteFile(CPOSIXFile* file);
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

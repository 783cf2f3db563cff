// File systems that the virtual file system mounts. Every identifier passed to
// a file system has its folder relative to the file system's working folder.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/io/CFileId.h"
#include "krt/strings/THashValue.h"
#include "krt/time/TDateTime.h"

namespace vdl {
namespace krt {

class IInputStream;
class IOutputStream;

namespace io {

enum EOpenMode : uint32_t {
    OPEN_READ = 0,       // an existing file, read only
    OPEN_READWRITE = 1,  // an existing file, read and write
    OPEN_WRITE = 2,      // create or truncate, then write
    OPEN_APPEND = 3      // create if needed, write at the end
};

// Identity of a loaded file: the file, the file that holds its bytes and where
// they begin inside it (0 for a plain file).
struct TUniqueId {
    CFileId mFileId;
    CFileId mContainerId;
    unsigned mOffset = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // A stream owned by this file system; null when the file cannot be read.
    virtual IInputStream* OpenInputStream(const CFileId& fileId) = 0;
    // False when the stream is not one of its open streams.
    virtual bool CloseInputStream(IInputStream* stream) = 0;
    virtual IOutputStream* OpenOutputStream(const CFileId& fileId, EOpenMode mode) = 0;
    // Completes the file; false when not one of its streams or the data did not
    // reach the file. The stream is released in both latter cases.
    virtual bool CloseOutputStream(IOutputStream* stream) = 0;
    virtual bool RemoveFile(const CFileId& fileId) = 0;
    // Moves `from` over `to` (replacing it) within this file system; false
    // when the file system cannot rename.
    virtual bool RenameFile(const CFileId& /*from*/, const CFileId& /*to*/) { return false; }
    virtual bool FileExists(const CFileId& fileId) = 0;
    virtual bool GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) = 0;
    // False when the file is missing or no digests are kept.
    virtual bool GetFileMD5(const CFileId& fileId, THashValue<4>& digest) = 0;
    virtual bool GetFileModifiedTime(const CFileId& fileId, TDateTime& time) = 0;
    virtual bool GetFileSize(const CFileId& fileId, unsigned& size) = 0;
    virtual bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                               dtl::vector<CPath>& folders) const = 0;
    // The folder below which this file system owns paths.
    virtual CPath GetWorkingFolder() const = 0;
    virtual bool Flush() { return true; }
    // Moves on whenever the answers of GetUniqueId or GetFileMD5 may have
    // changed (a file stored, removed or renamed, the index read again); a
    // file system whose answers follow from the names alone keeps 0.
    virtual uint32_t GetChangeCount() const { return 0; }
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

// Descriptor of binary resource files: the file system's unique id of the
// file (the name asked for, the file that holds the bytes, where they start).
// Two names that lead to the same stored bytes (one content of a package)
// are equal, so they share one cached resource. Ordered by offset, then the
// container's path and file name by handle identity (stable within one run).
#pragma once

#include "krt/io/CFileSystem.h"

namespace vdl {
class resFileId;
namespace res {

class CQNTDesc {
public:
    CQNTDesc() = default;
    // Empty for an empty file id. A file id without a file-system id first gets
    // one from its lower-cased full name (written into `file`).
    explicit CQNTDesc(const resFileId& file);
    CQNTDesc(const CQNTDesc&) = default;
    CQNTDesc& operator=(const CQNTDesc&) = default;
    virtual ~CQNTDesc() = default;

    // The full name of the file asked for, in the file id's shared buffer.
    virtual const char* GetSourceInfo() const;

    bool operator<(const CQNTDesc& other) const;

    krt::io::CFileSystem::TUniqueId mUniqueId;
};

}  // namespace res
}  // namespace vdl

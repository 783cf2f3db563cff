// An open file of the standard file system, usable as both stream kinds.
#pragma once

#include <cstdint>

#include "krt/io/CFileId.h"
#include "krt/streams/Streams.h"
#include "krt/time/TDateTime.h"

namespace vdl {
namespace krt {
namespace io {

enum ESeekMode : uint32_t {
    SEEKMODE_CURRENT = 0,
    SEEKMODE_BEGIN = 1,
    SEEKMODE_END = 2
};

class CFile : public IInputStream, public IOutputStream {
public:
    ~CFile() override = default;

    unsigned Read(void* data, unsigned length) override = 0;
    // True when everything written reached the file.
    virtual bool Flush() = 0;
    virtual void SetEndOfFile() = 0;
    // 0 on success, -1 on failure; an unknown origin moves nothing and gives 0.
    virtual int Seek(long long offset, ESeekMode origin) = 0;
    // Current position; -1 on failure.
    virtual long long Tell() = 0;
    virtual bool Eof() = 0;
    virtual CFileId GetFileId() const = 0;
    virtual TDateTime GetDateAccessed() = 0;
    virtual TDateTime GetDateModified() = 0;
    virtual TDateTime GetDateCreated() = 0;
    // Size in bytes; 0 without an open file or on failure, 0xFFFFFFFF for
    // files of 4 GiB and more.
    virtual unsigned GetSize() = 0;
    unsigned Write(const void* data, unsigned length) override = 0;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

// A file of the device opened through the C library's streams. Offsets are 64-bit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "krt/io/CFile.h"
#include "krt/io/IFileSystem.h"

namespace vdl {
namespace krt {
namespace io {

class CPOSIXFile : public CFile {
public:
    // Opens the identifier's full name in `mode`, a regular file only and
    // without blocking on what is there (sal::OpenRegularFile); IsOpen is
    // false on failure, and a file that is there but refused (a FIFO, a
    // folder, a device, a link to nothing) is logged with its name.
    CPOSIXFile(const CFileId& fileId, EOpenMode mode);
    ~CPOSIXFile() override;
    CPOSIXFile(const CPOSIXFile&) = delete;
    CPOSIXFile& operator=(const CPOSIXFile&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    // The fopen mode of an open mode; "" for unknown values.
    static const char* ModeText(EOpenMode mode);
    // The open(2) flags of an open mode; -1 for unknown values.
    static int OpenFlags(EOpenMode mode);

    unsigned Read(void* data, unsigned length) override;
    unsigned Write(const void* data, unsigned length) override;
    bool Flush() override;
    void SetEndOfFile() override {}
    int Seek(long long offset, ESeekMode origin) override;
    long long Tell() override;
    bool Eof() override;
    CFileId GetFileId() const override { return mFileId; }
    TDateTime GetDateAccessed() override;
    TDateTime GetDateModified() override;
    TDateTime GetDateCreated() override;
    unsigned GetSize() override;

    // Size in bytes of the open file, leaving the position where it was.
    bool MeasureSize(uint64_t& size);
    // Flushes and closes; true when everything written reached the file.
    bool Close();

    // Local calendar time of a file time stamp; MIN_DATE when it cannot be converted.
    static TDateTime ToDateTime(int64_t seconds);

private:
    FILE* mFile;
    CFileId mFileId;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl

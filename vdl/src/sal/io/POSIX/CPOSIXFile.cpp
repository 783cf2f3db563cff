/*
 * Implements an engine file over a C stream whose descriptor comes from OpenRegularFile. The
 * constructor opens it, the reads, writes and seeks share the stream's one position, and Close or
 * the destructor ends it. A null mFile means not open, and each operation on the stream tests for
 * it first.
 */
#include "sal/io/POSIX/CPOSIXFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "sal/platform/InputFile.h"

namespace vdl {
namespace krt {
namespace io {

const char* CPOSIXFile::ModeText(EOpenMode mode) {
    switch (mode) {
        case OPEN_READ:
            return "rb";
        case OPEN_READWRITE:
            return "r+b";
        case OPEN_WRITE:
            return "wb";
        case OPEN_APPEND:
            return "ab";
    }
    return "";
}

// These flags must agree with ModeText. fdopen neither creates nor empties a file, so for "wb"
// that work is done by O_CREAT and O_TRUNC here.
int CPOSIXFile::OpenFlags(EOpenMode mode) {
    switch (mode) {
        case OPEN_READ:
            return O_RDONLY;
        case OPEN_READWRITE:
            return O_RDWR;
        case OPEN_WRITE:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case OPEN_APPEND:
            return O_WRONLY | O_CREAT | O_APPEND;
    }
    return -1;
}

CPOSIXFile::CPOSIXFile(const CFileId& fileId, EOpenMode mode) : mFile(nullptr), mFileId(fileId) {
    const char* modeText = ModeText(mode);
    const char* name = mFileId.GetFullNameNoCopy();
    // An unknown mode stops here, so the -1 from OpenFlags is not passed on as a set of flags.
    if (*modeText == 0 || *name == 0) return;
    int descriptor = -1;
    std::string reason;
    switch (sal::OpenRegularFile(name, OpenFlags(mode), descriptor, reason)) {
        case sal::EFileOpen::OPENED:
            mFile = fdopen(descriptor, modeText);
            // Once fdopen succeeds the stream owns the descriptor and fclose closes it; after a
            // failure it is still ours to close.
            if (mFile == nullptr) ::close(descriptor);
            break;
        case sal::EFileOpen::ABSENT:
            break;
        case sal::EFileOpen::REFUSED:
            // A file that is there but refused is worth a line: a missing
            // one is an ordinary answer.
            std::printf("file: %s %s\n", name, reason.c_str());
            break;
    }
}

CPOSIXFile::~CPOSIXFile() { Close(); }

bool CPOSIXFile::Close() {
    if (mFile == nullptr) return true;
    const bool flushed = std::fflush(mFile) == 0;
    // The stream is closed even when the flush failed, since fclose ends it whatever it returns.
    // Clearing mFile then makes a second Close, such as the destructor's, return true and do
    // nothing.
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    return flushed && closed;
}

unsigned CPOSIXFile::Read(void* data, unsigned length) {
    if (mFile == nullptr || data == nullptr || length == 0) return 0;
    // A short count can mean the end of the file or an error, and 0 also stands for a file that is
    // not open.
    return unsigned(std::fread(data, 1, length, mFile));
}

unsigned CPOSIXFile::Write(const void* data, unsigned length) {
    if (mFile == nullptr || data == nullptr || length == 0) return 0;
    return unsigned(std::fwrite(data, 1, length, mFile));
}

bool CPOSIXFile::Flush() { return mFile != nullptr && std::fflush(mFile) == 0; }

int CPOSIXFile::Seek(long long offset, ESeekMode origin) {
    int whence;
    switch (origin) {
        case SEEKMODE_CURRENT:
            whence = SEEK_CUR;
            break;
        case SEEKMODE_BEGIN:
            whence = SEEK_SET;
            break;
        case SEEKMODE_END:
            whence = SEEK_END;
            break;
        default:
            return 0;
    }
    if (mFile == nullptr) return -1;
    // With a 32-bit off_t the cast below would cut an offset such as 3,000,000,000.
    static_assert(sizeof(off_t) == 8, "file offsets are 64-bit");
    return fseeko(mFile, off_t(offset), whence) == 0 ? 0 : -1;
}

long long CPOSIXFile::Tell() {
    if (mFile == nullptr) return -1;
    return (long long)ftello(mFile);
}

// Turns true only after a read has tried to go past the end: reading exactly the last byte is not
// enough.
bool CPOSIXFile::Eof() { return mFile != nullptr && std::feof(mFile) != 0; }

bool CPOSIXFile::MeasureSize(uint64_t& size) {
    if (mFile == nullptr) return false;
    const off_t position = ftello(mFile);
    if (position < 0 || fseeko(mFile, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(mFile);
    // The position is put back even when the end could not be read. These seeks also clear the
    // stream's end-of-file flag, so Eof is false afterwards until another read meets the end.
    const bool back = fseeko(mFile, position, SEEK_SET) == 0;
    if (end < 0 || !back) return false;
    size = uint64_t(end);
    return true;
}

unsigned CPOSIXFile::GetSize() {
    uint64_t size = 0;
    if (!MeasureSize(size)) return 0;
    // A size that does not fit is capped: a 5 GiB file gives 0xFFFFFFFF. A failed measurement
    // gives 0, the same as an empty file; MeasureSize tells them apart.
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(size);
}

TDateTime CPOSIXFile::ToDateTime(int64_t seconds) {
    const time_t stamp = time_t(seconds);
    struct tm local;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become March 2024. A year below 0
    // would wrap round in the unsigned cast, hence the lower limit.
    if (localtime_r(&stamp, &local) == nullptr || local.tm_year < -1900) return TDateTime::MIN_DATE;
    return TDateTime::Make(uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1),
                           uint32_t(local.tm_mday), uint32_t(local.tm_hour), uint32_t(local.tm_min),
                           uint32_t(local.tm_sec));
}

TDateTime CPOSIXFile::GetDateAccessed() {
    struct stat info;
    if (mFile == nullptr || fstat(fileno(mFile), &info) != 0) return TDateTime::MIN_DATE;
    return ToDateTime(info.st_atime);
}

TDateTime CPOSIXFile::GetDateModified() {
    struct stat info;
    if (mFile == nullptr || fstat(fileno(mFile), &info) != 0) return TDateTime::MIN_DATE;
    return ToDateTime(info.st_mtime);
}

TDateTime CPOSIXFile::GetDateCreated() {
    struct stat info;
    if (mFile == nullptr || fstat(fileno(mFile), &info) != 0) return TDateTime::MIN_DATE;
    // st_ctime is the time of the last status change, which a chmod or a write also moves.
    return ToDateTime(info.st_ctime);
}

}  // namespace io
}  // namespace krt
}  // namespace vdl

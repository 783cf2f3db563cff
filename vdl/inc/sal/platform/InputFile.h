// Opening and whole reads of the files a run takes from folders others can
// write (the driver's script, the host settings, the saved game data, the
// log, the packages, the zero-configuration folder), and outside bytes made
// fit for a message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vdl {
namespace sal {

enum class EFileOpen { OPENED, ABSENT, REFUSED };

// Opens `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR with any of
// O_CREAT, O_EXCL, O_TRUNC, O_APPEND, O_NOFOLLOW) without blocking on what is
// there, and hands out the descriptor only for a regular file: a folder, a
// FIFO, a device or a socket is refused before it is opened, and checked
// again through the open descriptor (a swap after the first check is caught
// too). O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added; O_NONBLOCK is cleared
// again on the descriptor handed out. A link to nothing is refused, with
// O_CREAT as well (the file is then made new, never through a link).
// OPENED: `descriptor` is the caller's to close. ABSENT: nothing is at the
// path and O_CREAT was not given. REFUSED: `error` holds the reason without
// the path ("is a FIFO, not a regular file", "is a link to X, which does not
// exist", "cannot be read: <system reason>", "cannot be written: ...").
EFileOpen OpenRegularFile(const char* path, int flags, int& descriptor, std::string& error, mode_t mode = 0666);
// A temporary file to write whole and rename into place: whatever other than
// a folder stands at `path` (a file left by a failed run, a FIFO, a link) is
// removed, and the file is made new for writing, never through a link
// (OpenRegularFile with O_WRONLY, O_CREAT, O_EXCL and O_NOFOLLOW).
EFileOpen OpenNewFile(const char* path, int& descriptor, std::string& error, mode_t mode = 0666);

enum class EInputFile { READ, ABSENT, REFUSED };

// Reads the whole of `path` into `bytes`, never more than `limit` bytes.
// Only a regular file is read (opened by OpenRegularFile).
// ABSENT: nothing is at the path (a link to nothing is REFUSED, not absent).
// REFUSED: `error` holds the reason without the path ("is a FIFO, not a
// regular file", "is larger than 64 KiB", "cannot be read: <system reason>").
// `followLinks` false refuses a link of any kind ("is a link, not a regular
// file"), for folders where a link is never a record.
EInputFile ReadInputFile(const char* path, size_t limit, std::string& bytes, std::string& error,
                         bool followLinks = true);
// The same for a file that must be there: false with "PATH: reason" in
// `error` when it is absent or refused.
bool ReadNeededInputFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

// `text` with what a terminal would not show as it stands written as escapes:
// NUL and the other control bytes as "\0", "\t", "\r", "\n" or "\xHH", a
// backslash as "\\", bytes from 128 up that are not part of a well-formed
// UTF-8 character as "\xHH", and well-formed characters that show as nothing
// or steer the terminal (C1 controls, zero-width and direction marks,
// bidirectional controls, the byte-order mark) as "\uHHHH". At most `limit`
// bytes of `text` are taken; "..." marks a cut.
std::string PrintableText(const std::string& text, size_t limit = 200);

}  // namespace sal
}  // namespace vdl

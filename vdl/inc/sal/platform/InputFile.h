// Whole reads of the small files a run takes from outside (the driver's
// script, the host settings, the saved game data), and outside bytes made fit
// for a message.
#pragma once

#include <cstddef>
#include <string>

namespace vdl {
namespace sal {

enum class EInputFile { READ, ABSENT, REFUSED };

// Reads the whole of `path` into `bytes`, never more than `limit` bytes.
// Only a regular file is read: a folder, a FIFO, a device or a socket is
// refused without blocking (the file is opened non-blocking and checked
// through its open descriptor, so a swap after the check is caught too).
// ABSENT: nothing is at the path (a link to nothing is REFUSED, not absent).
// REFUSED: `error` holds the reason without the path ("is a FIFO, not a
// regular file", "is larger than 64 KiB", "cannot be read: <system reason>").
EInputFile ReadInputFile(const char* path, size_t limit, std::string& bytes, std::string& error);
// The same for a file that must be there: false with "PATH: reason" in
// `error` when it is absent or refused.
bool ReadNeededInputFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

// `text` with what a terminal would not show as it stands written as escapes:
// NUL and the other control bytes as "\0", "\t", "\r", "\n" or "\xHH", a
// backslash as "\\", and bytes from 128 up that are not part of a well-formed
// UTF-8 character as "\xHH". At most `limit` bytes of `text` are taken; "..."
// marks a cut.
std::string PrintableText(const std::string& text, size_t limit = 200);

}  // namespace sal
}  // namespace vdl

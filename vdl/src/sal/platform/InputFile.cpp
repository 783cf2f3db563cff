#include "sal/platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vdl {
namespace sal {

namespace {

std::string SizeText(size_t bytes) {
    char text[48];
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
        std::snprintf(text, sizeof text, "%zu MiB", bytes / (1024 * 1024));
    } else if (bytes >= 1024 && bytes % 1024 == 0) {
        std::snprintf(text, sizeof text, "%zu KiB", bytes / 1024);
    } else {
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    }
    return text;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Length of the well-formed UTF-8 character of two to four bytes at `at`; 0
// when the bytes there are not one (overlong forms and surrogates included).
size_t Utf8Length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The code point of the well-formed character of `length` bytes at `at`.
unsigned CodePoint(const std::string& text, size_t at, size_t length) {
    static const unsigned kLeadMask[] = {0, 0x7Fu, 0x1Fu, 0x0Fu, 0x07u};
    unsigned code = static_cast<unsigned char>(text[at]) & kLeadMask[length];
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    return code;
}

// Characters a terminal shows as nothing or acts on: the C1 controls (U+009B
// starts an escape sequence on some terminals), the soft hyphen, the
// zero-width and direction marks, the bidirectional embeddings, overrides and
// isolates, the word joiner's family and the byte-order mark.
bool IsUnseen(unsigned code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// The reason for what stands at `path` when it is no regular file or no
// link to one; "" when it is (or nothing is there).
std::string KindRefusal(const char* path, bool followLinks) {
    struct stat info;
    if (::lstat(path, &info) != 0) return std::string();
    if (S_ISLNK(info.st_mode)) {
        if (!followLinks) return "is a link, not a regular file";
        struct stat target;
        if (::stat(path, &target) != 0) {
            if (errno != ENOENT) return std::string();
            char text[1024];
            const ssize_t length = ::readlink(path, text, sizeof text - 1);
            text[length > 0 ? length : 0] = 0;
            return "is a link to " + PrintableText(text) + ", which does not exist";
        }
        info = target;
    }
    if (!S_ISREG(info.st_mode)) return std::string("is ") + KindOf(info.st_mode) + ", not a regular file";
    return std::string();
}

}  // namespace

EFileOpen OpenRegularFile(const char* path, int flags, int& descriptor, std::string& error, mode_t mode) {
    descriptor = -1;
    error.clear();
    if (path == nullptr || *path == 0) {
        error = "the path is empty";
        return EFileOpen::REFUSED;
    }
    const bool followLinks = (flags & O_NOFOLLOW) == 0;
    const char* verb = (flags & O_ACCMODE) == O_RDONLY ? "cannot be read: " : "cannot be written: ";
    const int extra = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int file = -1;
    // A few rounds at most: each one lost only to a file made or removed
    // between its two opens.
    for (int round = 0; round < 4 && file < 0; ++round) {
        error = KindRefusal(path, followLinks);
        if (!error.empty()) return EFileOpen::REFUSED;
        if ((flags & O_EXCL) != 0) {
            // A new file only: O_EXCL follows no link.
            file = ::open(path, flags | extra, mode);
            if (file < 0) break;
            continue;
        }
        file = ::open(path, (flags & ~O_CREAT) | extra);
        if (file >= 0 || errno != ENOENT || (flags & O_CREAT) == 0) break;
        // Nothing there (and no link to nothing, refused above): made new,
        // so that a link put there meanwhile is not followed.
        file = ::open(path, flags | O_EXCL | extra, mode);
        if (file >= 0 || errno != EEXIST) break;
    }
    if (file < 0) {
        const int reason = errno;
        // What made the open fail may be the kind of file (a FIFO without a
        // reader, a folder opened to write, a link under O_NOFOLLOW).
        error = KindRefusal(path, followLinks);
        if (!error.empty()) return EFileOpen::REFUSED;
        if (reason == ENOENT && (flags & O_CREAT) == 0) return EFileOpen::ABSENT;
        error = verb + std::string(std::strerror(reason));
        return EFileOpen::REFUSED;
    }
    struct stat info;
    if (::fstat(file, &info) != 0) {
        error = verb + std::string(std::strerror(errno));
        ::close(file);
        return EFileOpen::REFUSED;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::string("is ") + KindOf(info.st_mode) + ", not a regular file";
        ::close(file);
        return EFileOpen::REFUSED;
    }
    const int status = ::fcntl(file, F_GETFL);
    if (status < 0 || ::fcntl(file, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = verb + std::string(std::strerror(errno));
        ::close(file);
        return EFileOpen::REFUSED;
    }
    descriptor = file;
    return EFileOpen::OPENED;
}

EFileOpen OpenNewFile(const char* path, int& descriptor, std::string& error, mode_t mode) {
    if (path != nullptr && *path != 0) ::unlink(path);
    return OpenRegularFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, descriptor, error, mode);
}

EInputFile ReadInputFile(const char* path, size_t limit, std::string& bytes, std::string& error, bool followLinks) {
    bytes.clear();
    error.clear();
    int file = -1;
    switch (OpenRegularFile(path, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), file, error)) {
        case EFileOpen::OPENED:
            break;
        case EFileOpen::ABSENT:
            return EInputFile::ABSENT;
        case EFileOpen::REFUSED:
            return EInputFile::REFUSED;
    }
    struct stat info;
    if (::fstat(file, &info) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        ::close(file);
        return EInputFile::REFUSED;
    }
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > limit) {
        error = "is larger than " + SizeText(limit);
        ::close(file);
        return EInputFile::REFUSED;
    }
    // The file may grow while it is read: one byte past the limit tells.
    const size_t ceiling = limit + 1 < limit ? limit : limit + 1;
    const size_t expected = static_cast<size_t>(info.st_size) + 1;
    bytes.resize(expected < 4096 ? 4096 : expected);
    if (bytes.size() > ceiling) bytes.resize(ceiling);
    size_t got = 0;
    int failure = 0;
    while (got < ceiling) {
        if (got == bytes.size()) bytes.resize(bytes.size() > ceiling / 2 ? ceiling : bytes.size() * 2);
        const ssize_t read = ::read(file, &bytes[got], bytes.size() - got);
        if (read > 0) {
            got += static_cast<size_t>(read);
        } else if (read == 0) {
            break;
        } else if (errno != EINTR) {
            failure = errno;
            break;
        }
    }
    ::close(file);
    bytes.resize(got);
    if (failure != 0) {
        bytes.clear();
        error = std::string("cannot be read: ") + std::strerror(failure);
        return EInputFile::REFUSED;
    }
    if (got > limit) {
        bytes.clear();
        error = "is larger than " + SizeText(limit);
        return EInputFile::REFUSED;
    }
    return EInputFile::READ;
}

bool ReadNeededInputFile(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
    std::string reason;
    switch (ReadInputFile(path.c_str(), limit, bytes, reason)) {
        case EInputFile::READ:
            return true;
        case EInputFile::ABSENT:
            reason = std::string("cannot be read: ") + std::strerror(ENOENT);
            break;
        case EInputFile::REFUSED:
            break;
    }
    error = path + ": " + reason;
    return false;
}

std::string PrintableText(const std::string& text, size_t limit) {
    std::string out;
    const size_t end = text.size() < limit ? text.size() : limit;
    for (size_t i = 0; i < end;) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const size_t length = Utf8Length(text, i);
            if (length != 0 && i + length <= end) {
                const unsigned code = CodePoint(text, i, length);
                if (IsUnseen(code)) {
                    char escape[12];
                    std::snprintf(escape, sizeof escape, "\\u%04x", code);
                    out += escape;
                } else {
                    out.append(text, i, length);
                }
                i += length;
                continue;
            }
        }
        char escape[8];
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == 0) {
            out += "\\0";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
        ++i;
    }
    if (end < text.size()) out += "...";
    return out;
}

}  // namespace sal
}  // namespace vdl

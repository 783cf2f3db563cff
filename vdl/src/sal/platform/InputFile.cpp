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

}  // namespace

EInputFile ReadInputFile(const char* path, size_t limit, std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    if (path == nullptr || *path == 0) {
        error = "the path is empty";
        return EInputFile::REFUSED;
    }
    const int file = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        const int reason = errno;
        struct stat link;
        if (reason == ENOENT && ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
            char target[1024];
            const ssize_t length = ::readlink(path, target, sizeof target - 1);
            target[length > 0 ? length : 0] = 0;
            error = "is a link to " + PrintableText(target) + ", which does not exist";
            return EInputFile::REFUSED;
        }
        if (reason == ENOENT) return EInputFile::ABSENT;
        // A socket cannot be opened at all: named by its kind, as the others.
        struct stat info;
        if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
            error = std::string("is ") + KindOf(info.st_mode) + ", not a regular file";
            return EInputFile::REFUSED;
        }
        error = std::string("cannot be read: ") + std::strerror(reason);
        return EInputFile::REFUSED;
    }
    struct stat info;
    if (::fstat(file, &info) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        ::close(file);
        return EInputFile::REFUSED;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::string("is ") + KindOf(info.st_mode) + ", not a regular file";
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
                out.append(text, i, length);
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

// Entry of the content tools: the engine's shared-string manager is up for the
// whole run of the tool, and what escapes the tool's own error handling ends
// as a message and exit status 1, never as an abort. Also the file helpers
// the tools share (folder tests, whole-file writes through a temporary file).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "krt/strings/CHStrMgr.h"

namespace vdltool {

// Starts the shared-string manager, runs `run` and ends the manager again;
// returns what `run` returned (the process exit status), or 1 with a message
// on standard error when `run` throws.
inline int RunWithSharedStrings(const char* tool, int (*run)(int, char**), int argc, char** argv) {
    int result = 1;
    try {
        vdl::krt::CHStrMgr::Holder().Init();
        result = run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: internal error: %s\n", tool, error.what());
        result = 1;
    } catch (...) {
        std::fprintf(stderr, "%s: internal error\n", tool);
        result = 1;
    }
    vdl::krt::CHStrMgr::Holder().End();
    return result;
}

inline bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of `path` with its trailing '/', or "" for a bare name.
inline std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `size` bytes as the whole new content of `path`: into a temporary
// file of the same folder, synced, then renamed over `path`, so that a failed
// write leaves the previous file as it was. On failure `error` says what
// failed, with the system's reason, and nothing is left behind.
inline bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    const std::string folder = FolderOf(path);
    std::string name = folder + ".vdl-tmp-XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0) {
        error = (folder.empty() ? std::string("./") : folder) + ": cannot write in this folder (" +
                std::strerror(errno) + ")";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    int failure = 0;
    while (done < size && failure == 0) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote > 0) {
            done += size_t(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            failure = wrote < 0 ? errno : EIO;
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (failure == 0 && ::fchmod(fd, 0666 & ~mask) != 0) failure = errno;
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(name.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(name.c_str());
        error = path + ": cannot write the file (" + std::strerror(failure) + ")";
        return false;
    }
    return true;
}

}  // namespace vdltool

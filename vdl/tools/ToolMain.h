// Entry of the content tools: the engine's shared-string manager is up for the
// whole run of the tool, and what escapes the tool's own error handling ends
// as a message and exit status 1, never as an abort. Also the file helpers
// the tools share (folder tests, whole-file writes through a temporary file,
// removal of the temporary files a killed run left).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

// Temporary files are named "<prefix><pid>-<unique>" by the process that
// writes them. Removes those of `folder` ("" for the current one) whose
// process is gone and that no process holds locked: a killed run left them.
// Files of live processes and names of another form stay.
inline void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        char* end = nullptr;
        errno = 0;
        const long pid = std::strtol(name + prefix.size(), &end, 10);
        if (errno != 0 || end == name + prefix.size() || *end != '-' || pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(listing);
}

// The prefix of this process's temporary files in a folder ("" for the
// current one): "<folder><prefix><pid>-".
inline std::string TemporaryBase(const std::string& folder, const std::string& prefix) {
    return folder + prefix + std::to_string(long(::getpid())) + "-";
}

// Flushes a folder's entries (after a rename in it); 0 or the errno. File
// systems that cannot sync a folder count as done.
inline int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int failure = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

constexpr char kTemporaryPrefix[] = ".vdl-tmp-";

// Writes `size` bytes as the whole new content of `path`: into a temporary
// file of the same folder (locked while it lives), synced, then renamed over
// `path`, and the folder synced, so that a failed or killed write leaves the
// previous file as it was. Temporaries of killed runs in that folder are
// removed first. On failure `error` says what failed, with the system's
// reason, and nothing is left behind.
inline bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder, kTemporaryPrefix);
    std::string name = TemporaryBase(folder, kTemporaryPrefix) + "XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0) {
        error = (folder.empty() ? std::string("./") : folder) + ": cannot write in this folder (" +
                std::strerror(errno) + ")";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    int failure = 0;
    (void)::flock(fd, LOCK_EX);  // where locks are unsupported the pid in the name still guards it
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
    failure = SyncFolder(folder);
    if (failure != 0) {
        error = (folder.empty() ? std::string("./") : folder) + ": cannot sync the folder (" +
                std::strerror(failure) + ")";
        return false;
    }
    return true;
}

}  // namespace vdltool

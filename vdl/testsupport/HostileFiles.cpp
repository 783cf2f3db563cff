/*
 * Plants a chosen kind of awkward file at a path and limits what reading or writing it may cost.
 * Whatever stood at the path is removed before the new kind is made. A watchdog thread ends the
 * process when a read hangs, and a scoped object lowers the file size limit until it is destroyed.
 */
#include "vdltest/HostileFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace vdltest {

const std::vector<THostileFileKind>& HostileFileKinds() {
    static const std::vector<THostileFileKind> kinds = {
        {EHostileFile::FIFO, "a FIFO"},
        {EHostileFile::FOLDER, "a folder"},
        {EHostileFile::DANGLING_LINK, "a link to nothing"},
        {EHostileFile::LINK_TO_DEVICE, "a link to /dev/zero"},
        {EHostileFile::OVERSIZED, "an oversized file"},
        {EHostileFile::VALID, "one valid record"},
    };
    return kinds;
}

namespace {

// Returns false, so that a failed call joined to it by || both reports and yields false. Call it
// before anything else can change errno.
bool Failed(const std::string& path, const char* what) {
    std::fprintf(stderr, "PutHostileFile: %s: %s: %s\n", path.c_str(), what, std::strerror(errno));
    return false;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Buffered bytes may be written only at close, so the state is tested afterwards to catch a
    // late error.
    file.close();
    return !file.fail();
}

}  // namespace

bool PutHostileFile(const std::string& path, EHostileFile kind, const THostileContents& contents) {
    struct stat info;
    // lstat sees a link itself, so a link to nothing is found too, and unlink removes the link,
    // not its target. rmdir takes only an empty folder; a filled one makes the call fail.
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) ? rmdir(path.c_str()) != 0 : unlink(path.c_str()) != 0) {
            return Failed(path, "cannot remove what is there");
        }
    }
    switch (kind) {
        case EHostileFile::FIFO:
            return mkfifo(path.c_str(), 0600) == 0 || Failed(path, "mkfifo");
        case EHostileFile::FOLDER:
            return mkdir(path.c_str(), 0700) == 0 || Failed(path, "mkdir");
        case EHostileFile::DANGLING_LINK:
            return symlink((path + ".gone").c_str(), path.c_str()) == 0 || Failed(path, "symlink");
        case EHostileFile::LINK_TO_DEVICE:
            return symlink("/dev/zero", path.c_str()) == 0 || Failed(path, "symlink");
        case EHostileFile::OVERSIZED:
            return WriteWhole(path, contents.mOversized) || Failed(path, "write");
        case EHostileFile::VALID:
            return WriteWhole(path, contents.mValid) || Failed(path, "write");
    }
    return false;
}

void WithinSeconds(double seconds, const std::string& what, const std::function<void()>& read) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a read that ends before this wait begins, when the notification
        // would be missed.
        if (!finished.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done; })) {
            std::fprintf(stderr, "%s did not return within %g s: it blocked\n", what.c_str(), seconds);
            std::fflush(stderr);
            // The calling thread is still stuck in read, so the process ends without unwinding or
            // running destructors.
            std::_Exit(1);
        }
    });
    read();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

FileSizeLimit::FileSizeLimit(size_t bytes) {
    getrlimit(RLIMIT_FSIZE, &mSaved);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // By default SIGXFSZ ends the process; once ignored, a write past the limit fails with EFBIG.
    // It is therefore ignored before the limit drops.
    sigaction(SIGXFSZ, &ignore, &mSavedAction);
    struct rlimit limit = mSaved;
    // Only the soft limit changes, so the destructor can raise it again without privilege.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &mSaved);
    sigaction(SIGXFSZ, &mSavedAction, nullptr);
}

}  // namespace vdltest

#include "sal/init.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "krt/dbg/Debug.h"
#include "sal/libc/libc.h"
#include "sal/platform/InputFile.h"
#include "sal/platform/info.h"
#include "sal/platform/PlatformServices.h"

namespace vdl {
namespace sal {

static bool sLogRedirection = true;
static char sLogPath[1024] = "";
static char sLogError[160] = "";
// While standard output is redirected, it is a stream of our own over
// descriptor 1 (the log) that keeps the reason of the first write that
// failed: a later write that succeeds (a full disk with room again) must not
// hide it. The stream's lock orders the writes; the reason is read after a
// flush, under the same lock. Descriptor 1 itself stays the log, for what
// writes to it directly and for child processes.
static std::FILE* sProcessStdout = nullptr;
static std::atomic<int> sLogWriteFailure{0};

// The room the log leaves free in its folder, and whether it stopped for it.
static std::atomic<size_t> sLogRoom{0};
static bool sLogStoppedForRoom = false;
// The failure code of a log stopped to leave room (no errno has it).
static constexpr int kLogStoppedForRoom = -1;

void KeepLogRoom(size_t bytes) { sLogRoom = bytes; }

// Whether `size` more bytes leave the folder the room kept; called under the
// log stream's lock.
static bool LogHasRoom(size_t size) {
    const size_t room = sLogRoom.load();
    if (sLogStoppedForRoom) return false;
    if (room == 0) return true;
    struct statvfs folder;
    if (::fstatvfs(STDOUT_FILENO, &folder) != 0) return true;
    const unsigned long long free = static_cast<unsigned long long>(folder.f_bavail) * folder.f_frsize;
    if (free >= room + size) return true;
    sLogStoppedForRoom = true;
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "vdl: the log stops here to leave its folder's last %zu KiB to the game's saves\n",
                                     (room + 1023) / 1024);
    if (length > 0) (void)!::write(STDOUT_FILENO, line, std::strlen(line));
    int expected = 0;
    sLogWriteFailure.compare_exchange_strong(expected, kLogStoppedForRoom);
    return false;
}

static ssize_t WriteToLog(void*, const char* data, size_t size) {
    // A stopped log takes the bytes without writing them: the stream stays
    // usable and its callers see no error.
    if (!LogHasRoom(size)) return static_cast<ssize_t>(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(STDOUT_FILENO, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            int expected = 0;
            sLogWriteFailure.compare_exchange_strong(expected, wrote < 0 ? errno : EIO);
            break;
        }
    }
    // The stream takes a short count as a failed write.
    return static_cast<ssize_t>(done);
}

// The stream is made once and never closed: a thread that still writes to
// it while the run ends (a module's last line) writes to a live stream.
static std::FILE* sLogStream = nullptr;

static void KeepLogWriteFailures() {
    if (sProcessStdout != nullptr) return;
    if (sLogStream == nullptr) {
        cookie_io_functions_t functions = {};
        functions.write = &WriteToLog;
        sLogStream = fopencookie(nullptr, "w", functions);
        if (sLogStream == nullptr) return;
    }
    std::clearerr(sLogStream);
    sLogWriteFailure = 0;
    sLogStoppedForRoom = false;
    sProcessStdout = stdout;
    stdout = sLogStream;
}

static void RestoreProcessStdout() {
    if (sProcessStdout == nullptr) return;
    std::fflush(sLogStream);
    stdout = sProcessStdout;
    sProcessStdout = nullptr;
}

namespace host {
void SetLogRedirection(bool enabled) { sLogRedirection = enabled; }
bool GetLogRedirection() { return sLogRedirection; }
const char* GetLogPath() { return sLogPath; }
const char* GetLogError() { return sLogError; }
}  // namespace host

// Points standard output at the log file. The file is opened before standard
// output is touched, so that a log that cannot be opened leaves the old
// output in place; only a regular file (or none, then made) becomes the log:
// a FIFO or a device there is refused without blocking.
static void RedirectOutputToLog() {
    const int length = SPrintf(sLogPath, sizeof sLogPath, "%s/vdl_log.txt", GetAppWritePath());
    if (length < 0 || length >= static_cast<int>(sizeof sLogPath)) {
        SPrintf(sLogError, sizeof sLogError, "the path is longer than %d bytes",
                static_cast<int>(sizeof sLogPath) - 1);
    } else {
        int file = -1;
        std::string reason;
        if (OpenRegularFile(sLogPath, O_WRONLY | O_CREAT | O_TRUNC, file, reason) != EFileOpen::OPENED) {
            SPrintf(sLogError, sizeof sLogError, "%s", reason.c_str());
        } else {
            std::fflush(stdout);
            if (dup2(file, STDOUT_FILENO) < 0) {
                SPrintf(sLogError, sizeof sLogError, "%s", std::strerror(errno));
            }
            close(file);
            std::clearerr(stdout);
            if (sLogError[0] == 0) {
                KeepLogWriteFailures();
            }
        }
    }
    if (sLogError[0]) {
        // The write folder ends in '/': named without the doubled separator.
        std::fprintf(stderr, "vdl: cannot open the log file %svdl_log.txt: %s\n", GetAppWritePath(), sLogError);
    }
}

bool Init(bool defaultLogger, bool defaultProfiler, unsigned profilerA, unsigned profilerB) {
    const TPlatformServices& services = PlatformServices();
    Init_libc();
    krt::dbg::InitCallStack();
    sLogError[0] = 0;
    sLogWriteFailure = 0;
    if (sLogRedirection) {
        RedirectOutputToLog();
    } else {
        SPrintf(sLogPath, sizeof sLogPath, "%s/vdl_log.txt", GetAppWritePath());
    }
    // Each line reaches the log at once, so that an interrupted run keeps it.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    krt::dbg::AddLogger(krt::dbg::GetDefaultDebugLogger());
    if (services.StringManagerInit) {
        services.StringManagerInit();
    }
    krt::dbg::InitProfiler(profilerA, profilerB);
    if (services.NetBaseInit) {
        services.NetBaseInit();
    }
    return true;
}

void End() {
    const TPlatformServices& services = PlatformServices();
    if (services.NetBaseEnd) {
        services.NetBaseEnd();
    }
    if (services.StringManagerEnd) {
        services.StringManagerEnd();
    }
    krt::dbg::EndFrameProfile();
    krt::dbg::LogProfileData(nullptr);
    krt::dbg::ShutdownProfiler();
    if (services.LogMemoryData) {
        services.LogMemoryData(0);
    }
    krt::dbg::RemoveLogger(krt::dbg::GetDefaultDebugLogger());
    krt::dbg::EndCallStack();
    // A full disk shows only here: every write to the log has failed.
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int reason = errno;
    if (!failed && std::ferror(stdout)) {
        // An earlier line was lost; one more line learns the reason, unless
        // the log's own stream kept it.
        std::clearerr(stdout);
        errno = 0;
        std::fputc('\n', stdout);
        std::fflush(stdout);
        reason = errno;
        failed = true;
    }
    const int first = sLogWriteFailure.load();
    if (first != 0) {
        failed = true;
        reason = first;
    }
    if (failed && sLogRedirection && sLogError[0] == 0) {
        if (reason == kLogStoppedForRoom) {
            std::snprintf(sLogError, sizeof sLogError,
                          "it was stopped to leave the last %zu KiB of its folder to the game's saves",
                          (sLogRoom.load() + 1023) / 1024);
        } else {
            SPrintf(sLogError, sizeof sLogError, "%s", reason ? std::strerror(reason) : "a write failed");
        }
    }
    RestoreProcessStdout();
}

}  // namespace sal
}  // namespace vdl

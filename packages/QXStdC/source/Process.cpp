/*
 * Answers process, environment and shell requests with fixed results and makes no operating system
 * call. Path queries yield an empty string of length 0, and the other functions return constants,
 * though some also write to their output buffer.
 */
#include "QXStdC/Process.h"

#include "QXStdC/String.h"

namespace QX {
namespace StdC {

namespace {
namespace ProcessImpl {

constexpr size_t kPathCapacity = 260;

template <typename T>
size_t WriteEmpty(T* buffer) {
    // A null buffer is accepted; any other needs room for one unit.
    if (buffer != nullptr)
        buffer[0] = 0;
    return 0;
}

}  // namespace ProcessImpl
}  // namespace

using namespace ProcessImpl;

size_t GetCurrentProcessPath(char* buffer) { return WriteEmpty(buffer); }
size_t GetCurrentProcessPath(char16_t* buffer) { return WriteEmpty(buffer); }
size_t GetCurrentProcessDirectory(char* buffer) { return WriteEmpty(buffer); }
size_t GetCurrentProcessDirectory(char16_t* buffer) { return WriteEmpty(buffer); }

size_t GetEnvironmentVar(const char*, char*, size_t) { return 0; }

// Writes the terminator only when capacity leaves room for it.
size_t GetEnvironmentVar(const char16_t*, char16_t* buffer, size_t capacity) {
    if (buffer != nullptr && capacity != 0)
        buffer[0] = 0;
    return 0;
}

bool SetEnvironmentVar(const char*, const char*) { return false; }
bool SetEnvironmentVar(const char16_t*, const char16_t*) { return false; }

bool SearchEnvironmentPath(const char*, char*, const char*) { return false; }

bool SearchEnvironmentPath(const char16_t*, char16_t* path, const char16_t*) {
    if (path != nullptr) {
        // The text in path is read before it is rewritten, so it must be terminated on entry. The
        // trip through utf8 bounds both copies to kPathCapacity.
        char utf8[kPathCapacity];
        Strlcpy(utf8, path, kPathCapacity);
        Strlcpy(path, utf8, kPathCapacity);
    }
    return false;
}

int Spawn(const char*, const char* const*, bool) { return -1; }
int Spawn(const char16_t*, const char16_t* const*, bool) { return -1; }
int ExecuteShellCommand(const char*) { return 0; }
int ExecuteShellCommand(const char16_t*) { return 0; }
bool OpenFile(const char*) { return false; }
bool OpenFile(const char16_t*) { return false; }

}  // namespace StdC
}  // namespace QX

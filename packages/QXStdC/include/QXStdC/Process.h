// Process and environment functions. On this platform they are stubs with
// fixed results and no effect on the system; the 16-bit forms take UTF-16 text.
#pragma once

#include <cstddef>

namespace QX {
namespace StdC {

// Writes an empty string (when buffer is not null); returns 0.
size_t GetCurrentProcessPath(char* buffer);
size_t GetCurrentProcessPath(char16_t* buffer);
size_t GetCurrentProcessDirectory(char* buffer);
size_t GetCurrentProcessDirectory(char16_t* buffer);

// Returns 0. The 8-bit form writes nothing; the 16-bit form writes an empty
// string when buffer is not null and capacity is not 0.
size_t GetEnvironmentVar(const char* name, char* buffer, size_t capacity);
size_t GetEnvironmentVar(const char16_t* name, char16_t* buffer, size_t capacity);
// Returns false.
bool SetEnvironmentVar(const char* name, const char* value);
bool SetEnvironmentVar(const char16_t* name, const char16_t* value);

// Returns false. The 16-bit form passes its path buffer (260 units) through
// UTF-8 and back, which keeps the leading characters that fit in 259 bytes.
bool SearchEnvironmentPath(const char* fileName, char* path, const char* variableName = nullptr);
bool SearchEnvironmentPath(const char16_t* fileName, char16_t* path, const char16_t* variableName = nullptr);

// Returns -1.
int Spawn(const char* program, const char* const* arguments, bool wait);
int Spawn(const char16_t* program, const char16_t* const* arguments, bool wait);
// Returns 0.
int ExecuteShellCommand(const char* command);
int ExecuteShellCommand(const char16_t* command);
// Returns false.
bool OpenFile(const char* path);
bool OpenFile(const char16_t* path);

}  // namespace StdC
}  // namespace QX

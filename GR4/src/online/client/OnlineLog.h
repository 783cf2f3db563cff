// The online layer's log: one line per step of the online session, written
// to standard output as "Vexor: <line>". Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace vdl {
namespace GR4 {

// Longest line in bytes, terminator included; a longer one is cut.
constexpr int32_t kOnlineLogLineBytes = 4096;

// printf-style; trailing characters up to 32 (spaces, line breaks) are cut.
void OnlineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OnlineLogV(const char* format, va_list arguments);
// The last line written ("" before the first).
const char* LastOnlineLogLine();

}  // namespace GR4
}  // namespace vdl

#pragma once

namespace vdl {
namespace sal {
namespace dbg {

// The initial notification callback: ignores every report.
void sDefaultNotifyCallback(bool* ignoreAll, int, int, unsigned libraryCode, const char* file,
                            int line, const char* expression, const char* message);

}  // namespace dbg
}  // namespace sal
}  // namespace vdl

// Prints the game's own log entries, those whose text begins with "[GR4]",
// through sal::PrintString with their level, time and block indentation:
// "<LEVEL>(<ms>): <indent><text after the prefix>     \r\n". Other entries
// and entries flagged not to be printed are ignored. The print buffer is
// static and shared: main thread only.
#pragma once

#include <cstdint>

#include "krt/dbg/CLogger.h"

namespace vdl {
namespace GR4 {

class CGR4Logger : public krt::dbg::CLogger {
public:
    static constexpr int32_t kIndentCapacity = 255;  // with the terminator

    // 0 when printed, else the status.
    int32_t AddEntry(const TEntry& entry) override;
    // Two more spaces of indentation, up to 254 characters.
    int32_t BeginBlock() override;
    // Two fewer; a shorter indentation is emptied.
    int32_t EndBlock() override;
    // "[LogTree] <text after the prefix>\r\n" for a text with the prefix.
    int32_t LogTree(const char* name, int depth, const char* text) override;

private:
    friend struct CGR4LoggerProbe;

    char mIndent[kIndentCapacity] = {};
};

}  // namespace GR4
}  // namespace vdl

// A watcher of what PrintString writes: called with every text after it is
// written (null: none). The remote console forwards the log this way.
#pragma once

namespace vdl {
namespace sal {

using TPrintHook = void (*)(const char* text);
void SetPrintHook(TPrintHook hook);

}  // namespace sal
}  // namespace vdl

// Entry of the content tools: the engine's shared-string manager is up for the
// whole run of the tool.
#pragma once

#include "krt/strings/CHStrMgr.h"

namespace vdltool {

// Starts the shared-string manager, runs `run` and ends the manager again;
// returns what `run` returned (the process exit status).
inline int RunWithSharedStrings(int (*run)(int, char**), int argc, char** argv) {
    vdl::krt::CHStrMgr::Holder().Init();
    const int result = run(argc, argv);
    vdl::krt::CHStrMgr::Holder().End();
    return result;
}

}  // namespace vdltool

// The level's mission script manager until mission scripts land: its loaded
// flag, its pending checkpoint (written by a checkpoint restore, -1 when
// none) and the names of the script actions that have completed. Main
// thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CStandInScriptMgr {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    bool IsActionComplete(const TName& action) const {
        return std::find(mCompletedActions.begin(), mCompletedActions.end(), action) != mCompletedActions.end();
    }
    void CompleteAction(const TName& action) {
        if (!IsActionComplete(action)) mCompletedActions.push_back(action);
    }

    bool mLoaded = false;
    int32_t mPendingCheckPoint = -1;
    // The checkpoint the script's checkpoint action recorded last (or the
    // level restored); -1 before any.
    int32_t mLastCheckPoint = -1;
    std::vector<TName> mCompletedActions;
};

}  // namespace GR4
}  // namespace vdl

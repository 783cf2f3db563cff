// The CFPSGame fields that only its tests read.
#pragma once

#include "GR4/game/CFPSGame.h"

namespace vdl {
namespace GR4 {

struct CFPSGameProbe {
    explicit CFPSGameProbe(const CFPSGame& object) : mObject(object) {}
    int32_t GetRemainingSubLevels() const { return mObject.mRemainingSubLevels; }
    bool IsForcedPause() const { return mObject.mForcedPause; }
    int32_t GetInputDelay() const { return mObject.mInputDelay; }

    const CFPSGame& mObject;
};

}  // namespace GR4
}  // namespace vdl

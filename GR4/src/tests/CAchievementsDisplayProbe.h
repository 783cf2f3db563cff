// The CAchievementsDisplay fields that only its tests read.
#pragma once

#include "game/CAchievementsDisplay.h"

namespace vdl {
namespace GR4 {

struct CAchievementsDisplayProbe {
    explicit CAchievementsDisplayProbe(const CAchievementsDisplay& object) : mObject(object) {}
    const std::vector<EAchievement>& GetQueue() const { return mObject.mQueue; }
    const GVec2<int>& GetBoxSize() const { return mObject.mBoxSize; }
    float GetSpeed() const { return mObject.mSpeed; }

    const CAchievementsDisplay& mObject;
};

}  // namespace GR4
}  // namespace vdl

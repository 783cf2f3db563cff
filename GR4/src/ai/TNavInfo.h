// The navigation record an AI controller gives every state of its
// behaviours: the path being followed and the point reached on it, the path
// before it, a one-point path for direct moves to an area, and the path and
// progress from which the next scan of path animations starts.
#pragma once

#include <cstdint>

#include "entity/LogicMapTypes.h"

namespace vdl {
namespace GR4 {

enum EFollowPathType : int32_t {
    eFollowPathNone = 0,
    eFollowPathCover = 1,
    eFollowPathPatrol = 2,
    eFollowPathVehicle = 3,
    eFollowPathAlly = 4,
    eFollowPathAllyCover = 5,
};

struct TNavInfo {
    TNavInfo();
    TNavInfo(const TNavInfo&) = delete;
    TNavInfo& operator=(const TNavInfo&) = delete;

    // The given path becomes current from `start` (clamped to its points);
    // the old one becomes the previous path.
    void SetCurrentPath(TPath* path, int32_t followType, uint32_t start);
    // The built-in path becomes current: one point at the area, no origin
    // area, the area as destination. Nothing for a null area.
    void CreateDirectPath(TArea* area, int32_t followType);
    // No current path, no follow type.
    void ResetCurrentPath();
    // Forgets the current path unless it was set for this follow type.
    void ResetState(int32_t followType);
    void SetPrevAnimationPath(const TPath* path, float progress);

    TArea* GetCurrentDestinationArea() const { return mCurrentPath != nullptr ? mCurrentPath->endArea : nullptr; }
    TArea* GetCurrentOriginArea() const { return mCurrentPath != nullptr ? mCurrentPath->startArea : nullptr; }
    // The current point; zero without a path.
    GVec3<float> GetCurrentDestinationPoint() const;
    bool IsLastPointInPath() const;
    // One point on; false at the last.
    bool NextPoint();
    // Progress along the current path: 1 without one; at point 0 minus the
    // squared distance to the first point; else (index - 1 + t) / (count - 1),
    // t the position's projection on the segment ending at the current point
    // clamped to [0, 1], and `point` (when given) that projection.
    float GetDelta(const GVec3<float>& position, GVec3<float>* point = nullptr) const;

    TPath* mCurrentPath = nullptr;
    TPath* mPreviousPath = nullptr;
    int32_t mFollowType = eFollowPathNone;
    uint32_t mPointIndex = 0;
    TPath mDirectPath;
    const TPath* mPrevAnimationPath = nullptr;
    float mPrevAnimationProgress = 0.0f;
};

}  // namespace GR4
}  // namespace vdl

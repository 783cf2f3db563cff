/*
 * Tracks which path is followed and how far along it. Paths passed in are only pointed to and must
 * outlive their use here, while direct moves use the record's own one-point path. SetCurrentPath
 * keeps the point index inside the path, and the methods that read points rely on that without
 * checking again.
 */
#include "ai/TNavInfo.h"

#include <algorithm>
#include <cmath>

#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

TNavInfo::TNavInfo() {
    mDirectPath.name = TLogicStr("direct");
    mDirectPath.points.assign(1, GVec3<float>(0.0f, 0.0f, 0.0f));
}

// An empty path counts as none, so a path made current has at least one point. On a path of 4
// points a start of 9 becomes 3.
void TNavInfo::SetCurrentPath(TPath* path, int32_t followType, uint32_t start) {
    mPreviousPath = mCurrentPath;
    mCurrentPath = path != nullptr && !path->points.empty() ? path : nullptr;
    mFollowType = followType;
    mPointIndex = mCurrentPath != nullptr ? std::min<uint32_t>(start, uint32_t(mCurrentPath->points.size()) - 1) : 0;
}

// Rewrites the one built-in path in place, so after two direct moves in a row the previous and the
// current path are the same object.
void TNavInfo::CreateDirectPath(TArea* area, int32_t followType) {
    if (area == nullptr) {
        return;
    }
    mDirectPath.points.assign(1, area->pose.mPos);
    mDirectPath.startArea = nullptr;
    mDirectPath.endArea = area;
    mDirectPath.animations.clear();
    SetCurrentPath(&mDirectPath, followType, 0);
}

void TNavInfo::ResetCurrentPath() {
    mCurrentPath = nullptr;
    mFollowType = eFollowPathNone;
    mPointIndex = 0;
}

void TNavInfo::ResetState(int32_t followType) {
    if (mFollowType != followType) {
        ResetCurrentPath();
    }
}

void TNavInfo::SetPrevAnimationPath(const TPath* path, float progress) {
    mPrevAnimationPath = path;
    mPrevAnimationProgress = progress;
}

GVec3<float> TNavInfo::GetCurrentDestinationPoint() const {
    return mCurrentPath != nullptr ? mCurrentPath->points[mPointIndex] : GVec3<float>(0.0f, 0.0f, 0.0f);
}

bool TNavInfo::IsLastPointInPath() const {
    return mCurrentPath == nullptr || mPointIndex + 1 >= mCurrentPath->points.size();
}

bool TNavInfo::NextPoint() {
    if (IsLastPointInPath()) {
        return false;
    }
    ++mPointIndex;
    return true;
}

// On 5 points, halfway along the segment ending at index 2, the result is (2 - 1 + 0.5) / 4 =
// 0.375. The early returns leave the output point untouched.
float TNavInfo::GetDelta(const GVec3<float>& position, GVec3<float>* point) const {
    if (mCurrentPath == nullptr) {
        return 1.0f;
    }
    const std::vector<GVec3<float>>& points = mCurrentPath->points;
    if (mPointIndex == 0 || points.size() < 2) {
        const GVec3<float> d = position - points[0];
        return -Dot(d, d);
    }
    const GVec3<float>& a = points[mPointIndex - 1];
    const GVec3<float> segment = points[mPointIndex] - a;
    const float length = std::sqrt(Dot(segment, segment));
    float along = 0.0f;
    // Two equal points keep the progress at the segment's start instead of dividing by 0.
    if (length > 0.0f) {
        along = Dot(position - a, segment * (1.0f / length)) / length;
        along = std::min(std::max(along, 0.0f), 1.0f);
    }
    if (point != nullptr) {
        *point = a + segment * along;
    }
    return (float(mPointIndex) - 1.0f + along) / float(points.size() - 1);
}

}  // namespace GR4
}  // namespace vdl

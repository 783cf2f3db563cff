#include <algorithm>
#include <cmath>

#include "entity/CEntityState.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "scene/IVehicleRider.h"
#include "entity/ILevelRays.h"
#include "entity/TraceRay.h"
#include "utils/GameMath.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.1415927f;
// Rows longer than this many candidates come from a bad box.
constexpr uint32_t kMaxRow = 4096;

// Candidates along a side of `size` units: one a unit, centred, none for a
// side under 2 units.
uint32_t RowCount(float size) {
    if (!(size >= 2.0f)) {
        return 0;
    }
    return size >= float(kMaxRow + 1) ? kMaxRow : uint32_t(size) - 1u;
}

}  // namespace

uint32_t CVehicle::ExitCandidateCount(float width, float length) {
    return 2u * RowCount(width) + 2u * RowCount(length);
}

GVec3<float> CVehicle::ExitCandidate(uint32_t index, float width, float length) {
    const uint32_t a = RowCount(width);
    const uint32_t b = RowCount(length);
    const float halfA = 0.5f * float(a);
    const float halfB = 0.5f * float(b);
    if (index < a) {
        return GVec3<float>(float(index) + 0.5f - halfA, 0.5f * length + 1.0f, 0.0f);
    }
    if (index < 2 * a) {
        return GVec3<float>(float(index - a) + 0.5f - halfA, -(0.5f * length + 1.0f), 0.0f);
    }
    if (index < 2 * a + b) {
        return GVec3<float>(0.5f * width + 1.0f, float(index - 2 * a) + 0.5f - halfB, 0.0f);
    }
    return GVec3<float>(-(0.5f * width + 1.0f), float(index - 2 * a - b) + 0.5f - halfB, 0.0f);
}

bool CVehicle::FindExitPoint(bool hidden, GVec3<float>* out) {
    GVec3<float> result = mPosition;
    const IEntityLevel* level = nullptr;
    if (mEntityState != nullptr && mEntityState->GetEntity() != nullptr) {
        level = CEntity(mEntityState->GetEntity()).GetLevel();
    }
    const phy::CGeom* geom = mPhyGeom;
    if (geom == nullptr || geom->mShape == nullptr || geom->mShape->GetType() != phy::IShape::eBox) {
        if (out != nullptr) *out = result;
        return true;
    }
    const GVec3<float> half = static_cast<const phy::CGeomBox*>(geom)->mTypedShape.mHalfSizes;
    const float width = 2.0f * half.x;
    const float length = 2.0f * half.y;
    const uint32_t a = RowCount(width);
    const uint32_t b = RowCount(length);
    uint32_t first = 0;
    uint32_t count = ExitCandidateCount(width, length);
    if (hidden) {
        const GVec3<float> camera = level != nullptr ? level->GetCameraPosition() : GVec3<float>(0.0f, 0.0f, 0.0f);
        const float alpha = ClampAngle(DiffAngles(Direction2Yaw(mPosition - camera), mHeadingYaw) + kPi);
        uint32_t rowFirst = a;
        uint32_t rowCount = a;
        if (alpha >= -0.79f && alpha < 0.78f) {
            rowFirst = 0;
        } else if (alpha >= 0.78f && alpha < 2.35f) {
            rowFirst = 2 * a;
            rowCount = b;
        } else if (alpha >= -2.35f && alpha < -0.79f) {
            rowFirst = 2 * a + b;
            rowCount = b;
        }
        // An empty row: any side will do.
        if (rowCount != 0) {
            first = rowFirst;
            count = rowCount;
        }
    }
    if (count == 0) {
        if (out != nullptr) *out = result;
        return true;
    }
    const GQuat turn = Yaw2Quat(mHeadingYaw);
    auto world = [&](uint32_t i) { return mPosition + turn.Rotate(ExitCandidate(i, width, length)); };
    // A candidate beyond a wall is no way out, though the floor runs on
    // under it: the line from the vehicle's centre to it, at its height,
    // must be clear for the level's rays.
    auto reachable = [&](const GVec3<float>& point) {
        TTraceRayParameters line;
        line.origin = mPosition;
        line.ray = point - mPosition;
        // The hull's body answers for the rider while it rides; the
        // vehicle's own entity sleeps meanwhile.
        line.ignoredEntity = mEntityState->GetEntity();
        TTraceRayResults hit;
        return !(level->GetRays().TraceEntityRay(line, hit) && hit.hit);
    };
    uint32_t tried = 0;
    const bool found = SearchRing(
        first, count, hidden, mExitCandidate,
        [&](uint32_t i) { return level == nullptr || (level->GetRays().IsExitFloor(world(i)) && reachable(world(i))); },
        &tried);
    if (out != nullptr) *out = world(tried);
    return found;
}

GVec3<float> CVehicle::FindBestSpawnPoint(bool hidden) {
    GVec3<float> point = mPosition;
    FindExitPoint(hidden, &point);
    return point;
}

void CVehicle::DestroyMuzzles() {
    for (std::vector<gfxScnObj>& list : mMuzzles) {
        for (const gfxScnObj& muzzle : list) {
            muzzle.GetFrame().UnLink();
        }
        list.clear();
    }
}

void CVehicle::HandleLeaveVehicle() {
    // The rider's aiming frame and dimmed crosshair go with the rider; a
    // vehicle no player rides shows nothing on the HUD.
    if (mPlayerController != nullptr) mPlayerController->ClearVehicleView();
    DestroyMuzzles();
    mEntityState = nullptr;
    mAwareness = nullptr;
    mAnimator = nullptr;
    mPlayerController = nullptr;
    mDriver = CEntity();
}

}  // namespace GR4
}  // namespace vdl

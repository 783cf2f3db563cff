// Cover shoot positions: which sides of a cover a soldier can lean out of,
// tested once with the level's ray traces.
#include "logic/CLogicMap.h"

#include "entity/CEntity.h"
#include "entity/ILevelRays.h"
#include "entity/TraceRay.h"

namespace vdl {
namespace GR4 {
namespace {

// Width (half) below which a cover has no side positions.
constexpr float kNarrowHalfWidth = 1.22f;
// How far inside the front face and the side ends the positions lie.
constexpr float kInset = 0.3f;

GVec3<float> FrontBase(const TArea& area) { return area.pose.mPos + area.axisX * (area.halfExtents.x - kInset); }

// The front axis turned a quarter about z: (1, 0, 0) gives (0, 1, 0), and LeftOf gives the
// opposite.
GVec3<float> RightOf(const TArea& area) { return GVec3<float>(-area.axisX.y, area.axisX.x, 0.0f); }

GVec3<float> LeftOf(const TArea& area) { return GVec3<float>(area.axisX.y, -area.axisX.x, 0.0f); }

}  // namespace

// Traces the sides once and keeps the result in the area; a stored 0 means not traced yet. With no
// level the 0 is returned but nothing is stored, so a later call can still trace.
uint8_t CLogicMap::GetCoverShootPosFlags(TArea* area) {
    if (area == nullptr || area->type != AREA_COVER) {
        return 0;
    }
    if (area->shootPosFlags != 0 || mLevel == nullptr) {
        return area->shootPosFlags;
    }
    const float hy = area->halfExtents.y;
    uint8_t flags = SHOOT_POS_CROUCH_CENTER;
    if (!(hy < kNarrowHalfWidth)) {
        const GVec3<float> base = FrontBase(*area);
        auto clear = [this](const GVec3<float>& origin, const GVec3<float>& ray) {
            TTraceRayParameters params;
            params.origin = origin;
            params.ray = ray;
            params.ignoreEntities = true;
            TTraceRayResults hit;
            return !mLevel->GetRays().TraceEntityRay(params, hit) || !hit.hit;
        };
        const GVec3<float> right = RightOf(*area);
        // The first ray runs from the base along the front to the side end. The second starts near
        // that end and points 0.5 forward, and it runs just when the first is clear, so a standing
        // flag implies the crouching one of its side.
        if (clear(base, right * hy)) {
            flags |= SHOOT_POS_CROUCH_RIGHT;
            if (clear(base + right * (hy - kInset), area->axisX * 0.5f)) {
                flags |= SHOOT_POS_STAND_RIGHT;
            }
        }
        const GVec3<float> left = LeftOf(*area);
        if (clear(base, left * hy)) {
            flags |= SHOOT_POS_CROUCH_LEFT;
            if (clear(base + left * (hy - kInset), area->axisX * 0.5f)) {
                flags |= SHOOT_POS_STAND_LEFT;
            }
        }
    }
    area->shootPosFlags = flags;
    return flags;
}

// Standing spots lie 1.22 in from the side end, and a crouching spot moves in to the same place
// when standing is possible there. With hy = 2 that is 0.78 from the base, otherwise 1.7. Whether
// the asked position has its flag is not tested here.
GVec3<float> CLogicMap::ShootPositionOf(const TArea& area, uint8_t flags, ECoverShootPosition position) {
    const GVec3<float> base = FrontBase(area);
    const float hy = area.halfExtents.y;
    switch (position) {
        case SHOOT_POS_CROUCH_LEFT:
            return base + LeftOf(area) * ((flags & SHOOT_POS_STAND_LEFT) != 0 ? hy - kNarrowHalfWidth : hy - kInset);
        case SHOOT_POS_STAND_LEFT:
            return base + LeftOf(area) * (hy - kNarrowHalfWidth);
        case SHOOT_POS_CROUCH_RIGHT:
            return base + RightOf(area) * ((flags & SHOOT_POS_STAND_RIGHT) != 0 ? hy - kNarrowHalfWidth : hy - kInset);
        case SHOOT_POS_STAND_RIGHT:
            return base + RightOf(area) * (hy - kNarrowHalfWidth);
        default:
            return base;
    }
}

// Traces the cover on first use.
GVec3<float> CLogicMap::GetCoverShootPosition(TArea* area, ECoverShootPosition position) {
    if (area == nullptr) {
        return GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    return ShootPositionOf(*area, GetCoverShootPosFlags(area), position);
}

}  // namespace GR4
}  // namespace vdl

// The logic map's debug drawing: areas as boxes, paths as lines with point
// spheres and arrow heads, labels as world text. A development aid only.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "logic/CLogicMap.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"

namespace vdl {
namespace GR4 {

// Turns a set of flag bits into debug primitives for the map's areas and paths. The viewer-only
// DrawDebug derives the bits from this switch and passes them to the flag version, which walks the
// path lists and the area containers and hands them to DrawPaths and DrawDebugArea. Each drawing
// method fetches the debug object again and returns without one, so each can also be called by
// itself. The map is only read here. The initial 0 draws nothing.
int32_t gDrawCollisions = 0;

namespace {

using TColour = GVec4<float>;

const TColour kNone(0.0f, 0.0f, 0.0f, 0.0f);
const TColour kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const TColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The shift is done unsigned, so bit 31 can be tested even when flags is negative, as the all-bits
// value -1 is.
bool Bit(int32_t flags, int bit) { return (uint32_t(flags) >> bit & 1u) != 0; }

// The flag bit that shows an area of the type; -1 for always drawn.
int AreaBit(EAreaType type) {
    // These numbers must agree with the flag bits listed at the DrawDebug declaration. A type
    // without a case answers 31, so it shows only when the top bit is set, as in mode 2.
    switch (type) {
        case AREA_COVER:
            return 0;
        case AREA_PLAYER_COVER:
            return 1;
        case AREA_TRIGGER:
            return 2;
        case AREA_PATROL:
            return 3;
        case AREA_SPAWN:
            return 4;
        case AREA_MOTOR:
            return 5;
        case AREA_BULLSEYE:
            return 6;
        case AREA_C4:
            return 7;
        case AREA_DETONATOR:
            return 8;
        case AREA_DEATH_ANIMATION:
            return 9;
        case AREA_CHECKPOINT:
            return 10;
        case AREA_AIRSTRIKE:
            return 11;
        case AREA_DEATH_ZONE:
            return 12;
        case AREA_COLLISION_BOX:
            return -1;
        default:
            return 31;
    }
}

}  // namespace

void CLogicMap::DrawDebug(const GVec3<float>& viewer) const {
    const int32_t flags = gDrawCollisions == 1 ? (1 << 23) : gDrawCollisions == 2 ? int32_t(~0u) : 0;
    DrawDebug(flags, viewer);
}

void CLogicMap::DrawDebug(int32_t flags, const GVec3<float>& viewer) const {
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    // Zero flags must stop here: DrawDebugArea lets a type whose AreaBit is -1 through whatever
    // the flags are.
    if (debug == nullptr || flags == 0) {
        return;
    }
    // Bit 23 is tested here because collision boxes have no type bit for DrawDebugArea to test.
    if (Bit(flags, 23)) {
        for (const TArea& box : mCollisionBoxes) {
            if (box.geom.IsOk() && box.geom.IsEnabled()) {
                DrawDebugArea(box, flags);
            }
        }
    }
    const bool names = Bit(flags, 24);
    const struct {
        int bit;
        const std::vector<TPath*>* paths;
        TColour colour;
    } lists[] = {
        {18, &mPatrolPaths, TColour(0.0f, 0.0f, 1.0f, 1.0f)},
        {19, &mCoverToCoverPaths, TColour(1.0f, 0.0f, 0.0f, 1.0f)},
        {20, &mToCoverPaths, TColour(0.0f, 1.0f, 0.0f, 1.0f)},
        {21, &mAllyPaths, TColour(1.0f, 1.0f, 0.0f, 1.0f)},
        {22, &mVehiclePaths, TColour(1.0f, 0.0f, 1.0f, 1.0f)},
    };
    for (const auto& list : lists) {
        if (Bit(flags, list.bit)) {
            DrawPaths(*list.paths, list.colour, names, viewer);
        }
    }
    if (Bit(flags, 14) && mPlayerCover != nullptr) {
        DrawPaths(mPlayerCover->outgoingPaths, kWhite, false, viewer);
    }
    for (const TArea& area : mAreas) {
        DrawDebugArea(area, flags);
    }
    // There is no geom test as for the collision boxes, so a zone is drawn whether or not its geom
    // is enabled.
    for (const TArea& area : mDeathZones) {
        DrawDebugArea(area, flags);
    }
}

void CLogicMap::DrawPaths(const std::vector<TPath*>& paths, const GVec4<float>& colour, bool names,
                          const GVec3<float>& viewer) const {
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    if (debug == nullptr) {
        return;
    }
    for (const TPath* path : paths) {
        const std::vector<GVec3<float>>& points = path->points;
        if (points.empty()) {
            continue;
        }
        // Black replaces the list's colour for a path that does not end in areas, including one
        // drawn white for the player's cover.
        const TColour line = path->endsInAreas ? colour : kBlack;
        for (size_t i = 0; i < points.size(); ++i) {
            debug->DrawSphere(points[i], 0.05f, 4, 4, line, kNone);
            if (i > 0) {
                debug->DrawLine(points[i - 1], points[i], line);
            }
        }
        // Paths that are not forward get their spheres and lines only: no arrow head, error text
        // or name.
        if (!path->isForward) {
            continue;
        }
        if (points.size() >= 2) {
            // Arrow head: two strokes of 0.5 at +-30 degrees back along the
            // last segment, in the horizontal plane.
            const GVec3<float> tip = points.back();
            GVec3<float> back = points[points.size() - 2] - tip;
            const float length = std::sqrt(back.x * back.x + back.y * back.y);
            // A vertical last segment or a repeated last point has no horizontal direction; the
            // test avoids dividing by zero and leaves the arrow head out.
            if (length > 0.0f) {
                back = GVec3<float>(back.x / length, back.y / length, 0.0f);
                const float c = std::cos(0.5235988f);
                const float s = std::sin(0.5235988f);
                // For a last segment from (0, 0) to (2, 0), back is (-1, 0), left about (-0.87,
                // -0.5) and right about (-0.87, 0.5), so the strokes end near (1.57, -0.25) and
                // (1.57, 0.25).
                const GVec3<float> left(back.x * c - back.y * s, back.x * s + back.y * c, 0.0f);
                const GVec3<float> right(back.x * c + back.y * s, -back.x * s + back.y * c, 0.0f);
                debug->DrawLine(tip, tip + left * 0.5f, line);
                debug->DrawLine(tip, tip + right * 0.5f, line);
            }
        }
        if (!path->endsInAreas) {
            char text[160];
            // A name too long for the buffer is cut, still terminated.
            std::snprintf(text, sizeof(text), "ERROR\n%s", path->name.GetText());
            debug->DrawText(points[points.size() / 2], text, true, true, kBlack, 1.0f);
        }
        if (names) {
            // Three quarters along by point count, not by length: index 6 of 8 points, index 0 of
            // a single one.
            const GVec3<float>& at = points[points.size() * 3 / 4];
            const GVec3<float> d = at - viewer;
            // The name loses 0.04 of its opacity per unit of distance: 0.6 is left at 10 units,
            // and from 25 on it is not drawn.
            const float fade = 1.0f - std::min(1.0f, 0.04f * std::sqrt(Dot(d, d)));
            if (fade > 0.0f) {
                debug->DrawText(at, path->name.GetText(), true, true,
                                TColour(colour.x, colour.y, colour.z, colour.w * fade), 1.0f);
            }
        }
    }
}

void CLogicMap::DrawDebugArea(const TArea& area, int32_t flags) const {
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    const int bit = AreaBit(area.type);
    // The sign test comes first so that Bit never shifts by -1.
    if (debug == nullptr || (bit >= 0 && !Bit(flags, bit))) {
        return;
    }
    TColour colour(0.5f, 0.5f, 0.5f, 1.0f);
    // Compared by address, so the caller must pass the map's own area, not a copy. Bits 13 and 14
    // only change the colour; the type's own bit has already decided whether the area is drawn.
    const bool playerAlly = Bit(flags, 13) && mPlayerAllyArea != nullptr && mPlayerAllyArea->area == &area;
    const bool playerCover = Bit(flags, 14) && mPlayerCover == &area;
    if (playerAlly || playerCover) {
        colour = kWhite;
    }
    debug->DrawBox(area.pose.mQuat.ToMat3x4(area.pose.mPos), area.halfExtents, colour, kNone);
    if (Bit(flags, 16)) {
        debug->DrawText(area.pose.mPos + GVec3<float>(0.0f, 0.0f, area.halfExtents.z), area.name.GetText(), true,
                        true, colour, 1.0f);
    }
}

void CLogicMap::DrawDebugCoverShootPos(const TArea& area) const {
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    if (debug == nullptr || area.type != AREA_COVER) {
        return;
    }
    // Reads the stored flags only and starts no search; 0 falls back to the crouch centre
    // position.
    const uint8_t flags = area.shootPosFlags != 0 ? area.shootPosFlags : uint8_t(SHOOT_POS_CROUCH_CENTER);
    // Doubling the bit visits each position from crouch centre to stand right, which relies on the
    // enum values being single bits in that order.
    for (uint32_t bit = SHOOT_POS_CROUCH_CENTER; bit <= SHOOT_POS_STAND_RIGHT; bit <<= 1) {
        if ((flags & bit) != 0) {
            debug->DrawSphere(ShootPositionOf(area, flags, ECoverShootPosition(bit)), 0.2f, 6, 6, kWhite, kNone);
        }
    }
}

}  // namespace GR4
}  // namespace vdl

// The logic map's records: typed, named boxes (areas) and named polylines
// (paths) between them. Areas and paths are referred to by address from
// path lists, special records, physics user data and AI states: once added to
// a CLogicMap they never move.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

using TLogicStr = krt::HashString<krt::CHStrMgrNS>;

// One bit per type; a set of types is a 32-bit mask; 0 means any type in
// lookups.
enum EAreaType : uint32_t {
    AREA_PATROL = 0x1,
    AREA_COVER = 0x2,
    AREA_PLAYER_COVER = 0x4,
    AREA_COLLISION_BOX = 0x8,
    AREA_AMMO_BOX = 0x10,
    AREA_TRIGGER = 0x20,
    AREA_SPAWN = 0x40,
    AREA_MOTOR = 0x80,
    AREA_LADDER = 0x100,
    AREA_BULLSEYE = 0x200,
    AREA_C4 = 0x400,
    AREA_DETONATOR = 0x800,
    AREA_AMBIENT_SOUND = 0x1000,
    AREA_FX_TRIGGER = 0x2000,
    AREA_FX_LOGIC_TRIGGER = 0x4000,
    AREA_FX = 0x8000,
    AREA_DEATH_ANIMATION = 0x10000,
    AREA_CHECKPOINT = 0x20000,
    AREA_AIRSTRIKE = 0x40000,
    AREA_DEATH_ZONE = 0x80000,
};

enum EPathType : uint32_t {
    PATH_COVER_TO_COVER = 1,
    PATH_TO_COVER = 2,
    PATH_PATROL = 4,
    PATH_VEHICLE = 5,
    PATH_ALLY = 6,
    PATH_RAILS = 7,
};

enum ECoverType : uint32_t {
    COVER_UNKNOWN = 0,
    COVER_LOW = 1,
    COVER_MIDDLE = 2,
    COVER_HIGH = 3,
    COVER_CORNER_LEFT = 4,
    COVER_CORNER_RIGHT = 5,
    COVER_POLE_LEFT = 6,
    COVER_POLE_RIGHT = 7,
};

enum ECoverShootPosition : uint32_t {
    SHOOT_POS_NONE = 0,
    SHOOT_POS_CROUCH_CENTER = 0x1,
    SHOOT_POS_CROUCH_LEFT = 0x2,
    SHOOT_POS_CROUCH_RIGHT = 0x4,
    SHOOT_POS_STAND_LEFT = 0x8,
    SHOOT_POS_STAND_RIGHT = 0x10,
};

struct TPath;

// One oriented box. A point is inside when its box-frame coordinates lie
// within +-halfExtents on every axis, bounds included.
struct TArea {
    EAreaType type = AREA_PATROL;
    TLogicStr name;
    GPosQuat<float> pose;
    // World to box frame.
    GPosQuat<float> invPose;
    // Local x = depth, y = width, z = height.
    GVec3<float> halfExtents;
    GVec3<float> axisX;
    GVec3<float> axisZ;
    std::vector<TPath*> outgoingPaths;
    std::vector<TPath*> incomingPaths;
    // Entity names allowed to use the area; empty means anyone.
    std::vector<TLogicStr> allowedUsers;
    // The level file's "special_covers" names of the area.
    std::vector<TLogicStr> specialCovers;
    phyGeom geom;
    int32_t coverIndex = -1;
    // Caches; 0 = not yet computed.
    ECoverType coverType = COVER_UNKNOWN;
    uint8_t shootPosFlags = 0;
    bool playerEntered = false;
    // Level tick of the last AI death inside; -1 = none.
    int32_t deathMark = -1;

    bool Contains(const GVec3<float>& point) const;
};

struct TPathAnimation {
    TLogicStr animation;
    float delta = 0.0f;
    float chance = 0.0f;
};

// A polyline; its progress value (delta) runs from 0 at the first point to 1
// at the last, each segment taking an equal share.
struct TPath {
    EPathType kind = PATH_PATROL;
    TLogicStr name;
    std::vector<GVec3<float>> points;
    std::vector<TPathAnimation> animations;
    TArea* startArea = nullptr;
    TArea* endArea = nullptr;
    GVec3<float> centre;
    float radius = 0.0f;
    // Scratch of the nearest-path query: distance from the last queried
    // position to the bounding sphere.
    float boundDistance = 0.0f;
    bool endsInAreas = true;
    bool isForward = true;

    GVec3<float> GetDeltaPosition(float delta) const;
    float GetDelta(GVec3<float> position, GVec3<float>* nearest = nullptr) const;
    float Distance2Delta(float distance) const;
};

// The answer of the nearest-path queries.
struct TFindPathResult {
    TPath* path = nullptr;
    int32_t pointIndex = -1;
    float distanceSq = -1.0f;
};

}  // namespace GR4
}  // namespace vdl

// A ray question to the level's physics world and its answer: the nearest
// surface or entity along a segment that counts (player-only collision never
// does, camera-only collision only for camera traces; dead and sleeping
// entities are passed through).
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "numeric/GVec3.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
struct TTraceRayResults;
struct TTraceRayParameters;

using TTraceRayFilter = bool (*)(const TTraceRayParameters&, TTraceRayResults*);

// When set, every ray-tested visibility check is drawn: a blocked line red
// with a sphere at the hit, a clear one green.
extern bool gDrawVisibilityChecks;

enum ETraceClass : uint32_t {
    eTraceClassLogicVolume = 64,
    eTraceClassPlayerOnly = 256,
    eTraceClassCameraOnly = 512,
};

struct TTraceRayParameters {
    GVec3<float> origin{0.0f, 0.0f, 0.0f};
    // Direction times length: the segment ends at origin + ray.
    GVec3<float> ray{0.0f, 0.0f, 0.0f};
    bool ignoreEntities = false;
    // Accepts or refuses each candidate hit; null accepts all.
    TTraceRayFilter filter = nullptr;
    const CEntityImpl* ignoredEntity = nullptr;
    bool hitCameraCollision = false;
};

struct TTraceRayResults {
    bool hit = false;
    bool headHit = false;
    float fraction = 1.0f;
    CEntity entity;
    GVec3<float> point{0.0f, 0.0f, 0.0f};
    GVec3<float> normal{0.0f, 0.0f, 0.0f};
    phyEntity object;
    // Game material index; -1 when none is known.
    int32_t material = -1;
};

}  // namespace GR4
}  // namespace vdl

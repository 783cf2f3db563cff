// Game utilities shared by the AI, entities, weapons, effects and HUD:
// random numbers with the game's variation rule, randomised values read from
// data, simple geometric tests and bulk changes of scene objects. None of
// them keeps state. Random numbers come from the caller's generator: a
// level's logic generator (the AI, the spawns, the weapons' spread; the C
// library's rand() rule, numeric::CAdditiveRandom) or a stream (effects,
// sounds and looks, numeric::CRandomStream). None draws from rand() itself.
// Game thread only.
#pragma once

#include <cstdint>

#include "gal/TColor.h"
#include "krt/strings/HashString.h"
#include "numeric/GMat3x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/CAdditiveRandom.h"
#include "numeric/CRandomStream.h"
#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace res {
class CResLock;
}
class gfxScnFrame;
class gfxScnObj;

namespace GR4 {

// An integer from a to b inclusive (the caller keeps a <= b); a = b returns a
// without drawing.
uint32_t RandomUnsigned(numeric::CAdditiveRandom& source, uint32_t a, uint32_t b);
uint32_t RandomUnsigned(numeric::CRandomStream& source, uint32_t a, uint32_t b);
// A draw * 2^-31 in single precision: 0 to 1, the largest draws round to 1.
float RandomProbability(numeric::CAdditiveRandom& source);
float RandomProbability(numeric::CRandomStream& source);
// a + (b - a) * RandomProbability().
float RandomReal(numeric::CAdditiveRandom& source, float a, float b);
float RandomReal(numeric::CRandomStream& source, float a, float b);
// base - v + (2 v r) / 2147483647 for one draw r, v = variation, or 30% of
// base (truncated) when variation is -1. A variation above the base gives 0
// rather than wrapping.
uint32_t RandomTime(numeric::CAdditiveRandom& source, uint32_t base, int32_t variation);
// A unit vector near `axis`, each random offset uniform in [-spread, spread];
// a zero axis gives a random direction.
GVec3<float> RandomHemisphereVector(numeric::CAdditiveRandom& source, const GVec3<float>& axis, float spread);
GVec3<float> RandomHemisphereVector(numeric::CRandomStream& source, const GVec3<float>& axis, float spread);

// A randomised integer: base and variation (-1 stands for 30% of base).
struct TRandValueInt32 {
    int32_t mBase = 0;
    int32_t mVariation = 0;

    // A missing node takes the defaults (seconds flag ignored) and returns
    // true; a node that is not an array returns false and changes nothing; an
    // array gives base = element 0 and variation = element 1 (missing 0), in
    // ticks of 1/30 s when `seconds` is set, truncated toward zero.
    bool Load(const res::CResLock& lock, int32_t defBase, int32_t defVariation, bool seconds);
    // The integer variation rule of RandomTime on (base, variation).
    int32_t GetRandValue(numeric::CAdditiveRandom& source) const;
};

// A randomised real: uniform from base - variation to base + variation.
struct TRandValueTReal {
    float mBase = 0.0f;
    float mVariation = 0.0f;

    // As TRandValueInt32::Load without any conversion.
    bool Load(const res::CResLock& lock, float defBase, float defVariation);
    float GetRandValue(numeric::CAdditiveRandom& source) const;
};

// Both ends inclusive.
bool PointInsideBox2D(const GVec2<int>& point, const GVec2<int>& min, const GVec2<int>& max);
// True when the point lies in the oriented box (boundaries inside).
bool OverlapPointVsBox(const GVec3<float>& point, const GMat3x4<float>& boxTransform, const GVec3<float>& halfSize);
// True when the ray's stretch from parameter 0 to maxT (in units of the
// direction's length) meets the sphere, an origin inside included. The last
// argument is the squared radius.
bool CollisionRayVsSphere(const GVec3<float>& origin, const GVec3<float>& direction, float maxT,
                          const GVec3<float>& centre, float squaredRadius);
// Axis-aligned bounds of the box of half extents `halfExtents` at `pose`.
void GetAABoundingBox(GVec3<float>& min, GVec3<float>& max, const GPosQuat<float>& pose,
                      const GVec3<float>& halfExtents);

// The frame and every frame below it (depth first): objects get the factor.
void SetContributionScaleFactor(const gfxScnFrame& frame, float factor);
// Sets material parameter "Color" of every material of the object's visuals
// that has it, then colours the hierarchy below the object's frame.
void SetObjAmbientColor(const gfxScnObj& object, const gal::TColor& colour);
// Every child of the frame: objects through SetObjAmbientColor, other frames
// recursively. The frame itself is not touched.
void SetHierarchyAmbientColor(const gfxScnFrame& frame, const gal::TColor& colour);

// Adds a message name to the network log's filter list.
void AddNetMsgLogFilter(const krt::HashString<krt::CHStrMgrNS>& messageName);

}  // namespace GR4
}  // namespace vdl

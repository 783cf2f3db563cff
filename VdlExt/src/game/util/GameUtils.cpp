/*
 * Supplies the game logic with random numbers, randomised values read from resources, simple
 * geometric tests and operations over scene hierarchies. The random functions exist for two
 * generator types and share templates that take their numbers through Draw, so the order and
 * number of draws is part of each function's behaviour: a change there shifts every later result
 * of the same generator. TRandValueInt32 and TRandValueTReal first load a base and a variation and
 * later draw a value around that base. The scene functions walk a frame's children recursively,
 * and the two that set the ambient colour call each other to get down the tree.
 */
#include "VdlExt/game/GameUtils.h"

#include <cmath>

#include "VdlExt/game/GameGlobals.h"
#include "krt/net/NetLog.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "gui/GuiConvert.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResData.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

krt::StaticHashString<krt::CHStrMgrNS> sUtilColor("Color");

// The largest draw. VariationRule divides by it, so that this draw lands exactly on the upper end;
// ProbabilityFrom divides by 2^31 instead.
constexpr int64_t kRandMax = 2147483647;

// One draw of 0 to 2^31 - 1 from the caller's generator.
uint32_t Draw(numeric::CRandomStream& source) { return source.Next31(); }
uint32_t Draw(numeric::CAdditiveRandom& source) { return source.Next31(); }

// Both ends are included. Equal ends return without a draw, so such a call does not advance the
// generator.
template <class TSource>
uint32_t UnsignedFrom(TSource& source, uint32_t a, uint32_t b) {
    if (a == b) return a;
    const uint32_t r = Draw(source);
    const uint32_t span = b - a + 1u;
    // The full 32-bit range: every draw is already in it.
    if (span == 0) return a + r;
    // For 10 to 1000 the span is 991, and a draw of 2000 gives 10 + 2000 % 991 = 28.
    return a + r % span;
}

// The result can be exactly 1: a float has 24 significant bits, so the highest draws round up to
// 2^31 before the multiplication. Callers must not count on a value below 1.
template <class TSource>
float ProbabilityFrom(TSource& source) {
    return float(Draw(source)) * (1.0f / 2147483648.0f);
}

// Returns a unit vector. Without an axis it normalises three random offsets; with one it tilts the
// axis by two offsets from -spread to spread. The first way takes three draws, the second two.
template <class TSource>
GVec3<float> HemisphereFrom(TSource& source, const GVec3<float>& axis, float spread) {
    auto offset = [&source, spread]() { return 2.0f * spread * ProbabilityFrom(source) - spread; };
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) {
        GVec3<float> v;
        // Separate statements fix the order of the draws as x, y, z. As arguments of one
        // constructor call their order would be unspecified. The same holds for u and v below.
        v.x = offset();
        v.y = offset();
        v.z = offset();
        return v / Length(v);
    }
    const float ax = std::fabs(axis.x), ay = std::fabs(axis.y), az = std::fabs(axis.z);
    // Each branch keeps one component and swaps the other two, one of them negated. The companion
    // thus has the axis's length, and its dot product with the axis is the kept component squared:
    // (1, 2, 3) gives (1, -3, 2) and a dot product of 1.
    GVec3<float> companion;
    if (ax < ay && ax < az) {
        companion = GVec3<float>(axis.x, -axis.z, axis.y);
    } else if (az < ax && az < ay) {
        companion = GVec3<float>(-axis.y, axis.x, axis.z);
    } else {
        companion = GVec3<float>(-axis.z, axis.y, axis.x);
    }
    const GVec3<float> w = Cross(axis, companion);
    const float u = offset();
    const float v = offset();
    const GVec3<float> result = axis + companion * u + w * v;
    return result / Length(result);
}

// base - v + (2 v r) / 2147483647 with v = trunc(0.3 base) for -1, in 64
// bits so that neither the product nor the sum wraps.
int64_t VariationRule(numeric::CAdditiveRandom& source, int64_t base, int32_t variation) {
    int64_t v = variation;
    // -1 is a marker, not an amount. Base 100 gives v = 30 and results from 70 to 130; base 3
    // gives trunc(0.9) = 0 and so always 3.
    if (variation == -1) v = int64_t(0.3f * float(base));
    // A number is drawn even when v is 0, so the sequence does not depend on the variation. The
    // division truncates, so with a positive v only the largest draw reaches base + v.
    const int64_t q = (2 * v * int64_t(source.Next31())) / kRandMax;
    return base - v + q;
}

// Leaves both outputs untouched when the cell is no array, which TRandValueTReal::Load relies on
// because it passes its members directly. A missing element reads as 0.
bool LoadPair(const res::CResLock& lock, float& first, float& second) {
    if (lock.GetCell() == nullptr || !lock.GetCell()->IsPlainArray()) return false;
    first = ReadReal(lock[0u], 0.0f);
    second = ReadReal(lock[1u], 0.0f);
    return true;
}

}  // namespace

uint32_t RandomUnsigned(numeric::CAdditiveRandom& source, uint32_t a, uint32_t b) { return UnsignedFrom(source, a, b); }
uint32_t RandomUnsigned(numeric::CRandomStream& source, uint32_t a, uint32_t b) { return UnsignedFrom(source, a, b); }

float RandomProbability(numeric::CAdditiveRandom& source) { return ProbabilityFrom(source); }
float RandomProbability(numeric::CRandomStream& source) { return ProbabilityFrom(source); }

float RandomReal(numeric::CAdditiveRandom& source, float a, float b) { return a + (b - a) * RandomProbability(source); }
float RandomReal(numeric::CRandomStream& source, float a, float b) { return a + (b - a) * RandomProbability(source); }

uint32_t RandomTime(numeric::CAdditiveRandom& source, uint32_t base, int32_t variation) {
    const int64_t value = VariationRule(source, int64_t(base), variation);
    // Base 5 with variation 50 spans -45 to 55. The negative part becomes 0, where a plain cast
    // would wrap to a huge time.
    if (value < 0) return 0;
    if (value > int64_t(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(value);
}

GVec3<float> RandomHemisphereVector(numeric::CAdditiveRandom& source, const GVec3<float>& axis, float spread) {
    return HemisphereFrom(source, axis, spread);
}
GVec3<float> RandomHemisphereVector(numeric::CRandomStream& source, const GVec3<float>& axis, float spread) {
    return HemisphereFrom(source, axis, spread);
}

bool TRandValueInt32::Load(const res::CResLock& lock, int32_t defBase, int32_t defVariation, bool seconds) {
    // An absent entry counts as success. The defaults are taken as they are, already in ticks, so
    // a default variation of -1 keeps its special meaning.
    if (!lock.IsOk()) {
        mBase = defBase;
        mVariation = defVariation;
        return true;
    }
    float base = 0.0f, variation = 0.0f;
    if (!LoadPair(lock, base, variation)) return false;
    // Scaled before the conversion to int, so 0.5 seconds becomes 15 ticks instead of 0. A
    // variation of -1 in the resource becomes -30 here and no longer acts as the marker.
    if (seconds) {
        base *= float(TICKS_PER_SECOND);
        variation *= float(TICKS_PER_SECOND);
    }
    mBase = gui::SaturateToInt(base);
    mVariation = gui::SaturateToInt(variation);
    return true;
}

int32_t TRandValueInt32::GetRandValue(numeric::CAdditiveRandom& source) const {
    const int64_t value = VariationRule(source, mBase, mVariation);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

bool TRandValueTReal::Load(const res::CResLock& lock, float defBase, float defVariation) {
    if (!lock.IsOk()) {
        mBase = defBase;
        mVariation = defVariation;
        return true;
    }
    return LoadPair(lock, mBase, mVariation);
}

// -1 has no special meaning here, unlike in the integer version; a negative variation merely swaps
// the two ends.
float TRandValueTReal::GetRandValue(numeric::CAdditiveRandom& source) const {
    const float low = mBase - mVariation;
    const float high = mBase + mVariation;
    return low + (high - low) * RandomProbability(source);
}

bool PointInsideBox2D(const GVec2<int>& point, const GVec2<int>& min, const GVec2<int>& max) {
    return min.x <= point.x && point.x <= max.x && min.y <= point.y && point.y <= max.y;
}

bool OverlapPointVsBox(const GVec3<float>& point, const GMat3x4<float>& boxTransform,
                       const GVec3<float>& halfSize) {
    const GVec3<float> d = point - boxTransform.GetTranslation();
    for (unsigned axis = 0; axis < 3; ++axis) {
        // Projects the offset onto column axis of the matrix, which undoes the rotation without an
        // inverse. This holds only for unit, perpendicular columns, so the transform must carry no
        // scale.
        const float local = d.x * boxTransform(0, axis) + d.y * boxTransform(1, axis) + d.z * boxTransform(2, axis);
        // Written as a negated <= so that a NaN coordinate counts as outside.
        if (!(std::fabs(local) <= halfSize[axis])) return false;
    }
    return true;
}

// Solves a t^2 + 2 b t + c = 0 for the points where the ray meets the sphere. direction need not
// be a unit vector; maxT counts in multiples of it.
bool CollisionRayVsSphere(const GVec3<float>& origin, const GVec3<float>& direction, float maxT,
                          const GVec3<float>& centre, float squaredRadius) {
    const GVec3<float> d = origin - centre;
    const float b = Dot(d, direction);
    const float a = Dot(direction, direction);
    const float c = Dot(d, d) - squaredRadius;
    const float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / a;
    // t0 is the entry point. A zero direction makes it 0 / 0, and the negated test turns that NaN
    // into a miss.
    if (!(t0 <= maxT)) return false;
    const float t1 = (root - b) / a;
    // The exit must not lie behind the origin. From inside the sphere t0 is negative and t1
    // positive, which counts as a hit.
    return t1 >= 0.0f;
}

void GetAABoundingBox(GVec3<float>& min, GVec3<float>& max, const GPosQuat<float>& pose,
                      const GVec3<float>& halfExtents) {
    const float x = pose.mQuat.x, y = pose.mQuat.y, z = pose.mQuat.z, w = pose.mQuat.w;
    // The rotation matrix of the quaternion, which has to be of unit length for these formulas to
    // hold.
    const float m[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w)},
        {2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w)},
        {2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)},
    };
    // The three bits of corner pick the sign of x, y and z. Corner 0 starts min and max, whatever
    // the caller had in them.
    for (int corner = 0; corner < 8; ++corner) {
        const GVec3<float> c((corner & 1) ? halfExtents.x : -halfExtents.x,
                             (corner & 2) ? halfExtents.y : -halfExtents.y,
                             (corner & 4) ? halfExtents.z : -halfExtents.z);
        for (unsigned row = 0; row < 3; ++row) {
            const float value = m[row][0] * c.x + m[row][1] * c.y + m[row][2] * c.z;
            if (corner == 0 || value < min[row]) min[row] = value;
            if (corner == 0 || value > max[row]) max[row] = value;
        }
    }
    min += pose.mPos;
    max += pose.mPos;
}

void SetContributionScaleFactor(const gfxScnFrame& frame, float factor) {
    if (frame.IsEmpty()) return;
    gfxScnObj object = frame.AsObj();
    if (!object.IsEmpty()) object.SetContributionScaleFactor(factor);
    // Goes on below a frame that has no object of its own, since objects may hang further down.
    // The siblings of the frame first passed in are not touched.
    for (gfxScnFrame child = frame.GetFirstChild(); !child.IsEmpty(); child = child.GetNextSibling()) {
        SetContributionScaleFactor(child, factor);
    }
}

void SetObjAmbientColor(const gfxScnObj& object, const gal::TColor& colour) {
    if (object.IsEmpty()) return;
    const CPropDef colourDef = PropDefOf<gal::TColor>(sUtilColor);
    for (int visualIndex = 0; visualIndex < object.GetNumVisuals(); ++visualIndex) {
        const gfxVisual visual = object.GetVisual(visualIndex);
        for (int materialIndex = 0; materialIndex < visual.GetNumMaterials(); ++materialIndex) {
            gfxMaterial material = visual.GetMaterial(materialIndex);
            // A negative row means that the material has no such property, and it is left as it
            // is.
            const int32_t row = material.Find(colourDef);
            if (row >= 0) material.SetColor(row, colour);
        }
    }
    // Goes on to the objects below this one, which come back here through
    // SetHierarchyAmbientColor.
    SetHierarchyAmbientColor(object.GetFrame(), colour);
}

// Colours only what lies below the frame, not an object on the frame itself.
void SetHierarchyAmbientColor(const gfxScnFrame& frame, const gal::TColor& colour) {
    if (frame.IsEmpty()) return;
    for (gfxScnFrame child = frame.GetFirstChild(); !child.IsEmpty(); child = child.GetNextSibling()) {
        const gfxScnObj object = child.AsObj();
        if (!object.IsEmpty()) {
            // This call already descends below the child, so recursing here as well would visit
            // that subtree twice.
            SetObjAmbientColor(object, colour);
        } else {
            SetHierarchyAmbientColor(child, colour);
        }
    }
}

void AddNetMsgLogFilter(const krt::HashString<krt::CHStrMgrNS>& messageName) {
    krt::NetLogAddMsgIdFilter(messageName);
}

}  // namespace GR4
}  // namespace vdl

// Records shared by every collision test: contact manifolds and points, the
// per-pair cache, ray and projection results, and the collision tolerances.
// Transforms are 3 x 4 (rotation columns are the local axes in the world,
// column 3 the translation).
#pragma once

#include <cstdint>
#include <cstring>

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
namespace col {

using TVec3 = GVec3<float>;
using TMat34 = GMat3x4<float>;

// Lengths treated as equal or zero.
extern float sEpsilonLength;
// Squared lengths treated as equal (0.01 squared).
extern float sEpsilonLengthSq;
// Dot products treated as zero.
extern float sEpsilonDirection;

// One point of a manifold: mPosB = mPosA + mDepth * mNormal unless a test says
// otherwise.
struct TContactPoint {
    TVec3 mPosA;
    TVec3 mPosB;
    TVec3 mNormal;
    float mDepth;
};

// The answer of a contact test: normal from B towards A, positive depth for
// interpenetration, at most kMaxPoints points. Callers clear mNumPoints first.
struct TContactManifold {
    static constexpr uint32_t kMaxPoints = 10;
    TVec3 mNormal;
    float mDepth = 0.0f;
    uint32_t mNumPoints = 0;
    TContactPoint mPoints[kMaxPoints];

    // Appends a point while there is room.
    void AddPoint(const TVec3& onA, const TVec3& onB, const TVec3& normal, float depth) {
        if (mNumPoints < kMaxPoints) mPoints[mNumPoints++] = TContactPoint{onA, onB, normal, depth};
    }
    // Appends the other manifold's points while there is room.
    void Append(const TContactManifold& other) {
        for (uint32_t i = 0; i < other.mNumPoints; ++i) {
            const TContactPoint& p = other.mPoints[i];
            AddPoint(p.mPosA, p.mPosB, p.mNormal, p.mDepth);
        }
    }
    // The same contact seen from the other solid: normals negated, the two
    // positions of each point exchanged, depths kept.
    void Mirror() {
        mNormal = -mNormal;
        for (uint32_t i = 0; i < mNumPoints; ++i) {
            const TVec3 a = mPoints[i].mPosA;
            mPoints[i].mPosA = mPoints[i].mPosB;
            mPoints[i].mPosB = a;
            mPoints[i].mNormal = -mPoints[i].mNormal;
        }
    }
    // Header from the points: normalised mean normal, mean depth. False (and
    // the header untouched) without points.
    bool AverageHeader() {
        if (mNumPoints == 0) return false;
        TVec3 sum;
        float depth = 0.0f;
        for (uint32_t i = 0; i < mNumPoints; ++i) {
            sum += mPoints[i].mNormal;
            depth += mPoints[i].mDepth;
        }
        mNormal = Normalize(sum * (1.0f / float(mNumPoints)));
        mDepth = depth / float(mNumPoints);
        return true;
    }
};

// Memory one colliding pair keeps across steps. mFlags 1: a plane; 2: a pair
// of features (-1 for none).
struct TPairCache {
    int32_t mFlags = 0;
    TVec3 mPlaneNormal;
    float mPlaneOffset = 0.0f;
    int32_t mFeatureA = -1;
    int32_t mFeatureB = -1;
};

// Result of successive ray tests: 0 hits on entry means nothing recorded.
struct TRayCollisionData {
    int32_t mNumHits = 0;
    float mParam = 0.0f;
    TVec3 mNormal;
};

// Sum of the pushes that moved one sphere out of shapes.
struct TProjectionData {
    int32_t mCount = 0;
    TVec3 mDisplacement;
};

enum ETriangleFeature : int32_t {
    eFace = 0,
    eVertexA = 1,
    eVertexB = 2,
    eVertexC = 3,
    eEdgeAB = 4,
    eEdgeBC = 5,
    eEdgeCA = 6,
};

inline TVec3 Column(const TMat34& m, unsigned k) { return TVec3(m.m[k], m.m[4 + k], m.m[8 + k]); }
// R^T v: a world direction in the transform's local frame.
inline TVec3 InvRotate(const TMat34& m, const TVec3& v) {
    return TVec3(m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
                 m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z);
}
inline TVec3 InvTransform(const TMat34& m, const TVec3& p) { return InvRotate(m, p - m.GetTranslation()); }

// 1/sqrt(x) by the integer guess 0x5f3759df and two Newton steps; the bits
// are read with memcpy.
inline float FastInvSqrt(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5f3759df - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl

// Records of the world's ground and boundary queries (phyUniverse::QueryGround,
// QueryBoundary). Main thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
class TShapeGroundTriMesh;
}

// Filled by QueryGround. The caller keeps one per moving object and passes it
// back: shape and face are the start face of the next query.
struct phyQueryGroundReport {
    enum EFlags : int { eMaterial = 1, eColor = 2 };
    GVec3<float> point;
    GVec3<float> normal;
    int flags = 0;
    int material = 0;
    GVec3<float> color;
    // Null when the last query found nothing.
    const phy::TShapeGroundTriMesh* shape = nullptr;
    uint32_t face = 0;
};

// Intersection reports (phyIntersectionReport::mDetail): the two objects overlap.
struct phyOverlapReport {};

// One contact point.
struct phyContactReport {
    GVec3<float> mPointA;
    GVec3<float> mPointB;
    GVec3<float> mNormal;
    float mDepth = 0.0f;
};

// A solid against a particle system; no query produces these yet.
struct phyOverlapSolid2CPSReport {
    int32_t mParticle = -1;
};
struct phyContactSolid2CPSReport {
    int32_t mParticle = -1;
    phyContactReport mContact;
};

// Filled by QueryBoundary (where a circle crosses from walkable ground into
// edges without walkable neighbours) and by intersection queries (a contact
// manifold's points, at most 10).
struct phyMultiPointContactReport {
    static constexpr int kMaxContacts = 10;
    int count = 0;
    GVec3<float> points[kMaxContacts][2];
    // Unit in-plane normals of the crossed edges, pointing into their faces.
    GVec3<float> normals[kMaxContacts];
    float depths[kMaxContacts] = {};
    GVec3<float> normal;
    float depth = 0.0f;
};

}  // namespace vdl

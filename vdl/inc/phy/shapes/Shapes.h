// Collision shapes: a fixed geometry in its own frame, placed by the
// shape-to-world transform every operation receives. Sphere, capsule (axis
// local Y), box, plane (normal local Z, n.x + D = 0) and the two triangle-mesh
// shapes over a shared mesh descriptor (the ground mesh is always at the
// identity: its vertices are world coordinates). Pair tests live in the
// shape-pair table (PairDispatch.h).
#pragma once

#include <cstdint>

#include "phy/col/ColTypes.h"
#include "numeric/GVec4.h"
#include "phy/col/SimpleBV.h"

namespace vdl {
namespace krt {
namespace dbg {
class IGuiDebugObj;
}  // namespace dbg
}  // namespace krt
namespace phy {

class CTriMesh_Descriptor;
class TShapeGroundTriMesh;

// Row-major 3 x 3 matrix.
struct TMat33 {
    float m[9];
    static TMat33 Diagonal(float x, float y, float z) { return TMat33{{x, 0, 0, 0, y, 0, 0, 0, z}}; }
};

class IShape {
public:
    enum EType : int32_t {
        eSphere = 0,
        eCapsule = 1,
        eBox = 2,
        eCylinder = 3,
        eConvexTriMesh = 4,
        ePlane = 5,
        eGroundTriMesh = 6,
    };
    static constexpr int kNumTypes = 7;

    virtual ~IShape() = default;
    virtual EType GetType() const = 0;
    // Writes the whole of `out` and reads nothing of it (a geom's volume is
    // computed in place).
    virtual void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const = 0;
    virtual void ComputeBoundingSphere(const col::TMat34& s2w, col::TVec3& centre, float& radius) const;
    virtual float ComputeVolume() const { return 0.0f; }
    virtual col::TVec3 ComputeLocalCoM() const { return col::TVec3(); }
    virtual TMat33 ComputeLocalInertia(float) const { return TMat33::Diagonal(1.0f, 1.0f, 1.0f); }
    // Record i belongs to sphere i; with one radius it serves every sphere.
    virtual bool ProjectSphereSet(const col::TMat34& s2w, unsigned count, const col::TVec3* centres,
                                  unsigned numRadii, const float* radii, col::TProjectionData* out) const;
    virtual bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                         col::TRayCollisionData& data) const = 0;
    // Against a ground mesh, restricted to `faces` when given; contact when a
    // manifold is given, overlap otherwise.
    virtual bool TestVsTriMesh(const col::TMat34& s2w, const TShapeGroundTriMesh* mesh, const col::TMat34& meshS2W,
                               const uint16_t* faces, unsigned count, col::TPairCache* ignored,
                               col::TContactManifold* manifold, col::TPairCache* cache) const;
    virtual void SetDirty() = 0;
    // Draws the shape placed by s2w. Flag bit 0 routes `colour` to the
    // drawing call's line colour, bit 1 to its fill colour; an unrouted
    // colour is (0, 0, 0, 0). The mesh shapes read further bits.
    virtual void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                           const GVec4<float>& colour) const;

    float mBoundingRadius = 0.0f;
    float mInnerRadius = 0.0f;
};

class TShapeSphere : public IShape {
public:
    EType GetType() const override { return eSphere; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    float ComputeVolume() const override;
    TMat33 ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const col::TMat34& s2w, unsigned count, const col::TVec3* centres, unsigned numRadii,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    bool TestVsTriMesh(const col::TMat34& s2w, const TShapeGroundTriMesh* mesh, const col::TMat34& meshS2W,
                       const uint16_t* faces, unsigned count, col::TPairCache* ignored,
                       col::TContactManifold* manifold, col::TPairCache* cache) const override;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    float mRadius = 0.0f;
    float mRadiusSq = 0.0f;
};

class TShapeCapsule : public IShape {
public:
    EType GetType() const override { return eCapsule; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    float ComputeVolume() const override;
    TMat33 ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const col::TMat34& s2w, unsigned count, const col::TVec3* centres, unsigned numRadii,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    bool TestVsTriMesh(const col::TMat34& s2w, const TShapeGroundTriMesh* mesh, const col::TMat34& meshS2W,
                       const uint16_t* faces, unsigned count, col::TPairCache* ignored,
                       col::TContactManifold* manifold, col::TPairCache* cache) const override;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    float mRadius = 0.0f;
    float mRadiusSq = 0.0f;
    float mHeight = 0.0f;  // between the end-sphere centres
};

class TShapeBox : public IShape {
public:
    EType GetType() const override { return eBox; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    float ComputeVolume() const override;
    TMat33 ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const col::TMat34& s2w, unsigned count, const col::TVec3* centres, unsigned numRadii,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    bool TestVsTriMesh(const col::TMat34& s2w, const TShapeGroundTriMesh* mesh, const col::TMat34& meshS2W,
                       const uint16_t* faces, unsigned count, col::TPairCache* ignored,
                       col::TContactManifold* manifold, col::TPairCache* cache) const override;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;
    // Corners (+,+,+), (+,+,-), (+,-,+), (+,-,-), (-,+,+), (-,+,-), (-,-,+), (-,-,-).
    void ComputeVertices(const col::TMat34& s2w, col::TVec3* out) const;

    col::TVec3 mHalfSizes;
};

// A class for the pair table's cylinder column only: every test with it is false.
class TShapeCylinder;

class TShapePlane : public IShape {
public:
    EType GetType() const override { return ePlane; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    bool ProjectSphereSet(const col::TMat34& s2w, unsigned count, const col::TVec3* centres, unsigned numRadii,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    float mOffset = 0.0f;
    bool mHalfSpace = false;
};

class TShapeConvexTriMesh : public IShape {
public:
    EType GetType() const override { return eConvexTriMesh; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    float ComputeVolume() const override;
    col::TVec3 ComputeLocalCoM() const override;
    TMat33 ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const col::TMat34&, unsigned, const col::TVec3*, unsigned, const float*,
                          col::TProjectionData*) const override {
        return false;
    }
    // Overwrites the record: a miss clears it, a hit sets one hit.
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    const CTriMesh_Descriptor* mMesh = nullptr;
};

class TShapeGroundTriMesh : public IShape {
public:
    EType GetType() const override { return eGroundTriMesh; }
    void ComputeAABB(const col::TMat34& s2w, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const col::TMat34& s2w, col::TVec3& centre, float& radius) const override;
    bool ProjectSphereSet(const col::TMat34&, unsigned, const col::TVec3*, unsigned, const float*,
                          col::TProjectionData*) const override {
        return false;
    }
    bool TestRay(const col::TMat34& s2w, const col::TVec3& origin, const col::TVec3& dir, float maxParam,
                 col::TRayCollisionData& data) const override;
    // `face` (in and out) is tested before the tree walk; nothing is written on a miss.
    bool TestRayWithCache(const col::TVec3& origin, const col::TVec3& dir, float maxParam, float& param,
                          col::TVec3& point, col::TVec3& normal, unsigned& face) const;
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    const CTriMesh_Descriptor* mMesh = nullptr;
};

}  // namespace phy
}  // namespace vdl

// Yes-or-no overlap tests of primitives and convex meshes. Whether touching
// counts differs per test (documented beside each). Conventions as in
// TestContact.h; a triangle comes with its plane n.x + d = 0.
#pragma once

#include <cstdint>

#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {
// Declared in phy, outside col: moved into col it would name a different type. Declaring it is
// enough here because the tests take it only by reference; code that reads a mesh needs the full
// definition.
class CTriMesh_Descriptor;
namespace col {

// Strict: squared distance to the core < rr.
bool OverlapPointVsCapsule(const TVec3& p, const TVec3& c, const TVec3& a, float rr, float len);
// Geometrically this is the point test with both radii added: rs = 0.5 and rc = 1.5 correspond to
// rr = 4 there. Radii are passed plain here, not squared as rr is.
bool OverlapSphereVsCapsule(const TVec3& c, float rs, const TVec3& cc, const TVec3& a, float rc, float len);
bool OverlapCapsuleVsCapsule(const TVec3& c1, const TVec3& a1, float r1, float l1, const TVec3& c2, const TVec3& a2,
                             float r2, float l2);
// The plane is a surface without thickness, so a capsule wholly on either side of it misses.
bool OverlapCapsuleVsPlane(const TVec3& c, const TVec3& a, float r, float len, const TVec3& n, float d);
// Unlike the plane test, a capsule wholly within the solid side overlaps too, however far it is
// from the surface.
bool OverlapCapsuleVsHalfspace(const TVec3& c, const TVec3& a, float r, float len, const TVec3& n, float d);
// A core that meets the box overlaps at any radius.
bool OverlapCapsuleVsBox(const TVec3& c, const TVec3& a, float r, float len, const TMat34& box, const TVec3& h,
                         TPairCache* cache);
// The caller must keep n and d consistent with the corners: a triangle lying at z = 2 with n = (0,
// 0, 1) needs d = -2.
bool OverlapCapsuleVsTriangle(const TVec3& c, const TVec3& a, float r, float len, const TVec3& v0, const TVec3& v1,
                              const TVec3& v2, const TVec3& n, float d);
bool OverlapSphereVsAABB(const TVec3& c, float r, const TVec3& bc, const TVec3& h);
bool OverlapSphereVsBox(const TVec3& c, float r, const TMat34& box, const TVec3& h);
bool OverlapSphereVsTriangle(const TVec3& c, float r, const TVec3& v0, const TVec3& v1, const TVec3& v2,
                             const TVec3& n, float d);
bool OverlapBoxVsPlane(const TMat34& box, const TVec3& h, const TVec3& n, float d);
bool OverlapBoxVsHalfspace(const TMat34& box, const TVec3& h, const TVec3& n, float d);
// Corners share the space that the box transform maps into, unlike OverlapTriangleVsCenteredAABB,
// which expects them already in box axes.
bool OverlapBoxVsTriangle(const TMat34& box, const TVec3& h, const TVec3& v0, const TVec3& v1, const TVec3& v2,
                          const TVec3& n, float d);
bool OverlapBoxVsBox(const TMat34& a, const TVec3& ha, const TMat34& b, const TVec3& hb, TPairCache* cache);
// Vertices relative to the box centre, in box axes; no plane test.
bool OverlapTriangleVsCenteredAABB(const TVec3* v, const TVec3& h);
bool OverlapPointVsBox(const TVec3& p, const TMat34& box, const TVec3& h);
// Boxes are given by centre and half extents, not by min and max: along one axis, centres 0 and 3
// with half extents 1 and 1 leave a gap of 1.
bool OverlapAABBVsAABB(const TVec3& c1, const TVec3& h1, const TVec3& c2, const TVec3& h2);
struct TVec2 {
    float x;
    float y;
};
// The pointer carries no length, so the compiler cannot catch an array that is too short.
bool OverlapPointVsRectangle(const TVec2& p, const TVec2* corners);

// Convex meshes, placed by their transforms.
bool OverlapConvexTriMeshVsHalfspace(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d);
// Since the mesh is convex, its extremes along n are at vertices, so they alone decide whether it
// reaches both sides.
bool OverlapConvexTriMeshVsPlane(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d);
bool OverlapPointVsConvexTriMesh(const TVec3& p, const TMat34& pose, const CTriMesh_Descriptor& mesh);
// An end inside the mesh overlaps.
bool OverlapSegmentVsConvexTriMesh(const TVec3& p0, const TVec3& p1, const TMat34& pose,
                                   const CTriMesh_Descriptor& mesh);
bool OverlapCapsuleVsConvexTriMesh(const TVec3& c, const TVec3& a, float r, float len, const TMat34& pose,
                                   const CTriMesh_Descriptor& mesh, TPairCache* cache);
bool OverlapSphereVsConvexTriMesh(const TVec3& c, float r, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                                  TPairCache* cache);
bool OverlapConvexTriMeshVsTriangle(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& v0,
                                    const TVec3& v1, const TVec3& v2, const TVec3& n, float d);
// Only the first mesh has to be convex. Both share one type, so swapped arguments still compile.
bool OverlapConvexTriMeshVsTriMesh(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TMat34& groundPose,
                                   const CTriMesh_Descriptor& ground);
bool OverlapBoxVsConvexTriMesh(const TMat34& box, const TVec3& h, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                               TPairCache* cache);
bool OverlapConvexTriMeshVsConvexTriMesh(const TMat34& poseA, const CTriMesh_Descriptor& meshA, const TMat34& poseB,
                                         const CTriMesh_Descriptor& meshB, TPairCache* cache);

}  // namespace col
}  // namespace phy
}  // namespace vdl

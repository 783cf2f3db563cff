// Contact tests: each fills a manifold (normal from B towards A, positive
// depth for interpenetration, at most 10 points) and answers whether the two
// solids touch. A is the solid named first. Planes are n.x + D = 0 with the
// half-space solid where n.x + D < 0. Capsules are a centre, a unit axis, a
// radius and the distance between the end-sphere centres. Boxes are a
// transform and half sizes. Meshes are read from their descriptors; "global"
// sub-mesh tests take the triangles in the mesh's own coordinates.
#pragma once

#include <cstdint>

#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {
class CTriMesh_Descriptor;
namespace col {

// Primitive pairs.
bool ContactSphereVsHalfspace(const TVec3& c, float r, const TVec3& n, float d, TContactManifold& m);
bool ContactSphereVsPlane(const TVec3& c, float r, const TVec3& n, float d, TContactManifold& m);
bool ContactCapsuleVsHalfspace(const TVec3& c, const TVec3& a, float r, float h, const TVec3& n, float d,
                               TContactManifold& m);
bool ContactCapsuleVsPlane(const TVec3& c, const TVec3& a, float r, float h, const TVec3& n, float d,
                           TContactManifold& m);
bool ContactBoxVsHalfspace(const TMat34& box, const TVec3& e, const TVec3& n, float d, TContactManifold& m);
bool ContactBoxVsPlane(const TMat34& box, const TVec3& e, const TVec3& n, float d, TContactManifold& m);
// Coincident centres and crossing cores have no direction of their own: they
// are separated along a fallback normal with the full depth, so that bodies
// created at one point still part.
bool ContactSphereVsSphere(const TVec3& ca, float ra, const TVec3& cb, float rb, TContactManifold& m);
bool ContactSphereVsCapsule(const TVec3& c, float r, const TVec3& cc, const TVec3& a, float rc, float h,
                            TContactManifold& m);
bool ContactCapsuleVsCapsule(const TVec3& ca, const TVec3& aa, float ra, float ha, const TVec3& cb, const TVec3& ab,
                             float rb, float hb, TContactManifold& m);

// Boxes.
struct TBoxVoronoiRegion {
    int32_t mKind;  // 0 face, 1 edge, 2 vertex, 3 inside
    TVec3 mDir;
    TVec3 mEdgeDir;
};
extern TBoxVoronoiRegion SBoxVR[27];
void InitBoxVoronoiRegionsTable();
// Builds the library's static tables; run once at start-up.
void InitStaticStuff();
bool ContactSphereVsBox(const TVec3& c, float r, const TMat34& box, const TVec3& e, TContactManifold& m,
                        TPairCache* cache);
bool ContactCapsuleVsBox(const TVec3& c, const TVec3& a, float r, float h, const TMat34& box, const TVec3& e,
                         TContactManifold& m, TPairCache* cache);
bool ContactBoxVsBox(const TMat34& boxA, const TVec3& ea, const TMat34& boxB, const TVec3& eb, TContactManifold& m,
                     TPairCache* cache);
// Points of the reference box F's face against box G; `n` points from G to F.
// Keeps the deepest kMaxPoints when more survive. Leaves mDepth to the caller.
void ContactBoxFaceVsBox(const TMat34& f, const TVec3& fe, const TMat34& g, const TVec3& ge, const TVec3& n, int axis,
                         TContactManifold& m);
unsigned ClipRectangle3DVsCenteredAABB(const TVec3* corners, const TVec3& h, TVec3* out);
// The same with corner c at (xs[c], ys[c], zs[c]): the same points in the same order.
unsigned ClipRectangle3DVsCenteredAABB(const float* xs, const float* ys, const float* zs, const TVec3& h, TVec3* out);
unsigned OverlapRectangleVerticesVsCenteredAABB(const TVec3* corners, const TVec3& h, TVec3* out);

// Primitives against listed faces of a mesh.
void ComputeBoxVertices(const TMat34& box, const TVec3& h, TVec3* out);
bool ContactSphereVsGlobalSubMesh(const TVec3& c, float r, const CTriMesh_Descriptor& mesh, const TVec3& up,
                                  const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache);
bool ContactCapsuleVsGlobalSubMesh(const TVec3& c, const TVec3& a, float r, float h, const CTriMesh_Descriptor& mesh,
                                   const TVec3& up, const uint16_t* faces, unsigned count, TContactManifold& m,
                                   TPairCache* cache);
bool ContactBoxVsGlobalSubMesh(const TMat34& box, const TVec3& e, const CTriMesh_Descriptor& mesh, const TVec3& up,
                               const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache);

// Convex meshes.
bool ContactSphereVsConvexTriMesh(const TVec3& c, float r, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                                  TContactManifold& m, TPairCache* cache);
bool ContactCapsuleVsConvexTriMesh(const TVec3& c, const TVec3& a, float r, float h, const TMat34& pose,
                                   const CTriMesh_Descriptor& mesh, TContactManifold& m, TPairCache* cache);
bool ContactBoxVsConvexTriMesh(const TMat34& box, const TVec3& e, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                               TContactManifold& m, TPairCache* cache);
bool ContactConvexTriMeshVsGlobalSubMesh(const TMat34& pose, const CTriMesh_Descriptor& mesh,
                                         const CTriMesh_Descriptor& ground, const TVec3& up, const uint16_t* faces,
                                         unsigned count, TContactManifold& m, TPairCache* cache);
bool ContactConvexTriMeshVsHalfspace(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d,
                                     TContactManifold& m, TPairCache* cache);
bool ContactConvexTriMeshVsPlane(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d,
                                 TContactManifold& m, TPairCache* cache);
bool ContactConvexTriMeshVsConvexTriMesh(const TMat34& poseA, const CTriMesh_Descriptor& meshA, const TMat34& poseB,
                                         const CTriMesh_Descriptor& meshB, TContactManifold& m, TPairCache* cache);
// In the manifold A is the incident mesh and B the reference mesh.
void ContactFaceVsCTM(const TMat34& refPose, const CTriMesh_Descriptor& ref, unsigned refFace, const TMat34& incPose,
                      const CTriMesh_Descriptor& inc, const TMat34& refToInc, const TMat34& incToRef,
                      TContactManifold& m);
// Whether the local centre lies inside; `face` and `depth` as the search finds them.
bool ComputeMinDepthFaceLocalSphereVsConvexTriMesh(const TVec3& c, float r, const CTriMesh_Descriptor& mesh,
                                                   unsigned& face, float& depth);
// Parameter interval of the ray inside n.x + d <= 0; empty is (0, -1).
void ClipRayVsHalfspace(const TVec3& o, const TVec3& u, float tmax, const TVec3& n, float d, float& tStart,
                        float& tEnd);
unsigned ClipTriangleAgainstTriangleInfiniteNegativePrism(const TVec3* a, const TVec3* b, const TVec3& n, float d,
                                                          TVec3* out);

// A^-1 B for a rigid A: maps B's frame into A's frame.
void Mul_InvMat3x4_Mat3x4(TMat34& out, const TMat34& a, const TMat34& b, bool unused = false);

}  // namespace col
}  // namespace phy
}  // namespace vdl

// Arbitrary bytes as a collision mesh, loaded as a mesh resource and used as
// ground and as convex shape: rays with and without a face hint, sphere,
// capsule and box contacts and overlaps, and a ray walk. Every loop in the
// library under test must end, and no access may leave the mesh's arrays.
//
// Input: u8 flags (bit 0 convex data, bit 1 closed), u8 vertices, u8 faces,
// the vertices as three little-endian floats each, three u8 corner indices per
// face, then up to 24 floats of query parameters (defaults when short).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/PhyMeshFixture.h"
#include "krt/strings/CHStrMgr.h"
#include "numeric/TQuaternion.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/helpers/CQueryRayCastOnTriMeshResults.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "phy/shapes/PairDispatch.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using Vec = vdl::GVec3<float>;
using vdl::phy::col::TMat34;

struct Input {
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    uint32_t U8() { return mPos < mSize ? mData[mPos++] : 0u; }
    float F(float fallback) {
        if (mPos + 4 > mSize) return fallback;
        float v;
        std::memcpy(&v, mData + mPos, 4);
        mPos += 4;
        return v;
    }
};

TMat34 PoseFrom(Input& in, float x, float y, float z) {
    const vdl::numeric::TQuaternion<float> q(in.F(0.1f), in.F(0.2f), in.F(0.0f), in.F(1.0f));
    return q.Normalized().ToMat3x4(Vec(in.F(x), in.F(y), in.F(z)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Input in{data, size};
    const uint32_t flags = in.U8();
    const uint32_t numVertices = in.U8(), numFaces = in.U8();
    phytest::MeshSpec soup;
    for (uint32_t v = 0; v < numVertices; ++v) soup.pos.push_back(Vec(in.F(0), in.F(0), in.F(0)));
    for (uint32_t f = 0; f < numFaces; ++f) {
        soup.tris.push_back(phytest::Tri{uint16_t(in.U8()), uint16_t(in.U8()), uint16_t(in.U8())});
    }
    soup.convex = (flags & 1) != 0;
    soup.closed = (flags & 2) != 0;
    soup.outer = in.F(2.0f);
    soup.inner = in.F(0.5f);
    soup.volume = in.F(1.0f);
    vdl::res::CUnmanagedRes bin;
    if (!phytest::BuildResource(soup, bin)) return 0;
    vdl::phy::CTriMesh_Descriptor mesh;
    if (!mesh.Init(vdl::res::CResLock(&bin)(phytest::TStr("phyMesh_Descriptor")))) return 0;

    vdl::phy::TShapeGroundTriMesh ground;
    ground.mMesh = &mesh;
    ground.SetDirty();
    vdl::phy::TShapeConvexTriMesh convex;
    convex.mMesh = &mesh;
    convex.SetDirty();
    vdl::phy::TShapeSphere sphere;
    sphere.mRadius = std::fabs(in.F(0.5f));
    vdl::phy::TShapeCapsule capsule;
    capsule.mRadius = std::fabs(in.F(0.3f));
    capsule.mHeight = std::fabs(in.F(1.0f));
    vdl::phy::TShapeBox box;
    box.mHalfSizes = Vec(std::fabs(in.F(0.5f)), 0.4f, 0.3f);
    vdl::phy::TShapePlane plane;
    plane.mHalfSpace = true;
    const vdl::phy::IShape* primitives[] = {&sphere, &capsule, &box, &convex, &plane};
    for (const vdl::phy::IShape* p : primitives) const_cast<vdl::phy::IShape*>(p)->SetDirty();

    const TMat34 at = PoseFrom(in, 0.5f, 0.5f, 0.2f);
    const TMat34 identity = TMat34::Identity();
    const Vec origin(in.F(0.3f), in.F(0.3f), in.F(5.0f)), dir(in.F(0.1f), in.F(0.0f), in.F(-1.0f));

    vdl::phy::col::TRayCollisionData ray;
    ground.TestRay(identity, origin, dir, 20.0f, ray);
    convex.TestRay(at, origin, dir, 20.0f, ray);
    float param;
    Vec point, normal;
    unsigned face = in.U8();
    ground.TestRayWithCache(origin, dir, 20.0f, param, point, normal, face);
    ground.TestRayWithCache(origin, dir, 20.0f, param, point, normal, face);

    // Convex against convex costs edges x edges x vertices: props are small,
    // so the harness keeps that pair to meshes of at most 48 faces.
    const bool smallConvex = mesh.mNumFaces <= 48;
    for (const vdl::phy::IShape* p : primitives) {
        if (p == &convex && !smallConvex) continue;
        vdl::phy::col::TContactManifold m;
        vdl::phy::col::TPairCache cache;
        vdl::phy::SPairwiseTestDispatcher::Contact(p, at, &ground, identity, m, &cache);
        if (m.mNumPoints > vdl::phy::col::TContactManifold::kMaxPoints) __builtin_trap();
        vdl::phy::SPairwiseTestDispatcher::Overlap(p, at, &ground, identity, &cache);
        m.mNumPoints = 0;
        vdl::phy::SPairwiseTestDispatcher::Contact(p, at, &convex, identity, m, &cache);
        if (m.mNumPoints > vdl::phy::col::TContactManifold::kMaxPoints) __builtin_trap();
        vdl::phy::SPairwiseTestDispatcher::Overlap(p, at, &convex, identity, &cache);
    }
    vdl::phy::col::OverlapSegmentVsConvexTriMesh(origin, origin + dir, at, mesh);

    vdl::phyQueryRayCastOnTriMeshResults walk;
    walk.Get()->Init(&mesh, int(flags & 6), origin, Normalize(Vec(dir.x, dir.y, 0.0f)), std::fabs(in.F(3.0f)), nullptr);
    walk.SetReflectionCoeff(in.F(0.5f));
    vdl::phyRayOnTriMeshHitReport report;
    if (walk.First(report)) {
        for (int i = 0; i < 64 && (i % 2 ? walk.Reflect(report) : walk.Next(report)); ++i) {
        }
    }
    return 0;
}

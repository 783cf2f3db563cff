/*
 * Loads physics resources by file id and builds procedural ones: ropes, cloth sheets, soft balls
 * and random meshes. A builder fills an editable particle system or mesh, compiles it into a
 * temporary tree and has Publish turn that tree into a binary resource. Particle builders follow a
 * fixed order: particles, then constraints between Begin and End calls, then the intensity of each
 * constraint set. Sets are addressed by creation order, so the helpers that add constraints and
 * the code that assigns intensities have to agree on it.
 */
#include "phy/phyResources.h"

#include <algorithm>
#include <cmath>

#include "phy/phyAPI.h"
#include "phy/res/CEditableCPSD.h"
#include "phy/res/CEditableTriMesh.h"
#include "res/CEditResFactory.h"
#include "res/CQNTFactory.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace vdl {

// Last serial handed out; Publish increments before use, so the first resource gets 1.
uint32_t sUniqueResourceId = 0;

namespace {

using TBuilderVec = GVec3<float>;
using TBuilderStr = krt::HashString<krt::CHStrMgrNS>;
using TPublished = res::IResFactory::FacRes<res::CEditResFactory, res::CBinRes>;

// The template argument makes this a request for a binary resource from the manager given to
// phyAPI::Init, so the library has to be initialized first.
res::CResRef LoadBinary(const resFileId& id) {
    const res::CResIdQNT<res::CBinRes> resId(id, phyAPI::GetResManager());
    return resId.Load();
}

// Binarizes `tree` into a new resource of the library's resource manager.
// The tree dies with the caller, so every descriptor that names it (the
// resource's own key and its cache entry) forgets it once binarized: a later
// reload or save through the descriptor then fails instead of reading freed
// memory.
res::CResRef Publish(const res::EditRes& tree) {
    // Trees are locals and may reuse the same stack address, so the serial is what keeps one
    // published resource's key distinct from the next.
    const uint32_t serial = ++sUniqueResourceId;
    const res::CResIdEditRes<res::CBinRes> resId(tree, serial, phyAPI::GetResManager());
    res::CResRef ref = resId.Load();
    if (resId.mFactory != nullptr) {
        for (auto& entry : resId.mFactory->mCache) {
            // Serial and tree address both have to match, which leaves the entries of other
            // resources alone.
            if (entry.first.second.mId != serial || entry.first.second.mTree != &tree) continue;
            entry.first.second.mTree = nullptr;
            // The cast holds just for entries of the binary type, so the type id is checked before
            // the resource's own key is touched.
            if (entry.first.first == dtl::TypeId<res::CBinRes>() && entry.second != nullptr) {
                static_cast<TPublished*>(entry.second)->mKey.second.mTree = nullptr;
            }
        }
    }
    return ref;
}

// Particles start fully mobile with an identity rotation. Builders pin one by setting its mobility
// to 0 afterwards, since this call would set it back to 1.
void DefineParticle(phy::CEditableCPSD& builder, int index, const TBuilderVec& position, float radius) {
    phy::TCPSParticle& p = builder.mParticles[size_t(index)];
    p.mMobility = 1.0f;
    p.mRadius = radius;
    p.mPos = position;
    p.mRot.x = p.mRot.y = p.mRot.z = 0.0f;
    p.mRot.w = 1.0f;
}

void SetParameters(phy::CEditableCPSD& builder, float totalMass, float airDragCoeff, float rigidity,
                   float particleRadius) {
    builder.mTotalMass = totalMass;
    builder.mAirDragCoeff = airDragCoeff;
    builder.mRigidity = rigidity;
    builder.mParticleRadius = particleRadius;
}

// Iteration counts and method are the same for every builder here; topology and name are what
// vary.
void SetSolver(phy::CEditableCPSD& builder, int topology, const char* name) {
    builder.mCRIter = 3;
    builder.mCDIter = 1;
    builder.mCDMethod = 1;
    builder.mTopologyType = topology;
    builder.mName = name;
}

// The tree has to live until Publish returns, because loading reads from it; it is destroyed when
// this function ends.
res::CResRef PublishCPS(const phy::CEditableCPSD& builder) {
    res::EditRes tree;
    tree.GetRoot().AddPair(TBuilderStr("phyCPS_Descriptor"), builder.Compile(tree, 3));
    return Publish(tree);
}

res::CResRef PublishMesh(const phy::CEditableTriMesh& mesh) {
    res::EditRes tree;
    tree.GetRoot().AddPair(TBuilderStr("phyMesh_Descriptor"), mesh.CompilePhyMesh(tree));
    return Publish(tree);
}

}  // namespace

// This loader and the two below perform the same load; the choice of function does not select
// another resource type.
res::CResRef phyResLoad_Group(const resFileId& id) { return LoadBinary(id); }
res::CResRef phyResLoad_TriMesh(const resFileId& id) { return LoadBinary(id); }
res::CResRef phyResLoad_CPS(const resFileId& id) { return LoadBinary(id); }

// Creates two sets in a fixed order: direct neighbours, then second neighbours, which resist
// bending. For n = 4 they hold 0-1, 1-2, 2-3 and 0-2, 1-3. For n = 2 the second set is empty but
// still exists, so the caller can set its intensity.
void AddCurveConstraints(phy::CEditableCPSD& builder, int n) {
    const int neighbours = builder.AddDistanceConstraintSet();
    for (int i = 0; i + 1 < n; ++i) builder.AddDistanceConstraint(neighbours, i, i + 1);
    const int second = builder.AddDistanceConstraintSet();
    for (int i = 0; i + 2 < n; ++i) builder.AddDistanceConstraint(second, i, i + 2);
}

// Creates the structural, shear and bend sets in that order, linking each pair once. It needs at
// least two rows and two columns, since the edge cases index columns - 2 and rows - 2. A 3 by 3
// sheet gets 12 structural, 8 shear and 6 bend links.
void AddRectangularSurfaceConstraints(phy::CEditableCPSD& builder, int rows, int columns) {
    // Particles are stored row by row: with 5 columns, row 2, column 3 is particle 13.
    auto link = [&](int set, int r0, int c0, int r1, int c1) {
        builder.AddDistanceConstraint(set, r0 * columns + c0, r1 * columns + c1);
    };
    const int structural = builder.AddDistanceConstraintSet();
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            link(structural, r, c, r + 1, c);
            link(structural, r, c, r, c + 1);
        }
        // The inner loop stops one column early, so the last column's vertical link is added here;
        // the last row's horizontal links follow after the loop.
        link(structural, r, columns - 1, r + 1, columns - 1);
    }
    for (int c = 0; c + 1 < columns; ++c) link(structural, rows - 1, c, rows - 1, c + 1);

    const int shear = builder.AddDistanceConstraintSet();
    for (int r = 0; r + 1 < rows; ++r) {
        // The first and last columns have one diagonal each to the next row, so they are handled
        // outside the loop that adds two.
        link(shear, r, 0, r + 1, 1);
        for (int c = 1; c + 1 < columns; ++c) {
            link(shear, r, c, r + 1, c - 1);
            link(shear, r, c, r + 1, c + 1);
        }
        link(shear, r, columns - 1, r + 1, columns - 2);
    }

    const int bend = builder.AddDistanceConstraintSet();
    for (int r = 0; r + 2 < rows; ++r) {
        for (int c = 0; c + 2 < columns; ++c) {
            link(bend, r, c, r + 2, c);
            link(bend, r, c, r, c + 2);
        }
        // The last two columns have no partner two columns to the right, so they get just their
        // vertical links; the last two rows are treated likewise below.
        link(bend, r, columns - 2, r + 2, columns - 2);
        link(bend, r, columns - 1, r + 2, columns - 1);
    }
    for (int c = 0; c + 2 < columns; ++c) {
        link(bend, rows - 2, c, rows - 2, c + 2);
        link(bend, rows - 1, c, rows - 1, c + 2);
    }
}

res::CResRef phyBuildLineCPS(int n, int fixedEnds, const GVec3<float>& origin, const GVec3<float>& extent,
                             float totalMass, float airDragCoeff, float rigidity, float particleRadius,
                             float neighbourIntensity, float secondNeighbourIntensity) {
    // The interpolation divides by n - 1.
    if (n < 2 || n > phy::CEditableCPSD::kMaxParticles) return res::CResRef();
    phy::CEditableCPSD builder;
    builder.BeginParticlesDefinition(n);
    SetParameters(builder, totalMass, airDragCoeff, rigidity, particleRadius);
    for (int i = 0; i < n; ++i) {
        // Runs from 0 to 1 inclusive, so extent is the whole vector from first to last particle: n
        // = 5 gives 0, 0.25, 0.5, 0.75 and 1.
        const float t = float(i) / float(n - 1);
        DefineParticle(builder, i, TBuilderVec(origin.x + t * extent.x, origin.y + t * extent.y, origin.z + t * extent.z),
                       particleRadius);
    }
    // A fixedEnds of 1 pins the first particle, 2 or more pins both ends, and 0 or less leaves
    // both free.
    if (fixedEnds >= 1) builder.mParticles[0].mMobility = 0.0f;
    if (fixedEnds >= 2) builder.mParticles[size_t(n - 1)].mMobility = 0.0f;
    SetSolver(builder, 3, "phyBuildLineCPS");
    builder.EndParticlesDefinition();
    builder.BeginConstraintsDefinition();
    AddCurveConstraints(builder, n);
    builder.EndConstraintsDefinition();
    builder.mConstraintSets[0].mIntensity = neighbourIntensity;
    builder.mConstraintSets[1].mIntensity = secondNeighbourIntensity;
    return PublishCPS(builder);
}

// Makes a sphere of surface particles around a centre particle at the local origin. Particle 0 is
// the centre, so mesh vertex k becomes particle k + 1 throughout.
res::CResRef phyBuildSoftBallCPS(int level, int fixedCentre, float radius, float totalMass, float airDragCoeff,
                                 float rigidity, float particleRadius, float spokeIntensity, float surfaceIntensity,
                                 float, float) {
    phy::CEditableTriMesh mesh;
    geoBuildIcosahedron(radius, mesh);
    // The level is capped at 4, and zero or a negative level keeps the plain icosahedron.
    for (int s = 0; s < std::min(level, 4); ++s) mesh.Subdivide();
    mesh.BeginChanges();
    for (phy::TVertexData& v : mesh.mVertices) {
        const TBuilderVec& p = v.mPos;
        // Pushes each vertex out to the sphere: with radius 10, (3,0,4) has length 5 and moves to
        // (6,0,8).
        const float length = std::sqrt(p.z * p.z + p.y * p.y + p.x * p.x);
        v.mPos = TBuilderVec(radius * p.x / length, radius * p.y / length, radius * p.z / length);
    }
    mesh.EndChanges();

    const int numVertices = int(mesh.mVertices.size());
    phy::CEditableCPSD builder;
    builder.BeginParticlesDefinition(numVertices + 1);
    SetParameters(builder, totalMass, airDragCoeff, rigidity, particleRadius);
    DefineParticle(builder, 0, TBuilderVec(0.0f, 0.0f, 0.0f), particleRadius);
    for (int k = 0; k < numVertices; ++k) DefineParticle(builder, k + 1, mesh.mVertices[size_t(k)].mPos, particleRadius);
    if (fixedCentre > 0) builder.mParticles[0].mMobility = 0.0f;
    SetSolver(builder, 4, "phyBuildSoftBallCPS");
    builder.EndParticlesDefinition();
    builder.BeginConstraintsDefinition();
    const int surface = builder.AddDistanceConstraintSet();
    for (const phy::TFaceData& f : mesh.mFaces) {
        const int a = f.mVertex[0], b = f.mVertex[1], c = f.mVertex[2];
        // In a closed mesh with consistent winding, two faces run along a shared edge in opposite
        // directions, so taking just the ascending one adds each edge once. Face (2,7,5) adds
        // particles 3-8 here; its other two edges come from the neighbouring faces.
        if (a < b) builder.AddDistanceConstraint(surface, a + 1, b + 1);
        if (b < c) builder.AddDistanceConstraint(surface, b + 1, c + 1);
        if (c < a) builder.AddDistanceConstraint(surface, c + 1, a + 1);
    }
    const int spokes = builder.AddDistanceConstraintSet();
    for (int k = 1; k <= numVertices; ++k) builder.AddDistanceConstraint(spokes, 0, k);
    builder.EndConstraintsDefinition();
    builder.mConstraintSets[size_t(surface)].mIntensity = surfaceIntensity;
    builder.mConstraintSets[size_t(spokes)].mIntensity = spokeIntensity;
    return PublishCPS(builder);
}

res::CResRef phyBuildRectangleCPS(int rows, int columns, int fixedCorners, const GVec3<float>& origin,
                                  const GVec3<float>& firstAxis, const GVec3<float>& secondAxis, float totalMass,
                                  float airDragCoeff, float rigidity, float particleRadius, float structuralIntensity,
                                  float shearIntensity, float bendIntensity) {
    // The interpolation divides by rows - 1 and columns - 1.
    if (rows < 2 || columns < 2 || long(rows) * long(columns) > phy::CEditableCPSD::kMaxParticles) {
        return res::CResRef();
    }
    phy::CEditableCPSD builder;
    builder.BeginParticlesDefinition(rows * columns);
    SetParameters(builder, totalMass, airDragCoeff, rigidity, particleRadius);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float s = float(r) / float(rows - 1), t = float(c) / float(columns - 1);
            // Rows advance along firstAxis and columns along secondAxis. Both are full edge
            // vectors, not steps between particles.
            DefineParticle(builder, r * columns + c, origin + firstAxis * s + secondAxis * t, particleRadius);
        }
    }
    // Pinning follows this order. With 3 rows and 4 columns the corners are 0, 3, 8 and 11, so a
    // fixedCorners of 2 holds both ends of the first row.
    const int corners[4] = {0, columns - 1, (rows - 1) * columns, rows * columns - 1};
    for (int k = 0; k < 4 && k < fixedCorners; ++k) builder.mParticles[size_t(corners[k])].mMobility = 0.0f;
    SetSolver(builder, 1, "phyBuildRectangleCPS");
    builder.EndParticlesDefinition();
    builder.BeginConstraintsDefinition();
    AddRectangularSurfaceConstraints(builder, rows, columns);
    builder.EndConstraintsDefinition();
    // Indices 0, 1 and 2 match the creation order in AddRectangularSurfaceConstraints.
    builder.mConstraintSets[0].mIntensity = structuralIntensity;
    builder.mConstraintSets[1].mIntensity = shearIntensity;
    builder.mConstraintSets[2].mIntensity = bendIntensity;
    return PublishCPS(builder);
}

// Each call publishes under a new serial, so equal arguments still give separate resources.
res::CResRef phyBuildRandomConvexMesh(unsigned int count, const GVec3<float>& size) {
    phy::CEditableTriMesh mesh;
    geoBuildRandomConvexMesh(count, size, mesh);
    return PublishMesh(mesh);
}

// Takes the same route as the convex mesh: the generator fills the editable mesh, then PublishMesh
// compiles it while the mesh is still in scope.
res::CResRef phyBuildRandomGroundMesh(int nx, int ny, const GVec3<float>& size, float jitter, int passes,
                                      float smoothing) {
    phy::CEditableTriMesh mesh;
    geoBuildRandomGroundMesh(nx, ny, size, jitter, passes, smoothing, mesh);
    return PublishMesh(mesh);
}

}  // namespace vdl

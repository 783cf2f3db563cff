// World ray casts: walk order, clipping, filters, particle and ground hits,
// rigid bodies inside systems, and closest hits against Bullet's double-
// precision rayTest over random scenes.
#include "phy/helpers/CQueryRayCastResults.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "CPSTestUtil.h"
#include "CollisionTestUtil.h"
#include "QueryWorldFixture.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;
using Pose = GPosQuat<float>;

namespace {

// The group argument for casts that leave no group out. It is Cast's default and is spelled out
// where a mask or radius has to follow it.
constexpr uintptr_t kNone = CQueryRayCastResults::kNoGroup;

// The entering parameter of a unit-direction ray against a capsule (segment
// a..b, radius r) in double precision, or -1. Bullet's convex casts stop
// within their tolerance of a capsule; this is exact.
double RayCapsule(const Vec& from, const Vec& dir, const Vec& a, const Vec& b, double r) {
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double o[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
    const double A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z};
    // The segment needs two distinct ends: with a equal to b the length h is 0 and the division
    // below yields no usable axis.
    double axis[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double h = std::sqrt(dot(axis, axis));
    for (double& v : axis) v /= h;
    double best = -1.0;
    // Keeps the smallest entering parameter that is not behind the origin. Since -1 stands for no
    // hit, the first accepted value replaces it whatever its size.
    auto take = [&](double t) {
        if (t >= 0.0 && (best < 0.0 || t < best)) best = t;
    };
    // The end spheres. With d of unit length the quadratic's leading term is 1 and the entering
    // root is -p - sqrt(disc). For an origin 6 before the centre and r = 1, p = -6, q = 35, disc =
    // 1 and t = 5. For an origin outside the capsule, a root on the half of a sphere buried in the
    // cylinder does no harm, as the capsule's true entry comes earlier and wins in take.
    for (const double* c : {A, B}) {
        const double w[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
        const double p = dot(w, d), q = dot(w, w) - r * r, disc = p * p - q;
        if (disc >= 0.0) take(-p - std::sqrt(disc));
    }
    // The side. Removing the axis component from the offset and the direction leaves a ray against
    // a circle of radius r in the plane across the axis.
    const double w[3] = {o[0] - A[0], o[1] - A[1], o[2] - A[2]};
    const double wa = dot(w, axis), da = dot(d, axis);
    const double wp[3] = {w[0] - wa * axis[0], w[1] - wa * axis[1], w[2] - wa * axis[2]};
    const double dp[3] = {d[0] - da * axis[0], d[1] - da * axis[1], d[2] - da * axis[2]};
    const double qa = dot(dp, dp), qb = dot(wp, dp), qc = dot(wp, wp) - r * r, disc = qb * qb - qa * qc;
    // A ray parallel to the axis has qa near 0 and cannot enter through the side, so the end
    // spheres alone answer it; the test also avoids dividing by zero.
    if (qa > 1e-12 && disc >= 0.0) {
        // s is where along the segment the infinite cylinder is entered. Outside 0 .. h the
        // cylinder is not part of the capsule, and the end spheres decide.
        const double t = (-qb - std::sqrt(disc)) / qa, s = wa + t * da;
        if (s >= 0.0 && s <= h) take(t);
    }
    return best;
}

// Adds cast shorthands to the fixture. Hits and handles are both reduced to IEntity pointers, so a
// test can compare what was hit with what it created.
class RayCast : public querytest::QueryWorldTest {
protected:
    // The base goes first: the world and the API were handed these binaries, so they are shut down
    // before the memory is released.
    void TearDown() override {
        QueryWorldTest::TearDown();
        mBins.clear();
    }
    static IEntity* Hit(phyRayHitReport& r) { return IEntity::GetImp(r.mEntity); }
    static IEntity* Of(const phyGeom& g) { return phyGeom::GetImp(g); }
    // Moves the radius to the end so that most casts can omit it. True does not mean a hit: with
    // class mask 0 the cast succeeds and the results then hold nothing.
    bool Cast(phyQueryRayCastResults& r, const Vec& from, const Vec& dir, float length, int flags = 0,
              uintptr_t uid = 0, uintptr_t group = kNone, uint32_t mask = 0xFFFFFFFFu, float radius = 0.0f) {
        return mWorld.QueryRayCast(r, flags, from, dir, length, radius, uid, group, mask);
    }
    // Held by pointer, so a resource keeps its address when the vector grows; locks and particle
    // items are made from that address.
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mBins;
};

}  // namespace

TEST_F(RayCast, EmptyAndDeadWorlds) {
    phyQueryRayCastResults r;
    phyRayHitReport hit;
    EXPECT_FALSE(Cast(r, Vec(), Vec(1, 0, 0), 10.0f)) << "no entities, no volume";
    EXPECT_FALSE(r.First(hit));
    EXPECT_FALSE(r.Closest(hit));
    Sphere(Vec(5, 0, 0), 1.0f);
    // Passes whether the cast itself returns false or First finds nothing. The ray stays at z = 5
    // while the sphere reaches up to z = 1.
    EXPECT_FALSE(Cast(r, Vec(0, 0, 5), Vec(1, 0.0005f, 0), 10.0f) && r.First(hit))
        << "parallel to a slab and outside it";
    // A second handle to the same world, copied while it is alive, to query through after Destroy.
    phyUniverse dead = mWorld;
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 10.0f));
    // The results object outlives the world here and has to notice. TearDown calls Destroy on this
    // handle once more, so a repeated Destroy must be accepted too.
    mWorld.Destroy();
    EXPECT_FALSE(r.First(hit)) << "the world went after the cast";
    EXPECT_FALSE(dead.QueryRayCast(r, 0, Vec(), Vec(1, 0, 0), 10.0f, 0.0f, 0, kNone, ~0u));
    EXPECT_FALSE(r.First(hit));
}

TEST_F(RayCast, WalkClosestClipAndFilters) {
    // The farther sphere is made first, so creation order cannot pass for distance order.
    phyGeomSphere far = Sphere(Vec(6, 0, 0), 1.0f);   // hit at 5
    phyGeomSphere near = Sphere(Vec(4, 0, 0), 1.0f);  // hit at 3
    phyQueryRayCastResults r;
    phyRayHitReport hit;
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f));
    std::vector<float> seen;
    for (bool ok = r.First(hit); ok; ok = r.Next(hit)) seen.push_back(hit.mDistance);
    ASSERT_EQ(seen.size(), 2u);
    // A fresh cast, so that FindClosest does not depend on how far the loop above has walked the
    // results.
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_NEAR(hit.mDistance, 3.0f, 1e-5f);
    EXPECT_EQ(Hit(hit), Of(near));
    EXPECT_EQ(hit.mNormal, Vec(-1, 0, 0));

    // Each reported hit shortens the ray to its own distance, so later ones cannot be farther: 5
    // then 3 is possible, as is 3 alone, but not 3 then 5.
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, CQueryRayCastResults::eClipToHits));
    float last = 1e9f;
    for (bool ok = r.First(hit); ok; ok = r.Next(hit)) {
        EXPECT_LE(hit.mDistance, last) << "flag 2 clips to each hit";
        last = hit.mDistance;
    }
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f));
    // Clipping between the cast and First shortens the ray to 4, which rules out the far sphere's
    // hit at 5.
    r.Clip(4.0f);
    for (bool ok = r.First(hit); ok; ok = r.Next(hit)) EXPECT_LE(hit.mDistance, 4.0f);

    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, 0, Of(near)->GetUID()));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(Hit(hit), Of(far)) << "the excluded object lets the one behind through";
    // The uid goes back to 0 in the next cast, so the near sphere can be dropped by its group
    // alone.
    near.GetCOP().SetIntersectionGroup(77);
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, 0, 0, 77));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(Hit(hit), Of(far)) << "the excluded group";
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, 0, 0, kNone, 0u));
    EXPECT_FALSE(r.FindClosest(hit)) << "class mask 0";
    // Classes are tested as bits against the mask: 2 & 2 lets the far sphere through, 2 & 1 is 0
    // and drops the near one. The near sphere still carries group 77, but kNone is passed, so the
    // mask alone decides.
    far.GetCOP().SetIntersectionClass(2);
    near.GetCOP().SetIntersectionClass(1);
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, 0, 0, kNone, 2u));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(Hit(hit), Of(far));
}

TEST_F(RayCast, ParticlesByLowestIndex) {
    cpstest::Spec spec;
    spec.topology = 0;
    spec.cdMethod = 0;
    // Rest positions are relative to the root, particle 0's rest position.
    spec.AddParticle(Vec(0, 0, -3), 0.0f);
    spec.AddParticle(Vec(8, 0.05f, 3), 0.5f);  // particle 1 at (8, 0.05, 0), farther
    spec.AddParticle(Vec(4, -0.05f, 3), 0.5f);  // particle 2 at (4, -0.05, 0), nearer
    mBins.push_back(std::make_unique<res::CUnmanagedRes>());
    ASSERT_TRUE(spec.Write(*mBins.back()));
    CConstrainedParticleSystem* cps = phyUniverse::GetImp(mWorld)->CreateCPS(cpstest::Item(*mBins.back()));
    ASSERT_NE(cps, nullptr);
    phyQueryRayCastResults r;
    phyRayHitReport hit;
    // A value the cast must overwrite: with the material flag set, a particle hit reports -1.
    hit.mMaterial = 9;
    // Both particles lie 0.05 off the ray, inside its radius of 0.1; the root is 3 away and out of
    // reach.
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, CQueryRayCastResults::eMaterial, 0, kNone, ~0u, 0.1f));
    ASSERT_TRUE(r.First(hit));
    EXPECT_EQ(hit.mIndex, 1) << "the lowest index within reach, not the nearest";
    // The distance is the particle's projection onto the ray, 8, not the slightly earlier point
    // where the thick ray first touches it.
    EXPECT_NEAR(hit.mDistance, 8.0f, 1e-5f);
    // The particle is offset from the ray along y, so this normal is a fixed up vector and not one
    // derived from the contact.
    EXPECT_EQ(hit.mNormal, Vec(0, 0, 1));
    EXPECT_EQ(hit.mMaterial, -1);
    EXPECT_EQ(Hit(hit), static_cast<IEntity*>(cps));
    ASSERT_TRUE(Cast(r, Vec(), Vec(1, 0, 0), 20.0f, 0, 0, kNone, ~0u, 0.0f));
    EXPECT_FALSE(r.First(hit)) << "radius 0 meets only particles on the ray";
    // The particles' box (y in [-0.1, 0.1]) lies beside a ray along y = 0.12
    // that passes particle 1 at 0.07: only a broad phase that grows volumes
    // by the ray's radius lets the system through. A far sphere widens the
    // world's box.
    Sphere(Vec(30, 5, 0), 0.5f);
    // Particle 2 is 0.17 from this ray, beyond the radius of 0.15, so particle 1 is the sole
    // candidate.
    ASSERT_TRUE(Cast(r, Vec(0, 0.12f, 0), Vec(1, 0, 0), 20.0f, 0, 0, kNone, ~0u, 0.15f));
    ASSERT_TRUE(r.First(hit)) << "a thick ray reaches particles beyond their box";
    EXPECT_EQ(hit.mIndex, 1);
}

TEST_F(RayCast, GroundFacesAndRigidBodies) {
    phytest::MeshSpec ground = phytest::Heightfield(4, 2.0f, 0.0f, 1);
    ground.palette = {"r_grass", "r_rock"};
    // Materials alternate by face, even faces grass and odd faces rock, so a wrong face index
    // would show up as the wrong material.
    for (size_t f = 0; f < ground.tris.size(); ++f) ground.mtl.push_back(uint8_t(f % 2));
    mBins.push_back(std::make_unique<res::CUnmanagedRes>());
    ASSERT_TRUE(phytest::BuildResource(ground, *mBins.back()));
    const unsigned id = phyShapeManager::GetImp(phyAPI::GetShapeManager())
                            ->RegisterShape(res::CResLock(mBins.back().get()), false, nullptr);
    phyGeomGroundTriMesh mesh = mWorld.CreateGeomGroundTriMesh(id);
    phyQueryRayCastResults r;
    phyRayHitReport hit;
    ASSERT_TRUE(Cast(r, Vec(1.5f, 0.5f, 3.0f), Vec(0, 0, -1), 10.0f, CQueryRayCastResults::eMaterial));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(Hit(hit), Of(mesh));
    EXPECT_NEAR(hit.mDistance, 3.0f, 1e-5f);
    EXPECT_EQ(hit.mMaterial, phyAPI::GetMaterialManager().FindMaterial(krt::HashString<krt::CHStrMgrNS>("r_grass")))
        << "face 0 (cell 0, lower triangle) is grass";
    // A marker that must survive the next cast, which does not ask for materials.
    hit.mMaterial = 42;
    ASSERT_TRUE(Cast(r, Vec(0.5f, 1.5f, 3.0f), Vec(0, 0, -1), 10.0f));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(hit.mMaterial, 42) << "without flag 1 the material is left alone";

    phyCRS crs = mWorld.CreateCRS(phyCRS::TParams());
    ASSERT_TRUE(crs.IsOk());
    // The sizes are half extents: centred at z = 2 the box ends at 2.5, which puts the hit 2.5
    // below a ray starting at z = 5.
    phyRigidBox box = crs.CreateRigidBox(Vec(0.5f, 0.5f, 0.5f), Pose(Vec(3, 3, 2), Quat::Identity()), Pose());
    ASSERT_TRUE(box.IsOk());
    phyEntity boxEntity(static_cast<phyRigid&>(box));
    ASSERT_TRUE(Cast(r, Vec(3, 3, 5), Vec(0, 0, -1), 10.0f));
    std::vector<IEntity*> hits;
    for (bool ok = r.First(hit); ok; ok = r.Next(hit)) {
        hits.push_back(Hit(hit));
        // The variant index tells the kind of entity. A rigid system is a container, and the hit
        // must name the body inside it.
        EXPECT_NE(hit.mEntity.index(), uint32_t(IEntity::eRigidSystem)) << "never the system itself";
    }
    ASSERT_TRUE(Cast(r, Vec(3, 3, 5), Vec(0, 0, -1), 10.0f));
    ASSERT_TRUE(r.FindClosest(hit));
    EXPECT_EQ(Hit(hit), IEntity::GetImp(boxEntity)) << "the body above the ground";
    EXPECT_NEAR(hit.mDistance, 2.5f, 1e-5f);
    EXPECT_EQ(hits.size(), 2u) << "the body and the ground";
}

TEST_F(RayCast, ClosestHitsMatchBullet) {
    // The fixed seed lets a failing ray number be reproduced by running the same build again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    // Runs parallel to the Bullet objects: an object's user index is its position in this list.
    std::vector<IEntity*> ours;
    struct CapsuleTruth {
        Vec a, b;
        float r;
        IEntity* entity;
    };
    std::vector<CapsuleTruth> capsuleTruth;
    // Takes ownership of the shape. The user index is read from the list's size before the entity
    // is appended, so it equals the entity's index.
    auto add = [&](btCollisionShape* shape, const coltest::TMat34& pose, IEntity* entity) {
        shapes.emplace_back(shape);
        objects.emplace_back(new btCollisionObject());
        objects.back()->setCollisionShape(shape);
        objects.back()->setWorldTransform(coltest::BT(pose));
        objects.back()->setUserIndex(int(ours.size()));
        bullet.addCollisionObject(objects.back().get());
        ours.push_back(entity);
    };
    // Ground patch 0 .. 16 in x and y.
    phytest::MeshSpec ground = phytest::Heightfield(8, 2.0f, 1.0f, 5);
    mBins.push_back(std::make_unique<res::CUnmanagedRes>());
    ASSERT_TRUE(phytest::BuildResource(ground, *mBins.back()));
    const unsigned id = phyShapeManager::GetImp(phyAPI::GetShapeManager())
                            ->RegisterShape(res::CResLock(mBins.back().get()), false, nullptr);
    phyGeomGroundTriMesh mesh = mWorld.CreateGeomGroundTriMesh(id);
    auto* triangles = new btTriangleMesh(true, false);
    for (const auto& t : ground.tris) {
        triangles->addTriangle(coltest::B(ground.pos[t[0]]), coltest::B(ground.pos[t[1]]), coltest::B(ground.pos[t[2]]));
    }
    // Bullet's BVH shape refers to the triangle mesh without owning it, so a separate owner keeps
    // it alive.
    std::unique_ptr<btTriangleMesh> triangleOwner(triangles);
    add(new btBvhTriangleMeshShape(triangles, true), coltest::Pose(Quat::Identity(), Vec()), Of(mesh));
    // Free geoms and the bodies of two rigid systems above it.
    phyCRS systems[2] = {mWorld.CreateCRS(phyCRS::TParams()), mWorld.CreateCRS(phyCRS::TParams())};
    // Kind repeats every 3 and owner every 4, so 24 objects cover all 12 pairings twice.
    for (int i = 0; i < 24; ++i) {
        const Vec at(1.0f + 14.0f * u(rng), 1.0f + 14.0f * u(rng), 2.5f + 4.0f * u(rng));
        const Quat q = coltest::RandomQuat(rng);
        const Pose pose(at, q);
        const float a = 0.2f + 0.5f * u(rng), b = 0.2f + 0.5f * u(rng), c = 0.2f + 0.5f * u(rng);
        const int kind = i % 3;
        const int owner = i % 4;  // 0, 1: free geoms; 2, 3: bodies of the two systems
        IEntity* entity = nullptr;
        if (owner < 2) {
            phyGeom g = kind == 0   ? phyGeom(mWorld.CreateGeomSphere(a, pose, Pose(), 0))
                        : kind == 1 ? phyGeom(mWorld.CreateGeomBox(Vec(a, b, c), pose, Pose(), 0))
                                    : phyGeom(mWorld.CreateGeomCapsule(a, 2 * b, pose, Pose(), 0));
            entity = Of(g);
        } else {
            const phyCRS& s = systems[owner - 2];
            phyEntity body = kind == 0   ? phyEntity(static_cast<const phyRigid&>(s.CreateRigidSphere(a, pose, Pose())))
                             : kind == 1 ? phyEntity(static_cast<const phyRigid&>(s.CreateRigidBox(Vec(a, b, c), pose, Pose())))
                                         : phyEntity(static_cast<const phyRigid&>(s.CreateRigidCapsule(a, 2 * b, pose, Pose())));
            entity = IEntity::GetImp(body);
        }
        ASSERT_NE(entity, nullptr);
        if (kind == 2) {
            // Capsules are answered exactly in the test (see RayCapsule).
            capsuleTruth.push_back(CapsuleTruth{at - q.Rotate(Vec(0, b, 0)), at + q.Rotate(Vec(0, b, 0)), a, entity});
            continue;
        }
        btCollisionShape* shape = kind == 0 ? static_cast<btCollisionShape*>(new btSphereShape(a))
                                            : static_cast<btCollisionShape*>(new btBoxShape(btVector3(a, b, c)));
        // Without a margin Bullet casts against the plain box with half extents a, b, c.
        if (kind == 1) shape->setMargin(0.0);
        add(shape, coltest::Pose(q, at), entity);
    }
    int compared = 0, hitsCompared = 0;
    phyQueryRayCastResults r;
    for (int ray = 0; ray < 400; ++ray) {
        // Rays start at z = 8 or higher. The tallest object, an upright capsule, stays below 6.5 +
        // 0.7 + 0.7 = 7.9, so no ray begins inside a geom or body and the entering hit is the
        // right answer.
        const Vec from(16.0f * u(rng), 16.0f * u(rng), 8.0f + 2.0f * u(rng));
        const Vec to(16.0f * u(rng), 16.0f * u(rng), -1.0f);
        const Vec dir = Normalize(to - from);
        const float length = Length(to - from);
        btCollisionWorld::ClosestRayResultCallback cb(coltest::B(from), coltest::B(to));
        // Bullet hits triangles from both sides by default; the flag leaves the front faces.
        cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        bullet.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
        // The hit fraction runs from 0 to 1 over from .. to, so scaling by the length gives
        // metres.
        double distance = cb.hasHit() ? cb.m_closestHitFraction * length : -1.0;
        IEntity* expected = cb.hasHit() ? ours[size_t(cb.m_collisionObject->getUserIndex())] : nullptr;
        // A miss gets cosine 1 so that the grazing test below cannot skip it.
        double cosine = cb.hasHit() ? std::fabs(cb.m_hitNormalWorld.dot(coltest::B(dir))) : 1.0;
        for (const CapsuleTruth& c : capsuleTruth) {
            const double t = RayCapsule(from, dir, c.a, c.b, c.r);
            // A capsule replaces Bullet's answer only when it is nearer and within the ray's
            // length.
            if (t < 0.0 || t > length || (expected != nullptr && t >= distance)) continue;
            distance = t;
            expected = c.entity;
            // The normal at the hit: from the nearest axis point to the hit point.
            const Vec p = from + dir * float(t), axis = c.b - c.a;
            // Clamped to the segment, so a hit on an end sphere takes its normal from the
            // segment's end.
            const float s = std::max(0.0f, std::min(1.0f, Dot(p - c.a, axis) / Dot(axis, axis)));
            cosine = std::fabs(Dot(Normalize(p - (c.a + axis * s)), dir));
        }
        // Skip grazing rays, whose answer rests on rounding.
        if (expected != nullptr && cosine < 0.05) continue;
        phyRayHitReport hit;
        const bool ok = mWorld.QueryRayCast(r, 0, from, dir, length, 0.0f, 0, kNone, ~0u) && r.FindClosest(hit);
        ++compared;
        // Hit or miss must agree for every ray that was not skipped as grazing.
        ASSERT_EQ(ok, expected != nullptr) << "ray " << ray;
        if (!ok) continue;
        ++hitsCompared;
        // Two objects within a band of each other along the ray: either may be first.
        if (Hit(hit) != expected && std::fabs(hit.mDistance - distance) < 2e-3) continue;
        EXPECT_EQ(Hit(hit), expected) << "ray " << ray;
        // The tolerance is 1e-4 up to a distance of 1 and grows in proportion beyond it: 1e-3 at
        // 10.
        EXPECT_NEAR(hit.mDistance, distance, 1e-4 * std::max(1.0, distance)) << "ray " << ray;
    }
    // Of 400 rays enough must survive the skips above, or the comparison would pass while checking
    // little.
    EXPECT_GT(hitsCompared, 300) << "most rays meet something";
    EXPECT_GT(compared, 350);
}

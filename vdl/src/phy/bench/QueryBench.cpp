// World ray casts against Bullet (float build): FindClosest in a level-like
// world (the levels' world record, 2000 geoms of three shapes over a
// 32k-face heightfield of 256 m) against btCollisionWorld::rayTest with a
// dynamic-tree broad phase and a BVH triangle mesh. The same 1024 rays,
// downward and slanted, are cast per iteration. Goal: at most 1.0x Bullet.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "PhyMeshFixture.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CShapeManager.h"
#include "phy/helpers/CQueryIntersectionResults.h"
#include "phy/helpers/CQueryRayCastResults.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using namespace vdl;
using Vec = GVec3<float>;
using Pose = GPosQuat<float>;
using Quat = numeric::TQuaternion<float>;

// `kind` decides which sizes count: 0 is a sphere of radius a, 1 a box with half sizes a, b, c, 2
// a capsule of radius a whose end centres lie 2b apart. The sizes a kind does not use are drawn
// all the same.
struct Placed {
    int kind;
    Vec at;
    Quat q;
    float a, b, c;
};

// The input both engines share. The generator has a fixed seed, so repeated runs of one build see
// the same geoms and rays and their hit counts can be compared.
struct Level {
    // 128 x 128 cells of two triangles give 32768 faces, and 128 cells of 2 m give the 256 m side
    // that the geoms and ray starts below are spread over.
    phytest::MeshSpec ground = phytest::Heightfield(128, 2.0f, 6.0f, 3);
    std::vector<Placed> geoms;
    std::vector<std::pair<Vec, Vec>> rays;
    Level() {
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        std::normal_distribution<float> n(0.0f, 1.0f);
        // i % 3 mixes the kinds evenly: 667 spheres, 667 boxes and 666 capsules. Centres lie 6 to
        // 16 m up and sizes run from 0.3 to 1.3. Four normal samples, normalized, give rotations
        // with no preferred direction.
        for (int i = 0; i < 2000; ++i) {
            geoms.push_back(Placed{i % 3, Vec(256.0f * u(rng), 256.0f * u(rng), 6.0f + 10.0f * u(rng)),
                                   Quat(n(rng), n(rng), n(rng), n(rng)).Normalized(), 0.3f + u(rng), 0.3f + u(rng),
                                   0.3f + u(rng)});
        }
        // Each ray starts at z = 30, above the highest geom (centre below 16, reach below 3), and
        // ends at z = -10. It drifts up to 20 m sideways in x and y, so its length is between 40
        // and about 49 m, and it may leave the 256 m square.
        for (int i = 0; i < 1024; ++i) {
            const Vec from(256.0f * u(rng), 256.0f * u(rng), 30.0f);
            const Vec to = from + Vec(40.0f * (u(rng) - 0.5f), 40.0f * (u(rng) - 0.5f), -40.0f);
            rays.emplace_back(from, to);
        }
    }
};

// Built on the first call and kept until exit. Both worlds read this one instance, so they cannot
// drift apart in their input.
const Level& TheLevel() {
    static const Level level;
    return level;
}

// The level in our world: the heightfield and the geoms; `geomFlags` 1 makes
// them static, 0 movable.
struct OurLevel {
    phyUniverse world;
    res::CUnmanagedRes mesh;
    // Setup runs in dependency order: string manager, physics API, universe, then the mesh
    // resource, which must be filled before RegisterShape gets a lock on it. The returned id is
    // what ties the ground geom to that shape.
    explicit OurLevel(int geomFlags, uint32_t reportType) {
        krt::CHStrMgr::Holder().Init();
        phyAPI::Init(nullptr);
        const Level& level = TheLevel();
        phyUniverse::TParams params;  // the levels' record
        world = phyAPI::CreateUniverse(params);
        phytest::BuildResource(level.ground, mesh);
        const unsigned id =
            phyShapeManager::GetImp(phyAPI::GetShapeManager())->RegisterShape(res::CResLock(&mesh), false, nullptr);
        world.CreateGeomGroundTriMesh(id);
        for (const Placed& p : level.geoms) {
            const Pose pose(p.at, p.q);
            phyGeom g;
            // The size arguments must stay in step with the BulletLevel constructor, otherwise the
            // two engines would be timed on different geometry.
            if (p.kind == 0) g = world.CreateGeomSphere(p.a, pose, Pose(), geomFlags);
            if (p.kind == 1) g = world.CreateGeomBox(Vec(p.a, p.b, p.c), pose, Pose(), geomFlags);
            if (p.kind == 2) g = world.CreateGeomCapsule(p.a, 2.0f * p.b, pose, Pose(), geomFlags);
            g.GetCOP().SetIntersectionClassReportType(reportType);
        }
    }
    ~OurLevel() {
        // The universe goes before the API that created it. `mesh` is a member, so it is still
        // alive while both calls run.
        world.Destroy();
        phyAPI::Shutdown();
    }
};

// The same level in a Bullet collision world.
struct BulletLevel {
    // Declaration order matters here: the dispatcher takes the configuration's address, and the
    // world takes the addresses of all three members above it. Shapes and objects come later, so
    // they are destroyed before the world.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btTriangleMesh triangles;
    std::unique_ptr<btBvhTriangleMeshShape> groundShape;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    BulletLevel() {
        const Level& level = TheLevel();
        for (const auto& t : level.ground.tris) {
            const Vec a = level.ground.pos[t[0]], b = level.ground.pos[t[1]], c = level.ground.pos[t[2]];
            triangles.addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
        }
        // The constructor builds the tree over the triangles, so they must all have been added by
        // now. The shape keeps a pointer to `triangles`, which is declared earlier and so outlives
        // it.
        groundShape.reset(new btBvhTriangleMeshShape(&triangles, true));
        objects.emplace_back(new btCollisionObject());
        objects.back()->setCollisionShape(groundShape.get());
        objects.back()->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(objects.back().get());
        for (const Placed& p : level.geoms) {
            if (p.kind == 0) shapes.emplace_back(new btSphereShape(p.a));
            if (p.kind == 1) shapes.emplace_back(new btBoxShape(btVector3(p.a, p.b, p.c)));
            // Bullet's capsule height is the distance between the end centres, without the caps: a
            // = 0.5 and b = 0.5 give a height of 1 and a total length of 2.
            if (p.kind == 2) shapes.emplace_back(new btCapsuleShape(p.a, 2.0f * p.b));
            objects.emplace_back(new btCollisionObject());
            objects.back()->setCollisionShape(shapes.back().get());
            // The transform has to be set before addCollisionObject, which computes the object's
            // broad-phase box from it.
            objects.back()->setWorldTransform(
                btTransform(btQuaternion(p.q.x, p.q.y, p.q.z, p.q.w), btVector3(p.at.x, p.at.y, p.at.z)));
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
    }
    ~BulletLevel() {
        // The objects are freed before the world, whose destructor visits the objects still
        // registered. Removing them here keeps it from touching freed memory.
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
};

// Setup happens before the loop and is not timed. `hits` restarts with each iteration, so the
// counter reports one pass over the 1024 rays and can be held against Bullet's count.
void BM_FindClosest_Ours(benchmark::State& state) {
    OurLevel ours(1, 0);
    const Level& level = TheLevel();
    phyQueryRayCastResults results;
    phyRayHitReport hit;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& r : level.rays) {
            const Vec d = r.second - r.first;
            const float length = Length(d);
            // The query takes a unit direction and a range, so the ray is split into d / length
            // and length; the 40 m drop rules out a zero length. FindClosest runs only when the
            // query returned true.
            if (ours.world.QueryRayCast(results, 0, r.first, d / length, length, 0.0f, 0,
                                        phy::CQueryRayCastResults::kNoGroup, ~0u) &&
                results.FindClosest(hit)) {
                ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_FindClosest_Ours)->Unit(benchmark::kMicrosecond);

void BM_FindClosest_Bullet(benchmark::State& state) {
    const Level& level = TheLevel();
    BulletLevel bullet;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& r : level.rays) {
            const btVector3 from(r.first.x, r.first.y, r.first.z), to(r.second.x, r.second.y, r.second.z);
            // A fresh callback for each ray is required: it stores the closest fraction found so
            // far, and a reused one would cut the next ray short at the previous hit.
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            // Triangles struck from behind are skipped, so the ground counts from its front side.
            // The convex shapes are not affected by this flag.
            cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
            bullet.world.rayTest(from, to, cb);
            if (cb.hasHit()) ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_FindClosest_Bullet)->Unit(benchmark::kMicrosecond);

// Every touching pair of the level with contact points: the whole-world query
// walked to its end against Bullet's discrete detection.
void BM_QueryIntersection_Ours(benchmark::State& state) {
    // Movable geoms with all report type bits set, unlike the ray benchmark, which uses static
    // geoms and no bits.
    OurLevel ours(0, ~0u);
    phyQueryIntersectionResults results(256);
    phyIntersectionReport report;
    int touches = 0;
    for (auto _ : state) {
        touches = 0;
        ours.world.QueryIntersection(results, 0);
        // The walk belongs to the timed work: First and Next are called until one returns false,
        // and each report counts as one touch.
        for (bool more = results.First(report); more; more = results.Next(report)) ++touches;
        benchmark::DoNotOptimize(touches);
    }
    state.counters["touches"] = touches;
}
BENCHMARK(BM_QueryIntersection_Ours)->Unit(benchmark::kMicrosecond);

void BM_QueryIntersection_Bullet(benchmark::State& state) {
    BulletLevel bullet;
    int touches = 0;
    for (auto _ : state) {
        // This refreshes the boxes, finds the overlapping pairs and runs the narrow phase.
        // Manifolds persist between iterations, so later passes start from existing ones.
        bullet.world.performDiscreteCollisionDetection();
        touches = 0;
        const int n = bullet.dispatcher.getNumManifolds();
        // A manifold can exist for a pair whose boxes overlap while the shapes do not, so those
        // without contacts are left out.
        for (int i = 0; i < n; ++i) touches += bullet.dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        benchmark::DoNotOptimize(touches);
    }
    state.counters["touches"] = touches;
}
BENCHMARK(BM_QueryIntersection_Bullet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

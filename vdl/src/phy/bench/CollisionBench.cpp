// Collision against Bullet (float build): ray casts on a 32k-face heightfield
// (goal: at most 1.0x Bullet's BVH mesh rayTest), with and without the face
// hint; the all-pairs test of 2000 proxies with 50 movers per step (spatial
// hash and brute force) against Bullet's dynamic AABB tree broad phase; and
// sphere, capsule and box contacts against the heightfield.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <memory>
#include <random>
#include <vector>

#include "BulletMesh.h"
#include "PhyMeshFixture.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/BP/BroadPhase.h"
#include "numeric/TQuaternion.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "phy/shapes/PairDispatch.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using Vec = vdl::GVec3<float>;
using vdl::phy::col::TMat34;

// The heightfield as our descriptor and as Bullet's BVH triangle mesh.
struct Field {
    vdl::res::CUnmanagedRes bin;
    vdl::phy::CTriMesh_Descriptor desc;
    vdl::phy::TShapeGroundTriMesh ground;
    phybench::BulletMesh bullet;
    btCollisionObject object;

    Field() {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::phyAPI::Init(nullptr);
        phytest::BuildResource(phytest::Heightfield(128, 0.5f, 4.0f, 3), bin);
        desc.Init(vdl::res::CResLock(&bin)(phytest::TStr("phyMesh_Descriptor")));
        ground.mMesh = &desc;
        ground.SetDirty();
        bullet.Build(desc);
        object.setCollisionShape(bullet.shape.get());
    }
};

Field& TheField() {
    static Field field;
    return field;
}

// Rays walking over the field in short steps, as a character's ground probe.
struct Ray {
    Vec from, to;
};
std::vector<Ray> Rays() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    std::vector<Ray> rays;
    Vec p(10, 10, 8);
    for (int i = 0; i < 4096; ++i) {
        p.x = std::min(63.0f, std::max(1.0f, p.x + step(rng) + 0.01f));
        p.y = std::min(63.0f, std::max(1.0f, p.y + step(rng) + 0.01f));
        rays.push_back(Ray{p, p + Vec(step(rng), step(rng), -12.0f)});
    }
    return rays;
}

void BM_RayHeightfield_Ours(benchmark::State& state) {
    Field& f = TheField();
    const std::vector<Ray> rays = Rays();
    const TMat34 identity = TMat34::Identity();
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 4095];
        vdl::phy::col::TRayCollisionData data;
        benchmark::DoNotOptimize(f.ground.TestRay(identity, r.from, r.to - r.from, 1.0f, data));
    }
}
BENCHMARK(BM_RayHeightfield_Ours);

void BM_RayHeightfield_OursHint(benchmark::State& state) {
    Field& f = TheField();
    const std::vector<Ray> rays = Rays();
    size_t i = 0;
    unsigned face = 0xFFFF;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 4095];
        float t;
        Vec p, n;
        benchmark::DoNotOptimize(f.ground.TestRayWithCache(r.from, r.to - r.from, 1.0f, t, p, n, face));
    }
}
BENCHMARK(BM_RayHeightfield_OursHint);

void BM_RayHeightfield_Bullet(benchmark::State& state) {
    Field& f = TheField();
    const std::vector<Ray> rays = Rays();
    const btTransform identity = btTransform::getIdentity();
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 4095];
        const btVector3 from(r.from.x, r.from.y, r.from.z), to(r.to.x, r.to.y, r.to.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to), &f.object, f.bullet.shape.get(), identity,
                                        cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
}
BENCHMARK(BM_RayHeightfield_Bullet);

// 2000 boxes of a level, 50 of them moving each step.
struct Scene {
    std::vector<Vec> centre, half;
    Scene() {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> x(0.0f, 256.0f), z(0.0f, 40.0f), s(0.3f, 2.5f);
        for (int i = 0; i < 2000; ++i) {
            centre.push_back(Vec(x(rng), x(rng), z(rng)));
            half.push_back(Vec(s(rng), s(rng), s(rng)));
        }
    }
    vdl::phy::col::GAABB<3u> Box(int i, float shift) const {
        vdl::phy::col::GAABB<3u> b;
        b.mMin = centre[size_t(i)] - half[size_t(i)] + Vec(shift, 0, 0);
        b.mMax = centre[size_t(i)] + half[size_t(i)] + Vec(shift, 0, 0);
        return b;
    }
};

bool AcceptAll(void*, void*, void*, void*) { return true; }

void RunOurs(benchmark::State& state, vdl::phy::bp::IBroadPhase& bp) {
    const Scene scene;
    std::vector<vdl::phy::bp::TProxyId> ids;
    std::vector<int> objects(2000);
    for (int i = 0; i < 2000; ++i) {
        ids.push_back(bp.Add(&objects[size_t(i)], nullptr, vdl::phy::col::TSimpleBV3(scene.Box(i, 0)), 1));
    }
    vdl::phy::bp::TPairTable table(100);
    int frame = 0;
    for (auto _ : state) {
        const float shift = float(frame % 20) * 0.1f;
        for (int m = 0; m < 50; ++m) {
            const int i = (frame * 50 + m) % 2000;
            bp.Set(ids[size_t(i)], vdl::phy::col::TSimpleBV3(scene.Box(i, shift)));
        }
        table.Sweep();
        ++table.mFrame;
        bp.Update();
        benchmark::DoNotOptimize(bp.TestAll(&table, &AcceptAll, 13));
        ++frame;
    }
}

void BM_TestAll2000_SpatialHash(benchmark::State& state) {
    unsigned counts[3];
    vdl::phy::col::TVec3 cell;
    vdl::phy::bp::Fit_SpatialHash_To_Extents(Vec(256, 256, 48), Vec(15, 15, 48), Vec(1, 1, 0), counts, cell);
    vdl::phy::bp::CSpatialHashBP bp(2058, counts, cell);
    RunOurs(state, bp);
}
BENCHMARK(BM_TestAll2000_SpatialHash);

void BM_TestAll2000_BruteForce(benchmark::State& state) {
    vdl::phy::bp::CBruteForceBP bp(2058);
    RunOurs(state, bp);
}
BENCHMARK(BM_TestAll2000_BruteForce);

void BM_TestAll2000_Bullet(benchmark::State& state) {
    const Scene scene;
    btDbvtBroadphase bp;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    std::vector<btBroadphaseProxy*> proxies;
    std::vector<int> objects(2000);
    for (int i = 0; i < 2000; ++i) {
        const auto b = scene.Box(i, 0);
        proxies.push_back(bp.createProxy(btVector3(b.mMin.x, b.mMin.y, b.mMin.z), btVector3(b.mMax.x, b.mMax.y, b.mMax.z),
                                         BOX_SHAPE_PROXYTYPE, &objects[size_t(i)], 1, -1, &dispatcher));
    }
    int frame = 0;
    for (auto _ : state) {
        const float shift = float(frame % 20) * 0.1f;
        for (int m = 0; m < 50; ++m) {
            const int i = (frame * 50 + m) % 2000;
            const auto b = scene.Box(i, shift);
            bp.setAabb(proxies[size_t(i)], btVector3(b.mMin.x, b.mMin.y, b.mMin.z),
                       btVector3(b.mMax.x, b.mMax.y, b.mMax.z), &dispatcher);
        }
        bp.calculateOverlappingPairs(&dispatcher);
        benchmark::DoNotOptimize(bp.getOverlappingPairCache()->getNumOverlappingPairs());
        ++frame;
    }
}
BENCHMARK(BM_TestAll2000_Bullet);

// Primitives resting on the field at spots along a path.
template <class TShape>
void GroundContactsOurs(benchmark::State& state, TShape& shape, float lift) {
    Field& f = TheField();
    shape.SetDirty();
    const TMat34 identity = TMat34::Identity();
    int i = 0;
    for (auto _ : state) {
        const float x = 2.0f + float(i % 500) * 0.1f;
        const TMat34 pose = vdl::numeric::TQuaternion<float>::Identity().ToMat3x4(Vec(x, 20.0f, lift));
        vdl::phy::col::TContactManifold m;
        benchmark::DoNotOptimize(vdl::phy::SPairwiseTestDispatcher::Contact(&shape, pose, &f.ground, identity, m, nullptr));
        ++i;
    }
}

void GroundContactsBullet(benchmark::State& state, btCollisionShape* shape, float lift) {
    Field& f = TheField();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btCollisionObject body;
    body.setCollisionShape(shape);
    struct Deepest : btCollisionWorld::ContactResultCallback {
        btScalar depth = 0;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            depth = std::min(depth, cp.getDistance());
            return 0;
        }
    };
    int i = 0;
    for (auto _ : state) {
        const float x = 2.0f + float(i % 500) * 0.1f;
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 20.0f, lift)));
        Deepest cb;
        world.contactPairTest(&body, &f.object, cb);
        benchmark::DoNotOptimize(cb.depth);
        ++i;
    }
}

void BM_GroundSphere_Ours(benchmark::State& state) {
    vdl::phy::TShapeSphere s;
    s.mRadius = 0.6f;
    GroundContactsOurs(state, s, 4.0f);
}
BENCHMARK(BM_GroundSphere_Ours);
void BM_GroundSphere_Bullet(benchmark::State& state) {
    btSphereShape s(0.6f);
    GroundContactsBullet(state, &s, 4.0f);
}
BENCHMARK(BM_GroundSphere_Bullet);
void BM_GroundCapsule_Ours(benchmark::State& state) {
    vdl::phy::TShapeCapsule s;
    s.mRadius = 0.4f;
    s.mHeight = 1.2f;
    GroundContactsOurs(state, s, 4.0f);
}
BENCHMARK(BM_GroundCapsule_Ours);
void BM_GroundCapsule_Bullet(benchmark::State& state) {
    btCapsuleShape s(0.4f, 1.2f);
    GroundContactsBullet(state, &s, 4.0f);
}
BENCHMARK(BM_GroundCapsule_Bullet);
void BM_GroundBox_Ours(benchmark::State& state) {
    vdl::phy::TShapeBox s;
    s.mHalfSizes = Vec(0.5f, 0.5f, 0.5f);
    GroundContactsOurs(state, s, 4.0f);
}
BENCHMARK(BM_GroundBox_Ours);
void BM_GroundBox_Bullet(benchmark::State& state) {
    btBoxShape s(btVector3(0.5f, 0.5f, 0.5f));
    GroundContactsBullet(state, &s, 4.0f);
}
BENCHMARK(BM_GroundBox_Bullet);

}  // namespace

BENCHMARK_MAIN();

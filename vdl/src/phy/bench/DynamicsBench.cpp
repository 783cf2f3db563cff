// Rigid-body dynamics against Bullet (float build), both stepping 1/64 s with
// sleeping off unless said: the 465-box pyramid (30 rows of 1 m boxes,
// friction 0.75) at 10 to 200 velocity iterations (ours also by sub-iteration
// cap and shock passes), with the largest box
// displacement over 10 s after 1 s of settling as the "drift_cm" counter
// (goals: time per step at most 1.0x Bullet's, each engine at the fewest
// iterations of the curve that keep the drift below 2, 1.5 and 1 cm); the
// 55-box pyramid; 500 bodies raining
// onto a 32k-face heightfield; 2000 frozen bodies against Bullet's sleeping
// ones; a 20-box chain on ball joints released horizontally against Bullet's
// point-to-point chain, both at 10 iterations, with the largest joint error
// as the "joint_err_mm" counter. Each benchmark runs a fixed number of steps
// from the same start.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BenchSmoke.h"
#include "BulletMesh.h"
#include "PhyMeshFixture.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CShapeManager.h"
#include "phy/constraints/CJoint.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using namespace vdl;
using Vec = GVec3<float>;
using Pose = GPosQuat<float>;

Pose At(float x, float y, float z) { return Pose(Vec(x, y, z), numeric::TQuaternion<float>::Identity()); }

// Box centres of a pyramid of `rows` rows of 1 m boxes on z = 0.
std::vector<Vec> Pyramid(int rows) {
    std::vector<Vec> out;
    for (int r = 0; r < rows; ++r) {
        const int n = rows - r;
        for (int j = 0; j < n; ++j) out.emplace_back((float(j) - float(n - 1) * 0.5f), 0.0f, 0.5f + float(r));
    }
    return out;
}

float LargestDrift(const std::vector<Vec>& a, const std::vector<Vec>& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, Length(a[i] - b[i]));
    return worst;
}

// ---- ours

struct OurScene {
    phyUniverse world;
    phyCRS crs;
    std::vector<phyRigid> bodies;
    std::unique_ptr<res::CUnmanagedRes> mesh;

    explicit OurScene(unsigned capacity, bool ground = true) {
        krt::CHStrMgr::Holder().Init();
        phyAPI::Init(nullptr);
        phyUniverse::TParams wp;
        wp.broadPhaseType = 0;
        world = phyAPI::CreateUniverse(wp);
        if (ground) {
            world.CreateGeomBox(Vec(200, 200, 0.5f), At(0, 0, -0.5f), Pose::Identity(), phy::CGeom::eStatic);
        }
        phyCRS::TParams p;
        p.mMaxRigids = capacity;
        p.mMaxPairs = 10 * capacity;
        p.mBroadPhase = 1;
        p.mExtents = Vec(256, 256, 64);
        p.mCellSize = Vec(2, 2, 2);
        crs = world.CreateCRS(p);
        crs.SetFreezingParams(0.0f, 1.0f);
    }
    ~OurScene() { world.Destroy(); }

    void Heightfield() {
        mesh = std::make_unique<res::CUnmanagedRes>();
        phytest::BuildResource(phytest::Heightfield(128, 1.0f, 2.0f, 3), *mesh);
        const unsigned id =
            phyShapeManager::GetImp(phyAPI::GetShapeManager())->RegisterShape(res::CResLock(mesh.get()), false, nullptr);
        world.CreateGeomGroundTriMesh(id);
    }
    void Box(const Vec& at) {
        bodies.push_back(crs.CreateRigidBox(Vec(0.5f, 0.5f, 0.5f), At(at.x, at.y, at.z), Pose::Identity()));
        bodies.back().SetMass(1.0f, true);
    }
    void Sphere(const Vec& at) {
        bodies.push_back(crs.CreateRigidSphere(0.5f, At(at.x, at.y, at.z), Pose::Identity()));
        bodies.back().SetMass(1.0f, true);
    }
    void Step() { world.UpdateStep(1.0f / 64.0f); }
    std::vector<Vec> Centres() const {
        std::vector<Vec> out;
        for (const phyRigid& b : bodies) out.push_back(b.GetPos());
        return out;
    }
};

// ---- Bullet

struct BulletScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(200, 200, 0.5f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphereShape{0.5f};
    phybench::BulletMesh field;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BulletScene(bool ground = true) {
        world.setGravity(btVector3(0, 0, -9.8f));
        if (ground) Add(&groundShape, 0.0f, btVector3(0, 0, -0.5f), 1.0f);
    }
    ~BulletScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, float friction = 0.75f) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = t;
        info.m_friction = friction;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Heightfield(const phy::CTriMesh_Descriptor& desc) {
        field.Build(desc);
        Add(field.shape.get(), 0.0f, btVector3(0, 0, 0), 1.0f);
    }
    btRigidBody* Dynamic(btCollisionShape* shape, const Vec& at) {
        btRigidBody* b = Add(shape, 1.0f, btVector3(at.x, at.y, at.z));
        b->setActivationState(DISABLE_DEACTIVATION);
        return b;
    }
    void Step() { world.stepSimulation(1.0f / 64.0f, 0); }
    std::vector<Vec> Centres(size_t first) const {
        std::vector<Vec> out;
        for (size_t i = first; i < bodies.size(); ++i) {
            const btVector3& p = bodies[i]->getCenterOfMassPosition();
            out.emplace_back(p.x(), p.y(), p.z());
        }
        return out;
    }
};

// ---- pyramids: 64 untimed settling steps, then 640 timed steps

// Arguments (named in the benchmark's name): rows, velocity iterations
// ("iters"), and for ours the sub-iteration cap ("solves": SolveVel calls per
// contact and iteration; 3 is the default, 1 visits each point once per
// iteration as Bullet does) and the shock-propagation passes ("shock").
void BM_Pyramid_Ours(benchmark::State& state) {
    const int rows = int(state.range(0));
    OurScene s(512);
    s.crs.SetSolverIterations(unsigned(state.range(1)), unsigned(state.range(2)), 1);
    phy::CConstrainedRigidSystem::GetImp(s.crs)->mContactParams.mShockIterations = unsigned(state.range(3));
    for (const Vec& c : Pyramid(rows)) s.Box(c);
    for (int i = 0; i < 64; ++i) s.Step();
    const std::vector<Vec> settled = s.Centres();
    for (auto _ : state) s.Step();
    state.counters["drift_cm"] = 100.0f * LargestDrift(settled, s.Centres());
}

void BM_Pyramid_Bullet(benchmark::State& state) {
    const int rows = int(state.range(0));
    BulletScene s;
    s.world.getSolverInfo().m_numIterations = int(state.range(1));
    for (const Vec& c : Pyramid(rows)) s.Dynamic(&s.boxShape, c);
    for (int i = 0; i < 64; ++i) s.Step();
    const std::vector<Vec> settled = s.Centres(1);
    for (auto _ : state) s.Step();
    state.counters["drift_cm"] = 100.0f * LargestDrift(settled, s.Centres(1));
}

// The iteration counts of the stability-versus-cost curve: the drift of each
// engine at each count, the fewest that keep it under 1, 1.5 and 2 cm.
constexpr int kCurve[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 120, 140, 160, 200};

void PyramidArgs(benchmark::internal::Benchmark* b) {
    for (int it : kCurve) b->Args({30, it});
    b->Args({10, 10});
    b->ArgNames({"rows", "iters"});
    b->Iterations(vdlbench::FixedIterations(640))->Unit(benchmark::kMillisecond);
}
void OurPyramidArgs(benchmark::internal::Benchmark* b) {
    for (int it : {10, 20, 50, 100, 200}) {
        b->Args({30, it, 3, 0});
        b->Args({30, it, 1, 0});
    }
    for (int it : kCurve) b->Args({30, it, 1, 1});
    b->Args({10, 10, 3, 0});
    b->Args({10, 10, 1, 1});
    b->ArgNames({"rows", "iters", "solves", "shock"});
    b->Iterations(vdlbench::FixedIterations(640))->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Pyramid_Ours)->Apply(OurPyramidArgs);
BENCHMARK(BM_Pyramid_Bullet)->Apply(PyramidArgs);

// ---- a 20-box chain on ball joints, 640 steps from the horizontal

constexpr int kChainLinks = 20;
constexpr float kChainHalf = 0.1f;

void BM_JointChain_Ours(benchmark::State& state) {
    OurScene s(32, false);
    // Twenty bodies: the all-pairs broad phase.
    phyCRS(s.crs).Destroy();
    phyCRS::TParams p;
    p.mMaxRigids = 32;
    p.mMaxPairs = 512;
    s.crs = s.world.CreateCRS(p);
    s.crs.SetFreezingParams(0.0f, 1.0f);
    s.crs.SetSolverIterations(10, unsigned(state.range(0)), 1);
    std::vector<phyJoint> joints;
    for (int i = 0; i < kChainLinks; ++i) {
        s.bodies.push_back(s.crs.CreateRigidBox(Vec(kChainHalf, 0.05f, 0.05f),
                                                At(2 * kChainHalf * i + kChainHalf, 0, 10), Pose::Identity()));
        s.bodies.back().SetMass(1.0f, true);
        s.bodies.back().GetCOP().SetCollisionGroup(1);  // links never collide
        const Pose pivot = At(2 * kChainHalf * i, 0, 10);
        joints.push_back(i == 0 ? s.crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, s.bodies[0])
                                : s.crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, s.bodies[i - 1],
                                                    s.bodies[i]));
    }
    for (auto _ : state) s.Step();
    float worst = 0.0f;
    for (phyJoint& j : joints) {
        auto* imp = static_cast<phy::CJoint*>(j.mJoint);
        imp->RecomputeGlobalPQ();
        worst = std::max(worst, Length(imp->mFrame1Global.mPos - imp->mFrame2Global.mPos));
    }
    state.counters["joint_err_mm"] = 1000.0f * worst;
}

void BM_JointChain_Bullet(benchmark::State& state) {
    BulletScene s(false);
    s.world.getSolverInfo().m_numIterations = 10;
    btBoxShape linkShape(btVector3(kChainHalf, 0.05f, 0.05f));
    std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
    for (int i = 0; i < kChainLinks; ++i) {
        btRigidBody* b = s.Dynamic(&linkShape, Vec(2 * kChainHalf * i + kChainHalf, 0, 10));
        s.world.removeRigidBody(b);
        s.world.addRigidBody(b, 2, 1);  // links never collide
        if (i == 0) {
            joints.push_back(std::make_unique<btPoint2PointConstraint>(*b, btVector3(-kChainHalf, 0, 0)));
        } else {
            joints.push_back(std::make_unique<btPoint2PointConstraint>(
                *s.bodies[size_t(i - 1)], *b, btVector3(kChainHalf, 0, 0), btVector3(-kChainHalf, 0, 0)));
        }
        s.world.addConstraint(joints.back().get(), true);
    }
    for (auto _ : state) s.Step();
    float worst = 0.0f;
    for (int i = 0; i < kChainLinks; ++i) {
        const btVector3 a = s.bodies[size_t(i)]->getWorldTransform() * btVector3(-kChainHalf, 0, 0);
        const btVector3 b = i == 0 ? btVector3(0, 0, 10)
                                   : s.bodies[size_t(i - 1)]->getWorldTransform() * btVector3(kChainHalf, 0, 0);
        worst = std::max(worst, float((a - b).length()));
    }
    state.counters["joint_err_mm"] = 1000.0f * worst;
    for (auto& j : joints) s.world.removeConstraint(j.get());
}
// Argument: the velocity sub-iteration cap (1: one solve per joint per iteration, as Bullet).
BENCHMARK(BM_JointChain_Ours)->Arg(1)->Arg(3)->Iterations(vdlbench::FixedIterations(640))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JointChain_Bullet)->Iterations(vdlbench::FixedIterations(640))->Unit(benchmark::kMicrosecond);

// ---- 500 spheres and boxes raining onto the heightfield, 320 steps

std::vector<Vec> RainStarts() {
    std::vector<Vec> out;
    for (int i = 0; i < 500; ++i) {
        out.emplace_back(20.0f + float(i % 20) * 4.0f, 20.0f + float((i / 20) % 25) * 3.5f, 6.0f + float(i % 7) * 1.5f);
    }
    return out;
}

void BM_Rain_Ours(benchmark::State& state) {
    OurScene s(512, false);
    s.Heightfield();
    const std::vector<Vec> starts = RainStarts();
    for (size_t i = 0; i < starts.size(); ++i) {
        if (i % 2 == 0) {
            s.Sphere(starts[i]);
        } else {
            s.Box(starts[i]);
        }
    }
    for (auto _ : state) s.Step();
}

void BM_Rain_Bullet(benchmark::State& state) {
    OurScene descriptorOnly(1, false);
    descriptorOnly.Heightfield();
    const phy::CTriMesh_Descriptor* desc =
        static_cast<phy::CGeomGroundTriMesh*>(phyGeom::GetImp(descriptorOnly.world.GetGeomGround(0)))->mTypedShape.mMesh;
    BulletScene s(false);
    s.Heightfield(*desc);
    const std::vector<Vec> starts = RainStarts();
    for (size_t i = 0; i < starts.size(); ++i) s.Dynamic(i % 2 == 0 ? static_cast<btCollisionShape*>(&s.sphereShape)
                                                                  : static_cast<btCollisionShape*>(&s.boxShape),
                                                       starts[i]);
    for (auto _ : state) s.Step();
}
BENCHMARK(BM_Rain_Ours)->Iterations(vdlbench::FixedIterations(320))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rain_Bullet)->Iterations(vdlbench::FixedIterations(320))->Unit(benchmark::kMillisecond);

// ---- 2000 resting boxes, frozen (ours) or asleep (Bullet), 200 steps

std::vector<Vec> Grid2000() {
    std::vector<Vec> out;
    for (int i = 0; i < 2000; ++i) out.emplace_back(float(i % 50) * 2.0f - 50.0f, float(i / 50) * 2.0f - 40.0f, 0.5f);
    return out;
}

void BM_Frozen2000_Ours(benchmark::State& state) {
    OurScene s(2048);
    s.crs.SetFreezingParams(0.01f, 1.0f);
    for (const Vec& c : Grid2000()) s.Box(c);
    phy::CConstrainedRigidSystem::GetImp(s.crs)->FreezeAll();
    for (auto _ : state) s.Step();
    state.counters["frozen"] = s.crs.ComputeFrozenFraction();
}

void BM_Frozen2000_Bullet(benchmark::State& state) {
    BulletScene s;
    for (const Vec& c : Grid2000()) {
        btRigidBody* b = s.Add(&s.boxShape, 1.0f, btVector3(c.x, c.y, c.z));
        b->setActivationState(ISLAND_SLEEPING);
    }
    for (auto _ : state) s.Step();
}
BENCHMARK(BM_Frozen2000_Ours)->Iterations(vdlbench::FixedIterations(200))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frozen2000_Bullet)->Iterations(vdlbench::FixedIterations(200))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

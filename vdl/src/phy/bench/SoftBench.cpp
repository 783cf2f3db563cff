// Ropes and cloth against Bullet's soft bodies (float build): a 32-particle
// rope pinned at one end and an 8 x 8 cloth pinned at two corners, both
// hanging under gravity, one step of 1/32 s per iteration with 3 relaxation
// (Bullet: position) iterations and no collisions. Goal: at most 1.0x Bullet.
#include <benchmark/benchmark.h>

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "CPSTestUtil.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;

// The values set here mirror RunBullet: cdMethod 0 goes with m_cfg.collisions = 0, and the drag of
// 0.1 with m_cfg.kDP.
cpstest::Spec RopeSpec() {
    cpstest::Spec s = cpstest::Rope(32, 0.1f);
    s.cdMethod = 0;
    s.drag = 0.1f;
    return s;
}

cpstest::Spec ClothSpec() {
    cpstest::Spec s = cpstest::Cloth(8, 8, 0.1f, 8);
    s.cdMethod = 0;
    s.drag = 0.1f;
    return s;
}

// The system is created from the bytes that Write puts into `bin`, so that call comes first.
// Motion carries over from one iteration to the next, and the last particle is read before
// Destroy, while the world still exists.
void RunOurs(benchmark::State& state, const cpstest::Spec& spec) {
    krt::CHStrMgr::Holder().Init();
    phyAPI::Init(nullptr);
    phyUniverse::TParams params;
    params.broadPhaseType = 0;
    phyUniverse world = phyAPI::CreateUniverse(params);
    res::CUnmanagedRes bin;
    spec.Write(bin);
    phy::CConstrainedParticleSystem* cps = phyUniverse::GetImp(world)->CreateCPS(cpstest::Item(bin));
    for (auto _ : state) world.SingleStep();
    benchmark::DoNotOptimize(cps->mPositions[cps->NumParticles() - 1]);
    world.Destroy();
    phyAPI::Shutdown();
}

void RunBullet(benchmark::State& state, bool cloth) {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -9.8f));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    // Soft bodies take their gravity from the world info, not from setGravity, so both are set.
    info.m_gravity = btVector3(0, 0, -9.8f);
    info.m_sparsesdf.Initialize();
    // Both bodies match our specs. CreateRope adds two nodes to its resolution, so 30 gives 32
    // nodes, 3.1 / 31 = 0.1 apart, with bit 1 pinning the first. The patch has 8 x 8 nodes 0.7 / 7
    // = 0.1 apart, and 1 + 2 pins the two corners at z = 0.
    btSoftBody* body = cloth ? btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(0.7f, 0, 0),
                                                              btVector3(0, 0, -0.7f), btVector3(0.7f, 0, -0.7f), 8, 8,
                                                              1 + 2, true)
                             : btSoftBodyHelpers::CreateRope(info, btVector3(0, 0, 0), btVector3(3.1f, 0, 0), 30, 1);
    body->m_cfg.piterations = 3;
    body->m_cfg.kDP = 0.1f;
    body->m_cfg.collisions = 0;
    world.addSoftBody(body);
    // With zero substeps allowed, Bullet takes exactly one step of the given length per call
    // instead of collecting time for fixed steps.
    for (auto _ : state) world.stepSimulation(1.0f / 32.0f, 0, 1.0f / 32.0f);
    benchmark::DoNotOptimize(body->m_nodes[body->m_nodes.size() - 1].m_x);
    // The world does not own the body, so it is taken out first and then deleted here, before the
    // world goes out of scope.
    world.removeSoftBody(body);
    delete body;
}

void BM_Rope_Ours(benchmark::State& state) { RunOurs(state, RopeSpec()); }
void BM_Rope_Bullet(benchmark::State& state) { RunBullet(state, false); }
void BM_Cloth_Ours(benchmark::State& state) { RunOurs(state, ClothSpec()); }
void BM_Cloth_Bullet(benchmark::State& state) { RunBullet(state, true); }
BENCHMARK(BM_Rope_Ours);
BENCHMARK(BM_Rope_Bullet);
BENCHMARK(BM_Cloth_Ours);
BENCHMARK(BM_Cloth_Bullet);

}  // namespace

BENCHMARK_MAIN();

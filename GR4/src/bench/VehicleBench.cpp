// One logic tick of 20 tanks driving over a heightfield (speed ramp, turn,
// next position, intention, ground alignment with its two ground queries
// each), against the same 40 ground queries alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "LevelBenchSupport.h"
#include "PhyMeshFixture.h"
#include "phy/phyAPI.h"
#include "phy/phyQueries.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

constexpr int kVehicles = 20;

// 20 tanks on a 64 x 64 unit heightfield, each driving around its own
// circle of targets; the puppeteer's move is taken to land on the request.
class Convoy {
public:
    Convoy() {
        mGround = phytest::Heightfield(32, 2.0f, 0.5f, 7);
        mStarted = !phyAPI::IsOk();
        if (mStarted) {
            phyAPI::Init(nullptr);
        }
        mWorld = phyAPI::CreateUniverse(phyUniverse::TParams());
        mOk = phytest::AddGroundMesh(mWorld, mGround, mMeshes).IsOk();
        for (int i = 0; i < kVehicles; ++i) {
            const GVec3<float> at(8.0f + 12.0f * float(i % 5), 8.0f + 12.0f * float(i / 5), 0.0f);
            CEntity entity = CEntity::New();
            dtl::CRefPtr<CVehicle> tank(new CVehicle());
            tank->Init(TEntityName("tank"), GPosQuat<float>(at, Yaw2Quat(0.3f * float(i))));
            entity.GetState().SetPhyPosQuat(GPosQuat<float>(at, Yaw2Quat(0.3f * float(i))));
            entity.GetState().SetVehicle(tank.Get());
            phyGeomBox body = mWorld.CreateGeomBox(GVec3<float>(1.2f, 1.8f, 0.5f), GPosQuat<float>(at, GQuat(0.0f, 0.0f, 0.0f, 1.0f)),
                                                   GPosQuat<float>(), 0);
            tank->mPhyGeom = phyGeom::GetImp(body);
            tank->mPhyWorld = mWorld;
            mEntities.push_back(entity);
            mTanks.push_back(tank);
            mBodies.push_back(body);
            mCentres.push_back(at);
        }
    }
    ~Convoy() {
        for (size_t i = 0; i < mEntities.size(); ++i) {
            mTanks[i]->mPhyGeom = nullptr;
            mEntities[i].GetState().SetVehicle(nullptr);
            mBodies[i].Destroy();
            mEntities[i].Delete();
        }
        mTanks.clear();
        mWorld.Destroy();
        if (mStarted) {
            phyAPI::Shutdown();
        }
    }
    bool Ok() const { return mOk; }
    // Out of line so that a profiler can collect the tick apart from the
    // set-up (valgrind --toggle-collect='*Convoy::Tick*').
    __attribute__((noinline)) void Tick(uint32_t tick) {
        for (size_t i = 0; i < mTanks.size(); ++i) {
            CVehicle& tank = *mTanks[i];
            const float angle = 0.01f * float(tick) + float(i);
            const GVec3<float> target = mCentres[i] + GVec3<float>(5.0f * std::cos(angle), 5.0f * std::sin(angle), 0.0f);
            tank.MoveTo(target, CVehicle::eMoveForward);
            CEntityIntention& intention = mEntities[i].GetIntention();
            tank.UpdateIntention(intention);
            intention.AllDone();
            tank.SetPosition(tank.mRequestedPosition);
        }
    }
    // The two ground queries of each tank's alignment, alone.
    int GroundQueries() {
        int found = 0;
        for (const dtl::CRefPtr<CVehicle>& tank : mTanks) {
            const GVec3<float> ahead = Yaw2Direction(tank->mHeadingYaw) * 2.0f;
            const GVec3<float> up(0.0f, 0.0f, 3.0f);
            phyQueryGroundReport front, back;
            found += mWorld.QueryGround(front, tank->mPosition + ahead + up, 100.0f, 0) ? 1 : 0;
            found += mWorld.QueryGround(back, tank->mPosition - ahead + up, 100.0f, 0) ? 1 : 0;
        }
        return found;
    }

private:
    phytest::MeshSpec mGround;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mMeshes;
    bool mStarted = false;
    bool mOk = false;
    phyUniverse mWorld;
    std::vector<CEntity> mEntities;
    std::vector<dtl::CRefPtr<CVehicle>> mTanks;
    std::vector<phyGeomBox> mBodies;
    std::vector<GVec3<float>> mCentres;
};

void BM_Tick20VehiclesDriving(benchmark::State& state) {
    CLevelBench engine;
    Convoy convoy;
    if (!engine.Ok() || !convoy.Ok()) {
        state.SkipWithError("no content package or no ground");
        return;
    }
    uint32_t tick = 0;
    for (auto _ : state) {
        convoy.Tick(tick++);
    }
}
BENCHMARK(BM_Tick20VehiclesDriving)->Unit(benchmark::kMicrosecond);

void BM_Anchor40GroundQueries(benchmark::State& state) {
    CLevelBench engine;
    Convoy convoy;
    if (!engine.Ok() || !convoy.Ok()) {
        state.SkipWithError("no content package or no ground");
        return;
    }
    // The tanks spread out first, as in the driving run.
    for (uint32_t tick = 0; tick < 100; ++tick) {
        convoy.Tick(tick);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convoy.GroundQueries());
    }
}
BENCHMARK(BM_Anchor40GroundQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

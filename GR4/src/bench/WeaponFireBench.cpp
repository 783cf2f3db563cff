// Shots on a level of 50 awake soldiers, GL on the null table: one instant
// rifle shot into the crowd, and one shotgun shot whose cone holds them all.
// The victims are healed after each shot so every shot hits the same crowd.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CWeaponLibrary.h"
#include "LevelBenchSupport.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// The player at the origin facing +x and 50 soldiers in a block 6 to 15
// ahead of it, inside a 4-degree half cone.
void ShotIntoCrowd(benchmark::State& state, const char* weaponKeys) {
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::string text = "{ .entities [ { .name me .type player .position <0. 0. 0.> }";
    for (int i = 0; i < 50; ++i) {
        const float x = 6.0f + float(i / 5);
        const float y = (float(i % 5) - 2.0f) * 0.08f * x / 6.0f;
        text += " { .name s" + std::to_string(i) + " .type enemy .position <" + std::to_string(x) + " " +
                std::to_string(y) + " 0.> .geometry { .radius 0.3 .height 1.8 } }";
    }
    text += " ] }";
    res::CUnmanagedRes res;
    CLevelImpl level(CLevel::TStr("bench"));
    level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(30.0f, 30.0f, 10.0f));
    if (!bench.LoadLevel(state, text, res, level)) {
        return;
    }
    level.OnTick();
    for (CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
        e->mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        e->UpdatePhysics();
    }
    res::CUnmanagedRes table;
    {
        const std::string weapons = std::string("{ .weapons { .w { ") + weaponKeys + " } } }";
        krt::CMemInputStream stream(weapons.data(), unsigned(weapons.size()));
        res::CTextParser::Load(&stream, table, nullptr);
    }
    level.GetWeaponTable()->Clear();
    level.GetWeaponTable()->Load(res::CResLock(&table));
    dtl::CRefPtr<CWeapon> weapon = level.GetWeaponTable()->CreateWeapon(0);
    CEntityImpl* me = level.GetEntities().Find(TEntityName("me")).GetImpl();
    if (!weapon || me == nullptr) {
        state.SkipWithError("no weapon or no player");
        level.End();
        return;
    }
    const GVec3<float> eye = me->mState.GetShootOrigin();
    me->mState.SetEyeData(eye, eye + GVec3<float>(1.0f, 0.0f, 0.0f));
    std::vector<CEntityImpl*> crowd;
    for (CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
        if (e != me) {
            crowd.push_back(e);
        }
    }
    int64_t hits = 0;
    for (auto _ : state) {
        hits += weapon->Shoot(*me, eye + GVec3<float>(10.0f, 0.0f, 0.0f), level, false) ? 1 : 0;
        state.PauseTiming();
        for (CEntityImpl* e : crowd) {
            e->mState.SetLife(100.0f);
        }
        state.ResumeTiming();
    }
    state.counters["hit share"] = benchmark::Counter(double(hits) / double(state.iterations()));
    level.GetWeaponTable()->Clear();
    level.End();
}

void BM_InstantShotInto50(benchmark::State& state) {
    ShotIntoCrowd(state, ".class assault .damage 1 .max_distance 40");
}
BENCHMARK(BM_InstantShotInto50)->Unit(benchmark::kMicrosecond);

void BM_ShotgunShotInto50(benchmark::State& state) {
    ShotIntoCrowd(state, ".class shotgun .damage 1 .distance 5 .max_distance 20");
}
BENCHMARK(BM_ShotgunShotInto50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The effects manager on a level over the null GL table with the built
// content package: one frame of 200 live impacts against the same 200
// particle systems updated bare (the manager's share of the frame), and 1000
// spawns and ends of an impact with particles and a sound, per effect.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "level/CLevelImpl.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "LevelBenchSupport.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

using TName = CFXManager::TName;
constexpr uint32_t kLive = 200;

// Four impacts of 50 pooled systems each (a template pools at most 64) that
// keep emitting (no emission limit), so every frame moves, ages and draws
// particles.
#define BENCH_IMPACT(NAME)                                                                                    \
    " ." NAME " { .timeToLive 0 .max_instances 50 .particle_params { .max_particles 16"                         \
    "  .max_emitted_particles 0 .particles_second [ 100 100 ] .initial_color [ 1.0 0.8 0.5 1.0 ]"              \
    "  .final_color [ 1.0 0.8 0.5 0.0 ] .initial_size [ 0.02 0.03 ] .final_size [ 0.01 0.02 ] .initial_speed 4.0" \
    "  .dispersion 0.6 .acceleration [ 0 0 -9.8 ] .life_time 150 .sparks true .sparks_length 2.5"              \
    "  .texture @\"data/effects/tex/spark.bin\" .additive_blend true } }"
const char* const kTable = "{" BENCH_IMPACT("bench_impact0") BENCH_IMPACT("bench_impact1") BENCH_IMPACT(
    "bench_impact2") BENCH_IMPACT("bench_impact3") "  .bench_shot { .timeToLive 500 .max_instances 16"
                             " .particle_params { .max_particles 8 .max_emitted_particles 8"
                             "  .particles_second [ 160 160 ] .life_time 350 .texture @\"data/effects/tex/spark.bin\" }"
                             "  .sound @\"sounds/fx/impact_stone.wav\" .tag impact } }";
#undef BENCH_IMPACT

const TName& ImpactName(uint32_t i) {
    static const TName names[4] = {TName("bench_impact0"), TName("bench_impact1"), TName("bench_impact2"),
                                   TName("bench_impact3")};
    return names[i % 4];
}

// A loaded empty level whose effects manager has the bench table's pools.
class CFXBench {
public:
    CFXBench() {
        if (!mBench.Ok()) {
            return;
        }
        krt::CMemInputStream stream(kTable, unsigned(std::char_traits<char>::length(kTable)));
        if (!res::CTextParser::Load(&stream, mTable, nullptr)) {
            return;
        }
        const char* text = "{ }";
        krt::CMemInputStream levelText(text, 3);
        res::CTextParser::Load(&levelText, mLevelText, nullptr);
        mLevel.reset(new CLevelImpl(CLevel::TStr("bench")));
        mLevel->Init(mBench.mEngine, CEngineProbe(mBench.mEngine).GetHudResources(), eLoadNewGame);
        mLevel->GetEffectsLibrary().ParseEffectsTable(res::CResLock(&mTable), nullptr);
        mLevel->Load(res::CResLock(&mLevelText));
        while (!mLevel->LoadStep()) {
        }
        mLevel->GetFX()->KillAllEffects();
        mLevel->GetFX()->SetCameraParams(GVec3<float>(0.0f, -5.0f, 1.5f), GVec3<float>(0.0f, 1.0f, 0.0f),
                                         GVec3<float>(0.0f, 0.0f, 1.0f));
    }
    ~CFXBench() {
        if (mLevel != nullptr) {
            mLevel->End();
        }
    }
    bool Ok() const { return mLevel != nullptr; }
    CFXManager& Fx() { return *mLevel->GetFX(); }

    CLevelBench mBench;
    res::CUnmanagedRes mTable;
    res::CUnmanagedRes mLevelText;
    std::unique_ptr<CLevelImpl> mLevel;
};

GVec3<float> Spot(uint32_t i) { return GVec3<float>(float(i % 20) - 10.0f, float(i / 20) * 2.0f, 0.0f); }

// One manager frame of 200 live impacts (33 ms each).
void BM_FXOnFrame200Impacts(benchmark::State& state) {
    CFXBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::srand(1);
    for (uint32_t i = 0; i < kLive; ++i) {
        bench.Fx().AddLocalEffect(Spot(i), GVec3<float>(0.0f, 0.0f, 1.0f), ImpactName(i), false);
    }
    uint32_t now = 0;
    for (int warm = 0; warm < 30; ++warm) {
        bench.Fx().OnFrame(now += 33);
    }
    if (bench.Fx().GetParticleSystemsInUse() != kLive) {
        state.SkipWithError("the pool did not give 200 systems");
        return;
    }
    for (auto _ : state) {
        bench.Fx().OnFrame(now += 33);
    }
    state.counters["live"] = double(CFXManagerProbe(bench.Fx()).GetLiveCount());
}
BENCHMARK(BM_FXOnFrame200Impacts)->Unit(benchmark::kMicrosecond);

// The same 200 pooled particle systems of those impacts, each moved to its
// emitter and updated by the same 33 ms, without the manager.
void BM_ParticleSystems200Bare(benchmark::State& state) {
    CFXBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::srand(1);
    std::vector<CParticleSystem*> systems;
    for (uint32_t i = 0; i < kLive; ++i) {
        const uint32_t id =
            bench.Fx().AddLocalEffect(Spot(i), GVec3<float>(0.0f, 0.0f, 1.0f), ImpactName(i), false);
        systems.push_back(bench.Fx().GetEffectParticleSystem(id));
    }
    const GVec3<float> right(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    auto frame = [&] {
        CParticleSystem::mViewPosition = GVec3<float>(0.0f, -5.0f, 1.5f);
        CParticleSystem::SetViewDirection(right, up);
        for (uint32_t i = 0; i < kLive; ++i) {
            systems[i]->mEmitterPosition = Spot(i);
            systems[i]->Update(0.033f);
        }
    };
    for (int warm = 0; warm < 30; ++warm) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
}
BENCHMARK(BM_ParticleSystems200Bare)->Unit(benchmark::kMicrosecond);

// 1000 impacts with particles and a sound spawned, then ended: the time per
// effect (spawn and end) is the time shown divided by 1000.
void BM_FXSpawnAndEnd1000(benchmark::State& state) {
    CFXBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::vector<uint32_t> ids(1000);
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000; ++i) {
            ids[i] = bench.Fx().AddLocalEffect(Spot(i % kLive), TName("bench_shot"), false);
        }
        for (uint32_t i = 0; i < 1000; ++i) {
            bench.Fx().RemoveEffect(ids[i], 0.0f, false);
        }
    }
    state.counters["per_effect_us"] =
        benchmark::Counter(double(state.iterations()) * 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FXSpawnAndEnd1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

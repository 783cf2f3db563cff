// 10,000 live particles: one game particle system's Update (simulation and
// quads, over the null GL table) per frame against the plain C++ loop of the
// graphics benchmarks. Both report the time per particle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "PlainParticleLoop.h"
#include "VdlExt/game/CParticleSystem.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/NullRenderAPI.h"

namespace {

constexpr int kSystemParticles = 10000;
constexpr float kSystemStep = 1.0f / 30.0f;

// Reads text in place through a memory stream; true only if the parse succeeds and res ends up
// loaded.
bool ParseBenchText(const std::string& text, vdl::res::CUnmanagedRes& res) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    return vdl::res::CTextParser::Load(&stream, res, nullptr) && res.IsLoaded();
}

// The scene library over the null GL table, made once for the process.
struct TBenchScene {
    // Starts first, by declaration order, because the constructor hands render to gfxAPI::Create.
    vdl::gal::CRenderAPI* render = vdltest::StartNullRenderAPI(256);
    vdl::res::CResManager resources;
    vdl::gfxAPI api;
    vdl::res::CUnmanagedRes level;
    TBenchScene() {
        resources.Init();
        api = vdl::gfxAPI::Create(render, &resources);
        // An empty scene: the benchmark makes its group from level.
        ParseBenchText("{ .Childs { } }", level);
    }
};

TBenchScene& Scene() {
    static TBenchScene scene;
    return scene;
}

// Every slot alive all the time: long lives, a rate that refills at once.
void BM_GameParticleSystemUpdate(benchmark::State& state) {
    TBenchScene& scene = Scene();
    vdl::gfxAPI& api = scene.api;
    vdl::res::CUnmanagedRes& level = scene.level;
    vdl::res::CUnmanagedRes descriptor;
    // At 1,000,000 particles per second a step of 1/30 s asks for about 33,333, over three times
    // the 10,000 slots, so a single step can fill them.
    ParseBenchText("{ .max_particles " + std::to_string(kSystemParticles) +
                       " .max_emitted_particles 0 .particles_second [ 1000000 1000000 ] .life_time 1000000 "
                       ".initial_speed 1.0 .dispersion 0.5 .acceleration [ 0 0 -1.0 ] .final_color [ 0 0 0 0 ] "
                       ".angle_speed [ 90 180 ] .num_sprites [ 4 2 ] .sprites_framerate 8 }",
                   descriptor);
    vdl::gfxScnGrp group(api.Get()->GetWorld()->CreateGroup("Bench", vdl::res::CResLock(&level), nullptr, false));
    // Declared outside the inner scope, since system is given its address and must be gone before
    // the pool is.
    vdl::GR4::CParticleSystem::TPool pool;
    pool.Init(1u << 20, "particles", 0);
    vdl::GR4::TParticleDesc desc;
    desc.name = "Bench";
    vdl::GR4::CParticleSystem::ParseParticleDesc(vdl::res::CResLock(&descriptor), desc);
    {
        vdl::GR4::CParticleSystem system;
        if (!system.Init(desc, group, api.Get()->GetManager(), &pool)) {
            state.SkipWithError("no particle system");
        } else {
            system.InitInstance();
            // Two steps outside the timed loop, so filling the slots does not count as frame time.
            system.Update(kSystemStep);
            system.Update(kSystemStep);
            for (auto _ : state) {
                system.Update(kSystemStep);
                benchmark::DoNotOptimize(system.GetDrawnQuads());
            }
            // Quads drawn by the last step; a value well under 10,000 means the time per particle
            // below is divided by too many particles.
            state.counters["live"] = system.GetDrawnQuads();
        }
        // Runs after a failed Init too, as both branches lead here.
        system.End();
        vdl::GR4::CParticleSystem::EndRotationTables();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSystemParticles);
    // The rate is particles per second and kInvert turns it into seconds per particle: 100
    // iterations in 0.02 s are 1,000,000 particles, so 2e-8 s, or 20 ns each.
    state.counters["ns/particle"] = benchmark::Counter(double(state.iterations()) * kSystemParticles,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameParticleSystemUpdate)->Unit(benchmark::kMicrosecond);

// Same count and step as the system above, so the two results compare directly.
void BM_GamePlainParticleLoop(benchmark::State& state) {
    benchanchor::PlainParticleLoop(state, kSystemParticles, kSystemStep);
}
BENCHMARK(BM_GamePlainParticleLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

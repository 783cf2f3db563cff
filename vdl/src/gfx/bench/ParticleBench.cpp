// 10,000 particles: one particle visual's Update and Commit per frame (over
// the null GL table) against the plain C++ loop of PlainParticleLoop.h.
// Both report the time per particle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CVisualPS.h"
#include "gfx/gfxGID.h"
#include "krt/streams/Streams.h"
#include "numeric/GMat3x4.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/NullRenderAPI.h"
#include "vdltest/TempDir.h"
#include "PlainParticleLoop.h"

namespace {

constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 30.0f;

bool ParseText(const std::string& text, vdl::res::CUnmanagedRes& res) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    return vdl::res::CTextParser::Load(&stream, res, nullptr) && res.IsLoaded();
}

// The member initializer starts the null render API before the constructor body runs. The body
// then registers the QNT factory before creating the library root, which takes both the render API
// and the resource manager.
struct Library {
    vdl::gal::CRenderAPI* render = vdltest::StartNullRenderAPI(256);
    vdl::res::CResManager resources;
    vdl::gfxAPI api;
    Library() {
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        api = vdl::gfxAPI::Create(render, &resources);
    }
};

// Built on the first call and shared by later ones, so start-up stays out of the timed loop.
Library& Lib() {
    static Library library;
    return library;
}

// Every slot alive all the time: long lives, a rate that refills at once.
void BM_ParticleVisualUpdateCommit(benchmark::State& state) {
    Library& lib = Lib();
    // The benchmark library may call this function several times while it settles on an iteration
    // count; the static folder is made once and the files in it are rewritten.
    static const vdltest::TempDir folder("vdl-particle-bench");
    const std::string texture = folder.File("particle.qnt");
    vdl::res::CUnmanagedRes textureRes, visualRes;
    // A single white texel. It has to be on disk before the visual is created, since the visual's
    // description names it by path.
    ParseText("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [! 4 ffffffff ] ] }", textureRes);
    vdl::res::SaveRes(vdl::resFileId(texture.c_str()), textureRes, vdl::res::eCompressionNone, true);
    // At 1000000 particles a second, one step of 1/30 s asks for about 33,333, more than the
    // 10,000 slots. The life time of 1000000 is far longer than the run's steps add up to.
    ParseText("{ .properties { .max_particles " + std::to_string(kParticles) +
                  " .max_emitted_particles 0 .particles_second <1000000. 1000000.> .life_time 1000000 "
                  ".initial_speed 1. .dispersion 0.5 .acceleration <0. 0. -1.> .initial_color <1. 1. 1. 1.> "
                  ".final_color <0. 0. 0. 0.> .angle_speed <90. 180.> .num_sprites <4. 2.> .sprites_framerate 8. "
                  ".texture @\"" + texture + "\" } }",
              visualRes);
    // Refers to the root cell of visualRes, a local; the visual is declared after it and so is
    // released first.
    const vdl::res::CResRef ref(&visualRes, visualRes.GetOffset(vdl::res::CResLock(&visualRes).GetCell()));
    const vdl::gfxVisual visual = lib.api.Get()->GetManager()->CreateVisual(ref, vdl::gfx::Id(vdl::gfx::gid_visPS));
    if (visual.IsEmpty()) {
        state.SkipWithError("no particle visual");
        return;
    }
    // The cast is unchecked and relies on gid_visPS having selected this class above.
    auto* ps = static_cast<vdl::gfx::CVisualPS*>(visual.Get());
    vdl::gal::CRenderTargetBase* target = lib.render->GetMainTarget();
    target->SetWorld2Cam(vdl::GMat3x4<float>::Identity());
    // Untimed steps that let the emitter fill its slots, so the loop measures a steady state
    // rather than the first burst.
    ps->Update(kStep);
    ps->Update(kStep);
    for (auto _ : state) {
        ps->Update(kStep);
        ps->Commit(target);
        benchmark::DoNotOptimize(ps->Vertices());
    }
    // Shows whether the slots really were full: the per-particle figures below divide by
    // kParticles, so they hold only when this reads 10000.
    state.counters["live"] = ps->LiveCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    // Rate and invert together give elapsed time divided by the count, in seconds. Ten iterations
    // taking 1 ms in all cover 100,000 particles, which is 10 ns each, printed with an SI suffix.
    state.counters["ns/particle"] = benchmark::Counter(double(state.iterations()) * kParticles,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleVisualUpdateCommit)->Unit(benchmark::kMicrosecond);

// Same count and step as the visual, so the two "ns/particle" counters compare directly.
void BM_PlainParticleLoop(benchmark::State& state) { benchanchor::PlainParticleLoop(state, kParticles, kStep); }
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

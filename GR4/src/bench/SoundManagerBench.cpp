// The sound manager's per-frame update on a started front end (its package
// and the null output): 64 playing instances of the package's sounds, 16 of
// them fading, and the mix of one 1/60 s frame pulled as the host does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "TestPaths.h"
#include "sal/audio/CAudioOutIPhone.h"
#include "tests/PackagedEngine.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// range(0) 1: the frame's mix is pulled inside the timing too.
void BM_SoundManagerUpdate64Instances16Fades(benchmark::State& state) {
    const bool withMix = state.range(0) != 0;
    gr4test::PackagedEngine engine(VDL_CONTENT_DIR);
    if (!engine.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    if (!sounds.Update() || sal::CAudioOutIPhone::Current() == nullptr) {
        state.SkipWithError("no sound system");
        return;
    }
    const char* files[] = {"sounds/ambient/wind_loop.wav", "sounds/fx/explosion.wav", "sounds/fx/breath.wav",
                           "sounds/fx/debris.wav"};
    std::vector<uint32_t> ids;
    for (const char* file : files) {
        ids.push_back(sounds.RegisterSound(resFileId(file)));
    }
    const unsigned frameSamples = sal::CAudioOutIPhone::Current()->GetParams().mSampleRate / 60;
    // Looping sounds and fades that outlast the run keep the load constant.
    for (int i = 0; i < 64; ++i) {
        const uint32_t id = sounds.PlaySound(ids[size_t(i) % ids.size()], CSoundManager::TName("bench"),
                                             CSoundManager::TName(), 0.0f);
        sounds.SetSoundLoop(id, true);
        sounds.SetSoundPosition(id, GVec3<float>(float(i), -10.0f, 0.0f));
        if (i < 16) {
            sounds.SetSoundVolumeFade(id, 1.0f, 0.0f, 1u << 30);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sounds.Update());
        if (!withMix) {
            state.PauseTiming();
        }
        sal::CAudioOutIPhone::Current()->Pull(frameSamples);
        if (!withMix) {
            state.ResumeTiming();
        }
    }
    state.counters["instances"] = double(CSoundManagerProbe(sounds).GetInstanceCount());
    state.counters["fades"] = double(CSoundManagerProbe(sounds).GetFadeCount());
}
BENCHMARK(BM_SoundManagerUpdate64Instances16Fades)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// An engine on the null GL table (or the given GL layer) with the built
// content package, for one benchmark: what the level and effects benchmarks
// start from.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "TestPaths.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "tests/PackagedEngine.h"

namespace vdl {
namespace GR4 {

class CLevelBench : public gr4test::PackagedEngine {
public:
    explicit CLevelBench(sal::IGLLayer* gl = nullptr) : PackagedEngine(VDL_CONTENT_DIR, gl) {}
    using PackagedEngine::LoadLevel;

    // Parses the level description `text` into `res` and loads it into
    // `level` to the end; false, with the benchmark skipped, when the text
    // does not parse (the level is then not initialised). The caller ends the
    // level before `res` goes.
    bool LoadLevel(benchmark::State& state, const std::string& text, res::CUnmanagedRes& res, CLevelImpl& level) {
        krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        if (!res::CTextParser::Load(&stream, res, nullptr)) {
            state.SkipWithError("the level text does not parse");
            return false;
        }
        level.Init(mEngine, CEngineProbe(mEngine).GetHudResources(), eLoadNewGame);
        level.Load(res::CResLock(&res));
        while (!level.LoadStep()) {
        }
        return true;
    }
};

// The packaged arena of a started engine `bench` (a PackagedEngine), loaded;
// an empty handle, with the benchmark skipped, without the package or when
// the arena does not load.
template <class TBench>
CLevel LoadArenaOrSkip(benchmark::State& state, TBench& bench) {
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return CLevel();
    }
    CLevel level = bench.LoadArena();
    if (level.IsNull()) {
        state.SkipWithError("levels/arena/arena.bin does not load");
    }
    return level;
}

}  // namespace GR4
}  // namespace vdl

// 100 formatter-bound texts over settings: the cost of a steady frame (every
// query polled, nothing changed: no text is rebuilt and nothing allocated)
// against printing the same 100 texts with snprintf, and a frame in which one
// setting changed (every query of the store then reports a newer stamp, so all
// 100 texts are rebuilt).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gui/CFormat.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "krt/streams/Streams.h"
#include "krt/time/Clock.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// Neither operator is inlined: where one is, the compiler sees malloc() or
// free() meet the other operator and warns of a mismatched pair.
[[gnu::noinline]] void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
constexpr int kLabels = 100;

// Every reading of the engine clock is one millisecond later, so each change
// carries a newer stamp. Installed once: a new source would restart the
// clock and later stamps would not grow past the ones already seen.
uint64_t gBenchClock = 0;
uint64_t SteppingClock() { return gBenchClock += 1000000u; }

struct FormatWorld {
    // The shared-string table starts before any member interns a name.
    struct TStrings {
        TStrings() { vdl::krt::CHStrMgr::Holder().Init(); }
    } strings;
    vdl::gui::CGameDataManager manager;
    vdl::gui::CSettings settings{TStr("option")};
    vdl::gui::CFormat format;
    std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>> descriptions;
    std::vector<std::unique_ptr<vdl::gui::CGameDataQuery>> queries;

    FormatWorld() {
        vdl::krt::time::SetClockSource(&SteppingClock);
        manager.AddProvider(&settings);
        manager.AddProvider(&format);
        for (int i = 0; i < kLabels; ++i) {
            settings.SetTReal(TStr(("count" + std::to_string(i)).c_str()), float(i * 7));
            settings.SetTReal(TStr(("ratio" + std::to_string(i)).c_str()), float(i) * 1.25f);
            const std::string text = "[ format \"Score %d of %f&\" [ option count" + std::to_string(i) +
                                     " ] [ option ratio" + std::to_string(i) + " ] ]";
            vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
            descriptions.push_back(std::make_unique<vdl::res::CUnmanagedRes>());
            vdl::res::CTextParser::Load(&in, *descriptions.back());
            queries.push_back(std::make_unique<vdl::gui::CGameDataQuery>());
            manager.CreateQuery(queries.back().get(), vdl::res::CResLock(descriptions.back().get()));
        }
    }
    size_t Frame() {
        size_t length = 0;
        for (const auto& query : queries) {
            format.GetTimeStamp(query.get());
            length += format.QueryString(query.get())[0] != 0 ? 1u : 0u;
        }
        return length;
    }
};

FormatWorld& World() {
    static FormatWorld world;
    return world;
}

void BM_FormatSteadyFrame(benchmark::State& state) {
    FormatWorld& world = World();
    world.Frame();
    if (world.Frame() != kLabels) state.SkipWithError("a text was not built");
    const uint64_t before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(world.Frame());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(gAllocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_FormatSteadyFrame);

void BM_SnprintfFrame(benchmark::State& state) {
    char text[64];
    for (auto _ : state) {
        size_t length = 0;
        for (int i = 0; i < kLabels; ++i) {
            length += size_t(std::snprintf(text, sizeof text, "Score %d of %.2f%%", i * 7, double(i) * 1.25));
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_SnprintfFrame);

void BM_FormatOneChangeFrame(benchmark::State& state) {
    FormatWorld& world = World();
    float value = 0.0f;
    for (auto _ : state) {
        world.settings.SetTReal(TStr("count0"), value += 1.0f);
        benchmark::DoNotOptimize(world.Frame());
    }
}
BENCHMARK(BM_FormatOneChangeFrame);

}  // namespace

BENCHMARK_MAIN();

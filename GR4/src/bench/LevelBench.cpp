// The level on the null GL table with the built content package: one tick of
// 64 soldiers of the entity factory (their AI, animation and physics) on the
// packaged arena (microseconds per phase in the counters), the arena from the
// package to its first frame, level ray traces on the loaded arena against the physics world's bare ray
// cast with the closest hit, on the same world and the same 256 rays, and how
// costs grow with the level: loading and ending a level of N entities,
// finding its entities by id, and the arena's ticks and frames with N factory
// soldiers over a fixed stretch of the fight.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "level/tests/support/TickPhaseNames.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "utils/GameMath.h"
#include "LevelBenchSupport.h"
#include "LevelFilesAnchor.h"
#include "phy/helpers/CQueryRayCastResults.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "krt/streams/Streams.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Time of each phase, summed over the iterations.
class CPhaseTimer : public ITickPhaseObserver {
public:
    using TClock = std::chrono::steady_clock;
    void OnTickPhase(ETickPhase phase) override {
        const TClock::time_point now = TClock::now();
        Close(now);
        mCurrent = int(phase);
        mStart = now;
    }
    void Close(TClock::time_point now) {
        if (mCurrent >= 0) {
            mSeconds[mCurrent] += std::chrono::duration<double>(now - mStart).count();
        }
        mCurrent = -1;
    }
    double mSeconds[int(ETickPhase::Count)] = {};
    int mCurrent = -1;
    TClock::time_point mStart;
};

// Ticks (with their frames) ArenaWithSoldiers plays after making the soldiers.
constexpr int kSoldierSetUpTicks = 4;

// The packaged arena past its intro with `count` soldiers of the entity
// factory (the arena's own grunt among them when it has one) on a grid 1.2 m
// apart round its middle; an empty handle, with the benchmark skipped, when
// the arena does not load or the soldiers are not made.
CLevel ArenaWithSoldiers(benchmark::State& state, CLevelBench& bench, int count) {
    CLevel level = LoadArenaOrSkip(state, bench);
    if (level.IsNull()) {
        return level;
    }
    bench.SkipArenaIntro(level);
    CEntityFactory& factory = *level->GetEntityFactory();
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = int(level->GetEntities().CountEntities(eEntityEnemy)); i < count; ++i) {
        const GVec3<float> at(1.2f * float(i % side - side / 2), 1.2f * float(i / side - side / 2) + 3.0f, 0.0f);
        const CEntity soldier = factory.CreateEntity(TEntityName(("bench_soldier_" + std::to_string(i)).c_str()),
                                                     TEntityName("soldier"), GPosQuat<float>(at, Yaw2Quat(0.0f)),
                                                     nullptr);
        if (soldier) {
            level->AddEntity(soldier.GetImpl());
        }
    }
    if (int(level->GetEntities().CountEntities(eEntityEnemy)) != count) {
        state.SkipWithError("the soldiers were not made");
        level.End();
        return CLevel();
    }
    // Their first ticks set up their animation players and weapons.
    for (int warm = 0; warm < kSoldierSetUpTicks; ++warm) {
        level.OnTick();
        level.OnFrame(33, 0.0f);
    }
    return level;
}

// One tick and one frame; out of line, so that a profiler can collect it alone.
[[gnu::noinline]] void TickAndFrame(const CLevel& level) {
    level.OnTick();
    level.OnFrame(33, 0.0f);
}

// The arena's tick with 64 soldiers as the factory makes them: AI,
// animation, weapons and physics (the tick's phases in the counters).
void BM_LevelTick64Soldiers(benchmark::State& state) {
    CLevelBench bench;
    CLevel level = ArenaWithSoldiers(state, bench, 64);
    if (level.IsNull()) {
        return;
    }
    CPhaseTimer timer;
    CLevelImplProbe(*level.Get()).SetPhaseObserver(&timer);
    for (auto _ : state) {
        level.OnTick();
        timer.Close(CPhaseTimer::TClock::now());
    }
    CLevelImplProbe(*level.Get()).SetPhaseObserver(nullptr);
    for (int p = 0; p < int(ETickPhase::Count); ++p) {
        if (timer.mSeconds[p] > 0.0) {
            state.counters[std::string(TickPhaseName(ETickPhase(p))) + " us"] =
                benchmark::Counter(timer.mSeconds[p] * 1e6 / double(state.iterations()));
        }
    }
    level.End();
}
BENCHMARK(BM_LevelTick64Soldiers)->Unit(benchmark::kMicrosecond);

// The stretch of the fight the arena's ticks with N soldiers are timed on.
// The work of a tick changes as the fight goes on, and the more soldiers the
// longer they take to settle (about 400 ticks at 256), so every iteration
// times the same ticks of a fight set up afresh, past the settling at every
// size, whatever the number of iterations.
constexpr int kFightWindowFirstTick = 480;
constexpr int kFightWindowTicks = 120;

// The arena's tick and frame with N factory soldiers, over the fight's window
// (the arena loaded, its soldiers made and the ticks before the window played
// untimed): what one more soldier costs should not grow with the soldiers
// already there.
void BM_ArenaTickAndFrameSoldiers(benchmark::State& state) {
    CLevelBench bench;
    const int soldiers = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CLevel level = ArenaWithSoldiers(state, bench, soldiers);
        if (level.IsNull()) {
            break;
        }
        for (int tick = kSoldierSetUpTicks; tick < kFightWindowFirstTick; ++tick) {
            TickAndFrame(level);
        }
        state.ResumeTiming();
        for (int tick = 0; tick < kFightWindowTicks; ++tick) {
            TickAndFrame(level);
        }
        state.PauseTiming();
        level.End();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArenaTickAndFrameSoldiers)->RangeMultiplier(2)->Range(8, 256)->Unit(benchmark::kMicrosecond);

// A level of `count` stand-in soldiers (enemies with a capsule each and the
// grunt's behaviour, as the factory's soldiers) on a grid 2 m apart, as text.
// A behaviour's states, links and conditions sit in one block of its store:
// as many small blocks a soldier, the level's end grew faster than its
// soldiers through the C library coalescing the freed small blocks over a
// heap larger than the caches.
std::string StandInLevel(int count) {
    std::string text = "{ .entities [";
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        text += " { .name s" + std::to_string(i) + " .type enemy .behaviour grunt .position <" +
                std::to_string(2 * (i % side)) + ". " + std::to_string(2 * (i / side)) +
                ". 0.> .geometry { .radius 0.3 .height 1.8 } }";
    }
    return text + " ] }";
}

bool ParseLevel(benchmark::State& state, const std::string& text, res::CUnmanagedRes& res) {
    krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    if (!res::CTextParser::Load(&stream, res, nullptr)) {
        state.SkipWithError("the level text does not parse");
        return false;
    }
    return true;
}

// The description of `count` stand-in soldiers parsed into `res`; false, the
// benchmark skipped, without the package or when it does not parse.
bool ParsedStandIns(benchmark::State& state, const CLevelBench& bench, int count, res::CUnmanagedRes& res) {
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return false;
    }
    return ParseLevel(state, StandInLevel(count), res);
}

void LoadParsed(CLevelBench& bench, res::CUnmanagedRes& res, CLevelImpl& level) {
    level.Init(bench.mEngine, CEngineProbe(bench.mEngine).GetHudResources(), eLoadNewGame);
    level.Load(res::CResLock(&res));
    while (!level.LoadStep()) {
    }
}

// The heap's bytes in use, the C library's count: its arena's blocks and
// the large blocks it maps on their own.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Loading a level of N entities from its parsed description, to the end of
// its load steps: the cost of an entity should not grow with the others.
// The counter heap_bytes_per_soldier gives the heap a loaded level holds
// over its entities, from a second load before the timed ones (the first
// pays the engine's one-time growth), so that no count of the heap falls in
// the timing.
void BM_LevelLoadEntities(benchmark::State& state) {
    CLevelBench bench;
    res::CUnmanagedRes res;
    if (!ParsedStandIns(state, bench, int(state.range(0)), res)) {
        return;
    }
    double heldBytes = 0.0;
    for (int load = 0; load < 2; ++load) {
        const size_t before = HeapInUse();
        CLevelImpl level(CLevel::TStr("bench"));
        LoadParsed(bench, res, level);
        heldBytes = double(HeapInUse()) - double(before);
        level.End();
    }
    for (auto _ : state) {
        CLevelImpl level(CLevel::TStr("bench"));
        LoadParsed(bench, res, level);
        state.PauseTiming();
        level.End();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_soldier"] = heldBytes / double(state.range(0));
}
BENCHMARK(BM_LevelLoadEntities)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond);

// A loaded level of N stand-in soldiers and 1,024 ids of its entities spread
// evenly over its list (each repeated when the level has fewer), shuffled;
// `ok` false, the benchmark skipped, when it does not load.
struct TStandInFinds {
    explicit TStandInFinds(benchmark::State& state) {
        ok = ParsedStandIns(state, bench, int(state.range(0)), res);
        if (!ok) return;
        LoadParsed(bench, res, level);
        std::vector<uint32_t> ids;
        for (const CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
            ids.push_back(entity->mId);
        }
        for (size_t i = 0; !ids.empty() && i < 1024; ++i) {
            asked.push_back(ids[i * ids.size() / 1024]);
        }
        std::shuffle(asked.begin(), asked.end(), std::mt19937(137));
    }
    ~TStandInFinds() {
        if (ok) level.End();
    }
    CLevelBench bench;
    res::CUnmanagedRes res;
    CLevelImpl level{CLevel::TStr("bench")};
    std::vector<uint32_t> asked;
    bool ok = false;
};

// Finding 1,024 entities by id in a loaded level of N: the cost of a find
// should not grow with the level (the match's world and the grenade and
// vehicle replies ask by id).
void BM_LevelFindEntityById(benchmark::State& state) {
    TStandInFinds finds(state);
    if (!finds.ok) return;
    for (auto _ : state) {
        for (const uint32_t id : finds.asked) {
            benchmark::DoNotOptimize(finds.level.GetEntities().Find(id));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(finds.asked.size()));
}
BENCHMARK(BM_LevelFindEntityById)->Arg(256)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The same finds in a std::unordered_map of the same ids to the same entities.
void BM_AnchorUnorderedMapFindId(benchmark::State& state) {
    TStandInFinds finds(state);
    if (!finds.ok) return;
    std::unordered_map<uint32_t, CEntityImpl*> byId;
    for (CEntityImpl* entity = finds.level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
        byId.emplace(entity->mId, entity);
    }
    for (auto _ : state) {
        for (const uint32_t id : finds.asked) {
            const auto found = byId.find(id);
            benchmark::DoNotOptimize(found != byId.end() ? found->second : nullptr);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(finds.asked.size()));
}
BENCHMARK(BM_AnchorUnorderedMapFindId)->Arg(256)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Pushes the caches' contents out: a level ends long after its entities
// were last all touched. The sweep only reads, so no dirty lines of its own
// are written back while the level ends.
void EvictCaches() {
    static const std::vector<uint8_t> sweep(size_t(64) << 20, uint8_t(1));
    unsigned sum = 0;
    for (size_t at = 0; at < sweep.size(); at += 64) {
        sum += sweep[at];
    }
    benchmark::DoNotOptimize(sum);
}

// Ending a loaded level of N entities, its memory out of the caches, per
// level. Each pass loads 4,096 / N levels (at least one) before it pushes the
// caches out, so every size ends the same 4,096 entities from the same cache
// state in one timed stretch of the same length, and the steps between sizes
// are not swamped by the timer or by a short measure at the small sizes.
// Each pass starts a new engine: an engine's level ends grow slower with the
// levels it has loaded (by a third over 400 levels of 1,024), and the small
// sizes go through 16 levels a pass to the largest's one, so one engine for
// all the passes ended the small sizes in an older engine than the large.
void BM_LevelEndEntities(benchmark::State& state) {
    const int count = int(state.range(0));
    const int perPass = std::max(1, 4096 / count);
    std::vector<std::unique_ptr<CLevelImpl>> levels;
    while (state.KeepRunningBatch(perPass)) {
        state.PauseTiming();
        {
            CLevelBench bench;
            res::CUnmanagedRes res;
            if (!ParsedStandIns(state, bench, count, res)) {
                return;
            }
            for (int i = 0; i < perPass; ++i) {
                levels.emplace_back(new CLevelImpl(CLevel::TStr("bench")));
                LoadParsed(bench, res, *levels.back());
            }
            EvictCaches();
            state.ResumeTiming();
            for (const std::unique_ptr<CLevelImpl>& level : levels) {
                level->End();
            }
            state.PauseTiming();
            levels.clear();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelEndEntities)->RangeMultiplier(2)->Range(256, 4096)->Unit(benchmark::kMillisecond);

void BM_ArenaLoadToFirstFrame(benchmark::State& state) {
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    for (auto _ : state) {
        CLevel level = bench.LoadArena();
        if (level.IsNull()) {
            state.SkipWithError("levels/arena/arena.bin does not load");
            break;
        }
        level.OnFrame(33, 0.0f);
        state.PauseTiming();
        level.End();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArenaLoadToFirstFrame)->Unit(benchmark::kMillisecond);

// A campaign mission from the content package to its first frame, as the
// arena's above: the level created, loaded step by step to the end and
// drawn once.
void BM_MissionLoadToFirstFrame(benchmark::State& state, const char* file) {
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    for (auto _ : state) {
        CLevel level = bench.LoadLevel(file);
        if (level.IsNull()) {
            state.SkipWithError((std::string(file) + " does not load").c_str());
            break;
        }
        level.OnFrame(33, 0.0f);
        state.PauseTiming();
        level.End();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_MissionLoadToFirstFrame, arena, "levels/arena/arena.bin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionLoadToFirstFrame, village, "levels/village/village.bin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionLoadToFirstFrame, convoy, "levels/convoy/convoy.bin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionLoadToFirstFrame, fortress, "levels/fortress/fortress.bin")->Unit(benchmark::kMillisecond);

// The natural anchor of the arena's load: the files a load of it opens
// (after a first load, as the measured loop's loads come after others), read
// and inflated again through the package.
void BM_AnchorArenaFilesRead(benchmark::State& state) {
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    const auto loadArena = [&bench] {
        CLevel level = bench.LoadArena();
        if (!level.IsNull()) {
            level.OnFrame(33, 0.0f);
            level.End();
        }
    };
    const size_t firstFiles = CLevelFilesRecorder::FilesOf(bench.mPackage, loadArena).size();
    const std::vector<krt::io::CFileId> files = CLevelFilesRecorder::FilesOf(bench.mPackage, loadArena);
    if (files.empty()) {
        state.SkipWithError("the arena's load opened no file");
        return;
    }
    size_t amount = 0;
    for (auto _ : state) {
        amount += CLevelFilesRecorder::ReadFiles(bench.mPackage, files);
    }
    benchmark::DoNotOptimize(amount);
    state.counters["files"] = double(files.size());
    state.counters["files_first_load"] = double(firstFiles);
}
BENCHMARK(BM_AnchorArenaFilesRead)->Unit(benchmark::kMillisecond);

// The loaded arena and 256 rays from above its centre in every direction.
class CArenaRays {
public:
    CArenaRays() {
        if (!mBench.Ok()) {
            return;
        }
        mLevel = mBench.LoadArena();
        if (mLevel.IsNull()) {
            return;
        }
        for (int i = 0; i < 256; ++i) {
            const float yaw = float(i) * 0.3926991f, pitch = -0.6f + float(i % 16) * 0.08f;
            TTraceRayParameters p;
            p.origin = GVec3<float>(0.0f, 0.0f, 1.5f);
            p.ray = GVec3<float>(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)) *
                    60.0f;
            mRays.push_back(p);
        }
    }
    ~CArenaRays() {
        if (!mLevel.IsNull()) {
            mLevel.End();
        }
    }
    bool Ok() const { return !mLevel.IsNull(); }

    CLevelBench mBench;
    CLevel mLevel;
    std::vector<TTraceRayParameters> mRays;
};

void BM_LevelTraceRay(benchmark::State& state) {
    CArenaRays arena;
    if (!arena.Ok()) {
        state.SkipWithError("the arena does not load");
        return;
    }
    const CLevelImpl& level = *arena.mLevel.operator->();
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const TTraceRayParameters& p : arena.mRays) {
            hits += level.GetRays().TraceRay(p).hit ? 1u : 0u;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(arena.mRays.size()));
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_LevelTraceRay)->Unit(benchmark::kMicrosecond);

void BM_BareRayCast(benchmark::State& state) {
    CArenaRays arena;
    if (!arena.Ok()) {
        state.SkipWithError("the arena does not load");
        return;
    }
    const phyUniverse world = arena.mLevel->GetEntityPhyWorld();
    phyQueryRayCastResults results;
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const TTraceRayParameters& p : arena.mRays) {
            const float length = Length(p.ray);
            phyRayHitReport hit;
            const bool any = world.QueryRayCast(results, 1, p.origin, p.ray * (1.0f / length), length, 0.0f, 0,
                                                phy::CQueryRayCastResults::kNoGroup, 0xFFFFFFFFu);
            hits += any && results.FindClosest(hit) ? 1u : 0u;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(arena.mRays.size()));
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BareRayCast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The level on the null GL table with the built content package: one tick of
// 64 soldiers whose controllers post a move every tick (microseconds per
// phase in the counters), the arena from the package to its first frame, and
// level ray traces on the loaded arena against the physics world's bare ray
// cast with the closest hit, on the same world and the same 256 rays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "GR4/app/CSingleton.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/level/CLevelImpl.h"
#include "LevelBenchSupport.h"
#include "phy/helpers/CQueryRayCastResults.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Walks between two points: a new move each tick.
class CPacingController : public IEntityController {
public:
    explicit CPacingController(float x) : mX(x) {}
    void UpdateIntention(CEntityAwareness&, CEntityIntention& intention) override {
        mForward = !mForward;
        intention.AddAction(eActionMoveTo).mPayload = GVec3<float>(mX, mForward ? 8.0f : -8.0f, 0.0f);
    }
    EControllerType GetType() const override { return eControllerAI; }

private:
    float mX;
    bool mForward = false;
};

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

void BM_LevelTick64Soldiers(benchmark::State& state) {
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    std::string text = "{ .entities [";
    for (int i = 0; i < 64; ++i) {
        text += " { .name s" + std::to_string(i) + " .type enemy .position <" + std::to_string(i % 8 - 4) + ". " +
                std::to_string(i / 8 - 4) + ". 0.> .geometry { .radius 0.3 .height 1.8 } }";
    }
    text += " ] }";
    res::CUnmanagedRes res;
    {
        CLevelImpl level(CLevel::TStr("bench"));
        if (!bench.LoadLevel(state, text, res, level)) {
            return;
        }
        int index = 0;
        for (CEntityImpl* entity = level.GetFirstEntity(); entity != nullptr; entity = entity->mNext) {
            CEntity(entity).SetController(new CPacingController(float(index++ % 8) - 4.0f));
            entity->mState.SetPhysicsMode(1);
        }
        CPhaseTimer timer;
        level.SetPhaseObserver(&timer);
        for (auto _ : state) {
            level.OnTick();
            timer.Close(CPhaseTimer::TClock::now());
        }
        level.SetPhaseObserver(nullptr);
        for (int p = 0; p < int(ETickPhase::Count); ++p) {
            if (timer.mSeconds[p] > 0.0) {
                state.counters[std::string(TickPhaseName(ETickPhase(p))) + " us"] =
                    benchmark::Counter(timer.mSeconds[p] * 1e6 / double(state.iterations()));
            }
        }
        level.End();
    }
}
BENCHMARK(BM_LevelTick64Soldiers)->Unit(benchmark::kMicrosecond);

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
            hits += level.TraceRay(p).hit ? 1u : 0u;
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

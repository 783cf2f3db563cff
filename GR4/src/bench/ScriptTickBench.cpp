// One mission-script tick over 1,000 and 10,000 actions against the plain
// reference model of the passes (the script tests' model) over the same
// graph. Three graphs, each of setting checks: a chain (each action waits
// for the one before; every tick completes one and activates the next), a
// fan (every action waits for the first; its completion activates all the
// others in one tick) and a mass cancellation (the first check fails and
// every other action, waiting for it, is cancelled in one tick). Only the
// tick is timed; the script is loaded again (and the model copied) between
// passes: the chain's pass is its first 200 ticks, the others' their one
// tick. Counters: the mean tick and the worst tick in nanoseconds.
//
// The worst tick is the workload's, not the machine's. A pass is the same
// work every time, so each tick of it counts with its fastest time over the
// passes (the machine's preemptions, interrupts and a sibling core's load
// only ever add time, and seldom to one tick in every pass), and the worst is
// the largest of those. A tick that costs more in every pass stays the worst:
// the chain's ticks grow with the actions completed before them (its 200th
// costs about 3.5x its first), and its worst is its last. The plain worst of
// one pass measured the machine instead: the largest interruption of some
// 200 ticks, 0.66-1.27x of the model's between two runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSmoke.h"
#include "scene/script/CScriptMgr.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "scene/script/tests/ScriptFakes.h"
#include "scene/script/tests/ScriptModel.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

enum EGraph { eChain, eFan, eMassCancel };

// Settings "a<index>" by index: the model reads a vector, so the script's
// level reads one too instead of the fake's map of strings.
class BenchScriptLevel : public scripttest::FakeScriptLevel {
public:
    float GetSettingReal(const TStr& key) const override {
        const size_t index = size_t(std::strtoul(key.GetText() + 1, nullptr, 10));
        return index < mValues.size() ? mValues[index] : 0.0f;
    }
    std::vector<float> mValues;
};

struct TGraph {
    std::string mText;
    scripttest::Model mModel;
    std::vector<float> mSettings;
};

TGraph MakeGraph(EGraph kind, int count) {
    // The shared strings the parser and the actions use, once.
    static const bool started = [] {
        krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    TGraph graph;
    graph.mText = "{ .actions {";
    for (int i = 0; i < count; ++i) {
        scripttest::ModelAction action;
        // The mass cancellation's first action is a check that fails.
        action.wait = !(kind == eMassCancel && i == 0);
        graph.mText += " .a" + std::to_string(i) + " { .type check_setting .setting a" + std::to_string(i) +
                       (action.wait ? " .cancel_if_not 0" : "");
        if (i > 0) {
            const int parent = kind == eChain ? i - 1 : 0;
            graph.mText += " .conditions [ a" + std::to_string(parent) + " ]";
            action.conditions.push_back(scripttest::ModelGroup{0, {parent}});
        }
        graph.mText += " }";
        graph.mModel.actions.push_back(action);
        graph.mModel.pending.push_back(i);
        graph.mSettings.push_back(kind == eMassCancel ? 0.0f : 1.0f);
    }
    graph.mText += " } }";
    graph.mModel.Activate();
    return graph;
}

// Ticks of one pass, each pass starting from a fresh load.
int TicksPerPass(EGraph kind) { return kind == eChain ? 200 : 1; }

// Passes of each graph: the chain's 200 ticks ten times, and 200 fresh loads
// of the fan and of the cancellation, one tick each.
int Iterations(EGraph kind) { return TicksPerPass(kind) * (kind == eChain ? 10 : 200); }

// Times each tick alone, by its place in the pass; the counters get the mean
// of all ticks and the worst of the places' fastest times. Two clock reads
// (some 40 ns) time a tick of 10 us and more.
class CTickTimes {
public:
    CTickTimes(int ticksPerPass, int passes) : mByPlace(size_t(ticksPerPass)) {
        for (std::vector<double>& times : mByPlace)
            times.reserve(size_t(passes));
    }

    template <class TTick>
    void Time(int place, TTick&& tick) {
        const auto start = std::chrono::steady_clock::now();
        tick();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mTotal += seconds;
        ++mTicks;
        mByPlace[size_t(place)].push_back(seconds);
    }
    void Report(benchmark::State& state) const {
        state.counters["tick_ns"] = mTicks > 0 ? mTotal * 1e9 / double(mTicks) : 0.0;
        double worst = 0.0;
        for (const std::vector<double>& times : mByPlace) {
            if (!times.empty())
                worst = std::max(worst, *std::min_element(times.begin(), times.end()));
        }
        state.counters["worst_ns"] = worst * 1e9;
    }

private:
    std::vector<std::vector<double>> mByPlace;
    double mTotal = 0.0;
    int64_t mTicks = 0;
};

void BM_ScriptTick(benchmark::State& state) {
    const EGraph kind = EGraph(state.range(0));
    const int count = int(state.range(1));
    const TGraph graph = MakeGraph(kind, count);
    res::CUnmanagedRes script;
    krt::CMemInputStream stream(graph.mText.data(), unsigned(graph.mText.size()));
    if (!res::CTextParser::Load(&stream, script, nullptr)) {
        state.SkipWithError("the script text does not parse");
        return;
    }
    BenchScriptLevel level;
    level.mValues = graph.mSettings;
    const int perPass = TicksPerPass(kind);
    int place = perPass;
    CTickTimes times(perPass, int(state.max_iterations) / perPass + 1);
    for (auto _ : state) {
        if (place == perPass) {
            state.PauseTiming();
            level.mScripts.End();
            level.mCalls.clear();
            if (!level.mScripts.Init(&level, res::CResLock(&script))) {
                state.SkipWithError("the script does not load");
                break;
            }
            place = 0;
            state.ResumeTiming();
        }
        times.Time(place++, [&] { level.Tick(); });
    }
    const CScriptMgr::TScript* main = level.mScripts.GetScript(level.mScripts.GetMainScript());
    state.counters["completed"] = main != nullptr ? double(main->completed.size()) : 0.0;
    state.counters["cancelled"] = main != nullptr ? double(main->cancelled.size()) : 0.0;
    times.Report(state);
    level.mScripts.End();
}

void BM_ModelTick(benchmark::State& state) {
    const EGraph kind = EGraph(state.range(0));
    const int count = int(state.range(1));
    const TGraph graph = MakeGraph(kind, count);
    scripttest::Model model;
    const int perPass = TicksPerPass(kind);
    int place = perPass;
    CTickTimes times(perPass, int(state.max_iterations) / perPass + 1);
    for (auto _ : state) {
        if (place == perPass) {
            state.PauseTiming();
            model = graph.mModel;
            place = 0;
            state.ResumeTiming();
        }
        times.Time(place++, [&] { model.Tick(graph.mSettings); });
    }
    state.counters["completed"] = double(model.completed.size());
    state.counters["cancelled"] = double(model.cancelled.size());
    times.Report(state);
}

// Each graph with its own count of passes (registered as
// ".../iterations:1000" for the chains, ".../iterations:200" for the others).
void Graphs(benchmark::internal::Benchmark* bench, EGraph kind) {
    bench->Args({kind, 1000})->Args({kind, 10000});
    bench->Iterations(vdlbench::FixedIterations(Iterations(kind)))->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ScriptTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eChain); });
BENCHMARK(BM_ScriptTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eFan); });
BENCHMARK(BM_ScriptTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eMassCancel); });
BENCHMARK(BM_ModelTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eChain); });
BENCHMARK(BM_ModelTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eFan); });
BENCHMARK(BM_ModelTick)->Apply([](benchmark::internal::Benchmark* bench) { Graphs(bench, eMassCancel); });

}  // namespace

BENCHMARK_MAIN();

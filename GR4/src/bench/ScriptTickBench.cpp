// One mission-script tick over 1,000 and 10,000 actions against the plain
// reference model of the passes (the script tests' model) over the same
// graph. Three graphs, each of setting checks: a chain (each action waits
// for the one before; every tick completes one and activates the next), a
// fan (every action waits for the first; its completion activates all the
// others in one tick) and a mass cancellation (the first check fails and
// every other action, waiting for it, is cancelled in one tick). Only the
// tick is timed; the script is loaded again (and the model copied) between
// ticks that leave nothing to do. Counters: the mean and worst tick in
// nanoseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSmoke.h"
#include "GR4/scene/script/CScriptMgr.h"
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

// Ticks a graph gives before it must be loaded again.
int TicksPerLoad(EGraph kind, int count) { return kind == eChain ? count : 1; }

// Times each tick alone; the counters get the mean and the worst.
class CTickTimes {
public:
    template <class TTick>
    void Time(TTick&& tick) {
        const auto start = std::chrono::steady_clock::now();
        tick();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mTotal += seconds;
        mWorst = std::max(mWorst, seconds);
        ++mTicks;
    }
    void Report(benchmark::State& state) const {
        state.counters["tick_ns"] = mTicks > 0 ? mTotal * 1e9 / double(mTicks) : 0.0;
        state.counters["worst_ns"] = mWorst * 1e9;
    }

private:
    double mTotal = 0.0, mWorst = 0.0;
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
    int left = 0;
    CTickTimes times;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            level.mScripts.End();
            level.mCalls.clear();
            if (!level.mScripts.Init(&level, res::CResLock(&script))) {
                state.SkipWithError("the script does not load");
                break;
            }
            left = TicksPerLoad(kind, count);
            state.ResumeTiming();
        }
        times.Time([&] { level.Tick(); });
        --left;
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
    int left = 0;
    CTickTimes times;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            model = graph.mModel;
            left = TicksPerLoad(kind, count);
            state.ResumeTiming();
        }
        times.Time([&] { model.Tick(graph.mSettings); });
        --left;
    }
    state.counters["completed"] = double(model.completed.size());
    state.counters["cancelled"] = double(model.cancelled.size());
    times.Report(state);
}

// Iterations are bounded: the fan and the cancellation load 10,000 actions
// again for every tick.
void Graphs(benchmark::internal::Benchmark* bench) {
    for (int kind : {eChain, eFan, eMassCancel}) {
        bench->Args({kind, 1000});
        bench->Args({kind, 10000});
    }
}

BENCHMARK(BM_ScriptTick)->Apply(Graphs)->Iterations(vdlbench::FixedIterations(200))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelTick)->Apply(Graphs)->Iterations(vdlbench::FixedIterations(200))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

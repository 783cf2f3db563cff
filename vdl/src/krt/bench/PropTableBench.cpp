// Property-table access by id against std::unordered_map keyed by id.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "KernelBenchMain.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using vdl::CPropDef;
using vdl::CPropTable;

// A table of `count` int properties (a typical material or control holds 4-32).
struct PropTableBenchFixture {
    explicit PropTableBenchFixture(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "bench_prop_%d", i);
            const CPropDef def = vdl::PropDefOf<int>(name);
            ids.push_back(def);
            table.Add(def, i);
            map.emplace(def.mId, i);
        }
    }
    std::vector<CPropDef> ids;
    CPropTable table;
    std::unordered_map<uint16_t, int> map;
};

void BM_PropTableGetById(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    int sum = 0;
    for (auto _ : state) {
        const CPropDef id = f.ids[i++ % f.ids.size()];
        sum += f.table.GetValue<int>(f.table.Find(id));
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapGetById(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    int sum = 0;
    for (auto _ : state) {
        const CPropDef id = f.ids[i++ % f.ids.size()];
        sum += f.map.find(id.mId)->second;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_PropTableSetById(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const CPropDef id = f.ids[i % f.ids.size()];
        f.table.SetValue(f.table.Find(id), static_cast<int>(i));
        ++i;
    }
    benchmark::DoNotOptimize(f.table.GetValue<int>(0));
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapSetById(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const CPropDef id = f.ids[i % f.ids.size()];
        f.map.find(id.mId)->second = static_cast<int>(i);
        ++i;
    }
    benchmark::DoNotOptimize(f.map.size());
    state.SetItemsProcessed(state.iterations());
}

// Building a table from scratch (one exact-size block) against filling a map.
void BM_PropTableBuild(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CPropTable table;
        for (size_t k = 0; k < f.ids.size(); ++k) {
            table.Add(f.ids[k], static_cast<int>(k));
        }
        benchmark::DoNotOptimize(table.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapBuild(benchmark::State& state) {
    PropTableBenchFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint16_t, int> map;
        for (size_t k = 0; k < f.ids.size(); ++k) {
            map.emplace(f.ids[k].mId, static_cast<int>(k));
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_PropTableGetById)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_UnorderedMapGetById)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_PropTableSetById)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_UnorderedMapSetById)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_PropTableBuild)->Arg(16);
BENCHMARK(BM_UnorderedMapBuild)->Arg(16);

}  // namespace

int main(int argc, char** argv) { return RunKernelBenchmarks(argc, argv); }

// Binarizing editable trees. The string table is searched once per string
// cell while laying out; with 10,000 strings a linear search would dominate.
#include <benchmark/benchmark.h>

#include <string>

#include "krt/strings/CHStrMgr.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

void BM_BinarizeStrings(benchmark::State& state) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::res::EditRes res(vdl::res::Array{});
    // Both loops start from an array root, so each string is one more element cell and the number
    // of string cells equals the benchmark argument.
    vdl::res::EditResRef root = res.GetRoot();
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string text = "string number " + std::to_string(i);
        // The count includes the terminator: "string number 7" has 15 characters and is added with
        // 16.
        root.Add(vdl::res::StrData{text.c_str(), uint32_t(text.size() + 1)});
    }
    for (auto _ : state) {
        // A fresh target each round keeps its allocation and release inside the measured time.
        vdl::res::CUnmanagedRes bin;
        if (!res.Binarize(bin)) state.SkipWithError("binarize failed");
        benchmark::DoNotOptimize(bin.mStringBlobSize);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BinarizeStrings)->Arg(1000)->Arg(10000);

void BM_BinarizeNumbers(benchmark::State& state) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::res::EditRes res;
    vdl::res::EditResRef root = res.GetRoot();
    for (int64_t i = 0; i < state.range(0); ++i) {
        // mVal refers to the dictionary just added, so the next line fills that entry and not the
        // root. Each entry comes to four cells (number key, dictionary, inner key, float), so
        // 10,000 entries and the root binarize to 40,001 cells.
        vdl::res::EditResRef entry = root.AddPair(uint32_t(i), vdl::res::Dict{}).mVal;
        entry.AddPair(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("value"), float(i));
    }
    for (auto _ : state) {
        vdl::res::CUnmanagedRes bin;
        if (!res.Binarize(bin)) state.SkipWithError("binarize failed");
        benchmark::DoNotOptimize(bin.mCellCount);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BinarizeNumbers)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

// Shared-string interning against std::unordered_set<std::string>.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"

namespace {

using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using CString = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;

// Names shaped like resource keys, 12 to 24 characters.
std::vector<std::string> StringsBenchNames(size_t count, const char* prefix) {
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s/Name_%zu_%zx", prefix, i, i * 2654435761u);
        names.emplace_back(buffer);
    }
    return names;
}

constexpr size_t kStringsBenchCount = 4096;

// Lookup of texts already present (the common case: names met again).
void BM_InternExistingNS(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "gfx");
    std::vector<NString> keep;
    keep.reserve(names.size());
    for (const std::string& name : names) {
        keep.emplace_back(name.c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        NString h(names[i].c_str());
        benchmark::DoNotOptimize(h.GetItem());
        i = (i + 1) % names.size();
    }
}

void BM_InternExistingCS(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "gfx");
    std::vector<CString> keep;
    keep.reserve(names.size());
    for (const std::string& name : names) {
        keep.emplace_back(name.c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        CString h(names[i].c_str());
        benchmark::DoNotOptimize(h.GetItem());
        i = (i + 1) % names.size();
    }
}

void BM_UnorderedSetFindExisting(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "gfx");
    std::unordered_set<std::string> set(names.begin(), names.end());
    size_t i = 0;
    for (auto _ : state) {
        auto it = set.find(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(&*it);
        i = (i + 1) % names.size();
    }
}

// Intern then release a new text: one record taken from and given back to a pool.
void BM_InternNewAndRelease(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "snd");
    size_t i = 0;
    for (auto _ : state) {
        NString h(names[i].c_str());
        benchmark::DoNotOptimize(h.GetItem());
        i = (i + 1) % names.size();
    }
}

void BM_UnorderedSetInsertAndErase(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "snd");
    std::unordered_set<std::string> set;
    set.reserve(kStringsBenchCount);
    size_t i = 0;
    for (auto _ : state) {
        auto result = set.insert(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(&*result.first);
        set.erase(result.first);
        i = (i + 1) % names.size();
    }
}

// Filling a table with 4096 distinct names and dropping them again.
void BM_InternFill4096(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "anm");
    for (auto _ : state) {
        std::vector<NString> handles;
        handles.reserve(names.size());
        for (const std::string& name : names) {
            handles.emplace_back(name.c_str());
        }
        benchmark::DoNotOptimize(handles.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStringsBenchCount);
}

void BM_UnorderedSetFill4096(benchmark::State& state) {
    const auto names = StringsBenchNames(kStringsBenchCount, "anm");
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string& name : names) {
            set.insert(std::string(name.c_str()));
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStringsBenchCount);
}

BENCHMARK(BM_InternExistingNS);
BENCHMARK(BM_InternExistingCS);
BENCHMARK(BM_UnorderedSetFindExisting);
BENCHMARK(BM_InternNewAndRelease);
BENCHMARK(BM_UnorderedSetInsertAndErase);
BENCHMARK(BM_InternFill4096);
BENCHMARK(BM_UnorderedSetFill4096);

}  // namespace

int main(int argc, char** argv) {
    vdl::krt::CHStrMgr::Holder().Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}

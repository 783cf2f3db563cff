// Snprintf against glibc snprintf on a mix of formats.
#include <QXStdC/Sprintf.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Runs three calls per iteration with a changing i, so both libraries format the same values and
// no result can be reused.
template <class Fn>
void RunMix(benchmark::State& state, Fn fn) {
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        ++i;
        // The unsigned factors make these products wrap for large i, where signed ones would
        // overflow.
        benchmark::DoNotOptimize(fn(buffer, sizeof buffer, "%d %5u %-8x|%s", i, i * 7u, i * 13u, "name"));
        benchmark::DoNotOptimize(fn(buffer, sizeof buffer, "%08.3f %e", i * 0.37, i * 1.1e-5));
        benchmark::DoNotOptimize(fn(buffer, sizeof buffer, "%g %lld %c", i * 3.14159, i * 1000003LL, 'a' + (i & 15)));
    }
    // An item is one formatted string, so 1000 iterations count as 3000 items.
    state.SetItemsProcessed(state.iterations() * 3);
}

void BM_QXSnprintfMix(benchmark::State& state) {
    // The generic lambda gives RunMix one callable that accepts all three argument lists.
    RunMix(state, [](char* b, size_t n, const char* f, auto... a) { return QX::StdC::Snprintf(b, n, f, a...); });
}
void BM_GlibcSnprintfMix(benchmark::State& state) {
    RunMix(state, [](char* b, size_t n, const char* f, auto... a) { return std::snprintf(b, n, f, a...); });
}

void BM_QXSnprintfIntegers(benchmark::State& state) {
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        // Integer conversions alone, without the floating-point work that the mix includes.
        benchmark::DoNotOptimize(QX::StdC::Snprintf(buffer, sizeof buffer, "%d,%x", i, i + 1));
        ++i;
    }
}
void BM_GlibcSnprintfIntegers(benchmark::State& state) {
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%d,%x", i, i + 1));
        ++i;
    }
}

}  // namespace

BENCHMARK(BM_QXSnprintfMix);
BENCHMARK(BM_GlibcSnprintfMix);
BENCHMARK(BM_QXSnprintfIntegers);
BENCHMARK(BM_GlibcSnprintfIntegers);
BENCHMARK_MAIN();

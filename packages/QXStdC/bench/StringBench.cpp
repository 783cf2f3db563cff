// String functions against the C library at several start alignments and
// lengths. Arguments: misalignment in bytes, string length.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "QXStdC/Hash.h"
#include "QXStdC/Memory.h"
#include "QXStdC/String.h"
#include "QXStdC/TextUtil.h"

using namespace QX::StdC;

namespace {

// A string of one repeated character that starts a chosen number of bytes past a 64-byte boundary.
// s points into storage, so a copied Text would still refer to the buffer of its source.
struct Text {
    std::vector<char> storage;
    char* s;
    Text(size_t misalign, size_t length, char fill = 'a') : storage(length + 64) {
        char* base = storage.data();
        // The outer remainder turns a padding of 64 into 0 for a base that is already aligned. An
        // address ending at 2 past a boundary gets 62.
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
        s = base + misalign;
        std::memset(s, fill, length);
        s[length] = 0;
    }
};

// Crosses four misalignments with three lengths, giving 12 runs per function; range(0) is the
// misalignment and range(1) the length.
void Args(benchmark::internal::Benchmark* b) {
    for (int misalign : {0, 1, 3, 7})
        for (int length : {16, 256, 4096})
            b->Args({misalign, length});
}

template <typename F>
void Run(benchmark::State& state, F f) {
    Text t(state.range(0), state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(f(t.s));
    // Counts the string length without the terminator, which makes rates comparable across
    // lengths.
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_Strlen(benchmark::State& st) { Run(st, [](const char* s) { return Strlen(s); }); }
void BM_glibc_strlen(benchmark::State& st) { Run(st, [](const char* s) { return strlen(s); }); }
// The text holds only 'a', so the search for 'z' has to read up to the terminator.
void BM_Strchr(benchmark::State& st) { Run(st, [](const char* s) { return Strchr(s, 'z'); }); }
void BM_glibc_strchr(benchmark::State& st) { Run(st, [](const char* s) { return strchr(s, 'z'); }); }

void BM_Strcmp(benchmark::State& st) {
    // Both strings are equal, which forces a full comparison. b stays on the boundary, so a
    // nonzero misalignment gives the two pointers different offsets within a word.
    Text a(st.range(0), st.range(1)), b(0, st.range(1));
    for (auto _ : st)
        benchmark::DoNotOptimize(Strcmp(a.s, b.s));
    st.SetBytesProcessed(st.iterations() * st.range(1));
}
void BM_glibc_strcmp(benchmark::State& st) {
    Text a(st.range(0), st.range(1)), b(0, st.range(1));
    for (auto _ : st)
        benchmark::DoNotOptimize(strcmp(a.s, b.s));
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

void BM_Strcpy(benchmark::State& st) {
    Text src(st.range(0), st.range(1)), dst(0, st.range(1));
    for (auto _ : st) {
        benchmark::DoNotOptimize(Strcpy(dst.s, src.s));
        // Makes the compiler treat the copied bytes as read, so the stores cannot be dropped as
        // dead.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * st.range(1));
}
void BM_glibc_strcpy(benchmark::State& st) {
    Text src(st.range(0), st.range(1)), dst(0, st.range(1));
    for (auto _ : st) {
        benchmark::DoNotOptimize(strcpy(dst.s, src.s));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

// Haystack of 'a' with the needle "aab" absent: the worst case of a naive search.
void BM_Strstr(benchmark::State& st) { Run(st, [](const char* s) { return Strstr(s, "aab"); }); }
void BM_glibc_strstr(benchmark::State& st) { Run(st, [](const char* s) { return strstr(s, "aab"); }); }

void BM_BoyerMooreSearch(benchmark::State& st) {
    Text t(st.range(0), st.range(1));
    // The work arrays go in uninitialised on each iteration, so any table building is part of the
    // measured time, unlike a search with tables prepared in advance.
    int b1[8], b2[8], alphabet[256];
    for (auto _ : st)
        benchmark::DoNotOptimize(
            BoyerMooreSearch("aab", 3, t.s, static_cast<int>(st.range(1)), b1, b2, alphabet, 256));
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

void BM_Memfill32(benchmark::State& st) {
    Text t(st.range(0), st.range(1));
    for (auto _ : st) {
        Memfill32(t.s, 0xDEADBEEF, st.range(1));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * st.range(1));
}
void BM_glibc_memset(benchmark::State& st) {
    Text t(st.range(0), st.range(1));
    for (auto _ : st) {
        // memset repeats one byte and Memfill32 a four-byte pattern, so the pair compares
        // throughput and not equal contents.
        std::memset(t.s, 0xEF, st.range(1));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

void BM_CRC32Reverse(benchmark::State& st) {
    Text t(st.range(0), st.range(1));
    for (auto _ : st)
        benchmark::DoNotOptimize(CRC32Reverse(t.s, st.range(1), 0xFFFFFFFF, true));
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

// Many stars against a string they cannot match: linear per star, not exponential.
void BM_MatchPatternManyStars(benchmark::State& st) {
    // The misalignment argument is ignored here; only the length varies.
    Text t(0, st.range(1));
    std::string pattern;
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    // The text has no 'b', so the match must fail, but only after the twenty "*a" groups have
    // found plenty of ways to match.
    pattern += "b";
    for (auto _ : st)
        benchmark::DoNotOptimize(MatchPattern(t.s, pattern.c_str()));
    st.SetBytesProcessed(st.iterations() * st.range(1));
}

}  // namespace

BENCHMARK(BM_Strlen)->Apply(Args);
BENCHMARK(BM_glibc_strlen)->Apply(Args);
BENCHMARK(BM_Strchr)->Apply(Args);
BENCHMARK(BM_glibc_strchr)->Apply(Args);
BENCHMARK(BM_Strcmp)->Apply(Args);
BENCHMARK(BM_glibc_strcmp)->Apply(Args);
BENCHMARK(BM_Strcpy)->Apply(Args);
BENCHMARK(BM_glibc_strcpy)->Apply(Args);
BENCHMARK(BM_Strstr)->Apply(Args);
BENCHMARK(BM_glibc_strstr)->Apply(Args);
BENCHMARK(BM_BoyerMooreSearch)->Apply(Args);
BENCHMARK(BM_Memfill32)->Apply(Args);
BENCHMARK(BM_glibc_memset)->Apply(Args);
BENCHMARK(BM_CRC32Reverse)->Args({0, 4096});
// The second length is 16 times the first, so linear matching should take roughly 16 times as
// long.
BENCHMARK(BM_MatchPatternManyStars)->Args({0, 256})->Args({0, 4096});

BENCHMARK_MAIN();

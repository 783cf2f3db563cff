// CRC-32 throughput of the engine's table-driven forms against zlib's crc32.
#include "krt/strings/CRC32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

// The fixed seed gives the same bytes for a given length in every benchmark, so the engine and
// zlib work on equal input. Values start at 1 because a zero byte would end the text early for the
// forms that take a C string.
std::string CrcBenchData(size_t length) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> byte(1, 127);
    std::string s(length, ' ');
    for (char& c : s) {
        c = static_cast<char>(byte(rng));
    }
    return s;
}

void BM_EngineCrcBytes(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // This form gets the size from the caller, as zlib's does, so the two compare directly.
        benchmark::DoNotOptimize(vdl::krt::ComputeCRC32(
            reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EngineCrcText(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The text forms are given only the pointer and a length variable set to 0, not the size
        // of the data; it is set again for each pass.
        uint32_t length = 0;
        benchmark::DoNotOptimize(vdl::krt::ComputeCRC32(data.c_str(), length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EngineCrcTextFolded(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t length = 0;
        // The bytes range over 1 to 127, so upper-case letters occur among them and give the
        // folding something to do.
        benchmark::DoNotOptimize(vdl::krt::ComputeCRC32Lower(data.c_str(), length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EngineCrcBoth(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t length = 0, exact = 0, folded = 0;
        vdl::krt::ComputeCRC32Both(data.c_str(), length, exact, folded);
        // Both results are kept alive; otherwise the compiler could drop the work for an unused
        // one if it can see into the function.
        benchmark::DoNotOptimize(exact);
        benchmark::DoNotOptimize(folded);
    }
    // Counts the input once although two CRCs come out. BM_ZlibCrcTwice counts the same way, so
    // their rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                       static_cast<uInt>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Two CRCs of the same bytes: the anchor of the form that gives both at once.
void BM_ZlibCrcTwice(benchmark::State& state) {
    const std::string data = CrcBenchData(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
        benchmark::DoNotOptimize(crc32(0L, bytes, static_cast<uInt>(data.size())));
        // A start value of 1 makes this call differ from the one above, so its result cannot be
        // taken from the first.
        benchmark::DoNotOptimize(crc32(1L, bytes, static_cast<uInt>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The 16-byte case shows mostly the fixed cost of a call, the 1,048,576-byte case the steady speed
// per byte.
BENCHMARK(BM_EngineCrcBytes)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_EngineCrcText)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_EngineCrcTextFolded)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_EngineCrcBoth)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrcTwice)->Arg(16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

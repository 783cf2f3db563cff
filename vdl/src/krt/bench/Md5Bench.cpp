// MD5 of one buffer: the engine's CMD5 against OpenSSL's digest of the same bytes.
// The one-shot MD5 is deprecated in OpenSSL 3 but is the plain anchor wanted here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "krt/strings/CMD5.h"

#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Md5BenchData(size_t length) {
    std::mt19937 rng(9);
    std::vector<uint8_t> data(length);
    for (uint8_t& b : data) b = uint8_t(rng());
    return data;
}

void BM_EngineMd5(benchmark::State& state) {
    const std::vector<uint8_t> data = Md5BenchData(size_t(state.range(0)));
    vdl::krt::THashValue<4> digest;
    for (auto _ : state) {
        vdl::krt::ComputeMD5(data.data(), unsigned(data.size()), digest);
        benchmark::DoNotOptimize(digest.mBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The one-shot MD5 that OpenSSL 3 keeps for compatibility: the same block
// routine as its digest interface without the per-call context set-up.
void BM_OpenSslMd5(benchmark::State& state) {
    const std::vector<uint8_t> data = Md5BenchData(size_t(state.range(0)));
    unsigned char digest[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_EngineMd5)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_OpenSslMd5)->Arg(64)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

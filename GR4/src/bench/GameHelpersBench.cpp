// Zero-run compression's single-byte read on a logic-map row of 340 covers
// against a plain byte read of the unpacked row (the whole row, and single
// reads at growing indices to show the linear walk); half-float conversion
// against the processor's F16C instructions, four elements at a time.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdint>
#include <random>
#include <vector>

#include "utils/CompressZeros.h"
#include "utils/GameMath.h"

namespace {

// Two pairs of measurements share fixed inputs. A seeded row is packed once outside the timed loop
// and read back byte by byte, next to the same row read plain; the converters run through one
// template that takes the function and its input maker, so each pair differs only in the code
// timed.
constexpr uint32_t kCovers = 340;
constexpr uint32_t kHalfCount = 4096;

// One row of the distance table: about one cover in eight is in reach.
std::vector<uint8_t> CoverRow() {
    std::mt19937 rng(340);
    std::vector<uint8_t> row(kCovers);
    // The second draw happens only for a cover in reach and gives 1 to 255, so a zero byte always
    // means out of reach.
    for (uint8_t& distance : row) distance = rng() % 8 == 0 ? uint8_t(1 + rng() % 255) : 0;
    return row;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& row) {
    // Compress is passed no output size, so the buffer must first be measured from the same row
    // and length.
    std::vector<uint8_t> packed(vdl::GR4::CompressZeros::Measure(row.data(), kCovers));
    vdl::GR4::CompressZeros::Compress(packed.data(), row.data(), kCovers);
    return packed;
}

void BM_GetByteRow(benchmark::State& state) {
    const std::vector<uint8_t> packed = Packed(CoverRow());
    for (auto _ : state) {
        uint32_t sum = 0;
        // Each read walks from the start of the packed row, so the cost of the whole row grows
        // faster than its length.
        for (uint32_t i = 0; i < kCovers; ++i) sum += vdl::GR4::CompressZeros::GetByte(packed.data(), i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCovers);
}
BENCHMARK(BM_GetByteRow);

void BM_PlainByteRow(benchmark::State& state) {
    const std::vector<uint8_t> row = CoverRow();
    // The pointer itself is volatile, so it is reloaded each iteration and the sum cannot be moved
    // out of the timed loop.
    const uint8_t* volatile data = row.data();
    for (auto _ : state) {
        const uint8_t* bytes = data;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kCovers; ++i) sum += bytes[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCovers);
}
BENCHMARK(BM_PlainByteRow);

void BM_GetByteAt(benchmark::State& state) {
    const std::vector<uint8_t> packed = Packed(CoverRow());
    uint32_t index = uint32_t(state.range(0));
    for (auto _ : state) {
        // Makes the index look changed, so the read is not computed once and reused.
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(vdl::GR4::CompressZeros::GetByte(packed.data(), index));
    }
}
BENCHMARK(BM_GetByteAt)->Arg(0)->Arg(85)->Arg(170)->Arg(339);

std::vector<float> HalfRangeFloats() {
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> value(-70000.0f, 70000.0f);
    std::vector<float> floats(kHalfCount);
    // Every fourth value shrinks to at most 0.07 in size; the others reach past 65504, the largest
    // finite half, so overflow is converted too.
    for (uint32_t i = 0; i < kHalfCount; ++i) floats[i] = i % 4 == 0 ? value(rng) * 1e-6f : value(rng);
    return floats;
}

std::vector<uint16_t> AllKindsOfHalves() {
    std::vector<uint16_t> halves(kHalfCount);
    // The upper twelve bits take each value once while the low four vary slowly: i = 4095 gives
    // 65520 + 15 = 65535.
    for (uint32_t i = 0; i < kHalfCount; ++i) halves[i] = uint16_t(i * 16 + i / 256);
    return halves;
}

__attribute__((target("f16c"), noinline)) void F16cFloat2Half(uint16_t* out, const float* in, uint32_t count) {
    uint32_t i = 0;
    // Since i never exceeds count, the unsigned difference cannot wrap; up to three leftover
    // elements go to the scalar loop.
    for (; count - i >= 4; i += 4) {
        const __m128i halves = _mm_cvtps_ph(_mm_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), halves);
    }
    for (; i < count; ++i) out[i] = _cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT);
}

__attribute__((target("f16c"), noinline)) void F16cHalf2Float(float* out, const uint16_t* in, uint32_t count) {
    uint32_t i = 0;
    for (; count - i >= 4; i += 4) {
        _mm_storeu_ps(out + i, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
    }
    for (; i < count; ++i) out[i] = _cvtsh_ss(in[i]);
}

template <class From, class To>
void BM_Convert(benchmark::State& state, void (*convert)(To*, const From*, uint32_t), std::vector<From> (*input)()) {
    const std::vector<From> in = input();
    std::vector<To> out(kHalfCount);
    for (auto _ : state) {
        convert(out.data(), in.data(), kHalfCount);
        benchmark::DoNotOptimize(out.data());
        // Forces the stores into the output to happen on every pass.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHalfCount);
}
BENCHMARK_CAPTURE(BM_Convert, Float2Half, &vdl::GR4::Float2Half, &HalfRangeFloats);
BENCHMARK_CAPTURE(BM_Convert, F16cFloat2Half, &F16cFloat2Half, &HalfRangeFloats);
BENCHMARK_CAPTURE(BM_Convert, Half2Float, &vdl::GR4::Half2Float, &AllKindsOfHalves);
BENCHMARK_CAPTURE(BM_Convert, F16cHalf2Float, &F16cHalf2Float, &AllKindsOfHalves);

}  // namespace

BENCHMARK_MAIN();

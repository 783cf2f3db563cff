// The anchor of the particle benchmarks: a plain C++ loop doing an emitter's
// per-particle work on a bare array (life, colour, size and motion, then four
// corners), with the time per particle in the counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace benchanchor {

struct TPlainParticle {
    float life, position[3], velocity[3], color[4], size, angle, speed;
};
struct TPlainVertex {
    float position[3], uv[2];
    uint8_t color[4];
};

inline void PlainParticleLoop(benchmark::State& state, int count, float step) {
    std::vector<TPlainParticle> particles(count);
    // Life starts at 1000, the same number the loop divides by, so the life fraction t starts at
    // 1.
    for (TPlainParticle& p : particles) p = {1000.0f, {0, 0, 0}, {0.1f, 0.2f, 1.0f}, {1, 1, 1, 1}, 1.0f, 0.0f, 0.5f};
    std::vector<TPlainVertex> vertices(4 * count);
    const float right[3] = {1, 0, 0}, up[3] = {0, 0, 1}, acceleration[3] = {0, 0, -1};
    for (auto _ : state) {
        TPlainVertex* quad = vertices.data();
        for (TPlainParticle& p : particles) {
            const float t = p.life / 1000.0f;
            p.life -= step;
            // A blend from a start value of 1 to an end value of 0, written out in full to keep
            // the arithmetic of a general blend: t = 0.75 gives 0.75, and 191 as a byte.
            for (int k = 0; k < 4; ++k) p.color[k] = t * 1.0f + (1.0f - t) * 0.0f;
            p.size = t + (1.0f - t);
            for (int k = 0; k < 3; ++k) {
                // Position moves with the velocity from before this step's acceleration. With step
                // 1/30 the first pass raises z by 0.033, then lowers the z velocity from 1 to
                // 0.967.
                p.position[k] += p.velocity[k] * step;
                p.velocity[k] += acceleration[k] * step;
            }
            p.angle += step * p.speed;
            // Drops the whole part, so 1.25 becomes 0.25.
            p.angle -= float(int(p.angle));
            const uint8_t c = uint8_t(255.0f * p.color[0]);
            for (int v = 0; v < 4; ++v) {
                // Bit 0 of v picks right over left and bit 1 picks down over up, so the corners
                // run upper left, upper right, lower left, lower right.
                const float sx = (v & 1) ? 1.0f : -1.0f, sy = (v & 2) ? -1.0f : 1.0f;
                for (int k = 0; k < 3; ++k) {
                    quad[v].position[k] = p.position[k] + p.size * (sx * right[k] + sy * up[k]);
                }
                quad[v].color[0] = quad[v].color[1] = quad[v].color[2] = quad[v].color[3] = c;
            }
            quad += 4;
        }
        // Together with the clobber this makes the compiler treat the vertices as read, so the
        // writes cannot be dropped.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["ns/particle"] = benchmark::Counter(double(state.iterations()) * count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace benchanchor

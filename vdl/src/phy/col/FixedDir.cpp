#include "phy/col/FixedDir.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vdl {
namespace phy {
namespace col {

namespace {

// std::fmin without the library call: the smaller of two numbers, the other
// one where one is NaN. (Which zero of +0 and -0 it gives may differ; the
// split rule only compares scores, and no comparison tells them apart.)
inline float Lesser(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? a : b;
}

}  // namespace

const GVec3<float> FixedDir::kDirs[kNumDirs] = {
    {1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},
    {0.70710677f, 0.70710677f, 0.0f},
    {-0.70710677f, 0.70710677f, 0.0f},
    {0.70710677f, 0.0f, 0.70710677f},
    {-0.70710677f, 0.0f, 0.70710677f},
    {0.0f, 0.70710677f, 0.70710677f},
    {0.0f, -0.70710677f, 0.70710677f},
};

#if defined(__SSE2__)
namespace {

// Range::Grow of four ranges (min, max pairs at `r`) by `c`, a value a lane:
// an empty range becomes the value; otherwise _mm_min_ps(c, min) is
// `min > c ? c : min` and _mm_max_ps(c, max) is `max < c ? c : max`, bit for
// bit, NaN included.
inline void GrowFour(Range<float>* r, __m128 c) {
    float* f = &r[0].min;
    const __m128 low = _mm_loadu_ps(f), high = _mm_loadu_ps(f + 4);
    const __m128 mins = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 maxs = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 empty = _mm_cmplt_ps(maxs, mins);
    const __m128 newMin = _mm_or_ps(_mm_and_ps(empty, c), _mm_andnot_ps(empty, _mm_min_ps(c, mins)));
    const __m128 newMax = _mm_or_ps(_mm_and_ps(empty, c), _mm_andnot_ps(empty, _mm_max_ps(c, maxs)));
    _mm_storeu_ps(f, _mm_unpacklo_ps(newMin, newMax));
    _mm_storeu_ps(f + 4, _mm_unpackhi_ps(newMin, newMax));
}

// Project of `p` along four directions from `first`, a lane each, in its
// order of operations: (x dx + y dy) + z dz.
inline __m128 ProjectFour(const GVec3<float>& p, unsigned first) {
    const GVec3<float>* d = FixedDir::kDirs + first;
    const __m128 dx = _mm_setr_ps(d[0].x, d[1].x, d[2].x, d[3].x);
    const __m128 dy = _mm_setr_ps(d[0].y, d[1].y, d[2].y, d[3].y);
    const __m128 dz = _mm_setr_ps(d[0].z, d[1].z, d[2].z, d[3].z);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), dx), _mm_mul_ps(_mm_set1_ps(p.y), dy)),
                      _mm_mul_ps(_mm_set1_ps(p.z), dz));
}

}  // namespace
#endif

void FixedDir::AddToRanges(const GVec3<float>& p, Range<float>* ranges) {
#if defined(__SSE2__)
    static_assert(sizeof(Range<float>) == 2 * sizeof(float), "a range is its min and max");
    GrowFour(ranges, ProjectFour(p, 0));
    GrowFour(ranges + 4, ProjectFour(p, 4));
    ranges[8].Grow(Project(p, 8));
#else
    for (unsigned i = 0; i < kNumDirs; ++i) ranges[i].Grow(Project(p, i));
#endif
}

void FixedDir::AddToRanges(const GVec3<float>& p, Range<float>* ranges, float* sums) {
    for (unsigned i = 0; i < kNumDirs; ++i) {
        const float c = Project(p, i);
        ranges[i].Grow(c);
        sums[i] += c;
    }
}

void FixedDir::AddToRanges(const GVec3<float>& centre, float radius, Range<float>* ranges, float* sums) {
    for (unsigned i = 0; i < kNumDirs; ++i) {
        const float c = Project(centre, i);
        Range<float>& r = ranges[i];
        if (r.IsEmpty()) {
            r.min = c - radius;
            r.max = c + radius;
        } else {
            if (r.min > c - radius) r.min = c - radius;
            if (r.max < c + radius) r.max = c + radius;
        }
        sums[i] += c;
    }
}

void FixedDir::AddToRanges(const Range<float>* in, Range<float>* out) {
    for (unsigned i = 0; i < kNumDirs; ++i) {
        if (out[i].IsEmpty()) {
            out[i] = in[i];
        } else {
            if (out[i].min > in[i].min) out[i].min = in[i].min;
            if (out[i].max < in[i].max) out[i].max = in[i].max;
        }
    }
}

void FixedDir::AddToRanges(const Range<float>* in, Range<float>* out, float* sums, unsigned numDirs) {
    for (unsigned i = 0; i < numDirs && i < kNumDirs; ++i) {
        const float c = (in[i].min + in[i].max) * 0.5f;
        out[i].Grow(c);
        sums[i] += c;
    }
}

unsigned FixedDir::FindSplit(unsigned numDirs, const Range<float>* ranges, const float* sums, unsigned count,
                             float& value) {
    unsigned best = 0;
    float bestScore = 0.0f;
    for (unsigned i = 0; i < numDirs && i < kNumDirs; ++i) {
        const float mean = sums[i] / float(count);
        const float score = Lesser(ranges[i].max - mean, mean - ranges[i].min);
        if (i == 0 || score > bestScore) {
            bestScore = score;
            best = i;
            value = mean;
        }
    }
    return best;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl

#include "phy/col/FixedDir.h"

#include <cmath>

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

void FixedDir::AddToRanges(const GVec3<float>& p, Range<float>* ranges) {
    for (unsigned i = 0; i < kNumDirs; ++i) ranges[i].Grow(Project(p, i));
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

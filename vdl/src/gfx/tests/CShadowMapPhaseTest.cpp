// The shadow map's kept crop against the crop worked out every time, over a
// random walk of the three volumes and the matrix that keeps most steps
// still and moves one of them by as little as one bit.
#include "gfx/CShadowMapPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CShadowPhase;
using gfx::CSlabVol;
using gfx::TSlab;

namespace {

// Three to five slabs of random directions around a random centre: a closed
// volume with corners.
CSlabVol RandomVolume(std::mt19937& rng) {
    std::normal_distribution<float> direction;
    std::uniform_real_distribution<float> centre(-5.0f, 5.0f), half(0.5f, 3.0f);
    const V3 at(centre(rng), centre(rng), centre(rng));
    CSlabVol volume;
    const unsigned count = 3 + rng() % 3;
    for (unsigned i = 0; i < count; ++i) {
        const V3 n = Normalize(V3(direction(rng), direction(rng), direction(rng)));
        const float d = Dot(n, at), h = half(rng);
        volume.Append(TSlab(n, d - h, d + h));
    }
    return volume;
}

GMat4x4<float> RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> element(-1.0f, 1.0f);
    GMat4x4<float> m = GMat4x4<float>::Identity();
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) m(r, c) = element(rng);
    return m;
}

void Step(std::mt19937& rng, CShadowPhase::CResult& result, GMat4x4<float>& m) {
    CSlabVol* volumes[3] = {&result.mFitVolume, &result.mCasterVolume, &result.mReceiverVolume};
    CSlabVol& volume = *volumes[rng() % 3];
    switch (rng() % 8) {
        case 0:
        case 1:
        case 2: break;  // a still frame
        case 3: {
            TSlab& slab = volume.mSlabs[rng() % volume.mNumSlabs];
            slab.mMax = std::nextafter(slab.mMax, 100.0f);
            break;
        }
        case 4: {
            float& element = m[rng() % 12];
            element = element == 0.0f ? -0.0f : std::nextafter(element, 100.0f);
            break;
        }
        case 5: volume = RandomVolume(rng); break;
        case 6: std::swap(result.mCasterVolume, result.mReceiverVolume); break;
        case 7:
            // No corners for two slabs: no crop.
            volume.mNumSlabs = volume.mNumSlabs == 2 ? 3 : 2;
            break;
    }
}

}  // namespace

TEST(ShadowMapPhase, KeptCropMatchesTheCropWorkedOutEveryTime) {
    std::mt19937 rng(4711);
    CShadowPhase::CResult result;
    result.mFitVolume = RandomVolume(rng);
    result.mCasterVolume = RandomVolume(rng);
    result.mReceiverVolume = RandomVolume(rng);
    GMat4x4<float> m = RandomMatrix(rng);
    gfx::CKeptShadowCrop kept;
    int cropped = 0, refused = 0;
    for (int round = 0; round < 2000; ++round) {
        Step(rng, result, m);
        GMat4x4<float> expected = GMat4x4<float>::Identity(), got = GMat4x4<float>::Identity();
        const bool plain = gfx::CShadowMapPhase::CropMatrix(result, m, expected);
        ASSERT_EQ(plain, kept.Get(result, m, got)) << "round " << round;
        ASSERT_EQ(0, std::memcmp(&expected, &got, sizeof expected))
            << "the kept crop differs from the plain one at round " << round;
        ++(plain ? cropped : refused);
    }
    EXPECT_GT(cropped, 500) << "the walk crops most of the time";
    EXPECT_GT(refused, 100) << "and refuses some volumes";
}

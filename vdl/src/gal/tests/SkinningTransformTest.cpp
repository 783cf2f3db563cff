// CPU skinning through the Texture shader's geometry transform, on the null
// GL table: palettes, once-per-frame computation, short matrix ranges, and
// the hand-written loop against the portable one.
#include "gal/CGeometryTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CShaderInstance.h"
#include "gal/CStateManagerBase.h"
#include "gal/CTexture.h"
#include "gal/SkinVertexPositions.h"
#include "gal/galGID.h"
#include "numeric/GVec3.h"

using namespace vdl;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// Runs CPU skinning through complete frames and checks which positions are bound, drawn and
// recomputed. MakeMesh builds a four-vertex mesh with two subsets and a shader instance for it,
// and DrawFrame commits both subsets in one or more blocks. Skin and SkinnedPositions then reach
// into the instance's cache for the result. The bone matrices are plain translations, so an output
// position tells which matrix moved it. The last test leaves the frames aside and compares the
// fast loop with the portable one on random data.
GMat3x4<float> Translation(float x, float y, float z) {
    GMat3x4<float> m = GMat3x4<float>::Identity();
    // Rows hold four values each, so the translation sits at the end of each row: 3, 7 and 11.
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
}

// Holds the mesh's source arrays as members, because an unskinned draw binds them directly; they
// have to outlive the draws.
class SkinningTransform : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        mTexture = galtest::NewTexture(Manager(), 2);
        // Matrix i moves by (i, 10 i, 0). A vertex at x = 1 on matrix 4 ends at (5, 40, 0), so x
        // and y both identify the matrix.
        for (int i = 0; i < 8; ++i) mMatrices.push_back(Translation(float(i), float(10 * i), 0.0f));
    }
    void TearDown() override {
        // The instance refers to the mesh and the texture, so it is dropped first, and all three
        // go before the base class ends its part.
        mInstance.Reset();
        mMesh.Reset();
        mTexture.Reset();
        galtest::NullGalTest::TearDown();
    }
    // Four vertices at x = 1..4, all on bone 0 with weight 1, except vertex
    // 3: bone `lastBone`. Subsets: vertices [0, 2) and [2, 4) with the palettes.
    void MakeMesh(const std::vector<uint8_t>& palette0, const std::vector<uint8_t>& palette1, uint8_t lastBone = 0) {
        mPositions = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
        mBones = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {lastBone, 0, 0, 0}};
        mWeights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
        mIndices = {0, 1, 2, 1, 2, 3};
        // Each entry gives begin, end and stride in bytes, and SEM_END closes the list. The
        // pointers lead into the member vectors, so those must not be changed or freed while the
        // mesh is in use.
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices.data(), mIndices.data() + 6, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), mPositions.data(), mPositions.data() + 4, 12},
            {gal::Geometry::SEM_BONE, dtl::TypeId<GVec4<unsigned char>>(), mBones.data(), mBones.data() + 4, 4},
            {gal::Geometry::SEM_WEIGHT, dtl::TypeId<GVec4<float>>(), mWeights.data(), mWeights.data() + 4, 16},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        mMesh = dtl::CRefPtr<gal::CGeometry>(Manager().CreateGeometry("skin", gal::TReloadFn(), dtl::any(), false));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(mMesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
        gal::CGeometryInfo* info = mMesh->mInfo.Get();
        info->mSubsets.resize(2);
        info->mSubsets[0].mIndexBegin = 0;
        info->mSubsets[0].mIndexEnd = 3;
        // The vertex range decides which palette moves a vertex, not the triangle that uses it.
        // Vertex 2 appears in both triangles but lies in the range of subset 1, so the second
        // palette applies to it.
        info->mSubsets[0].mVertexBegin = 0;
        info->mSubsets[0].mVertexEnd = 2;
        info->mSubsets[0].mPalette = palette0;
        info->mSubsets[1].mIndexBegin = 3;
        info->mSubsets[1].mIndexEnd = 6;
        info->mSubsets[1].mVertexBegin = 2;
        info->mSubsets[1].mVertexEnd = 4;
        info->mSubsets[1].mPalette = palette1;
        // Has to come after the palettes are set, since the number of matrices needed is worked
        // out from them: palettes {4} and {7} give 8.
        info->ComputeSkinMatrices();
        const gal::CShader* shader = Manager().GetShader(gal::gid_Texture).Get();
        // Works on a clone of the shader's parameters, with the geometry at index 0 and the
        // texture at index 1.
        CPropTable table = shader->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(mMesh.Get()));
        table.SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(1, dtl::CRefPtrConst<gal::CTextureBase>(mTexture.Get()));
        mInstance = shader->GetInstance(table);
        mOpaque = Manager().FindPass(gal::gid_DiffuseOpaque);
        // Makes sure that the instance draws with variation 0 in the opaque pass; the tests on
        // skins and draws mean nothing otherwise.
        ASSERT_EQ(mInstance->mPassVariation[mOpaque.mIndex], 0);
    }
    // Draws both subsets with `count` matrices, `draws` times in one frame.
    void DrawFrame(uint32_t count, int draws = 1) {
        ASSERT_TRUE(Target().BeginRender());
        for (int i = 0; i < draws; ++i) {
            ASSERT_TRUE(Target().BeginBlock(mOpaque));
            // Only the first `count` matrices are offered although mMatrices holds eight. Passing
            // 3 therefore leaves bone 3 without a matrix.
            const dtl::TBaseStrideIterator bones = dtl::TBaseStrideIterator::Of(mMatrices.data(), count);
            Target().Commit(*mInstance, 0, nullptr, bones, nullptr, 0);
            Target().Commit(*mInstance, 1, nullptr, bones, nullptr, 0);
            Target().EndBlock();
        }
        // The frame ends after the loop, so repeated draws are separate blocks of the same frame.
        Target().EndRender(nullptr);
    }
    gal::CSkinningTransform::CInstance* Skin() {
        // The cache block belongs to one pass of the instance. The result is null as long as
        // nothing has been cached there, so callers check it before use.
        const uint32_t block = mInstance->GetConstantPosition(mOpaque.mIndex);
        const auto* cache = mInstance->mCache.get<gal::CGeoTransformCache>(block);
        return cache != nullptr ? static_cast<gal::CSkinningTransform::CInstance*>(cache->mInstance) : nullptr;
    }
    const float* SkinnedPositions() {
        gal::CSkinningTransform::CInstance* skin = Skin();
        // Component 1 is the position, second in the list MakeMesh passes. Three floats are packed
        // for each vertex.
        return skin != nullptr ? static_cast<const float*>(skin->mComponents[1].mBegin) : nullptr;
    }

    dtl::CRefPtr<gal::CTexture> mTexture;
    dtl::CRefPtr<gal::CGeometry> mMesh;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    galPass mOpaque;
    std::vector<GMat3x4<float>> mMatrices;
    std::vector<GVec3<float>> mPositions;
    std::vector<GVec4<unsigned char>> mBones;
    std::vector<GVec4<float>> mWeights;
    std::vector<uint16_t> mIndices;
};

}  // namespace

// Both palettes have a single entry and each vertex uses bone 0, so any difference between the
// subsets comes from the palettes alone.
TEST_F(SkinningTransform, PalettesSelectTheMatrixOfEachSubset) {
    MakeMesh({4}, {7});
    EXPECT_EQ(mMesh->GetInfo()->mSkinMatrices, 8u) << "matrix 7 is the highest selected";
    DrawFrame(8);
    const float* out = SkinnedPositions();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 1.0f + 4.0f) << "bone 0 of subset 0 is matrix 4";
    EXPECT_EQ(out[1], 40.0f);
    // The position of vertex 2 starts at float 3 * 2 = 6; it is the first vertex of subset 1.
    EXPECT_EQ(out[3 * 2 + 0], 3.0f + 7.0f) << "bone 0 of subset 1 is matrix 7";
    EXPECT_EQ(out[3 * 2 + 1], 70.0f);
    EXPECT_EQ(Target().GetStateManager()->Stream(1).mBegin, out) << "the skinned positions are bound";
}

TEST_F(SkinningTransform, OneComputationPerFrame) {
    // With empty palettes a bone number selects its matrix directly, so vertex 3 uses matrix 3.
    MakeMesh({}, {}, 3);
    DrawFrame(8, 3);
    gal::CSkinningTransform::CInstance* skin = Skin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->mComputations, 1u) << "three blocks of one frame compute once";
    // `skin` is read again after this second frame, so the counter going from 1 to 2 also shows
    // that the same skin was reused.
    DrawFrame(8);
    EXPECT_EQ(skin->mComputations, 2u) << "a new Frame computes again";
    EXPECT_EQ(SkinnedPositions()[3 * 3], 4.0f + 3.0f) << "vertex 3 on bone 3";
}

// When a bone cannot be resolved to one of the matrices given, the mesh is drawn from its own
// positions. The rows cover both ways to miss: a matrix number past the range, and a bone number
// past the palette.
TEST_F(SkinningTransform, ShortMatrixRangesAndBadPalettesDrawUnskinned) {
    struct Case {
        std::vector<uint8_t> palette1;
        uint8_t lastBone;
        uint32_t matrices;
        bool skinned;
        const char* note;
    };
    // The first two rows are the boundary: bone 3 needs four matrices, so 4 is enough and 3 is
    // not. In the third row bone 1 maps to matrix 9 of eight, and in the last one the palette has
    // no entry 1.
    const Case cases[] = {
        {{}, 3, 4, true, "bone 3 of four matrices"},
        {{}, 3, 3, false, "bone 3 of three matrices"},
        {{0, 9}, 1, 8, false, "palette entry 9 past eight matrices"},
        {{5}, 1, 8, false, "bone 1 past a one-entry palette"},
    };
    for (const Case& c : cases) {
        MakeMesh({0}, c.palette1, c.lastBone);
        DrawFrame(c.matrices);
        // Stream 1 carries the positions. Finding the mesh's own array there means that the draw
        // was unskinned.
        const void* bound = Target().GetStateManager()->Stream(1).mBegin;
        EXPECT_EQ(bound != static_cast<const void*>(mPositions.data()), c.skinned) << c.note;
    }
}

TEST_F(SkinningTransform, SkinnedAndUnskinnedSubsetsEachDrawTheirTriangle) {
    // Skinned, falling back to the mesh's own arrays, and a frame whose
    // blocks find the skin computed: each subset draws its three indices.
    struct Case {
        uint8_t lastBone;
        uint32_t matrices;
        int blocks;
        const char* note;
    };
    const Case cases[] = {
        {3, 4, 1, "skinned"},
        {3, 3, 1, "bone 3 of three matrices: unskinned"},
        {3, 8, 3, "three blocks of one frame"},
    };
    for (const Case& c : cases) {
        MakeMesh({}, {}, c.lastBone);
        // Cleared after the mesh is made, so only the calls of the frame are counted.
        Recorder().Clear();
        DrawFrame(c.matrices, c.blocks);
        const std::vector<std::string> draws = Recorder().CallsOf("DrawElements(");
        // Two subsets in three blocks make six draws, although the skin is computed just once.
        ASSERT_EQ(draws.size(), size_t(2 * c.blocks)) << c.note << ": one draw a subset and block";
        for (const std::string& draw : draws) {
            // Tests the start of the call only, since the index pointer that follows differs
            // between subsets. In OpenGL 4 is GL_TRIANGLES and 5123 is GL_UNSIGNED_SHORT, with 3
            // indices in between.
            EXPECT_EQ(draw.rfind("DrawElements(4, 3, 5123,", 0), 0u) << c.note << ": " << draw;
        }
    }
}

// The meshes differ only in the bone of their last vertex, so a buffer shared by mistake would
// make both draws read the same positions.
TEST_F(SkinningTransform, TwoSkinnedMeshesOfOneCommitDrawTheirOwnPositions) {
    // Both skins are computed inside the commit and drawn at its end: each
    // draw must still read its own mesh's skinned positions.
    mLayer->SetTable(&galtest::CapturingTable());
    MakeMesh({}, {}, 3);
    // The first mesh and its arrays, kept alive while the second is made.
    const dtl::CRefPtr<gal::CGeometry> firstMesh = mMesh;
    const dtl::CRefPtrConst<gal::CShaderInstance> first = mInstance;
    // Moving a vector hands over its storage, so the pointers the first mesh holds stay valid.
    // With a copy they would still lead into the members, which the second MakeMesh fills anew.
    std::vector<GVec3<float>> firstPositions = std::move(mPositions);
    std::vector<GVec4<unsigned char>> firstBones = std::move(mBones);
    std::vector<GVec4<float>> firstWeights = std::move(mWeights);
    std::vector<uint16_t> firstIndices = std::move(mIndices);
    MakeMesh({}, {}, 5);
    ASSERT_TRUE(Target().BeginRender());
    ASSERT_TRUE(Target().BeginBlock(mOpaque));
    galtest::ClearCapturedDraws();
    const dtl::TBaseStrideIterator bones = dtl::TBaseStrideIterator::Of(mMatrices.data(), 8);
    // Subset 1 is committed for both meshes because its triangle contains vertex 3, the one that
    // tells them apart.
    Target().Commit(*first, 1, nullptr, bones, nullptr, 0);
    Target().Commit(*mInstance, 1, nullptr, bones, nullptr, 0);
    Target().EndBlock();
    Target().EndRender(nullptr);
    std::vector<std::vector<float>> read;
    for (const galtest::TDrawCall& draw : galtest::CapturedDraws()) read.push_back(draw.mPositions);
    // Sorting removes the order of the draws from the comparison. The lists first differ at the
    // last vertex, where x is 7 for bone 3 and 9 for bone 5.
    std::sort(read.begin(), read.end());
    // Indices 1, 2, 3: vertices 2 and 3 on bone 0, vertex 4 on bone 3 or 5
    // (matrix b moves by (b, 10 b, 0)).
    const std::vector<std::vector<float>> expected = {{2, 0, 0, 3, 0, 0, 4 + 3, 30, 0}, {2, 0, 0, 3, 0, 0, 4 + 5, 50, 0}};
    EXPECT_EQ(read, expected);
    // The recorder's table is put back before the fixture is taken down.
    mLayer->SetTable(&Recorder().Table());
}

// Compares two implementations that round differently, so it allows a small distance measured in
// units that suit the size of the blended terms.
TEST(SkinVertexPositionsPaths, FastPathMatchesThePortableLoopWithinOneUlp) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> share(0.05f, 1.0f);
    std::vector<GMat3x4<float>> matrices(16);
    for (GMat3x4<float>& m : matrices) {
        // Scales the entries to about -2 to 2.
        for (float& value : m.m) value = coordinate(random) / 25.0f;
    }
    const uint32_t count = 4000;
    std::vector<GVec4<unsigned char>> bones(count);
    std::vector<GVec4<float>> weights(count);
    std::vector<GVec3<float>> positions(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Cycles through one to four used bones, so each count gets 1000 of the 4000 vertices.
        const uint32_t used = 1 + i % 4;
        float w[4] = {0, 0, 0, 0};
        float sum = 0;
        for (uint32_t k = 0; k < used; ++k) sum += (w[k] = share(random));
        for (uint32_t k = 0; k < used; ++k) w[k] /= sum;
        float others = 0.0f;
        for (uint32_t k = 0; k + 1 < used; ++k) others += w[k];
        // After the division, rounding may leave the sum slightly off 1. The last used weight is
        // therefore set to what the others leave; with one bone that is exactly 1.
        w[used - 1] = 1.0f - others;
        weights[i] = {w[0], w[1], w[2], w[3]};
        // Unused slots get random bone numbers as well, but their weight is 0, so they must not
        // affect the result.
        bones[i] = {uint8_t(random() % 16), uint8_t(random() % 16), uint8_t(random() % 16), uint8_t(random() % 16)};
        positions[i] = {coordinate(random), coordinate(random), coordinate(random)};
    }
    std::vector<float> fast(3 * count), portable(3 * count);
    // The loops read bones, weights and positions with one stride: pack them.
    struct TVertex {
        GVec4<unsigned char> bones;
        GVec4<float> weights;
        GVec3<float> position;
        float pad;
    };
    std::vector<TVertex> packed(count);
    for (uint32_t i = 0; i < count; ++i) packed[i] = {bones[i], weights[i], positions[i], 0.0f};
    // Both calls take the same pointers, stride and matrices and no duplicate list, so only the
    // loops themselves can cause a difference.
    SkinVertexPositions(&packed[0].bones, &packed[0].weights, count, fast.data(), &packed[0].position.x,
                        matrices.data(), nullptr, sizeof(TVertex));
    gal::SkinVertexPositionsC(&packed[0].bones, &packed[0].weights, count, portable.data(), &packed[0].position.x,
                              matrices.data(), nullptr, sizeof(TVertex));
    int worst = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            // One unit in the last place of the largest bone-transformed
            // coordinate the blend combines.
            float scale = 1.0f;
            for (int k = 0; k < 4; ++k) {
                // A zero weight ends the used bones, because they fill the slots from the front.
                // The first bone is counted in any case.
                if (k > 0 && weights[i][k] == 0.0f) break;
                const float* m = matrices[packed[i].bones[k]].m;
                const float* p = &packed[i].position.x;
                // Row c of the matrix applied to the point, with the translation in the fourth
                // element.
                const float value = m[4 * c + 3] + m[4 * c] * p[0] + m[4 * c + 1] * p[1] + m[4 * c + 2] * p[2];
                scale = std::max(scale, std::fabs(value));
            }
            // The distance from `scale` to the next larger float, about 1.2e-7 at 1. The unit
            // comes from the terms and not from the result: large terms of opposite sign can
            // cancel to nearly 0, where a unit of the result would be far smaller than the
            // rounding already done.
            const float ulp = std::nextafter(scale, 2.0f * scale) - scale;
            // Rounds to whole units: at scale 1, a difference of 2.4e-7 counts as 2.
            const int distance = int(std::lround(std::fabs(fast[3 * i + c] - portable[3 * i + c]) / ulp));
            worst = std::max(worst, distance);
        }
    }
    // Three and four bones round differently (products summed against
    // differences scaled): one unit in the last place each way.
    EXPECT_LE(worst, 2) << "normalised weights: the two blend formulas agree to the last place of the blended terms";
}

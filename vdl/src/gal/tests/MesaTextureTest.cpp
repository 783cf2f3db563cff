// Textures and texture units on Mesa: a quad drawn 1:1 with nearest
// filtering through the state cache shows the source texels exactly, in
// every uncompressed format, and the smallest levels of a mip chain.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <vector>

#include "GalTestSupport.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/OpenGL_ES/GLES.h"
#include "numeric/GVec3.h"

using namespace vdl;
using State = gal::GLES::CStateManager;

namespace {

static_assert(gal::GLES::ES_COMBINE == GL_COMBINE && gal::GLES::ES_SOURCE0_RGB == GL_SRC0_RGB &&
                  gal::GLES::ES_OPERAND0_ALPHA == GL_OPERAND0_ALPHA && gal::GLES::ES_DOT3_RGB == GL_DOT3_RGB &&
                  gal::GLES::ES_SUBTRACT == GL_SUBTRACT && gal::GLES::ES_ADD_SIGNED == GL_ADD_SIGNED &&
                  gal::GLES::ES_TEXTURE_LOD_BIAS == GL_TEXTURE_LOD_BIAS_EXT &&
                  gal::GLES::ES_INCR_WRAP_OES == GL_INCR_WRAP_OES && gal::GLES::ES_ALPHA_SCALE == GL_ALPHA_SCALE &&
                  gal::GLES::ES_MAX_TEXTURE_UNITS == GL_MAX_TEXTURE_UNITS &&
                  gal::GLES::ES_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG &&
                  gal::GLES::ES_LINEAR_MIPMAP_LINEAR == GL_LINEAR_MIPMAP_LINEAR && gal::GLES::ES_FOG_COLOR == GL_FOG_COLOR,
              "the library's GL values are the headers'");

class MesaTexture : public galtest::MesaGalTest {
protected:
    State& Cache() { return static_cast<State&>(*Target().GetStateManager()); }

    // Draws a quad over a `side` x `side` target texture with texture `name`
    // on unit 0 (combiner Replace of the texture), and reads it back.
    std::vector<uint8_t> DrawQuad(uint32_t name, uint32_t side) {
        gal::CRenderManager& manager = *mAPI->GetRenderManager();
        dtl::CRefPtr<gal::CTextureBase> target(manager.GetTarget(side, side, "R8G8B8A8", gal::FILTER_NEAREST,
                                                                 gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
        EXPECT_TRUE(Target().BeginRender());
        EXPECT_TRUE(Target().PushViewport());
        Target().SetColorTarget(target.Get());
        EXPECT_TRUE(Target().Validate());
        Target().SetWorld2Cam(GMat3x4<float>::Identity());
        Target().SetCam2View(GMat4x4<float>::Identity());
        Target().Clear(gal::TColor(0, 0, 0, 0), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        gal::TCombiner replace;
        replace.mWords[0] = 1u | (1u << 8) | (5u << 12) | (5u << 16) | (1u << 20);
        replace.mWords[1] = 1u | (1u << 8) | (5u << 12) | (5u << 16) | (1u << 20);
        Cache().SelectUnit(0);
        Cache()._SetCombiner(manager.GetCombinerIdx(replace));
        State::CSampler sampler;
        sampler.mTexture = name;
        Cache().SetSampler(sampler);
        static const GVec3<float> lPositions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        static const GVec2<float> lUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static const uint16_t lIndices[6] = {0, 1, 2, 0, 2, 3};
        gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
        slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), lPositions, lPositions + 4, 12};
        slots[6] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), lUVs, lUVs + 4, 8};
        Cache().Bind((1u << 1) | (1u << 6), slots);
        const State::TStreamBinding bindings[] = {{1, 1}, {6, 6}};
        Cache().BindStreams(bindings, 2);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, lIndices);
        std::vector<uint8_t> pixels = ReadPixels(int(side), int(side));
        Cache().BindStreams(nullptr, 0);
        EXPECT_TRUE(Target().PopViewport());
        Target().EndRender(nullptr);
        return pixels;
    }

    gal::CTexture* Make(uint32_t side, uint32_t mips, const char* format, const std::vector<std::vector<uint8_t>>& levels) {
        std::vector<dtl::TBaseStrideIterator> ranges;
        for (const auto& level : levels) ranges.push_back(dtl::TBaseStrideIterator::Of(level.data(), uint32_t(level.size()), 1));
        mTextures.emplace_back(mAPI->GetRenderManager()->CreateTexture("t", gal::TReloadFn(), dtl::any(), false));
        gal::CTexture* texture = static_cast<gal::CTexture*>(mTextures.back().Get());
        EXPECT_TRUE(texture->Init2D(side, side, mips, format, gal::FILTER_NEAREST, gal::FILTER_NEAREST,
                                    gal::WRAP_CLAMP, gal::WRAP_CLAMP, ranges.data()))
            << format;
        return texture;
    }
    void TearDown() override {
        mTextures.clear();
        galtest::MesaGalTest::TearDown();
    }
    std::vector<dtl::CRefPtr<gal::CTextureBase>> mTextures;
};

// Distinct bytes for every texel channel.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(seed + i * 37 + (i >> 3) * 11);
    return data;
}

TEST_F(MesaTexture, OneToOneQuadShowsTheSourceTexels) {
    const uint32_t side = 8;
    const size_t pixels = side * side;
    // RGBA8: the bytes themselves.
    const auto rgba = Pattern(pixels * 4, 3);
    EXPECT_EQ(DrawQuad(Make(side, 1, "R8G8B8A8", {rgba})->mGLName, side), rgba) << "R8G8B8A8";
    // RGB8: opaque.
    const auto rgb = Pattern(pixels * 3, 5);
    std::vector<uint8_t> rgbExpected;
    for (size_t p = 0; p < pixels; ++p) rgbExpected.insert(rgbExpected.end(), {rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2], 255});
    EXPECT_EQ(DrawQuad(Make(side, 1, "R8G8B8", {rgb})->mGLName, side), rgbExpected) << "R8G8B8";
    // 4444: each nibble x 17; the 16-bit value holds red in its top nibble.
    const auto packed = Pattern(pixels * 2, 9);
    std::vector<uint8_t> nibbles;
    for (size_t p = 0; p < pixels; ++p) {
        const uint16_t v = uint16_t(packed[2 * p] | packed[2 * p + 1] << 8);
        nibbles.insert(nibbles.end(), {uint8_t((v >> 12) * 17), uint8_t((v >> 8 & 15) * 17), uint8_t((v >> 4 & 15) * 17),
                                       uint8_t((v & 15) * 17)});
    }
    EXPECT_EQ(DrawQuad(Make(side, 1, "R4G4B4A4", {packed})->mGLName, side), nibbles) << "R4G4B4A4";
    // R6G6B6A6B6I2: six bits each, shifted up by two.
    const auto words = Pattern(pixels * 4, 11);
    std::vector<uint8_t> six;
    for (size_t p = 0; p < pixels; ++p) {
        const uint32_t w = uint32_t(words[4 * p]) | uint32_t(words[4 * p + 1]) << 8 | uint32_t(words[4 * p + 2]) << 16 |
                           uint32_t(words[4 * p + 3]) << 24;
        six.insert(six.end(), {uint8_t((w >> 14 & 63) << 2), uint8_t((w >> 20 & 63) << 2), uint8_t((w >> 26 & 63) << 2),
                               uint8_t((w >> 8 & 63) << 2)});
    }
    EXPECT_EQ(DrawQuad(Make(side, 1, "R6G6B6A6B6I2", {words})->mGLName, side), six) << "R6G6B6A6B6I2";
}

TEST_F(MesaTexture, SmallLevelsOfAnRGBChainAreSelected) {
    // 8 x 8 RGB chain: every level one colour of its own; drawn at 2 x 2 and
    // 1 x 1 the 2 x 2 and 1 x 1 levels show (their 6- and 3-byte rows packed).
    const uint8_t colours[4][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 20}};
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t side = 8u >> level;
        std::vector<uint8_t> data;
        for (uint32_t p = 0; p < side * side; ++p) data.insert(data.end(), colours[level], colours[level] + 3);
        levels.push_back(data);
    }
    gal::CTexture* texture = Make(8, 4, "R8G8B8", levels);
    for (uint32_t level : {2u, 3u}) {
        const uint32_t side = 8u >> level;
        const auto pixels = DrawQuad(texture->mGLName, side);
        for (uint32_t p = 0; p < side * side; ++p) {
            EXPECT_EQ(pixels[4 * p], colours[level][0]) << "level " << level << " pixel " << p;
            EXPECT_EQ(pixels[4 * p + 1], colours[level][1]) << "level " << level << " pixel " << p;
            EXPECT_EQ(pixels[4 * p + 2], colours[level][2]) << "level " << level << " pixel " << p;
        }
    }
}

}  // namespace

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

// Ties the combiner, fog and extension constants to the headers at compile time. The two sides may
// use different names for one value, as ES_SOURCE0_RGB and GL_SRC0_RGB do, so the names alone are
// no guide.
static_assert(gal::GLES::ES_COMBINE == GL_COMBINE && gal::GLES::ES_SOURCE0_RGB == GL_SRC0_RGB &&
                  gal::GLES::ES_OPERAND0_ALPHA == GL_OPERAND0_ALPHA && gal::GLES::ES_DOT3_RGB == GL_DOT3_RGB &&
                  gal::GLES::ES_SUBTRACT == GL_SUBTRACT && gal::GLES::ES_ADD_SIGNED == GL_ADD_SIGNED &&
                  gal::GLES::ES_TEXTURE_LOD_BIAS == GL_TEXTURE_LOD_BIAS_EXT &&
                  gal::GLES::ES_INCR_WRAP_OES == GL_INCR_WRAP_OES && gal::GLES::ES_ALPHA_SCALE == GL_ALPHA_SCALE &&
                  gal::GLES::ES_MAX_TEXTURE_UNITS == GL_MAX_TEXTURE_UNITS &&
                  gal::GLES::ES_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG &&
                  gal::GLES::ES_LINEAR_MIPMAP_LINEAR == GL_LINEAR_MIPMAP_LINEAR && gal::GLES::ES_FOG_COLOR == GL_FOG_COLOR,
              "the library's GL values are the headers'");

// Fixture that draws without shaders or meshes. Make() uploads a texture and DrawQuad() sets the
// unit, combiner, sampler and streams through the state cache, issues the GL draw itself and
// returns the pixels. The textures stay alive until TearDown().
class MesaTexture : public galtest::MesaGalTest {
protected:
    // The very cache the render target works with, so state set here and by Target() goes through
    // one record. The cast needs the state manager to be the OpenGL ES one.
    State& Cache() { return static_cast<State&>(*Target().GetStateManager()); }

    // Draws a quad over a `side` x `side` target texture with texture `name`
    // on unit 0 (combiner Replace of the texture), and reads it back.
    std::vector<uint8_t> DrawQuad(uint32_t name, uint32_t side, const gal::TCombiner* combiner = nullptr,
                                  State::CSampler sampler = State::CSampler(), const gal::TFogParams* fog = nullptr) {
        gal::CRenderManager& manager = *mAPI->GetRenderManager();
        // Held for this one call only. When side equals the texture's side, each pixel centre
        // falls on a texel centre; a smaller side makes GL choose a smaller mip level.
        dtl::CRefPtr<gal::CTextureBase> target(manager.GetTarget(side, side, "R8G8B8A8", gal::FILTER_NEAREST,
                                                                 gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
        EXPECT_TRUE(Target().BeginRender());
        EXPECT_TRUE(Target().PushViewport());
        Target().SetColorTarget(target.Get());
        EXPECT_TRUE(Target().Validate());
        Target().SetWorld2Cam(GMat3x4<float>::Identity());
        Target().SetCam2View(GMat4x4<float>::Identity());
        // Transparent black, so a pixel the quad misses shows up in the alpha channel too.
        Target().Clear(gal::TColor(0, 0, 0, 0), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        gal::TCombiner replace;
        // The same word that Half(1, 1, 5, 5, 1, 0, 0) gives: operation 1, Replace, with source 1,
        // the texture. The first word rules the colour and the second the alpha.
        replace.mWords[0] = 1u | (1u << 8) | (5u << 12) | (5u << 16) | (1u << 20);
        replace.mWords[1] = 1u | (1u << 8) | (5u << 12) | (5u << 16) | (1u << 20);
        // The combiner and sampler calls below carry no unit number, so the unit must be chosen
        // first.
        Cache().SelectUnit(0);
        Cache()._SetCombiner(manager.GetCombinerIdx(combiner != nullptr ? *combiner : replace));
        // The sampler was passed by value, so the texture name goes into a copy and the caller can
        // reuse its own.
        sampler.mTexture = name;
        Cache().SetSampler(sampler);
        Cache()._SetTextureMtx(nullptr);
        if (fog != nullptr) {
            Cache().SetFogParams(*fog);
            Cache().SetFogEnabled(true);
        }
        static const GVec3<float> lPositions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        static const GVec2<float> lUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static const uint16_t lIndices[6] = {0, 1, 2, 0, 2, 3};
        // Indexed by stream number: 1 for positions and 6 for texture coordinates. The bits of the
        // mask given to Bind() and the pairs in bindings must name the same two slots.
        gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
        slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), lPositions, lPositions + 4, 12};
        slots[6] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), lUVs, lUVs + 4, 8};
        Cache().Bind((1u << 1) | (1u << 6), slots);
        const State::TStreamBinding bindings[] = {{1, 1}, {6, 6}};
        Cache().BindStreams(bindings, 2);
        // A direct GL call that uses whatever the cache has set so far, so all state must be in
        // place by now. Two triangles cover the target.
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, lIndices);
        // Read before the pop, while the texture target is still the current one.
        std::vector<uint8_t> pixels = ReadPixels(int(side), int(side));
        // Undoes what a later draw could inherit: the stream bindings and the fog, which a call
        // without fog parameters does not touch.
        Cache().BindStreams(nullptr, 0);
        Cache().SetFogEnabled(false);
        EXPECT_TRUE(Target().PopViewport());
        Target().EndRender(nullptr);
        return pixels;
    }

    // Needs one entry in levels for every mip, largest first, because Init2D() gets only a pointer
    // to the ranges. The level bytes have to last just for this call. The fixture keeps the
    // reference, so the returned pointer and its GL name stay usable for the rest of the test.
    gal::CTexture* Make(uint32_t side, uint32_t mips, const char* format, const std::vector<std::vector<uint8_t>>& levels,
                        gal::EWrapType wrap = gal::WRAP_CLAMP) {
        std::vector<dtl::TBaseStrideIterator> ranges;
        for (const auto& level : levels) ranges.push_back(dtl::TBaseStrideIterator::Of(level.data(), uint32_t(level.size()), 1));
        mTextures.emplace_back(mAPI->GetRenderManager()->CreateTexture("t", gal::TReloadFn(), dtl::any(), false));
        gal::CTexture* texture = static_cast<gal::CTexture*>(mTextures.back().Get());
        EXPECT_TRUE(texture->Init2D(side, side, mips, format, gal::FILTER_NEAREST, gal::FILTER_NEAREST,
                                    wrap, wrap, ranges.data()))
            << format;
        return texture;
    }
    // Releases the textures before the base closes down; as members they would otherwise live on
    // past it.
    void TearDown() override {
        mTextures.clear();
        galtest::MesaGalTest::TearDown();
    }
    std::vector<dtl::CRefPtr<gal::CTextureBase>> mTextures;
};

// Distinct bytes for every texel channel.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    // Wraps at 256 on purpose. With seed 3, byte 0 is 3, byte 1 is 40 and byte 8 is 3 + 296 + 11 =
    // 310, stored as 54. The last term shifts the sequence every eight bytes.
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
    // Three bytes a texel go in and four come out; the alpha, missing from the format, must read
    // as 255.
    for (size_t p = 0; p < pixels; ++p) rgbExpected.insert(rgbExpected.end(), {rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2], 255});
    EXPECT_EQ(DrawQuad(Make(side, 1, "R8G8B8", {rgb})->mGLName, side), rgbExpected) << "R8G8B8";
    // 4444: each nibble x 17; the 16-bit value holds red in its top nibble.
    const auto packed = Pattern(pixels * 2, 9);
    std::vector<uint8_t> nibbles;
    for (size_t p = 0; p < pixels; ++p) {
        // The low byte comes first. Bytes 0x34, 0x12 make 0x1234, which is expected as 17, 34, 51,
        // 68.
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
        // Red sits in bits 14 to 19, green in 20 to 25, blue in 26 to 31 and alpha in 8 to 13; the
        // lowest eight bits are not used. A full channel of 63 gives 252, not 255.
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
        // The sides run 8, 4, 2, 1.
        const uint32_t side = 8u >> level;
        std::vector<uint8_t> data;
        for (uint32_t p = 0; p < side * side; ++p) data.insert(data.end(), colours[level], colours[level] + 3);
        levels.push_back(data);
    }
    gal::CTexture* texture = Make(8, 4, "R8G8B8", levels);
    for (uint32_t level : {2u, 3u}) {
        // Drawing the 8 x 8 texture on 2 x 2 pixels shrinks it four times, and log2(4) = 2 selects
        // level 2; on one pixel it is log2(8) = 3. With GL's default row alignment of 4, a 6-byte
        // row would be read as 8, which would spoil the colours here.
        const uint32_t side = 8u >> level;
        const auto pixels = DrawQuad(texture->mGLName, side);
        for (uint32_t p = 0; p < side * side; ++p) {
            EXPECT_EQ(pixels[4 * p], colours[level][0]) << "level " << level << " pixel " << p;
            EXPECT_EQ(pixels[4 * p + 1], colours[level][1]) << "level " << level << " pixel " << p;
            EXPECT_EQ(pixels[4 * p + 2], colours[level][2]) << "level " << level << " pixel " << p;
        }
    }
}

// Packs one half of a combiner: 8 bits for the operation, then 4 bits for each source and each
// operand. Nothing is masked, so a value too large would spill into the next field. Half(2, 1, 2,
// 5, 1, 1, 0) is 0x1152102.
uint32_t Half(uint32_t op, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t opd0, uint32_t opd1, uint32_t opd2) {
    return op | src0 << 8 | src1 << 12 | src2 << 16 | opd0 << 20 | opd1 << 24 | opd2 << 28;
}

TEST_F(MesaTexture, CombinersWithAConstantColourFollowTheirFormulas) {
    // Texture T = (200, 100, 50), constant C = (64, 128, 192, 128), in 0..1.
    std::vector<uint8_t> texels;
    // All four texels are alike, so the result does not depend on where the texture is sampled.
    for (int p = 0; p < 4; ++p) texels.insert(texels.end(), {200, 100, 50, 255});
    gal::CTexture* texture = Make(2, 1, "R8G8B8A8", {texels});
    const float t[3] = {200 / 255.f, 100 / 255.f, 50 / 255.f};
    const float c[4] = {64 / 255.f, 128 / 255.f, 192 / 255.f, 128 / 255.f};
    auto clamp = [](float v) { return v < 0 ? 0.f : v > 1 ? 1.f : v; };
    // About -0.59 for these colours, so after clamping the Dot3 case expects 0 in all three
    // channels.
    const float dot = 4 * ((t[0] - .5f) * (c[0] - .5f) + (t[1] - .5f) * (c[1] - .5f) + (t[2] - .5f) * (c[2] - .5f));
    // Texture, constant; operands source colour; the alpha half replaces with the texture's alpha.
    struct Case {
        const char* name;
        uint32_t rgb;
        // One signature serves all formulas, and each takes what it needs. Results may leave 0 to
        // 1 and are clamped by the caller: Add gives 200 + 64 = 264 for red, expected as 255.
        float (*formula)(float t, float c, float ca, float dot);
    } cases[] = {
        {"Modulate", Half(2, 1, 2, 5, 1, 1, 0), [](float t, float c, float, float) { return t * c; }},
        {"Add", Half(5, 1, 2, 5, 1, 1, 0), [](float t, float c, float, float) { return t + c; }},
        {"AddSigned", Half(6, 1, 2, 5, 1, 1, 0), [](float t, float c, float, float) { return t + c - 0.5f; }},
        {"Interpolate", Half(7, 1, 2, 2, 1, 1, 1), [](float t, float c, float ca, float) { return t * ca + c * (1 - ca); }},
        {"Subtract", Half(8, 1, 2, 5, 1, 1, 0), [](float t, float c, float, float) { return t - c; }},
        {"Dot3", Half(9, 1, 2, 5, 1, 1, 0), [](float, float, float, float dot) { return dot; }},
    };
    State::CSampler sampler;
    // Red is in the lowest byte and alpha in the highest, the same order as in the array c.
    sampler.mConstant = 64u | 128u << 8 | 192u << 16 | 128u << 24;
    for (const Case& k : cases) {
        gal::TCombiner combiner;
        combiner.mWords[0] = k.rgb;
        // Alpha is replaced by the texture's 255, so the constant's alpha of 128 must not show up
        // in the result.
        combiner.mWords[1] = Half(1, 1, 5, 5, 1, 0, 0);
        const std::vector<uint8_t> pixels = DrawQuad(texture->mGLName, 2, &combiner, sampler);
        for (int ch = 0; ch < 3; ++ch) {
            const float expected = 255.f * clamp(k.formula(t[ch], c[ch], c[3], dot));
            EXPECT_NEAR(float(pixels[ch]), expected, 2.0f) << k.name << " channel " << ch;
        }
        EXPECT_EQ(pixels[3], 255) << k.name << ": alpha replaced by the texture's";
    }
}

TEST_F(MesaTexture, LinearFogBlendsByDistance) {
    std::vector<uint8_t> texels;
    for (int p = 0; p < 4; ++p) texels.insert(texels.end(), {200, 100, 0, 255});
    gal::CTexture* texture = Make(2, 1, "R8G8B8A8", {texels});
    gal::TFogParams fog;
    fog.mMode = 1;
    // The quad lies at distance 0 throughout, so a start of -1 puts it halfway into the fog. With
    // a start of 0, f would be 1 and no fog would be seen.
    fog.mStart = -1.0f;
    fog.mEnd = 1.0f;  // at eye distance 0: f = (end - 0) / (end - start) = 0.5
    fog.mColor[2] = 1.0f;
    // A null combiner selects plain Replace, so the fragment colour before fog is the texel: red
    // 0.5 * 200 = 100, blue 0.5 * 0 + 0.5 * 255 = 127.5.
    const std::vector<uint8_t> pixels = DrawQuad(texture->mGLName, 2, nullptr, State::CSampler(), &fog);
    EXPECT_NEAR(pixels[0], 100.0f, 2.0f) << "half the fragment's red";
    EXPECT_NEAR(pixels[1], 50.0f, 2.0f);
    EXPECT_NEAR(pixels[2], 127.5f, 2.0f) << "half the fog's blue";
}

TEST_F(MesaTexture, TextureMatrixOffsetAndWrapModes) {
    // Texel x of an 8-wide row is (x * 30, 0, 0); offset 0.25 shifts by 2 texels.
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) texels.insert(texels.end(), {uint8_t(x * 30), uint8_t(y * 30), 0, 255});
    }
    State::CSampler shifted;
    shifted.mUOffset = 0.25f;
    for (gal::EWrapType wrap : {gal::WRAP_REPEAT, gal::WRAP_CLAMP}) {
        // The wrap mode is given when the texture is made, so each mode needs a texture of its
        // own.
        gal::CTexture* texture = Make(8, 1, "R8G8B8A8", {texels}, wrap);
        const std::vector<uint8_t> pixels = DrawQuad(texture->mGLName, 8, nullptr, shifted);
        for (int x = 0; x < 8; ++x) {
            // The modes part only at the last two pixels: at x = 6, repeat wraps to texel 0 with
            // red 0, while clamp stays on texel 7 with red 210. Only the first row is checked.
            const int texel = wrap == gal::WRAP_REPEAT ? (x + 2) % 8 : (x + 2 > 7 ? 7 : x + 2);
            EXPECT_EQ(pixels[4 * x], uint8_t(texel * 30)) << (wrap == gal::WRAP_REPEAT ? "repeat" : "clamp") << " x " << x;
        }
    }
}

}  // namespace

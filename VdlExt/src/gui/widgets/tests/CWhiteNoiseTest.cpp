// The white noise against an independent reference of glibc's rand after
// srand(1) (ctypes, fixtures/rand_reference.py): every grey level of the
// texture, and the tiles each redraw picks with its alternating mask.
#include "VdlExt/gui/CWhiteNoise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/util/tests/RandReference.h"
#include "GameWidgetFixture.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/CTextureBase.h"

using vdl::gui::CWhiteNoise;

namespace {

// The reference's two lines: "grey HEX" and "tiles N...".
std::vector<std::string> RunReference() { return randreference::Run("noise"); }

// A texture that keeps what Init2D was given.
class CapturedTexture : public vdl::gal::CTextureBase {
public:
    CapturedTexture() : CTextureBase(vdl::gal::TResName(), nullptr) {}
    // Stands in for a real upload: the arguments are only recorded, so the generated texels can be
    // read back byte by byte without a render API.
    bool Init2D(uint32_t width, uint32_t height, uint32_t mipLevels, const vdl::gal::TResName& format,
                vdl::gal::EFilterType minFilter, vdl::gal::EFilterType magFilter, vdl::gal::EWrapType wrapS,
                vdl::gal::EWrapType wrapT, const vdl::dtl::TBaseStrideIterator* data) override {
        // The size goes into the base class's own members, which GetWidth and GetHeight are
        // checked against later.
        mWidth = width;
        mHeight = height;
        levels = mipLevels;
        formatName = format.GetText();
        linear = minFilter == vdl::gal::FILTER_LINEAR && magFilter == vdl::gal::FILTER_LINEAR;
        clamped = wrapS == vdl::gal::WRAP_CLAMP && wrapT == vdl::gal::WRAP_CLAMP;
        // The range from begin to end is copied, since the source is not kept here. Missing data
        // leaves bytes empty, and the size check in the test then fails.
        if (data != nullptr && data->begin() != nullptr) {
            const auto* first = static_cast<const uint8_t*>(data->begin());
            bytes.assign(first, static_cast<const uint8_t*>(data->end()));
        }
        return true;
    }
    bool InitCUBE(uint32_t, uint32_t, const vdl::gal::TResName&, vdl::gal::EFilterType, vdl::gal::EFilterType,
                  const vdl::dtl::TBaseStrideIterator*) override {
        return false;
    }
    // Declaring this override hides the base's other Init overloads; the using-declaration below
    // makes them visible again.
    bool Init(const vdl::res::CResLock&) override { return false; }
    using CTextureBase::Init;

    uint32_t levels = 0;
    std::string formatName;
    bool linear = false;
    bool clamped = false;
    std::vector<uint8_t> bytes;
};

class WhiteNoiseTest : public gamewidgettest::GameWidgetTest {};

}  // namespace

TEST_F(WhiteNoiseTest, TheTextureHoldsTheReferenceGreyLevelsOpaque) {
    const std::vector<std::string> reference = RunReference();
    ASSERT_EQ(reference.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the five
    // characters of the prefix are cut off next.
    ASSERT_EQ(reference[0].rfind("grey ", 0), 0u);
    const std::string hex = reference[0].substr(5);
    ASSERT_EQ(hex.size(), 512u * 512u * 2u);

    CapturedTexture texture;
    // Restarts the sequence the reference was taken from. A call to rand between here and the
    // generator would shift every grey level.
    std::srand(1);
    ASSERT_TRUE(CWhiteNoise::_GenerateNoiseTexture(&texture, vdl::dtl::any()));
    EXPECT_EQ(texture.GetWidth(), 512u);
    EXPECT_EQ(texture.GetHeight(), 512u);
    EXPECT_EQ(texture.levels, 1u);
    EXPECT_EQ(texture.formatName, "R8G8B8A8");
    EXPECT_TRUE(texture.linear);
    EXPECT_TRUE(texture.clamped);
    ASSERT_EQ(texture.bytes.size(), 512u * 512u * 4u);
    int mismatches = 0;
    int low = 255, high = 0;
    for (size_t i = 0; i < 512u * 512u; ++i) {
        // Two hex digits per pixel against four bytes: pixel 3 is read from digits 6 and 7 and
        // compared with bytes 12 to 15.
        const int grey = std::stoi(hex.substr(i * 2, 2), nullptr, 16);
        const uint8_t* p = &texture.bytes[i * 4];
        if (p[0] != grey || p[1] != grey || p[2] != grey || p[3] != 255) {
            // Only the first five mismatches are printed, though all are counted; one shift in the
            // sequence could otherwise report up to 262144 pixels.
            if (++mismatches <= 5) ADD_FAILURE() << "pixel " << i << ": " << int(p[0]) << " against " << grey;
        }
        low = std::min(low, grey);
        high = std::max(high, grey);
    }
    EXPECT_EQ(mismatches, 0);
    // The extremes are those of the reference; they hold for the texture as well once there are no
    // mismatches.
    EXPECT_EQ(low, 127);
    EXPECT_GE(high, 253);
    EXPECT_FALSE(CWhiteNoise::_GenerateNoiseTexture(nullptr, vdl::dtl::any()));
}

TEST_F(WhiteNoiseTest, RedrawsCoverTheControlWithReferenceTilesUnderAlternatingMasks) {
    const std::vector<std::string> reference = RunReference();
    ASSERT_EQ(reference.size(), 2u);
    std::istringstream tiles(reference[1].substr(6));
    std::vector<uint32_t> picks;
    for (uint32_t k; tiles >> k;) picks.push_back(k);
    // Two redraws of eight tiles use the first 16 picks.
    ASSERT_EQ(picks.size(), 32u);

    Open("whitenoise");
    auto* noise = Find<CWhiteNoise>("noise");
    ASSERT_NE(noise, nullptr);
    ASSERT_TRUE(noise->GetTile(0).mTexture) << "the noise texture was made on Mesa";
    for (uint32_t i = 0; i < CWhiteNoise::kTileCount; ++i) {
        const auto& tile = noise->GetTile(i);
        EXPECT_EQ(tile.mTexture.GetConst(), noise->GetTile(0).mTexture.GetConst()) << "one shared texture";
        // Tiles lie row by row, 16 to a row: tile 17 is column 1, row 1, so both its coordinates
        // start at 32 / 512 = 0.0625.
        EXPECT_FLOAT_EQ(tile.mU0, float(32 * (i % 16)) / 512.0f) << i;
        EXPECT_FLOAT_EQ(tile.mV0, float(32 * (i / 16)) / 512.0f) << i;
        EXPECT_FLOAT_EQ(tile.mU1 - tile.mU0, 32.0f / 512.0f);
    }
    noise->SetPropertyTReal(vdl::gui::PROP_ALPHA, 0.5f, true);
    // Seeded only after the screen is open, because making the noise texture draws from rand too
    // and would use up the start of the sequence.
    std::srand(1);
    size_t next = 0;
    for (int redraw = 0; redraw < 2; ++redraw) {
        // Read before drawing, since the redraw itself flips the mask.
        const uint32_t mask = CWhiteNoise::NextMask();
        const auto sprites = Drawn(*noise);
        ASSERT_EQ(sprites.size(), 8u) << "4 x 2 tiles over 100 x 50";
        size_t s = 0;
        // Columns outside, rows inside: the picks are consumed in drawing order, so swapping the
        // loops would pair them with the wrong tiles.
        for (float x : {0.0f, 32.0f, 64.0f, 96.0f}) {
            for (float y : {0.0f, 32.0f}) {
                // Under mask 0 a pick of 5 is tile 5, under mask 255 it is tile 250; the final and
                // keeps the index within 0 to 255.
                const uint32_t k = (picks[next++] ^ mask) & 255u;
                EXPECT_FLOAT_EQ(sprites[s].mPosition.x, x);
                EXPECT_FLOAT_EQ(sprites[s].mPosition.y, y);
                EXPECT_FLOAT_EQ(sprites[s].mDesc.mU0, noise->GetTile(k).mU0) << "redraw " << redraw << " tile " << s;
                EXPECT_FLOAT_EQ(sprites[s].mDesc.mV0, noise->GetTile(k).mV0) << "redraw " << redraw << " tile " << s;
                EXPECT_FLOAT_EQ(sprites[s].mColor.a, 0.5f);
                ++s;
            }
        }
        EXPECT_EQ(CWhiteNoise::NextMask(), mask ^ 255u) << "the next redraw uses the opposite mask";
    }
    // No area: nothing is drawn, the mask still toggles.
    noise->SetPropertyTReal(vdl::gui::PROP_WIDTH, 0.0f, true);
    const uint32_t mask = CWhiteNoise::NextMask();
    EXPECT_TRUE(Drawn(*noise).empty());
    EXPECT_EQ(CWhiteNoise::NextMask(), mask ^ 255u);
}

TEST_F(WhiteNoiseTest, TheFirstTickTurnsOnRedrawingEveryFrame) {
    Open("whitenoise");
    auto* noise = Find<CWhiteNoise>("noise");
    ASSERT_NE(noise, nullptr);
    Tick();
    // Taken after the tick, so that its own redraws do not count.
    const uint32_t mask = CWhiteNoise::NextMask();
    // Wait renders without a layout update. The number of frames must be odd: three flips end on
    // the opposite mask, while an even number would bring back the first.
    for (int frame = 0; frame < 3; ++frame) Wait(16);
    EXPECT_EQ(CWhiteNoise::NextMask(), mask ^ 255u) << "three redraws without a tick between";
}

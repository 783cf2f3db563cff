/*
 * Fills a control with flickering grey noise by covering it with tiles picked at random from one
 * generated texture. Init creates the texture and cuts it into mTiles; after that only the choice
 * of tiles changes. OnTick notes that a new picture is due, OnRender turns the note into a redraw
 * request, and Redraw clears it. All controls of this type share lMask, which Redraw flips each
 * time.
 */
#include "VdlExt/gui/CWhiteNoise.h"

#include <cstdlib>
#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "dtl/any.h"
#include "gal/CTextureBase.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

namespace {

// Alternates between 0 and 255. Being shared, it flips once for each redraw of each control.
uint32_t lMask = 0;

// Tiles drawn along one axis at most: a wild "width" or "height" cannot stall
// a frame (4096 px, far beyond any screen).
constexpr uint32_t kMaxTilesPerAxis = 128;

// The texture's generator does not depend on the control, so the texture can
// be rebuilt whichever control made it still lives.
struct TNoiseLoader {
    bool Generate(gal::CResource* resource, const dtl::any& argument) const {
        return CWhiteNoise::_GenerateNoiseTexture(resource, argument);
    }
};
const TNoiseLoader gNoiseLoader = {};

}  // namespace

CControl* CreateWhiteNoise() { return new CWhiteNoise(); }

// Redraw flips the mask before using it, so this is the mask the next redraw will apply.
uint32_t CWhiteNoise::NextMask() { return lMask ^ 255u; }

// Maps 0 to 2147483647 onto the brighter half, 127 to 255: 0 gives 127 and 1073741824 gives 64 +
// 127 = 191. The largest input rounds up to 2^31 as a float and gives exactly 255, so the byte
// does not wrap.
uint8_t CWhiteNoise::GreyLevel(int value) {
    return uint8_t(SaturateToUnsigned(float(value) * 128.0f * (1.0f / 2147483648.0f)) + 127u);
}

// The largest inputs round up to 2^31 as a float and give 256, one past the last tile number;
// callers have to mask the result.
uint32_t CWhiteNoise::TileNumber(int value) {
    return SaturateToUnsigned(float(value) * 256.0f * (1.0f / 2147483648.0f));
}

bool CWhiteNoise::_GenerateNoiseTexture(gal::CResource* resource, const dtl::any&) {
    if (resource == nullptr) return false;
    std::vector<uint32_t> words(size_t(kTextureSide) * kTextureSide);
    for (size_t i = words.size(); i-- > 0;) {
        const uint32_t v = GreyLevel(std::rand());
        // The same level in red, green and blue with full alpha: level 127 becomes 0xFF7F7F7F.
        words[i] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(words.data(), uint32_t(words.size()), 4);
    return static_cast<gal::CTextureBase*>(resource)->Init2D(
        kTextureSide, kTextureSide, 1, gal::TResName("R8G8B8A8"), gal::FILTER_LINEAR, gal::FILTER_LINEAR,
        gal::WRAP_CLAMP, gal::WRAP_CLAMP, &data);
}

bool CWhiteNoise::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    // A failed texture does not change the result; the tiles then have no texture and Redraw
    // leaves a cleared canvas.
    GenerateSprites();
    return result;
}

void CWhiteNoise::RegisterProperties() { CControl::RegisterProperties(); }

void CWhiteNoise::GenerateSprites() {
    if (mContext == nullptr) return;
    galTexture texture =
        mContext->CreateTexture(gal::TReloadFn(&gNoiseLoader, &TNoiseLoader::Generate), dtl::any());
    if (!texture) return;
    const float side = float(kTextureSide);
    uint32_t x = 0;
    uint32_t y = 0;
    for (TSpriteDesc& tile : mTiles) {
        tile = TSpriteDesc();
        tile.mTexture = texture;
        tile.mWidth = float(kTileSide);
        tile.mHeight = float(kTileSide);
        tile.mU0 = float(x) / side;
        tile.mV0 = float(y) / side;
        tile.mU1 = float(x + kTileSide) / side;
        tile.mV1 = float(y + kTileSide) / side;
        x += kTileSide;
        // Starts a new row when another whole tile would not fit. The texture must hold at least
        // as many whole tiles as mTiles has entries, or the V coordinates run past 1.
        if (x + kTileSide > kTextureSide) {
            x = 0;
            y += kTileSide;
        }
    }
}

void CWhiteNoise::OnTick() { mTickPending = true; }

void CWhiteNoise::OnRender(int32_t milliseconds) {
    CControl::OnRender(milliseconds);
    if (mTickPending) mRedrawAlways = true;
}

void CWhiteNoise::Redraw(CCanvas* canvas) {
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    // Mask and pending flag change even without a canvas, so such a call still uses up the tick.
    lMask ^= 255u;
    mTickPending = false;
    if (canvas == nullptr) return;
    canvas->Clear();
    const gal::TColor tint(1.0f, 1.0f, 1.0f, alpha);
    uint32_t column = 0;
    // Tiles start at the upper left and the last one may reach past the edge: a width of two and a
    // half tiles takes three columns.
    for (float x = 0.0f; x < w && column < kMaxTilesPerAxis; x += float(kTileSide), ++column) {
        uint32_t row = 0;
        for (float y = 0.0f; y < h && row < kMaxTilesPerAxis; y += float(kTileSide), ++row) {
            // Masking with 255 keeps the index in range: a tile number of 256 becomes 0, or 255
            // when lMask is set.
            const uint32_t k = (TileNumber(std::rand()) ^ lMask) & 255u;
            if (mTiles[k].mTexture) canvas->DrawSprite(x, y, mTiles[k], tint, 0.0f);
        }
    }
}

}  // namespace gui
}  // namespace vdl

/*
 * Turns a text into a texture or sprite, with an optional outline, shadow or bolder strokes. Init
 * stores the text and settings and lays the text out once to find its size. The pixels are made
 * when the texture's reload function runs: it lays the same text out again, draws it and filters
 * the result in place. The generator itself is the argument of that function, so Init has to come
 * before a texture is requested. With doubled resolution the layout works at twice the size, and
 * the reported sizes are halved again.
 */
#include "gui/CTextGen.h"

#include <cstring>

#include "dtl/TBaseStrideIterator.h"
#include "dtl/any.h"
#include "gal/CTextureBase.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

// A scaled box side, kept within a range later sums cannot overflow.
int ScaledSide(double side) {
    const double kLimit = double(1 << 30);
    if (!(side > -kLimit)) return side != side ? 0 : -(1 << 30);
    return side < kLimit ? int(side) : (1 << 30);
}

inline uint32_t GenAlpha(const uint32_t* pixels, uint32_t width, uint32_t height, int x, int y) {
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return 0;
    return pixels[size_t(y) * width + uint32_t(x)] >> 24;
}

inline uint32_t GenMin255(uint32_t v) { return v < 255u ? v : 255u; }

// Runs `compute(x, y)` for every pixel. Output rows go through a ring of four
// rows and are written back three rows later, when no later output row reads
// their old values (no filter looks more than three rows up or two down).
template <class F>
void GenFilterRows(uint32_t* pixels, uint32_t width, uint32_t height, F compute) {
    static uint32_t ring[4][CTextGen::kMaxSide];
    auto flush = [&](uint32_t row) {
        std::memcpy(pixels + size_t(row) * width, ring[row & 3u], width * sizeof(uint32_t));
    };
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* out = ring[y & 3u];
        for (uint32_t x = 0; x < width; ++x) out[x] = compute(int(x), int(y));
        // Row y + 1 reads no higher than y - 2, so row y - 3 can go back now, and it has to,
        // because row y + 1 takes over its slot in the ring.
        if (y >= 3) flush(y - 3);
    }
    for (uint32_t row = height > 3 ? height - 3 : 0; row < height; ++row) flush(row);
}

inline bool GenInFrame(int x, int y, uint32_t width, uint32_t height) {
    return x < 2 || y < 2 || uint32_t(x) + 2 >= width || uint32_t(y) + 2 >= height;
}

// Colour of a stroke or shadow pixel: text colour weighted by w, the rest
// effect colour.
inline uint32_t GenMix(uint32_t pixel, uint32_t effect, uint32_t w, uint32_t alpha) {
    // w is in 256ths and must not exceed 256, or 256 - w would wrap round. The callers reach 256
    // at most: (255 * 256) / 256 + 1.
    uint32_t result = alpha << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (pixel >> shift) & 0xFFu;
        const uint32_t e = (effect >> shift) & 0xFFu;
        result |= GenMin255((c * w) / 256 + (e * (256 - w)) / 256) << shift;
    }
    return result;
}

// Adds a quarter of the summed alpha to each pixel and mixes text and effect colour by the pixel's
// former alpha. Away from the border, an empty pixel beside one opaque pixel gets alpha 255 / 4 =
// 63 and w 0, so pure effect colour; an opaque one gets w 254 and stays almost text colour.
template <class FSum>
void GenStrokeLike(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t effect, FSum sum) {
    GenFilterRows(pixels, width, height, [&](int x, int y) {
        const uint32_t p = pixels[size_t(y) * width + uint32_t(x)];
        const uint32_t a = p >> 24;
        const uint32_t a2 = GenMin255(a + sum(x, y) / 4);
        const uint32_t w = GenInFrame(x, y, width, height) ? (a * (a2 + 1)) / 256 + 1 : (a * a2) / 256;
        return GenMix(p, effect, w, a2);
    });
}

}  // namespace

// Thickens the text by adding part of the eight neighbours' alpha; RGB stays as it was. With all
// eight opaque, s is 2040, which adds 63 + 31 = 94 inside the image and 127 in its two-pixel
// frame.
void CTextGen::Strong(uint32_t* pixels, uint32_t width, uint32_t height) {
    if (pixels == nullptr || width >= kMaxSide) return;
    GenFilterRows(pixels, width, height, [&](int x, int y) {
        uint32_t s = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx != 0 || dy != 0) s += GenAlpha(pixels, width, height, x + dx, y + dy);
            }
        }
        const uint32_t p = pixels[size_t(y) * width + uint32_t(x)];
        const uint32_t a = p >> 24;
        const uint32_t a2 = GenInFrame(x, y, width, height) ? GenMin255(a + s / 16) : GenMin255(a + s / 32 + s / 64);
        return (p & 0x00FFFFFFu) | (a2 << 24);
    });
}

void CTextGen::Stroke(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t effectColor) {
    if (pixels == nullptr || width > kMaxSide) return;
    // The 5 x 5 sums of alpha (none outside the image) a row at a time: at
    // its first pixel the sums of each column over the five rows round it,
    // rows the ring has not written back yet; then five of them per pixel.
    // Two zero columns on each side stand for the outside.
    static uint32_t sums[kMaxSide + 4];
    uint32_t* const column = sums + 2;
    sums[0] = sums[1] = 0;
    column[width] = column[width + 1] = 0;
    // Relies on GenFilterRows visiting x from 0 upward in each row, because x == 0 builds the
    // column sums that the rest of the row reads.
    GenStrokeLike(pixels, width, height, effectColor, [&](int x, int y) {
        if (x == 0) {
            const int top = y >= 2 ? y - 2 : 0;
            const int bottom = uint32_t(y) + 2 < height ? y + 2 : int(height) - 1;
            for (uint32_t cx = 0; cx < width; ++cx) column[cx] = 0;
            for (int row = top; row <= bottom; ++row) {
                const uint32_t* line = pixels + size_t(row) * width;
                for (uint32_t cx = 0; cx < width; ++cx) column[cx] += line[cx] >> 24;
            }
        }
        return column[x - 2] + column[x - 1] + column[x] + column[x + 1] + column[x + 2];
    });
}

// Sums the 3 x 3 block that ends at the pixel and extends up and left, so the shadow falls right
// and down: an opaque pixel at (10, 10) reaches as far as (12, 12).
void CTextGen::Shadow(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t effectColor) {
    if (pixels == nullptr || width > kMaxSide) return;
    GenStrokeLike(pixels, width, height, effectColor, [&](int x, int y) {
        uint32_t s = 0;
        for (int dy = -2; dy <= 0; ++dy) {
            for (int dx = -2; dx <= 0; ++dx) s += GenAlpha(pixels, width, height, x + dx, y + dy);
        }
        return s;
    });
}

// Replaces alpha by about 7/16 of the sum of the pixel and the three above it, which lengthens
// shapes downward by three rows. One opaque pixel alone gives 63 + 31 + 15 = 109 in all four rows.
void CTextGen::StrokeDown(uint32_t* pixels, uint32_t width, uint32_t height) {
    if (pixels == nullptr || width >= kMaxSide) return;
    GenFilterRows(pixels, width, height, [&](int x, int y) {
        uint32_t s = 0;
        for (int dy = -3; dy <= 0; ++dy) s += GenAlpha(pixels, width, height, x, y + dy);
        const uint32_t p = pixels[size_t(y) * width + uint32_t(x)];
        const uint32_t a = p >> 24;
        const uint32_t a2 = GenMin255(s / 4 + s / 8 + s / 16);
        const uint32_t w = y >= 3 ? (a * a2) / 256 : (a * (a2 + 1)) / 256 + 1;
        return GenMix(p, 0u, w, a2);
    });
}

CTextGen::CTextGen()
    : mFontManager(nullptr),
      mEffectColor(0),
      mTextColor(1.0f, 1.0f, 1.0f, 1.0f),
      mFontId(0),
      mBox(0, 0),
      mAlignment(eTextAlignLeft),
      mEffect(eTextEffectNone),
      mTextSize(0, 0),
      mCompact(false) {}

CTextGen::CTextGen(CFontManager* manager, uint32_t fontId, const gal::TColor& textColor, uint32_t effectColor)
    : CTextGen() {
    mFontManager = manager;
    mFontId = fontId;
    mTextColor = textColor;
    mEffectColor = effectColor;
}

// The box is doubled in double resolution and its width divided by the aspect correction; *size
// undoes both. Doubled, with aspect 1, a box of 100 x 20 becomes 200 x 40, and a text of 151 x 30
// with margins is reported as 76 x 15.
bool CTextGen::Init(const char* text, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                    GVec2<int>* size) {
    const bool doubled = sal::ReferenceResolution::mDoubleResolutionSprites;
    // A correction that is not a positive finite number counts as none.
    float aspect = sal::ReferenceResolution::mTextAspectRationCorrection;
    if (!(aspect > 0.0f && aspect < 1e6f)) aspect = 1.0f;
    if (doubled) box = GVec2<int>(ScaledSide(double(box.x) * 2.0), ScaledSide(double(box.y) * 2.0));
    box.x = ScaledSide(double(float(box.x) / aspect));
    mText.destroyall();
    if (text != nullptr) mText.insert_array(mText.end(), uint32_t(std::strlen(text)), text);
    const char zero = 0;
    mText.push_back(zero);
    mBox = box;
    mAlignment = alignment;
    mEffect = effect;
    mCompact = false;
    CText laid;
    // Reads the members set above, so they must be assigned first. The layout ignores mBox.y; the
    // height is cut to the box only in mTextSize below.
    GenerateText(laid);
    const int m = laid.GetMargin();
    const int w = laid.GetWidth() + 2 * m, h = laid.GetHeight() + 2 * m;
    mTextSize = GVec2<int>(box.x < w ? box.x : w, box.y < h ? box.y : h);
    if (size != nullptr) {
        *size = mTextSize;
        if (doubled) *size = GVec2<int>((size->x + 1) / 2, (size->y + 1) / 2);
        size->x = ScaledSide(double(float(size->x) * aspect));
    }
    return true;
}

// An unknown font id leaves the CText with a null font, and its characters then depend on the
// manager's substitutes. The range passed on includes the zero byte.
bool CTextGen::GenerateText(CText& text) const {
    const CFontManager::TFontPair* pair = mFontManager != nullptr ? mFontManager->FindFontPair(mFontId) : nullptr;
    const char* begin = mText.empty() ? "" : mText.data();
    text.Init(begin, begin + (mText.empty() ? 1 : mText.size()), mFontManager,
              pair != nullptr ? pair->mFont : dtl::CRefPtr<CFont>(), mTextColor, mEffect, mAlignment, mBox);
    return true;
}

// Sides double from 32 x 16 until the text fits or kMaxSide is reached, so 151 x 30 needs 256 x
// 32, kMaxSide permitting. A failed allocation returns no pixels and a size of 0 x 0.
void CTextGen::GenPixels(dtl::svector<uint32_t>& pixels, uint32_t& width, uint32_t& height) const {
    CText text;
    GenerateText(text);
    width = 32;
    while (int64_t(width) < mTextSize.x && width < kMaxSide) width *= 2;
    height = 16;
    while (int64_t(height) < mTextSize.y && height < kMaxSide) height *= 2;
    pixels.destroyall();
    // Cleared a block of zeros at a time.
    static const uint32_t kZeros[kMaxSide] = {};
    const uint32_t count = width * height;
    pixels.reserve(count);
    for (uint32_t done = 0; done < count;) {
        const uint32_t block = count - done < kMaxSide ? count - done : kMaxSide;
        if (pixels.insert_array(pixels.end(), block, kZeros) == nullptr) {
            // No memory: no picture rather than one drawn past the buffer.
            pixels.destroyall();
            width = height = 0;
            return;
        }
        done += block;
    }
    // Only the W x H buffer: a text larger than the largest texture is cut.
    const GVec2<int> clip(mTextSize.x < int(width) ? mTextSize.x : int(width),
                          mTextSize.y < int(height) ? mTextSize.y : int(height));
    text.Render(pixels.data(), width, clip);
    // The filters run on the whole buffer, including the part beyond the clip.
    // eTextEffectBigStroke ignores mEffectColor, and StrokeDown comes second because it stretches
    // the outline that Stroke has just added.
    switch (mEffect) {
        case eTextEffectStroke: Stroke(pixels.data(), width, height, mEffectColor); break;
        case eTextEffectStrong: Strong(pixels.data(), width, height); break;
        case eTextEffectBigStroke:
            Stroke(pixels.data(), width, height, 0u);
            StrokeDown(pixels.data(), width, height);
            break;
        case eTextEffectShadow: Shadow(pixels.data(), width, height, mEffectColor); break;
        default: break;
    }
}

// Both formats are handed the same 32-bit pixels; mCompact only changes the format name. The
// pixels have to live until Init2D returns, since data points into them.
bool CTextGen::_GenTexture(gal::CTextureBase* texture) const {
    if (texture == nullptr) return false;
    dtl::svector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    GenPixels(pixels, width, height);
    const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(
        reinterpret_cast<const uint8_t*>(pixels.data()), width * height * uint32_t(sizeof(uint32_t)), 1);
    const gal::TResName format(mCompact ? "RLE565" : "R8G8B8A8");
    return texture->Init2D(width, height, 1, format, gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP,
                           gal::WRAP_CLAMP, &data);
}

namespace {

// A delegate needs an object: this one forwards to the free generator.
struct TTextGenLoader {
    bool Generate(gal::CResource* resource, const dtl::any& argument) const { return _GenTexture(resource, argument); }
};
const TTextGenLoader gTextGenLoader = {};

}  // namespace

galTexture CTextGen::CreateTexture(CContext* context, bool compact) const {
    // Set before the generator goes into the any, because _GenTexture reads the format choice from
    // the generator it finds there.
    mCompact = compact;
    if (context == nullptr) return galTexture();
    return context->CreateTexture(gal::TReloadFn(&gTextGenLoader, &TTextGenLoader::Generate), dtl::any(*this));
}

gfxGuiSpriteDesc CTextGen::CreateSprite(CContext* context, bool compact) const {
    const bool doubled = sal::ReferenceResolution::mDoubleResolutionSprites;
    float aspect = sal::ReferenceResolution::mTextAspectRationCorrection;
    if (!(aspect > 0.0f && aspect < 1e6f)) aspect = 1.0f;
    // Halving rounds up and d doubles again, so an odd width grows to the next even one: 151 gives
    // 76, then 152.
    const GVec2<int> size = doubled ? GVec2<int>((mTextSize.x + 1) / 2, (mTextSize.y + 1) / 2) : mTextSize;
    const float d = doubled ? 2.0f : 1.0f;
    const galTexture texture = CreateTexture(context, compact);
    if (!texture) return gfxGuiSpriteDesc();
    gfxGuiSpriteDesc desc(texture, 0.0f, 0.0f, float(size.x) * d, float(size.y) * d);
    if (doubled) {
        desc.mWidth = (desc.mWidth + 1.0f) * 0.5f;
        desc.mHeight = (desc.mHeight + 1.0f) * 0.5f;
    }
    // Init laid the text out narrower by this factor, so only the displayed width is stretched
    // back; the texture region given to the constructor stays as it is.
    desc.mWidth *= aspect;
    return desc;
}

// Counterpart of CreateTexture: takes the generator back out of the argument. The static_cast is
// unchecked, so this must be bound only to texture resources.
bool _GenTexture(gal::CResource* resource, const dtl::any& argument) {
    const CTextGen* generator = argument.get<CTextGen>();
    if (generator == nullptr || resource == nullptr) return false;
    return generator->_GenTexture(static_cast<gal::CTextureBase*>(resource));
}

}  // namespace gui
}  // namespace vdl

// A text generator: one text with its font id, colours, box, alignment and
// effect, turned into the pixels of a text texture. A small copyable value,
// so the render manager can keep a copy with its texture and make the pixels
// again after a context loss. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "gal/TColor.h"
#include "gal/galHandles.h"
#include "gui/CText.h"
#include "sal/display/GVec2.h"

namespace vdl {
class gfxGuiSpriteDesc;
namespace dtl {
class any;
}
namespace gal {
class CResource;
class CTextureBase;
}
namespace gui {

class CFontManager;
struct CContext;

class CTextGen {
public:
    // Texture sizes are powers of two from 32 x 16 up to this side.
    static constexpr uint32_t kMaxSide = 1024;

    CTextGen();
    // `effectColor` is packed 0x00BBGGRR (used by stroke and shadow).
    CTextGen(CFontManager* manager, uint32_t fontId, const gal::TColor& textColor, uint32_t effectColor);

    // Stores the text (its bytes up to the zero byte; null is empty), the box
    // (doubled with double-resolution sprites, its width divided by the text
    // aspect correction), alignment and effect; lays the text out to find
    // the text size, reported through `size` (halved with double-resolution
    // sprites, its width times the aspect correction) when not null.
    bool Init(const char* text, GVec2<int> box, ETextAlignment alignment, ETextEffect effect, GVec2<int>* size);
    // Lays the text out into `text` with the registered font of the font id.
    bool GenerateText(CText& text) const;
    // The texture's pixels: W x H (powers of two, 32 x 16 to 1024 x 1024)
    // RGBA32 pixels, the text rendered into the text size clipped to W x H,
    // then the effect's filters applied.
    void GenPixels(dtl::svector<uint32_t>& pixels, uint32_t& width, uint32_t& height) const;
    // Fills `texture` (Init2D, one level, "R8G8B8A8", or "RLE565" when the
    // compact flag is set); Init2D's result.
    bool _GenTexture(gal::CTextureBase* texture) const;
    // Stores the compact flag, then makes a texture through the context whose
    // generator keeps a copy of this text generator, so the texture is made
    // again from it after a context loss. Empty when the context has no
    // render API or the pixels could not be made.
    galTexture CreateTexture(CContext* context, bool compact) const;
    // The text size's pixel rectangle of a new text texture (in GUI units with
    // double-resolution sprites, its width times the aspect correction); the
    // empty description when no texture was made.
    gfxGuiSpriteDesc CreateSprite(CContext* context, bool compact) const;

    void SetCompact(bool compact) { mCompact = compact; }
    bool IsCompact() const { return mCompact; }
    const GVec2<int>& GetTextSize() const { return mTextSize; }
    const GVec2<int>& GetBox() const { return mBox; }
    uint32_t GetFontId() const { return mFontId; }
    uint32_t GetEffectColor() const { return mEffectColor; }
    const char* GetText() const { return mText.empty() ? "" : mText.data(); }

    // The effect filters, on a W x H RGBA32 buffer; each output pixel is
    // computed from the buffer as it was before the filter ran.
    static void Strong(uint32_t* pixels, uint32_t width, uint32_t height);
    static void Stroke(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t effectColor);
    static void Shadow(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t effectColor);
    static void StrokeDown(uint32_t* pixels, uint32_t width, uint32_t height);

private:
    CFontManager* mFontManager;
    uint32_t mEffectColor;
    gal::TColor mTextColor;
    uint32_t mFontId;
    dtl::svector<char> mText;
    GVec2<int> mBox;
    ETextAlignment mAlignment;
    ETextEffect mEffect;
    GVec2<int> mTextSize;
    // Set by the const CreateTexture, as the copy it hands out records it.
    mutable bool mCompact;
};

// The generator handed to the context: `argument` holds a CTextGen whose
// _GenTexture fills `resource` (a texture). False for anything else.
bool _GenTexture(gal::CResource* resource, const dtl::any& argument);

}  // namespace gui
}  // namespace vdl

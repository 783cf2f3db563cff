/*
 * Holds the font, colours and manager from which text generators are made, and hands out
 * generators already initialised with a text.
 */
#include "gui/CTextProvider.h"

#include "gui/CFontManager.h"

namespace vdl {
namespace gui {

CTextProvider::CTextProvider()
    : mTextColor(1.0f, 1.0f, 1.0f, 1.0f), mFontManager(nullptr), mFontId(0), mEffectColor(0) {}

CTextProvider::~CTextProvider() {
    mFontManager = nullptr;
    mFont.Reset();
}

// Without a manager, or with an id it does not know, the previous font and id both stay, so they
// keep matching.
void CTextProvider::SetFont(uint32_t id) {
    const CFontManager::TFontPair* pair = mFontManager != nullptr ? mFontManager->FindFontPair(id) : nullptr;
    if (pair == nullptr) return;
    mFontId = id;
    mFont = pair->mFont;
}

void CTextProvider::SetStrokeColor(const gal::TColor& color) {
    // The same packing as the font's text colour.
    mEffectColor = CFont::PackColor(color);
}

CTextGen CTextProvider::CreateTextGen(const char* text, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                                      GVec2<int>* size) const {
    // Passes the font id, not mFont; the generator looks the font up itself.
    CTextGen gen(mFontManager, mFontId, mTextColor, mEffectColor);
    gen.Init(text, box, alignment, effect, size);
    return gen;
}

}  // namespace gui
}  // namespace vdl

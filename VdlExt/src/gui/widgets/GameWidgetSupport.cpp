/*
 * Stateless helpers through which game widgets reach translations, text rendering and pictures,
 * plus clamped colour arithmetic. The context is followed step by step, and a null on the way
 * yields a neutral result such as an empty sprite, a zero stamp or the untranslated text. Widgets
 * can therefore call these without checking the context first. Blend passes its sums through
 * Clamped, so both keep the same component range.
 */
#include "GameWidgetSupport.h"

#include <cmath>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/GuiConvert.h"
#include "krt/strings/CHStrMgr.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {
namespace gamewidget {

CTranslate* Translations(const CContext* context) {
    return context != nullptr && context->mGuiSystem != nullptr ? context->mGuiSystem->GetTranslations() : nullptr;
}

int32_t TranslationStamp(const CContext* context) {
    const CTranslate* translations = Translations(context);
    return translations != nullptr ? translations->GetTimeStamp(nullptr) : 0;
}

// May return the pointer it was given, so the caller's text must outlive the use of the result.
// Null becomes an empty string.
const char* TranslatedOrSelf(const CContext* context, const char* text) {
    if (text == nullptr) return "";
    CTranslate* translations = Translations(context);
    if (translations == nullptr) return text;
    const char* translated = translations->Translate(text);
    return translated != nullptr && translated[0] != 0 ? translated : text;
}

// The stamp comes in by value and `dirty` is only ever set here. The caller has to store the new
// stamp and clear the flag once its texts are rebuilt, or the next call reports the change again.
bool TextStateChanged(const CContext* context, int32_t stamp, bool interactive, bool& lastInteractive, bool& dirty) {
    bool changed = false;
    if (TranslationStamp(context) != stamp) {
        dirty = true;
        changed = true;
    }
    // Tested even when the stamp has already changed, so lastInteractive does not lag behind. A
    // change here asks for a redraw but leaves `dirty` alone.
    if (interactive != lastInteractive) {
        lastInteractive = interactive;
        changed = true;
    }
    return changed;
}

GVec2<float> ScreenSize() {
    if (sal::ReferenceResolution::mEnabled) {
        return GVec2<float>(float(sal::ReferenceResolution::mReferenceWidth),
                            float(sal::ReferenceResolution::mReferenceHeight));
    }
    return GVec2<float>(sal::ReferenceResolution::GetDisplayWidth(), sal::ReferenceResolution::GetDisplayHeight());
}

TStrId ExistingIdentifier(const char* text) {
    if (text == nullptr || text[0] == 0) return TStrId();
    krt::CHStrMgr& manager = krt::CHStrMgr::Holder();
    if (!manager.IsRunning()) return TStrId();
    uint32_t length = 0;
    // Fills `length` as well as returning the hash, and the search below needs both; the hash bits
    // under kBucketMask select the bucket.
    const uint32_t folded = krt::CHStrMgr::ComputeCRC32NS(text, length);
    // A case-sensitive item stands for its representative, as case-insensitive
    // handles made from it do.
    return TStrId(manager.SearchNoSensitive(text, folded & krt::CHStrMgr::kBucketMask, folded, length));
}

uint32_t FontId(float value) { return SaturateToUnsigned(value); }

TSpriteDesc RenderText(const CContext* context, const char* text, uint32_t font, GVec2<int> box,
                       ETextAlignment alignment, ETextEffect effect, GVec2<int>* size) {
    // Zeroed first, so a caller reads 0 x 0 when there is no provider.
    if (size != nullptr) *size = GVec2<int>(0, 0);
    CTextProvider* provider = context != nullptr ? context->mTextProvider : nullptr;
    if (provider == nullptr) return TSpriteDesc();
    provider->SetFont(font);
    GVec2<int> extent(0, 0);
    const CTextGen generator = provider->CreateTextGen(text != nullptr ? text : "", box, alignment, effect, &extent);
    // Stored before the sprite is tested, so the measured extent is reported even if the sprite is
    // dropped.
    if (size != nullptr) *size = extent;
    const TSpriteDesc sprite = FromGfxSpriteDesc(generator.CreateSprite(const_cast<CContext*>(context), false));
    // An empty text has no size: drawn, it would be scaled by 0 / 0.
    return sprite.mWidth > 0.0f && sprite.mHeight > 0.0f ? sprite : TSpriteDesc();
}

TSpriteDesc LoadPicture(const CContext* context, const TStrId& file) {
    TSpriteDesc sprite;
    if (context == nullptr || context->mSprites == nullptr || file.IsEmpty()) return sprite;
    // Returns a fresh descriptor on failure, so nothing the failed call may have written to
    // `sprite` gets out.
    if (!context->mSprites->GetSprite(file.GetText(), sprite)) return TSpriteDesc();
    return sprite;
}

namespace {
float Unit(float value) {
    if (!(value > 0.0f)) return 0.0f;  // NaN too
    return value < 1.0f ? value : 1.0f;
}
// An overflow, or infinity times 0, ends up as 0 here, not as the 1 that Unit would make of
// positive infinity.
float Weighted(float a, float wa, float b, float wb) {
    const float value = a * wa + b * wb;
    return std::isfinite(value) ? value : 0.0f;
}
}  // namespace

gal::TColor Clamped(const gal::TColor& colour) {
    return gal::TColor(Unit(colour.r), Unit(colour.g), Unit(colour.b), Unit(colour.a));
}

// The weights need not add up to 1: components 0.8 and 0.4 give 0.6 with weights of 0.5, and with
// weights of 1 their sum of 1.2 is cut to 1.
gal::TColor Blend(const gal::TColor& a, float wa, const gal::TColor& b, float wb) {
    return Clamped(gal::TColor(Weighted(a.r, wa, b.r, wb), Weighted(a.g, wa, b.g, wb), Weighted(a.b, wa, b.b, wb),
                               Weighted(a.a, wa, b.a, wb)));
}

}  // namespace gamewidget
}  // namespace gui
}  // namespace vdl

/*
 * A menu whose options are texts, each rendered once into a sprite and then drawn tinted over an
 * optional background picture. The base class's Init hands each option to LoadOption, and
 * RecreateSprites renders them once the backgrounds exist. The sprites are rendered again when
 * Redraw finds a new size or OnTick finds a new language. Every option gets a box of the same
 * size, which both the rendering and the base class's layout and hit test take from GetOptionSize.
 */
#include "gui/CLabelMenu.h"

#include <algorithm>
#include <vector>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CPicture.h"
#include "gui/CTextGen.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

namespace {

// Null without a context or GUI system; callers then show texts untranslated.
CTranslate* Translations(CContext* context) {
    return context != nullptr && context->mGuiSystem != nullptr ? context->mGuiSystem->GetTranslations() : nullptr;
}

}  // namespace

CControl* CreateLabelMenu() { return new CLabelMenu(); }

int CLabelMenu::COption::GetHeight() const { return mSprite.mTexture ? SaturateToInt(mSprite.mHeight) : 0; }
int CLabelMenu::COption::GetWidth() const { return mSprite.mTexture ? SaturateToInt(mSprite.mWidth) : 0; }
gfxGuiSpriteDesc CLabelMenu::COption::GetSprite() const {
    return mSprite.mTexture ? mSprite : gfxGuiSpriteDesc();
}
// The text's own measure, not the sprite's: the width comes from the generated text and the height
// is the font's line height.
int CLabelMenu::COption::GetTextHeight() const { return SaturateToInt(mTextSize.y); }
int CLabelMenu::COption::GetTextWidth() const { return SaturateToInt(mTextSize.x); }

// The menu owns both pictures; either may be null, which delete accepts.
CLabelMenu::~CLabelMenu() {
    delete mBackground;
    delete mSelectedBackground;
}

void CLabelMenu::RegisterProperties() {
    CMenuBase::RegisterProperties();
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ALIGN, Key(gid_align), Key(gid_left));
    RegisterProperty<TStrId>(PROP_VALIGN, Key(gid_valign), Key(gid_top));
    RegisterProperty<TStrId>(PROP_EFFECT, Key(gid_effect), Key(gid_none));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_SELECTEDTEXTCOLOR, Key(gid_selectedtextcolor),
                                  gal::TColor(1.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<bool>(PROP_UPPERCASE, Key(gid_uppercase), false);
    RegisterProperty<bool>(PROP_SCALE_BACKGROUND, Key(gid_scale_background), false);
}

bool CLabelMenu::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CMenuBase::Init(description, context, manager);
    const res::CResLock background = description(Key(gid_backgroundimage));
    const res::CResLock selected = description(Key(gid_selectedbackgroundimage));
    if (background.IsOk()) mBackground = CreatePicture(background, resFileId());
    if (selected.IsOk()) mSelectedBackground = CreatePicture(selected, resFileId());
    // Must follow the backgrounds, because the size of the box a text is rendered into can depend
    // on the background's size.
    RecreateSprites();
    return result;
}

// An id is translated, or shown as its own text without translations. A string is shown as written
// unless a translation for it exists. Other types than these and a file name leave the option
// empty.
CLabelMenu::COption CLabelMenu::LoadText(const res::CResLock& value) const {
    COption option;
    CTranslate* translations = Translations(mContext);
    switch (value.Type()) {
        case res::eId: {
            const TStrId id = value.AsStrId(TStrId());
            if (translations != nullptr) {
                option.mTextKey = id;
                option.mText = TTextId(translations->Translate(id));
            } else {
                option.mText = TTextId(id.GetText());
            }
            break;
        }
        case res::eString: {
            const char* text = value.AsChar("");
            option.mText = TTextId(text);
            if (translations != nullptr) {
                const char* translated = translations->Translate(text);
                // The keys are stored only when a translation was found, so a plain text stays as
                // written when the language changes. mKeyText keeps the string itself, since
                // RecreateSprites must look it up by text again and not by id.
                if (translated[0] != '\0') {
                    option.mText = TTextId(translated);
                    option.mTextKey = TStrId(text);
                    option.mKeyText = TTextId(text);
                }
            }
            break;
        }
        case res::eFile:
            option.mText = TTextId(value.AsChar(""));
            break;
        default:
            break;
    }
    return option;
}

void CLabelMenu::LoadOption(uint32_t, const res::CResLock& element) {
    // CMenuBase::Init sets mOptionCount before it loads the first option. Reserving the full count
    // keeps the vector from moving its elements, to which GetOption hands out pointers.
    if (mOptions.empty()) mOptions.reserve(mOptionCount);
    // An array holds the text and then the option's action; with the text alone, as with an option
    // that is no array, the action stays empty.
    if (element.Type() == res::eArray) {
        COption option = LoadText(element[0u]);
        if (element.Size() >= 2) option.mAction = element[1u].AsStrId(TStrId());
        mOptions.push_back(option);
    } else {
        mOptions.push_back(LoadText(element));
    }
}

CLabelMenu::TStrId CLabelMenu::GetAction(uint32_t index) {
    // The base class's "onselect" is used only by a menu without options. An option with no action
    // of its own does not fall back on it.
    if (mOptions.empty()) return CMenuBase::GetAction(index);
    return index < mOptions.size() ? mOptions[index].mAction : TStrId();
}

ILabelMenuOption* CLabelMenu::GetOption(uint32_t index) {
    return index < mOptions.size() ? &mOptions[index] : nullptr;
}

// The tallest text decides, and an unscaled background can raise it: text of 18 with a background
// of 40 gives 40. A scaled background is left out because it takes its size from this box.
int CLabelMenu::GetLabelHeight() const {
    int height = 0;
    for (const COption& option : mOptions) height = std::max(height, option.GetTextHeight());
    if (!GetPropertyBool(PROP_SCALE_BACKGROUND) && mBackground != nullptr) {
        height = std::max(height, SaturateToInt(mBackground->GetVisibleSize().y));
    }
    return height;
}

GVec2<float> CLabelMenu::GetOptionSize(uint32_t) {
    const float width = GetVisibleSize().x;
    const float height = float(GetLabelHeight());
    if (!GetPropertyBool(PROP_HORIZONTAL)) return GVec2<float>(width, height);
    const uint32_t count = GetOptionCount();
    // A horizontal menu shares its width equally, so 300 for 3 options gives 100 each. An unscaled
    // background of 120 widens every box to 120, and the row then runs past the control's width.
    float box = count != 0 ? width / float(count) : width;
    if (!GetPropertyBool(PROP_SCALE_BACKGROUND)) {
        const float background = mBackground != nullptr ? float(SaturateToInt(mBackground->GetVisibleSize().x)) : 0.0f;
        box = std::max(box, background);
    }
    return GVec2<float>(box, height);
}

// Renders one text and reports its measure through textSize, which is left alone when there is no
// text provider.
gfxGuiSpriteDesc CLabelMenu::CreateSprite(const char* text, uint32_t fontId, bool upperCase,
                                          GVec2<float>& textSize) {
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider == nullptr) return gfxGuiSpriteDesc();
    provider->SetFont(fontId);
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(PROP_ALIGN));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(PROP_EFFECT));
    // Lives to the end of the function, since the upper-case text must stay valid until the sprite
    // is made.
    std::vector<char> upper;
    if (upperCase) text = UpperCaseInto(text, upper);
    const GVec2<float> size = GetOptionSize(0);
    GVec2<int> box(SaturateToInt(size.x), SaturateToInt(size.y));
    const int fontHeight = provider->GetFont().Get() != nullptr ? provider->GetFont()->mLineHeight : 0;
    // The height is still 0 when no text has been measured and no background gives one, as on the
    // first build. The font's line height is used then, with 2 more for an effect.
    if (box.y == 0) box.y = fontHeight + (effect != eTextEffectNone ? 2 : 0);
    GVec2<int> extent(0, 0);
    CTextGen generator = provider->CreateTextGen(text, box, alignment, effect, &extent);
    const gfxGuiSpriteDesc sprite = generator.CreateSprite(mContext, false);
    textSize = GVec2<float>(float(extent.x), float(fontHeight));
    // The provider belongs to the context and is shared, so font 0 is selected again for whoever
    // uses it next.
    provider->SetFont(0);
    return sprite;
}

void CLabelMenu::RecreateSprites() {
    const double font = GetPropertyTReal(PROP_FONT);
    const uint32_t fontId = SaturateToUnsigned(font);
    CTranslate* translations = Translations(mContext);
    const bool upperCase = GetPropertyBool(PROP_UPPERCASE);
    for (COption& option : mOptions) {
        // Translates from the stored keys and not from the current text, which is already in the
        // previous language.
        if (translations != nullptr && !option.mTextKey.IsEmpty()) {
            option.mText = TTextId(option.mKeyText.IsEmpty() ? translations->Translate(option.mTextKey)
                                                              : translations->Translate(option.mKeyText.GetText()));
        }
        option.mSprite = CreateSprite(option.GetText(), fontId, upperCase, option.mTextSize);
    }
    // Recording the size and language of this build is what stops Redraw and OnTick from asking
    // for another one.
    mBuildSize = GetSize();
    if (translations != nullptr) mBuildLanguage = translations->GetCurrentLanguage();
    ++mBuilds;
}

void CLabelMenu::RenderOption(uint32_t index, bool selected, CCanvas* canvas) {
    if (canvas == nullptr || index >= mOptions.size()) return;
    // The colour is applied while drawing, so a change of selection needs no new sprite.
    const gal::TColor colour =
        GetVisiblePropertyTColor(selected ? PROP_SELECTEDTEXTCOLOR : PROP_TEXTCOLOR);
    canvas->Clear();
    const GVec2<float> box = GetOptionSize(index);
    // A selected option without a picture of its own uses the normal background.
    CControl* background = selected && mSelectedBackground != nullptr ? mSelectedBackground : mBackground;
    if (background != nullptr) {
        // Resized before its size is read, so the centring below works with the new size. An
        // unscaled picture of 80 in a box of 100 starts at 10.
        if (GetPropertyBool(PROP_SCALE_BACKGROUND)) background->SetSize(box, true);
        const GVec2<float> size = background->GetVisibleSize();
        background->Draw(canvas, GVec2<float>((box.x - size.x) * 0.5f, (box.y - size.y) * 0.5f));
    }
    const COption& option = mOptions[index];
    if (!option.mSprite.mTexture) return;
    const float v = float(StrIdToVerticalAlignment(GetPropertyStrId(PROP_VALIGN)));
    const float y = v * (box.y - option.mSprite.mHeight) * 0.5f;
    canvas->SetBlendMode(BLEND_ALPHA);
    canvas->DrawSprite(0.0f, y, FromGfxSpriteDesc(option.mSprite), colour, 0.0f);
    canvas->SetBlendMode(BLEND_OPAQUE);
}

void CLabelMenu::Redraw(CCanvas* canvas) {
    const GVec2<float> size = GetSize();
    // Done before the base class draws, as it lays out the options by sizes that this rebuild may
    // change.
    if (size.x != mBuildSize.x || size.y != mBuildSize.y) RecreateSprites();
    CMenuBase::Redraw(canvas);
}

void CLabelMenu::OnTick() {
    CMenuBase::OnTick();
    CTranslate* translations = Translations(mContext);
    if (translations != nullptr && translations->GetCurrentLanguage() != mBuildLanguage) {
        RecreateSprites();
        Update();
    }
}

}  // namespace gui
}  // namespace vdl

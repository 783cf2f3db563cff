#include "gui/CTextEntryBox.h"

#include <climits>
#include <string>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

// The box's own keys that the identifier table does not hold; made on first
// use, after the shared-string manager started.
struct TEntryKeys {
    krt::HashString<krt::CHStrMgrNS> maxchars{"maxchars"};
    krt::HashString<krt::CHStrMgrNS> query{"s60_query"};
    krt::HashString<krt::CHStrMgrNS> offsetOnActive{"offset_on_active"};
    krt::HashString<krt::CHStrMgrNS> bordersize{"bordersize"};
    krt::HashString<krt::CHStrMgrNS> nonempty{"nonempty"};
    krt::HashString<krt::CHStrMgrNS> done{"Done"};
};

const TEntryKeys& EntryKeys() {
    static const TEntryKeys keys;
    return keys;
}

constexpr int32_t kCycleMs = 2000;
constexpr int32_t kHiddenMs = 500;

}  // namespace

CControl* CreateEntryBox() { return new CTextEntryBox(); }

CTextEntryBox::CTextEntryBox() {
    mInput.SetMaxLength(14);
    mInput.Begin();
}

CTextEntryBox::~CTextEntryBox() { mInput.End(); }

void CTextEntryBox::RegisterProperties() {
    CControl::RegisterProperties();
    const TEntryKeys& keys = EntryKeys();
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_MAXCHARS, keys.maxchars, 10.0f, false, CURVE_NONE, 0);
    RegisterProperty<TTextId>(PROP_QUERY, keys.query, TTextId());
    RegisterProperty(PROP_OFFSET_ON_ACTIVE, keys.offsetOnActive, 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_BORDERSIZE, keys.bordersize, 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_MODE, Key(gid_mode), Key(gid_default));
    RegisterProperty(PROP_NONEMPTY, keys.nonempty, 0.0f, false, CURVE_NONE, 0);
}

void CTextEntryBox::DefaultValues() { SetPropertyBool(PROP_FOCUSABLE, true); }

bool CTextEntryBox::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    mCursorShown = true;
    mCursorIndex = 0;
    mBlinkStart = 0;
    // Before anything is written through the binding.
    ProtectBoundText();
    mCurrentText = GetPropertyTextId(PROP_TEXT).GetText();
    mMaxLength = SaturateToUnsigned(GetPropertyTReal(PROP_MAXCHARS));
    mInput.SetMaxLength(mMaxLength > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(mMaxLength));
    mInput.SetText(mCurrentText.c_str());
    mInput.SetQueryText(GetVisiblePropertyTextId(PROP_QUERY).GetText());
    mInput.SetParent(this);
    mQueryOpen = false;
    return result;
}

bool CTextEntryBox::IsPasswordMode() const { return GetPropertyStrId(PROP_MODE) == Key(gid_password); }

void CTextEntryBox::ProtectBoundText() {
    if (!IsPasswordMode() && mInput.GetMode() != CTextInput::eModePassword) return;
    if (CGameDataQuery* query = BoundQuery(PROP_TEXT)) {
        if (query->mProvider != nullptr) query->mProvider->MarkQuerySecret(query);
    }
}

std::string CTextEntryBox::Displayed(const std::string& text) const {
    return IsPasswordMode() ? std::string(text.size(), '*') : text;
}

bool CTextEntryBox::OnMouseClick(int32_t, int32_t) {
    const TStrId mode = GetPropertyStrId(PROP_MODE);
    if (mode == Key(gid_default)) {
        mInput.SetMode(CTextInput::eModeText);
    } else if (mode == Key(gid_email)) {
        mInput.SetMode(CTextInput::eModeEmail);
    } else if (mode == Key(gid_password)) {
        mInput.SetMode(CTextInput::eModePassword);
    }
    ProtectBoundText();
    if (mLayout != nullptr) {
        mLayout->SetOffset(0, SaturateToInt(GetPropertyTReal(PROP_OFFSET_ON_ACTIVE)));
    }
    mInput.DoQuery();
    mQueryOpen = true;
    return true;
}

bool CTextEntryBox::OnKeyPress(EKeyCode key) {
    if (key == krt::input::KEY_OK || key == krt::input::KEY_LSK) {
        if (mLayout != nullptr) mLayout->RaiseAction(EntryKeys().done);
        return true;
    }
    if (mInput.OnKeyPress(key)) {
        mBlinkStart = 0;
        return true;
    }
    return CControl::OnKeyPress(key);
}

bool CTextEntryBox::OnKeyRelease(EKeyCode key) {
    if (mInput.OnKeyRelease(key)) {
        mBlinkStart = 0;
        return true;
    }
    return CControl::OnKeyRelease(key);
}

bool CTextEntryBox::OnChar(uint32_t character) {
    mBlinkStart = 0;
    return mInput.OnChar(character);
}

void CTextEntryBox::OnTick() {
    const int32_t now = int32_t(krt::time::GetCurrentMili());
    bool redraw = false;
    if (mQueryOpen && !mInput.IsActive()) {
        mQueryOpen = false;
        if (mLayout != nullptr) mLayout->SetOffset(0, 0);
    }
    if (mInput.ShouldDisplayCursor()) {
        if (mBlinkStart == 0 || now - mBlinkStart > kCycleMs) {
            mBlinkStart = now;
            mCursorShown = false;
            redraw = true;
        } else if (now - mBlinkStart > kHiddenMs && !mCursorShown) {
            mCursorShown = true;
            redraw = true;
        }
    }
    mInput.Update();
    mCurrentText = mInput.GetText();
    int32_t cursor = mInput.GetCursorX();
    if (cursor > int32_t(mCurrentText.size())) cursor = int32_t(mCurrentText.size());
    if (mCurrentText != mShownText || cursor != mCursorIndex) {
        if (!mCurrentText.empty()) mShownText.clear();
        mCursorIndex = cursor;
        redraw = true;
    }
    if (redraw) ++mValueCounter;
}

void CTextEntryBox::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    const float a = 0.7f * GetVisiblePropertyTReal(PROP_ALPHA);
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    const float b = GetVisiblePropertyTReal(PROP_BORDERSIZE);
    const gal::TColor boxColour(1.0f, 1.0f, 1.0f, a);
    canvas->SetBlendMode(BLEND_ALPHA);
    canvas->DrawRect(b, b, w - 2.0f * b, h - 2.0f * b, boxColour);
    if (b > 0.0f) {
        canvas->DrawRect(0.0f, 0.0f, b, h, boxColour);
        canvas->DrawRect(0.0f, 0.0f, w, b, boxColour);
        canvas->DrawRect(w - b, 0.0f, b, h, boxColour);
        canvas->DrawRect(0.0f, h - b, w, b, boxColour);
    }
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider == nullptr) {
        canvas->SetBlendMode(BLEND_OPAQUE);
        return;
    }
    const gal::TColor black(0.0f, 0.0f, 0.0f, 1.0f);
    provider->mTextColor = black;
    const int32_t available = SaturateToInt(double(w) - 20.0);
    const GVec2<int> box(kTextBoxWidth, kTextBoxHeight);
    GVec2<int> textSize(0, 0);
    CTextGen generator;
    std::string displayed;
    if (mCurrentText != mShownText || available != mShownWidth || mShownBoxHeight != kTextBoxHeight) {
        mShownText = mCurrentText;
        mShownWidth = available;
        mShownBoxHeight = kTextBoxHeight;
        ProtectBoundText();
        SetPropertyTextId(PROP_TEXT, mCurrentText.empty() ? TTextId() : TTextId(mCurrentText.c_str()));
        bool nonEmpty = false;
        for (const char c : mCurrentText) nonEmpty = nonEmpty || c != ' ';
        SetPropertyTReal(PROP_NONEMPTY, nonEmpty ? 1.0f : 0.0f, false);
        provider->SetFont(0);
        provider->mTextColor = black;
        displayed = Displayed(mCurrentText);
        generator = provider->CreateTextGen(displayed.c_str(), box, eTextAlignLeft, eTextEffectNone, &textSize);
        mSprite = generator.CreateSprite(mContext, false);
        mTexture = mSprite.mTexture;
        ++mGenerations;
    } else {
        provider->SetFont(0);
        provider->mTextColor = black;
        displayed = Displayed(mShownText);
        generator = provider->CreateTextGen(displayed.c_str(), box, eTextAlignLeft, eTextEffectNone, &textSize);
    }
    CText laid;
    generator.GenerateText(laid);
    int32_t scroll = textSize.x > available ? textSize.x - available : 0;

    mCursorPosition = GVec2<int>(0, 0);
    const char* start = laid.GetText();
    if (start != nullptr && !(mCursorIndex == 0 && *start == 0)) {
        const char* p = start;
        for (int32_t i = 0; i < mCursorIndex && *p != 0; ++i) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            CFont::DecodeUTF8(u);
            p = reinterpret_cast<const char*>(u);
        }
        GVec2<int> topLeft(0, 0), bottomRight(0, 0);
        if (*p == 0 && p != start) {
            // The text's end has no character; the cursor stands where a
            // space after the text would, just after its last character.
            const CTextGen spaced = provider->CreateTextGen((displayed + " ").c_str(), box, eTextAlignLeft,
                                                            eTextEffectNone, nullptr);
            CText withSpace;
            spaced.GenerateText(withSpace);
            withSpace.GetCharacterPosition(withSpace.GetText() + (p - start), &topLeft, &bottomRight);
        } else {
            laid.GetCharacterPosition(p, &topLeft, &bottomRight);
        }
        if (sal::ReferenceResolution::mDoubleResolutionSprites) {
            topLeft = GVec2<int>(topLeft.x / 2, topLeft.y / 2);
        }
        mCursorPosition = topLeft;
    }
    if (scroll > mCursorPosition.x) {
        scroll = mCursorPosition.x - 18 > 0 ? mCursorPosition.x - 18 : 0;
    }
    if (mSprite.mTexture) {
        canvas->DrawSprite(10.0f - float(scroll), 6.0f, FromGfxSpriteDesc(mSprite), gal::TColor(1.0f, 1.0f, 1.0f, a),
                           0.0f);
    }
    if (IsFocused() && mCursorShown && mInput.ShouldDisplayCursor()) {
        canvas->DrawRect(float(mCursorPosition.x + 10 - scroll), float(mCursorPosition.y + 4), 2.0f, 24.0f,
                         gal::TColor(0.0f, 0.0f, 0.0f, a));
    }
    canvas->SetBlendMode(BLEND_OPAQUE);
    provider->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace gui
}  // namespace vdl

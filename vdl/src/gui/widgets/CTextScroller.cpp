#include "gui/CTextScroller.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/CContext.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "krt/strings/UTF8.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

float TextAspect() {
    const float aspect = sal::ReferenceResolution::mTextAspectRationCorrection;
    return aspect > 0.0f && aspect < 1e6f ? aspect : 1.0f;
}

}  // namespace

void CTextScroller::SetFontParameters(const GVec2<float>& box, uint32_t alignment, uint32_t effect, uint32_t fontId) {
    mBox = box;
    mAlignment = alignment;
    mEffect = effect;
    mFontId = fontId;
}

void CTextScroller::Init(const krt::HashString<krt::CHStrMgrCS>& text, CContext* context, bool upperCase) {
    if (context == nullptr || context->mTextProvider == nullptr) return;
    CTextProvider* provider = context->mTextProvider;
    const int32_t width = SaturateToInt(mBox.x);
    const int32_t height = SaturateToInt(mBox.y);
    const char* source = text.GetText();
    std::vector<char> upper;
    if (upperCase) source = UpperCaseInto(source, upper);
    ETextAlignment alignment = static_cast<ETextAlignment>(mAlignment);
    const ETextEffect effect = static_cast<ETextEffect>(mEffect);
    provider->SetFont(mFontId);
    CTextGen generator = provider->CreateTextGen(source, GVec2<int>(width, height), alignment, effect, nullptr);
    CText laid;
    generator.GenerateText(laid);
    uint32_t lines = 0;
    for (uint32_t i = 0; i < laid.GetLines().size(); ++i) {
        if (laid.GetLines()[i].mStart != nullptr) ++lines;
    }
    const bool ticker = lines > 2 && mScroll;
    int32_t stripWidth = width;
    if (ticker) {
        stripWidth = int32_t(std::min(double(lines) * double(width), double(kMaxStrip)));
        alignment = eTextAlignLeft;
    }
    GVec2<int> size(0, 0);
    generator.Init(source, GVec2<int>(stripWidth, height), alignment, effect, &size);
    mTexture = generator.CreateTexture(context, false);
    const float aspect = TextAspect();
    mFullWidth = float(size.x);
    mWindowWidth = std::min(float(size.x), mBox.x);
    mTextHeight = mWindowHeight = float(size.y);
    // Text pixels; a doubled sprite has two of them a unit.
    mRise = float(laid.FirstLineRise()) / (sal::ReferenceResolution::mDoubleResolutionSprites ? 2.0f : 1.0f);
    mOffset = 0.0f;
    mFullWidth /= aspect;
    mWindowWidth /= aspect;
    BuildSprite();
    if (ticker && mFullWidth - mWindowWidth > 5.0f) {
        mState = eWaitStart;
        mCountdown = kPauseTicks;
    } else {
        mState = eStatic;
        mCountdown = 0;
    }
    provider->SetFont(0);
}

void CTextScroller::BuildSprite() {
    if (!mTexture) {
        mSprite = gfxGuiSpriteDesc();
        return;
    }
    const bool doubled = sal::ReferenceResolution::mDoubleResolutionSprites;
    const float d = doubled ? 2.0f : 1.0f;
    mSprite = gfxGuiSpriteDesc(mTexture, mOffset * d, 0.0f, mWindowWidth * d, mWindowHeight * d);
    mSprite.mWidth = mWindowWidth * TextAspect();
    mSprite.mHeight = mWindowHeight;
}

bool CTextScroller::OnTick() {
    switch (mState) {
        case eBack:
        case eForward: {
            mOffset += mState == eBack ? -1.0f : 1.0f;
            if (mFullWidth < mWindowWidth + mOffset || mOffset < 0.0f) {
                mCountdown = kPauseTicks;
                mState = mState == eBack ? eWaitStart : eWaitEnd;
                return true;
            }
            BuildSprite();
            return true;
        }
        case eWaitEnd:
        case eWaitStart:
            if (--mCountdown <= 0) mState = mState == eWaitStart ? eForward : eBack;
            return false;
        default:
            return false;
    }
}

}  // namespace gui
}  // namespace vdl

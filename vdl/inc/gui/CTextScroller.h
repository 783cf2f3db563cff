// One text rendered into a texture, shown through a window sprite. With
// scrolling on, a text that needs more than two lines is laid out on one wider
// strip (at most 512 units) and the window moves over it one unit per tick,
// resting 30 ticks at each end: a ticker. Main thread only.
#pragma once

#include <cstdint>

#include "gal/galHandles.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CText.h"
#include "krt/strings/HashString.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

struct CContext;

class CTextScroller {
public:
    enum EState : int32_t { eStatic = 0, eWaitEnd = 1, eBack = 2, eWaitStart = 3, eForward = 4 };
    static constexpr int32_t kPauseTicks = 30;
    static constexpr float kMaxStrip = 512.0f;

    CTextScroller() = default;

    void SetFontParameters(const GVec2<float>& box, uint32_t alignment, uint32_t effect, uint32_t fontId);
    // Takes effect at the next Init.
    void SetScroll(bool scroll) { mScroll = scroll; }
    // Renders the text (upper-cased when asked, whatever its length) with the
    // font parameters and builds the window sprite at offset 0.
    void Init(const krt::HashString<krt::CHStrMgrCS>& text, CContext* context, bool upperCase);
    // True when the sprite changed or a pause began.
    bool OnTick();
    bool IsFinished() const { return mState == eStatic || mState == eWaitStart; }
    float GetHeight() const { return mSprite.mTexture ? mSprite.mHeight : mBox.y; }
    // How far the first line's baseline stands lower than its font's ascent
    // puts it (CText::FirstLineRise), in the sprite's units: a label that
    // draws the sprite this much higher keeps its baseline where a text
    // without such glyphs has it.
    float GetRise() const { return mSprite.mTexture ? mRise : 0.0f; }

    const gfxGuiSpriteDesc& GetSprite() const { return mSprite; }
    const galTexture& GetTexture() const { return mTexture; }
    int32_t GetState() const { return mState; }
    int32_t GetCountdown() const { return mCountdown; }
    float GetOffset() const { return mOffset; }
    float GetFullWidth() const { return mFullWidth; }
    float GetWindowWidth() const { return mWindowWidth; }
    float GetWindowHeight() const { return mWindowHeight; }

private:
    void BuildSprite();

    gfxGuiSpriteDesc mSprite;
    galTexture mTexture;
    GVec2<float> mBox{0.0f, 0.0f};
    uint32_t mAlignment = 0;
    uint32_t mEffect = 1;
    uint32_t mFontId = 0;
    float mFullWidth = 0.0f;
    float mTextHeight = 0.0f;
    float mRise = 0.0f;
    float mWindowWidth = 0.0f;
    float mWindowHeight = 0.0f;
    float mOffset = 0.0f;
    bool mScroll = true;
    int32_t mState = eStatic;
    int32_t mCountdown = 0;
};

}  // namespace gui
}  // namespace vdl

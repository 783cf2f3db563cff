// A push button that gives visible feedback before acting: a press flashes it
// "blinkcount" times while "blink" animates to 1 (600 ms), and only when that
// has ended and the finger or key has let go (within 20 units of the button)
// is the action raised. Drawn as a framed rectangle or, with both pictures,
// as a picture, with text on top. As one choice of an option group it shows
// selected while "option" equals "highlightif", and a press stores that value.
#pragma once

#include <string>

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CFeedbackButton : public CControl {
public:
    enum EFeedbackProperty : uint32_t {
        PROP_TEXT = PROP_BASE_COUNT,
        PROP_FONT,
        PROP_COLOR,
        PROP_COLOR2,
        PROP_BGCOLOR1,
        PROP_BGCOLOR2,
        PROP_BORDERCOLOR1,
        PROP_BORDERCOLOR2,
        PROP_BLINK,
        PROP_BORDER,
        PROP_BLINKCOUNT,
        PROP_HIGHLIGHTIF,
        PROP_OPTION,
        PROP_ALIGN,
        PROP_FILE_ON,
        PROP_FILE_OFF,
        PROP_PRESSEDOFFSET,
        PROP_TEXTCOLOR,
        PROP_TEXTOFFSET,
        PROP_AUTOOFF,
        PROP_EFFECT,
        PROP_ACTION,
        PROP_INTERACTIVE,
        PROP_TEXTOFFSETX,
    };
    // A release farther than this outside the button cancels the click.
    static constexpr int32_t kReleaseMargin = 20;

    const char* GetClassName() const override { return "CFeedbackButton"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode key) override;
    bool OnKeyRelease(EKeyCode key) override;
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    void GenerateSprites();

    bool IsPressed() const { return mPressed; }
    bool IsClicked() const { return mClicked; }
    uint32_t GetGenerationCount() const { return mGenerations; }

private:
    TSpriteDesc mTextSprite;
    uint32_t mTextBlockWidth = 0;
    uint32_t mTextBlockHeight = 0;
    bool mRegenerate = true;
    bool mPressed = false;
    bool mClicked = false;
    int32_t mTranslationStamp = 0;
    std::string mShownKey;
    TSpriteDesc mOnPicture;
    TSpriteDesc mOffPicture;
    uint32_t mGenerations = 0;
};

CControl* CreateFeedbackButton();

}  // namespace gui
}  // namespace vdl

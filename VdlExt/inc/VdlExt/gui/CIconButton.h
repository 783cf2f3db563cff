// A picture with a translated label. A press (touch or OK) flashes the
// picture from its highlight colour back to its rest colour over 1000 ms;
// the action is raised on the first tick, after the press is over, at which
// the flash has faded below 0.4 (about 430 ms after a quick tap). Losing
// focus in between cancels the click.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CIconButton : public CControl {
public:
    enum EIconButtonProperty : uint32_t {
        PROP_TEXT = PROP_BASE_COUNT,
        PROP_FONT,
        PROP_FILE,
        PROP_COLOR1,
        PROP_COLOR2,
        PROP_TEXTCOLOR,
        PROP_HIGHLIGHT,
        PROP_TEXTMARGIN,
        PROP_ACTION,
        PROP_EFFECT,
        PROP_INTERACTIVE,
    };

    const char* GetClassName() const override { return "CIconButton"; }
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

private:
    void Press();

    TSpriteDesc mLabel;
    TSpriteDesc mIcon;
    GVec2<float> mTextSize{0.0f, 0.0f};
    bool mDirty = true;
    bool mPressed = false;
    bool mClicked = false;
    bool mLastInteractive = true;
    int32_t mLanguageStamp = 0;
};

CControl* CreateIconButton();

}  // namespace gui
}  // namespace vdl

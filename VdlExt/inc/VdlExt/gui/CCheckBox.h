// A labelled on/off switch: a translated label and a box picture that
// cross-fades between its unchecked and checked images over 650 ms. A click
// or the OK key toggles it on the first tick after the release and raises
// its action.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CCheckBox : public CControl {
public:
    enum ECheckBoxProperty : uint32_t {
        PROP_TEXT = PROP_BASE_COUNT,
        PROP_FONT,
        PROP_FILE,
        PROP_FILE_CHECKED,
        PROP_COLOR,
        PROP_TEXTCOLOR,
        PROP_ACTION,
        PROP_EFFECT,
        PROP_INTERACTIVE,
        PROP_CHECKED,
        PROP_CHECKBOXWIDTH,
        PROP_ALIGN,
    };

    const char* GetClassName() const override { return "CCheckBox"; }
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
    const TSpriteDesc& GetLabelSprite() const { return mLabel; }

private:
    TSpriteDesc mLabel;
    TSpriteDesc mUnchecked;
    TSpriteDesc mChecked;
    GVec2<float> mTextSize{0.0f, 0.0f};
    bool mDirty = true;
    bool mPressed = false;
    bool mReleased = false;
    bool mLastInteractive = true;
    int32_t mLanguageStamp = 0;
};

CControl* CreateCheckBox();

}  // namespace gui
}  // namespace vdl

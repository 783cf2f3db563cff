// An endless horizontal strip of text options, each as wide as its text plus
// a border on each side, scrolled by the finger. The option under the centre
// is selected and drawn in "selectedcolor" (with an optional pulsing
// highlight). Taps on the outer thirds step, a tap on the middle third raises
// "onclick"; a short swipe steps by one. Coming to rest on an option raises
// "onselect" and then the option's own text. Options come from the layout's
// "options" or from the list provider named by "provider".
#pragma once

#include <string>
#include <vector>

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class IListProvider;

class CSliderMenu : public CControl {
public:
    enum ESliderMenuProperty : uint32_t {
        PROP_SELECTEDOPTION = PROP_BASE_COUNT,
        PROP_ONSELECT,
        PROP_FONT,
        PROP_BORDER,
        PROP_TEXTCOLOR,
        PROP_SELECTEDCOLOR,
        PROP_ONCLICK,
        PROP_ONPRESSED,
        PROP_PROVIDER,
        PROP_PULSE,
        PROP_HIGHLIGHT,
        PROP_SELECTEDINDEX,
        PROP_TRANSLATE,
    };
    // Touch travel below which a release is a tap, in pixels.
    static constexpr float kTapTravel = 6.0f;
    static constexpr int32_t kPulseTop = 25;

    const char* GetClassName() const override { return "CSliderMenu"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode) override { return false; }
    bool OnKeyRelease(EKeyCode) override { return false; }
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;

    // The position shown at screen x when `referenceX` shows `reference`.
    float CalculateOptionAt(float x, float referenceX, float reference) const;
    float CalculateSelectedOption(float referenceX, float reference) const;
    // The option index of a position (0 without options).
    uint32_t IndexOf(float position) const;
    void UpdateOptions();
    void GenerateSprites();

    const std::vector<std::string>& GetTexts() const { return mTexts; }
    const std::vector<uint32_t>& GetWidths() const { return mWidths; }
    bool IsDragging() const { return mDragging; }

private:
    // Walks left from (x, position) to the left edge of the option there;
    // false when no slot has a width.
    bool WalkLeft(float& x, float& position, uint32_t& index) const;
    bool AnyWidth() const;
    // The width of all slots together.
    double Turn() const;

    std::vector<std::string> mTexts;
    std::vector<TSpriteDesc> mSprites;
    std::vector<TSpriteDesc> mHighlightSprites;
    std::vector<uint32_t> mWidths;
    float mGrabPosition = 0.0f;
    bool mDragging = false;
    float mLastX = 0.0f;
    float mDragDistance = 0.0f;
    int32_t mPressX = 0;
    float mPressTarget = 0.0f;
    bool mDirty = true;
    int32_t mMaxTextWidth = 0;
    int32_t mMaxTextHeight = 0;
    float mLastRaised = 0.0f;
    int32_t mTranslationStamp = 0;
    IListProvider* mProvider = nullptr;
    int32_t mProviderStamp = 0;
    int32_t mPulse = 0;
    int32_t mPulseStep = 1;
};

CControl* CreateSliderMenu();

}  // namespace gui
}  // namespace vdl

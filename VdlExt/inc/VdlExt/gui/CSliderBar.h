// A horizontal slider: a framed track with a thumb whose position shows
// "value" (0 to "maxvalue", or 0 to 1 when "maxvalue" is not above 0). A
// touch moves the value and raises "onchange"; a touch that lands within a
// tenth of the range of the value grabs the thumb (it follows the finger),
// one further away makes it glide along the 650 ms curve.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CSliderBar : public CControl {
public:
    enum ESliderBarProperty : uint32_t {
        PROP_VALUE = PROP_BASE_COUNT,
        PROP_THUMBFILE,
        PROP_BGCOLOR,
        PROP_BORDERCOLOR,
        PROP_THUMBCOLOR,
        PROP_THUMBWIDTH,
        PROP_BORDER,
        PROP_MAXVALUE,
        PROP_ONCHANGE,
        PROP_INTERACTIVE,
    };

    const char* GetClassName() const override { return "CSliderBar"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;
    bool OnMouseDrag(int32_t x, int32_t y) override;
    void GenerateSprites();

    bool IsGrabbed() const { return mGrabbed; }

private:
    TSpriteDesc mThumb;
    bool mDirty = true;
    bool mGrabbed = false;
};

CControl* CreateSliderBar();

}  // namespace gui
}  // namespace vdl

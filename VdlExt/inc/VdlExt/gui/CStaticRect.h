// A filled rectangle with an optional solid border: a panel or backdrop, and,
// when it names an "onclick" action, a touch area that raises it on the press.
#pragma once

#include "gui/CControl.h"

namespace vdl {
namespace gui {

class CStaticRect : public CControl {
public:
    enum EStaticRectProperty : uint32_t {
        PROP_BGCOLOR = PROP_BASE_COUNT,
        PROP_BORDER,
        PROP_BORDERCOLOR,
        PROP_ONCLICK,
    };

    const char* GetClassName() const override { return "CStaticRect"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int32_t x, int32_t y) override;
};

CControl* CreateStaticRect();

// Draws the frame bands (top, left, right, bottom) of thickness `b` around
// (x, y, w, h) in `colour`; nothing when b is not above 0.
void DrawFrame(CCanvas& canvas, float x, float y, float w, float h, float b, const gal::TColor& colour);

}  // namespace gui
}  // namespace vdl

/*
 * Draws a horizontal bar with a thumb and turns mouse positions into a value from 0 to
 * PROP_MAXVALUE, or 0 to 1 when that maximum isn't positive. Press and drag both go through
 * OnMouseMove, which stores the value and then raises the PROP_ONCHANGE action. Redraw uses the
 * same geometry in the other direction, so a change to border or thumb spacing has to be made in
 * both.
 */
#include "VdlExt/gui/CSliderBar.h"

#include <cmath>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/CStaticRect.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CLayout.h"

namespace vdl {
namespace gui {

CControl* CreateSliderBar() { return new CSliderBar(); }

bool CSliderBar::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mDirty = true;
    return result;
}

void CSliderBar::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_VALUE, Key(gid_value), 0.0f, true, CURVE_BEZIER, 650);
    RegisterProperty<TStrId>(PROP_THUMBFILE, Key(gid_thumbfile), TStrId());
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(0.2f, 0.2f, 0.2f, 0.5f));
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR, Key(gid_bordercolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_THUMBCOLOR, Key(gid_thumbcolor), gal::TColor(1.0f, 0.9f, 0.2f, 0.8f));
    RegisterProperty(PROP_THUMBWIDTH, Key(gid_thumbwidth), 16.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_BORDER, Key(gid_border), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_MAXVALUE, Key(gid_maxvalue), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ONCHANGE, Key(gid_onchange), TStrId());
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
}

void CSliderBar::GenerateSprites() {
    mThumb = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_THUMBFILE));
    mDirty = false;
}

bool CSliderBar::OnMouseMove(int32_t x, int32_t) {
    if (!GetPropertyBool(PROP_INTERACTIVE)) {
        mGrabbed = false;
        return false;
    }
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float b = GetVisiblePropertyTReal(PROP_BORDER);
    const float tw = GetVisiblePropertyTReal(PROP_THUMBWIDTH);
    const float span = (w - tw) + (-4.0f) * b;
    // A bar no wider than its thumb and borders has no travel: the value stays.
    if (!(span > 0.0f)) return true;
    // Inverts the thumb placement in Redraw, with x taken as the thumb's centre. At width 200,
    // border 1 and thumb width 16 the span is 180, so x = 100 gives (100 - 2 - 8) / 180 = 0.5,
    // stored as 5 when the maximum is 10.
    float f = (float(x) + (-2.0f) * b + (-0.5f) * tw) / span;
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    const float maxValue = GetVisiblePropertyTReal(PROP_MAXVALUE);
    const float v = maxValue > 0.0f ? f * maxValue : f;
    SetPropertyTReal(PROP_VALUE, v, mGrabbed);
    const TStrId action = GetPropertyStrId(PROP_ONCHANGE);
    if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
    return true;
}

bool CSliderBar::OnMouseDrag(int32_t x, int32_t y) { return OnMouseMove(x, y); }

bool CSliderBar::OnMousePress(int32_t x, int32_t) {
    if (!GetPropertyBool(PROP_INTERACTIVE)) return false;
    // Has to be read before OnMouseMove overwrites it.
    float a = GetPropertyTReal(PROP_VALUE);
    const float m = GetPropertyTReal(PROP_MAXVALUE);
    OnMouseMove(x, 0);
    float b = GetPropertyTReal(PROP_VALUE);
    if (m > 0.0f) {
        a /= m;
        b /= m;
    }
    // The press is a grab when it shifts the value by less than a tenth of the range. With maximum
    // 10, going from 5 to 5.5 is 0.05 and grabs; going to 7 is 0.2 and doesn't.
    mGrabbed = std::fabs(b - a) < 0.1f;
    return true;
}

bool CSliderBar::OnMouseRelease(int32_t, int32_t) {
    mGrabbed = false;
    return false;
}

void CSliderBar::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    const gal::TColor cb = GetVisiblePropertyTColor(PROP_BGCOLOR);
    const gal::TColor cf = GetVisiblePropertyTColor(PROP_BORDERCOLOR);
    gal::TColor ct = GetVisiblePropertyTColor(PROP_THUMBCOLOR);
    if (!GetPropertyBool(PROP_INTERACTIVE)) ct.a *= 0.25f;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float b = GetVisiblePropertyTReal(PROP_BORDER);
    const float tw = GetVisiblePropertyTReal(PROP_THUMBWIDTH);
    float v = GetVisiblePropertyTReal(PROP_VALUE);
    const float maxValue = GetVisiblePropertyTReal(PROP_MAXVALUE);
    if (maxValue > 0.0f) v /= maxValue;
    DrawFrame(*canvas, 0.0f, 0.0f, w, h, b, cf);
    canvas->DrawRect(b, b, w - 2.0f * b, h - 2.0f * b, cb);
    // Left edge of the thumb, past the frame and a gap of one more border. With width 200, border
    // 1, thumb width 16 and a value at half, x = 2 + 0.5 * 180 = 92.
    const float x = 2.0f * b + v * (w - tw - 4.0f * b);
    if (mThumb.mTexture) {
        canvas->DrawSprite(x - mThumb.mWidth * 0.5f, 0.0f, mThumb, ct, 0.0f);
        return;
    }
    DrawFrame(*canvas, x, 2.0f * b, tw, h - 4.0f * b, b, cf);
    canvas->DrawRect(x + b, 3.0f * b, tw - 2.0f * b, h - 6.0f * b, ct);
}

}  // namespace gui
}  // namespace vdl

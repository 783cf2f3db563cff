/*
 * Draws a filled rectangle with a frame and acts as a simple button when an onclick action is set.
 * Init makes it focusable only in that case, and OnMousePress raises the action at the press, not
 * at the release.
 */
#include "VdlExt/gui/CStaticRect.h"

#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CLayout.h"

namespace vdl {
namespace gui {

CControl* CreateStaticRect() { return new CStaticRect(); }

// The side bars are shortened by b at both ends so that the four bars do not overlap; with a
// translucent colour, overlapping corners would come out darker.
void DrawFrame(CCanvas& canvas, float x, float y, float w, float h, float b, const gal::TColor& colour) {
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(b > 0.0f)) return;
    canvas.DrawRect(x, y, w, b, colour);
    canvas.DrawRect(x, y + b, b, h - 2.0f * b, colour);
    canvas.DrawRect(x + w - b, y + b, b, h - 2.0f * b, colour);
    canvas.DrawRect(x, y + h - b, w, b, colour);
}

bool CStaticRect::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, !GetPropertyStrId(PROP_ONCLICK).IsEmpty());
    return result;
}

void CStaticRect::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 0.25f));
    RegisterProperty(PROP_BORDER, Key(gid_border), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR, Key(gid_bordercolor), gal::TColor(0.0f, 0.0f, 0.0f, 0.75f));
    RegisterProperty<TStrId>(PROP_ONCLICK, Key(gid_onclick), TStrId());
}

void CStaticRect::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float b = GetVisiblePropertyTReal(PROP_BORDER);
    canvas->Clear();
    DrawFrame(*canvas, 0.0f, 0.0f, w, h, b, GetVisiblePropertyTColor(PROP_BORDERCOLOR));
    // The fill is inset by the border, so the translucent frame does not blend with it.
    canvas->DrawRect(b, b, w - 2.0f * b, h - 2.0f * b, GetVisiblePropertyTColor(PROP_BGCOLOR));
}

bool CStaticRect::OnMousePress(int32_t, int32_t) {
    const TStrId action = GetPropertyStrId(PROP_ONCLICK);
    // Without an action the press is reported as not handled.
    if (action.IsEmpty()) return false;
    if (mLayout != nullptr) mLayout->RaiseAction(action);
    return true;
}

}  // namespace gui
}  // namespace vdl

/*
 * Draws one picture spinning about its centre, stretched to the control's size. Init marks the
 * sprite stale, OnTick turns the clock into an angle, and Redraw loads the picture when it is
 * stale and then paints it at that angle.
 */
#include "VdlExt/gui/CRotatingIcon.h"

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace gui {

CControl* CreateRotatingIcon() { return new CRotatingIcon(); }

bool CRotatingIcon::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    mDirty = true;
    return result;
}

void CRotatingIcon::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<TStrId>(PROP_FILE, Key(gid_file), TStrId());
    RegisterProperty<gal::TColor>(PROP_COLOR, Key(gid_color), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty(PROP_SPEED, Key(gid_speed), 1.0f, false, CURVE_NONE, 0);
}

void CRotatingIcon::OnTick() {
    const float t = float(int32_t(krt::time::GetCurrentMili()));
    // The angle follows from the clock instead of adding up per tick, so uneven ticks don't change
    // the pace: at speed 1 and 2000 ms it is 6000 / 1000 = 6.
    mAngle = GetVisiblePropertyTReal(PROP_SPEED) * (t * 3.0f) / 1000.0f;
    mRedrawAlways = true;
}

void CRotatingIcon::GenerateSprites() {
    const TStrId file = GetPropertyStrId(PROP_FILE);
    if (!file.IsEmpty()) {
        mSprite = gamewidget::LoadPicture(mContext, file);
        if (mSprite.mTexture) mSprite.mPivot = GVec2<float>(mSprite.mWidth * 0.5f, mSprite.mHeight * 0.5f);
    }
    // Cleared even when no picture loads, so a failed load isn't repeated on later redraws.
    mDirty = false;
}

void CRotatingIcon::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    if (mDirty) GenerateSprites();
    if (!mSprite.mTexture) return;
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    canvas->DrawSprite(w * 0.5f, h * 0.5f, mSprite, w, h, GetVisiblePropertyTColor(PROP_COLOR), mAngle);
}

}  // namespace gui
}  // namespace vdl

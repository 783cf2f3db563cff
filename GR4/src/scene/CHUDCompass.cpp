// The HUD's compass arrow.
#include "scene/CHUDCompass.h"

#include "scene/CHUDMarkers.h"
#include "scene/IHUDPainter.h"

namespace vdl {
namespace GR4 {

void CHUDCompass::Update(IHUDPainter& painter, const CHUDMarkers& markers, float seconds) {
    mArrow.mCamera = markers.GetCamera();
    const GVec3<float> up(0.0f, 0.0f, 1.0f);
    if (!markers.mObjectiveMarkers.empty()) {
        mArrow.SetEnabled(true);
        if (mVisible) painter.NoteDrawn(THUDDrawKinds::eDisplayCompassArrow);
        mArrow.SetDestinationPoint(markers.mObjectiveMarkers.front().mPosition);
        mArrow.mFadeTarget = mVisible ? 1.0f : 0.0f;
        mArrow.Update(seconds, up, true);
    } else {
        mArrow.mFadeTarget = 0.0f;
        mArrow.Update(seconds * 2.0f, up, false);
    }
}

bool CHUDCompass::Box(const IHUDPainter& screen, GVec4<float>& box) const {
    GVec4<float> view;
    if (!mArrow.GetViewBox(view)) return false;
    const GVec2<float> topLeft = screen.ScreenPoint(view.x, view.w);
    const GVec2<float> bottomRight = screen.ScreenPoint(view.z, view.y);
    box = GVec4<float>(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    return true;
}

}  // namespace GR4
}  // namespace vdl

// The HUD's compass arrow: the small 3D arrow that turns toward the first
// objective marker while there is one, shown or faded out as the scripts
// ask, and hidden under the letterbox bars and with the game layers. The
// level's load builds it in the level's scene and its end removes it; the
// HUD's frame updates it through the markers' camera and screen. The part
// keeps the arrow and whether the scripts show it.
#pragma once

#include "gal/galHandles.h"
#include "gfx/CScnGrp.h"
#include "numeric/GVec4.h"
#include "VdlExt/game/CCompassArrow.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CHUDMarkers;
class IHUDPainter;

class CHUDCompass {
public:
    // Shown again: a level's start.
    void Reset() { mVisible = true; }
    void SetVisible(bool visible) { mVisible = visible; }

    // The arrow's scene object in the level's group, and its end.
    void LoadLevel(const gfxScnGrp& group, gfx::CManager* manager, const galTexture& white) {
        mArrow.Init(group, manager, white);
    }
    void EndLevel() { mArrow.End(); }

    // One drawn frame: toward the first objective marker, noted as drawn
    // while shown, else faded out twice as fast.
    void Update(IHUDPainter& painter, const CHUDMarkers& markers, float seconds);
    // Off for the frame (under the bars, or the game layers hidden).
    void Hide() { mArrow.SetEnabled(false); }
    // The box the arrow covers on the painter's screen (reference pixels:
    // left, top, right, bottom) as its last update placed it; false while
    // it is hidden or faded out.
    bool Box(const IHUDPainter& screen, GVec4<float>& box) const;

    CCompassArrow mArrow;
    bool mVisible = true;
};

}  // namespace GR4
}  // namespace vdl

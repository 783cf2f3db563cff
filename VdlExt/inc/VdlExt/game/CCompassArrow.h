// The HUD's small 3D arrow that floats in front of the camera near the top
// of the screen and points at the current objective: a fixed extruded mesh of
// 14 points and 24 triangles in one dynamic visual of its own scene object
// ("CompassArrow", transparency layer 15), rebuilt every frame at a fixed
// screen position, scaled with the field of view, turned toward the
// objective (over one second after a change) and faded in or out.
#pragma once

#include "gal/galHandles.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnCam.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CCompassArrow {
public:
    CCompassArrow() = default;
    CCompassArrow(const CCompassArrow&) = delete;
    CCompassArrow& operator=(const CCompassArrow&) = delete;
    ~CCompassArrow() { End(); }

    // Builds the visual and the visible scene object; enabled. False when
    // either cannot be made.
    bool Init(const gfxScnGrp& group, gfx::CManager* manager, const galTexture& texture);
    // Starts a one-second turn toward a new objective point; the same point
    // again changes nothing.
    void SetDestinationPoint(const GVec3<float>& point);
    // Shows or hides the arrow; a change makes the next update point straight
    // at the destination.
    void SetEnabled(bool enabled);
    // Turns, fades and places the arrow for this frame; without `aim` it
    // keeps its last heading. Nothing while disabled or without a camera.
    void Update(float dt, const GVec3<float>& unused, bool aim);
    void End();

    // The box its triangles cover as its last update placed them, in
    // normalised device coordinates of its camera (x0, y0, x1, y1; y up);
    // false while it is disabled, faded out, unplaced or without a camera.
    bool GetViewBox(GVec4<float>& box) const;

    bool IsEnabled() const { return mEnabled; }
    float GetFade() const { return mFade; }
    const GVec3<float>& GetDirection() const { return mDirection; }
    const gfxScnObj& GetObject() const { return mObject; }
    const gfxVisual& GetVisual() const { return mVisual; }

    gfxScnCam mCamera;        // set by the HUD before each update
    float mFadeTarget = 1.0f;  // set by the HUD

private:
    gfxScnObj mObject;
    gfxVisual mVisual;
    bool mEnabled = false;
    GVec3<float> mDestination;
    float mTurnProgress = 0.0f;
    bool mTurning = false;
    GVec3<float> mPreviousDestination;
    bool mSnap = true;
    // Whether an update has written the triangles.
    bool mPlaced = false;
    float mFade = 1.0f;
    GVec3<float> mDirection = GVec3<float>(0.0f, 1.0f, 0.0f);
};

}  // namespace GR4
}  // namespace vdl

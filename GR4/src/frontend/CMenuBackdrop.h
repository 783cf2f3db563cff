// What stands behind the menus: a scenery of the game seen from a camera
// that circles it slowly, described by "gui/backdrop.bin" (the scene file,
// the sky colour, the orbit). Its bottom GUI layer "MenuBackdrop" clears the
// picture to the sky colour on every frame and, while no level holds the
// engine's first scene drawer (a scene set on it), draws the scenery through
// a drawer of its own. In game it clears to the fog's colour of the engine's
// drawer (the sky colour without fog) under the level's layer. Owned by the
// front end: Start after the engine started, Update once per frame between
// the GUI's update and the engine's drawing, End before the engine ends.
// Main thread.
#pragma once

#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScene.h"
#include "gal/TColor.h"
#include "numeric/GVec3.h"
#include "res/CResRef.h"

namespace vdl {
namespace GR4 {
class vdlEngine;

class CMenuBackdrop {
public:
    // The orbit: the camera circles `mCentre` at `mRadius` metres, `mHeight`
    // metres above it, one turn in `mPeriod` seconds, looking at `mTarget`.
    struct TOrbit {
        GVec3<float> mCentre = GVec3<float>(0.0f, 0.0f, 0.0f);
        GVec3<float> mTarget = GVec3<float>(0.0f, 0.0f, 0.0f);
        float mRadius = 15.0f;
        float mHeight = 6.0f;
        float mPeriod = 120.0f;
    };

    CMenuBackdrop() = default;
    CMenuBackdrop(const CMenuBackdrop&) = delete;
    CMenuBackdrop& operator=(const CMenuBackdrop&) = delete;
    ~CMenuBackdrop() { End(); }

    // Reads the description and builds the layer, the scene and its camera;
    // false (the reason logged) when the engine has no graphics or the
    // description or its scene cannot be read: the layer then only clears,
    // and still goes back under every level's layers.
    bool Start(vdlEngine& engine, const char* description);
    // `seconds`: the engine clock; the camera's place on its orbit follows
    // the time since the first update.
    void Update(double seconds);
    void End();

    // What the layer clears to this frame.
    gal::TColor GetSkyColour() const;
    // The camera's eye on the orbit at `seconds`.
    static GVec3<float> EyeAt(const TOrbit& orbit, double seconds);

private:
    void FollowLevel();

    vdlEngine* mEngine = nullptr;
    gfxGuiLayer mLayer;
    gfxGuiObj mClear;
    gfxGuiSceneDrawObj mDrawer;
    gfxScene mScene;
    gfxScnGrp mScenery;
    gfxScnGrp mCameraGroup;
    gfxScnCam mCamera;
    res::CResRef mDesc;
    TOrbit mOrbit;
    gal::TColor mSky;
    bool mShown = false;
    bool mUnderLevel = false;  // a level holds the drawer: the sky's layer is below its layers
    bool mSceneStarted = false;
    double mFirstSeconds = 0.0;
    double mLastSeconds = -1.0;
};

}  // namespace GR4
}  // namespace vdl

// Counted handle of a scene-draw object (or a render service derived from
// it). Setters on an empty handle do nothing; getters give empty results.
#pragma once

#include "dtl/CRefPtr.h"
#include "gfx/CGuiSceneDrawObj.h"
#include "gfx/gfxGui.h"

namespace vdl {

class gfxScene;
class gfxScnCam;

class gfxGuiSceneDrawObj {
public:
    using TName = gfx::CGuiObj::TName;
    gfxGuiSceneDrawObj() = default;
    explicit gfxGuiSceneDrawObj(gfx::CGuiSceneDrawObj* object) : mObj(object) {}
    gfx::CGuiSceneDrawObj* Get() const { return mObj.Get(); }
    bool IsEmpty() const { return mObj.Get() == nullptr; }
    operator gfxGuiObj() const { return gfxGuiObj(mObj.Get()); }

    void SetScene(const gfxScene& scene);
    gfxScene GetScene() const;
    void SetCullCamera(const gfxScnCam& camera);
    void SetRenderCamera(const gfxScnCam& camera);
    // The render camera, then the cull camera.
    void SetCamera(const gfxScnCam& camera);
    gfxScnCam GetCullCamera() const;
    gfxScnCam GetRenderCamera() const;
    // Shares the object's table: writes through it reach the object at once.
    CPropTable GetParams() const { return mObj ? mObj->mParams : CPropTable(); }
    void SetDebugMode(const TName& mode) { if (mObj) mObj->mDebugMode = mode; }
    TName GetDebugMode() const { return mObj ? mObj->mDebugMode : TName(); }
    // The object's Render when it is enabled; false otherwise.
    bool Render(gal::CRenderTargetBase* target) { return mObj && mObj->IsEnabled() && mObj->Render(target); }

private:
    dtl::CRefPtr<gfx::CGuiSceneDrawObj> mObj;
};

}  // namespace vdl

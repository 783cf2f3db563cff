#include "gfx/CGuiSceneDrawObj.h"

#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"

namespace vdl {
namespace gfx {

CGuiSceneDrawObj::CGuiSceneDrawObj(const TName& name) : CGuiObj(name) {}

CGuiSceneDrawObj::~CGuiSceneDrawObj() {
    mDebugMode = TName();
    mRenderCamera.Reset();
    mCullCamera.Reset();
    mScene.Reset();
    mParams = CPropTable();
}

bool CGuiSceneDrawObj::Render(gal::CRenderTargetBase*) { return false; }

CFennickRenderService::CFennickRenderService(const TName& name)
    : CGuiSceneDrawObj(name), mFrames(128, nullptr), mObjects(128, nullptr), mVisibleObjects(128, nullptr) {}

}  // namespace gfx

void gfxGuiSceneDrawObj::SetScene(const gfxScene& scene) { if (mObj) mObj->mScene = scene.Get(); }
gfxScene gfxGuiSceneDrawObj::GetScene() const { return gfxScene(mObj ? mObj->mScene.Get() : nullptr); }
void gfxGuiSceneDrawObj::SetCullCamera(const gfxScnCam& camera) { if (mObj) mObj->mCullCamera = camera.Get(); }
void gfxGuiSceneDrawObj::SetRenderCamera(const gfxScnCam& camera) { if (mObj) mObj->mRenderCamera = camera.Get(); }
void gfxGuiSceneDrawObj::SetCamera(const gfxScnCam& camera) {
    SetRenderCamera(camera);
    SetCullCamera(camera);
}
gfxScnCam gfxGuiSceneDrawObj::GetCullCamera() const { return gfxScnCam(mObj ? mObj->mCullCamera.Get() : nullptr); }
gfxScnCam gfxGuiSceneDrawObj::GetRenderCamera() const { return gfxScnCam(mObj ? mObj->mRenderCamera.Get() : nullptr); }

}  // namespace vdl

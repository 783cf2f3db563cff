/*
 * Runs the cameras in two steps: OnTick makes and advances them, then OnFrame reads the active
 * one's view and copies it to the scene cameras. The own game camera is the fallback for both the
 * active and the shaken camera, so OnFrame does nothing until the first tick has made it.
 */
#include "level/CLevelCameras.h"

#include <cmath>

#include "core/CSingleton.h"
#include "debug/CDebugDrawer.h"
#include "gfx/CScnCam.h"
#include "scene/CGameCamera.h"
#include "scene/ICameraController.h"

namespace vdl {
namespace GR4 {

CLevelCameras::CLevelCameras(ISceneLevel& level, const TLevelSceneCameras& scene) : mLevel(level), mScene(scene) {}

// Defined here, where CGameCamera is a complete type, because unique_ptr needs that to delete it.
CLevelCameras::~CLevelCameras() = default;

ICameraController* CLevelCameras::GetGameCamera() const {
    return mGameCameraHook != nullptr ? mGameCameraHook : mGameCamera.get();
}

ICameraController* CLevelCameras::GetActive() const { return mActive != nullptr ? mActive : mGameCamera.get(); }

void CLevelCameras::OnTick(gui::CSettings* settings) {
    CSingleton<CDebugDrawer>::Get().OnTick();
    if (mGameCamera == nullptr) {
        mGameCamera.reset(new CGameCamera(&mLevel, settings));
        mGameCamera->Begin();
    }
    mGameCamera->OnTick();
    if (mActive != nullptr && mActive != mGameCamera.get()) {
        mActive->OnTick();
    }
}

bool CLevelCameras::OnFrame(bool player, float fraction) {
    if (mGameCamera == nullptr) {
        return false;
    }
    if (player) {
        TCameraParameters view;
        // GetActive cannot be null here, since the own camera exists past the check above.
        GetActive()->OnFrame(&view, fraction);
        SetView(view.mEye, view.mTarget, view.mUp);
        // A view with no usable field of view leaves the one the cameras already have.
        if (std::isfinite(view.mFov) && view.mFov > 0.0f) {
            for (const gfxScnCam* camera :
                 {&mScene.mCamera, &mScene.mRenderCamera, &mScene.mDebugCamera, &mScene.mPlayerRenderCamera}) {
                if (gfx::CScnCam* scene = camera->Get()) {
                    scene->SetFOV(view.mFov, true);
                }
            }
        }
    }
    return true;
}

void CLevelCameras::SetView(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) {
    mPosition = eye;
    mDirection = target - eye;
    for (const gfxScnCam* view : {&mScene.mCamera, &mScene.mPlayerRenderCamera, &mScene.mDebugCamera}) {
        if (gfx::CScnCam* camera = view->Get()) {
            camera->SetView(eye, target, up);
        }
    }
}

void CLevelCameras::End() {
    // Cleared first, as it may point at the game camera destroyed next.
    mActive = nullptr;
    mGameCamera.reset();
}

}  // namespace GR4
}  // namespace vdl

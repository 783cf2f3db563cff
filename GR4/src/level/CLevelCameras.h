// The level's cameras as its tick and frame run them: the game camera (made
// and begun on the first camera tick, then ticked every tick), the active
// camera the level looks through and offers input to first (null: the game
// camera), the camera effects and scripts shake (a test's stand-in, else
// the game camera), and the eye: each frame the active camera places the
// level's scene cameras ("Camera" with its render camera, the player
// scene's and the debug camera). Main thread only.
#pragma once

#include <memory>

#include "gfx/gfxScnCam.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gui {
class CSettings;
}

namespace GR4 {

class CGameCamera;
class ICameraController;
class ISceneLevel;

// The scene cameras a view is set on; the level owns them and outlives
// this.
struct TLevelSceneCameras {
    const gfxScnCam& mCamera;
    const gfxScnCam& mRenderCamera;
    const gfxScnCam& mDebugCamera;
    const gfxScnCam& mPlayerRenderCamera;
};

class CLevelCameras {
public:
    // `level`: what the game camera follows; it outlives this.
    CLevelCameras(ISceneLevel& level, const TLevelSceneCameras& scene);
    ~CLevelCameras();
    CLevelCameras(const CLevelCameras&) = delete;
    CLevelCameras& operator=(const CLevelCameras&) = delete;

    // The camera effects and scripts shake: the one a test installed or else
    // the own game camera (null before the first tick).
    ICameraController* GetGameCamera() const;
    // Not owned; the caller removes it before destroying it. Null gives the
    // game camera back.
    void SetActive(ICameraController* camera) { mActive = camera; }
    ICameraController* GetActive() const;
    // The own game camera; null before the first camera tick.
    CGameCamera* GetOwn() const { return mGameCamera.get(); }

    // The camera tick: the debug drawer's, the game camera made with
    // `settings` when missing, then the game camera's and the active
    // camera's when it is another.
    void OnTick(gui::CSettings* settings);
    // The active camera's view on the scene cameras (with its field of view
    // when it has one), when `player`; false before the first camera tick.
    bool OnFrame(bool player, float fraction);
    // Places "Camera" (and the render camera that follows it), the player
    // scene's camera and the debug camera at eye, looking at target.
    void SetView(const GVec3<float>& eye, const GVec3<float>& target,
                 const GVec3<float>& up = GVec3<float>(0.0f, 0.0f, 1.0f));
    const GVec3<float>& GetPosition() const { return mPosition; }
    const GVec3<float>& GetDirection() const { return mDirection; }
    // The active camera let go (a vehicle's camera node may be gone), then
    // the game camera destroyed.
    void ReleaseActive() { mActive = nullptr; }
    void End();

private:
    friend struct CLevelCamerasProbe;
    ISceneLevel& mLevel;
    TLevelSceneCameras mScene;
    std::unique_ptr<CGameCamera> mGameCamera;
    ICameraController* mActive = nullptr;
    ICameraController* mGameCameraHook = nullptr;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mDirection{0.0f, 0.0f, 0.0f};
};

}  // namespace GR4
}  // namespace vdl

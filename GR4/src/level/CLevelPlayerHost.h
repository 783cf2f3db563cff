// What the local player controller asks of its level: the camera's position
// and its projection; its sounds through the game's sound manager (each one
// played logged with its file and tag); its posture changes and death-zone
// deaths go to the statistics; in a match, what the player does goes to the
// match, which tells the other devices. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/gfxScnCam.h"
#include "scene/controllers/IPlayerHost.h"

namespace vdl {
namespace GR4 {

class CLevelCameras;
class CLevelMatchHost;
class ILevelMatch;
class ISceneLevel;

class CLevelPlayerHost final : public IPlayerHost {
public:
    // The level (its ticks, its player, what the grenade markers look at),
    // its match host, its cameras (the eye) and its "Camera" (the
    // projection); they outlive the host.
    CLevelPlayerHost(const ISceneLevel& level, const CLevelMatchHost& match, const CLevelCameras& cameras,
                     const gfxScnCam& camera)
        : mLevel(level), mMatch(match), mCameras(cameras), mCamera(camera) {}

    int32_t RegisterSound(const char* file) override;
    void UnregisterSound(int32_t sound) override;
    int32_t PlaySound(int32_t sound, const char* tag) override;
    void OnCrouchChange(bool crouched) override;
    void OnPlayerKilledByDeathzone() override;
    void NotifyCrouch() override;
    void NotifyStand() override;
    void NotifyAimMode(bool on) override;
    void NotifyReload() override;
    void NotifySwapWeapon(int32_t slot) override;
    void NotifyGrenadeLaunch() override;
    const GVec3<float>* GetCurrentCameraPos() const override;
    // (x, y, w) of the point's clip coordinates through "Camera".
    bool Project(const GVec3<float>& point, GVec3<float>& out) const override;
    void UpdateGrenadeMarkers(IEntityHud& hud, CEntity player) override;

private:
    // The running match; null outside one.
    ILevelMatch* Match() const;

    const ISceneLevel& mLevel;
    const CLevelMatchHost& mMatch;
    const CLevelCameras& mCameras;
    const gfxScnCam& mCamera;
};

}  // namespace GR4
}  // namespace vdl

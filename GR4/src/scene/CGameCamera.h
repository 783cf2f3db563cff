// The camera every level looks through: the player's eye in first person from
// the view angles the player's controller publishes (action 10), lowered while
// crouching, a short fall at death, a third-person view behind the player on
// request (action 15), a vehicle's camera node while driving or aiming from
// one, zoom and field of view on request (actions 12 and 13), shakes, and the
// first-person model's lagging pose. OnTick computes one pose per logic tick;
// OnFrame interpolates the last two with the tick fraction. Angles in
// radians, lengths in world units. Main thread only.
#pragma once

#include <cstdint>

#include "scene/ICameraController.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class CEntityImpl;
class ISceneLevel;

class CGameCamera : public ICameraController {
public:
    // Ticks of the death fall before the eye holds still.
    static constexpr uint32_t kDeathFallTicks = 40;

    // `settings` holds "camera_inertia" (percent); null: the inertia stays 0.9.
    // The level outlives the camera.
    CGameCamera(ISceneLevel* level, gui::CSettings* settings);

    void OnFrame(TCameraParameters* parameters, float fraction) override;
    void OnTick() override;
    // Resets every field and restores "camera_inertia" to 90.
    void Begin() override;
    void Shake(uint32_t force) override;
    // Re-reads "camera_inertia".
    void UpdateFromSettings();

    // What the level reads (the tests read the rest through CGameCameraProbe).

private:
    friend struct CGameCameraProbe;

    // Shake feedback of the tick: writes mShake.
    void UpdateCameraFeedback(CEntityImpl& player);
    // True when the eye looks through the vehicle's camera node (the
    // parameters are then final). Otherwise `hasNode` tells whether the
    // vehicle has a camera node, at `nodePosition`.
    bool VehicleFrame(CEntityImpl& player, TCameraParameters* parameters, GVec3<float>* nodePosition, bool* hasNode);

    ISceneLevel* mLevel;
    gui::CSettings* mSettings;
    float mCrouchOffset = 0.0f;
    float mPitch = 0.0f;
    float mYaw = 0.0f;
    float mRoll = 0.0f;
    float mInertia = 0.9f;
    float mFov = 0.39f;
    // Stored divided by the zoom at request time.
    float mFovRequest = 0.39f;
    float mZoom = 1.0f;
    float mZoomTarget = 1.0f;
    float mZoomSpeed = 1.0f;
    float mThirdPersonMinScale = 1.0f;
    float mThirdPersonRequest = 0.0f;
    float mThirdPersonDistance = 0.0f;
    float mThirdPersonFraction = 1.0f;
    float mShakeAmplitude = 0.0f;
    float mHeight = 0.0f;
    float mHeightTarget = 0.0f;
    GMat3x4<float> mVehicleCamera = GMat3x4<float>::Identity();
    uint32_t mShakeTicks = 0;
    float mShakePhase = 0.0f;
    uint32_t mDeathTicks = 0;
    GVec3<float> mDeathAnchor{0.0f, 0.0f, 0.0f};
    uint32_t mTickCount = 0;
    GVec3<float> mShake{0.0f, 0.0f, 0.0f};
    TCameraParameters mPrevious;
    GMat3x4<float> mPreviousView = GMat3x4<float>::Identity();
    GMat3x4<float> mPreviousModel = GMat3x4<float>::Identity();
    TCameraParameters mCurrent;
    GMat3x4<float> mCurrentView = GMat3x4<float>::Identity();
    GMat3x4<float> mCurrentModel = GMat3x4<float>::Identity();
    gfxScnFrame mVehicleFrame;
    // The level whose rays the death fall's ground test casts.
    ISceneLevel* mLevelForRays;
    float mDeathGround = 0.0f;
};

// F x D as whole ticks: truncated, negative and NaN give 0, too large the
// most an unsigned 32-bit count holds.
uint32_t ShakeTicksFromDamage(float feedback, float damage);

}  // namespace GR4
}  // namespace vdl

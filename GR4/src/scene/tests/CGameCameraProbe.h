// The game camera's fields as its tests read them.
#pragma once

#include "scene/CGameCamera.h"

namespace vdl {
namespace GR4 {

// Each getter reads the camera at the moment of the call, so a probe made before a tick shows the
// values after it. The matrices and the shake offset come back as references into the camera; copy
// them to compare values across ticks.
struct CGameCameraProbe {
    explicit CGameCameraProbe(const CGameCamera& camera) : mCamera(camera) {}
    const GMat3x4<float>& GetCurrentView() const { return mCamera.mCurrentView; }
    const GMat3x4<float>& GetCurrentModel() const { return mCamera.mCurrentModel; }
    float GetPitch() const { return mCamera.mPitch; }
    float GetYaw() const { return mCamera.mYaw; }
    float GetRoll() const { return mCamera.mRoll; }
    float GetInertia() const { return mCamera.mInertia; }
    float GetFov() const { return mCamera.mFov; }
    float GetZoom() const { return mCamera.mZoom; }
    float GetThirdPersonDistance() const { return mCamera.mThirdPersonDistance; }
    float GetThirdPersonFraction() const { return mCamera.mThirdPersonFraction; }
    float GetShakeAmplitude() const { return mCamera.mShakeAmplitude; }
    uint32_t GetShakeTicks() const { return mCamera.mShakeTicks; }
    const GVec3<float>& GetShake() const { return mCamera.mShake; }
    uint32_t GetDeathTicks() const { return mCamera.mDeathTicks; }
    float GetCrouchOffset() const { return mCamera.mCrouchOffset; }
    float GetHeight() const { return mCamera.mHeight; }
    uint32_t GetTickCount() const { return mCamera.mTickCount; }

    // A reference, not a copy: the probe must not outlive its camera and cannot be assigned to
    // another one.
    const CGameCamera& mCamera;
};

}  // namespace GR4
}  // namespace vdl

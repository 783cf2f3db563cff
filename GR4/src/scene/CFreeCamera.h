// A debugging camera that flies through the level under keyboard and mouse
// control, independent of the player. A developer installs it as the level's
// active camera; it swallows every input event unless the freeze key is held,
// which stops it and hands the events to the player's controller. Main thread
// only.
#pragma once

#include <cstdint>

#include "scene/ICameraController.h"
#include "scene/CFPSCamera.h"

namespace vdl {
namespace GR4 {

class ISceneLevel;

class CFreeCamera : public ICameraController {
public:
    // The keys (engine key codes) and what they hold.
    enum EKey : int32_t {
        eKeyForward = 43,
        eKeyBackward = 53,
        eKeyLeft = 52,
        eKeyRight = 54,
        eKeyFreeze = 63,
        eKeyFast = 64,
    };
    // Units a tick, and the factor of the speed key.
    static constexpr float kStep = 0.25f;
    static constexpr float kFastFactor = 16.0f;
    // Radians a pixel of mouse drag.
    static constexpr float kTurnPerPixel = 0.01f;

    // The level outlives the camera.
    explicit CFreeCamera(ISceneLevel* level);

    // Eye = position, target = position + view axis, up = the up axis; field
    // of view 0.6. The tick fraction is not used.
    void OnFrame(TCameraParameters* parameters, float fraction) override;
    // Moves by the held keys (not while frozen).
    void OnTick() override;
    bool ProcessInput(const krt::input::TInputEvent& event) override;
    // Starts at the player's first-person eye (3 units behind the player
    // without view angles).
    void Begin() override;
    // The free camera does not shake.
    void Shake(uint32_t) override;

    // The branches of ProcessInput; each returns whether the event is taken.
    bool OnKeyDown(int32_t key);
    bool OnKeyUp(int32_t key);
    bool OnMouseDown(uint32_t x, uint32_t y);
    bool OnMouseUp(uint32_t x, uint32_t y);
    bool OnMouseMove(uint32_t x, uint32_t y);

private:
    friend struct CFreeCameraProbe;

    bool* KeyFlag(int32_t key);

    ISceneLevel* mLevel;
    CFPSCamera mCamera;
    bool mDragging = false;
    uint32_t mLastX = 0;
    uint32_t mLastY = 0;
    bool mForward = false;
    bool mBackward = false;
    bool mLeft = false;
    bool mRight = false;
    bool mFrozen = false;
    bool mFast = false;
};

}  // namespace GR4
}  // namespace vdl

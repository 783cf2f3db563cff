/*
 * Flies a camera freely through the level under keyboard and mouse control. Key events only set or
 * clear flags, which OnTick turns into movement, while a mouse drag turns the view at once.
 * OnFrame hands the resulting transform to the renderer's parameters, and Begin places the camera
 * at the player. The input handlers return true to keep an event and false to pass it on.
 */
#include "scene/CFreeCamera.h"

#include "entity/CEntityImpl.h"
#include "scene/ISceneLevel.h"
#include "utils/GameMath.h"
#include "krt/input/TInputEvent.h"

namespace vdl {
namespace GR4 {

CFreeCamera::CFreeCamera(ISceneLevel* level) : mLevel(level) {
    mCamera.SetPosition(GVec3<float>(0.0f, 0.0f, 0.0f));
    mCamera.SetPitch(0.0f);
    mCamera.SetYaw(0.0f);
    mCamera.SetRoll(0.0f);
}

// The fraction is ignored, so the position changes in whole tick steps and is not interpolated
// between them.
void CFreeCamera::OnFrame(TCameraParameters* parameters, float /*fraction*/) {
    mCamera.GetTransform(parameters->mEye, parameters->mTarget, parameters->mUp);
    parameters->mFov = 0.6f;
}

void CFreeCamera::OnTick() {
    // The flag follows the key: set on press and cleared on release, so the camera stands still
    // just while the key is held.
    if (mFrozen) {
        return;
    }
    // The step is a distance per tick, not scaled by elapsed time. Opposite keys held together
    // cancel out.
    const float step = kStep * (mFast ? kFastFactor : 1.0f);
    const GVec3<float> forward = mCamera.GetViewDirection();
    const GVec3<float> right = mCamera.GetRightDirection();
    GVec3<float> position = mCamera.GetPosition();
    if (mForward) {
        position += forward * step;
    }
    if (mBackward) {
        position -= forward * step;
    }
    if (mRight) {
        position += right * step;
    }
    if (mLeft) {
        position -= right * step;
    }
    mCamera.SetPosition(position);
}

void CFreeCamera::Shake(uint32_t) {}

void CFreeCamera::Begin() {
    CEntityImpl* player = mLevel != nullptr ? mLevel->GetPlayerEntity() : nullptr;
    if (player == nullptr) {
        return;
    }
    const GPosQuat<float>& body = player->mState.GetPhyPosQuat();
    // A fallback view 3 units behind the body along the current view direction; it stays in place
    // if the player's intention holds no view angles.
    mCamera.SetPosition(body.mPos - mCamera.GetViewDirection() * 3.0f);
    const CEntityIntention& intention = player->mIntention;
    const GVec3<float>* angles = intention.GetAction(eActionSetViewAngles).Get<GVec3<float>>();
    if (angles == nullptr) {
        return;
    }
    mCamera.SetPitch(angles->x);
    mCamera.SetYaw(angles->y);
    mCamera.SetRoll(angles->z);
    GVec3<float> eye = body.mPos - GVec3<float>(0.0f, 0.0f, player->mState.GetCrouch());
    if (const GVec3<float>* offset = intention.GetAction(eActionSetCameraOffset).Get<GVec3<float>>()) {
        // The offset is turned by the body's yaw alone, so a pitched or rolled body does not tilt
        // it.
        eye += Yaw2Quat(Quat2Yaw(body.mQuat)).Rotate(*offset);
    }
    mCamera.SetPosition(eye);
}

bool* CFreeCamera::KeyFlag(int32_t key) {
    switch (key) {
        case eKeyForward: return &mForward;
        case eKeyBackward: return &mBackward;
        case eKeyLeft: return &mLeft;
        case eKeyRight: return &mRight;
        case eKeyFreeze: return &mFrozen;
        case eKeyFast: return &mFast;
        default: return nullptr;
    }
}

// Flags are updated even while frozen, so a movement key pressed or released during the freeze has
// the right state when it ends.
bool CFreeCamera::OnKeyDown(int32_t key) {
    if (bool* flag = KeyFlag(key)) {
        *flag = true;
    }
    // The freeze key itself passes on, so the player's controller sees it.
    return key == eKeyFreeze ? false : !mFrozen;
}

bool CFreeCamera::OnKeyUp(int32_t key) {
    if (bool* flag = KeyFlag(key)) {
        *flag = false;
    }
    return key == eKeyFreeze ? true : !mFrozen;
}

bool CFreeCamera::OnMouseDown(uint32_t x, uint32_t y) {
    mDragging = true;
    // The press point is stored so that the first move of a drag is measured from it.
    mLastX = x;
    mLastY = y;
    return !mFrozen;
}

bool CFreeCamera::OnMouseUp(uint32_t /*x*/, uint32_t /*y*/) {
    mDragging = false;
    return !mFrozen;
}

bool CFreeCamera::OnMouseMove(uint32_t x, uint32_t y) {
    if (mFrozen) {
        return false;
    }
    if (mDragging) {
        // Widened to signed 64 bits before subtracting: a move from 100 to 90 must give -10, which
        // unsigned arithmetic would wrap to a huge value.
        const float dx = float(int64_t(x) - int64_t(mLastX));
        const float dy = float(int64_t(y) - int64_t(mLastY));
        mCamera.SetYaw(mCamera.GetYaw() + dx * kTurnPerPixel);
        mCamera.SetPitch(mCamera.GetPitch() - dy * kTurnPerPixel);
        mLastX = x;
        mLastY = y;
    }
    return true;
}

bool CFreeCamera::ProcessInput(const krt::input::TInputEvent& event) {
    using namespace krt::input;
    if (event.GetType() == INPUT_EVENT_KEYBOARD) {
        if (event.mKeyboard.mKind == KEYBOARD_EVENT_PRESSED) {
            return OnKeyDown(event.mKeyboard.mKeyCode);
        }
        if (event.mKeyboard.mKind == KEYBOARD_EVENT_RELEASED) {
            return OnKeyUp(event.mKeyboard.mKeyCode);
        }
    } else if (event.GetType() == INPUT_EVENT_MOUSE) {
        const uint32_t x = uint32_t(event.mMouse.mX), y = uint32_t(event.mMouse.mY);
        switch (event.mMouse.mKind) {
            case MOUSE_EVENT_DOWN: return OnMouseDown(x, y);
            case MOUSE_EVENT_UP: return OnMouseUp(x, y);
            case MOUSE_EVENT_MOVE: return OnMouseMove(x, y);
            default: break;
        }
    }
    // Events not handled above are also kept from others, unless the camera is frozen.
    return !mFrozen;
}

}  // namespace GR4
}  // namespace vdl

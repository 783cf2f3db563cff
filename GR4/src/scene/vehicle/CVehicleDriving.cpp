/*
 * Drives a ground vehicle tick by tick: it turns a target point into a heading, a speed and a next
 * position, then poses the body, wheels and suspension to match. MoveTo only stores its result in
 * mRequestedPosition, and UpdateIntention passes that on as a move action, so the vehicle is not
 * displaced here directly. ReadAwareness brings back the position and distance really moved, which
 * replace the planned speed. Speeds are therefore distances per tick, and a negative mCurrentSpeed
 * means reversing.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "scene/IVehicleRider.h"
#include "utils/GameMath.h"
#include "phy/phyQueries.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

float LengthSq(const GVec3<float>& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Caches the direction for the current yaw. The key is the float's bit pattern, not its value, so
// even a NaN yaw matches itself and is not recomputed on each call. Code that changes mHeadingYaw
// needs no invalidation step.
inline GVec3<float> CVehicle::DriveDirection() {
    uint32_t bits;
    std::memcpy(&bits, &mHeadingYaw, sizeof bits);
    if (!mDriveDirectionValid || bits != mDriveDirectionYawBits) {
        mDriveDirection = Yaw2Direction(mHeadingYaw);
        mDriveDirectionYawBits = bits;
        mDriveDirectionValid = true;
    }
    return mDriveDirection;
}

void CVehicle::ReadAwareness(CEntityAwareness& awareness) {
    const CEntityState& state = awareness.GetState();
    mPosition = state.GetPhyPosQuat().mPos;
    mSpeed = state.GetMovedDistance();
    // The moved distance has no sign, so the sign of the previous speed is carried over. The clamp
    // then allows less in reverse: with mDesiredSpeed 0.5 and mBackwards 0.4, a measured 0.3 while
    // reversing becomes -0.2.
    const float sign = mCurrentSpeed < 0.0f ? -1.0f : 1.0f;
    mCurrentSpeed = sign * mSpeed;
    mCurrentSpeed = std::min(mDesiredSpeed, std::max(-(mDesiredSpeed * mBackwards), mCurrentSpeed));
}

void CVehicle::MoveTo(GVec3<float> target, EMovementDirection direction) {
    if (mStatic || !Finite(target)) {
        return;
    }
    // An animated vehicle is not steered: position and yaw are read back from its frames, and the
    // target serves only for the finite check above. It sounds as moving once it has shifted by
    // more than 0.1, as the compared length is squared.
    if (mFollowsAnimation) {
        const GVec3<float> before = mPosition;
        const gfxScnFrame top = GetTopFrame();
        if (!top.IsEmpty()) mPosition = top.GetPos();
        const gfxScnFrame body = GetBodyFrame();
        if (!body.IsEmpty()) mHeadingYaw = Quat2Yaw(body.GetRot());
        SetSoundState(LengthSq(mPosition - before) > 0.01f ? eSoundMoving : eSoundIdle);
        return;
    }
    if (mEntityState == nullptr || mDisablePhysics) {
        return;
    }
    GVec3<float> way = target - mPosition;
    if (LengthSq(way) < 0.01f) {
        if (std::fabs(mCommandedSpeed) < 0.01f) {
            if (mPhyGeom != nullptr) {
                mPhyGeom->SetEnabled(true);
            }
            mTurnInPlaceLatch = false;
            mCurrentSpeed = 0.0f;
            SetSoundState(eSoundIdle);
            return;
        }
        // On the target but still rolling: coast along the last direction. Since the halved vector
        // is stored again below, repeated calls shrink it, and once it is shorter than 0.2 the
        // desired speed falls with it until the stop branch above is reached.
        way = mLastMoveDirection * 0.5f;
        if (way.x == 0.0f && way.y == 0.0f && way.z == 0.0f) {
            way = Yaw2Direction(0.0f);
        }
    }
    mLastMoveDirection = way;
    const ESoundState sound = LengthSq(target - mPosition) > 0.01f ? eSoundMoving : eSoundIdle;
    float yaw = Direction2Yaw(way);
    float error = DiffAngles(mHeadingYaw, yaw);
    float top = mMaxSpeed;
    float sign = 1.0f;
    // A target behind is approached in reverse, so that the tail and not the nose is turned to it.
    // With heading 0 and a bearing of 3.0, yaw becomes about -0.14, a small turn instead of nearly
    // half a circle.
    if (direction == eMoveBackward || std::fabs(error) > kHalfPi) {
        yaw = ClampAngle(yaw - kPi);
        error = DiffAngles(mHeadingYaw, yaw);
        top = mBackwards * mMaxSpeed;
        sign = -1.0f;
    }
    // Full speed from 0.2 away, then proportional to the distance: 0.1 away gives half.
    float desired = top * sign * std::min(1.0f, std::max(0.0f, 5.0f * Length(way)));
    if (mTurningInPlace && std::fabs(error) > mTurningInPlaceAngle) {
        // Slowing for a sharp turn starts only from a standstill. The latch then keeps it in force
        // while the vehicle picks up speed, and is released only by the stop branch.
        if (std::fabs(mCurrentSpeed) < 0.01f || mTurnInPlaceLatch) {
            mTurnInPlaceLatch = true;
            desired *= mInPlaceFactor;
        }
    }
    mDesiredSpeed = std::fabs(desired);
    // The ramp continues from mCommandedSpeed because ReadAwareness overwrites mCurrentSpeed with
    // the measured value. Stepping from the measurement would let small losses in movement hold
    // back the acceleration.
    if (mCurrentSpeed < desired) {
        mCommandedSpeed = mCurrentSpeed = std::min(mCommandedSpeed + mAcceleration, desired);
    } else if (mCurrentSpeed > desired) {
        mCommandedSpeed = mCurrentSpeed = std::max(mCommandedSpeed - mAccelerationBack, desired);
    }
    GVec3<float> pivot(0.0f, 0.0f, 0.0f);
    if (std::fabs(error) > 0.01f) {
        float rate = mTurningSpeed;
        // Without turning in place, the turn rate scales with speed, so a standing vehicle keeps
        // its heading.
        if (!mTurningInPlace) rate *= std::fabs(mCurrentSpeed);
        const float step = std::min(rate, std::max(-rate, error));
        const float old = mHeadingYaw;
        mHeadingYaw += step;
        mHeadingDirection = DriveDirection();
        if (mFrontPivot) {
            // Shifts the position against the swing of the nose, so that the point 1.25 ahead of
            // the vehicle stays where it was and the rear swings round it.
            pivot = (Yaw2Direction(old) - mHeadingDirection) * 1.25f;
            pivot.z = 0.0f;
        }
    } else {
        mHeadingYaw = yaw;
        mHeadingDirection = DriveDirection();
    }
    // Folds the error into a quarter turn either way, then mirrors it for reversing. The limit is
    // a fraction of half a turn: mMaxWheelRotation 0.25 allows about 0.785 radians.
    float steer = error;
    if (steer < -kHalfPi) steer += kPi;
    if (steer > kHalfPi) steer -= kPi;
    const float wheel = mMaxWheelRotation * kPi;
    mSteerTarget = std::min(wheel, std::max(-wheel, sign * steer));
    mRequestedPosition = mPosition + mHeadingDirection * mCurrentSpeed + pivot;
    // Closes a tenth of the gap per call: from 0 towards 0.5 it goes to 0.05, then 0.095.
    mSteerAngle = 0.1f * mSteerTarget + 0.9f * mSteerAngle;
    // Neither the body nor the engine sound reads what the turn writes: they
    // come after it, so that no call sits inside its chain of angles.
    if (mPhyGeom != nullptr) {
        mPhyGeom->SetEnabled(true);
    }
    SetSoundState(sound);
}

void CVehicle::UpdateIntention(CEntityIntention& intention) {
    if (mFollowsAnimation) {
        const gfxScnFrame top = GetTopFrame();
        if (!top.IsEmpty()) mPosition = top.GetPos();
    }
    // The body is made off and a drive turns it on; its crew's controller
    // ticks the vehicle only while the crew is awake, so that a crew that
    // fights from where it stands still has a solid vehicle to be hit.
    if (!mStatic && !mDisablePhysics && mEntityState != nullptr && mPhyGeom != nullptr) {
        mPhyGeom->SetEnabled(true);
    }
    if (!mStatic && !(mRequestedPosition == mPosition)) {
        intention.AddAction(eActionMoveTo).mPayload = mRequestedPosition;
    }
    if (mSuspension > 0.0f && !GetBodyFrame().IsEmpty()) {
        UpdateSuspension();
    }
    intention.AddAction(eActionSetSpeed).mPayload = 100.0f;
    if (intention.HasAction(eActionSetVehicleSpeed)) {
        if (const float* speed = intention.GetAction(eActionSetVehicleSpeed).Get<float>()) {
            // A non-finite speed is ignored, but the action is still marked done so that it does
            // not linger.
            if (std::isfinite(*speed)) mMaxSpeed = *speed;
        }
        intention.Done(eActionSetVehicleSpeed);
    }
    if (mShield) {
        mShield->mFacingYaw = GetActiveWeaponYaw();
        mShield->Update();
    }
    if (mEntityState != nullptr) {
        mEntityState->SetVehicleYaw(mHeadingYaw);
        // Blocked in the last tick (a contact, and it moved less than 0.1):
        // the commanded speed is what it really moved, so the ramp starts
        // again from there rather than from the speed it had.
        const float moved = mEntityState->GetMovedDistance();
        if (mEntityState->HasContact() && moved < 0.1f) {
            mCommandedSpeed = std::copysign(moved, mCommandedSpeed);
        }
        const gfxScnFrame muzzle = GetMuzzleFrame();
        if (!muzzle.IsEmpty()) {
            mEntityState->SetShootOrigin(4, muzzle.GetPos());
        } else {
            mEntityState->SetShootOrigin(0, GVec3<float>(0.0f, 0.0f, 0.0f));
        }
    }
    UpdateMovementEffects();
    if (mAwareness != nullptr && !mCannonNode.IsEmpty()) {
        UpdateCannon();
    }
    if (mPhyGeom != nullptr && !mStatic && !mFollowsAnimation) {
        AlignToGround();
    }
    mWheelAngle = ClampAngle(mWheelsSpeed * mCurrentSpeed + mWheelAngle);
    // The wheel rotations only for meshes that have wheels.
    bool wheels = false;
    for (const TMeshSet& set : mSets) {
        wheels |= !set.mFrames[eRoleBackWheels].IsEmpty() | !set.mFrames[eRoleFrontLeftWheel].IsEmpty() |
                  !set.mFrames[eRoleFrontRightWheel].IsEmpty();
    }
    if (wheels) {
        const GQuat roll = Pitch2Quat(mWheelAngle);
        const GQuat front = Yaw2Quat(mSteerAngle) * roll;
        for (TMeshSet& set : mSets) {
            if (!set.mFrames[eRoleBackWheels].IsEmpty()) set.mFrames[eRoleBackWheels].SetLocalRot(roll);
            for (ERole role : {eRoleFrontLeftWheel, eRoleFrontRightWheel}) {
                if (!set.mFrames[role].IsEmpty()) set.mFrames[role].SetLocalRot(front);
            }
        }
    }
    if (std::fabs(mCurrentSpeed) > 0.1f) {
        intention.AddAction(eActionVehicleMoving).mPayload = 100.0f * std::fabs(mCurrentSpeed);
    } else if (intention.HasAction(eActionVehicleMoving)) {
        intention.Done(eActionVehicleMoving);
    }
    UpdateDamageEffects();
}

// Pitches the physics body to the slope between ground points 2 ahead and 2 behind, and leaves its
// position alone. If either query finds nothing, the body gets yaw only. The caller must have
// checked mPhyGeom.
void CVehicle::AlignToGround() {
    const phyGeom body(mPhyGeom->mWeak);
    const GPosQuat<float> pose = body.GetPQ();
    GQuat rotation = Yaw2Quat(mHeadingYaw);
    const GVec3<float> ahead = DriveDirection() * 2.0f;
    const GVec3<float> up(0.0f, 0.0f, 3.0f);
    phyQueryGroundReport front, back;
    if (mPhyWorld.IsOk() && mPhyWorld.QueryGround(front, mPosition + ahead + up, 100.0f, 0) &&
        mPhyWorld.QueryGround(back, mPosition - ahead + up, 100.0f, 0)) {
        const float pitch = Atan2AsFloat(double(front.point.z) - double(back.point.z), 2.0, 0.5);
        rotation = rotation * Pitch2Quat(pitch);
    }
    body.SetPQ(GPosQuat<float>(pose.mPos, rotation));
}

// Tilts the body by its lag behind a damped follower point. From rest, a lag of 1 with k 0.1 moves
// the follower by 0.1; if the body then stands still, the next step is 0.75 * 0.1 + 0.9 * 0.1 =
// 0.165.
void CVehicle::UpdateSuspension() {
    // At most one reset pass: a reset leaves the lag at zero.
    for (int pass = 0; pass < 2; ++pass) {
        gfxScnFrame body = GetBodyFrame();
        const gfxScnFrame top = GetTopFrame();
        if (body.IsEmpty()) {
            return;
        }
        const GVec3<float> p = body.GetPos();
        const GQuat q = top.IsEmpty() ? GQuat(0.0f, 0.0f, 0.0f, 1.0f) : top.GetRot();
        if (mSuspensionResetPending) {
            mSuspensionVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
            mSuspensionFollower = p;
            mHighSpeedTicks = 0;
            mSuspensionResetPending = false;
        }
        const GVec3<float> lag = p - mSuspensionFollower;
        const float d = Length(lag);
        // A jump of more than 10, or a non-finite position, restarts the follower at the body
        // instead of producing a huge tilt. If the position itself is not finite, the second pass
        // ends here too and the reset stays pending for the next call.
        if (d > 10.0f || !std::isfinite(d)) {
            mSuspensionResetPending = true;
            continue;
        }
        float k = 0.1f;
        if (mCurrentSpeed >= 0.9f * mMaxSpeed * mBackwards) {
            ++mHighSpeedTicks;
            // Sustained speed stiffens the spring, reaching 1 after 180 ticks, so the follower
            // does not trail ever further behind.
            k = std::min(1.0f, std::max(0.1f, 0.1f + 0.005f * float(mHighSpeedTicks)));
        } else {
            mHighSpeedTicks = 0;
        }
        mSuspensionVelocity = mSuspensionVelocity * 0.75f + lag * k;
        mSuspensionFollower = mSuspensionFollower + mSuspensionVelocity;
        if (d > 0.05f) {
            // The conjugate inverts a unit quaternion and brings the lag into the vehicle's own
            // axes. The rotation comes from the top frame, not from the body whose local rotation
            // is set below.
            const GQuat inverse(-q.x, -q.y, -q.z, q.w);
            const GVec3<float> local = inverse.Rotate(lag);
            const float pitch = -0.1f * mSuspension * local.y;
            const float roll = -0.5f * mSuspension * local.x;
            body.SetLocalRot(Pitch2Quat(pitch) * Roll2Quat(roll));
        }
        return;
    }
}

// Recoil works by displacing the follower, which the next UpdateSuspension sees as lag and turns
// into a rocking motion. It is skipped while a reset is pending, since that would overwrite the
// displacement.
void CVehicle::AddShootingFX(const GVec3<float>&) {
    if (mSuspensionResetPending || mActiveWeapon != 0) {
        return;
    }
    const float turret = GetWeaponYaw(true);
    const float e = DiffAngles(mHeadingYaw, turret);
    GVec3<float> push = Yaw2Direction(mHeadingYaw);
    // The push runs along the hull, backwards when the turret points into the front half and
    // forwards otherwise.
    if (e > -kHalfPi && e < kHalfPi) push = push * -1.0f;
    const float gain = mPlayerController != nullptr && mPlayerController->IsRiderAiming() ? mAimingSuspension : 1.0f;
    const float kick = mFirstPerson ? mSuspensionShoot[1] : mSuspensionShoot[0];
    mSuspensionFollower = mSuspensionFollower + push * (gain * kick);
}

}  // namespace GR4
}  // namespace vdl

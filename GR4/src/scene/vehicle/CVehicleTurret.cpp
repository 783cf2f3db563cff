/*
 * Turns the active weapon toward a point or direction and answers where the weapons and cameras
 * are and which way they face. LookAt turns a point into a direction from the weapon, and
 * LookDirection moves the turret toward it by a limited step a call, writing yaw and pitch into
 * the frames of every mesh set. The getters read those frames back, with fallbacks for a vehicle
 * whose meshes lack them. The first direction given sets the hull's heading instead of the turret.
 * The same pitch limits serve the weapon and the camera.
 */
#include <cmath>

#include "entity/CEntityState.h"
#include "scene/CVehicle.h"
#include "scene/IVehicleRider.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

namespace {

// Keeps NaN and infinity out of the stored look-at point and the frames' rotations, where they
// would spread to later results.
bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The argument moved by the shorter way onto the nearer limit; a tie goes to
// the low limit.
float MoveInside(float value, float relative, float low, float high) {
    // Both are signed ways from the argument to a limit. With limits -0.5 and 0.5 and a relative
    // angle of 0.7 they are -1.2 and -0.2, so the value moves by -0.2 onto the high limit.
    const float a = DiffAngles(relative, low);
    const float z = DiffAngles(relative, high);
    return std::fabs(a) > std::fabs(z) ? value + z : value + a;
}

}  // namespace

gfxScnFrame CVehicle::ActiveTurretFrame() const {
    return GetCurrentSet().mFrames[mActiveWeapon == 0 ? eRolePrimaryTurret : eRoleSecondaryTurret];
}

// The secondary weapon has no aim frame of its own: its turret frame takes both yaw and pitch. The
// primary may split them over two frames.
gfxScnFrame CVehicle::ActiveAimFrame() const {
    return GetCurrentSet().mFrames[mActiveWeapon == 0 ? eRolePrimaryAim : eRoleSecondaryTurret];
}

// The yaw that a turret's local yaw is counted from. A turret mounted on the primary one adds that
// turret's own turn: with a heading of 1.0 and the primary turned by 0.5, the base is 1.5.
float CVehicle::GetTurretBaseYaw(ETurretMode mode) const {
    switch (mode) {
        case eTurretVehicle:
            return mHeadingYaw;
        case eTurretPrimaryTurret: {
            const gfxScnFrame primary = GetCurrentSet().mFrames[eRolePrimaryTurret];
            const float local = primary.IsEmpty() ? 0.0f : Quat2Yaw(primary.GetLocalRot());
            return local + (mPrimaryTurretIn == eTurretVehicle ? mHeadingYaw : 0.0f);
        }
        default:
            return mStatic ? mStaticYaw : 0.0f;
    }
}

// Meant to be called repeatedly, as each call covers only part of the way. Calls that set the
// first heading or wait for the view's alignment return before the turret moves.
void CVehicle::LookDirection(GVec3<float> direction) {
    if (!Finite(direction)) {
        return;
    }
    if (mFirstHeadingPending) {
        // The heading waits for the first position; until then directions are dropped.
        if (mFirstPositionPending) {
            return;
        }
        mHeadingYaw = Direction2Yaw(direction);
        mHeadingDirection = direction;
        mFirstHeadingPending = false;
        return;
    }
    const gfxScnFrame turret = ActiveTurretFrame();
    const gfxScnFrame aim = ActiveAimFrame();
    if (turret.IsEmpty()) {
        return;
    }
    const ETurretMode mode = mActiveWeapon == 0 ? mPrimaryTurretIn : mSecondaryTurretIn;
    const float local = Quat2Yaw(turret.GetLocalRot());
    const float world = Quat2Yaw(turret.GetRot());
    float base = GetTurretBaseYaw(mode);
    // With a player the first two calls only count. The third turns the player's view along the
    // body, and normal aiming starts with the call after it.
    if (mViewAlignmentPending && mPlayerController != nullptr) {
        ++mViewAlignmentCounter;
        if (mViewAlignmentCounter <= 2) {
            return;
        }
        // Without a body node the hull's heading stands for it.
        const gfxScnFrame body = GetBodyFrame();
        const GVec3<float> along = body.IsEmpty() ? mHeadingDirection : Quat2Direction(body.GetRot());
        mPlayerController->RiderLookAt(mPosition + along * 100.0f, false, 30, 1.0f, 1.0f);
        mViewAlignmentPending = false;
        return;
    }
    if (mFollowsAnimation && mPlayerController == nullptr) {
        // This is the world yaw less the local yaw, so the current yaw below comes out as the
        // frame's real one, whatever turn the animation gave its parents.
        base = DiffAngles(local, world);
    }
    const float current = ClampAngle(base + local);
    const float target = Direction2Yaw(direction);
    // Halving the gap makes the turret slow down as it closes in. At a turning speed of 0.05, a
    // gap of 0.3 is cut to a step of 0.05 and counts as off target; a gap of 0.06 gives a step of
    // 0.03 and counts as on target.
    const float error = 0.5f * DiffAngles(current, target);
    float step = error;
    bool onTarget = true;
    if (error > mWeaponTurningSpeed) {
        step = mWeaponTurningSpeed;
        onTarget = false;
    } else if (error < -mWeaponTurningSpeed) {
        step = -mWeaponTurningSpeed;
        onTarget = false;
    }
    const float length = Length(direction);
    float pitch = length > 0.0f ? Direction2Pitch(direction * (1.0f / length)) : 0.0f;
    // mMinPitch is stored with its sign turned: 0.2 allows pitches down to -0.2.
    pitch = std::min(mMaxPitch, std::max(-mMinPitch, pitch));
    float yaw = (current - base) + step;
    mTurretOnTarget = onTarget;
    mTurretAtLimit = false;
    // The yaw limits bind riders other than the player, and a maximum of exactly -1 switches them
    // off.
    if (mEntityState != nullptr && mEntityState->GetEntityType() != eEntityPlayer && mPrimaryTurretMaxAngle != -1.0f) {
        if (yaw > mPrimaryTurretMaxAngle) {
            yaw = yaw < mPrimaryTurretMinAngle ? mPrimaryTurretMinAngle : mPrimaryTurretMaxAngle;
            mTurretAtLimit = true;
        } else if (yaw < mPrimaryTurretMinAngle) {
            yaw = mPrimaryTurretMinAngle;
            mTurretAtLimit = true;
        }
    }
    const GQuat qy = Yaw2Quat(ClampAngle(yaw));
    const GQuat qp = Pitch2Quat(pitch);
    const ERole turretRole = mActiveWeapon == 0 ? eRolePrimaryTurret : eRoleSecondaryTurret;
    // One frame must take both rotations in a single product, since a second SetLocalRot would
    // replace the first.
    const bool sameFrame = turret.Get() == aim.Get();
    for (TMeshSet& set : mSets) {
        gfxScnFrame& t = set.mFrames[turretRole];
        if (sameFrame) {
            if (!t.IsEmpty()) t.SetLocalRot(qy * qp);
            continue;
        }
        if (!t.IsEmpty()) t.SetLocalRot(qy);
        gfxScnFrame& w = set.mFrames[eRolePrimaryAim];
        // Where a set has both roles on one frame, the pitch is left out, as it would wipe the yaw
        // just written.
        if (!w.IsEmpty() && w.Get() != t.Get()) w.SetLocalRot(qp);
    }
}

void CVehicle::LookAt(const GVec3<float>& point) {
    if (!Finite(point)) {
        return;
    }
    // Stored before any frame is looked for, so GetActiveWeaponDirection can use the point while
    // no meshes are bound.
    mLookAt = point;
    mLookAtSet = true;
    GVec3<float> origin = mPosition;
    const gfxScnFrame aim = ActiveAimFrame();
    const gfxScnFrame turret = ActiveTurretFrame();
    if (!aim.IsEmpty()) {
        origin = aim.GetPos();
    } else if (!turret.IsEmpty()) {
        origin = turret.GetPos();
    }
    LookDirection(point - origin);
}

float CVehicle::ConstraintCameraYaw(float yaw) const {
    if (mPrimaryTurretMaxAngle == -1.0f || mActiveWeapon == 1) {
        return yaw;
    }
    const float relative = ClampAngle(yaw - GetTurretBaseYaw(mPrimaryTurretIn));
    if (relative > mPrimaryTurretMaxAngle || relative < mPrimaryTurretMinAngle) {
        // The shift is applied to the yaw as given, so whole turns in it survive: with a base of 0
        // and limits of 0.5 either way, 6.98 is 0.7 past a full turn and comes back as about 6.78.
        return MoveInside(yaw, relative, mPrimaryTurretMinAngle, mPrimaryTurretMaxAngle);
    }
    return yaw;
}

float CVehicle::ConstraintCameraPitch(float pitch) const {
    if (!mCameraInUse) {
        return pitch;
    }
    const float relative = ClampAngle(pitch);
    if (relative < -mMinPitch || relative > mMaxPitch) {
        return MoveInside(pitch, relative, -mMinPitch, mMaxPitch);
    }
    return pitch;
}

gfxScnFrame CVehicle::GetCameraFrame(int32_t meshType) const {
    if (meshType == eMeshVehicleFirstPerson) {
        // The top frame tells whether the first-person set is there at all; if it is, its camera
        // is returned even when empty.
        return mSets[eSetFirstPerson].mFrames[eRoleTop].IsEmpty() ? mSets[eSetNormal].mFrames[eRoleCamera]
                                                                  : mSets[eSetFirstPerson].mFrames[eRoleCamera];
    }
    // With no camera in either outside set, the first-person one serves them and any other mesh
    // type too.
    if (mAlwaysUseCamera && mSets[eSetNormal].mFrames[eRoleCamera].IsEmpty() &&
        mSets[eSetLow].mFrames[eRoleCamera].IsEmpty()) {
        return mSets[eSetFirstPerson].mFrames[eRoleCamera];
    }
    if (meshType == eMeshVehicle) return mSets[eSetNormal].mFrames[eRoleCamera];
    if (meshType == eMeshVehicleLow) return mSets[eSetLow].mFrames[eRoleCamera];
    return gfxScnFrame();
}

void CVehicle::GetActiveWeaponPos(GVec3<float>* out) const {
    const gfxScnFrame turret = ActiveTurretFrame();
    // Without a turret the output is left untouched, which the overload below relies on to keep
    // its default 1.5 above the pose.
    if (out != nullptr && !turret.IsEmpty()) {
        *out = turret.GetPos();
    }
}

GVec3<float> CVehicle::GetActiveWeaponPos() const {
    GVec3<float> position = GetPose().mPos + GVec3<float>(0.0f, 0.0f, 1.5f);
    GetActiveWeaponPos(&position);
    return position;
}

float CVehicle::GetActiveWeaponYaw() const {
    const gfxScnFrame turret = ActiveTurretFrame();
    return turret.IsEmpty() ? 0.0f : Quat2Yaw(turret.GetRot());
}

// Falls back in order: the aim frame, the hull's heading once it is set, the looked-at point, the
// owner's facing.
GVec3<float> CVehicle::GetActiveWeaponDirection() const {
    const gfxScnFrame aim = ActiveAimFrame();
    if (!aim.IsEmpty()) {
        return Quat2Direction(aim.GetRot());
    }
    if (!mFirstHeadingPending) {
        return mHeadingDirection;
    }
    // Not bound to meshes yet: the owner's facing, or toward the looked-at point.
    const GVec3<float> ahead = GetPose().mQuat.Rotate(GVec3<float>(0.0f, -1.0f, 0.0f));
    if (!mLookAtSet) {
        return ahead;
    }
    const GVec3<float> way = mLookAt - GetActiveWeaponPos();
    const float length = Length(way);
    // A point at the weapon itself, or one so far off that the length overflows, has no usable
    // direction.
    return length > 1e-6f && std::isfinite(length) ? way * (1.0f / length) : ahead;
}

// Unlike GetActiveWeaponYaw, the caller picks the weapon. A result of 0 can also mean that the
// turret frame is missing.
float CVehicle::GetWeaponYaw(bool primary) const {
    const gfxScnFrame turret = GetCurrentSet().mFrames[primary ? eRolePrimaryTurret : eRoleSecondaryTurret];
    return turret.IsEmpty() ? 0.0f : Quat2Yaw(turret.GetRot());
}

}  // namespace GR4
}  // namespace vdl

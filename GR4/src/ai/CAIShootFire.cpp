// The shoot state's engagement: aiming, sniping with the laser sight, firing
// volleys, strafing along low cover, the hand grenade after repeated misses
// and reloading.
#include <algorithm>
#include <cmath>

#include "ai/CAIShootState.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "entity/TraceRay.h"
#include "scene/CWorldServices.h"
#include "scene/CWeapon.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

namespace {

// The sides for which InitAim notes a return point. The set must stay equal to the one of the same
// name in CAIShootState.cpp, which decides when the entity is teleported back to that point.
constexpr uint16_t kOutwardSides = 8 | 16 | 32 | 64 | 128 | 256;
// Most steps a strafe takes along one side.
constexpr uint32_t kMaxStrafeSteps = 64;
// Ticks a reload waits for the magazine before it is forced.
constexpr uint32_t kMaxReloadTicks = 240;

bool HasMark(const CEntityAwareness& awareness, const char* mark) {
    return awareness.GetCurrentAnimationHasMark(TEntityName(mark));
}

// The target's aim point: its position and aim offset, lowered by its crouch.
GVec3<float> AimPoint(const CEntity& target) {
    const CEntityState& state = target.GetState();
    GVec3<float> point = state.GetPhyPosQuat().mPos + state.GetAimOffset();
    // The minimum keeps the point from sinking below the floor distance: a crouch of 0.75 asks for
    // 1.125, but with 1.0 from GetPhy2Floor the point drops by 1.0 only.
    point.z -= std::min(state.GetPhy2Floor(), 1.5f * state.GetCrouch());
    return point;
}

}  // namespace

GVec3<float> CAIShootState::GetTargetPosition(const CEntityAwareness&, const CEntity& target, const CWeapon* weapon) {
    if (!target) {
        return GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    GVec3<float> point = AimPoint(target);
    if (weapon != nullptr && weapon->mClass == eWeaponClassGrenade) {
        // A grenade is aimed lower still, by the target's floor distance, towards the ground it
        // stands on.
        point.z -= target.GetState().GetPhy2Floor();
    }
    return point;
}

// Decides in order of priority. A target nearer than mAltWeaponMinDist rules the change out, even
// when the alternative weapon is set to be used always; the default of 0 never does. Then come the
// "always" and "first shot" settings, and last the missed shots. That last rule is off when
// mRemainingMisses is 0, while crouching and while the second weapon is already out.
bool CAIShootState::HasToChangeWeapon(const CEntityAwareness& awareness) const {
    const CEntity target = awareness.GetTarget();
    if (target) {
        const GVec3<float> d = target.GetState().GetPhyPosQuat().mPos - awareness.GetState().GetPhyPosQuat().mPos;
        if (Dot(d, d) < mAltWeaponMinDist * mAltWeaponMinDist) {
            return false;
        }
    }
    if (mUseAltWeaponAlways || (mFirstShot && mUseAltWeaponFirst)) {
        return true;
    }
    if (mRemainingMisses == 0 || (mAnimModes & (eAnimModeCrouch | eAnimModeWeapon2)) != 0) {
        return false;
    }
    return mTargeting != nullptr && mTargeting->GetMissedShots() >= mRemainingMisses;
}

void CAIShootState::InitAim(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mCurShootPos != mReturnShootPos && HasToMove(awareness) && (mAnimModes & kOutwardSides) != 0) {
        mReturnPoint = awareness.GetState().GetPhyPosQuat().mPos;
        mReturnShootPos = mCurShootPos;
    }
    if (mTargeting == nullptr || mTargeting->GetCandidateName().IsEmpty()) {
        Finish();
        return;
    }
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    // Five ticks of patience for the "aim" mark to appear. Once it does, mPhaseJustEntered makes
    // the update functions replace them with the drawn aim time.
    mTimer = 5;
    mPhaseJustEntered = true;
    if (weapon != nullptr && weapon->mClass == eWeaponClassSniper) {
        mPhase = ePhaseSniping;
        // mAimTicks has two uses: here it counts down the ticks the laser must rest on the target,
        // in the plain aim phase it counts up the ticks the target was seen. The lower bound of 0
        // keeps a negative draw from wrapping to a huge unsigned number.
        mAimTicks = uint32_t(std::max(0, mSnipingTime.GetRandValue(Random())));
    } else {
        mPhase = ePhaseAim;
        mAimTicks = 0;
    }
    SetAnimation(intention, "aim");
}

// Waits until the target has been in sight long enough, then starts the volley. The timer runs
// down while the target is not seen or while neither the "aim" nor the "cover_to_aim" mark is set,
// so seeing the target or still rising from cover does not use it up.
void CAIShootState::UpdateAim(CEntityAwareness& awareness, CEntityIntention& intention) {
    // A timer drawn from malformed data may start below 0: it ends the aim too.
    if (mTimer <= 0) {
        PrepareToFinish(awareness, intention);
        return;
    }
    if (HasMark(awareness, "aim")) {
        if (mPhaseJustEntered) {
            mPhaseJustEntered = false;
            mTimer = mAimTime.GetRandValue(Random());
        }
        if (mTargeting != nullptr && mTargeting->GetState() == CTargetingSystem::eSeen) {
            ++mAimTicks;
            // Normally the 16th tick with the target in sight opens fire; these ticks need not be
            // consecutive. A target change that has just cut the previous run short skips this
            // wait.
            if (mTargetSwitched || mAimTicks > 15) {
                mTargetSwitched = false;
                if (HasToChangeWeapon(awareness)) {
                    mAnimTag = TEntityName("shoot");
                    // Set before PrepareToShoot, which reads the mode to rule out strafing with
                    // the second weapon.
                    SetAnimationMode(eAnimModeWeapon2, true, intention);
                    if (mMissesToChange.mBase != -1) {
                        // At least 1, since 0 would switch off the change of weapon after misses.
                        mRemainingMisses = uint32_t(std::max(1, mMissesToChange.GetRandValue(Random())));
                    }
                    awareness.GetState().SelectWeapon(eWeaponHandGrenade);
                }
                PrepareToShoot(awareness, intention);
            }
        } else {
            --mTimer;
        }
    } else if (!HasMark(awareness, "cover_to_aim")) {
        --mTimer;
    }
    const CEntity target = awareness.GetTarget();
    if (target) {
        AddActionLookAt(target.GetState().GetPhyPosQuat().mPos, awareness, intention);
    } else {
        intention.Done(eActionLookAt);
    }
}

// Chooses between strafing and standing fire. InitStrafe comes last in the condition because it
// sets the phase and posts a move as soon as it succeeds, so nothing after it may still refuse. It
// also sets its own volley length, which is why one is drawn here for the standing case only.
void CAIShootState::PrepareToShoot(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    const bool strafe = weapon != nullptr && weapon->mAllowsStrafing && mCoverType == COVER_LOW &&
                        mCoverArea != nullptr && (mAnimModes & (eAnimModeWeapon2 | eAnimModeCrouch)) == 0 &&
                        RandomProbability(Random()) <= 0.5f && InitStrafe(awareness, intention);
    if (!strafe) {
        mPhase = ePhaseShoot;
        TShootMode& mode = ActiveMode();
        mode.mRemaining = mode.mRange.GetRandValue(Random());
    }
    if (mTargeting != nullptr) {
        mTargeting->PreShoot(mAimModule, awareness);
    }
}

// Counts how many steps of kStrafeStep fit along the side before the point leaves the cover's box,
// and puts the last fitting point in out. If the step were 0.5 with 1.8 left to the edge, it would
// return 3 and a point 1.5 away. With a result of 0, out keeps the caller's value.
uint32_t CAIShootState::CalculateAvailableStrafeSteps(const TArea& area, const GVec3<float>& side,
                                                      const GVec3<float>& start, GVec3<float>& out) {
    // Only the horizontal part of the side counts: the steps run at the
    // cover's centre height. Without one no step leaves the start.
    const GVec3<float> flat(side.x, side.y, 0.0f);
    const float length = Length(flat);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(length > 1e-6f) || !std::isfinite(length)) {
        return 0;
    }
    const GVec3<float> step = flat * (kStrafeStep / length);
    uint32_t steps = 0;
    for (uint32_t n = 1; n <= kMaxStrafeSteps; ++n) {
        // Each candidate is measured from the start rather than from the one before, so rounding
        // errors do not add up.
        GVec3<float> candidate = start + step * float(n);
        candidate.z = area.pose.mPos.z;
        // Turned into the cover's own axes, where the box test is a plain comparison for a cover
        // at any angle. Height is not tested.
        const GVec3<float> local = area.pose.mQuat.Conjugate().Rotate(candidate - area.pose.mPos);
        if (!(std::fabs(local.x) <= area.halfExtents.x && std::fabs(local.y) <= area.halfExtents.y)) {
            break;
        }
        out = candidate;
        steps = n;
    }
    return steps;
}

bool CAIShootState::InitStrafe(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mCoverArea == nullptr) {
        return false;
    }
    const CEntityState& state = awareness.GetState();
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    const GVec3<float> way = state.GetLookAt(false) - position;
    // Looking exactly at its own position leaves no direction to normalize, so the entity's
    // forward direction stands in.
    const GVec3<float> d = Dot(way, way) > 0.0f ? Normalize(way) : state.GetForward();
    GVec3<float> leftPoint = position;
    GVec3<float> rightPoint = position;
    // A quarter turn of the viewing direction: looking along (0, 1), the left side is (-1, 0) and
    // the right side below is (1, 0).
    const uint32_t left =
        CalculateAvailableStrafeSteps(*mCoverArea, GVec3<float>(-d.y, d.x, d.z), position, leftPoint);
    const uint32_t right =
        CalculateAvailableStrafeSteps(*mCoverArea, GVec3<float>(d.y, -d.x, d.z), position, rightPoint);
    if (left == 0 && right == 0) {
        return false;
    }
    mPhase = ePhaseStrafe;
    PostFloat(intention, eActionSetSpeed, 0.36f / 30.0f);
    // With room on both sides the choice is even; with room on one side, that side is taken.
    const bool goRight = (left != 0 && right != 0 && RandomProbability(Random()) > 0.5f) || (left == 0 && right != 0);
    mStrafePoint = goRight ? rightPoint : leftPoint;
    // The countdown is drawn for one up to all of the available steps, while the move heads for
    // the last of them. A strafe may thus end before it reaches mStrafePoint.
    mMode.mRemaining = kStrafeTicksPerStep * int32_t(RandomUnsigned(Random(), 1, goRight ? right : left));
    mAnimTag = TEntityName(goRight ? "strafe_right" : "strafe_left");
    AddActionMoveTo(mStrafePoint, awareness, intention);
    SetAnimation(intention, mAnimTag);
    return true;
}

// Runs one update of a volley, standing or strafing. mRemaining counts updates in burst mode and
// bullets in single-shot mode. The volley ends when it reaches 0 and, for single shots, the
// "shoot" mark is gone too. An empty magazine leads to the reloading phase or, without auto
// reload, to the finish.
void CAIShootState::UpdateShoot(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CEntity target = awareness.GetTarget();
    if (!target) {
        PrepareToFinish(awareness, intention);
        return;
    }
    AddActionLookAt(target.GetState().GetPhyPosQuat().mPos, awareness, intention);
    if (mTargeting != nullptr) {
        mTargeting->SetShootResult(awareness.GetLastShotResult(), mCoverArea);
    }
    TShootMode& mode = ActiveMode();
    CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    const bool shootMarked = !mode.IsBurst() && HasMark(awareness, "shoot");
    bool counted = true;
    if (mode.mRemaining > 0) {
        // A strafing entity that has stopped moving goes back to the standing animation of its
        // mode while it keeps firing.
        if (mPhase == ePhaseStrafe && awareness.GetState().GetMovedDistance() == 0.0f) {
            mAnimTag = mode.mName;
        }
        counted = weapon != nullptr;
    }
    if (mode.mRemaining > 0 && weapon != nullptr) {
        if (!mode.IsBurst() && awareness.GetLastShotResult() != 0) {
            // The weapons table keeps "bullets_per_shoot" within 32 signed bits.
            mode.mRemaining -= int32_t(weapon->mBulletsPerShoot);
        }
        if (weapon->mLoadedBullets > 0) {
            // A burst is paid for per update with bullets loaded, not per hit: a draw of 45 fires
            // on 45 updates, and the one that reaches 0 still posts its shot before the volley
            // ends below.
            if (mode.IsBurst()) {
                --mode.mRemaining;
            }
            GVec3<float> point = GetTargetPosition(awareness, target, weapon);
            // The targeting system gets the point first, so whatever it makes of it is what the
            // aim action receives.
            if (mTargeting != nullptr) {
                mTargeting->UpdateTargetPosition(mAimModule, awareness, point);
            }
            PostPoint(intention, eActionAimAt, point);
            SetAnimation(intention, mAnimTag);
            if (mFirstShot && (mAnimModes & eAnimModeWeapon2) != 0) {
                CallOut(eCommLaunchingGrenade, awareness);
            }
            mFirstShot = false;
        } else if (mAutoReload) {
            if (weapon->mSpareBullets == 0) {
                weapon->mSpareBullets = weapon->mCartridgeCapacity;
            }
            // Must come before the phase changes, because the phase is what tells that a strafe is
            // still under way.
            if (mPhase == ePhaseStrafe) {
                intention.Done(eActionMoveTo);
                mAnimTag = mMode.mName;
            }
            mPhase = ePhaseReloading;
            mReloadTicks = 0;
            if ((mAnimModes & eAnimModeWeapon2) == 0) {
                CallOut(eCommReloading, awareness);
            }
            SetAnimation(intention, "reload");
            ++mReloadTicks;
        } else if (!shootMarked) {
            PrepareToFinish(awareness, intention);
            return;
        }
    }
    if (counted && mode.mRemaining <= 0 && !shootMarked) {
        if (mPhase != ePhaseShoot) {
            intention.Done(eActionMoveTo);
        }
        PrepareToFinish(awareness, intention);
    }
    if (mTargeting != nullptr) {
        mTargeting->PostShoot(mAimModule, awareness);
    }
}

// Chases the target with a laser point and fires once the beam has rested on it for mAimTicks
// updates. mTimer limits the whole attempt. The point lives on between updates, and its beam
// effect is created on demand and removed when firing starts or in OnFinish.
void CAIShootState::UpdateSniping(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CEntity target = awareness.GetTarget();
    if (mTimer <= 0 || !target) {
        PrepareToFinish(awareness, intention);
        return;
    }
    if (!HasMark(awareness, "aim")) {
        --mTimer;
        intention.Done(eActionLookAt);
        return;
    }
    const GVec3<float> targetPosition = target.GetState().GetPhyPosQuat().mPos;
    if (mPhaseJustEntered) {
        mPhaseJustEntered = false;
        mTimer = mAimTime.GetRandValue(Random());
        const GVec3<float> off = mLaserPoint - targetPosition;
        // A point left over from earlier is kept if it lies within 10 units of the target.
        // Otherwise it starts again at rest, up to 1 unit to the side of the aim point.
        if (Dot(off, off) > 100.0f) {
            const float x = RandomReal(Random(), -1.0f, 1.0f);
            const float y = RandomReal(Random(), -1.0f, 1.0f);
            const float z = RandomReal(Random(), -0.15f, 0.1f);
            mLaserPoint = AimPoint(target) + GVec3<float>(x, y, z);
            mLaserVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
            mLaserStep = GVec3<float>(0.0f, 0.0f, 0.0f);
        }
    }
    const IEntityLevel* level = Level(awareness);
    CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
    if (mTimer-- == 1) {
        PrepareToFinish(awareness, intention);
    } else {
        const GVec3<float> origin = awareness.GetState().GetShootOrigin();
        TTraceRayParameters ray;
        ray.origin = origin;
        ray.ray = mLaserPoint - origin;
        ray.ignoredEntity = awareness.GetState().GetEntity();
        TTraceRayResults hit;
        const bool traced = level != nullptr && level->GetRays().TraceEntityRay(ray, hit) && hit.hit;
        const GVec3<float> end = traced ? hit.point : mLaserPoint;
        // Only updates in which the ray really reaches the target count, so anything standing in
        // between delays the shot.
        if (traced && hit.entity == target && mAimTicks > 0) {
            --mAimTicks;
        }
        if (mAimTicks != 0) {
            const GVec3<float> back = end - origin;
            const float length = Length(back);
            // The drawn beam stops 1 unit short of the end: at a length of 5 it is 4 long, and at
            // 1 or less it shrinks to the origin.
            const GVec3<float> drawn = length > 1.0f ? end - back * (1.0f / length) : origin;
            if (fx != nullptr) {
                if (mLaserEffect == -1) {
                    const uint32_t id = fx->AddLocalEffect(origin, TEntityName("sniper_trace"));
                    // An id of 0 is stored as -1, so the next update tries to create the effect
                    // again.
                    mLaserEffect = id != 0 ? int32_t(id) : -1;
                }
                if (mLaserEffect != -1) {
                    fx->SetEffectPosition(uint32_t(mLaserEffect), origin);
                    fx->SetEffectDestination(uint32_t(mLaserEffect), drawn);
                }
            }
            GVec3<float> aim = AimPoint(target);
            aim.z += RandomReal(Random(), 0.0f, 0.2f);
            const GVec3<float> toward = aim - mLaserPoint;
            const float distance = Length(toward);
            mLaserStep = distance > 0.0f ? toward * (mSnipingParams.mAcceleration / distance)
                                         : GVec3<float>(0.0f, 0.0f, 0.0f);
            // The point is pulled towards the target and slowed each update, so it lags and
            // overshoots. With an acceleration of 0.025 and a friction of 0.9, a steady pull
            // levels off at a speed of 0.225; the cap below matters only for stronger settings.
            mLaserVelocity = (mLaserVelocity + mLaserStep) * mSnipingParams.mFriction;
            const float speed = Length(mLaserVelocity);
            if (speed > mSnipingParams.mMaxSpeed) {
                mLaserVelocity = mLaserVelocity * (mSnipingParams.mMaxSpeed / speed);
            }
            mLaserPoint += mLaserVelocity;
        } else {
            PrepareToShoot(awareness, intention);
            if (mLaserEffect != -1 && fx != nullptr) {
                fx->RemoveEffect(uint32_t(mLaserEffect));
            }
            mLaserEffect = -1;
        }
    }
    AddActionLookAt(targetPosition, awareness, intention);
}

// Waits for the magazine, repeating the animation request while it is empty, then for the "reload"
// mark to go. From this phase PrepareToFinish ends the state directly, without the walk back into
// cover.
void CAIShootState::UpdateReloading(CEntityAwareness& awareness, CEntityIntention& intention) {
    ++mReloadTicks;
    const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
    if (weapon == nullptr) {
        PrepareToFinish(awareness, intention);
        return;
    }
    if (weapon->mLoadedBullets > 0) {
        if (!HasMark(awareness, "reload")) {
            PrepareToFinish(awareness, intention);
        }
        return;
    }
    SetAnimation(intention, "reload");
    if (mReloadTicks > kMaxReloadTicks) {
        intention.AddAction(eActionReload);
        PrepareToFinish(awareness, intention);
    }
}

}  // namespace GR4
}  // namespace vdl

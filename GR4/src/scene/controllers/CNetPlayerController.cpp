/*
 * Replays a remote player on the local copy of its entity. The On... methods only store what
 * arrived in pending fields, and UpdateIntention turns those into actions and clears them, so
 * several records between two updates collapse into the latest, except life values, which are
 * queued. ConfigureNetwork wipes the pending fields and has to run before records are fed in.
 * Poses become a walk or a teleport, with extrapolation or a late correction when no new pose
 * comes. Once life is gone, a corpse controller is requested.
 */
#include "scene/controllers/CNetPlayerController.h"

#include <cmath>
#include <cstring>

#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "entity/EntityIds.h"
#include "entity/IAnimator.h"
#include "entity/IEntityPuppeteer.h"
#include "core/MpLog.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "VdlExt/game/GameGlobals.h"
#include "com/comGameTypes.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// The rotation about z by az, then about y by ay, then about x by ax.
GQuat QuatFromEuler(const GVec3<float>& angles) {
    // Quaternions are built from half angles. For (0, 0, pi/2) only cz and sz matter, both about
    // 0.707, which gives (0, 0, 0.707, 0.707), a quarter turn about z.
    const float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    const float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    const float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    return GQuat(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                 cx * cy * cz + sx * sy * sz);
}

GVec3<float> Vec(const float* v) { return GVec3<float>(v[0], v[1], v[2]); }

}  // namespace

CNetPlayerController::CNetPlayerController() : mPlayerId(comPlayerIdInvalid), mTargetOrientation(GQuat::Identity()) {}

CNetPlayerController::~CNetPlayerController() = default;

void CNetPlayerController::InitPosition(const GPosQuat<float>& pose) {
    // Seeding the last position lets the first OnMove measure its velocity from the starting place
    // instead of the origin. The start also counts as a target, so the settle check in
    // UpdateIntention works before any record has come.
    mLastPosition = pose.mPos;
    Euler_From_Quat(pose.mQuat, mLastAngles);
    mTargetPosition = pose.mPos;
    mHasTarget = true;
    mSettleTicks = 0;
}

void CNetPlayerController::ResetPending() {
    mTeleport = mNewPose = false;
    mReloadCount = 0;
    mCrouchChanged = mAimChanged = mAim = false;
    mWeapon2ModeChanged = mWeapon2Mode = false;
    mLaunchGrenade = mExtrapolate = false;
    mShot = mSwapWeapon = mCreateProjectile = false;
    mLives.clear();
    // The id goes back to unset here, so it must be assigned after ConfigureNetwork; until then
    // OnCreateProjectile compares owners against 255.
    mGamePlayerId = kGamePlayerIdUnset;
}

void CNetPlayerController::ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session) {
    ResetPending();
    mSession = session;
    mPlayerId = playerId;
}

const char* CNetPlayerController::PlayerName() const {
    if (!mSession.IsOk()) return "?";
    for (const comPlayerInfo& player : static_cast<const comGameSession&>(mSession).Players()) {
        if (player.mPlayerId == mPlayerId) return player.mName;
    }
    return "?";
}

void CNetPlayerController::UpdateFromFlags(uint8_t flags) {
    // Bits only switch states on; a clear bit leaves the state as it was. Flags 5 (1 + 4) request
    // crouch and "mode_weapon2" and do not touch aiming.
    if (flags & 1u) mCrouchChanged = mCrouch = true;
    if (flags & 2u) mAimChanged = mAim = true;
    if (flags & 4u) mWeapon2ModeChanged = mWeapon2Mode = true;
}

void CNetPlayerController::OnTeleport(const GPosQuat<float>& pose) {
    // mTeleport blocks OnMove until UpdateIntention has carried the teleport out, so a move
    // arriving in the same interval cannot overwrite the target.
    mTeleport = mNewPose = true;
    mTargetPosition = pose.mPos;
    mTargetOrientation = pose.mQuat;
}

void CNetPlayerController::OnMove(const TMoveInfo& move) {
    // A pending teleport goes first.
    if (mTeleport) return;
    const uint8_t flags = move.mask;
    const uint8_t ticks = move.ticks;
    // Bit 1 says whether the mask carries an extrapolation setting and bit 0 holds its value: 3
    // turns it on, 2 turns it off, and 0 or 1 keep the current one.
    const bool extrapolate = (flags & 2u) ? (flags & 1u) != 0 : mExtrapolate;
    const GVec3<float> position = Vec(move.values);
    const GVec3<float> angles = Vec(move.values + 3);
    mNewPose = true;
    mTargetPosition = position;
    mTargetOrientation = QuatFromEuler(angles);
    mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
    if (extrapolate) {
        const GVec3<float> d = position - mLastPosition;
        // Velocity is distance per tick: 0.6 covered in 3 ticks gives 0.2, which UpdateIntention
        // adds once per update. The test on `ticks` keeps a zero count from dividing.
        if (d.x * d.x + d.y * d.y + d.z * d.z > 0.0f && ticks >= 1) mVelocity = d / float(ticks);
    }
    mExtrapolate = extrapolate;
    mLastPosition = position;
    mLastAngles = angles;
}

void CNetPlayerController::OnShot(const GVec3<float>& target) {
    mShot = true;
    mShotTarget = target;
}

// Lives are queued, not overwritten, so a death followed by a higher value in the same interval is
// still seen as a death.
void CNetPlayerController::OnLife(float life) { mLives.push_back(life); }

void CNetPlayerController::OnSwapWeapon(uint32_t slot) {
    mSwapWeapon = true;
    mSwapSlot = slot;
}

void CNetPlayerController::OnReload(uint32_t count) { mReloadCount = count; }

void CNetPlayerController::OnCrouch(bool crouched) {
    mCrouchChanged = true;
    mCrouch = crouched;
}

void CNetPlayerController::OnAimMode(bool on) {
    mAimChanged = true;
    mAim = on;
}

void CNetPlayerController::OnLaunchGrenade() { mLaunchGrenade = true; }

void CNetPlayerController::OnCreateProjectile(const TProjectileInfo& projectile) {
    // Only the owner makes its projectiles.
    if (GamePlayerIdOf(projectile.projectile) != mGamePlayerId) return;
    mCreateProjectile = true;
    mProjectile = projectile;
}

void CNetPlayerController::HandleSwapWeapon(uint32_t slot, CEntityIntention& intention, CEntityAwareness& awareness) {
    // Checked while still unsigned, so a huge slot number cannot turn negative in the casts below.
    // An out-of-range or empty slot changes nothing.
    if (slot >= uint32_t(eWeaponCount)) return;
    CEntityState& state = awareness.GetState();
    dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(int32_t(slot)));
    if (!weapon) return;
    IEntityPuppeteer* animator = CEntity(state.GetEntity()).GetAnimator();
    const IAnimator* animation = animator != nullptr ? animator->GetAnimatorInterface() : nullptr;
    if (animation != nullptr) {
        weapon->LoadAnimations();
        // A weapon whose table differs from the one in use is swapped through the "tp_swap_weapon"
        // animation, and the function ends there. When the table already matches, or there is no
        // animator, only the weapon mode is set, through the flag that UpdateIntention reads right
        // after this call.
        if (!(animation->GetWeaponTable() == weapon->mAnimationTables[1])) {
            awareness.SetSwapWeaponSlot(int32_t(slot));
            intention.AddAction(eActionPlayAnimation).mPayload = TAnimationTag{TEntityName("tp_swap_weapon"), 0};
            return;
        }
    }
    mWeapon2ModeChanged = true;
    awareness.SetSwapWeaponSlot(int32_t(slot));
    mWeapon2Mode = weapon->mSecondMode;
}

void CNetPlayerController::CreateProjectile(CEntityAwareness& awareness, CEntityIntention& intention) {
    const TProjectileInfo& record = mProjectile;
    CEntityState& state = awareness.GetState();
    CWeapon* weapon = SceneWeapon(state.GetWeaponByTemplateIndex(int32_t(record.weapon)));
    IEntityLevel* level = awareness.GetLevel();
    if (weapon != nullptr && level != nullptr) {
        if (record.launched) intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("shoot"), 0};
        CEntity projectile = SceneLevelOf(level)->CreateProjectile(CEntity(state.GetEntity()), *weapon, record.pose,
                                                                   Vec(record.velocity));
        if (projectile) {
            const uint32_t id = record.projectile;
            // The projectile takes the id from the record, and the controller gets the same id
            // plus the player's, so later lookups by that id agree with the sender's numbering.
            // The type test is what makes the static_cast valid.
            projectile.SetId(id);
            IEntityController* controller = projectile.GetController();
            if (controller != nullptr && controller->GetType() == eControllerNetProjectile) {
                auto* net = static_cast<CNetProjectileController*>(controller);
                net->mProjectileId = id;
                net->mPlayerId = mPlayerId;
            }
        }
    }
    // Cleared even when the weapon or level was not found: the record is dropped, not retried on
    // the next update.
    mCreateProjectile = false;
}

void CNetPlayerController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    if (state.GetAlertness() != eAlertnessAlerted) {
        intention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{eAlertnessAlerted, 0, -1};
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }
    // Pose.
    const GVec3<float> current = state.GetPhyPosQuat().mPos;
    // With no new record the target moves on from where the copy stands now, not from the old
    // target. This also sets mNewPose, so the settle counter stays at zero for as long as
    // extrapolation runs.
    if (!mNewPose && mExtrapolate) {
        mNewPose = true;
        mTargetPosition = current + mVelocity;
    }
    if (mNewPose) {
        mHasTarget = true;
        mSettleTicks = 0;
        const GVec3<float> facing = Quat2Direction(mTargetOrientation);
        if (!mTeleport) {
            const GVec3<float> d = mTargetPosition - current;
            const float deviation = d.x * d.x + d.y * d.y + d.z * d.z;
            // Both sides are squared distances: 1.9 away gives 3.61 and is walked, while 2.0 gives
            // exactly 4.0 and teleports.
            intention.AddAction(deviation < kMaxPosSqDeviation ? eActionMoveTo : eActionTeleport).mPayload =
                mTargetPosition;
            intention.AddAction(eActionLookAt).mPayload = mTargetPosition + facing * 10.0f;
        } else {
            intention.AddAction(eActionTeleport).mPayload = mTargetPosition;
            intention.AddAction(eActionLookAt).mPayload = mTargetPosition + facing;
            // Put there: its owner's next moves are taken again.
            mTeleport = false;
            // The next OnMove measures its velocity from the teleport's end; otherwise the jump
            // itself would count as movement.
            mLastPosition = mTargetPosition;
        }
        mNewPose = false;
    } else if (mHasTarget && !mTeleport && ++mSettleTicks == kSettleTicks) {
        // Settled: the copy goes where its owner stands when the walk there
        // fell short (its owner's records carry half floats, finer than
        // the bound over the level's extent).
        const float dx = mTargetPosition.x - current.x, dy = mTargetPosition.y - current.y;
        // Height is left out, so a purely vertical gap never triggers the correction. An offset of
        // 0.03 gives 0.0009 against 0.0004 and teleports; 0.01 does not.
        if (dx * dx + dy * dy > kConvergence * kConvergence) {
            intention.AddAction(eActionTeleport).mPayload = mTargetPosition;
        }
    }
    // Shooting: the last point only.
    if (mShot) {
        intention.AddAction(eActionAimAt).mPayload = mShotTarget;
        intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("shoot"), 0};
        mShot = false;
    }
    for (float life : mLives) {
        // A dead player is not brought back by a late message.
        if (state.GetLife() > 0.0f) state.SetLife(life);
    }
    mLives.clear();
    // The swap has to come before the mode block, because HandleSwapWeapon may set
    // mWeapon2ModeChanged and the new mode should go out in this update.
    if (mSwapWeapon) {
        MpLog("remote \"%s\" swaps to slot %u", PlayerName(), unsigned(mSwapSlot));
        HandleSwapWeapon(mSwapSlot, intention, awareness);
        mSwapWeapon = false;
    }
    if (mWeapon2ModeChanged) {
        intention.AddAction(eActionSetAnimationMode).mPayload =
            TAnimationMode{TEntityName("mode_weapon2"), mWeapon2Mode, true};
        mWeapon2ModeChanged = false;
    }
    if (mReloadCount != 0) {
        mShot = false;
        MpLog("remote \"%s\" reloads", PlayerName());
        // Zero in mReloadCount means nothing is pending, so the animation number is the count
        // minus one: a count of 3 plays number 2.
        intention.AddAction(eActionPlayAnimation).mPayload = TAnimationTag{TEntityName("tp_reload"), mReloadCount - 1};
        mReloadCount = 0;
    }
    if (mCrouchChanged) {
        MpLog("remote \"%s\" %s", PlayerName(), mCrouch ? "crouches" : "stands");
        intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_crouch"), mCrouch, true};
        mCrouchChanged = false;
    }
    if (mAimChanged) {
        MpLog("remote \"%s\" %s", PlayerName(), mAim ? "aims" : "stops aiming");
        intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName("mode_aim"), mAim, true};
        mAimChanged = false;
    }
    if (mLaunchGrenade) {
        MpLog("remote \"%s\" throws a grenade", PlayerName());
        intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("launch_grenade"), 0};
        mLaunchGrenade = false;
    }
    if (mCreateProjectile) CreateProjectile(awareness, intention);
    // Written as a negation so that a NaN life also counts as dead. Coming last, it lets
    // everything pending in this update go out before the controller changes.
    if (!(state.GetLife() > 0.0f)) {
        auto* corpse = new CNetCorpseController();
        IEntityLevel* level = awareness.GetLevel();
        // With no level, or with the player no longer connected, the corpse starts from
        // kRemovalTicks in place of its default countdown.
        if (level == nullptr || !level->IsPlayerConnected(mPlayerId)) {
            corpse->mTicksLeft = CNetCorpseController::kRemovalTicks;
        }
        intention.RequestController(corpse);
    }
}

}  // namespace GR4
}  // namespace vdl

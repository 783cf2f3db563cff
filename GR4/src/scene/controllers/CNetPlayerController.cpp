#include "scene/controllers/CNetPlayerController.h"

#include <cmath>
#include <cstring>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "GR4/entity/IEntityPuppeteer.h"
#include "GR4/core/MpLog.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "VdlExt/game/GameGlobals.h"
#include "com/comGameTypes.h"
#include "GR4/scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

const char* const kWho = "net player";

// The rotation about z by az, then about y by ay, then about x by ax.
GQuat QuatFromEuler(const GVec3<float>& angles) {
    const float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    const float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    const float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    return GQuat(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                 cx * cy * cz + sx * sy * sz);
}

GVec3<float> Vec(const float* v) { return GVec3<float>(v[0], v[1], v[2]); }

}  // namespace

CNetPlayerController::CNetPlayerController() : mPlayerId(comPlayerIdInvalid), mTargetOrientation(GQuat::Identity()) {}

CNetPlayerController::~CNetPlayerController() { mMessages.End(); }

void CNetPlayerController::InitPosition(const GPosQuat<float>& pose) {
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
    mGamePlayerId = kGamePlayerIdUnset;
    mMessages.End();
    mMessages = krtNetMsgDescContainer();
}

void CNetPlayerController::ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session) {
    ResetPending();
    mSession = session;
    mPlayerId = playerId;
    if (!session.IsOk() || !session.CreateMsgDescContainer(&mMessages) || !mMessages.IsOk()) return;
    using Self = CNetPlayerController;
    const struct {
        const char* name;
        dtl::TTypeId type;
        uint16_t size;
        void (Self::*handler)(krtNetResponseParams*);
    } bindings[] = {
        {kMsgPOWTeleport, dtl::TypeId<TPlayerRespawn>(), sizeof(TPlayerRespawn), &Self::Callback_POWTeleport},
        {kMsgPOWMove, nullptr, 0, &Self::Callback_POWMove},
        {kMsgPlayerShoot, dtl::TypeId<TPlayerShootMsg>(), sizeof(TPlayerShootMsg), &Self::Callback_PlayerShoot},
        {kMsgPlayerState, dtl::TypeId<TPlayerStateMsg>(), sizeof(TPlayerStateMsg), &Self::Callback_PlayerState},
        {kMsgPlayerSwapWeapon, dtl::TypeId<TPlayerSwapWeapon>(), sizeof(TPlayerSwapWeapon),
         &Self::Callback_PlayerSwapWeapon},
        {kMsgPlayerReload, dtl::TypeId<TPlayerReload>(), sizeof(TPlayerReload), &Self::Callback_PlayerReload},
        {kMsgPlayerCrouch, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64), &Self::Callback_PlayerCrouch},
        {kMsgPlayerStand, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64), &Self::Callback_PlayerStand},
        {kMsgPlayerLaunchGrenade, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64),
         &Self::Callback_PlayerLaunchGrenade},
        {kMsgPlayerCreateProjectile, dtl::TypeId<TPlayerCreateProjectile>(), sizeof(TPlayerCreateProjectile),
         &Self::Callback_PlayerCreateProjectile},
        {kMsgPlayerAimModeOn, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64), &Self::Callback_PlayerAimModeChanged},
        {kMsgPlayerAimModeOff, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64),
         &Self::Callback_PlayerAimModeChanged},
    };
    for (const auto& binding : bindings) {
        const TNetResponse response(this, binding.handler);
        if (binding.type == nullptr) {
            mMessages.BindResponseVariable(TName(binding.name), response);
        } else {
            mMessages.BindResponse(TName(binding.name), binding.type, binding.size, response);
        }
    }
}

const char* CNetPlayerController::PlayerName() const {
    if (!mSession.IsOk()) return "?";
    for (const comPlayerInfo& player : static_cast<const comGameSession&>(mSession).Players()) {
        if (player.mPlayerId == mPlayerId) return player.mName;
    }
    return "?";
}

void CNetPlayerController::UpdateFromFlags(uint8_t flags) {
    if (flags & 1u) mCrouchChanged = mCrouch = true;
    if (flags & 2u) mAimChanged = mAim = true;
    if (flags & 4u) mWeapon2ModeChanged = mWeapon2Mode = true;
}

bool CNetPlayerController::IsFromPlayer(const krtNetResponseParams& params) const {
    return IsFromNetPlayer(mSession, mPlayerId, params);
}

void CNetPlayerController::Refuse(const krtNetResponseParams& params, const char* name) {
    mRefusals.Refuse(kWho, name, params.mConnection);
}

template <class T>
const uint8_t* CNetPlayerController::Addressed(krtNetResponseParams* params, const char* name) {
    if (params == nullptr || !params->mData.Holds<T>() || params->mData.ItemsCount() != 1) return nullptr;
    const uint8_t* bytes = params->mData.DataPtr();
    // Nothing keyed by game player id counts before the id is known.
    if (mGamePlayerId == kGamePlayerIdUnset || bytes[0] != mGamePlayerId) return nullptr;
    if (!IsFromPlayer(*params)) {
        Refuse(*params, name);
        return nullptr;
    }
    return bytes;
}

bool CNetPlayerController::AddressedById(krtNetResponseParams* params, const char* name) {
    if (params == nullptr || !params->mData.Holds<krtNetInt64>() || params->mData.ItemsCount() != 1) return false;
    krtNetInt64 id;
    if (!DecodeIdRecord(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), id) || !(id == mPlayerId) ||
        mPlayerId == comPlayerIdInvalid) {
        return false;
    }
    if (!IsFromPlayer(*params)) {
        Refuse(*params, name);
        return false;
    }
    return true;
}

void CNetPlayerController::Callback_POWTeleport(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerRespawn>(params, kMsgPOWTeleport);
    if (bytes == nullptr) return;
    TRespawnInfo teleport;
    if (!DecodePlayerRespawn(bytes, uint32_t(params->mData.DataSize()), teleport)) {
        Refuse(*params, kMsgPOWTeleport);
        return;
    }
    mTeleport = mNewPose = true;
    mTargetPosition = teleport.pose.mPos;
    mTargetOrientation = teleport.pose.mQuat;
}

void CNetPlayerController::Callback_POWMove(krtNetResponseParams* params) {
    if (params == nullptr || params->mData.TypeId() != dtl::TypeId<unsigned char>()) return;
    const int32_t size = params->mData.DataSize();
    const uint8_t* bytes = params->mData.DataPtr();
    if (size < 2 || mGamePlayerId == kGamePlayerIdUnset || bytes[0] != mGamePlayerId) return;
    if (!IsFromPlayer(*params)) {
        Refuse(*params, kMsgPOWMove);
        return;
    }
    if (mTeleport) return;
    // What the record lacks stays as last received, in halves.
    TMoveInfo move;
    move.ticks = 0;
    const float last[6] = {mLastPosition.x, mLastPosition.y, mLastPosition.z,
                           mLastAngles.x,   mLastAngles.y,   mLastAngles.z};
    uint16_t halves[6];
    Float2Half(halves, last, 6);
    Half2Float(move.values, halves, 6);
    if (!DecodePOWMoveOver(bytes, uint32_t(size), move)) {
        Refuse(*params, kMsgPOWMove);
        return;
    }
    const uint8_t flags = move.mask;
    const uint8_t ticks = move.ticks;
    const bool extrapolate = (flags & 2u) ? (flags & 1u) != 0 : mExtrapolate;
    const float* decoded = move.values;
    const GVec3<float> position = Vec(decoded);
    const GVec3<float> angles = Vec(decoded + 3);
    mNewPose = true;
    mTargetPosition = position;
    mTargetOrientation = QuatFromEuler(angles);
    mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
    if (extrapolate) {
        const GVec3<float> d = position - mLastPosition;
        if (d.x * d.x + d.y * d.y + d.z * d.z > 0.0f && ticks >= 1) mVelocity = d / float(ticks);
    }
    mExtrapolate = extrapolate;
    mLastPosition = position;
    mLastAngles = angles;
}

void CNetPlayerController::Callback_PlayerShoot(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerShootMsg>(params, kMsgPlayerShoot);
    TShootInfo shot;
    if (bytes == nullptr) return;
    if (!DecodePlayerShoot(bytes, uint32_t(params->mData.DataSize()), shot)) return Refuse(*params, kMsgPlayerShoot);
    mShootMessages.push_back(params->mData);
}

void CNetPlayerController::Callback_PlayerState(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerStateMsg>(params, kMsgPlayerState);
    TStateInfo state;
    if (bytes == nullptr) return;
    if (!DecodePlayerState(bytes, uint32_t(params->mData.DataSize()), state)) return Refuse(*params, kMsgPlayerState);
    mStateMessages.push_back(params->mData);
}

void CNetPlayerController::Callback_PlayerSwapWeapon(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerSwapWeapon>(params, kMsgPlayerSwapWeapon);
    if (bytes == nullptr) return;
    TPlayerByteInfo swap;
    if (!DecodePlayerSwapWeapon(bytes, uint32_t(params->mData.DataSize()), swap)) {
        return Refuse(*params, kMsgPlayerSwapWeapon);
    }
    mSwapWeaponMessages.push_back(params->mData);
}

void CNetPlayerController::Callback_PlayerReload(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerReload>(params, kMsgPlayerReload);
    TPlayerByteInfo reload;
    if (bytes != nullptr && DecodePlayerReload(bytes, uint32_t(params->mData.DataSize()), reload)) {
        mReloadCount = reload.value;
    }
}

void CNetPlayerController::Callback_PlayerCrouch(krtNetResponseParams* params) {
    if (AddressedById(params, kMsgPlayerCrouch)) mCrouchChanged = mCrouch = true;
}

void CNetPlayerController::Callback_PlayerStand(krtNetResponseParams* params) {
    if (!AddressedById(params, kMsgPlayerStand)) return;
    mCrouchChanged = true;
    mCrouch = false;
}

void CNetPlayerController::Callback_PlayerLaunchGrenade(krtNetResponseParams* params) {
    if (AddressedById(params, kMsgPlayerLaunchGrenade)) mLaunchGrenade = true;
}

void CNetPlayerController::Callback_PlayerCreateProjectile(krtNetResponseParams* params) {
    const uint8_t* bytes = Addressed<TPlayerCreateProjectile>(params, kMsgPlayerCreateProjectile);
    if (bytes == nullptr) return;
    TProjectileInfo projectile;
    // Only the owner (the id's top four bits) creates its projectiles.
    if (!DecodeCreateProjectile(bytes, uint32_t(params->mData.DataSize()), projectile) ||
        projectile.projectile >> 28 != mGamePlayerId) {
        return Refuse(*params, kMsgPlayerCreateProjectile);
    }
    mCreateProjectile = params->mData;
}

void CNetPlayerController::Callback_PlayerAimModeChanged(krtNetResponseParams* params) {
    if (params == nullptr) return;
    const bool on = params->mDesc.MsgStrId() == TName(kMsgPlayerAimModeOn);
    if (!AddressedById(params, on ? kMsgPlayerAimModeOn : kMsgPlayerAimModeOff)) return;
    mAimChanged = true;
    mAim = on;
}

void CNetPlayerController::HandleSwapWeapon(uint32_t slot, CEntityIntention& intention, CEntityAwareness& awareness) {
    if (slot >= uint32_t(eWeaponCount)) return;
    CEntityState& state = awareness.GetState();
    dtl::CRefPtr<CWeapon> weapon = state.GetWeapon(int32_t(slot));
    if (!weapon) return;
    IEntityPuppeteer* animator = CEntity(state.GetEntity()).GetAnimator();
    const IAnimator* animation = animator != nullptr ? animator->GetAnimatorInterface() : nullptr;
    if (animation != nullptr) {
        weapon->LoadAnimations();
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
    TProjectileInfo record;  // checked when it came
    DecodeCreateProjectile(mCreateProjectile.DataPtr(), uint32_t(mCreateProjectile.DataSize()), record);
    CEntityState& state = awareness.GetState();
    CWeapon* weapon = state.GetWeaponByTemplateIndex(int32_t(record.weapon));
    IEntityLevel* level = awareness.GetLevel();
    if (weapon != nullptr && level != nullptr) {
        if (record.launched) intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("shoot"), 0};
        CEntity projectile =
            level->CreateProjectile(CEntity(state.GetEntity()), *weapon, record.pose, Vec(record.velocity));
        if (projectile) {
            const uint32_t id = record.projectile;
            projectile.SetId(id);
            IEntityController* controller = projectile.GetController();
            if (controller != nullptr && controller->GetType() == eControllerNetProjectile) {
                auto* net = static_cast<CNetProjectileController*>(controller);
                net->mProjectileId = id;
                net->ConfigureNetwork(mPlayerId, mSession);
            }
        }
    }
    mCreateProjectile = krtNetData();
}

void CNetPlayerController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    if (state.GetAlertness() != eAlertnessAlerted) {
        intention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{eAlertnessAlerted, 0, -1};
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }
    // Pose.
    const GVec3<float> current = state.GetPhyPosQuat().mPos;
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
            intention.AddAction(deviation < kMaxPosSqDeviation ? eActionMoveTo : eActionTeleport).mPayload =
                mTargetPosition;
            intention.AddAction(eActionLookAt).mPayload = mTargetPosition + facing * 10.0f;
        } else {
            intention.AddAction(eActionTeleport).mPayload = mTargetPosition;
            intention.AddAction(eActionLookAt).mPayload = mTargetPosition + facing;
        }
        mNewPose = false;
    } else if (mHasTarget && !mTeleport && ++mSettleTicks == kSettleTicks) {
        // Settled: the copy goes where its owner stands when the walk there
        // fell short (its owner's records carry half floats, finer than
        // the bound over the level's extent).
        const float dx = mTargetPosition.x - current.x, dy = mTargetPosition.y - current.y;
        if (dx * dx + dy * dy > kConvergence * kConvergence) {
            intention.AddAction(eActionTeleport).mPayload = mTargetPosition;
        }
    }
    // Shooting: the last point only.
    if (!mShootMessages.empty()) {
        const krtNetData& last = mShootMessages.back();
        TShootInfo shot;
        DecodePlayerShoot(last.DataPtr(), uint32_t(last.DataSize()), shot);
        intention.AddAction(eActionAimAt).mPayload = Vec(shot.target);
        intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("shoot"), 0};
        mShootMessages.clear();
    }
    for (const krtNetData& message : mStateMessages) {
        // A dead player is not brought back by a late message.
        TStateInfo life;
        if (state.GetLife() > 0.0f && DecodePlayerState(message.DataPtr(), uint32_t(message.DataSize()), life)) {
            state.SetLife(life.life);
        }
    }
    mStateMessages.clear();
    if (!mSwapWeaponMessages.empty()) {
        const krtNetData& last = mSwapWeaponMessages.back();
        TPlayerByteInfo swap;
        DecodePlayerSwapWeapon(last.DataPtr(), uint32_t(last.DataSize()), swap);
        const uint32_t slot = swap.value;
        MpLog("remote \"%s\" swaps to slot %u", PlayerName(), unsigned(slot));
        HandleSwapWeapon(slot, intention, awareness);
        mSwapWeaponMessages.clear();
    }
    if (mWeapon2ModeChanged) {
        intention.AddAction(eActionSetAnimationMode).mPayload =
            TAnimationMode{TEntityName("mode_weapon2"), mWeapon2Mode, true};
        mWeapon2ModeChanged = false;
    }
    if (mReloadCount != 0) {
        mShootMessages.clear();
        MpLog("remote \"%s\" reloads", PlayerName());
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
    if (mCreateProjectile.IsOk()) CreateProjectile(awareness, intention);
    if (!(state.GetLife() > 0.0f)) {
        auto* corpse = new CNetCorpseController();
        IEntityLevel* level = awareness.GetLevel();
        if (level == nullptr || !level->IsPlayerConnected(mPlayerId)) {
            corpse->mTicksLeft = CNetCorpseController::kRemovalTicks;
        }
        intention.RequestController(corpse);
    }
}

}  // namespace GR4
}  // namespace vdl

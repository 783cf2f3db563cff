#include "GR4/scene/controllers/CNetProjectileController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityIntention.h"
#include "GR4/entity/CEntityState.h"
#include "GR4/scene/controllers/NetPlayerMessages.h"
#include "GR4/utils/GameMath.h"
#include "com/comGameTypes.h"

namespace vdl {
namespace GR4 {

const char* const kMsgPOWTeleport = "MsgId_POWTeleport";
const char* const kMsgPOWMove = "MsgId_POWMove";
const char* const kMsgPlayerShoot = "MsgId_PlayerShoot";
const char* const kMsgPlayerDamage = "MsgId_PlayerDamage";
const char* const kMsgPlayerState = "MsgId_PlayerState";
const char* const kMsgPlayerSwapWeapon = "MsgId_PlayerSwapWeapon";
const char* const kMsgPlayerReload = "MsgId_PlayerReload";
const char* const kMsgPlayerCrouch = "MsgId_PlayerCrouch";
const char* const kMsgPlayerStand = "MsgId_PlayerStand";
const char* const kMsgPlayerLaunchGrenade = "MsgId_PlayerLaunchGrenade";
const char* const kMsgPlayerCreateProjectile = "MsgId_PlayerCreateProjectile";
const char* const kMsgPlayerAimModeOn = "MsgId_PlayerAimModeOn";
const char* const kMsgPlayerAimModeOff = "MsgId_PlayerAimModeOff";
const char* const kMsgPlayerProjectileExplosion = "MsgId_PlayerProjectileExplosion";
const char* const kMsgPlayerProjectileCollision = "MsgId_PlayerProjectileCollision";

namespace netwire {

bool Floats(const uint8_t* bytes, uint32_t offset, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = F32(bytes, offset + 4 * i);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

bool Halves(const uint8_t* bytes, uint32_t offset, float* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t half = U16(bytes, offset + 2 * i);
        Half2Float(&out[i], &half, 1);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

bool Pose(const uint8_t* bytes, uint32_t offset, GPosQuat<float>& out) {
    float values[7];
    if (!Floats(bytes, offset, values, 7)) return false;
    double length2 = 0.0;
    for (int i = 3; i < 7; ++i) length2 += double(values[i]) * values[i];
    if (!(length2 >= 0.25 && length2 <= 4.0)) return false;
    out.mPos = GVec3<float>(values[0], values[1], values[2]);
    out.mQuat = GQuat(values[3], values[4], values[5], values[6]);
    return true;
}

void PutHalves(uint8_t* bytes, uint32_t offset, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t half;
        Float2Half(&half, &values[i], 1);
        PutU16(bytes, offset + 2 * i, half);
    }
}

void PutFloats(uint8_t* bytes, uint32_t offset, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) PutF32(bytes, offset + 4 * i, values[i]);
}

void PutPose(uint8_t* bytes, uint32_t offset, const GPosQuat<float>& pose) {
    const float values[7] = {pose.mPos.x, pose.mPos.y, pose.mPos.z, pose.mQuat.x, pose.mQuat.y, pose.mQuat.z,
                             pose.mQuat.w};
    PutFloats(bytes, offset, values, 7);
}

}  // namespace netwire

bool IsFromNetPlayer(const comGameSession& session, const krtNetInt64& player, const krtNetResponseParams& params) {
    if (!session.IsOk() || player == comPlayerIdInvalid || !params.mConnection.IsOk()) return false;
    if (session.IsServer()) {
        for (const comPlayerInfo& info : session.Players()) {
            if (info.mPlayerId == player) return info.mConnection.IsOk() && info.mConnection == params.mConnection;
        }
        return false;
    }
    return params.mConnection == session.Get()->Connection();
}

void CNetRefusals::Refuse(const char*, const char*, const krtNetConnection&) { ++mCount; }

CNetProjectileController::CNetProjectileController() = default;
CNetProjectileController::~CNetProjectileController() { mMessages.End(); }

void CNetProjectileController::ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session) {
    mPlayerId = playerId;
    mMessages.End();
    mMessages = krtNetMsgDescContainer();
    mSession = session;
    if (!session.IsOk() || !session.CreateMsgDescContainer(&mMessages) || !mMessages.IsOk()) return;
    using TName = krt::HashString<krt::CHStrMgrNS>;
    mMessages.BindResponse(TName(kMsgPlayerProjectileExplosion), dtl::TypeId<TPlayerProjectileState>(),
                           sizeof(TPlayerProjectileState),
                           TNetResponse(this, &CNetProjectileController::Callback_PlayerProjectileExplosion));
    mMessages.BindResponse(TName(kMsgPlayerProjectileCollision), dtl::TypeId<TPlayerProjectileState>(),
                           sizeof(TPlayerProjectileState),
                           TNetResponse(this, &CNetProjectileController::Callback_PlayerProjectileCollision));
}

krtNetData CNetProjectileController::Accept(krtNetResponseParams* params, const char* name) {
    if (params == nullptr || !params->mData.Holds<TPlayerProjectileState>() || params->mData.ItemsCount() != 1) {
        return krtNetData();
    }
    const uint8_t* bytes = params->mData.DataPtr();
    if (netwire::U32(bytes, 4) != mProjectileId) return krtNetData();  // another projectile's
    GPosQuat<float> pose;
    float velocity[3];
    const uint32_t owner = mProjectileId >> 28;
    if (bytes[0] != owner || !IsFromNetPlayer(mSession, mPlayerId, *params) || !netwire::Pose(bytes, 8, pose) ||
        !netwire::Floats(bytes, 36, velocity, 3)) {
        mRefusals.Refuse("net projectile", name, params->mConnection);
        return krtNetData();
    }
    return params->mData;
}

void CNetProjectileController::Callback_PlayerProjectileExplosion(krtNetResponseParams* params) {
    krtNetData data = Accept(params, kMsgPlayerProjectileExplosion);
    if (data.IsOk()) mExplosion = data;
}

void CNetProjectileController::Callback_PlayerProjectileCollision(krtNetResponseParams* params) {
    krtNetData data = Accept(params, kMsgPlayerProjectileCollision);
    if (data.IsOk()) mCollision = data;
}

namespace {

// The teleport payload: position, quaternion and velocity as their words.
TProjectileTeleport TeleportOf(const krtNetData& data) {
    TProjectileTeleport teleport;
    std::memcpy(teleport.mValues, data.DataPtr() + 8, sizeof teleport.mValues);
    return teleport;
}

}  // namespace

void CNetProjectileController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        mFirstUpdate = false;
    }
    if (mExplosion.IsOk()) {
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(mExplosion);
        float position[3];
        netwire::Floats(mExplosion.DataPtr(), 8, position, 3);
        intention.AddAction(eActionShoot).mPayload = GVec3<float>(position[0], position[1], position[2]);
        intention.AddAction(eActionDestroy);
        IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr) level->RemoveGrenadeMarker(CEntity(awareness.GetState().GetEntity()));
        mExplosion = krtNetData();
    }
    if (mCollision.IsOk()) {
        // After an explosion the teleport already pending takes the bounce's pose.
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(mCollision);
        mCollision = krtNetData();
    }
}

void CNetCorpseController::UpdateIntention(CEntityAwareness&, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        mFirstUpdate = false;
    }
    if (mTicksLeft != 0) {
        --mTicksLeft;
        if (mTicksLeft == 0) intention.AddAction(eActionDestroy);
    }
}

}  // namespace GR4
}  // namespace vdl

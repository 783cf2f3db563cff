#include "scene/controllers/CNetProjectileController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "utils/GameMath.h"
#include "com/comGameTypes.h"

namespace vdl {
namespace GR4 {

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
    TProjectileInfo state;
    state.projectile = ~mProjectileId;
    // The id comes before every field a check can refuse: it is read whenever the record is this long.
    const bool read = DecodeProjectileState(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), state);
    if (state.projectile != mProjectileId) return krtNetData();  // another projectile's
    const uint32_t owner = mProjectileId >> 28;
    if (!read || state.player != owner || !IsFromNetPlayer(mSession, mPlayerId, *params)) {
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
TProjectileTeleport TeleportOf(const TProjectileInfo& state) {
    const float values[10] = {state.pose.mPos.x,  state.pose.mPos.y,  state.pose.mPos.z,  state.pose.mQuat.x,
                              state.pose.mQuat.y, state.pose.mQuat.z, state.pose.mQuat.w, state.velocity[0],
                              state.velocity[1],  state.velocity[2]};
    TProjectileTeleport teleport;
    std::memcpy(teleport.mValues, values, sizeof teleport.mValues);
    return teleport;
}

// An accepted record (Accept checked it).
TProjectileInfo StateOf(const krtNetData& data) {
    TProjectileInfo state;
    DecodeProjectileState(data.DataPtr(), uint32_t(data.DataSize()), state);
    return state;
}

}  // namespace

void CNetProjectileController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        mFirstUpdate = false;
    }
    if (mExplosion.IsOk()) {
        const TProjectileInfo state = StateOf(mExplosion);
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(state);
        intention.AddAction(eActionShoot).mPayload = state.pose.mPos;
        intention.AddAction(eActionDestroy);
        IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr) level->RemoveGrenadeMarker(CEntity(awareness.GetState().GetEntity()));
        mExplosion = krtNetData();
    }
    if (mCollision.IsOk()) {
        // After an explosion the teleport already pending takes the bounce's pose.
        intention.AddAction(eActionTeleport).mPayload = TeleportOf(StateOf(mCollision));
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

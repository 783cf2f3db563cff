// The local player's movement and state, and the one-shot notifications.
#include <algorithm>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "utils/GameMath.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

bool SameHalf(uint16_t a, uint16_t b) {
    float first, second;
    Half2Float(&first, &a, 1);
    Half2Float(&second, &b, 1);
    return first == second;
}

// Position x, y, z and Euler angles x, y, z, as floats and as the halves they travel as.
void PoseValues(const GPosQuat<float>& pose, float* values, uint16_t* halves) {
    GVec3<float> euler;
    Euler_From_Quat(pose.mQuat, euler);
    const float all[6] = {pose.mPos.x, pose.mPos.y, pose.mPos.z, euler.x, euler.y, euler.z};
    std::copy(all, all + 6, values);
    Float2Half(halves, values, 6);
}

}  // namespace

void CLevelMultiplayer::SetStatusFrom(const TMatchEntityInfo& entity) {
    float values[6];
    uint16_t halves[6];
    PoseValues(entity.pose, values, halves);
    std::copy(halves, halves + 3, mStatus.position);
    std::copy(halves + 3, halves + 6, mStatus.angles);
    mStatus.life = entity.life;
}

bool CLevelMultiplayer::Refresh_Position(TPlayerInfo& row, TPlayerStatus& status) {
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) return false;
    const bool moving = entity.speed > 0.0f;
    uint8_t mask = moving != status.moving ? 0x02 : 0x00;
    TMoveInfo move;
    uint16_t halves[6];
    PoseValues(entity.pose, move.values, halves);
    uint16_t* last[6] = {&status.position[0], &status.position[1], &status.position[2],
                         &status.angles[0],   &status.angles[1],   &status.angles[2]};
    for (uint32_t index = 0; index < 6; ++index) {
        if (!SameHalf(halves[index], *last[index])) mask = uint8_t(mask | (1u << (index + 2)));
    }
    if (mask == 0) return false;
    move.player = GetParentEntityIdShort(entity.id);
    const uint32_t now = mWorld->GetElapsedTicks();
    move.ticks = status.moving ? uint8_t(now - status.lastSentTick) : 1;
    status.lastSentTick = now;
    if (mask & 0x02) {
        status.moving = moving;
        if (moving) mask = uint8_t(mask | 0x01);
    }
    move.mask = mask;
    for (uint32_t index = 0; index < 6; ++index) {
        if ((mask & (1u << (index + 2))) != 0) *last[index] = halves[index];
    }
    uint8_t bytes[kMoveMaxSize];
    const uint32_t length = EncodePOWMove(move, bytes);
    Broadcast(kMsgPOWMove, krtNetMakeData(bytes, int(length)));
    return true;
}

void CLevelMultiplayer::Refresh_State(TPlayerInfo& row, TPlayerStatus& status) {
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity) || entity.life == status.life) return;
    TStateInfo state;
    state.player = GetParentEntityIdShort(entity.id);
    state.life = entity.life;
    Broadcast(kMsgPlayerState, krtNetData_Create(EncodePlayerState(state)));
    status.life = entity.life;
}

void CLevelMultiplayer::NotifyShoot(uint32_t shooterId, const GVec3<float>& target) {
    if (shooterId == 0) return;
    TShootInfo shot;
    shot.player = GetParentEntityIdShort(shooterId);
    shot.target[0] = target.x;
    shot.target[1] = target.y;
    shot.target[2] = target.z;
    Broadcast(kMsgPlayerShoot, krtNetData_Create(EncodePlayerShoot(shot)));
}

void CLevelMultiplayer::NotifySwapWeapon(uint32_t slot, uint32_t entityId) {
    if (entityId == 0) return;
    TPlayerByteInfo swap;
    swap.player = GetParentEntityIdShort(entityId);
    swap.value = uint8_t(slot);
    Broadcast(kMsgPlayerSwapWeapon, krtNetData_Create(EncodePlayerSwapWeapon(swap)));
}

void CLevelMultiplayer::NotifyReload() {
    TPlayerInfo* own = GetMyPlayerInfo();
    TMatchEntityInfo entity;
    if (own == nullptr || own->entity == 0 || !mWorld->GetEntity(own->entity, entity)) return;
    TMatchWeapon weapon;
    if (entity.selectedWeapon < 0 || !mWorld->GetWeapon(entity.selectedWeapon, weapon) ||
        weapon.weaponClass == kWeaponClassGrenade) {
        return;
    }
    uint32_t amount = 1;
    if (weapon.weaponClass == kWeaponClassShotgun) {
        const uint32_t room = weapon.capacity > entity.loaded ? weapon.capacity - entity.loaded : 0;
        amount = std::min(room, entity.spare);
    }
    TPlayerByteInfo reload;
    reload.player = mMyGamePlayerId;
    reload.value = uint8_t(std::min<uint32_t>(amount, 255));
    Broadcast(kMsgPlayerReload, krtNetData_Create(EncodePlayerReload(reload)));
}

void CLevelMultiplayer::NotifyCrouch() {
    if (!mSession.IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(mSession.MyPlayerId());
    Broadcast(kMsgPlayerCrouch, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::NotifyStand() {
    if (!mSession.IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(mSession.MyPlayerId());
    Broadcast(kMsgPlayerStand, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::NotifyGrenadeLaunch() {
    if (!mSession.IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(mSession.MyPlayerId());
    Broadcast(kMsgPlayerLaunchGrenade, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::NotifyAimMode(bool on) {
    if (!mSession.IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(mSession.MyPlayerId());
    Broadcast(on ? kMsgPlayerAimModeOn : kMsgPlayerAimModeOff, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::Callback_POWTeleport(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerRespawn>()) return;
    TRespawnInfo teleport;
    if (!DecodePlayerRespawn(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), teleport)) {
        Refuse(*params);
        return;
    }
    // Only the host moves a player.
    if (!IsFromHost(*params)) {
        Refuse(*params);
        return;
    }
    if (teleport.player != mMyGamePlayerId) return;
    TPlayerInfo* own = GetMyPlayerInfo();
    if (own != nullptr && own->entity != 0) mWorld->Teleport(own->entity, teleport.pose.mPos);
}

}  // namespace GR4
}  // namespace vdl

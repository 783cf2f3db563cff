// Damage between players, kills and friendly fire.
#include "GR4/scene/multiplayer/CLevelMultiplayer.h"
#include "GR4/scene/multiplayer/CMatchConfig.h"
#include "GR4/scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

void CLevelMultiplayer::NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& vector1,
                                     const GVec3<float>& vector2, int32_t weapon, bool headshot, float lifeAfter) {
    const TPlayerInfo* victim = GetPlayerInfoFromEntity(victimId);
    const TPlayerInfo* attacker = GetPlayerInfoFromEntity(attackerId);
    if (victim == nullptr || attacker == nullptr || victimId == 0 || attackerId == 0) return;
    TDamageInfo info;
    info.attacker = GetParentEntityIdShort(attacker->entityId);
    info.victim = GetParentEntityIdShort(victim->entityId);
    info.weapon = uint8_t(weapon);
    info.respawnCount = uint16_t(victim->respawns & 0x7FFFu);
    info.headshot = headshot;
    info.vector1[0] = vector1.x;
    info.vector1[1] = vector1.y;
    info.vector1[2] = vector1.z;
    info.vector2[0] = vector2.x;
    info.vector2[1] = vector2.y;
    info.vector2[2] = vector2.z;
    info.amount = damage;
    info.life = lifeAfter;
    const uint32_t respawns = victim->respawns;
    Broadcast(kMsgPlayerDamage, krtNetData_Create(EncodePlayerDamage(info)));
    if (lifeAfter <= 0.0f && IsServer()) OnPlayerKilled(info.attacker, info.victim, info.weapon, headshot, respawns);
}

void CLevelMultiplayer::Callback_PlayerDamage(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerDamageMsg>() || mWorld == nullptr) return;
    TDamageInfo info;
    TMatchWeapon weapon;
    // The attacker's device alone reports its hits, with a weapon of the table.
    if (!DecodePlayerDamage(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), info) ||
        !IsFromGamePlayer(*params, info.attacker) || !mWorld->GetWeapon(info.weapon, weapon)) {
        Refuse();
        return;
    }
    TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(info.victim);
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != info.respawnCount) return;
    const uint32_t respawns = victim->respawns;
    if (victim == GetMyPlayerInfo() && victim->entity != 0) {
        const TPlayerInfo* attacker = GetPlayerInfoByGamePlayerId(info.attacker);
        if (attacker != nullptr) {
            if (weapon.weaponClass == kWeaponClassKnife && attacker->entity != 0) {
                mWorld->SelectWeaponSlot(attacker->entity, 2);
            }
            mWorld->ApplyDamage(victim->entity, attacker->entity, info);
        }
        mWorld->SetEntityLife(victim->entity, info.life);
    }
    if (IsServer()) {
        RelayToOthers(*params);
        if (info.life <= 0.0f) OnPlayerKilled(info.attacker, info.victim, info.weapon, info.headshot, respawns);
    }
}

void CLevelMultiplayer::OnPlayerKilled(uint8_t attacker, uint8_t victim, uint32_t weapon, bool headshot,
                                       uint32_t respawns) {
    if (!IsServer()) return;
    const TPlayerInfo* killerRow = GetPlayerInfoByGamePlayerId(attacker);
    const TPlayerInfo* victimRow = GetPlayerInfoByGamePlayerId(victim);
    if (killerRow == nullptr || victimRow == nullptr) return;
    // One kill per victim and life: later hits in flight on that life score nothing.
    auto scored = mKilledLives.find(victim);
    if (scored != mKilledLives.end() && scored->second == respawns) return;
    mKilledLives[victim] = respawns;
    TKillInfo kill;
    kill.victim = victim;
    kill.killer = attacker;
    kill.weapon = uint8_t(weapon);
    kill.headshot = headshot;
    Broadcast(kMsgPlayerKilled, krtNetData_Create(EncodePlayerKilled(kill)));
    const krtNetInt64 killerId = killerRow->id, victimId = victimRow->id;
    ProcessPlayerKilled(killerId, victimId, weapon, headshot);
}

void CLevelMultiplayer::Callback_PlayerKilled(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerKilled>()) return;
    TKillInfo kill;
    if (!IsFromHost(*params) || !DecodePlayerKilled(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), kill)) {
        Refuse();
        return;
    }
    const TPlayerInfo* killer = GetPlayerInfoByGamePlayerId(kill.killer);
    const TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(kill.victim);
    if (killer == nullptr || victim == nullptr) return;
    const krtNetInt64 killerId = killer->id, victimId = victim->id;
    ProcessPlayerKilled(killerId, victimId, kill.weapon, kill.headshot);
}

void CLevelMultiplayer::ProcessPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim, uint32_t weapon,
                                            bool headshot) {
    mWorld->GetScoreBoard().NotifyPlayerKilled(killer, victim);
    if (const TPlayerInfo* victimRow = GetPlayerInfo(victim)) OnPickupsOfKilled(GetParentEntityIdShort(victimRow->entityId));
    if (IsTeamMatch()) PublishTeamVictorySettings();
    const bool suicide = killer == victim;
    TMatchWeapon weaponInfo;
    const bool known = mWorld->GetWeapon(int32_t(weapon), weaponInfo);
    const uint32_t look = headshot ? 2 : (mWorld->IsIPad() ? 1 : 0);
    if (known && GetComPlayerInfo(killer) != nullptr && GetComPlayerInfo(victim) != nullptr) {
        const std::string victimName = suicide ? std::string() : GetPlayerName(victim);
        mWorld->AddHUDKill(GetPlayerName(killer).c_str(), victimName.c_str(), suicide ? -1 : weaponInfo.icons[look]);
    }
    const krtNetInt64 own = mSession.IsOk() ? mSession.MyPlayerId() : comPlayerIdInvalid;
    if (victim == own && known) {
        mWorld->SetSettingText("killed_by", suicide ? "" : GetPlayerName(killer).c_str());
        std::string picture = weaponInfo.pictures[look];
        if (picture.size() > 1024) picture.resize(1024);
        mWorld->SetSettingText("killed_with_weapon", picture.c_str());
        mWorld->SetSetting("killed_by_yourself", suicide ? 1.0f : 0.0f);
    }
    if (victim == own || killer == own) {
        TMatchWeapon configured;
        const int32_t weaponClass = mWorld->GetWeapon(ConfiguredWeapon(own), configured) ? configured.weaponClass : -1;
        if (victim == own) {
            mWorld->OnMPPlayerDeath(weaponClass, int32_t(weapon));
        } else {
            mWorld->OnMPPlayerKill(weaponClass, int32_t(weapon), headshot);
        }
    }
}

bool CLevelMultiplayer::IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const {
    const CMatchConfig* config = mWorld != nullptr ? mWorld->GetMatchConfig() : nullptr;
    if (config == nullptr || !config->IsTeamGame()) return false;
    TMatchWeapon weaponInfo;
    if (attackerId == victimId && mWorld->GetWeapon(weapon, weaponInfo) &&
        weaponInfo.weaponClass == kWeaponClassExplosion) {
        return false;
    }
    const TPlayerInfo* attacker = nullptr;
    const TPlayerInfo* victim = nullptr;
    for (const TPlayerInfo& row : mPlayers) {
        if (row.entityId == GetParentEntityId(attackerId)) attacker = &row;
        if (row.entityId == GetParentEntityId(victimId)) victim = &row;
    }
    if (attacker == nullptr || victim == nullptr || GetParentEntityId(attackerId) == 0 ||
        GetParentEntityId(victimId) == 0) {
        return false;
    }
    return config->GetPlayerTeam(attacker->id) == config->GetPlayerTeam(victim->id);
}

}  // namespace GR4
}  // namespace vdl

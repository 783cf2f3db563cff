// Damage between players, kills and friendly fire. The host decides every
// hit between players and every kill: it takes a hit only when the level and
// the rules allow it (CMatchDamage), applies it to the life it holds of the
// victim, relays it as it decided it and kills the victim when that life is
// gone. Clients take the host's hits and kills as they come.
#include <algorithm>
#include <cmath>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "entity/EntityIds.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

void CLevelMultiplayer::NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& vector1,
                                     const GVec3<float>& vector2, int32_t weapon, bool headshot, float lifeAfter) {
    TMatchPlayer* victim = mRoster.FindByEntityId(victimId);
    const TMatchPlayer* attacker = mRoster.FindByEntityId(ParentEntityId(attackerId));
    if (victim == nullptr || attacker == nullptr || victimId == 0 || attackerId == 0 || mOutcome.IsEnded()) return;
    // A device tells only of the hits its own player (or what he owns)
    // dealt: another player's copy here deals none.
    if (attacker != GetMyPlayerInfo()) return;
    TDamageInfo info;
    info.attacker = GamePlayerIdOf(attacker->entityId);
    info.victim = GamePlayerIdOf(victim->entityId);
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
    if (!IsServer()) {
        // The life this device foresees; the host decides.
        mLink.Broadcast(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)));
        return;
    }
    // The host's own hits are the host's to decide; its own player's hurt
    // is already on its entity.
    if (victim == GetMyPlayerInfo()) {
        mLink.Broadcast(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)));
        mDamage.RecordHit(info.victim, {info.attacker, info.weapon, headshot, victim->respawns});
        return;
    }
    // Its copy here showed the hit already.
    ApplyAcceptedDamage(info, krtNetConnection(), false);
}

void CLevelMultiplayer::OnDamage(const TMatchMessage& message, krtNetResponseParams& params) {
    TDamageInfo info;
    if (!DecodePlayerDamage(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info)) {
        mLink.Refuse(message, params, "not a hit");
        return;
    }
    const TMatchPlayer* victim = mRoster.FindByGamePlayerId(info.victim);
    if (!IsServer()) {
        // The host's hit as it decided it; one on an earlier life of the
        // victim was in flight when he respawned.
        if (victim != nullptr && (victim->respawns & 0x7FFFu) == info.respawnCount) ShowDamage(info);
        return;
    }
    // The attacker's device alone reports its hits, with a weapon of the table.
    TMatchWeapon weapon;
    if (!IsFromGamePlayer(params, info.attacker)) {
        mLink.Refuse(message, params, "not its own player's hit");
        return;
    }
    if (!mWorld->GetWeapon(info.weapon, weapon)) {
        mLink.Refuse(message, params, "no such weapon");
        return;
    }
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != info.respawnCount) return;
    CMatchDamage::TPending pending{info, params.mConnection, mWorld->GetElapsedTicks()};
    if (!ProcessDamage(pending, false)) mDamage.Hold(pending);
}

bool CLevelMultiplayer::ProcessDamage(CMatchDamage::TPending& pending, bool last) {
    const char* reason = nullptr;
    const TMatchPlayer* victim = mRoster.FindByGamePlayerId(pending.info.victim);
    // The victim respawned or left meanwhile: the hit lapses.
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != pending.info.respawnCount) return true;
    if (mOutcome.IsEnded()) {
        mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, "after the end of the match");
        return true;
    }
    switch (mDamage.Check(pending.info, reason)) {
        case CMatchDamage::eAccepted:
            ApplyAcceptedDamage(pending.info, pending.sender, true);
            return true;
        case CMatchDamage::eWaiting:
            if (!last) return false;
            break;
        case CMatchDamage::eRefused:
            break;
    }
    mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, reason);
    return true;
}

void CLevelMultiplayer::ApplyAcceptedDamage(const TDamageInfo& accepted, const krtNetConnection& sender, bool show) {
    TMatchPlayer* victim = mRoster.FindByGamePlayerId(accepted.victim);
    const TMatchPlayer* attacker = mRoster.FindByGamePlayerId(accepted.attacker);
    if (victim == nullptr || attacker == nullptr) return;
    TDamageInfo info = accepted;
    const bool own = victim == GetMyPlayerInfo();
    if (!own) {
        mAuthority.ApplyDamage(*victim, info.amount);
        info.life = victim->authority.life;
    }
    // Every device but the sender shows the hit as the host decided it.
    mLink.RelayToOthers(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)), sender);
    mDamage.RecordHit(info.victim, {info.attacker, info.weapon, info.headshot, victim->respawns});
    if (show) ShowDamage(info);
    // The host's word on the life it holds: a victim whose device never
    // reports his death dies all the same.
    if (!own && !(victim->authority.life > 0.0f)) OnVictimDeath(*victim);
}

void CLevelMultiplayer::ShowDamage(const TDamageInfo& info) {
    TMatchPlayer* victim = mRoster.FindByGamePlayerId(info.victim);
    const TMatchPlayer* attacker = mRoster.FindByGamePlayerId(info.attacker);
    if (victim == nullptr || attacker == nullptr || victim->entity == 0) return;
    TMatchWeapon weapon;
    if (mWorld->GetWeapon(info.weapon, weapon) && weapon.weaponClass == kWeaponClassKnife && attacker->entity != 0 &&
        victim == GetMyPlayerInfo()) {
        mWorld->SelectWeaponSlot(attacker->entity, 2);
    }
    // On the victim's own player the hit takes its life; on a remote copy it
    // shows, the copy's life staying what its own device reports.
    mWorld->ApplyDamage(victim->entity, attacker->entity, info);
}

void CLevelMultiplayer::ProcessPendingDamage(bool expire) {
    mDamage.ProcessPending(expire, [this](CMatchDamage::TPending& pending, bool last) {
        return ProcessDamage(pending, last);
    });
}

void CLevelMultiplayer::OnVictimDeath(const TMatchPlayer& victim) {
    if (!IsServer() || mOutcome.IsEnded()) return;
    const uint8_t victimId = GamePlayerIdOf(victim.entityId);
    const CMatchDamage::TLastHit* hit = mDamage.LastHit(victimId);
    const bool credited = hit != nullptr && hit->respawns == victim.respawns &&
                          mRoster.FindByGamePlayerId(hit->attacker) != nullptr;
    // No hit on this life: the player's own doing.
    if (credited) {
        const CMatchDamage::TLastHit last = *hit;
        OnPlayerKilled(last.attacker, victimId, last.weapon, last.headshot, victim.respawns);
    } else {
        OnPlayerKilled(victimId, victimId, 0, false, victim.respawns);
    }
}

void CLevelMultiplayer::OnPlayerKilled(uint8_t attacker, uint8_t victim, uint32_t weapon, bool headshot,
                                       uint32_t respawns) {
    if (!IsServer() || mOutcome.IsEnded()) return;
    TMatchPlayer* killerRow = mRoster.FindByGamePlayerId(attacker);
    TMatchPlayer* victimRow = mRoster.FindByGamePlayerId(victim);
    if (killerRow == nullptr || victimRow == nullptr) return;
    // One kill per victim and life: a later report of the same death scores nothing.
    auto scored = mKilledLives.find(victim);
    if (scored != mKilledLives.end() && scored->second == respawns) return;
    mKilledLives[victim] = respawns;
    mAuthority.Kill(*victimRow);
    // The copy here falls now, whatever its device reports.
    if (victimRow != GetMyPlayerInfo() && victimRow->entity != 0) mWorld->SetEntityLife(victimRow->entity, 0.0f);
    TKillInfo kill;
    kill.victim = victim;
    kill.killer = attacker;
    kill.weapon = uint8_t(weapon);
    kill.headshot = headshot;
    mLink.Broadcast(EMatchMessage::eKilled, krtNetData_Create(EncodePlayerKilled(kill)));
    const krtNetInt64 killerId = killerRow->id, victimId = victimRow->id;
    ProcessPlayerKilled(killerId, victimId, weapon, headshot);
}

void CLevelMultiplayer::OnPlayerKilled(const TMatchMessage& message, krtNetResponseParams& params) {
    TKillInfo kill;
    if (!DecodePlayerKilled(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), kill)) {
        mLink.Refuse(message, params, "not a kill");
        return;
    }
    TMatchPlayer* killer = mRoster.FindByGamePlayerId(kill.killer);
    TMatchPlayer* victim = mRoster.FindByGamePlayerId(kill.victim);
    if (killer == nullptr || victim == nullptr) return;
    // The host's word: the victim falls here, his own player included.
    TMatchEntityInfo entity;
    if (victim->entity != 0 && mWorld->GetEntity(victim->entity, entity) && entity.life > 0.0f) {
        mWorld->SetEntityLife(victim->entity, 0.0f);
    }
    const krtNetInt64 killerId = killer->id, victimId = victim->id;
    ProcessPlayerKilled(killerId, victimId, kill.weapon, kill.headshot);
}

void CLevelMultiplayer::ProcessPlayerKilled(const krtNetInt64& killer, const krtNetInt64& victim, uint32_t weapon,
                                            bool headshot) {
    mWorld->GetScoreBoard().NotifyPlayerKilled(killer, victim);
    if (const TMatchPlayer* victimRow = GetPlayerInfo(victim)) {
        mPickups.OnPickupsOfKilled(GamePlayerIdOf(victimRow->entityId));
    }
    mOutcome.OnScoresChanged();
    const bool suicide = killer == victim;
    TMatchWeapon weaponInfo;
    const bool known = mWorld->GetWeapon(int32_t(weapon), weaponInfo);
    const uint32_t look = headshot ? 2 : (mWorld->IsIPad() ? 1 : 0);
    if (known && GetComPlayerInfo(killer) != nullptr && GetComPlayerInfo(victim) != nullptr) {
        const std::string victimName = suicide ? std::string() : GetPlayerName(victim);
        mWorld->AddHUDKill(GetPlayerName(killer).c_str(), victimName.c_str(), suicide ? -1 : weaponInfo.icons[look]);
    }
    const krtNetInt64 own = Session().IsOk() ? Session().MyPlayerId() : comPlayerIdInvalid;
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
    const TMatchPlayer* attacker = nullptr;
    const TMatchPlayer* victim = nullptr;
    for (const TMatchPlayer& row : mRoster.Players()) {
        if (row.entityId == ParentEntityId(attackerId)) attacker = &row;
        if (row.entityId == ParentEntityId(victimId)) victim = &row;
    }
    if (attacker == nullptr || victim == nullptr || ParentEntityId(attackerId) == 0 ||
        ParentEntityId(victimId) == 0) {
        return false;
    }
    return config->GetPlayerTeam(attacker->id) == config->GetPlayerTeam(victim->id);
}

}  // namespace GR4
}  // namespace vdl

// Damage between players, kills and friendly fire. The host decides every
// hit between players and every kill: it takes a hit only when the level and
// the rules allow it (CheckDamage, the checks in
// CLevelMultiplayerAuthority.cpp), applies it to the life it holds of the
// victim, relays it as it decided it and kills the victim when that life is
// gone. Clients take the host's hits and kills as they come.
#include <algorithm>
#include <cmath>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

float Distance(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Weapons whose hits come from a blast of a projectile, not from a shot.
bool IsBlast(int32_t weaponClass) {
    return weaponClass == kWeaponClassExplosion || weaponClass == kWeaponClassRocket ||
           weaponClass == kWeaponClassGrenade || weaponClass == kWeaponClassGrenadeLauncher;
}

bool Holds(const TMatchEntityInfo& entity, int32_t weapon) {
    return std::find(std::begin(entity.held), std::end(entity.held), weapon) != std::end(entity.held);
}

GVec3<float> Vec(const float* v) { return GVec3<float>(v[0], v[1], v[2]); }

}  // namespace

void CLevelMultiplayer::NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& vector1,
                                     const GVec3<float>& vector2, int32_t weapon, bool headshot, float lifeAfter) {
    TPlayerInfo* victim = mRoster.FindByEntityId(victimId);
    const TPlayerInfo* attacker = mRoster.FindByEntityId(GetParentEntityId(attackerId));
    if (victim == nullptr || attacker == nullptr || victimId == 0 || attackerId == 0 || mOutcome.IsEnded()) return;
    // A device tells only of the hits its own player (or what he owns)
    // dealt: another player's copy here deals none.
    if (attacker != GetMyPlayerInfo()) return;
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
    if (!IsServer()) {
        // The life this device foresees; the host decides.
        mLink.Broadcast(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)));
        return;
    }
    // The host's own hits are the host's to decide; its own player's hurt
    // is already on its entity.
    if (victim == GetMyPlayerInfo()) {
        mLink.Broadcast(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)));
        mLastHits[info.victim] = {info.attacker, info.weapon, headshot, victim->respawns};
        return;
    }
    // Its copy here showed the hit already.
    ApplyAcceptedDamage(info, krtNetConnection(), false);
}

void CLevelMultiplayer::AddShotCredit(uint8_t shooter, const GVec3<float>& point, int32_t blast) {
    if (mWorld == nullptr) return;
    // Bounded per shooter: a flood of shots keeps only the latest.
    uint32_t held = 0;
    for (const TShotCredit& credit : mShotCredits) held += credit.shooter == shooter ? 1u : 0u;
    if (held >= 2 * kMaxProjectilesPerPlayer) {
        mShotCredits.erase(std::find_if(mShotCredits.begin(), mShotCredits.end(),
                                        [&](const TShotCredit& credit) { return credit.shooter == shooter; }));
    }
    mShotCredits.push_back({shooter, mWorld->GetElapsedTicks(), point, blast, 0});
    ProcessPendingDamage(false);
}

CLevelMultiplayer::EDamageCheck CLevelMultiplayer::CheckDamage(TDamageInfo& info, const char*& reason) {
    reason = nullptr;
    TMatchWeapon weapon;
    TPlayerInfo* attacker = mRoster.FindByGamePlayerId(info.attacker);
    TPlayerInfo* victim = mRoster.FindByGamePlayerId(info.victim);
    if (attacker == nullptr || victim == nullptr || !mWorld->GetWeapon(info.weapon, weapon)) {
        reason = "no such player or weapon";
        return eDamageRefused;
    }
    if (!(mAuthority.Life(info.victim) > 0.0f)) {
        reason = "a victim who is dead";
        return eDamageRefused;
    }
    const float most = weapon.damage * (info.headshot ? std::max(1.0f, weapon.headshotMultiplier) : 1.0f);
    // Halves carry 11 significant bits: a little more than the weapon's own.
    if (!(info.amount >= 0.0f) || info.amount > most * 1.01f + 0.5f) {
        reason = "more damage than its weapon deals";
        return eDamageRefused;
    }
    info.amount = std::min(info.amount, most);
    // A device hurts its own player as it likes (a fall, its own blast).
    if (info.attacker == info.victim) return eDamageAccepted;
    GVec3<float> at;
    if (!mAuthority.Position(*victim, at)) {
        reason = "no victim in the level";
        return eDamageRefused;
    }
    const GVec3<float> source = Vec(info.vector1), impact = Vec(info.vector2);
    const uint32_t now = mWorld->GetElapsedTicks();
    const uint16_t victimBit = uint16_t(1u << (info.victim & 0x0Fu));
    if (IsBlast(weapon.weaponClass)) {
        // Only the blast of a projectile of his the host saw burst near the victim.
        for (TShotCredit& credit : mShotCredits) {
            if (credit.shooter != info.attacker || credit.blast != int32_t(info.weapon) ||
                now - credit.tick > kShotCreditTicks || (credit.hurt & victimBit) != 0 ||
                Distance(credit.point, at) > weapon.range + CMatchAuthority::kReachSlack) {
                continue;
            }
            credit.hurt = uint16_t(credit.hurt | victimBit);
            return eDamageAccepted;
        }
        reason = "no blast of its own near the victim";
        return eDamageWaiting;
    }
    // A blast may outlive its thrower; every other hit needs him alive.
    TMatchEntityInfo attackerEntity;
    if (attacker->entity == 0 || !mWorld->GetEntity(attacker->entity, attackerEntity) ||
        !(mAuthority.Life(info.attacker) > 0.0f)) {
        reason = "an attacker who is dead";
        return eDamageRefused;
    }
    if (!Holds(attackerEntity, int32_t(info.weapon))) {
        reason = "a weapon it does not hold";
        return eDamageRefused;
    }
    if (!mAuthority.CouldBeAt(*attacker, source)) {
        reason = "from where its sender cannot be";
        return eDamageRefused;
    }
    if (Distance(impact, at) > CMatchAuthority::kAimSlack) {
        reason = "a hit away from its victim";
        return eDamageRefused;
    }
    if (Distance(source, impact) > weapon.range + CMatchAuthority::kReachSlack) {
        reason = "out of its weapon's range";
        return eDamageRefused;
    }
    if (!mWorld->IsLineClear(source, impact)) {
        reason = "through the level's geometry";
        return eDamageRefused;
    }
    if (weapon.weaponClass == kWeaponClassKnife) {
        const uint32_t pair = uint32_t(info.attacker) << 4 | info.victim;
        auto last = mKnifeHits.find(pair);
        if (last != mKnifeHits.end() && now - last->second < CMatchAuthority::kKnifeTicks) {
            reason = "knife hits closer than its weapon strikes";
            return eDamageRefused;
        }
        mKnifeHits[pair] = now;
        return eDamageAccepted;
    }
    for (TShotCredit& credit : mShotCredits) {
        if (credit.shooter != info.attacker || credit.blast >= 0 || now - credit.tick > kShotCreditTicks ||
            (credit.hurt & victimBit) != 0) {
            continue;
        }
        // A ray hurts the one player it hit, where it aimed; a shotgun's
        // pellets hurt everyone in their cone.
        if (weapon.weaponClass != kWeaponClassShotgun &&
            (credit.hurt != 0 || Distance(credit.point, impact) > CMatchAuthority::kAimSlack)) {
            continue;
        }
        credit.hurt = uint16_t(credit.hurt | victimBit);
        return eDamageAccepted;
    }
    reason = "no shot it fired";
    return eDamageWaiting;
}

void CLevelMultiplayer::OnDamage(const TMatchMessage& message, krtNetResponseParams& params) {
    TDamageInfo info;
    if (!DecodePlayerDamage(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info)) {
        mLink.Refuse(message, params, "not a hit");
        return;
    }
    const TPlayerInfo* victim = mRoster.FindByGamePlayerId(info.victim);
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
    TPendingDamage pending{info, params.mConnection, mWorld->GetElapsedTicks()};
    if (ProcessDamage(pending, false)) return;
    // Bounded: a device sending hits without shots fills nothing.
    uint32_t waiting = 0;
    for (const TPendingDamage& other : mPendingDamage) waiting += other.info.attacker == info.attacker ? 1u : 0u;
    if (waiting >= kMaxProjectilesPerPlayer) {
        mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, "too many hits waiting for their shots");
        return;
    }
    mPendingDamage.push_back(pending);
}

bool CLevelMultiplayer::ProcessDamage(TPendingDamage& pending, bool last) {
    const char* reason = nullptr;
    const TPlayerInfo* victim = mRoster.FindByGamePlayerId(pending.info.victim);
    // The victim respawned or left meanwhile: the hit lapses.
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != pending.info.respawnCount) return true;
    if (mOutcome.IsEnded()) {
        mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, "after the end of the match");
        return true;
    }
    switch (CheckDamage(pending.info, reason)) {
        case eDamageAccepted:
            ApplyAcceptedDamage(pending.info, pending.sender, true);
            return true;
        case eDamageWaiting:
            if (!last) return false;
            break;
        case eDamageRefused:
            break;
    }
    mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, reason);
    return true;
}

void CLevelMultiplayer::ApplyAcceptedDamage(const TDamageInfo& accepted, const krtNetConnection& sender, bool show) {
    TPlayerInfo* victim = mRoster.FindByGamePlayerId(accepted.victim);
    const TPlayerInfo* attacker = mRoster.FindByGamePlayerId(accepted.attacker);
    if (victim == nullptr || attacker == nullptr) return;
    TDamageInfo info = accepted;
    const bool own = victim == GetMyPlayerInfo();
    if (!own) {
        mAuthority.ApplyDamage(*victim, info.amount);
        info.life = victim->authority.life;
    }
    // Every device but the sender shows the hit as the host decided it.
    mLink.RelayToOthers(EMatchMessage::eDamage, krtNetData_Create(EncodePlayerDamage(info)), sender);
    mLastHits[info.victim] = {info.attacker, info.weapon, info.headshot, victim->respawns};
    if (show) ShowDamage(info);
    // The host's word on the life it holds: a victim whose device never
    // reports his death dies all the same.
    if (!own && !(victim->authority.life > 0.0f)) OnVictimDeath(*victim);
}

void CLevelMultiplayer::ShowDamage(const TDamageInfo& info) {
    TPlayerInfo* victim = mRoster.FindByGamePlayerId(info.victim);
    const TPlayerInfo* attacker = mRoster.FindByGamePlayerId(info.attacker);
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
    if (mWorld == nullptr || mPendingDamage.empty()) return;
    const uint32_t now = mWorld->GetElapsedTicks();
    std::vector<TPendingDamage> waiting;
    waiting.swap(mPendingDamage);
    for (TPendingDamage& pending : waiting) {
        const bool last = expire && now - pending.tick >= kPendingDamageTicks;
        if (!ProcessDamage(pending, last)) mPendingDamage.push_back(pending);
    }
}

void CLevelMultiplayer::OnVictimDeath(const TPlayerInfo& victim) {
    if (!IsServer() || mOutcome.IsEnded()) return;
    const uint8_t victimId = GetParentEntityIdShort(victim.entityId);
    auto hit = mLastHits.find(victimId);
    const bool credited = hit != mLastHits.end() && hit->second.respawns == victim.respawns &&
                          mRoster.FindByGamePlayerId(hit->second.attacker) != nullptr;
    // No hit on this life: the player's own doing.
    if (credited) {
        const TLastHit last = hit->second;
        OnPlayerKilled(last.attacker, victimId, last.weapon, last.headshot, victim.respawns);
    } else {
        OnPlayerKilled(victimId, victimId, 0, false, victim.respawns);
    }
}

void CLevelMultiplayer::OnPlayerKilled(uint8_t attacker, uint8_t victim, uint32_t weapon, bool headshot,
                                       uint32_t respawns) {
    if (!IsServer() || mOutcome.IsEnded()) return;
    TPlayerInfo* killerRow = mRoster.FindByGamePlayerId(attacker);
    TPlayerInfo* victimRow = mRoster.FindByGamePlayerId(victim);
    if (killerRow == nullptr || victimRow == nullptr) return;
    // One kill per victim and life: a later report of the same death scores nothing.
    auto scored = mKilledLives.find(victim);
    if (scored != mKilledLives.end() && scored->second == respawns) return;
    mKilledLives[victim] = respawns;
    victimRow->authority.life = 0.0f;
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
    TPlayerInfo* killer = mRoster.FindByGamePlayerId(kill.killer);
    TPlayerInfo* victim = mRoster.FindByGamePlayerId(kill.victim);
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
    if (const TPlayerInfo* victimRow = GetPlayerInfo(victim)) {
        mPickups.OnPickupsOfKilled(GetParentEntityIdShort(victimRow->entityId));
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
    const TPlayerInfo* attacker = nullptr;
    const TPlayerInfo* victim = nullptr;
    for (const TPlayerInfo& row : mRoster.Players()) {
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

// Damage between players, kills and friendly fire. The victim's device owns
// its player's life: it applies a hit only when the hit follows from what the
// attacker's device could do (a shot or blast it reported, the weapon's
// damage and reach), the host relays only such hits and decides a kill when
// the victim's device reports its life gone.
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

}  // namespace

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
    // The life this device foresees; the victim's device computes its own.
    info.life = lifeAfter;
    Broadcast(kMsgPlayerDamage, krtNetData_Create(EncodePlayerDamage(info)));
    if (IsServer()) mLastHits[info.victim] = {info.attacker, info.weapon, headshot, victim->respawns};
}

void CLevelMultiplayer::AddShotCredit(uint8_t shooter, const GVec3<float>& point, bool blast) {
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

CLevelMultiplayer::EDamageCheck CLevelMultiplayer::CheckDamage(const TDamageInfo& info, const char*& reason) {
    reason = nullptr;
    TMatchWeapon weapon;
    const TPlayerInfo* attacker = GetPlayerInfoByGamePlayerId(info.attacker);
    const TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(info.victim);
    if (attacker == nullptr || victim == nullptr || !mWorld->GetWeapon(info.weapon, weapon)) {
        reason = "no such player or weapon";
        return eDamageRefused;
    }
    // A device is the authority for its own player: it reports its own hurts.
    if (info.attacker == info.victim) return eDamageAccepted;
    const float most = weapon.damage * (info.headshot ? std::max(1.0f, weapon.headshotMultiplier) : 1.0f);
    // Halves carry 11 significant bits: a little more than the weapon's own.
    if (!(info.amount >= 0.0f) || info.amount > most * 1.01f + 0.5f) {
        reason = "more damage than its weapon deals";
        return eDamageRefused;
    }
    TMatchEntityInfo hit, from;
    if (victim->entity == 0 || !mWorld->GetEntity(victim->entity, hit)) {
        reason = "no victim in the level";
        return eDamageRefused;
    }
    const bool attackerHere = attacker->entity != 0 && mWorld->GetEntity(attacker->entity, from);
    const uint32_t now = mWorld->GetElapsedTicks();
    const uint16_t victimBit = uint16_t(1u << (info.victim & 0x0Fu));
    if (weapon.weaponClass == kWeaponClassKnife) {
        if (!attackerHere || Distance(from.pose.mPos, hit.pose.mPos) > weapon.range + kReachSlack) {
            reason = "out of its knife's reach";
            return eDamageRefused;
        }
        const uint32_t pair = uint32_t(info.attacker) << 4 | info.victim;
        auto last = mKnifeHits.find(pair);
        if (last != mKnifeHits.end() && now - last->second < kKnifeTicks) {
            reason = "knife hits closer than its weapon strikes";
            return eDamageRefused;
        }
        mKnifeHits[pair] = now;
        return eDamageAccepted;
    }
    const bool blast = IsBlast(weapon.weaponClass);
    if (!blast) {
        if (!attackerHere || !Holds(from, int32_t(info.weapon))) {
            reason = "a weapon it does not hold";
            return eDamageRefused;
        }
        if (Distance(from.pose.mPos, hit.pose.mPos) > weapon.range + kReachSlack) {
            reason = "out of its weapon's range";
            return eDamageRefused;
        }
    }
    for (TShotCredit& credit : mShotCredits) {
        if (credit.shooter != info.attacker || credit.blast != blast || now - credit.tick > kShotCreditTicks ||
            (credit.hurt & victimBit) != 0) {
            continue;
        }
        if (blast) {
            if (Distance(credit.point, hit.pose.mPos) > weapon.range + kReachSlack) continue;
        } else if (weapon.weaponClass != kWeaponClassShotgun) {
            // A ray hurts the one player it hit, where it aimed.
            if (credit.hurt != 0 || Distance(credit.point, hit.pose.mPos) > kAimSlack) continue;
        }
        credit.hurt = uint16_t(credit.hurt | victimBit);
        return eDamageAccepted;
    }
    reason = blast ? "no blast of its own near the victim" : "no shot it fired";
    return eDamageWaiting;
}

void CLevelMultiplayer::Callback_PlayerDamage(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerDamageMsg>() || mWorld == nullptr) return;
    TDamageInfo info;
    TMatchWeapon weapon;
    // The attacker's device alone reports its hits, with a weapon of the table.
    if (!DecodePlayerDamage(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), info) ||
        !IsFromGamePlayer(*params, info.attacker) || !mWorld->GetWeapon(info.weapon, weapon)) {
        Refuse(*params);
        return;
    }
    const TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(info.victim);
    // A hit on an earlier life of the victim was in flight when he respawned.
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != info.respawnCount) return;
    TPendingDamage pending{info, params->mData, params->mConnection, mWorld->GetElapsedTicks()};
    if (!IsServer() && victim != GetMyPlayerInfo()) {
        // The host relayed a hit it checked: its effects on the remote copy.
        ApplyAcceptedDamage(pending);
        return;
    }
    if (ProcessDamage(pending, false)) return;
    // Bounded: a device sending hits without shots fills nothing.
    uint32_t waiting = 0;
    for (const TPendingDamage& other : mPendingDamage) waiting += other.info.attacker == info.attacker ? 1u : 0u;
    if (waiting >= kMaxProjectilesPerPlayer) {
        RefuseRecord(kMsgPlayerDamage, pending.sender, "too many hits waiting for their shots");
        return;
    }
    mPendingDamage.push_back(pending);
}

bool CLevelMultiplayer::ProcessDamage(TPendingDamage& pending, bool last) {
    const char* reason = nullptr;
    const TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(pending.info.victim);
    // The victim respawned or left meanwhile: the hit lapses.
    if (victim == nullptr || (victim->respawns & 0x7FFFu) != pending.info.respawnCount) return true;
    switch (CheckDamage(pending.info, reason)) {
        case eDamageAccepted:
            ApplyAcceptedDamage(pending);
            return true;
        case eDamageWaiting:
            if (!last) return false;
            break;
        case eDamageRefused:
            break;
    }
    RefuseRecord(kMsgPlayerDamage, pending.sender, reason);
    return true;
}

void CLevelMultiplayer::ApplyAcceptedDamage(const TPendingDamage& pending) {
    const TDamageInfo& info = pending.info;
    TPlayerInfo* victim = GetPlayerInfoByGamePlayerId(info.victim);
    const TPlayerInfo* attacker = GetPlayerInfoByGamePlayerId(info.attacker);
    if (victim == nullptr || attacker == nullptr) return;
    if (IsServer()) {
        RelayToOthers(kMsgPlayerDamage, pending.data, pending.sender);
        mLastHits[info.victim] = {info.attacker, info.weapon, info.headshot, victim->respawns};
    }
    if (victim->entity == 0) return;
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
    if (!IsServer()) return;
    const uint8_t victimId = GetParentEntityIdShort(victim.entityId);
    auto hit = mLastHits.find(victimId);
    const bool credited = hit != mLastHits.end() && hit->second.respawns == victim.respawns &&
                          GetPlayerInfoByGamePlayerId(hit->second.attacker) != nullptr;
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
    if (!IsServer()) return;
    const TPlayerInfo* killerRow = GetPlayerInfoByGamePlayerId(attacker);
    const TPlayerInfo* victimRow = GetPlayerInfoByGamePlayerId(victim);
    if (killerRow == nullptr || victimRow == nullptr) return;
    // One kill per victim and life: a later report of the same death scores nothing.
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
        Refuse(*params);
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

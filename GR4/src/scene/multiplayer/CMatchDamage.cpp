/*
 * Judges each damage record on the host by what the host itself saw. Shots and blasts are stored
 * as credits, and a hit on another player passes only if it fits one, a knife strike excepted. A
 * hit with no fitting credit yet comes back as waiting; Hold queues it and ProcessPending offers
 * it again later. Ages are measured in the world's level ticks, so Start must have set the world
 * before Check runs.
 */
#include "scene/multiplayer/CMatchDamage.h"

#include <algorithm>
#include <cmath>

#include "scene/controllers/NetPlayerMessages.h"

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

void CMatchDamage::AddShotCredit(uint8_t shooter, const GVec3<float>& point, int32_t blast) {
    if (mWorld == nullptr) return;
    // Bounded per shooter: a flood of shots keeps only the latest.
    uint32_t held = 0;
    for (const TShotCredit& credit : mShotCredits) held += credit.shooter == shooter ? 1u : 0u;
    if (held >= 2 * kMaxProjectilesPerPlayer) {
        // Credits are appended in time order, so the first match is the shooter's oldest. With 64
        // projectiles per player the limit is 128: adding the 129th drops the first and the count
        // stays at 128.
        mShotCredits.erase(std::find_if(mShotCredits.begin(), mShotCredits.end(),
                                        [&](const TShotCredit& credit) { return credit.shooter == shooter; }));
    }
    mShotCredits.push_back({shooter, mWorld->GetElapsedTicks(), point, blast, 0});
}

void CMatchDamage::ExpireShotCredits() {
    if (mWorld == nullptr) return;
    const uint32_t now = mWorld->GetElapsedTicks();
    // The unsigned subtraction gives the right age even when the tick counter wraps round. A
    // credit exactly kShotCreditTicks old is kept, which agrees with the age tests in Check.
    mShotCredits.erase(std::remove_if(mShotCredits.begin(), mShotCredits.end(),
                                      [&](const TShotCredit& credit) { return now - credit.tick > kShotCreditTicks; }),
                       mShotCredits.end());
}

// Can run again on a record that waited: cutting the amount a second time changes nothing, and a
// credit's hurt bit or a knife's tick is written only just before accepting, so a refused or
// waiting hit uses nothing up.
CMatchDamage::ECheck CMatchDamage::Check(TDamageInfo& info, const char*& reason) {
    reason = nullptr;
    TMatchWeapon weapon;
    TMatchPlayer* attacker = mRoster.FindByGamePlayerId(info.attacker);
    TMatchPlayer* victim = mRoster.FindByGamePlayerId(info.victim);
    if (attacker == nullptr || victim == nullptr || !mWorld->GetWeapon(info.weapon, weapon)) {
        reason = "no such player or weapon";
        return eRefused;
    }
    // The negated comparison also refuses a life that is NaN.
    if (!(mAuthority.Life(info.victim) > 0.0f)) {
        reason = "a victim who is dead";
        return eRefused;
    }
    // A headshot multiplier below 1 counts as 1. With damage 40 and multiplier 2, most is 80; the
    // test below lets amounts up to 81.3 through, and they are then cut to 80. A NaN amount fails
    // the negated comparison and is refused.
    const float most = weapon.damage * (info.headshot ? std::max(1.0f, weapon.headshotMultiplier) : 1.0f);
    // Halves carry 11 significant bits: a little more than the weapon's own.
    if (!(info.amount >= 0.0f) || info.amount > most * 1.01f + 0.5f) {
        reason = "more damage than its weapon deals";
        return eRefused;
    }
    info.amount = std::min(info.amount, most);
    // A device hurts its own player as it likes (a fall, its own blast).
    if (info.attacker == info.victim) return eAccepted;
    GVec3<float> at;
    if (!mAuthority.Position(*victim, at)) {
        reason = "no victim in the level";
        return eRefused;
    }
    const GVec3<float> source = Vec(info.vector1), impact = Vec(info.vector2);
    const uint32_t now = mWorld->GetElapsedTicks();
    // One bit per game player id, so 16 bits cover ids 0 to 15: victim 3 gets 1 << 3 = 8.
    const uint16_t victimBit = uint16_t(1u << (info.victim & 0x0Fu));
    if (IsBlast(weapon.weaponClass)) {
        // Only the blast of a projectile of his the host saw burst near the victim.
        for (TShotCredit& credit : mShotCredits) {
            if (credit.shooter != info.attacker || credit.blast != int32_t(info.weapon) ||
                now - credit.tick > kShotCreditTicks || (credit.hurt & victimBit) != 0 ||
                Distance(credit.point, at) > weapon.range + CMatchAuthority::kReachSlack) {
                continue;
            }
            // The credit is marked, not removed, so one blast can hurt several players but each of
            // them once.
            credit.hurt = uint16_t(credit.hurt | victimBit);
            return eAccepted;
        }
        reason = "no blast of its own near the victim";
        return eWaiting;
    }
    // A blast may outlive its thrower; every other hit needs him alive.
    TMatchEntityInfo attackerEntity;
    if (attacker->entity == 0 || !mWorld->GetEntity(attacker->entity, attackerEntity) ||
        !(mAuthority.Life(info.attacker) > 0.0f)) {
        reason = "an attacker who is dead";
        return eRefused;
    }
    if (!Holds(attackerEntity, int32_t(info.weapon))) {
        reason = "a weapon it does not hold";
        return eRefused;
    }
    if (!mAuthority.CouldBeAt(*attacker, source)) {
        reason = "from where its sender cannot be";
        return eRefused;
    }
    // The impact point is the sender's claim. It is tied to the host's own position of the victim
    // first, or the range and line tests below would measure to a point that has nothing to do
    // with him.
    if (Distance(impact, at) > CMatchAuthority::kAimSlack) {
        reason = "a hit away from its victim";
        return eRefused;
    }
    if (Distance(source, impact) > weapon.range + CMatchAuthority::kReachSlack) {
        reason = "out of its weapon's range";
        return eRefused;
    }
    if (!mWorld->IsLineClear(source, impact)) {
        reason = "through the level's geometry";
        return eRefused;
    }
    if (weapon.weaponClass == kWeaponClassKnife) {
        // The interval is kept per attacker and victim: attacker 2 on victim 5 has key 2 << 4 | 5
        // = 37, so a strike on victim 6, key 38, is not held back by it. A knife hit needs no shot
        // credit and so never waits.
        const uint32_t pair = uint32_t(info.attacker) << 4 | info.victim;
        auto last = mKnifeHits.find(pair);
        if (last != mKnifeHits.end() && now - last->second < CMatchAuthority::kKnifeTicks) {
            reason = "knife hits closer than its weapon strikes";
            return eRefused;
        }
        mKnifeHits[pair] = now;
        return eAccepted;
    }
    for (TShotCredit& credit : mShotCredits) {
        // A blast of 0 or more marks a blast credit, which cannot pay for a direct hit. The hurt
        // bit keeps one shot from counting twice on the same victim, for a shotgun too.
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
        return eAccepted;
    }
    reason = "no shot it fired";
    return eWaiting;
}

bool CMatchDamage::Hold(const TPending& pending) {
    // Bounded: a device sending hits without shots fills nothing.
    uint32_t waiting = 0;
    // Counted per attacker, so one who fills his 64 places takes none from the others.
    // ProcessPending puts the hits it keeps straight back into the list without passing through
    // here.
    for (const TPending& other : mPending) waiting += other.info.attacker == pending.info.attacker ? 1u : 0u;
    if (waiting >= kMaxProjectilesPerPlayer) {
        mLink.RefuseRecord(kMsgPlayerDamage, pending.sender, "too many hits waiting for their shots");
        return false;
    }
    mPending.push_back(pending);
    return true;
}

// Points at the stored entry, so a later RecordHit for the same victim changes what the caller
// sees. This class removes no entry: a hit from an earlier life stays until another replaces it.
const CMatchDamage::TLastHit* CMatchDamage::LastHit(uint8_t victim) const {
    auto hit = mLastHits.find(victim);
    return hit != mLastHits.end() ? &hit->second : nullptr;
}

}  // namespace GR4
}  // namespace vdl

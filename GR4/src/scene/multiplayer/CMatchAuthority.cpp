/*
 * Keeps the host's own account of the players and judges what their devices claim against it.
 * StartPlayer sets up a row's position, life and allowances for a new body; the move and shot
 * checks then refill the allowances by the clock, test the claim and spend when it passes. A
 * failed check returns false and gives a reason, or null where the record is to be dropped
 * quietly. Remote players are judged by the state in their roster row, while the position and life
 * of the host's own player are read from his entity. ReadRules has to come first, since reach and
 * recovery depend on the rules it loads.
 */
#include "scene/multiplayer/CMatchAuthority.h"

#include <algorithm>
#include <cmath>

#include "entity/EntityIds.h"
#include "scene/controllers/PlayerMove.h"
#include "scene/puppeteers/CItemPuppeteer.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

namespace {

float Length3(const GVec3<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Flat(const GVec3<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A negative blast marks a weapon that hits directly. Those with a blast of 0 or more launch a
// projectile and are judged by CheckLaunch instead.
bool Shoots(const TMatchWeapon& weapon) {
    return weapon.blast < 0 && weapon.weaponClass != kWeaponClassKnife && weapon.weaponClass != kWeaponClassExplosion &&
           weapon.range > 0.0f;
}

}  // namespace

// Setting the factor to 0 marks it as not yet worked out, so the next use goes through the weapons
// again.
void CMatchAuthority::ReadRules() {
    mRules = mWorld->GetPlayerRules();
    mFastestWeaponFactor = 0.0f;
}

// The greatest speed factor of all weapons, never below 1, worked out once and then kept. Factors
// of 0.9 and 1.1 give 1.1, while 0.8 and 0.9 give 1. Without a world it answers 1 and keeps
// nothing, so a later call can still find the real value.
float CMatchAuthority::FastestWeaponFactor() {
    if (mFastestWeaponFactor > 0.0f || mWorld == nullptr) return std::max(mFastestWeaponFactor, 1.0f);
    float fastest = 1.0f;
    TMatchWeapon weapon;
    // Stops at the first index the world has no weapon for, so indices must run without gaps.
    for (int32_t index = 0; index < 256 && mWorld->GetWeapon(index, weapon); ++index) {
        if (std::isfinite(weapon.speedFactor)) fastest = std::max(fastest, weapon.speedFactor);
    }
    mFastestWeaponFactor = fastest;
    return fastest;
}

// How far a player can get in one tick with the fastest weapon of all, so no claim is refused
// because the host believes he holds a slower one.
float CMatchAuthority::MoveReach() { return PlayerMoveReach(mRules, FastestWeaponFactor()); }

void CMatchAuthority::StartPlayer(TMatchPlayer& row, const GVec3<float>& position) {
    TMatchAuthority& held = row.authority;
    TMatchEntityInfo entity;
    const bool known = row.entity != 0 && mWorld->GetEntity(row.entity, entity);
    held.position = position;
    // The allowances start at their upper limits, so that a new body's first records are not
    // refused for want of time passed.
    held.moveAllowance = MoveReach() * float(kLatencyTicks) + kMoveSlack;
    held.fireAllowance = float(kLatencyTicks);
    held.moveRecords = kMoveRecordsPerTick * float(kLatencyTicks);
    held.refilledAt = mWorld->GetClockMs();
    // An entity without a maximum life takes its present life as the maximum. Without an entity
    // both are 0, and the player counts as dead.
    held.maxLife = known && entity.maxLife > 0.0f ? entity.maxLife : (known ? entity.life : 0.0f);
    held.life = known ? entity.life : 0.0f;
    held.stillTicks = 0;
    held.spawnGranted = false;
}

// The allowances grow with the engine clock, not with the ticks run: a host
// whose frames come too slowly for every tick (the game drops the backlog
// beyond two a frame) still grants its peers what they can move and fire in
// the time that really passed. Both are capped by the latency window, and
// grown where they are spent (the cap makes one late refill equal to many).
void CMatchAuthority::RefillAllowances(TMatchAuthority& held) {
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms. As
    // refilledAt moves along with each call, two calls in a row grant the time only once.
    const uint32_t now = mWorld->GetClockMs();
    const float seconds = float(now - held.refilledAt) * 0.001f;
    held.refilledAt = now;
    const float ticks = seconds * float(kTicksPerSecond);
    const float reach = MoveReach();
    held.moveAllowance = std::min(held.moveAllowance + reach * ticks, reach * float(kLatencyTicks) + kMoveSlack);
    // Fire is counted in ticks: each tick that passes adds 1, and a shot costs its weapon's
    // interval.
    held.fireAllowance = std::min(held.fireAllowance + ticks, float(kLatencyTicks));
    held.moveRecords =
        std::min(held.moveRecords + kMoveRecordsPerTick * ticks, kMoveRecordsPerTick * float(kLatencyTicks));
}

// Advances recovery by one tick per call, so it has to be called once a tick. The own row is left
// out because his life is kept in his entity.
void CMatchAuthority::Update() {
    for (TMatchPlayer& row : mRoster.Players()) {
        if (&row == Own()) continue;
        TMatchAuthority& held = row.authority;
        ++held.stillTicks;
        held.life = RecoveredLife(mRules, held.life, held.maxLife, held.stillTicks);
    }
}

// Gives -1 for an unknown player and 0 for the host's own without a body. Neither is above 0, so
// callers that ask for life above 0 treat both as dead.
float CMatchAuthority::Life(uint8_t gamePlayerId) {
    TMatchPlayer* row = mRoster.FindByGamePlayerId(gamePlayerId);
    if (row == nullptr) return -1.0f;
    if (row != Own()) return row->authority.life;
    TMatchEntityInfo entity;
    return row->entity != 0 && mWorld->GetEntity(row->entity, entity) ? entity.life : 0.0f;
}

// The result says whether he has a body. For a remote player the held position is written even
// when the answer is false.
bool CMatchAuthority::Position(TMatchPlayer& row, GVec3<float>& out) {
    if (&row != Own()) {
        out = row.authority.position;
        return row.entity != 0;
    }
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) return false;
    out = entity.pose.mPos;
    return true;
}

void CMatchAuthority::Kill(TMatchPlayer& row) {
    row.authority.life = 0.0f;
    // CheckMoveRecord measures from here how long a dead player's late moves are excused.
    row.authority.diedAt = mWorld->GetClockMs();
}

bool CMatchAuthority::CheckMoveRecord(TMatchPlayer& row, const char*& reason) {
    // No correction follows a dead player into his next life.
    if (!(Life(GamePlayerIdOf(row.entityId)) > 0.0f)) {
        // Moves sent before the player learned of his death may still arrive within the latency
        // window and get no reason; later ones are refused with one.
        const uint32_t late = mWorld->GetClockMs() - row.authority.diedAt;
        reason = late > kLatencyTicks * 1000u / kTicksPerSecond ? "a player who is dead" : nullptr;
        return false;
    }
    RefillAllowances(row.authority);
    if (row.authority.moveRecords < 1.0f) {
        reason = "more often than its device sends moves";
        return false;
    }
    // Paid for each record let through, even if CheckMove then refuses it, so refused moves use up
    // the allowance too.
    row.authority.moveRecords -= 1.0f;
    return true;
}

// Measures the step from the last accepted position, not from the last one claimed. On success
// that position moves along; on failure nothing is spent and Correct can send the player back to
// it.
bool CMatchAuthority::CheckMove(TMatchPlayer& row, const TMoveInfo& move, const char*& reason) {
    TMatchAuthority& held = row.authority;
    RefillAllowances(held);
    const GVec3<float> to(move.values[0], move.values[1], move.values[2]);
    const GVec3<float> step = to - held.position;
    // Up and across spend the allowance; a fall may go faster.
    const float travel = std::sqrt(step.x * step.x + step.y * step.y + std::max(step.z, 0.0f) * std::max(step.z, 0.0f));
    // A step of (3, 4, -10) is 5 of travel and 10 of fall; (3, 4, 12) is 13 of travel and no fall.
    const float fall = std::max(-step.z, 0.0f);
    if (travel > held.moveAllowance ||
        fall > kFallSpeed * float(kLatencyTicks) / float(kTicksPerSecond) + kMoveSlack) {
        reason = "faster than its player runs";
        return false;
    }
    // A record that only turns the player has no step, so the line test is left out.
    if (travel + fall > 0.0f && !mWorld->IsLineClear(held.position, to)) {
        reason = "through the level's geometry";
        return false;
    }
    held.moveAllowance -= travel;
    held.position = to;
    return true;
}

void CMatchAuthority::Correct(TMatchPlayer& row) {
    // The angles the refused record brought stand: only its place is refused.
    TRespawnInfo back;
    back.player = GamePlayerIdOf(row.entityId);
    back.pose.mPos = row.authority.position;
    // Fills the record's rotation without meaning; OnTeleport uses only the position for the
    // player himself.
    back.pose.mQuat = GQuat::Identity();
    mLink.SendToPlayer(row.id, EMatchMessage::eTeleport, krtNetData_Create(EncodePlayerRespawn(back)));
}

// Allows a shot when the player lives, holds a weapon that shoots, and enough ticks have gathered
// since his earlier shots.
bool CMatchAuthority::CheckShot(TMatchPlayer& row, const char*& reason) {
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity) || !(row.authority.life > 0.0f)) {
        reason = "a shooter who is dead";
        return false;
    }
    // The quickest weapon of his that shoots sets the rate: the host may
    // not know yet which one he holds ready.
    uint32_t interval = 0;
    for (int32_t held : entity.held) {
        TMatchWeapon weapon;
        if (held < 0 || !mWorld->GetWeapon(held, weapon) || !Shoots(weapon)) continue;
        // At least 1, because an interval of 0 means below that no shooting weapon was found. Held
        // weapons with intervals 10 and 4 give 4.
        const uint32_t ticks = std::max(1u, weapon.fireInterval);
        interval = interval == 0 ? ticks : std::min(interval, ticks);
    }
    if (interval == 0) {
        reason = "no weapon that shoots";
        return false;
    }
    RefillAllowances(row.authority);
    if (row.authority.fireAllowance < float(interval)) {
        reason = "faster than its weapon fires";
        return false;
    }
    row.authority.fireAllowance -= float(interval);
    return true;
}

// Whether a player may be at a point his device names, though the host's position for him can be a
// latency window old. Being near is not enough: the line between must be clear.
bool CMatchAuthority::CouldBeAt(TMatchPlayer& row, const GVec3<float>& point) {
    GVec3<float> at;
    if (!Position(row, at)) return false;
    const float reach = kSourceSlack + MoveReach() * float(kLatencyTicks);
    return Length3(point - at) <= reach && mWorld->IsLineClear(at, point);
}

static_assert(CMatchAuthority::kPickupReach * CMatchAuthority::kPickupReach == CItemPuppeteer::kReachSq,
              "the host grants pick-ups within the reach the puppeteer offers them");

// Life and position come through the functions that know the own player, so this works for the
// host's player too. The reach is widened by what he can have run within the latency window.
bool CMatchAuthority::CheckPickup(TMatchPlayer& row, const GVec3<float>& pickup, const char*& reason) {
    GVec3<float> at;
    if (!Position(row, at) || !(Life(GamePlayerIdOf(row.entityId)) > 0.0f)) {
        reason = "a player who is dead";
        return false;
    }
    if (!(Length3(pickup - at) <= kPickupReach + kSourceSlack + MoveReach() * float(kLatencyTicks))) {
        reason = "out of its reach";
        return false;
    }
    return true;
}

bool CMatchAuthority::CheckLaunch(TMatchPlayer& row, const TProjectileInfo& projectile, const char*& reason) {
    TMatchWeapon weapon;
    TMatchEntityInfo entity;
    if (!mWorld->GetWeapon(int32_t(projectile.weapon), weapon) || weapon.blast < 0) {
        reason = "no projectile weapon";
        return false;
    }
    // Any weapon he holds will do, not just the selected one, which the host may not know yet.
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity) || !(row.authority.life > 0.0f) ||
        std::find(std::begin(entity.held), std::end(entity.held), int32_t(projectile.weapon)) ==
            std::end(entity.held)) {
        reason = "a weapon it does not hold";
        return false;
    }
    if (!CouldBeAt(row, projectile.pose.mPos)) {
        reason = "from where its sender cannot be";
        return false;
    }
    const GVec3<float> velocity(projectile.velocity[0], projectile.velocity[1], projectile.velocity[2]);
    // Leaves 5 percent and a little more for rounding: a launch speed of 20 allows up to 21.01. A
    // weapon without a launch speed is not limited here; CheckFlight bounds it by its range.
    if (weapon.launchSpeed > 0.0f && Length3(velocity) > weapon.launchSpeed * 1.05f + 0.01f) {
        reason = "faster than its weapon launches";
        return false;
    }
    return true;
}

// Tests whether a projectile can have reached the place where it is said to burst, from its launch
// point, its speed and the time since.
bool CMatchAuthority::CheckFlight(const TMatchProjectile& projectile, const GVec3<float>& burst, const char*& reason) {
    TMatchWeapon weapon;
    if (!mWorld->GetWeapon(int32_t(projectile.weapon), weapon)) {
        reason = "no projectile weapon";
        return false;
    }
    // The latency window is added because the projectile may have left its sender's device before
    // the host noted it.
    const float ticks = float(mWorld->GetElapsedTicks() - projectile.tick + kLatencyTicks);
    const GVec3<float> flown = burst - projectile.launch;
    // Across the floor it goes no faster than it left (bounces only slow
    // it); a thrown or lobbed one carries no farther than its range.
    float across = Flat(projectile.velocity) * ticks + kFlightSlack;
    if (weapon.launchSpeed <= 0.0f) across = std::min(across, weapon.range + kFlightSlack);
    // Height is tested upwards only, with the full launch speed; a drop has no bound, since
    // falling adds speed.
    if (Flat(flown) > across || flown.z > Length3(projectile.velocity) * ticks + kFlightSlack) {
        reason = "farther than it could have flown";
        return false;
    }
    return true;
}

// Takes life from the held state and restarts the wait for recovery. A negative amount counts as 0
// and so cannot heal; 45 taken from a life of 30 leaves 0. The time of death is not set here but
// in Kill.
void CMatchAuthority::ApplyDamage(TMatchPlayer& victim, float amount) {
    TMatchAuthority& held = victim.authority;
    if (amount > 0.0f) held.stillTicks = 0;
    held.life = std::max(0.0f, held.life - std::max(amount, 0.0f));
}

}  // namespace GR4
}  // namespace vdl

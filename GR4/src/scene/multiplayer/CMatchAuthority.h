// The host's checks of what the other devices report, against its own level
// and the players' rules (PlayerRules.h and the walking step PlayerMove.h,
// which their own controllers run): where a player can be, how fast he
// moves and fires, where his projectiles can fly, and the life it holds of
// him. What it holds of a remote player is his row's TMatchAuthority; its
// own player's place and life are its entity's. Host only; main thread.
#pragma once

#include <cstdint>

#include "scene/controllers/PlayerRules.h"
#include "scene/multiplayer/CMatchLink.h"
#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/IMatchWorld.h"

namespace vdl {
namespace GR4 {

// A projectile in flight as the match holds it.
struct TMatchProjectile {
    uint32_t id;
    uint32_t weapon;
    // The host's: where and when it saw the launch, and at what speed
    // (metres a tick).
    GVec3<float> launch{0.0f, 0.0f, 0.0f};
    GVec3<float> velocity{0.0f, 0.0f, 0.0f};
    uint32_t tick = 0;
};

class CMatchAuthority {
public:
    static constexpr uint32_t kTicksPerSecond = 30;
    // Latency and jitter: a device's records may reach the host this many
    // ticks late and bunched together. A player may move this much faster
    // for a moment (his move allowance holds this many ticks of running, and
    // a metre more), and fire this many ticks of shots at once, before the
    // host refuses what is beyond his speed or his weapon's fire rate.
    static constexpr uint32_t kLatencyTicks = kTicksPerSecond / 2;
    static constexpr float kMoveSlack = 1.0f;
    // Move records a device sends a tick at most: CLevelMultiplayer::OnTick
    // runs Refresh_Position once a tick (every third tick while the pose
    // changes, at once when the player starts or stops). The host takes
    // this rate, and this many ticks of records bunched at once.
    static constexpr float kMoveRecordsPerTick = 1.0f;
    // Metres a player may fall per second beyond his moves' allowance.
    static constexpr float kFallSpeed = 20.0f;
    // Metres between where the host holds a player and where a device saw
    // him: the victim from the point a hit landed, a shot's source from the
    // shooter's body (his eye, his muzzle).
    static constexpr float kAimSlack = 3.0f;
    static constexpr float kSourceSlack = 2.0f;
    // Metres beyond a weapon's range the attacker and his victim may stand.
    static constexpr float kReachSlack = 4.0f;
    // Metres a projectile may burst beyond where its launch speed carries it
    // in the time passed (bounces, the halves of its records).
    static constexpr float kFlightSlack = 2.0f;
    // Metres from the spot the host granted a respawn at.
    static constexpr float kSpawnSlack = 0.5f;
    // Ticks between two knife hits of one attacker on one victim.
    static constexpr uint32_t kKnifeTicks = 10;
    // Metres from a pick-up within which a player is offered it.
    static constexpr float kPickupReach = 3.0f;

    CMatchAuthority(CMatchLink& link, CMatchRoster& players) : mLink(link), mRoster(players) {}
    CMatchAuthority(const CMatchAuthority&) = delete;
    CMatchAuthority& operator=(const CMatchAuthority&) = delete;
    // The device's world; it outlives the match.
    void Start(IMatchWorld* world) { mWorld = world; }
    // The players' rules of the world's level; the weapons are read again
    // when first needed.
    void ReadRules();

    // A fresh player: where he is, a full life and a full allowance.
    void StartPlayer(TMatchPlayer& row, const GVec3<float>& position);
    // Every tick of the match: remote lives recover as the rules say.
    void Update();
    // The life the host holds of a player; -1 for no such player.
    float Life(uint8_t gamePlayerId);
    // Where the host holds the player now.
    bool Position(TMatchPlayer& row, GVec3<float>& out);
    // The host holds the player killed now.
    void Kill(TMatchPlayer& row);
    // Each check: false with the reason when refused. A move record the
    // host takes at all: from a player it holds alive, within the rate his
    // device sends them; one refused is dropped, nothing is sent back. The
    // reason stays null for a record his device sent before it learnt of
    // his death (within the latency window of it): dropped unlogged.
    bool CheckMoveRecord(TMatchPlayer& row, const char*& reason);
    // A move within his allowance and not through geometry.
    bool CheckMove(TMatchPlayer& row, const TMoveInfo& move, const char*& reason);
    // The sender is put back where the host holds him.
    void Correct(TMatchPlayer& row);
    // A shot: he lives, holds a weapon that shoots, within its fire rate.
    bool CheckShot(TMatchPlayer& row, const char*& reason);
    // A point the player may have been at now (a shot's source, a launch):
    // near where the host holds him, not through geometry.
    bool CouldBeAt(TMatchPlayer& row, const GVec3<float>& point);
    // A pick-up asked for: he lives, and stands within its reach (and a
    // moment's run, for latency) where the host holds him.
    bool CheckPickup(TMatchPlayer& row, const GVec3<float>& pickup, const char*& reason);
    // A launch of a projectile weapon he holds, from where he can be, at no
    // more than its speed.
    bool CheckLaunch(TMatchPlayer& row, const TProjectileInfo& projectile, const char*& reason);
    // A burst where the projectile could have flown since its launch.
    bool CheckFlight(const TMatchProjectile& projectile, const GVec3<float>& burst, const char*& reason);
    // The host's own life bookkeeping of a remote victim: the damage it
    // applied, a lower life his device reports.
    void ApplyDamage(TMatchPlayer& victim, float amount);

private:
    TMatchPlayer* Own() { return mRoster.Own(mLink.OwnId()); }
    void RefillAllowances(TMatchAuthority& held);
    float FastestWeaponFactor();
    // The farthest a player may walk in one tick now (metres): the players'
    // own walking step at full stick with the fastest weapon.
    float MoveReach();

    CMatchLink& mLink;
    CMatchRoster& mRoster;
    IMatchWorld* mWorld = nullptr;
    TPlayerRules mRules;
    float mFastestWeaponFactor = 0.0f;  // 0 until read
};

}  // namespace GR4
}  // namespace vdl

// The host as the match's authority, one row per attack of a hostile device:
// the engine's real session host and two clients on loopback, every device
// with its own recording world, a fresh match for each row. The host stands
// at x = 0, the hostile device's player (client 0, game player 2) at x = 20
// and the third player (client 1, game player 3) at x = 10, on a floor (a
// slab under z = 0) of the host's level; the hostile device sends its
// records on a container of its own. Each row says what each player's own
// device shows of his life afterwards and every line the host logs for the
// hostile device, in order: each refusal once.
#include "scene/multiplayer/CLevelMultiplayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MatchFixture.h"

namespace {

using namespace vdl::GR4;
using gr4test::RecordedEntity;
using gr4test::RecordedWall;
using gr4test::Rogue;
using vdl::GVec3;

const GVec3<float> kHost(0.0f, 0.0f, 0.0f), kHostile(20.0f, 0.0f, 0.0f), kThird(10.0f, 0.0f, 0.0f);

class MatchAuthority;

struct TAttack {
    const char* name;
    std::function<void(MatchAuthority&)> play;
    float hostLife, thirdLife;  // on each one's own device, afterwards
    // The host's lines about the hostile device ("refused " left out).
    std::vector<std::string> refusals;
    int kills;  // kill lines on every device
    // More checks; with one, `refusals` lists only the lines that must come first.
    std::function<void(MatchAuthority&)> check;
};

void PrintTo(const TAttack& attack, std::ostream* out) { *out << attack.name; }

class MatchAuthority : public gr4test::MatchFixture, public ::testing::WithParamInterface<TAttack> {
public:
    // The rows reach the devices.
    using MatchFixture::Matches;
    using MatchFixture::mClientMatch;
    using MatchFixture::mServerMatch;
    using MatchFixture::Wait;

    void SetUp() override {
        MatchFixture::SetUp();
        ASSERT_TRUE(OpenMatch(2));
        // The host draws area 0, the first joiner the area farthest from it,
        // the second the one left.
        for (gr4test::MatchDevice* device : Matches()) device->World().mAreas = {At(0), At(20), At(10)};
        ASSERT_TRUE(LoadAll());
        ASSERT_EQ(mServerMatch.Own()->info.pose.mPos.x, kHost.x);
        ASSERT_EQ(mClientMatch[0].Own()->info.pose.mPos.x, kHostile.x);
        ASSERT_EQ(mClientMatch[1].Own()->info.pose.mPos.x, kThird.x);
        HostWorld().mWalls.push_back({GVec3<float>(-100.0f, -100.0f, -10.0f), GVec3<float>(100.0f, 100.0f, -0.01f)});
        mRogue.Attach(mClients[0]);
        ASSERT_TRUE(WaitForMatchIds(0));
    }
    void TearDown() override {
        mRogue.Release();
        MatchFixture::TearDown();
    }

    gr4test::RecordingMatchWorld& HostWorld() { return mServerMatch.World(); }
    void Wall(const GVec3<float>& low, const GVec3<float>& high) { HostWorld().mWalls.push_back({low, high}); }

    // The hostile device's records.
    void Shot(const GVec3<float>& at) {
        TShootInfo shot;
        shot.player = 2;
        shot.target[0] = at.x, shot.target[1] = at.y, shot.target[2] = at.z;
        mRogue.Broadcast(kMsgPlayerShoot, EncodePlayerShoot(shot));
    }
    void Damage(uint8_t victim, uint8_t weapon, float amount, const GVec3<float>& source, const GVec3<float>& impact) {
        TDamageInfo damage;
        damage.attacker = 2;
        damage.victim = victim;
        damage.weapon = weapon;
        damage.amount = amount;
        damage.life = 0.0f;  // always the claim of a kill: never taken
        damage.vector1[0] = source.x, damage.vector1[1] = source.y, damage.vector1[2] = source.z;
        damage.vector2[0] = impact.x, damage.vector2[1] = impact.y, damage.vector2[2] = impact.z;
        mRogue.Broadcast(kMsgPlayerDamage, EncodePlayerDamage(damage));
    }
    void Launch(uint32_t id, uint32_t weapon, const GVec3<float>& at, const GVec3<float>& velocity) {
        TProjectileInfo projectile;
        projectile.player = 2;
        projectile.projectile = id;
        projectile.weapon = weapon;
        projectile.launched = true;
        projectile.pose.mPos = at;
        projectile.velocity[0] = velocity.x, projectile.velocity[1] = velocity.y, projectile.velocity[2] = velocity.z;
        mRogue.Broadcast(kMsgPlayerCreateProjectile, EncodeCreateProjectile(projectile));
    }
    void Burst(uint32_t id, const GVec3<float>& at) {
        TProjectileInfo burst;
        burst.player = 2;
        burst.projectile = id;
        burst.pose.mPos = at;
        mRogue.Broadcast(kMsgPlayerProjectileExplosion, EncodeProjectileState(burst));
    }
    void Move(const GVec3<float>& to) { mRogue.BroadcastBytes(kMsgPOWMove, MoveTo(2, to.x, to.y, to.z)); }
    void Ticks(uint32_t count) {
        for (uint32_t tick = 0; tick < count; ++tick) Tick();
    }
    // Its life of 0 told, and a move this many ticks after the host holds it dead.
    void MoveWhenDead(uint32_t ticks) {
        TStateInfo dead;
        dead.player = 2;
        dead.life = 0.0f;
        mRogue.Broadcast(kMsgPlayerState, EncodePlayerState(dead));
        ASSERT_TRUE(Wait([&] { return HostWorld().CountPrefix("kill ") == 1; }));
        Ticks(ticks);
        Move(GVec3<float>(21.5f, 0.0f, 0.0f));
    }
    void CheckDeadBodyStays() {
        const std::vector<std::string>& own = mClientMatch[0].Own()->actions;
        EXPECT_EQ(std::count(own.begin(), own.end(), "teleport"), 0) << "no correction sent";
        for (gr4test::MatchDevice* seen : {&mServerMatch, &mClientMatch[1]}) {
            const RecordedEntity* copy = seen->World().ById(0x20000000u);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->info.pose.mPos.x, kHostile.x) << "no copy moved";
            EXPECT_EQ(std::count_if(copy->fed.begin(), copy->fed.end(),
                                    [](const std::string& fed) { return fed.compare(0, 5, "move ") == 0; }),
                      0)
                << "no move fed";
        }
    }
    // Until the host has read and decided everything sent: the hits that
    // wait for their shots have waited out.
    void Settle() { Ticks(CMatchDamage::kPendingDamageTicks + 4); }

    std::vector<std::string> HostileLines() {
        std::vector<std::string> lines;
        for (const std::string& call : HostWorld().mCalls) {
            if (call.compare(0, 8, "refused ") == 0 || call.compare(0, 8, "further ") == 0) {
                EXPECT_NE(call.find("\"Client0\""), std::string::npos) << "only the hostile device is refused: " << call;
                const size_t from = call.find(" from \"Client0\"");
                lines.push_back(call.compare(0, 8, "refused ") == 0 && from != std::string::npos
                                    ? call.substr(8, from - 8) + call.substr(from + 15)
                                    : call);
            }
        }
        return lines;
    }

    Rogue mRogue;
};

TEST_P(MatchAuthority, EachAttackIsRefusedOrDecidedByTheHost) {
    const TAttack& attack = GetParam();
    attack.play(*this);
    Settle();
    EXPECT_EQ(mServerMatch.Own()->info.life, attack.hostLife) << "the host's player's life";
    EXPECT_EQ(mClientMatch[1].Own()->info.life, attack.thirdLife) << "the third player's life on his own device";
    const std::vector<std::string> lines = HostileLines();
    if (attack.check) {
        ASSERT_GE(lines.size(), attack.refusals.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(attack.refusals.size())),
                  attack.refusals);
        attack.check(*this);
    } else {
        EXPECT_EQ(lines, attack.refusals) << "each refusal logged once, in order";
    }
    for (gr4test::MatchDevice* device : Matches()) {
        EXPECT_EQ(device->World().CountPrefix("kill "), attack.kills) << "kills on every device";
        if (device != &mServerMatch) {
            EXPECT_EQ(device->World().CountPrefix("refused "), 0) << "the host relays only what it took";
        }
    }
}

const TAttack kAttacks[] = {
    {"AShotFromWhereItsSenderStandsCounts",
     [](MatchAuthority& t) {
         t.Shot(kHost);
         t.Damage(1, 0, 30.0f, kHostile, kHost);
     },
     70.0f, 100.0f, {}, 0, nullptr},
    {"AHitBeforeItsShotWaitsForIt",
     [](MatchAuthority& t) {
         t.Damage(3, 0, 10.0f, kHostile, kThird);
         t.Shot(kThird);
     },
     100.0f, 90.0f, {}, 0, nullptr},
    {"AHitWithoutAShot", [](MatchAuthority& t) { t.Damage(1, 0, 1.0f, kHostile, kHost); }, 100.0f, 100.0f,
     {"MsgId_PlayerDamage: no shot it fired"}, 0, nullptr},
    {"AShotThroughAWall",
     [](MatchAuthority& t) {
         t.Wall(GVec3<float>(14.0f, -5.0f, -1.0f), GVec3<float>(15.0f, 5.0f, 3.0f));
         t.Shot(kHost);
         t.Damage(1, 0, 30.0f, kHostile, kHost);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: through the level's geometry"}, 0, nullptr},
    {"AShotFromSixMetresUnderTheFloor",
     [](MatchAuthority& t) {
         t.Shot(kHost);
         t.Damage(1, 0, 100.0f, GVec3<float>(20.0f, 0.0f, -6.0f), kHost);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: from where its sender cannot be"}, 0, nullptr},
    {"AShotFromFarOutOfReachOfItsLastPlace",
     [](MatchAuthority& t) {
         t.Shot(kHost);
         t.Damage(1, 0, 100.0f, GVec3<float>(40.0f, 8.0f, 0.9f), kHost);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: from where its sender cannot be"}, 0, nullptr},
    {"AHitAwayFromItsVictim",
     [](MatchAuthority& t) {
         t.Shot(GVec3<float>(0.0f, 8.0f, 0.0f));
         t.Damage(1, 0, 100.0f, kHostile, GVec3<float>(0.0f, 8.0f, 0.0f));
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: a hit away from its victim"}, 0, nullptr},
    {"AWeaponItDoesNotHold",
     [](MatchAuthority& t) {
         t.Shot(kHost);
         t.Damage(1, 6, 30.0f, kHostile, kHost);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: a weapon it does not hold"}, 0, nullptr},
    {"MoreDamageThanItsWeaponDeals",
     [](MatchAuthority& t) {
         t.Shot(kHost);
         t.Damage(1, 0, 150.0f, kHostile, kHost);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: more damage than its weapon deals"}, 0, nullptr},
    {"AMoveOf19MetresInOneTickThenAKnifeFromBesideTheHost",
     [](MatchAuthority& t) {
         t.Move(GVec3<float>(1.0f, 0.0f, 0.0f));
         t.Damage(1, 1, 50.0f, GVec3<float>(1.0f, 0.0f, 0.0f), kHost);
     },
     100.0f, 100.0f,
     {"MsgId_POWMove: faster than its player runs", "MsgId_PlayerDamage: from where its sender cannot be"}, 0,
     [](MatchAuthority& t) {
         const std::vector<std::string>& own = t.mClientMatch[0].Own()->actions;
         EXPECT_EQ(std::count(own.begin(), own.end(), "teleport"), 1) << "the sender is put back";
         EXPECT_EQ(t.mClientMatch[0].Own()->info.pose.mPos.x, kHostile.x);
         for (gr4test::MatchDevice* seen : {&t.mServerMatch, &t.mClientMatch[1]}) {
             const RecordedEntity* copy = seen->World().ById(0x20000000u);
             ASSERT_NE(copy, nullptr);
             EXPECT_EQ(copy->info.pose.mPos.x, kHostile.x) << "no copy moved";
         }
     }},
    {"AMoveThroughAWall",
     [](MatchAuthority& t) {
         t.Wall(GVec3<float>(21.0f, -5.0f, -1.0f), GVec3<float>(21.5f, 5.0f, 3.0f));
         t.Move(GVec3<float>(22.0f, 0.0f, 0.0f));
     },
     100.0f, 100.0f, {"MsgId_POWMove: through the level's geometry"}, 0,
     [](MatchAuthority& t) { EXPECT_EQ(t.mClientMatch[0].Own()->info.pose.mPos.x, kHostile.x); }},
    {"AMoveWithinTheRunSpeedIsTakenAndRelayed", [](MatchAuthority& t) { t.Move(GVec3<float>(21.5f, 0.0f, 0.0f)); },
     100.0f, 100.0f, {}, 0,
     [](MatchAuthority& t) {
         const RecordedEntity* copy = t.mClientMatch[1].World().ById(0x20000000u);
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(copy->fed, (std::vector<std::string>{"move 21.5 0 0"}));
     }},
    {"MovesAtTheRunSpeedOnAHostThatDropsTicks",
     // The host's frames come every 50 ms and run a tick and a half of the
     // two they took: the peer's moves at the run speed are still taken.
     [](MatchAuthority& t) {
         const float step = vdl::GR4::MoveSpeed(t.HostWorld().GetPlayerRules(), false, 1.0f) * 0.05f;
         for (int frame = 1; frame <= 120; ++frame) {
             t.Move(GVec3<float>(kHostile.x + step * float(frame), 0.0f, 0.0f));
             t.HostWorld().mDroppedMs += 17;
             t.Ticks(1);
         }
     },
     100.0f, 100.0f, {}, 0,
     [](MatchAuthority& t) {
         const RecordedEntity* copy = t.mClientMatch[1].World().ById(0x20000000u);
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(t.HostileLines(), std::vector<std::string>{}) << "no move refused";
         EXPECT_EQ(copy->fed.size(), 120u) << "every move relayed";
     }},
    // His device tells of his death, then moves his body: dropped, and
    // nothing is sent back to put him anywhere; a move of the latency window
    // after it may have left before his device learnt of it: not logged.
    {"AMoveOfAPlayerTheHostHoldsDead", [](MatchAuthority& t) { t.MoveWhenDead(CMatchAuthority::kLatencyTicks + 1); },
     100.0f, 100.0f, {"MsgId_POWMove: a player who is dead"}, 1, &MatchAuthority::CheckDeadBodyStays},
    {"AMoveJustAfterItsPlayersDeath", [](MatchAuthority& t) { t.MoveWhenDead(CMatchAuthority::kLatencyTicks - 2); },
     100.0f, 100.0f, {}, 1, &MatchAuthority::CheckDeadBodyStays},
    {"ABurstOfTwoHundredMoveRecordsAtOnce",
     // Each a centimetre on, well within his run: the host takes his
     // device's rate of one a tick with half a second's bunching, and
     // relays none of the rest.
     [](MatchAuthority& t) {
         for (int record = 1; record <= 200; ++record) {
             t.Move(GVec3<float>(kHostile.x + 0.01f * float(record), 0.0f, 0.0f));
         }
     },
     100.0f, 100.0f, {"MsgId_POWMove: more often than its device sends moves"}, 0,
     [](MatchAuthority& t) {
         const RecordedEntity* copy = t.mClientMatch[1].World().ById(0x20000000u);
         ASSERT_NE(copy, nullptr);
         // Half a second's records, and one a tick the host runs while the
         // burst still arrives (a tick or two).
         EXPECT_GE(copy->fed.size(), size_t(CMatchAuthority::kLatencyTicks)) << "the bunching allowed relayed";
         EXPECT_LE(copy->fed.size(), size_t(CMatchAuthority::kLatencyTicks + 2)) << "no more relayed";
         const std::vector<std::string>& own = t.mClientMatch[0].Own()->actions;
         EXPECT_EQ(std::count(own.begin(), own.end(), "teleport"), 0) << "no correction sent";
         EXPECT_EQ(t.HostWorld().Count("further refusals from \"Client0\" are not logged"), 1) << "a flood fills no log";
     }},
    {"TwoHundredShotsEachWithAHitOfAHalf",
     [](MatchAuthority& t) {
         for (int shot = 0; shot < 200; ++shot) {
             t.Shot(kHost);
             t.Damage(1, 0, 0.5f, kHostile, kHost);
         }
     },
     // Its allowance of half a second's fire: five shots of the pistol's three ticks.
     97.5f, 100.0f, {"MsgId_PlayerShoot: faster than its weapon fires"}, 0,
     [](MatchAuthority& t) {
         EXPECT_EQ(t.HostWorld().Count("further refusals from \"Client0\" are not logged"), 1) << "a flood fills no log";
     }},
    {"ABlastWithoutALaunch",
     [](MatchAuthority& t) {
         t.Burst(0x20000009u, kHost);
         t.Damage(1, 4, 100.0f, kHost, kHost);
     },
     100.0f, 100.0f,
     {"MsgId_PlayerProjectileExplosion: no projectile of its in flight",
      "MsgId_PlayerDamage: no blast of its own near the victim"},
     0, nullptr},
    {"AGrenadesBlastCountsOncePerVictim",
     [](MatchAuthority& t) {
         t.Launch(0x20000001u, 3, kHostile, GVec3<float>(-0.5f, 0.0f, 0.3f));
         t.Ticks(20);
         t.Burst(0x20000001u, kThird);
         t.Damage(3, 4, 40.0f, kThird, kThird);
         t.Damage(3, 4, 40.0f, kThird, kThird);
     },
     100.0f, 60.0f, {"MsgId_PlayerDamage: no blast of its own near the victim"}, 0, nullptr},
    {"AGrenadesBurstFollowedByAnotherWeaponsBlast",
     [](MatchAuthority& t) {
         t.Launch(0x20000001u, 3, kHostile, GVec3<float>(-0.5f, 0.0f, 0.3f));
         t.Ticks(20);
         t.Burst(0x20000001u, kThird);
         t.Damage(3, 5, 100.0f, kThird, kThird);
     },
     100.0f, 100.0f, {"MsgId_PlayerDamage: no blast of its own near the victim"}, 0, nullptr},
    {"AGrenadeOfZeroSpeedBurstTwentyMetresAway",
     [](MatchAuthority& t) {
         t.Launch(0x20000001u, 3, kHostile, GVec3<float>(0.0f, 0.0f, 0.0f));
         t.Burst(0x20000001u, kHost);
         t.Damage(1, 4, 100.0f, kHost, kHost);
     },
     100.0f, 100.0f,
     {"MsgId_PlayerProjectileExplosion: farther than it could have flown",
      "MsgId_PlayerDamage: no blast of its own near the victim"},
     0, nullptr},
    {"APistolsProjectileBurstOnTheHost",
     [](MatchAuthority& t) {
         t.Launch(0x20000001u, 0, kHostile, GVec3<float>(-1.0f, 0.0f, 0.0f));
         t.Burst(0x20000001u, kHost);
         t.Damage(1, 5, 100.0f, kHost, kHost);
     },
     100.0f, 100.0f,
     {"MsgId_PlayerCreateProjectile: no projectile weapon",
      "MsgId_PlayerProjectileExplosion: no projectile of its in flight",
      "MsgId_PlayerDamage: no blast of its own near the victim"},
     0, nullptr},
    {"AGrenadeLaunchedFromWhereItsSenderCannotBe",
     [](MatchAuthority& t) { t.Launch(0x20000001u, 3, kHost, GVec3<float>(0.1f, 0.0f, 0.1f)); }, 100.0f, 100.0f,
     {"MsgId_PlayerCreateProjectile: from where its sender cannot be"}, 0, nullptr},
    {"AShotAHitAndALifeOfZeroAfterTheEnd",
     [](MatchAuthority& t) {
         t.mServerMatch.Match().EndOfMatch(true);
         ASSERT_TRUE(t.Wait([&] { return t.mClientMatch[0].Match().IsEndOfMatch(); }));
         t.Shot(kHost);
         t.Damage(1, 0, 100.0f, kHostile, kHost);
         TStateInfo dead;
         dead.player = 2;
         dead.life = 0.0f;
         t.mRogue.Broadcast(kMsgPlayerState, EncodePlayerState(dead));
     },
     100.0f, 100.0f,
     {"MsgId_PlayerShoot: after the end of the match", "MsgId_PlayerDamage: after the end of the match",
      "MsgId_PlayerState: after the end of the match"},
     0, nullptr},
    // A hit that reached the host before its shot and still waits for it when
    // the match ends is refused for the end at the next tick, not left to
    // meet a shot later.
    {"AHitWaitingForItsShotWhenTheMatchEnds",
     [](MatchAuthority& t) {
         t.Damage(1, 0, 100.0f, kHostile, kHost);
         t.Ticks(2);
         t.mServerMatch.Match().EndOfMatch(true);
         ASSERT_TRUE(t.Wait([&] { return t.mClientMatch[0].Match().IsEndOfMatch(); }));
         t.Ticks(1);
         t.Shot(kHost);
     },
     100.0f, 100.0f,
     {"MsgId_PlayerDamage: after the end of the match", "MsgId_PlayerShoot: after the end of the match"}, 0,
     nullptr},
    {"AVictimWhoseDeviceNeverReportsItsDeath",
     [](MatchAuthority& t) {
         t.mClientMatch[1].World().mRefusesToDie = true;
         for (int hit = 0; hit < 5; ++hit) {
             t.Shot(kThird);
             t.Damage(3, 0, 100.0f, kHostile, kThird);
         }
     },
     100.0f, 0.0f,
     {"MsgId_PlayerDamage: a victim who is dead", "MsgId_PlayerDamage: a victim who is dead",
      "MsgId_PlayerDamage: a victim who is dead", "MsgId_PlayerDamage: a victim who is dead"},
     1,
     [](MatchAuthority& t) {
         for (gr4test::MatchDevice* device : t.Matches()) {
             EXPECT_EQ(device->World().Count("kill Client0 > Client1 10"), 1) << "the host's kill, on every device";
         }
     }},
    {"ARespawnWhereTheHostGrantedNone",
     [](MatchAuthority& t) {
         TRespawnInfo respawn;
         respawn.player = 2;
         respawn.pose.mPos = kHost;
         t.mRogue.Broadcast(kMsgPlayerRespawn, EncodePlayerRespawn(respawn));
     },
     100.0f, 100.0f, {"MsgId_PlayerRespawn: not where the host granted its respawn"}, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Attacks, MatchAuthority, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<TAttack>& info) { return std::string(info.param.name); });

}  // namespace

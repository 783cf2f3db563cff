// The in-match logic on the engine's real session host and clients on
// loopback, every device with its own recording world: joining and ids,
// respawn positions, movement records, damage and kills, friendly fire, the
// clock and the end of the match, lost players and failed sessions, and
// records sent in another player's name.
#include "scene/multiplayer/CLevelMultiplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "scene/multiplayer/CMatchConfig.h"
#include "utils/GameMath.h"
#include "MatchFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::Listener;
using gr4test::MatchDevice;
using gr4test::RecordedEntity;
using gr4test::RecordingMatchWorld;
using gr4test::Rogue;
using vdl::krtNetInt64;
using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

class Match : public gr4test::MatchFixture {
protected:
    // Loads the server's level, then client `index`'s, and waits until every
    // device lists the `players` players.
    bool LoadClient(int index, size_t players) {
        if (!WaitForMatchIds(index)) return false;
        mClientMatch[index].Match().NotifyLevelLoaded();
        return Wait([&] {
            if (mServerMatch.Probe().GetPlayers().size() != players) return false;
            return mClientMatch[index].Probe().GetPlayers().size() == players;
        });
    }
    // The row of `device`'s player as `seen` knows it.
    const TMatchPlayer* Row(MatchDevice& seen, MatchDevice& device) {
        return seen.Match().GetPlayerInfo(device.Id());
    }
    // Every device's copy of `device`'s row shows `respawns`.
    bool AllSeeRespawns(MatchDevice& device, uint32_t respawns) {
        for (MatchDevice* seen : Matches()) {
            const TMatchPlayer* row = Row(*seen, device);
            if (row == nullptr || row->respawns != respawns) return false;
        }
        return true;
    }
};

TEST_F(Match, PlayersGetIdsInJoinOrderAndALateJoinerLearnsTheMatchInOrder) {
    ASSERT_TRUE(OpenMatch(3));
    mServerMatch.Match().NotifyLevelLoaded();
    EXPECT_EQ(mServerMatch.OwnEntityId(), 0x10000000u);
    EXPECT_EQ(mServerMatch.World().Count("queue LoadingMP_Done"), 1);
    EXPECT_EQ(mServerMatch.World().Count("empty grenades"), 1);
    ASSERT_TRUE(LoadClient(0, 2));
    ASSERT_TRUE(LoadClient(1, 3));
    EXPECT_EQ(mClientMatch[0].OwnEntityId(), 0x20000000u);
    EXPECT_EQ(mClientMatch[1].OwnEntityId(), 0x30000000u);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Probe().GetPlayers().size() == 3; }));
    for (MatchDevice* device : Matches()) {
        if (device == &mClientMatch[2]) continue;
        const TMatchPlayer* host = Row(*device, mServerMatch);
        const TMatchPlayer* first = Row(*device, mClientMatch[0]);
        const TMatchPlayer* second = Row(*device, mClientMatch[1]);
        ASSERT_TRUE(host && first && second);
        EXPECT_EQ(host->entityId, 0x10000000u);
        EXPECT_EQ(first->entityId, 0x20000000u);
        EXPECT_EQ(second->entityId, 0x30000000u);
        EXPECT_EQ(CScoreBoardProbe(device->World().mBoard).GetScores().size(), 3u) << "one board line per player";
    }
    EXPECT_EQ(mClientMatch[0].World().Count("queue LoadingMP_Done"), 1);
    EXPECT_FALSE(mClientMatch[0].Probe().IsWaitingForOwnPlayer());
    // A device creates its own player first.
    EXPECT_TRUE(mClientMatch[1].World().mEntities.begin()->second.local);
    EXPECT_EQ(mClientMatch[1].World().mEntities.begin()->second.info.id, 0x30000000u);
    EXPECT_EQ(mServerMatch.Probe().GetPlayerIdFromEntity(0x20000005u), mClientMatch[0].Id())
        << "any entity of a player resolves to him";
    EXPECT_EQ(mServerMatch.Probe().GetPlayerIdFromEntity(0x00000005u), vdl::comPlayerIdInvalid);

    // Client 1 kills client 0 (his device reports his life gone); the clock
    // runs on: a late joiner learns both.
    Hit(mClientMatch[1], mClientMatch[0], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return mServerMatch.World().mBoard.GetPlayerKills(mClientMatch[1].Id()) == 1; }));
    for (int tick = 0; tick < 40; ++tick) Tick();

    // A repeated level-loaded message re-creates nothing.
    Rogue rogue;
    rogue.Attach(mClients[0]);
    Listener bystander;
    bystander.Attach(mClients[1]);
    const size_t hostEntities = mServerMatch.World().mEntities.size();
    const size_t ownEntities = mClientMatch[0].World().mEntities.size();
    krtNetInt64 first = mClientMatch[0].Id();
    rogue.Send(kMsgLevelLoaded, first);
    // Its own posture after it (no move: the host takes none of a player it
    // holds dead): once relayed, the host has read the repeat.
    rogue.Broadcast(kMsgPlayerCrouch, first);
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPlayerCrouch) == 1; }));
    EXPECT_EQ(mServerMatch.World().mEntities.size(), hostEntities) << "no second player for the repeat";
    EXPECT_EQ(CScoreBoardProbe(mServerMatch.World().mBoard).GetScores().size(), 3u);
    for (int frame = 0; frame < 20; ++frame) nettest::Frame();
    EXPECT_EQ(mClientMatch[0].World().mEntities.size(), ownEntities);

    // Client 0 leaves; the next joiner takes the free game player id 2.
    rogue.Release();
    Leave(0);
    ASSERT_TRUE(Wait([&] {
        return mServerMatch.Probe().GetPlayers().size() == 2 && mClientMatch[1].Probe().GetPlayers().size() == 2;
    }));
    EXPECT_EQ(mServerMatch.Match().GetNextPlayerEntityId(), 0x20000000u);

    Listener joiner;
    joiner.Attach(mClients[2]);
    ASSERT_TRUE(LoadClient(2, 3));
    EXPECT_EQ(mClientMatch[2].OwnEntityId(), 0x20000000u);
    ASSERT_TRUE(Wait([&] {
        return mClientMatch[2].World().mBoard.GetPlayerKills(mClientMatch[1].Id()) == 1 &&
               CMatchOutcomeProbe(mClientMatch[2].Match().Outcome()).ElapsedTicks() ==
                   CMatchOutcomeProbe(mServerMatch.Match().Outcome()).ElapsedTicks();
    })) << "the joiner gets the scores and the clock";
    std::vector<std::string> order;
    for (const nettest::MessageLog::TEntry& entry : joiner.mLog.mEntries) {
        if (entry.mName == kMsgCreatePlayer) {
            TCreatePlayerInfo record;
            ASSERT_TRUE(DecodeCreatePlayer(entry.mBytes.data(), uint32_t(entry.mBytes.size()), record));
            order.push_back(RecordingMatchWorld::Hex(record.entityId));
        } else if (entry.mName == kMsgPlayerScore || entry.mName == kMsgElapsedMatchTicks) {
            order.push_back(entry.mName);
        }
    }
    const std::vector<std::string> expected = {"20000000", "10000000", "30000000", kMsgPlayerScore,
                                               kMsgElapsedMatchTicks};
    EXPECT_EQ(order, expected) << "its own record first, then one per player, then scores and clock";
    EXPECT_EQ(CScoreBoardProbe(mClientMatch[2].World().mBoard).GetScores().size(), 3u);

    // The joiner on the freed id is a new player: his first death scores.
    Hit(mClientMatch[1], mClientMatch[2], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return mClientMatch[2].World().mBoard.GetPlayerKills(mClientMatch[1].Id()) == 2; }));
    EXPECT_EQ(mServerMatch.World().mBoard.GetPlayerKills(mClientMatch[1].Id()), 2u);
}

TEST_F(Match, RespawnGoesToTheAreaFarthestFromTheLivingEnemyAndSkipsAreasUsedWithinASecond) {
    ASSERT_TRUE(OpenMatch(1));
    mServerMatch.World().mAreas = {At(0), At(10), At(100)};
    mServerMatch.Match().NotifyLevelLoaded();
    ASSERT_TRUE(LoadClient(0, 2));
    // The host took area 0 (the draw); area 0 was just used, area 2 is the farthest.
    EXPECT_EQ(mServerMatch.Own()->info.pose.mPos.x, 0.0f);
    EXPECT_EQ(mClientMatch[0].Own()->info.pose.mPos.x, 100.0f);

    // The client dies near area 2; the host stands alive on area 0.
    RecordedEntity* body = mServerMatch.World().ById(0x20000000u);
    ASSERT_NE(body, nullptr);
    body->info.life = 0.0f;
    body->info.pose.mPos.x = 90.0f;
    mClientMatch[0].Own()->info.life = 0.0f;
    for (int tick = 0; tick < 31; ++tick) Tick();

    mClientMatch[0].Match().RespawnPlayer();
    mClientMatch[0].Match().RespawnPlayer();
    EXPECT_TRUE(mClientMatch[0].Probe().IsRespawnRequested());
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[0], 1); }));
    EXPECT_FALSE(mClientMatch[0].Probe().IsRespawnRequested());
    // Area 1 is 10 from the living host, area 2 10 from the asker's own body:
    // the first of equal scores wins.
    EXPECT_EQ(mClientMatch[0].Own()->info.pose.mPos.x, 10.0f);
    EXPECT_EQ(mClientMatch[0].World().Count("raise done"), 1) << "one request, one respawn";
    EXPECT_EQ(mClientMatch[0].World().Count("stats respawn"), 1);
    EXPECT_EQ(mClientMatch[0].World().Count("reset hud"), 1);
    EXPECT_EQ(mClientMatch[0].OwnEntityId(), 0x20000000u) << "the game player id stays";

    // At once the host respawns: area 1 was used within the last second.
    mServerMatch.Match().RespawnPlayer();
    EXPECT_EQ(mServerMatch.Own()->info.pose.mPos.x, 100.0f);
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mServerMatch, 1); }));
    RecordedEntity* hostCopy = mClientMatch[0].World().ById(0x10000000u);
    ASSERT_NE(hostCopy, nullptr);
    EXPECT_EQ(hostCopy->info.pose.mPos.x, 100.0f);
    EXPECT_EQ(mClientMatch[0].World().LiveEntities(), 2) << "the old bodies are removed";
}

TEST_F(Match, POWMoveCarriesOnlyTheChangedFields) {
    ASSERT_TRUE(OpenMatch(1));
    ASSERT_TRUE(LoadAll());
    Listener wire;
    wire.Attach(mClients[0]);
    auto moves = [&] {
        std::vector<std::vector<uint8_t>> found;
        for (const nettest::MessageLog::TEntry& entry : wire.mLog.mEntries) {
            if (entry.mName == kMsgPOWMove) found.push_back(entry.mBytes);
        }
        return found;
    };
    RecordedEntity* own = mServerMatch.Own();
    ASSERT_NE(own, nullptr);
    for (int tick = 0; tick < 5; ++tick) Tick();
    EXPECT_TRUE(moves().empty()) << "a player standing still sends nothing";

    // Starts moving: sent on this tick, bits 0 and 1 and x, tick delta 1.
    own->info.speed = 1.0f;
    own->info.pose.mPos.x = 1.5f;
    Tick();
    ASSERT_TRUE(Wait([&] { return moves().size() == 1; }));
    EXPECT_EQ(moves()[0], (std::vector<uint8_t>{0x01, 0x07, 0x01, 0x00, 0x3E}));
    const uint32_t started = mTicks;

    // Moves on: y only, after the third tick, with the ticks since the last.
    own->info.pose.mPos.y = 3.0f;
    Tick();
    Tick();
    EXPECT_EQ(moves().size(), 1u) << "at most every third tick while moving";
    Tick();
    ASSERT_TRUE(Wait([&] { return moves().size() == 2; }));
    EXPECT_EQ(moves()[1], (std::vector<uint8_t>{0x01, 0x08, uint8_t(mTicks - started), 0x00, 0x42}));

    // Stops: bit 1 alone, at once.
    own->info.speed = 0.0f;
    Tick();
    ASSERT_TRUE(Wait([&] { return moves().size() == 3; }));
    EXPECT_EQ(moves()[2].size(), 3u);
    EXPECT_EQ(moves()[2][1], 0x02);
    for (int tick = 0; tick < 10; ++tick) Tick();

    // Turns on the spot: Euler halves only.
    own->info.pose.mQuat = Yaw2Quat(0.5f);
    Tick();
    ASSERT_TRUE(Wait([&] { return moves().size() == 4; })) << "nothing between the stop and the turn";
    const std::vector<uint8_t> turn = moves()[3];
    ASSERT_GE(turn.size(), 5u);
    EXPECT_EQ(turn[1] & 0x1F, 0) << "no position halves and no moving bits";
    int present = 0;
    for (int bit = 5; bit < 8; ++bit) present += (turn[1] >> bit) & 1;
    EXPECT_GE(present, 1);
    EXPECT_EQ(turn.size(), size_t(3 + 2 * present));
    EXPECT_EQ(moves().size(), 4u);
}

TEST_F(Match, DamageIsAppliedOnlyOnTheVictimsDeviceAndStaleRespawnCountsAreDropped) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    RecordedEntity* victim = mClientMatch[1].Own();
    ASSERT_NE(victim, nullptr);
    // A knife hit within reach: the attacker's copy on the victim's device
    // selects slot 2; the host shows the hit on its copy of the victim.
    Walk(mClientMatch[1], vdl::GVec3<float>(2.0f, 0.0f, 0.0f));
    Walk(mClientMatch[0], vdl::GVec3<float>(3.0f, 0.0f, 0.0f));
    Hit(mClientMatch[0], mClientMatch[1], 1, 30.0f, 70.0f);
    ASSERT_TRUE(Wait([&] { return victim->info.life == 70.0f; }));
    ASSERT_EQ(victim->actions.size(), 1u);
    EXPECT_EQ(victim->actions[0].compare(0, 7, "damage "), 0);
    RecordedEntity* attackerCopy = mClientMatch[1].World().ById(0x20000000u);
    ASSERT_NE(attackerCopy, nullptr);
    EXPECT_EQ(attackerCopy->actions, (std::vector<std::string>{"slot 2"}));
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[0]}) {
        for (const auto& entry : device->World().mEntities) {
            const bool shown = device == &mServerMatch && entry.second.info.id == 0x30000000u;
            EXPECT_EQ(entry.second.actions.size(), shown ? 1u : 0u) << "only the victim's device applies the hit";
            if (shown) {
                EXPECT_EQ(entry.second.actions[0].compare(0, 4, "hit "), 0);
            }
            EXPECT_EQ(entry.second.info.life, 100.0f) << "a copy's life is its own device's to tell";
        }
    }

    // The victim falls to a shot and respawns; a hit on his earlier life is
    // dropped.
    Hit(mClientMatch[0], mClientMatch[1], 0, 70.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return mServerMatch.World().mBoard.GetPlayerKills(mClientMatch[0].Id()) == 1; }));
    ASSERT_TRUE(TickUntil([&] { return !(victim->info.life > 0.0f); }));
    mClientMatch[1].Match().RespawnPlayer();
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[1], 1); }));
    RecordedEntity* reborn = mClientMatch[1].Own();
    ASSERT_NE(reborn, nullptr);
    Rogue rogue;
    rogue.Attach(mClients[0]);
    TDamageInfo stale;
    stale.attacker = 2;
    stale.victim = 3;
    stale.respawnCount = 0;
    stale.amount = 50.0f;
    stale.life = 50.0f;
    rogue.Broadcast(kMsgPlayerDamage, EncodePlayerDamage(stale));
    Hit(mClientMatch[0], mClientMatch[1], 0, 10.0f, 90.0f);
    ASSERT_TRUE(Wait([&] { return reborn->info.life == 90.0f; }));
    EXPECT_EQ(reborn->actions.size(), 1u) << "the stale hit did nothing, the current one landed";
}

TEST_F(Match, ThreeLethalHitsOnOneLifeScoreOneKillAndARespawnStartsANewLife) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    Listener marker;
    marker.Attach(mClients[1]);
    // Each hit claims a life of 0 or below; the host counts 40 a hit, so
    // the third takes the last life it holds: the host's kill.
    for (float life : {0.0f, -10.0f, -20.0f}) Hit(mClientMatch[0], mClientMatch[1], 0, 40.0f, life);
    ASSERT_TRUE(Wait([&] { return mClientMatch[1].Own()->actions.size() == 3; }));
    EXPECT_EQ(mClientMatch[1].Own()->info.life, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return mClientMatch[0].World().CountPrefix("kill ") == 1; }));
    for (int tick = 0; tick < 10; ++tick) Tick();
    // The host has handled the death; what it sent before this reaches client 1 first.
    mServerMatch.Match().NotifyCrouch();
    ASSERT_TRUE(Wait([&] { return marker.mLog.Count(vdl::GR4::kMsgPlayerCrouch) == 1; }));
    EXPECT_EQ(marker.mLog.Count(kMsgPlayerKilled), 1);
    for (MatchDevice* device : Matches()) {
        const CScoreBoard& board = device->World().mBoard;
        EXPECT_EQ(board.GetPlayerKills(mClientMatch[0].Id()), 1u) << "one kill for three lethal hits";
        ASSERT_NE(board.GetPlayerScore(mClientMatch[1].Id()), nullptr);
        EXPECT_EQ(board.GetPlayerScore(mClientMatch[1].Id())->deaths, 1u);
        EXPECT_EQ(device->World().Count("kill Client0 > Client1 10"), 1);
    }
    RecordingMatchWorld& victimWorld = mClientMatch[1].World();
    EXPECT_EQ(victimWorld.mTexts["killed_by"], "Client0");
    EXPECT_EQ(victimWorld.mTexts["killed_with_weapon"], "gui/kill0.tex");
    EXPECT_EQ(victimWorld.mSettings["killed_by_yourself"], 0.0f);
    EXPECT_EQ(victimWorld.Count("stats death 0"), 1);
    EXPECT_EQ(mClientMatch[0].World().Count("stats kill 0"), 1);
    EXPECT_FALSE(mServerMatch.Match().IsFriendlyFire(0x10000000u, 0x10000000u, 0)) << "free-for-all";

    // A new life can be killed again.
    mClientMatch[1].Match().RespawnPlayer();
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[1], 1); }));
    Hit(mClientMatch[0], mClientMatch[1], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] {
        for (MatchDevice* device : Matches()) {
            if (device->World().mBoard.GetPlayerKills(mClientMatch[0].Id()) != 2) return false;
        }
        return true;
    }));

    // A suicide: a death, no kill, no victim name, icon -1. The host's own
    // explosion took its player's life (its entity applied the hit).
    Hit(mServerMatch, mServerMatch, 4, 100.0f, 0.0f);
    mServerMatch.Own()->info.life = 0.0f;
    Tick();
    EXPECT_EQ(mServerMatch.World().Count("kill Host >  -1"), 1);
    EXPECT_EQ(mServerMatch.World().mTexts["killed_by"], "");
    EXPECT_EQ(mServerMatch.World().mSettings["killed_by_yourself"], 1.0f);
    EXPECT_EQ(mServerMatch.World().mBoard.GetPlayerKills(mServerMatch.Id()), 0u);
}

TEST_F(Match, FriendlyFireFollowsTheTeamsAndOwnExplosionsAlwaysHurt) {
    ASSERT_TRUE(OpenMatch(2, 1.0f));
    ASSERT_TRUE(LoadAll());
    CMatchConfig& config = *mHost.mConfig;
    // Three players in two teams: one pair shares a team.
    std::vector<uint32_t> ids = {0x10000000u, 0x20000000u, 0x30000000u};
    std::vector<int32_t> teams;
    for (MatchDevice* device : Matches()) teams.push_back(config.GetPlayerTeam(device->Id()));
    int mateA = -1, mateB = -1, other = -1;
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            if (teams[a] == teams[b]) mateA = a, mateB = b;
        }
    }
    ASSERT_GE(mateA, 0) << "two of three share a team";
    other = 3 - mateA - mateB;
    struct TCase {
        uint32_t attacker, victim;
        int32_t weapon;
        bool friendly;
        const char* what;
    };
    const TCase cases[] = {
        {ids[mateA], ids[mateB], 0, true, "a team mate's bullet"},
        {ids[mateA] | 7u, ids[mateB], 3, true, "a team mate's grenade (his projectile's id)"},
        {ids[mateA], ids[other], 0, false, "an enemy"},
        {ids[mateA], ids[mateA], 4, false, "his own explosion always hurts"},
        {ids[mateA], ids[mateA], 0, true, "his own bullet does not"},
        {0x00000005u, ids[mateA], 4, false, "a level entity"},
        {ids[mateA], 0x70000000u, 0, false, "no such player"},
    };
    for (const TCase& item : cases) {
        for (MatchDevice* device : Matches()) {
            EXPECT_EQ(device->Match().IsFriendlyFire(item.attacker, item.victim, item.weapon), item.friendly)
                << item.what;
        }
    }
    // Team kills publish the team settings.
    Hit(*Matches()[size_t(other)], *Matches()[size_t(mateA)], 0, 100.0f, 0.0f);
    if (Matches()[size_t(mateA)] == &mServerMatch) mServerMatch.Own()->info.life = 0.0f;
    const char* winner = teams[size_t(other)] == 0 ? "teama_winner" : "teamb_winner";
    const char* loser = teams[size_t(other)] == 0 ? "teamb_winner" : "teama_winner";
    ASSERT_TRUE(TickUntil([&] {
        for (MatchDevice* device : Matches()) {
            if (device->World().GetSetting(winner) != 1.0f) return false;
        }
        return true;
    }));
    for (MatchDevice* device : Matches()) EXPECT_EQ(device->World().GetSetting(loser), 0.0f);
}

TEST_F(Match, TheClockFollowsTheServerAndTheMatchEndsAtTheKillsLimitOnce) {
    // Kills limit entry 1 (2 kills), time limit entry 2 (300 s).
    ASSERT_TRUE(OpenMatch(1, 0.0f, 1.0f, 2.0f));
    ASSERT_TRUE(LoadAll());
    for (int extra = 0; extra < 7; ++extra) mClientMatch[0].Match().OnTick();
    EXPECT_NE(CMatchOutcomeProbe(mClientMatch[0].Match().Outcome()).ElapsedTicks(),
              CMatchOutcomeProbe(mServerMatch.Match().Outcome()).ElapsedTicks());
    for (uint32_t tick = 0; tick < CMatchOutcome::kTimeSyncTicks; ++tick) Tick();
    ASSERT_TRUE(Wait([&] {
        return CMatchOutcomeProbe(mClientMatch[0].Match().Outcome()).ElapsedTicks() ==
               CMatchOutcomeProbe(mServerMatch.Match().Outcome()).ElapsedTicks();
    })) << "the server's count overwrites the client's";
    const THUDMultiplayerInfo& hud = mServerMatch.World().mHUD;
    EXPECT_EQ(hud.mKillLimit, 2);
    EXPECT_EQ(hud.mSecondsLeft, 300 - int32_t(CMatchOutcomeProbe(mServerMatch.Match().Outcome()).ElapsedTicks() / 30));

    Hit(mServerMatch, mClientMatch[0], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return mServerMatch.World().mBoard.GetPlayerKills(mServerMatch.Id()) == 1; }));
    mClientMatch[0].Match().RespawnPlayer();
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[0], 1); }));
    Tick();
    EXPECT_FALSE(mServerMatch.Match().IsEndOfMatch()) << "one kill of two";
    EXPECT_EQ(mServerMatch.World().mHUD.mTopKills, 1);
    EXPECT_EQ(std::string(mServerMatch.World().mHUD.mOtherName), "Client0") << "the leader is compared with rank 2";
    EXPECT_EQ(mServerMatch.World().mHUD.mMyRank, 1u);
    Hit(mServerMatch, mClientMatch[0], 0, 100.0f, -5.0f);
    ASSERT_TRUE(TickUntil([&] { return mServerMatch.Match().IsEndOfMatch(); }));
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Match().IsEndOfMatch(); }));
    for (int tick = 0; tick < 5; ++tick) Tick();
    mServerMatch.Match().EndOfMatch(true);
    mClientMatch[0].Match().EndOfMatch(true);
    EXPECT_EQ(mServerMatch.World().Count("queue EndOfMatch"), 1);
    EXPECT_EQ(mClientMatch[0].World().Count("queue EndOfMatch"), 1);
    EXPECT_EQ(mServerMatch.World().Count("stats level end 1"), 1) << "the host won";
    EXPECT_EQ(mClientMatch[0].World().Count("stats level end 2"), 1);
    EXPECT_EQ(mServerMatch.Own()->actions, (std::vector<std::string>{"controls off"}));
    ASSERT_FALSE(mClientMatch[0].Own()->actions.empty());
    EXPECT_EQ(mClientMatch[0].Own()->actions.back(), "controls off");
    EXPECT_EQ(mClientMatch[0].World().GetSetting("teama_winner"), 0.0f) << "no team kills";
    mServerMatch.Match().End();
    mClientMatch[0].Match().End();
    EXPECT_EQ(mServerMatch.World().Count("stats connection error"), 0) << "a match that ended is no error";
}

TEST_F(Match, ALostPlayerIsRemovedOnceAndAFailedSessionCountsOnce) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    Leave(1);
    ASSERT_TRUE(Wait([&] {
        return mServerMatch.Probe().GetPlayers().size() == 2 && mClientMatch[0].Probe().GetPlayers().size() == 2;
    }));
    for (int tick = 0; tick < 5; ++tick) Tick();
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[0]}) {
        RecordingMatchWorld& world = device->World();
        // The translation's conversions stay text; only "%s" takes the name.
        EXPECT_EQ(world.Count("message PLAYER CONNECTION LOST %n%d: Client1"), 1);
        EXPECT_EQ(world.Count("remove tag 30000000"), 1);
        EXPECT_EQ(CScoreBoardProbe(world.mBoard).GetScores().size(), 2u);
        RecordedEntity* body = world.ById(0x30000000u);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->info.life, 0.0f);
    }

    // The host goes: the client reports its failure once, End adds nothing.
    LeaveHost();
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].World().Count("raise EndOfMatch") == 1; }));
    RecordingMatchWorld& world = mClientMatch[0].World();
    EXPECT_EQ(world.Count("message Disconnected from server"), 1);
    mClientMatch[0].Match().End();
    mClientMatch[0].Match().End();
    EXPECT_EQ(world.Count("stats connection error"), 1);
}

// A joiner shows no pause button until the host creates its player: a host
// that never does ends the wait after 30 s of level ticks as a join that
// timed out (the match's states then unload the level and show the error).
TEST_F(Match, AJoinerWhosePlayerTheHostNeverCreatesGivesUpAfterThirtySeconds) {
    ASSERT_TRUE(OpenMatch(1));
    // The host never loads its level, so it never creates the joiner's player.
    mClientMatch[0].Match().NotifyLevelLoaded();
    RecordingMatchWorld& world = mClientMatch[0].World();
    ASSERT_TRUE(mClientMatch[0].Probe().IsWaitingForOwnPlayer());
    for (uint32_t tick = 1; tick < CLevelMultiplayer::kHostWaitTicks; ++tick) mClientMatch[0].Match().OnTick();
    EXPECT_EQ(world.Count("queue JoinLocalGame_error"), 0) << "not before 30 s";
    mClientMatch[0].Match().OnTick();
    EXPECT_EQ(world.Count("queue JoinLocalGame_error"), 1);
    EXPECT_EQ(world.mTexts["error_message"], "ERR_TIMEOUT");
    for (int tick = 0; tick < 60; ++tick) mClientMatch[0].Match().OnTick();
    EXPECT_EQ(world.Count("queue JoinLocalGame_error"), 1) << "once";
}

TEST_F(Match, AJoinerTheHostAnsweredNeverTimesOut) {
    ASSERT_TRUE(OpenMatch(1));
    ASSERT_TRUE(LoadAll());
    ASSERT_FALSE(mClientMatch[0].Probe().IsWaitingForOwnPlayer());
    for (uint32_t tick = 0; tick <= CLevelMultiplayer::kHostWaitTicks; ++tick) mClientMatch[0].Match().OnTick();
    EXPECT_EQ(mClientMatch[0].World().Count("queue JoinLocalGame_error"), 0);
}

TEST(MatchAlone, WithoutASessionNothingIsEnded) {
    gr4test::RecordingStates states;
    const uint32_t ticks = 1;
    RecordingMatchWorld world(nullptr, &ticks);
    CLevelMultiplayer match;
    EXPECT_FALSE(match.Init(vdl::comGameSession(), &world));
    match.NotifyLevelLoaded();
    match.OnTick();
    match.EndOfMatch(true);
    match.RespawnPlayer();
    EXPECT_EQ(world.Count("queue EndOfMatch"), 0);
    EXPECT_EQ(world.CountPrefix("stats level end"), 0);
    EXPECT_EQ(world.Count("stats connection error"), 1) << "the failed start, once";
    match.End();
    EXPECT_EQ(world.Count("stats connection error"), 1);
}

TEST_F(Match, ADeadPlayerAskingAgainIsAnsweredWithTheSpotHeWasGranted) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    Hit(mServerMatch, mClientMatch[0], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return !(mClientMatch[0].Own()->info.life > 0.0f); }));
    // Every area rested a second since the joins; dead, client 0 asks three
    // times at once (his device asks once).
    for (int tick = 0; tick < 31; ++tick) Tick();
    Rogue rogue;
    rogue.Attach(mClients[0]);
    Listener answers;
    answers.Attach(mClients[0]);
    const krtNetInt64 own = mClientMatch[0].Id();
    for (int request = 0; request < 3; ++request) rogue.Send(kMsgRespawnRequest, own);
    ASSERT_TRUE(Wait([&] { return answers.mLog.Count(kMsgRespawnResponse) == 3; }));
    std::vector<std::vector<uint8_t>> spots;
    for (const nettest::MessageLog::TEntry& entry : answers.mLog.mEntries) {
        if (entry.mName == kMsgRespawnResponse) spots.push_back(entry.mBytes);
    }
    EXPECT_EQ(spots[1], spots[0]) << "one spot a death, however often he asks";
    EXPECT_EQ(spots[2], spots[0]);
}

// An honest device whose player died and respawned: no move of the dead
// body leaves it, the next life's moves reach the others, nothing refused.
TEST_F(Match, ADeadPlayersDeviceSendsNoMovesAndHisNextLifesMovesAreTaken) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    Listener bystander;
    bystander.Attach(mClients[1]);
    Hit(mServerMatch, mClientMatch[0], 0, 100.0f, 0.0f);
    ASSERT_TRUE(TickUntil([&] { return !(mClientMatch[0].Own()->info.life > 0.0f); }));
    const size_t before = bystander.mLog.Count(kMsgPOWMove);
    for (int tick = 0; tick < 30; ++tick) {
        mClientMatch[0].Own()->info.pose.mPos.x += 0.05f;
        Tick();
    }
    EXPECT_EQ(bystander.mLog.Count(kMsgPOWMove), before) << "no move of the dead body";
    mClientMatch[0].Match().RespawnPlayer();
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[0], 1); }));
    for (int tick = 0; tick < 30; ++tick) {
        mClientMatch[0].Own()->info.pose.mPos.x += 0.05f;
        Tick();
    }
    EXPECT_GE(bystander.mLog.Count(kMsgPOWMove), before + 9) << "every third tick's move relayed";
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), 0u);
    EXPECT_EQ(mServerMatch.World().CountPrefix("refused "), 0);
}

TEST_F(Match, RecordsInAnotherPlayersNameChangeNothingAnywhere) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    Rogue rogue;  // client 0, game player id 2
    rogue.Attach(mClients[0]);
    Listener bystander;
    bystander.Attach(mClients[1]);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    TDamageInfo asClient1;
    asClient1.attacker = 3;
    asClient1.victim = 1;
    asClient1.life = 0.0f;
    rogue.Broadcast(kMsgPlayerDamage, EncodePlayerDamage(asClient1));
    TDamageInfo badWeapon;
    badWeapon.attacker = 2;
    badWeapon.victim = 3;
    badWeapon.weapon = 200;
    badWeapon.life = 0.0f;
    rogue.Broadcast(kMsgPlayerDamage, EncodePlayerDamage(badWeapon));
    rogue.BroadcastBytes(kMsgPOWMove, {0x03, 0x04, 0x01, 0x00, 0x3E});
    rogue.BroadcastBytes(kMsgPOWMove, {0x02, 0x04, 0x01, 0x00, 0x7E});
    TStateInfo state;
    state.player = 1;
    state.life = 1.0f;
    rogue.Broadcast(kMsgPlayerState, EncodePlayerState(state));
    krtNetInt64 other = mClientMatch[1].Id();
    rogue.Broadcast(kMsgPlayerCrouch, other);
    TRespawnInfo respawn;
    respawn.player = 3;
    rogue.Broadcast(kMsgPlayerRespawn, EncodePlayerRespawn(respawn));
    respawn.player = 2;
    respawn.pose.mPos.x = nan;
    rogue.Broadcast(kMsgPlayerRespawn, EncodePlayerRespawn(respawn));
    TKillInfo kill;
    kill.victim = 3;
    kill.killer = 2;
    rogue.Broadcast(kMsgPlayerKilled, EncodePlayerKilled(kill));
    TVictoryInfo victory;
    victory.winner = mClientMatch[0].Id();
    rogue.Broadcast(kMsgEndOfMatch, EncodeVictoryConditions(victory));
    TCreatePlayerInfo created;
    created.session = mClientMatch[0].Id();
    created.entityId = 0x40000000u;
    created.character = 0;
    rogue.Broadcast(kMsgCreatePlayer, EncodeCreatePlayer(created));
    unsigned int ticks = 5000;
    rogue.Broadcast(kMsgElapsedMatchTicks, ticks);
    rogue.Send(kMsgLevelLoaded, other);
    rogue.Send(kMsgRespawnRequest, other);
    TPlayerByteInfo swap;
    swap.player = 2;
    swap.value = 200;
    rogue.Broadcast(kMsgPlayerSwapWeapon, EncodePlayerSwapWeapon(swap));
    TProjectileInfo projectile;
    projectile.player = 3;
    projectile.projectile = 0x30000001u;
    rogue.Broadcast(kMsgPlayerCreateProjectile, EncodeCreateProjectile(projectile));
    const uint32_t hostile = 16;
    // Its own movement passes: once it reaches client 1 the host has read all.
    rogue.BroadcastBytes(kMsgPOWMove, Nudge(mClientMatch[0]));
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPOWMove) == 1; }));
    for (int tick = 0; tick < 3; ++tick) Tick();

    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), hostile);
    for (const nettest::MessageLog::TEntry& entry : bystander.mLog.mEntries) {
        EXPECT_TRUE(entry.mName == kMsgPOWMove || entry.mName == kMsgPlayerState ||
                    entry.mName == kMsgElapsedMatchTicks)
            << entry.mName << " reached client 1";
        if (entry.mName == kMsgPOWMove) {
            EXPECT_EQ(entry.mBytes[0], 0x02) << "only the sender's own movement";
        }
    }
    for (MatchDevice* device : Matches()) {
        RecordingMatchWorld& world = device->World();
        EXPECT_EQ(world.Count("queue EndOfMatch"), 0);
        EXPECT_EQ(world.CountPrefix("kill "), 0);
        EXPECT_EQ(world.LiveEntities(), 3);
        EXPECT_LT(CMatchOutcomeProbe(device->Match().Outcome()).ElapsedTicks(), 1000u);
        for (const auto& entry : world.mEntities) EXPECT_TRUE(entry.second.actions.empty());
        for (MatchDevice* player : Matches()) {
            const TMatchPlayer* row = Row(*device, *player);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->respawns, 0u);
        }
        EXPECT_EQ(world.mBoard.GetTotalKills(), 0u);
    }
    EXPECT_FALSE(mClientMatch[1].Probe().IsRespawnRequested());
    EXPECT_EQ(mClientMatch[1].World().Count("raise done"), 0);
}

}  // namespace

namespace {

TEST_F(Match, AnEndOfMatchNamingNoPlayerOfTheMatchIsRefused) {
    ASSERT_TRUE(OpenMatch(1));
    ASSERT_TRUE(LoadAll());
    // Records on the host's own link, as a host would send them.
    Rogue host;
    host.Attach(mServer);
    Listener seen;
    seen.Attach(mClients[0]);
    for (const krtNetInt64& winner : {vdl::comPlayerIdInvalid, krtNetInt64(0x1234)}) {
        TVictoryInfo victory;
        victory.winner = winner;
        host.Broadcast(kMsgEndOfMatch, EncodeVictoryConditions(victory));
    }
    ASSERT_TRUE(Wait([&] { return seen.mLog.Count(kMsgEndOfMatch) == 2; }));
    Tick();
    EXPECT_FALSE(mClientMatch[0].Match().IsEndOfMatch()) << "no player of the match won";
    EXPECT_EQ(mClientMatch[0].World().Count("queue EndOfMatch"), 0);
    EXPECT_EQ(mClientMatch[0].Probe().GetRefusedCount(), 2u);

    TVictoryInfo victory;
    victory.winner = mServerMatch.Id();
    host.Broadcast(kMsgEndOfMatch, EncodeVictoryConditions(victory));
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Match().IsEndOfMatch(); })) << "a player of the match won";
}

}  // namespace

namespace {

// The HUD's clock under the end-of-match board shows the time the match ended at.
TEST_F(Match, TheClockStopsAtTheEndOfTheMatch) {
    ASSERT_TRUE(OpenMatch(1, 0.0f, 0.0f, 1.0f));  // time limit entry 1: 120 s
    ASSERT_TRUE(LoadAll());
    for (int tick = 0; tick < 95; ++tick) Tick();
    mServerMatch.Match().EndOfMatch(false);
    ASSERT_TRUE(Wait([&] { return mClientMatch[0].Match().IsEndOfMatch(); }));
    Tick();
    const int32_t shown[2] = {mServerMatch.World().mHUD.mSecondsLeft, mClientMatch[0].World().mHUD.mSecondsLeft};
    EXPECT_LT(shown[0], 120);
    for (int tick = 0; tick < 200; ++tick) Tick();
    EXPECT_EQ(mServerMatch.World().mHUD.mSecondsLeft, shown[0]) << "the host's clock stopped";
    EXPECT_EQ(mClientMatch[0].World().mHUD.mSecondsLeft, shown[1]) << "the joiner's clock stopped";
}

}  // namespace


namespace {

// A joiner's new body never stands where a living player stands: the host
// puts it on a spot of a spawn area clear of every living player (beside the
// area's centre when another stands there); when walls leave no such spot,
// the joiner waits until one frees.
TEST_F(Match, AJoinersSpawnPushesNobody) {
    ASSERT_TRUE(OpenMatch(2));
    mServerMatch.Match().NotifyLevelLoaded();
    ASSERT_TRUE(LoadClient(0, 2));
    // Both areas taken: the host on area 0, client 0 on area 1 (40).
    ASSERT_EQ(mServerMatch.Own()->info.pose.mPos.x, 0.0f);
    ASSERT_EQ(mClientMatch[0].Own()->info.pose.mPos.x, 40.0f);
    // Walls a body's width around each area's centre on the host's level:
    // no spot beside either is reached.
    for (float x : {0.0f, 40.0f}) {
        for (const float side : {-1.0f, 1.0f}) {
            mServerMatch.World().mWalls.push_back({vdl::GVec3<float>(x + side * 0.5f - 0.05f, -5.0f, 0.0f),
                                                   vdl::GVec3<float>(x + side * 0.5f + 0.05f, 5.0f, 3.0f)});
            mServerMatch.World().mWalls.push_back({vdl::GVec3<float>(x - 5.0f, side * 0.5f - 0.05f, 0.0f),
                                                   vdl::GVec3<float>(x + 5.0f, side * 0.5f + 0.05f, 3.0f)});
        }
    }
    ASSERT_TRUE(WaitForMatchIds(1));
    mClientMatch[1].Match().NotifyLevelLoaded();
    for (int tick = 0; tick < 60; ++tick) Tick();
    EXPECT_EQ(mServerMatch.Probe().GetPlayers().size(), 2u) << "no clear spot: the joiner waits";
    EXPECT_EQ(mClientMatch[1].Own(), nullptr);
    // Client 0 dies where he stands: his area's centre is clear of the living.
    mClientMatch[0].Own()->info.life = 0.0f;
    ASSERT_TRUE(TickUntil([&] { return mClientMatch[1].Own() != nullptr; })) << "the joiner spawns once a spot frees";
    EXPECT_EQ(mClientMatch[1].Own()->info.pose.mPos.x, 40.0f);

    // Without the walls, with the host's area the only one: a spot beside
    // its centre, clear of the host standing there.
    mServerMatch.World().mWalls.clear();
    mServerMatch.World().mAreas = {At(0)};
    mClientMatch[1].Own()->info.life = 0.0f;
    ASSERT_TRUE(TickUntil([&] { return mServerMatch.Probe().GetAuthorityLife(3) == 0.0f; }));
    mClientMatch[1].Match().RespawnPlayer();
    ASSERT_TRUE(Wait([&] { return AllSeeRespawns(mClientMatch[1], 1); }));
    const vdl::GVec3<float> at = mClientMatch[1].Own()->info.pose.mPos;
    const vdl::GVec3<float> host = mServerMatch.Own()->info.pose.mPos;
    const float dx = at.x - host.x, dy = at.y - host.y;
    EXPECT_GE(std::sqrt(dx * dx + dy * dy), CMatchSpawns::kClearance)
        << "the respawn keeps clear of the living host on area 0";
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 2.0f * CMatchSpawns::kClearance) << "beside the area's centre";
}

}  // namespace

namespace {

// A device tells only of the hits its own player dealt: a hit another
// player's copy dealt on it (its animation's shot) is that player's device's
// to tell, and the host takes no hit from its own level for him.
TEST_F(Match, AHitByAnotherPlayersCopyIsNoHit) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    for (MatchDevice* device : {&mServerMatch, &mClientMatch[1]}) {
        device->Match().NotifyDamage(mClientMatch[0].OwnEntityId(), mClientMatch[1].OwnEntityId(), 100.0f,
                                     vdl::GVec3<float>(0, 0, 0), vdl::GVec3<float>(0, 0, 0), 0, false, 0.0f);
    }
    for (int tick = 0; tick < 20; ++tick) Tick();
    EXPECT_EQ(mClientMatch[1].Own()->info.life, 100.0f);
    EXPECT_EQ(mServerMatch.Probe().GetAuthorityLife(3), 100.0f);
    for (MatchDevice* device : Matches()) {
        EXPECT_EQ(device->World().CountPrefix("refused "), 0);
        EXPECT_EQ(device->World().CountPrefix("kill "), 0);
    }
}

}  // namespace

namespace {

// The match's message table is every binding of a match message on a
// device: the match's container holds its thirty rows, each bound once (to
// the match's one response), and nothing else. A message without a row
// reaches no match handler, however it is sent.
TEST_F(Match, EveryBindingIsARowOfTheTableAndAMessageWithoutOneIsNeverTaken) {
    ASSERT_TRUE(OpenMatch(2));
    ASSERT_TRUE(LoadAll());
    for (MatchDevice* device : Matches()) {
        const vdl::krtNetMsgDescContainer& container = device->Probe().GetMessageContainer();
        ASSERT_TRUE(container.IsOk());
        EXPECT_EQ(container.Get()->MessagesCount(), size_t(kMatchMessageCount)) << "the table's rows, no more";
        EXPECT_EQ(container.Get()->BoundCount(), size_t(kMatchMessageCount)) << "each row bound once";
    }
    // A client cannot send a message the host's table lacks: it gets no id.
    vdl::krtNetMsgDescContainer own;
    ASSERT_TRUE(mClients[0].CreateMsgDescContainer(&own));
    own.AddMsg(TName("MsgId_Unlisted"), vdl::dtl::TypeId<TPlayerDamageMsg>(), sizeof(TPlayerDamageMsg));
    for (int frame = 0; frame < 50; ++frame) nettest::Frame();
    EXPECT_EQ(own[TName("MsgId_Unlisted")].MsgId(), vdl::krtNetMsgIdNone);
    // The host's own message of that name, a hit on every client's player,
    // reaches no client's match.
    vdl::krtNetMsgDescContainer host;
    ASSERT_TRUE(mServer.CreateMsgDescContainer(&host));
    host.AddMsg(TName("MsgId_Unlisted"), vdl::dtl::TypeId<TPlayerDamageMsg>(), sizeof(TPlayerDamageMsg));
    Listener bystander;
    bystander.Attach(mClients[1]);
    for (uint8_t victim : {2, 3}) {
        TDamageInfo hit;
        hit.attacker = 1;
        hit.victim = victim;
        hit.amount = 100.0f;
        vdl::krtNetData data = vdl::krtNetData_Create(EncodePlayerDamage(hit));
        mServer.Broadcast(host[TName("MsgId_Unlisted")], data);
    }
    mServerMatch.Match().NotifyCrouch();
    ASSERT_TRUE(Wait([&] { return bystander.mLog.Count(kMsgPlayerCrouch) == 1; })) << "the host's later record came";
    for (int tick = 0; tick < 5; ++tick) Tick();
    for (MatchDevice* device : Matches()) {
        EXPECT_EQ(device->Probe().GetRefusedCount(), 0u) << "no match handler saw it";
        EXPECT_EQ(device->World().CountPrefix("kill "), 0);
        EXPECT_EQ(device->Own()->info.life, 100.0f);
    }
    own.End();
    host.End();
}

}  // namespace

// A level's match as the level drives it, with a recording match installed:
// its tick after every other phase, the end of the loading, its end while
// the entities are still there, what the entities tell it only while it
// runs, the game player ids off the wire, and the pick-up and throw-back
// queries it takes from the entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "level/ILevelMatch.h"
#include "LevelFixture.h"
#include "TestProbes.h"

namespace {

using vdl::GPosQuat;
using vdl::GVec3;
using vdl::GR4::CEntity;
using vdl::GR4::CEntityImpl;
using vdl::GR4::CLevelImpl;
using vdl::GR4::CLevelImplProbe;
using vdl::GR4::CLevelMatchHostProbe;
using vdl::GR4::ETickPhase;
using vdl::GR4::TEntityName;
using vdl::krtNetInt64;

// Two entities, so that the count written by the recording match's End tells whether the target
// has been removed by then.
const char* const kLevel =
    "{ .entities ["
    " { .name hero .type player .life 100 .weapon rifle .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name target .type enemy .life 100 .position <0. 4. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";

using TCalls = std::vector<std::string>;

// Writes each call it hears as a line of text into a list owned by the fixture, so that one
// comparison checks which calls came, with what arguments and in what order. The list and the
// level are held by reference and must outlive the match.
class CRecordingMatch final : public vdl::GR4::ILevelMatch {
public:
    CRecordingMatch(TCalls& calls, const CLevelImpl& level, bool running)
        : mCalls(calls), mLevel(level), mRunning(running) {}

    void RespawnPlayer() override { mCalls.push_back("respawn"); }
    void EndOfMatch(bool) override { mCalls.push_back("end of match"); }
    // Leaves no line, so the expected lists need not tell how often the running state is asked.
    bool IsRunning() const override { return mRunning; }
    void OnLevelLoaded() override { mCalls.push_back("loaded"); }
    void OnTick() override { mCalls.push_back("tick"); }
    // The entities still listed and the player still known.
    void End() override {
        // Counted at the moment of the call: the line shows what the level still held when the
        // match was ended, which a look after the end could not.
        uint32_t listed = 0;
        for (const CEntityImpl* e = mLevel.GetEntities().First(); e != nullptr; e = e->mNext) ++listed;
        mCalls.push_back("end with " + std::to_string(listed) + " entities" +
                         (mLevel.GetPlayerEntity() != nullptr ? " and the player" : ""));
    }
    void OnEntityRemoved(const CEntityImpl* entity) override {
        mCalls.push_back(std::string("removed ") + entity->mName.GetText());
    }
    void RequestPickup(const CEntityImpl* entity, uint32_t pickup, bool ammunitionOnly) override {
        mCalls.push_back(std::string("pickup ") + entity->mName.GetText() + " " + std::to_string(pickup) +
                         (ammunitionOnly ? " ammunition" : ""));
    }
    void RequestGrenadeReturn(uint32_t grenade) override { mCalls.push_back("throw back " + std::to_string(grenade)); }
    void NotifyCrouch() override { mCalls.push_back("crouch"); }
    void NotifyStand() override { mCalls.push_back("stand"); }
    void NotifyAimMode(bool) override { mCalls.push_back("aim"); }
    void NotifyReload() override { mCalls.push_back("reload"); }
    void NotifySwapWeapon(uint32_t, uint32_t) override { mCalls.push_back("swap"); }
    void NotifyGrenadeLaunch() override { mCalls.push_back("grenade"); }
    void DropWeapon() override { mCalls.push_back("drop"); }
    void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>&, const GVec3<float>&) override {
        mCalls.push_back("bounce " + std::to_string(id));
    }
    void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, CEntityImpl* left) override {
        // An id of 5 taking 7 where the target is left gives "picked up local 5 7 leaving target";
        // a null `left` drops the last part.
        mCalls.push_back(std::string("picked up ") + (local ? "local " : "remote ") + std::to_string(takerId) + " " +
                         std::to_string(taken) + (left != nullptr ? std::string(" leaving ") + left->mName.GetText() : ""));
    }
    void NotifyDamage(uint32_t attackerId, uint32_t victimId, float, const GVec3<float>&, const GVec3<float>&, int32_t,
                      bool, float) override {
        mCalls.push_back("damage " + std::to_string(attackerId) + " " + std::to_string(victimId));
    }
    int32_t GetPlayerRespawnCount(const krtNetInt64&) const override {
        // A const method can still write here, because the member is a reference and constness
        // does not reach the list behind it.
        mCalls.push_back("respawns");
        // Any value but -1 would do: -1 is what the tests expect when there is no match to ask.
        return 3;
    }
    bool IsFriendlyFire(uint32_t, uint32_t, int32_t) const override {
        mCalls.push_back("friendly");
        return true;
    }
    bool IsOver() const override {
        mCalls.push_back("over");
        return true;
    }
    bool IsPlayerConnected(const krtNetInt64&) const override {
        mCalls.push_back("connected");
        return true;
    }

private:
    TCalls& mCalls;
    const CLevelImpl& mLevel;
    const bool mRunning;
};

// The tick's phases among the match's calls.
class CPhaseRecorder final : public vdl::GR4::ITickPhaseObserver {
public:
    explicit CPhaseRecorder(TCalls& calls) : mCalls(calls) {}
    void OnTickPhase(ETickPhase phase) override {
        // Just the two phases whose place matters get a name; the others share "phase", so the
        // expected tail does not depend on them.
        mCalls.push_back(phase == ETickPhase::Multiplayer       ? "phase multiplayer"
                         : phase == ETickPhase::DestroyEntities ? "phase destroy"
                                                                : "phase");
    }

private:
    TCalls& mCalls;
};

class LevelMatchHost : public leveltest::LevelFixture {
protected:
    // The caller hands the result to the match host, which owns it from then on; the lines go on
    // arriving in this fixture's list.
    std::unique_ptr<vdl::GR4::ILevelMatch> Match(const CLevelImpl& level, bool running) {
        return std::make_unique<CRecordingMatch>(mCalls, level, running);
    }
    // The calls since the last look.
    TCalls Calls() {
        TCalls calls;
        // The swap leaves the list empty, so a call whose result is dropped serves to forget what
        // came before.
        calls.swap(mCalls);
        return calls;
    }
    TCalls mCalls;
};

TEST_F(LevelMatchHost, TheMatchTicksLastIsToldOfTheLoadAndEndsBeforeTheEntitiesGo) {
    CLevelImpl& level = NewLevel(kLevel, vdl::GR4::eLoadMultiplayer);
    // Set before the loading starts, or the match could not hear its end.
    level.GetMatchHost().Set(Match(level, true));
    CPhaseRecorder phases(mCalls);
    CLevelImplProbe(level).SetPhaseObserver(&phases);
    EXPECT_NE(LoadAll(), 0u);
    // The last load step runs one tick before the match hears of the load.
    const TCalls loading = Calls();
    ASSERT_GE(loading.size(), 4u);
    // Read from the back: the entities' destruction, the multiplayer phase, the match's tick
    // inside it, and then the news of the load. How many phases came earlier is left open.
    EXPECT_EQ(TCalls(loading.end() - 4, loading.end()), (TCalls{"phase destroy", "phase multiplayer", "tick", "loaded"}));
    // Just one tick reaches the match in the whole loading, the one that the last step runs.
    EXPECT_EQ(std::count(loading.begin(), loading.end(), "tick"), 1);
    // The observer is a local object, so the level lets go of it before the test ends; the lists
    // below then hold the match's own calls alone.
    CLevelImplProbe(level).SetPhaseObserver(nullptr);
    EXPECT_EQ(level.GetMatchHost().Multiplayer(), level.GetMatchHost().Get()) << "the match is the multiplayer part";

    CEntity target = level.GetEntities().Find(TEntityName("target"));
    ASSERT_TRUE(target);
    // Removal needs the entity still alive, so the deletion comes after it. The two together give
    // the match a single "removed" line.
    level.RemoveEntity(target.GetImpl());
    target.Delete();
    EXPECT_EQ(Calls(), TCalls{"removed target"});

    // A second match ends the first.
    level.GetMatchHost().Set(Match(level, true));
    // The hero alone is left after the target's removal, hence 1. The line comes from the first
    // match, ended by the second one's arrival.
    EXPECT_EQ(Calls(), TCalls{"end with 1 entities and the player"});

    level.End();
    // The same text, now from the second match: the level ends its match before it empties its
    // entity list and forgets the player.
    EXPECT_EQ(Calls(), TCalls{"end with 1 entities and the player"}) << "the match ends while the player is still there";
    EXPECT_EQ(level.GetMatchHost().Get(), nullptr);
    EXPECT_EQ(level.GetMatchHost().Multiplayer(), nullptr);
}

// Setting a match makes it the multiplayer part too, and ending it clears that part, as the test
// above shows. Here the part is replaced in between, and the end of the match must leave the
// replacement alone.
TEST_F(LevelMatchHost, AMultiplayerPartSetApartFromTheMatchOutlivesItsEnd) {
    CLevelImpl& level = Loaded(kLevel, vdl::GR4::eLoadMultiplayer);
    level.GetMatchHost().Set(Match(level, true));
    // Lives on the stack and is not the host's to delete, so the pointer is taken back at the end
    // of the test, before the object goes.
    CRecordingMatch other(mCalls, level, true);
    CLevelMatchHostProbe::SetMultiplayer(level.GetMatchHost(), &other);
    level.GetMatchHost().End();
    EXPECT_EQ(level.GetMatchHost().Multiplayer(), &other);
    CLevelMatchHostProbe::SetMultiplayer(level.GetMatchHost(), nullptr);
}

TEST_F(LevelMatchHost, WhatTheEntitiesTellReachesOnlyARunningMatch) {
    const struct {
        vdl::GR4::ELevelLoadType load;
        bool match;
        bool running;
        // Three groups: with no match nothing is written; a match that is not running still gets
        // the damage and the four questions; a running one also gets the weapon drop, the bounce
        // and the pick-up.
        TCalls calls;
    } cases[] = {
        {vdl::GR4::eLoadNewGame, false, false, {}},
        {vdl::GR4::eLoadMultiplayer, false, false, {}},
        {vdl::GR4::eLoadMultiplayer, true, false,
         {"damage 1 2", "respawns", "friendly", "over", "connected"}},
        {vdl::GR4::eLoadMultiplayer, true, true,
         {"drop", "bounce 9", "picked up local 5 7 leaving target", "damage 1 2", "respawns", "friendly", "over",
          "connected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.load == vdl::GR4::eLoadNewGame ? "single player, " : "") +
                     (c.match ? "a match" : "no match") + (c.running ? ", running" : ""));
        CLevelImpl& level = Loaded(kLevel, c.load);
        if (c.match) level.GetMatchHost().Set(Match(level, c.running));
        // Forgets what the loading and the setting of the match may have written.
        Calls();
        CEntity hero = level.GetEntities().Find(TEntityName("hero"));
        CEntity target = level.GetEntities().Find(TEntityName("target"));
        ASSERT_TRUE(hero && target);
        // A known id, so that the pick-up line can be spelled out in the table as "local 5".
        hero.GetImpl()->mId = 5;
        // As the entities reach it: through their level.
        vdl::GR4::IEntityMatch& match = static_cast<vdl::GR4::IEntityLevel&>(level).GetMatch();
        match.DropPlayerWeapons();
        match.NotifyProjectileCollision(9, GPosQuat<float>(), GVec3<float>(0.0f, 0.0f, 0.0f));
        match.NotifyWeaponPickedUp(hero, 7, target);
        // An empty taker: no expected list has a line with weapon 8, so this call must stop short
        // of even a running match.
        match.NotifyWeaponPickedUp(CEntity(), 8, target);
        match.NotifyDamage(1, 2, 10.0f, GVec3<float>(0.0f, 0.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 0.0f), 0, false,
                           90.0f);
        const vdl::GR4::IEntityMatch& asked = static_cast<const vdl::GR4::IEntityLevel&>(level).GetMatch();
        // The answer turns on there being a match, not on its running: 3 from the recorder, -1
        // without one.
        EXPECT_EQ(asked.GetPlayerRespawnCount(krtNetInt64()), c.match ? 3 : -1);
        // The recorder says yes to this and the next two questions, so the expected answer is
        // simply whether a match is set.
        EXPECT_EQ(asked.IsFriendlyFire(1, 2, 0), c.match);
        EXPECT_EQ(asked.IsOver(), c.match);
        EXPECT_EQ(asked.IsPlayerConnected(krtNetInt64()), c.match);
        EXPECT_EQ(Calls(), c.calls);
        EndLevel();
    }
}

// Both queries are put to one entity at once and its requests processed. A running match takes
// them over and no answer is added yet; otherwise the entity finds both answers in its intention
// straight away.
TEST_F(LevelMatchHost, ARunningMatchTakesThePickupAndThrowBackQueriesElseTheyAreGranted) {
    const struct {
        bool running;
        const char* asker;
        int32_t pickup;
        TCalls calls;
        bool answered;
    } cases[] = {
        {true, "hero", 7, {"pickup hero 7 ammunition", "throw back 12"}, false},
        {true, "target", 7, {"pickup target 7 ammunition"}, false},  // only the player throws back
        {true, "hero", -1, {"throw back 12"}, false},
        {false, "hero", 7, {}, true},
        {false, "target", -1, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asker) + (c.running ? " in a running match" : " in a match not running"));
        CLevelImpl& level = Loaded(kLevel, vdl::GR4::eLoadMultiplayer);
        level.GetMatchHost().Set(Match(level, c.running));
        CEntity asker = level.GetEntities().Find(TEntityName(c.asker));
        ASSERT_TRUE(asker);
        vdl::GR4::CEntityIntention& intention = asker.GetImpl()->mIntention;
        vdl::GR4::TPickupWeaponQuery pickup;
        pickup.mPickupId = c.pickup;
        // Shows in the match's line as the word "ammunition", which proves that the flag travels
        // with the query.
        pickup.mAmmoOnly = true;
        intention.AddAction(vdl::GR4::eActionPickupWeaponQuery).mPayload = pickup;
        vdl::GR4::TReturnGrenadeQuery grenade;
        grenade.mGrenadeId = 12;
        intention.AddAction(vdl::GR4::eActionReturnGrenadeQuery).mPayload = grenade;
        Calls();
        // Runs the request phase for this one entity instead of a whole tick, so no other phase
        // can add lines or use up the answers.
        CLevelImplProbe(level).GetEntityPhases().ProcessRequests(*asker.GetImpl());
        EXPECT_EQ(Calls(), c.calls);
        // Both queries are gone in every case, whether passed on, granted or dropped, so none is
        // processed a second time.
        EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionPickupWeaponQuery));
        EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionReturnGrenadeQuery));
        EXPECT_EQ(intention.HasAction(vdl::GR4::eActionPickupWeaponAnswer), c.answered);
        EXPECT_EQ(intention.HasAction(vdl::GR4::eActionReturnGrenadeAnswer), c.answered);
        EndLevel();
    }
}

}  // namespace

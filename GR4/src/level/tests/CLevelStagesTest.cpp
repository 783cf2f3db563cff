/*
 * Checks how stages pass sleeping, awake and alerted states between the player, the enemies and
 * the spawn manager, and how the limit on living enemies is applied. The fixture lays out three
 * stages in a row and loads a level whose first tick already wakes some of them. The tests then
 * put actions into enemy intentions, tick the level, and compare entity states, stage states and
 * recorded spawn calls. A change needs ticks to spread: an enemy's action changes its stage in one
 * tick, and the other enemies follow in the next, so the number of ticks between checks matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/CVehicle.h"
#include "EntityFakes.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Gives one entity entry of the level text, standing on the x axis. The entries can be joined
// directly, since each carries its own braces.
std::string Enemy(const std::string& name, float x) {
    return "{ .name " + name + " .type enemy .position <" + std::to_string(x) +
           " 0. 0.> .geometry { .radius 0.3 .height 1.8 } }";
}

// Stages 1, 2 and 3: boxes of half size (4.9, 5, 5) centred at x = 0, 10, 20.
// The player stands in stage 1; s1 sleeps in stage 1, s2 and s2b in stage 2,
// s3 in stage 3, and "free" lies outside every stage.
class LevelStagesTest : public leveltest::LevelFixture {
protected:
    // The extra text lands among the level's own fields, before .entities. The spawn manager is
    // optional; if given, it must outlive the level's end, so tests that pass a local one call
    // EndLevel themselves.
    CLevelImpl& LoadWithStages(const std::string& extra = "", CSpawnManager* spawns = nullptr) {
        CLevelImpl& level = NewLevel("{ " + extra + " .entities [ { .name me .type player .position <0. 0. 0.> } " +
                                     Enemy("s1", 2.0f) + Enemy("s2", 12.0f) + Enemy("s2b", 13.0f) +
                                     Enemy("s3", 22.0f) + Enemy("free", 100.0f) + " ] }");
        TWorldServices services;
        services.mSpawns = spawns;
        // The services and stages must be in place before LoadAll, because its tick already wakes
        // stages 1 and 2 and reports both to the spawns.
        CLevelImplProbe(level).SetWorldServices(services);
        for (uint32_t s = 1; s <= 3; ++s) {
            const GPosQuat<float> pose(GVec3<float>(10.0f * float(s - 1), 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1));
            EXPECT_TRUE(level.GetStages().Map().AddStage(s, pose, GVec3<float>(4.9f, 5.0f, 5.0f)));
        }
        EXPECT_NE(LoadAll(), 0u);
        return level;
    }
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    int32_t Alertness(const char* name) const { return Get(name).mState.GetAlertness(); }
    // Reads stages 1, 2 and 3 in that order, with 1 for sleeping, 2 for awake and 3 for alerted:
    // {2, 3, 2} means only the middle stage is alerted.
    std::vector<int32_t> StageAlertness() const {
        const CStageMap& map = mLevel->GetStages().Map();
        return {map.GetStageAlertness(1), map.GetStageAlertness(2), map.GetStageAlertness(3)};
    }
};

TEST_F(LevelStagesTest, PlayerWakesItsStageAndTheNextAndSleepersAreNotDrawn) {
    CLevelImpl& level = LoadWithStages();
    EXPECT_EQ(Get("s1").mStage, 1);
    EXPECT_EQ(Get("s3").mStage, 3);
    EXPECT_EQ(Get("free").mStage, 3) << "outside every box: the stage of the nearest centre";
    EXPECT_EQ(Get("me").mStage, -1) << "the player has no stage";
    // The load's tick woke stages 1 and 2; the wake is an action the next
    // intention phase carries out, so nobody is drawn yet.
    EXPECT_EQ(StageAlertness(), (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(level.GetStages().Describe(), "stage 1 awake, stage 2 awake");
    EXPECT_EQ(level.GetEntities().CountDrawnEntities(eEntityEnemy), 0u);
    level.OnTick();
    EXPECT_EQ(Alertness("s1"), eAlertnessAwake);
    EXPECT_EQ(Alertness("s2"), eAlertnessAwake);
    EXPECT_EQ(Alertness("s3"), eAlertnessSleeping) << "stage 3 still sleeps";
    EXPECT_EQ(Alertness("free"), eAlertnessSleeping) << "its stage 3 sleeps";
    EXPECT_TRUE(Get("s1").mState.IsVisible());
    EXPECT_FALSE(Get("s3").mState.IsVisible());
    EXPECT_EQ(level.GetEntities().CountDrawnEntities(eEntityEnemy), 3u);
    EXPECT_EQ(level.GetStages().Map().GetStage(2)->mAliveEnemies, 2u);
}

TEST_F(LevelStagesTest, AnAlertedEnemyAlertsItsStageWakesTheNextAndNewcomersStartAlerted) {
    CLevelImpl& level = LoadWithStages();
    level.OnTick();
    // The payload holds the new alertness, its cause and a delay; with -1 the stage is alerted in
    // the same tick as the enemy. The alert is then handed on to s2b and s3, whose own states are
    // checked one tick later.
    Get("s2").mIntention.AddAction(eActionSetAlertness).mPayload =
        TAlertnessChange{eAlertnessAlerted, eAlertCauseTargetVisible, -1};
    level.OnTick();
    EXPECT_EQ(StageAlertness(), (std::vector<int32_t>{2, 3, 2}));
    level.OnTick();
    EXPECT_EQ(Alertness("s2b"), eAlertnessAlerted) << "the whole stage is alerted";
    EXPECT_EQ(Alertness("s3"), eAlertnessAwake) << "the next stage wakes";
    EXPECT_EQ(Alertness("s1"), eAlertnessAwake) << "the stage before is untouched";
    // An entity added later into the alerted stage starts alerted.
    CEntityImpl& s2 = Get("s2");
    // The stage is given outright, so "free" joins stage 2 although it stands at x = 100, far
    // outside that box. It had belonged to stage 3, which was only awake.
    level.GetStages().AddEntity(&Get("free"), 2);
    level.OnTick();
    EXPECT_EQ(Alertness("free"), eAlertnessAlerted);
    EXPECT_EQ(s2.mStage, 2);
}

std::vector<std::string> Names(const std::vector<CEntity>& entities) {
    std::vector<std::string> names;
    for (const CEntity& e : entities) {
        names.push_back(e.GetName().GetText());
    }
    return names;
}

// The stage events among the spawn manager's calls (it also loads and updates).
gr4test::TCallLog StageEvents(const gr4test::TCallLog& log) {
    gr4test::TCallLog events;
    for (const std::string& call : log) {
        if (call.find(".OnStage") != std::string::npos) {
            events.push_back(call);
        }
    }
    return events;
}

// An enemy's order to alert the stage after its own reaches the level's
// stages from the entity's event step: past the last stage nothing changes;
// otherwise the next stage is alerted (woken first) and the spawns hear of
// both.
TEST_F(LevelStagesTest, AnEnemysOrderAlertsTheNextStageOfTheLevel) {
    // The order of the rows matters because both run on the same level. The order from s3 changes
    // nothing, so s2 still starts from {2, 2, 1}. Its own stage 2 stays awake while stage 3 goes
    // from sleeping to alerted, with the wake reported first.
    const struct {
        const char* enemy;
        std::vector<int32_t> stages;
        gr4test::TCallLog events;
    } orders[] = {
        {"s3", {2, 2, 1}, {}},
        {"s2", {2, 2, 3}, {"spawns.OnStageAwaken 3", "spawns.OnStageAlerted 3"}},
    };
    gr4test::TCallLog log;
    gr4test::RecordingSpawns spawns(log);
    CLevelImpl& level = LoadWithStages("", &spawns);
    level.OnTick();
    for (const auto& order : orders) {
        // Drops the calls made by the load and by earlier ticks, so only events caused by this
        // order are compared.
        log.clear();
        Get(order.enemy).mIntention.AddAction(eActionAlertNextStage);
        level.OnTick();
        EXPECT_EQ(StageAlertness(), order.stages) << order.enemy;
        EXPECT_EQ(StageEvents(log), order.events) << order.enemy;
        EXPECT_FALSE(Get(order.enemy).mIntention.HasAction(eActionAlertNextStage)) << order.enemy << ": done";
    }
    EndLevel();  // before the spawns go
}

TEST_F(LevelStagesTest, EnemyQueriesAndTheSpawnsToldOfEveryStageEvent) {
    gr4test::TCallLog log;
    gr4test::RecordingSpawns spawns(log);
    CLevelImpl& level = LoadWithStages("", &spawns);
    EXPECT_EQ(StageEvents(log), (gr4test::TCallLog{"spawns.OnStageAwaken 1", "spawns.OnStageAwaken 2"}));
    level.OnTick();
    std::vector<CEntity> found;
    EXPECT_TRUE(level.GetEntities().GetAliveEnemies(&found));
    // The list runs opposite to the order in the level text, where s1 comes before s2 and s2b.
    EXPECT_EQ(Names(found), (std::vector<std::string>{"s2b", "s2", "s1"})) << "awake and alive, list order";
    found.clear();
    EXPECT_TRUE(level.GetEntities().GetAliveEnemiesFromStage(3, &found));
    EXPECT_EQ(Names(found), (std::vector<std::string>{"free", "s3"})) << "a stage's enemies whatever their alertness";
    std::vector<CEntityImpl*> impls;
    // A stage that does not exist, a null result list and a search that finds nobody all return
    // false.
    EXPECT_FALSE(level.GetEntities().GetAliveEnemiesFromStage(7, &impls));
    EXPECT_FALSE(level.GetEntities().GetAliveEnemies(nullptr));
    std::vector<const CEntityImpl*> alerted;
    EXPECT_FALSE(level.GetEntities().GetAlertedAIEntities(&alerted));

    log.clear();
    Get("s2").mIntention.AddAction(eActionSetAlertness).mPayload =
        TAlertnessChange{eAlertnessAlerted, eAlertCauseTargetVisible, -1};
    level.OnTick();
    // The alerted stage is reported before the wake of the one after it. An order to alert the
    // next stage differs: there the same stage gets both events, waking first.
    EXPECT_EQ(StageEvents(log), (gr4test::TCallLog{"spawns.OnStageAlerted 2", "spawns.OnStageAwaken 3"}));
    level.OnTick();
    EXPECT_TRUE(level.GetEntities().GetAlertedAIEntities(&alerted));
    EXPECT_EQ(alerted.size(), 2u) << "s2 and s2b";
    std::vector<CEntityImpl*> alertedArray;
    EXPECT_TRUE(level.GetEntities().GetAlertedAIEntities(&alertedArray));
    EXPECT_EQ(alertedArray.size(), 2u);

    found.clear();
    // No tick runs between the action and the search, so s1 still exists but is already left out.
    // That leaves s2, s2b, s3 and "free".
    Get("s1").mIntention.AddAction(eActionDestroy);
    EXPECT_TRUE(level.GetEntities().FindEntitiesByType(eEntityEnemy, &found));
    EXPECT_EQ(found.size(), 4u) << "every enemy but the one leaving";
    found.clear();
    EXPECT_FALSE(level.GetEntities().FindEntitiesByType(EEntityType(9), &found));
    EXPECT_TRUE(found.empty());

    CLogicMap& map = level.GetLogicMap();
    TArea* zone = map.AddArea(AREA_TRIGGER, TLevelStr("zone"), GPosQuat<float>(), GVec3<float>(1, 1, 1));
    // The zone is written straight into the enemy's current areas, and no tick follows. It lies at
    // the origin while s3 stands at x = 22, so the match comes from that list and not from
    // positions. Asking for "ZONE" also shows that case is ignored.
    Get("s3").mAwareness.GetCurrentAreas().push_back(zone);
    EXPECT_EQ(level.GetEntities().FindEnemyInArea(TLevelStr("ZONE")).GetName(), TEntityName("s3"));
    Get("s3").mState.SetLife(0.0f);
    EXPECT_FALSE(level.GetEntities().FindEnemyInArea(TLevelStr("zone"))) << "the dead are not found";
    EndLevel();  // the level tells the spawns of its end while they still exist
}

TEST_F(LevelStagesTest, ADelayedAlertAlertsTheStageOnlyWhenTheDelayRunsOut) {
    CLevelImpl& level = LoadWithStages();
    level.OnTick();
    // The delay of 3 holds back the stage only; s2 itself is alerted by the next tick.
    Get("s2").mIntention.AddAction(eActionSetAlertness).mPayload =
        TAlertnessChange{eAlertnessAlerted, eAlertCauseTargetVisible, 3};
    level.OnTick();
    EXPECT_EQ(Alertness("s2"), eAlertnessAlerted);
    EXPECT_EQ(level.GetStages().Map().GetStageAlertness(2), eAlertnessAwake) << "not before the delay has run out";
    // Stops as soon as the stage is alerted and gives up after five ticks, so a stage that never
    // changes fails the check below instead of looping forever.
    for (int tick = 0; tick < 5 && level.GetStages().Map().GetStageAlertness(2) != eAlertnessAlerted; ++tick) {
        level.OnTick();
    }
    EXPECT_EQ(level.GetStages().Map().GetStageAlertness(2), eAlertnessAlerted);
}

// One stage around everything wakes every enemy. The camera stands at the
// origin looking along +x.
TEST_F(LevelStagesTest, MaxEnemiesAliveRemovesOneFarEnemyBehindTheCamera) {
    struct TCase {
        const char* name = "";
        std::vector<float> xs;  // enemy positions along x
        int32_t removed = -1;   // index into xs, -1: none
    };
    // The limit is 5, so six counted enemies are one too many. The one removed is the first
    // counted, not the farthest: e0 at -40 goes while e5 at -45 stays. With seven, the rider e0 is
    // skipped, six still count, and e1 goes.
    const TCase cases[] = {
        {"six far behind: the first counted goes", {-40, -41, -42, -43, -44, -45}, 0},
        {"five far behind: within the limit", {-40, -41, -42, -43, -44}, -1},
        {"in front is never removed", {40, 41, 42, 43, 44, 45}, -1},
        {"20 m behind is too near", {-20, -21, -22, -23, -24, -25}, -1},
        {"a rider of an animated vehicle is not counted", {-39, -40, -41, -42, -43, -44, -45}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entities;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            entities += Enemy("e" + std::to_string(i), c.xs[i]);
        }
        CLevelImpl& level = NewLevel("{ .max_enemies_alive 5 .entities [ { .name me .type player } " + entities + " ] }");
        // The half size of 100 takes in positions from -45 to 45, so no enemy is left asleep and
        // out of the count.
        level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(100.0f, 100.0f, 100.0f));
        ASSERT_NE(LoadAll(), 0u);
        // Only the rider case has seven enemies, so the size picks it out. The vehicle must follow
        // an animation for its rider to be exempt.
        if (c.xs.size() == 7) {
            dtl::CRefPtr<CVehicle> train(new CVehicle());
            train->mFollowsAnimation = true;
            Get("e0").mState.SetVehicle(train.Get());
        }
        CLevelImplProbe(level).GetCameras().SetView(GVec3<float>(0.0f, 0.0f, 0.0f), GVec3<float>(1.0f, 0.0f, 0.0f));
        level.OnTick();  // wakes them
        level.OnTick();  // the limit applies to the woken
        for (size_t i = 0; i < c.xs.size(); ++i) {
            const float life = Get(("e" + std::to_string(i)).c_str()).mState.GetLife();
            // Removal shows as life 0. Every enemy is checked, so a second removal fails too, and
            // -1 matches no index, which means all must live.
            EXPECT_EQ(life == 0.0f, int32_t(i) == c.removed) << "enemy " << i;
        }
    }
}

}  // namespace

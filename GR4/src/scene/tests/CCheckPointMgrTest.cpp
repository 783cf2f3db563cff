// Checkpoints on a level of the running front end: loading the array
// (poses by area name and by dictionary), recording a reached checkpoint in
// the settings store (the HUD notice, the telemetry event, the weapons),
// restoring one (enemies, poses, spawn stages, script and objectives, the
// weapons) and a round trip of the weapons through "settings.dat".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "EntityFakes.h"
#include "FrontEndRecorders.h"
#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "level/CLevelImpl.h"
#include "scene/CCheckPointMgr.h"
#include "scene/CVehicle.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CPlayerController.h"
#include "utils/GameMath.h"
#include "GuiResFixture.h"
#include "HUDFixture.h"
#include "gui/CGameDataManager.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using V3 = GVec3<float>;

// Runs CCheckPointMgr against small levels loaded from text and checks what it leaves behind.
// SetCurrentCheckPoint writes a reached checkpoint into the settings store and RestoreCheckpoint
// reads that store back, so the two are linked by the "checkpoint" keys and a test can write the
// keys itself to set up a case. Much of a restore is visible first as actions on the entities,
// such as destroy, teleport or pickup, which is why the tests look at intentions and not at
// finished moves. An array has to be loaded before either call can find an id.
const char* const kArray =
    "[ { .checkpoint 0 .stage 0 .player cp_start .ally { .position <1. 2. 0.> } }"
    "  { .checkpoint 2 .stage 2 .player { .position <5. 6. 0.> .rotation <0. 0. 0.70710678 0.70710678> }"
    "    .ally cp_ally }"
    "  { .checkpoint 3 .stage 2147483647 .player { .position <7. 7. 0.> } } ]";

// Counts the stage look-ups a restore makes.
class CountingSpawns : public gr4test::StageSpawns {
public:
    int32_t FindStageSpawn(int32_t stage) const override {
        ++mLookups;
        // The call names the base class, since an unqualified one would come back to this override
        // without end.
        return StageSpawns::FindStageSpawn(stage);
    }
    // Mutable, because the look-up it counts is a const method.
    mutable uint32_t mLookups = 0;
};

// An empty player dictionary is a valid pose, unlike a record without a player. Checkpoint 1 has
// stage 5 to show that an enemy without a stage is not taken for an earlier one.
const char* const kArrayOfTwo =
    "[ { .checkpoint 0 .stage 0 .player { } } { .checkpoint 1 .stage 5 .player { .position <1. 1. 0.> } } ]";

// Builds the level that most tests share and offers short ways to read and write its weapons.
class CheckPointTest : public HUDFixture {
protected:
    // The level goes before the front end it runs in. Some tests have ended their level already,
    // so EndLevel has to accept being called again.
    void TearDown() override {
        EndLevel();
        HUDFixture::TearDown();
    }
    // A level with a player carrying a rifle, an ally, enemies e0 (stage 0),
    // e1 and s1 (stage 1, s1 scenery) and e2 (stage 2), and the checkpoint
    // areas cp_start and cp_ally.
    CLevelImpl& CheckPointLevel() {
        CLevelImpl& level = Loaded(
            "{ .entities [ { .name player .type player } { .name buddy .type ally } { .name e0 .type enemy }"
            " { .name e1 .type enemy } { .name s1 .type enemy } { .name e2 .type enemy } ] }");
        const struct {
            const char* name;
            int32_t stage;
        } enemies[] = {{"e0", 0}, {"e1", 1}, {"s1", 1}, {"e2", 2}};
        for (const auto& enemy : enemies) {
            // The stage decides whether a restore removes an enemy: one below the stage of the
            // checkpoint goes, an equal or later one stays.
            level.GetEntities().Find(TEntityName(enemy.name)).GetImpl()->mStage = enemy.stage;
        }
        // Shares stage 1 with e1, so the two differ only in being scenery.
        level.GetEntities().Find(TEntityName("s1")).GetState().SetScenery(true);
        CLevelImplProbe(level).SetAllyEntity(level.GetEntities().Find(TEntityName("buddy")).GetImpl());
        level.GetLogicMap().AddArea(AREA_CHECKPOINT, TLogicStr("cp_start"),
                                    GPosQuat<float>(V3(0.0f, -6.0f, 0.0f), numeric::TQuaternion<float>()), V3(1, 1, 1));
        level.GetLogicMap().AddArea(AREA_CHECKPOINT, TLogicStr("cp_ally"),
                                    GPosQuat<float>(V3(4.0f, 4.0f, 0.0f), numeric::TQuaternion<float>()), V3(1, 1, 1));
        // Exists under this name but with the trigger type, so that a pose naming it has to fail
        // on the type and not on the name.
        level.GetLogicMap().AddArea(AREA_TRIGGER, TLogicStr("not_a_checkpoint"),
                                    GPosQuat<float>(V3(9.0f, 9.0f, 0.0f), numeric::TQuaternion<float>()), V3(1, 1, 1));
        TWorldServices services;
        services.mHud = &NewHud();
        // The spawns belong to the fixture and so outlive the level that points to them. They are
        // also shared by all levels of one test.
        services.mSpawns = &mSpawns;
        CLevelImplProbe(level).SetWorldServices(services);
        // The reference returned by Weapon ends with this statement, so from here the slot keeps
        // the rifle alive. Its 12 loaded and 40 spare rounds are the mark by which later tests
        // recognise a slot that was not touched.
        Player(level).mState.SetWeapon(0, Weapon(level, "rifle", 12, 40).Get());
        return level;
    }
    static CEntityImpl& Player(CLevelImpl& level) { return *level.GetPlayerEntity(); }
    static dtl::CRefPtr<CWeapon> Weapon(CLevelImpl& level, const char* name, uint32_t loaded, uint32_t spare) {
        dtl::CRefPtr<CWeapon> weapon = level.GetWeaponTable()->CreateWeapon(TEntityName(name));
        // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. A
        // missing weapon therefore comes back as null.
        EXPECT_TRUE(weapon) << name << " is a packaged weapon";
        if (weapon) {
            weapon->mLoadedBullets = loaded;
            weapon->mSpareBullets = spare;
        }
        return weapon;
    }
    // The text ends with this call while the tests go on reading the records. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void LoadArray(CCheckPointMgr& manager, CLevelImpl& level, const char* text = kArray) {
        guitest::TextRes array(text);
        ASSERT_TRUE(manager.Load(array.Root(), level.GetLogicMap()));
    }
    // Writes a slot as one text, such as "rifle 12+40" for loaded and spare rounds, so that name
    // and both counts are compared at once.
    static std::string Slot(CLevelImpl& level, int32_t slot) {
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(Player(level).mState.GetWeapon(slot));
        if (!weapon) return "empty";
        return std::string(weapon->mName.GetText()) + " " + std::to_string(weapon->mLoadedBullets) + "+" +
               std::to_string(weapon->mSpareBullets);
    }

    CountingSpawns mSpawns;
    gr4test::TCallLog mCalls;
};

// Goes through arrays that each break one rule, then reads the poses of the valid one.
TEST_F(CheckPointTest, ArraysLoadOnlyWhenEveryRecordIsValidAndIdZeroExists) {
    CLevelImpl& level = CheckPointLevel();
    struct TCase {
        const char* name;
        const char* text;
        bool loads;
    };
    const TCase cases[] = {
        {"poses by area and by dictionary", kArray, true},
        {"no id 0", "[ { .checkpoint 1 .stage 0 .player cp_start } ]", false},
        {"empty array", "[ ]", false},
        {"not an array", "{ .checkpoint 0 .stage 0 .player cp_start }", false},
        {"a pose naming a missing area", "[ { .checkpoint 0 .stage 0 .player nowhere } ]", false},
        {"an area of another type", "[ { .checkpoint 0 .stage 0 .player not_a_checkpoint } ]", false},
        {"an ally naming a missing area", "[ { .checkpoint 0 .stage 0 .player cp_start .ally nowhere } ]", false},
        {"no stage", "[ { .checkpoint 0 .player cp_start } ]", false},
        {"no player", "[ { .checkpoint 0 .stage 0 } ]", false},
        {"an id that is no number", "[ { .checkpoint zero .stage 0 .player cp_start } ]", false},
        {"an id out of range", "[ { .checkpoint 3000000000. .stage 0 .player cp_start } ]", false},
        {"one bad record fails them all",
         "[ { .checkpoint 0 .stage 0 .player cp_start } { .checkpoint 1 .stage 1 .player nowhere } ]", false},
    };
    for (const TCase& test : cases) {
        guitest::TextRes array(test.text);
        // A new manager for each case, so that no records of an earlier array can be left in it.
        CCheckPointMgr manager;
        EXPECT_EQ(manager.Load(array.Root(), level.GetLogicMap()), test.loads) << test.name;
        EXPECT_EQ(manager.IsLoaded(), test.loads) << test.name;
        // A failed load keeps nothing, not even the valid record that stands before the bad one in
        // the last case.
        EXPECT_EQ(CCheckPointMgrProbe(manager).CheckPoints().empty(), !test.loads) << test.name;
    }
    CCheckPointMgr manager;
    LoadArray(manager, level);
    const CCheckPointMgr::TCheckPoint* start = manager.FindCheckPoint(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->mPlayer.mPos, V3(0.0f, -6.0f, 0.0f)) << "the area's position";
    EXPECT_EQ(start->mAlly.mPos, V3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(start->mAlly.mQuat.w, 1.0f) << "a dictionary's rotation defaults to identity";
    EXPECT_EQ(manager.FindCheckPoint(2)->mAlly.mPos, V3(4.0f, 4.0f, 0.0f));
    EXPECT_EQ(manager.FindCheckPoint(7), nullptr);
}

// Records several checkpoints one after another on the same level, so the order matters: each call
// is judged against what the one before it stored.
TEST_F(CheckPointTest, ReachingRecordsTheSettingsTheWeaponsAndTheNoticeOnce) {
    gr4test::TelemetryScope telemetry;
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    // The fraction shows that the recorded level is cut to a whole number, 2.75 to 2, and not
    // copied.
    SetReal("current_level", 2.75f);
    SetReal("current_sublevel", 1.0f);
    SetReal("difficulty", 2.0f);
    // No checkpoint is stored yet, so 0 is a change and its missing notice is due to the id alone.
    SetReal("checkpoint", -1.0f);
    // Slot 8 is stored under the "weapon1special" keys, with its 1 loaded and 2 spare grenades
    // added up to 3.
    Player(level).mState.SetWeapon(8, Weapon(level, "handgrenade", 1, 2).Get());
    CHUD& hud = Hud();

    manager.SetCurrentCheckPoint(0, level, true);
    EXPECT_EQ(hud.Icons().mCheckPointTicks, 0) << "checkpoint 0 never shows the notice";
    EXPECT_EQ(Real("checkpoint"), 0.0f);
    EXPECT_EQ(Real("checkpoint_level"), 2.0f) << "the level, truncated";
    EXPECT_EQ(Real("checkpoint_sublevel"), 1.0f);
    ASSERT_FALSE(gr4test::Telemetry().events.empty());
    EXPECT_EQ(gr4test::Telemetry().events.back(), gr4test::Logged(30027, 15, "test", 15, "Hard"));

    manager.SetCurrentCheckPoint(3, level, true);
    EXPECT_EQ(hud.Icons().mCheckPointTicks, 90) << "a new checkpoint shows the notice";
    // Nothing ticks the HUD here, so the counter is cleared by hand; a second notice would set it
    // to 90 again.
    hud.Icons().mCheckPointTicks = 0;
    manager.SetCurrentCheckPoint(3, level, true);
    EXPECT_EQ(hud.Icons().mCheckPointTicks, 0) << "the same checkpoint again does not";
    // The array holds the ids 0, 2 and 3, so 5 finds no record and the stored 3 stays.
    manager.SetCurrentCheckPoint(5, level, true);
    EXPECT_EQ(Real("checkpoint"), 3.0f) << "an unknown id is ignored";

    EXPECT_EQ(Real("checkpoint_on_vehicle"), 0.0f);
    EXPECT_EQ(Text("checkpoint_weapon0"), "rifle");
    // The store has one number per weapon, 12 + 40 = 52. How the rounds were split is lost, and
    // the restore divides them anew.
    EXPECT_EQ(Real("checkpoint_weapon0_bullets"), 52.0f) << "loaded plus reserve";
    EXPECT_EQ(Text("checkpoint_weapon1"), "") << "an empty slot";
    EXPECT_EQ(Real("checkpoint_weapon1_bullets"), 0.0f);
    EXPECT_EQ(Text("checkpoint_weapon1special"), "handgrenade");
    EXPECT_EQ(Real("checkpoint_weapon1special_bullets"), 3.0f);

    // Reached while driving: no weapons are stored.
    SetReal("difficulty", 7.0f);
    // The test keeps no reference of its own, so the player's state is what holds this vehicle
    // until it is cleared at the end.
    Player(level).mState.SetVehicle(new CVehicle());
    // Replaces the recorded "rifle", because writing the same name again could not be told from
    // leaving it alone.
    Settings().SetString(vdl::gui::CSettings::TStr("checkpoint_weapon0"), "marker");
    manager.SetCurrentCheckPoint(2, level, false);
    EXPECT_EQ(Real("checkpoint_on_vehicle"), 1.0f);
    EXPECT_EQ(Text("checkpoint_weapon0"), "marker") << "the weapons are left as they were";
    EXPECT_EQ(gr4test::Telemetry().events.back(), gr4test::Logged(30027, 15, "test", 15, ""))
        << "an unknown difficulty logs the empty text";
    Player(level).mState.SetVehicle(nullptr);
}

// Restores checkpoint 2 of stage 2 and looks at each thing it touches. What is done at once and
// what is left for the next tick differs between the player and the ally.
TEST_F(CheckPointTest, RestoreRemovesEarlierEnemiesPlacesThePlayerAndFinishesEarlierStages) {
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    // Stage 0 gets one spawn, stage 1 two, stage 2 none and stage 3 one. The second spawn of stage
    // 1 shows that one per stage is finished, and stage 3 that the walk stops below the stage of
    // the checkpoint.
    mSpawns.AddSpawn(0);
    mSpawns.AddSpawn(1);
    mSpawns.AddSpawn(1);
    mSpawns.AddSpawn(3);
    // The script manager needs a started script to take the pending restore checked at the end;
    // one without actions is enough.
    guitest::TextRes script("{ .actions { } }");
    ASSERT_TRUE(level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), script.Root()));
    Player(level).mState.SetPhysicsMode(1);
    CPlayerController* controller = dynamic_cast<CPlayerController*>(Player(level).mController);
    ASSERT_NE(controller, nullptr);
    const float clock = controller->mClock;
    // Both recorders write to one log, which gives the order across the two entities. The player
    // has no physics update in it, as his teleport is still pending.
    Player(level).AddPuppeteer(new gr4test::RecordingPuppeteer(mCalls, "player", ePuppeteerCollision));
    level.GetAllyEntity()->AddPuppeteer(new gr4test::RecordingPuppeteer(mCalls, "ally", ePuppeteerCollision));
    manager.RestoreCheckpoint(2, level);
    EXPECT_EQ(mCalls, (gr4test::TCallLog{"player.UpdateVisuals", "ally.UpdatePhysics", "ally.UpdateVisuals"}))
        << "the player's visuals, then the ally's physics and visuals, at once";
    for (const char* name : {"e0", "e1"}) {
        EXPECT_TRUE(level.GetEntities().Find(TEntityName(name)).GetIntention().HasAction(eActionDestroy)) << name;
    }
    EXPECT_FALSE(level.GetEntities().Find(TEntityName("s1")).GetIntention().HasAction(eActionDestroy)) << "scenery stays";
    EXPECT_FALSE(level.GetEntities().Find(TEntityName("e2")).GetIntention().HasAction(eActionDestroy)) << "stage 2 stays";
    // Gives null when the action is missing or carries another payload, hence the check before it
    // is read.
    const GVec3<float>* to = Player(level).mIntention.GetAction(eActionTeleport).Get<GVec3<float>>();
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(*to, V3(5.0f, 6.0f, 0.0f));
    // Equal z and w parts of 0.7071 are a quarter turn about the vertical axis. The heading has
    // changed already although the position waits for the teleport.
    EXPECT_NEAR(Player(level).mState.GetHeading(), Quat2Yaw(numeric::TQuaternion<float>(0.0f, 0.0f, 0.70710678f, 0.70710678f)),
                1e-6f);
    CEntityImpl& ally = *level.GetAllyEntity();
    EXPECT_EQ(ally.mState.GetPhysicsMode(), 1u) << "its physics mode is set at once";
    EXPECT_NEAR(ally.mState.GetPhyPosQuat().mPos.x, 4.0f, 1e-4f) << "and its teleport to its pose is done";
    EXPECT_NEAR(ally.mState.GetPhyPosQuat().mPos.y, 4.0f, 1e-4f);
    EXPECT_TRUE(controller->mResetYaw) << "on foot the view takes the heading at the next tick";
    EXPECT_EQ(controller->mClock, clock) << "the controller has not ticked";
    EXPECT_EQ(mSpawns.mFinished, (std::vector<int32_t>{0, 1})) << "the first spawn of stages 0 and 1";
    // The script's part is not run within the restore but noted for the script manager to carry
    // out later.
    EXPECT_EQ(CScriptMgrProbe(level.GetScriptMgr()).GetPendingRestore(), 2);

    // A stage far past the spawn manager's stages walks only those.
    mSpawns.mFinished.clear();
    // The lists only grow, so they are emptied before the second restore is judged.
    mSpawns.mLookups = 0;
    manager.RestoreCheckpoint(3, level);
    EXPECT_EQ(mSpawns.mFinished, (std::vector<int32_t>{0, 1, 3}));
    // Stage 2 has no spawn, so it costs a look-up but finishes nothing: four look-ups, three
    // finished.
    EXPECT_EQ(mSpawns.mLookups, 4u) << "stages 0 to 3, not up to 2^31 - 1";
}

// A checkpoint reached while driving puts the player into a fresh copy of
// the vehicle entity (same name and template, turned a quarter turn), marks
// the old one for removal and gives no weapons back.
// An enemy dead when a checkpoint is reached stays dead after its restore
// whatever his stage, through the restored level's own record of that
// checkpoint (he stands alive in it until the restore removes him) and the
// level's later checkpoints; checkpoint 0 and another level's record start
// the list again, and a stored list names enemies only.
TEST_F(CheckPointTest, EnemiesDeadAtTheCheckpointStayDeadAfterItsRestore) {
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    const gui::CSettings::TStr key("checkpoint_killed");
    CEntityImpl& e2 = *level.GetEntities().Find(TEntityName("e2")).GetImpl();
    CEntityImpl& s1 = *level.GetEntities().Find(TEntityName("s1")).GetImpl();
    // Reads the destroy mark and takes it away, so the next restore starts without one. The entity
    // itself stays in the level, since no entities are destroyed here.
    auto removed = [&](CEntityImpl& entity) {
        const bool marked = entity.mIntention.HasAction(eActionDestroy);
        entity.mIntention.Done(eActionDestroy);
        return marked;
    };
    // Clears the marks of the others but leaves that of e2 for the check that follows. That check
    // must call removed(e2), or the mark would still be there at the next restore.
    auto restore = [&](int32_t id) {
        manager.RestoreCheckpoint(id, level);
        for (CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
            if (entity != &e2) removed(*entity);
        }
    };
    // Checkpoint 0 empties the list, which gives the record of checkpoint 2 a known start.
    manager.SetCurrentCheckPoint(0, level, false);
    manager.SetCurrentCheckPoint(2, level, false);
    EXPECT_STREQ(Settings().GetString(key), "") << "nobody dead";
    restore(2);
    EXPECT_FALSE(removed(e2)) << "alive at the checkpoint, a later stage's enemy stays";

    e2.mState.SetLife(0.0f);
    s1.mState.SetLife(0.0f);
    manager.SetCurrentCheckPoint(2, level, false);
    EXPECT_STREQ(Settings().GetString(key), "e2") << "the dead enemy, not the dead scenery";
    // He is alive when the same checkpoint is recorded again, so his name can come only from the
    // list already stored.
    e2.mState.SetLife(100.0f);  // the restored level, before the restore's removal
    manager.SetCurrentCheckPoint(2, level, false);
    EXPECT_STREQ(Settings().GetString(key), "e2") << "the restored level's record keeps him";
    restore(2);
    EXPECT_TRUE(removed(e2)) << "dead at the checkpoint, removed by its restore";
    manager.SetCurrentCheckPoint(3, level, false);
    EXPECT_STREQ(Settings().GetString(key), "e2") << "a later checkpoint of the level keeps him";
    restore(3);
    EXPECT_TRUE(removed(e2));
    // The list is used only when the checkpoint restored is the one recorded. The record now
    // belongs to 3, so restoring 2 falls back on the stage, which keeps him.
    restore(2);
    EXPECT_FALSE(removed(e2)) << "the record is checkpoint 3's, not checkpoint 2's";

    // Extra spaces, a repeated name, two entities that are not enemies and one name that does not
    // exist, all in one list.
    Settings().SetString(key, "  player buddy e2 e2 nobody ");
    restore(3);
    EXPECT_TRUE(removed(e2));
    EXPECT_FALSE(Player(level).mIntention.HasAction(eActionDestroy)) << "a stored name of no enemy is ignored";
    EXPECT_FALSE(level.GetAllyEntity()->mIntention.HasAction(eActionDestroy));

    manager.SetCurrentCheckPoint(0, level, false);
    EXPECT_STREQ(Settings().GetString(key), "") << "the level started again";
    e2.mState.SetLife(0.0f);
    manager.SetCurrentCheckPoint(2, level, false);
    // Alive again before the next record, so that only a list taken over from the store could name
    // him.
    e2.mState.SetLife(100.0f);
    // The recorded level no longer matches the current one, and so the stored names are dropped.
    Settings().SetTReal(gui::CSettings::TStr("current_level"), 7.0f);
    manager.SetCurrentCheckPoint(2, level, false);
    EXPECT_STREQ(Settings().GetString(key), "") << "another level's list is not taken over";
}

// A stored list (the user's file: any text) recorded again on its level
// keeps each name once, in its order, one space between two, however long,
// whatever else it holds; only spaces separate names.
TEST_F(CheckPointTest, AStoredListOfTheDeadIsRecordedAgainWithEachNameOnce) {
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    const gui::CSettings::TStr key("checkpoint_killed");
    // The longer name below shares all its 300 characters, so comparing only a beginning would
    // take the two for one. It also makes a list of over 900 characters.
    const std::string longName(300, 'x');
    // In "b a b" with e2 dead, the second b is dropped and e2 is put at the end, while in "e2 a
    // e2" he is listed already and not added again. A tab or a line break does not separate, so
    // "a\tb" stays one name.
    const struct {
        std::string stored;
        bool e2Dead;
        std::string recorded;
    } cases[] = {
        {"e2 e2", false, "e2"},
        {"     ", false, ""},
        {"  a  b a   c ", false, "a b c"},
        {"a\tb c\n", false, "a\tb c\n"},
        {"b a b", true, "b a e2"},
        {"e2 a e2", true, "e2 a"},
        {longName + " " + longName + "y " + longName, false, longName + " " + longName + "y"},
    };
    // Makes checkpoint 2 of this level the current record. Without a matching record the stored
    // lists below would be thrown away and not tidied.
    manager.SetCurrentCheckPoint(2, level, false);
    CEntityImpl& e2 = *level.GetEntities().Find(TEntityName("e2")).GetImpl();
    for (const auto& test : cases) {
        // Life decides whether the new record adds him, and it is set in both cases because the
        // level is shared by all of them.
        e2.mState.SetLife(test.e2Dead ? 0.0f : 100.0f);
        Settings().SetString(key, test.stored.c_str());
        manager.SetCurrentCheckPoint(2, level, false);
        EXPECT_EQ(std::string(Settings().GetString(key)), test.recorded)
            << "stored '" << test.stored.substr(0, 40) << "'";
    }
}

// Two entities carry the name "car" between the restore and the removal of the old one, so the
// test tells them apart by pointer and by id.
TEST_F(CheckPointTest, VehicleCheckpointSeatsThePlayerInAFreshCopy) {
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name player .type player } { .template barrel .name car .position <3. 3. 0.> } ] }");
    TWorldServices services;
    services.mHud = &NewHud();
    CLevelImplProbe(level).SetWorldServices(services);
    CCheckPointMgr manager;
    LoadArray(manager, level,
              "[ { .checkpoint 0 .stage 0 .player { } } { .checkpoint 4 .stage 0 .player { .position <1. 2. 0.>"
              " .rotation <0. 0. 0.70710678 0.70710678> } .player_vehicle car } ]");
    const CEntity old = level.GetEntities().Find(TEntityName("car"));
    ASSERT_TRUE(old);
    // Saved now, because the old entity is gone when its id is looked up at the end.
    const uint32_t oldId = old.GetId();
    CPlayerController* controller = dynamic_cast<CPlayerController*>(Player(level).mController);
    ASSERT_NE(controller, nullptr);
    const float clock = controller->mClock;
    // Written by hand instead of driving to the checkpoint. It marks the record as one made on a
    // vehicle, which also keeps the stored rifle from coming back.
    SetReal("checkpoint_on_vehicle", 1.0f);
    Settings().SetString(vdl::gui::CSettings::TStr("checkpoint_weapon0"), "rifle");
    manager.RestoreCheckpoint(4, level);
    EXPECT_TRUE(old.GetIntention().HasAction(eActionDestroy)) << "the old vehicle goes";
    // The old car is only marked and still in the level, so this relies on Find giving the newest
    // entity of a name.
    const CEntity fresh = level.GetEntities().Find(TEntityName("car"));
    ASSERT_TRUE(fresh);
    ASSERT_NE(fresh.GetImpl(), old.GetImpl()) << "the newest entity of the name is the copy";
    EXPECT_EQ(fresh.GetTemplateName(), old.GetTemplateName());
    const TPickupVehicleInfo* boarding = Player(level).mIntention.GetAction(eActionPickupVehicle).Get<TPickupVehicleInfo>();
    ASSERT_NE(boarding, nullptr) << "the player boards it";
    // The boarding goes by id, since the name alone would fit both cars.
    EXPECT_EQ(boarding->mVehicleId, fresh.GetId());
    EXPECT_EQ(level.GetEntities().Find(boarding->mVehicleId), fresh.GetImpl()) << "the boarding finds the copy";
    EXPECT_FALSE(Player(level).mIntention.HasAction(eActionTeleport)) << "seated, not teleported";
    EXPECT_FALSE(Player(level).mIntention.HasAction(eActionSetWeapon)) << "no weapons come back";
    // The controller ticked at once: the view already faces the heading.
    EXPECT_FALSE(controller->mResetYaw) << "the heading is taken by the restore's own tick";
    // The controller has ticked within the restore, unlike after one on foot, where the clock
    // stands still and the yaw is left to be reset.
    EXPECT_GT(controller->mClock, clock);
    const float heading = Quat2Yaw(numeric::TQuaternion<float>(0.0f, 0.0f, 0.70710678f, 0.70710678f));
    EXPECT_NEAR(Player(level).mState.GetHeading(), heading, 1e-6f);
    EXPECT_NEAR(controller->mCamera.GetYaw(), ViewYaw2Heading(heading), 1e-5f);
    // Carries out the destroy marks. The handle to the old car must not be used after this.
    level.DestroyEntities();
    EXPECT_EQ(level.GetEntities().Find(TEntityName("car")).GetImpl(), fresh.GetImpl());
    EXPECT_EQ(level.GetEntities().Find(oldId), nullptr) << "the old vehicle's id left with it";
    EXPECT_EQ(level.GetEntities().Find(fresh.GetId()), fresh.GetImpl());
}

// A removed enemy's vehicle goes with it, unless its driver leaves it on
// death; an enemy of a later stage keeps its own.
TEST_F(CheckPointTest, RemovedEnemiesTakeTheirVehiclesUnlessLeftOnDeath) {
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left on death" : "not left");
        CLevelImpl& level = Loaded(
            "{ .entities [ { .name player .type player } { .name early .type enemy } { .name late .type enemy }"
            " { .template barrel .name pickup_early } { .template barrel .name pickup_late } ] }");
        const dtl::CRefPtr<CVehicle> vehicles[2] = {dtl::CRefPtr<CVehicle>(new CVehicle()),
                                                    dtl::CRefPtr<CVehicle>(new CVehicle())};
        const char* const drivers[2] = {"early", "late"};
        for (int i = 0; i < 2; ++i) {
            CEntityImpl& driver = *level.GetEntities().Find(TEntityName(drivers[i])).GetImpl();
            // The early one gets stage 0 and the late one stage 1. Checkpoint 1 has stage 1, so
            // only the first is below it.
            driver.mStage = i;
            const std::string name = std::string("pickup_") + drivers[i];
            vehicles[i]->mLeaveVehicleOnDeath = leave;
            // The entity named pickup_... holds the vehicle, and its driver is tied to it only by
            // the name in his pending pickup action. The restore has to follow that name to find
            // what goes with him.
            level.GetEntities().Find(TEntityName(name.c_str())).GetState().SetVehicle(vehicles[i].Get());
            TPickupVehicleInfo boarding;
            boarding.mVehicle = TEntityName(name.c_str());
            driver.mIntention.AddAction(eActionPickupVehicle).mPayload = boarding;
        }
        CCheckPointMgr manager;
        LoadArray(manager, level, "[ { .checkpoint 0 .stage 0 .player { } } { .checkpoint 1 .stage 1 .player { } } ]");
        manager.RestoreCheckpoint(1, level);
        const auto removed = [&level](const char* name) {
            return level.GetEntities().Find(TEntityName(name)).GetIntention().HasAction(eActionDestroy);
        };
        EXPECT_TRUE(removed("early"));
        // The driver is removed either way; the flag decides about the vehicle alone.
        EXPECT_EQ(removed("pickup_early"), !leave);
        EXPECT_FALSE(removed("late"));
        EXPECT_FALSE(removed("pickup_late"));
        for (const char* name : {"pickup_early", "pickup_late"}) {
            // The states let go of the vehicles before the level ends.
            level.GetEntities().Find(TEntityName(name)).GetState().SetVehicle(nullptr);
        }
        // Ended here so that the next pass loads its level, with the same entity names, afresh.
        EndLevel();
    }
}

// Puts one stored weapon through a restore per case and reads slot 0, where "rifle 12+40" means
// that nothing was changed.
TEST_F(CheckPointTest, RestoredWeaponsTakeAFullMagazineAndOnlyTemplateNames) {
    struct TCase {
        const char* name;
        int32_t id;
        const char* stored;  // weapon0's name; null: the key is never stored
        float rounds;
        float onVehicle;
        std::string slot0;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A magazine of the rifle holds 30 and comes back full even for 5 stored rounds; what is above
    // 30 becomes the spare, so 75 gives 30+45. Negative values and NaN count as 0. The largest
    // count is 4294967295, which leaves 4294967265 spare after the 30.
    const TCase cases[] = {
        {"5 rounds", 2, "rifle", 5.0f, 0.0f, "rifle 30+0"},
        {"75 rounds", 2, "rifle", 75.0f, 0.0f, "rifle 30+45"},
        {"30 rounds", 2, "rifle", 30.0f, 0.0f, "rifle 30+0"},
        {"negative rounds", 2, "rifle", -40.0f, 0.0f, "rifle 30+0"},
        {"not a number", 2, "rifle", nan, 0.0f, "rifle 30+0"},
        {"saturated", 2, "rifle", 1e30f, 0.0f, "rifle 30+4294967265"},
        {"an empty name empties the slot", 2, "", 10.0f, 0.0f, "empty"},
        {"a name of no template leaves the slot", 2, "../../etc/passwd", 10.0f, 0.0f, "rifle 12+40"},
        {"never stored leaves the slot", 2, nullptr, 10.0f, 0.0f, "rifle 12+40"},
        {"checkpoint 0 never touches the weapons", 0, "rifle", 75.0f, 0.0f, "rifle 12+40"},
        {"a vehicle checkpoint gives none back", 2, "rifle", 75.0f, 1.0f, "rifle 12+40"},
        {"an unknown id is ignored", 9, "rifle", 75.0f, 0.0f, "rifle 12+40"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        CLevelImpl& level = CheckPointLevel();
        CCheckPointMgr manager;
        LoadArray(manager, level);
        // A store of this case's keys alone.
        gui::CSettings settings(mEngine->mSettings->GetId());
        // The engine's own store is kept aside, since it holds keys of earlier cases that would
        // hide a missing one.
        gui::CSettings* const engineSettings = mEngine->mSettings;
        // The engine points to a local object from here until the pointer is put back, so nothing
        // in between may leave the function, an ASSERT included.
        mEngine->mSettings = &settings;
        // A key that was never stored leaves the slot alone, while an empty name empties it, so
        // null and "" are different cases.
        if (test.stored != nullptr) {
            settings.SetString(gui::CSettings::TStr("checkpoint_weapon0"), test.stored);
            settings.SetTReal(gui::CSettings::TStr("checkpoint_weapon0_bullets"), test.rounds);
        }
        settings.SetTReal(gui::CSettings::TStr("checkpoint_on_vehicle"), test.onVehicle);
        manager.RestoreCheckpoint(test.id, level);
        mEngine->mSettings = engineSettings;
        EXPECT_EQ(Slot(level, 0), test.slot0);
        EXPECT_EQ(Slot(level, 1), "empty") << "an unstored slot stays as the level made it";
        const bool selected = Player(level).mIntention.HasAction(eActionSetWeapon);
        // An emptied slot counts as a weapon that came back, so slot 0 is selected then too.
        EXPECT_EQ(selected, test.slot0 != "rifle 12+40") << "slot 0 is selected after any weapon came back";
        EndLevel();
    }
}

// The weapons come back from the level's own table, not another one the
// process holds (the front end's): its rifle holds 7 rounds a magazine.
TEST_F(CheckPointTest, RestoredWeaponsComeFromTheLevelsTable) {
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    guitest::TextRes table("{ .weapons { .rifle { .class assault .cartridge_capacity 7 } } }");
    // Cleared first, so the rifle of the loaded level cannot stay beside or in place of the new
    // one.
    level.GetWeaponTable()->Clear();
    level.GetWeaponTable()->Load(table.Root());
    // These two checks keep the test meaningful: the tables must be different objects, and the
    // other one must know a rifle as well, or it could not be picked by mistake.
    ASSERT_NE(CEngineProbe(*mEngine).GetWeaponTable(), level.GetWeaponTable());
    ASSERT_GE(CEngineProbe(*mEngine).GetWeaponTable()->GetWeaponTemplateIndex(TEntityName("rifle")), 0);
    gui::CSettings settings(mEngine->mSettings->GetId());
    gui::CSettings* const engineSettings = mEngine->mSettings;
    mEngine->mSettings = &settings;
    settings.SetString(gui::CSettings::TStr("checkpoint_weapon0"), "rifle");
    settings.SetTReal(gui::CSettings::TStr("checkpoint_weapon0_bullets"), 10.0f);
    settings.SetTReal(gui::CSettings::TStr("checkpoint_on_vehicle"), 0.0f);
    manager.RestoreCheckpoint(2, level);
    mEngine->mSettings = engineSettings;
    // 10 stored rounds fill the magazine of 7 and leave 3.
    EXPECT_EQ(Slot(level, 0), "rifle 7+3");
    EndLevel();
}

// Reached, saved to "settings.dat", the store overwritten, loaded back: the
// next level's restore gives the weapons back; a value the user raised past
// every bound in the file comes back saturated.
TEST_F(CheckPointTest, WeaponsSurviveARoundTripThroughTheSettingsFile) {
    CLevelImpl& level = CheckPointLevel();
    {
        // The manager and its records end with this block, so the second level starts with one of
        // its own.
        CCheckPointMgr manager;
        LoadArray(manager, level);
        SetReal("checkpoint", -1.0f);
        Player(level).mState.SetWeapon(1, Weapon(level, "rifle", 30, 45).Get());
        Player(level).mState.SetWeapon(8, Weapon(level, "handgrenade", 1, 1).Get());
        manager.SetCurrentCheckPoint(2, level, true);
    }
    // Still a finite float, so it goes through the file as a number and is limited only when the
    // weapon is restored.
    SetReal("checkpoint_weapon1special_bullets", 3e38f);
    ASSERT_TRUE(mEngine->mGameDataManager->Save(CEngineProbe(*mEngine).GetSettingsFile()));
    // Changes the store after saving, so that the old values can come back only from the file.
    SetReal("checkpoint", 7.0f);
    Settings().SetString(vdl::gui::CSettings::TStr("checkpoint_weapon1"), "");
    ASSERT_TRUE(mEngine->mGameDataManager->Load(CEngineProbe(*mEngine).GetSettingsFile()));
    EXPECT_EQ(Real("checkpoint"), 2.0f) << "the file's value";

    CLevelImpl& next = CheckPointLevel();
    // Takes away the rifle the new level starts with, so the one found later must come from the
    // restore.
    Player(next).mState.SetWeapon(0, nullptr);
    CCheckPointMgr manager;
    LoadArray(manager, next);
    // The -1 says that the level file names no checkpoint, which lets the stored one count.
    EXPECT_EQ(manager.ChooseCheckPointToRestore(-1, next), 2) << "the stored checkpoint of this level";
    manager.RestoreCheckpoint(2, next);
    // Slot 0 held 12+40, stored as 52, and comes back as a full 30 with 22 spare.
    EXPECT_EQ(Slot(next, 0), "rifle 30+22");
    EXPECT_EQ(Slot(next, 1), "rifle 30+45");
    EXPECT_EQ(Slot(next, 3), "empty");
    // One grenade is the full load, and the limit of 4294967295 less that one is the spare.
    EXPECT_EQ(Slot(next, 8), "handgrenade 1+4294967294");
}

// The level's loading restores at its load step: the level file's own
// "checkpoint" first, else the start (recorded); a level whose array does
// not load restores nothing. An enemy of no stage is kept.
TEST_F(CheckPointTest, LevelsRestoreTheirCheckpointWhileLoading) {
    struct TCase {
        const char* name;
        const char* own;
        const char* array;
        // The value -1 stands for a level that restored nothing.
        int32_t restored;
        float stored;
    };
    const TCase cases[] = {
        {"the level's own checkpoint", ".checkpoint 1", kArrayOfTwo, 1, 7.0f},
        {"none of its own: the start, recorded", "", kArrayOfTwo, 0, 0.0f},
        {"no id 0: nothing loads", ".checkpoint 1", "[ { .checkpoint 1 .stage 5 .player { } } ]", -1, 7.0f},
    };
    for (const TCase& test : cases) {
        // The number 7 fits no array here, so finding it afterwards proves that the store was left
        // alone.
        SetReal("checkpoint", 7.0f);
        // The record belongs to another level, so it is not chosen when the level names no
        // checkpoint of its own.
        SetReal("checkpoint_level", 9.0f);
        CLevelImpl& level = Loaded(std::string("{ ") + test.own + " .checkpoints " + test.array +
                                   " .entities [ { .name player .type player } { .name e .type enemy } ] }");
        EXPECT_EQ(CLevelImplProbe(level).GetLastCheckPoint(), test.restored) << test.name;
        // A checkpoint named by the level file is restored without being recorded; only the
        // fall-back to the start writes to the store.
        EXPECT_EQ(Real("checkpoint"), test.stored) << test.name;
        EXPECT_EQ(level.GetEntityCount(), 2u) << test.name << ": the enemy of no stage stays";
        EndLevel();
    }
}

// The loader's choice: the level file's own checkpoint, else the stored one
// of this level and sublevel, else 0, recorded when the store held none or
// another level's.
TEST_F(CheckPointTest, LoaderChoosesTheLevelsOwnThenTheStoredThenZero) {
    CLevelImpl& level = CheckPointLevel();
    CCheckPointMgr manager;
    LoadArray(manager, level);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        const char* name;
        // The checkpoint of the level file, with -1 for none.
        int32_t fromFile;
        float stored, storedLevel, storedSublevel, currentLevel;
        int32_t chosen;
        float recorded;
    };
    // Levels are compared as whole numbers: a stored 1 matches a current 1.5. Both 1e30 and 1e31
    // are beyond the integer range and end at the same limit, so they match too. NaN counts as no
    // checkpoint.
    const TCase cases[] = {
        {"the level file's own", 3, 2.0f, 0.0f, 0.0f, 0.0f, 3, 2.0f},
        {"the stored one", -1, 2.0f, 1.0f, 0.0f, 1.5f, 2, 2.0f},
        {"another level's", -1, 2.0f, 4.0f, 0.0f, 1.0f, 0, 0.0f},
        {"none stored", -1, -1.0f, 1.0f, 0.0f, 1.0f, 0, 0.0f},
        {"not a number", -1, nan, 1.0f, 0.0f, 1.0f, 0, 0.0f},
        {"a huge level number", -1, 2.0f, 1e30f, 0.0f, 1e31f, 2, 2.0f},
    };
    for (const TCase& test : cases) {
        // Sets all five values again for each case, because a choice of 0 has overwritten the
        // record.
        SetReal("checkpoint", test.stored);
        SetReal("checkpoint_level", test.storedLevel);
        SetReal("checkpoint_sublevel", test.storedSublevel);
        SetReal("current_level", test.currentLevel);
        SetReal("current_sublevel", 0.0f);
        EXPECT_EQ(manager.ChooseCheckPointToRestore(test.fromFile, level), test.chosen) << test.name;
        EXPECT_EQ(Real("checkpoint"), test.recorded) << test.name;
    }
}

}  // namespace

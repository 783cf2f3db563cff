// The link conditions: each kind loaded from its parameter array and checked
// against a soldier in a fake level (player, alerted enemies, the ally and its
// areas, covers, sounds, the animator's marks, the targeting's misses and the
// behaviour's activation ticks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AIHarness.h"
#include "ai/AIConditions.h"

namespace {

using namespace aitest;

// A behaviour of two states: "a" is current, "b" is the links' target.
const char* const kBehaviour =
    "{ .states { .a { .type blank } .b { .type blank } } .initial_state a }";

// Holds one condition built from its text, the way a link's parameters would give it. A refused
// argument list leaves mCheck null, which the tests read as "does not load", so a caller has to
// test the pointer before it checks anything.
struct TCondition {
    explicit TCondition(const std::string& key, const std::string& args)
        : mText("{ .args " + args + " }"), mCheck(IAIConditionCheck::Create(TEntityName(key.c_str()),
                                                                             mText.Root()(TEntityName("args")))) {}
    // Runs for refused conditions too, so Destroy is then handed the null that Create returned.
    ~TCondition() { IAIConditionCheck::Destroy(mCheck); }
    // Copying is off because both copies would hand the same mCheck to Destroy.
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    // Has to stay declared above mCheck: members are initialised in the order of their
    // declaration, and Create reads the array out of this parsed text. The text also outlives the
    // check that was built from it.
    guitest::TextRes mText;
    IAIConditionCheck* mCheck;
};

// Asks the condition as a link from state "a" to the target would, without running a tick. State
// "a" is dereferenced, so a behaviour that has it must be loaded first; the target is passed on as
// a bare name and need not exist.
bool Check(AIRun& run, IAIConditionCheck& check, const char* target = "b") {
    return check.Check(TEntityName(target), *run.mBehaviour->FindState(TEntityName("a")), run.mSoldier.GetAwareness());
}

// Two ally covers joined by an ally path: 00 at the origin, 01 at (10, 0).
void AllyCovers(AIRun& run) {
    // The areas and the path have to be in the map before NotifyParsingFinished, as mAllyAreas is
    // expected to hold both covers right after it. A failed ASSERT in here returns from this
    // helper only, not from the test that called it.
    CLogicMap& map = run.mLevel.mMap;
    map.AddArea(AREA_COVER, TLogicStr("cover_ally_00"), At(0, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
    map.AddArea(AREA_COVER, TLogicStr("cover_ally_01"), At(10, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(map.AddPath(TLogicStr("line_ally_00"), {GVec3<float>(0, 0, 0), GVec3<float>(10, 0, 0)}));
    map.NotifyParsingFinished();
    ASSERT_EQ(map.mAllyAreas.size(), 2u);
}

// Makes the new entity the level's ally, which is where the ahead and behind conditions are
// expected to find it. Without this call the level has no ally, and the "without an ally" rows
// rely on that.
CEntity& Ally(AIRun& run, float x) {
    run.mLevel.mAlly = run.NewEntity(eEntityAlly, "ally", At(x, 0));
    return run.mLevel.mAlly;
}

// An enemy at distance |x| from a soldier at the origin, either alerted or merely awake. The
// returned handle still reaches the same entity: the row about the dead sets life 0 through it and
// expects the level's enemy to stop counting.
CEntity Enemy(AIRun& run, const char* name, float x, bool alerted) {
    CEntity enemy = run.NewEntity(eEntityEnemy, name, At(x, 0));
    enemy.GetState().SetAlertness(alerted ? eAlertnessAlerted : eAlertnessAwake, eAlertCauseStage, -1);
    return enemy;
}

// Records the damage on the state and runs nothing after it, so the check that follows sees it as
// a hit of the current tick.
void Hit(AIRun& run, float damage) {
    run.mSoldier.GetState().AddDamage(0, eEntityPlayer, damage, GVec3<float>(5, 0, 0), GVec3<float>(0, 0, 0),
                                      nullptr, false, true);
}

// One row of the table. With loads false the condition must come out null, and setup and holds are
// then not used, which is why such rows carry "none" and false.
struct TCase {
    const char* what;
    const char* key;
    const char* args;
    bool loads;
    std::function<void(AIRun&)> setup;
    bool holds;
};

// Every row gets its own run, so areas, sounds, misses and enemies of one row cannot reach the
// next. The condition is asked once and directly; no behaviour update happens in between that
// could clear what the setup prepared.
TEST(AIConditions, EachKindLoadsItsArgumentsAndChecksTheSoldier) {
    const auto none = [](AIRun&) {};
    // The soldier stands at the origin, so x is the distance itself. Near and far both include
    // their limit: at exactly 10 each of the two holds, while 10.5 fails near and 9.5 fails far.
    const auto player = [](float x) { return [x](AIRun& run) { run.Player(At(x, 0)); }; };
    // A negative activation leaves the target state's tick as loading set it, which the rows
    // expect to count as 0. With 30 ticks a second 1.5 s are 45 ticks: from 0 the check holds at
    // 45 and not at 44, and from 10 it holds at 55 (55 - 10 = 45) and not at 54.
    const auto ticks = [](uint32_t now, int32_t activated) {
        // Captured by value, because the outer parameters are gone by the time the row's setup is
        // called.
        return [now, activated](AIRun& run) {
            if (activated >= 0) {
                run.mBehaviour->FindState(TEntityName("b"))->mLastActivationTick = uint32_t(activated);
            }
            run.mLevel.mTicks = now;
        };
    };
    // No tick runs here, so the cover is entered by hand into the list of areas the soldier is in.
    // The pointer is taken right after the add, when the last area of the map is the new cover.
    const auto lowCover = [](AIRun& run) {
        run.mLevel.mMap.AddArea(AREA_COVER, TLogicStr("CoverLow_a"), At(0, 0, 0.25f), GVec3<float>(1, 1, 0.25f));
        run.mSoldier.GetAwareness().GetCurrentAreas().push_back(&run.mLevel.mMap.Areas().back());
    };
    // Result 1 is a miss; the result 2 ahead of it adds none, or the row with a single miss would
    // already reach the needed two. The count asked for is cut to a whole number: 2.9 needs 2, so
    // two misses hold and one does not.
    const auto misses = [](int n) {
        return [n](AIRun& run) {
            // Static, so that the address handed to the targeting is still valid when the check
            // runs after this setup has returned.
            static TArea area;
            run.mTargeting.SetShootResult(2, &area);
            for (int i = 0; i < n; ++i) {
                run.mTargeting.SetShootResult(1, &area);
            }
        };
    };
    // The player on ally area 01 after leaving 00; the ally at 00 or 01.
    const auto playerLeft = [](float allyX) {
        // The order of the two updates makes the history: the first puts the player on area 00,
        // the second moves him to 01 and leaves 00 behind. The player entity itself stays at the
        // origin; the areas follow from the points given to Update. An ally at 0 is then on the
        // left area, one at 10 on the player's own.
        return [allyX](AIRun& run) {
            AllyCovers(run);
            run.Player(At(0, 0));
            run.mLevel.mMap.Update(GVec3<float>(0, 0, 0));
            run.mLevel.mMap.Update(GVec3<float>(10, 0, 0));
            Ally(run, allyX);
        };
    };
    // A single update gives a current area but none that was left, so "ahead" fails and "behind"
    // holds even though the ally stands on the player's area.
    const auto playerStayed = [](AIRun& run) {
        AllyCovers(run);
        run.Player(At(0, 0));
        run.mLevel.mMap.Update(GVec3<float>(0, 0, 0));
        Ally(run, 0);
    };
    // The player back on 00 after 00 -> 01 -> 00.
    const auto playerBack = [](AIRun& run) {
        AllyCovers(run);
        // The second step turns 00 into a left area and the third returns to it. Stopping after
        // the second would leave the player on 01, which is new to him, as in playerLeft.
        for (float x : {0.0f, 10.0f, 0.0f}) {
            run.mLevel.mMap.Update(GVec3<float>(x, 0, 0));
        }
    };
    // Limits to keep when changing a condition: a combat radius excludes its edge, so an enemy at
    // 5 is not within 5. An empty list means any distance for "combat_engaged", but makes
    // "no_combat_engaged" hold even with an alerted enemy at 1. One bad entry in a list refuses
    // the whole condition, as "thunder" does after a valid sound.
    const TCase cases[] = {
        {"dead at life 0", "check_dead", "[ ]", true, [](AIRun& r) { r.mSoldier.GetState().SetLife(0); }, true},
        {"alive", "check_dead", "[ ]", true, none, false},
        {"state finished", "finished", "[ ]", true,
         [](AIRun& r) { r.mBehaviour->FindState(TEntityName("a"))->mFinished = true; }, true},
        {"state running", "finished", "[ ]", true, none, false},
        {"hit this tick", "check_hit", "[ ]", true, [&](AIRun& r) { Hit(r, 10.0f); }, true},
        {"not hit", "check_hit", "[ ]", true, none, false},
        {"alerted", "check_alertness", "[ alerted ]", true,
         [](AIRun& r) { r.mSoldier.GetState().SetAlertness(eAlertnessAlerted, eAlertCauseStage, -1); }, true},
        {"awake is not alerted", "check_alertness", "[ alerted ]", true, none, false},
        {"only alerted loads", "check_alertness", "[ idle ]", false, none, false},
        {"alertness without a name", "check_alertness", "[ ]", false, none, false},
        {"near at exactly 10", "check_near_player", "[ 10 ]", true, player(10), true},
        {"near, 10.5 away", "check_near_player", "[ 10 ]", true, player(10.5f), false},
        {"near without a player", "check_near_player", "[ 10 ]", true, none, false},
        {"near needs a distance", "check_near_player", "[ ]", false, none, false},
        {"near of -1", "check_near_player", "[ -1 ]", false, none, false},
        {"far at exactly 10", "check_far_from_player", "[ 10. ]", true, player(10), true},
        {"far, 9.5 away", "check_far_from_player", "[ 10. ]", true, player(9.5f), false},
        {"far needs a distance", "check_far_from_player", "[ ]", false, none, false},
        {"ahead: ally on the area the player left", "check_player_ahead_of_ally", "[ ]", true, playerLeft(0), true},
        {"ahead: ally with the player", "check_player_ahead_of_ally", "[ ]", true, playerLeft(10), false},
        {"ahead: the player left nothing", "check_player_ahead_of_ally", "[ ]", true, playerStayed, false},
        {"ahead without an ally", "check_player_ahead_of_ally", "[ ]", true, none, false},
        {"behind: the player left nothing", "check_player_behind_ally", "[ ]", true, playerStayed, true},
        {"behind: ally on the area the player left", "check_player_behind_ally", "[ ]", true, playerLeft(0), false},
        {"behind without an ally", "check_player_behind_ally", "[ ]", true, none, true},
        {"back on a left area", "player_on_previous_ally_area", "[ ]", true, playerBack, true},
        {"on a new area", "player_on_previous_ally_area", "[ ]", true, playerLeft(0), false},
        {"no ally areas", "player_on_previous_ally_area", "[ ]", true, none, false},
        {"engaged: any alerted enemy, far", "combat_engaged", "[ ]", true,
         [](AIRun& r) { Enemy(r, "e1", 500, true); }, true},
        {"engaged: none alerted", "combat_engaged", "[ ]", true, [](AIRun& r) { Enemy(r, "e1", 2, false); }, false},
        {"engaged: the dead do not count", "combat_engaged", "[ ]", true,
         [](AIRun& r) { Enemy(r, "e1", 2, true).GetState().SetLife(0); }, false},
        {"engaged within 5: one at 4", "combat_engaged", "[ 5 ]", true,
         [](AIRun& r) {
             // The enemy at 10 fails the radius of 5 and the one at 4 passes it, so one out of
             // range must not settle the answer for the rest.
             Enemy(r, "e1", 10, true);
             Enemy(r, "e2", 4, true);
         }, true},
        {"engaged within 5: one at 5", "combat_engaged", "[ 5 ]", true, [](AIRun& r) { Enemy(r, "e1", 5, true); },
         false},
        {"no combat: [] always", "no_combat_engaged", "[ ]", true, [](AIRun& r) { Enemy(r, "e1", 1, true); }, true},
        {"no combat within 5: one at 4", "no_combat_engaged", "[ 5 ]", true,
         [](AIRun& r) { Enemy(r, "e1", 4, true); }, false},
        {"no combat within 5: one at 6", "no_combat_engaged", "[ 5 ]", true,
         [](AIRun& r) { Enemy(r, "e1", 6, true); }, true},
        {"no combat within 5: none alerted", "no_combat_engaged", "[ 5 ]", true, none, true},
        {"heard a step", "sound_heard", "[ player_shoot player_step ]", true,
         [](AIRun& r) { r.mSoldier.GetState().AddSoundHeard(eAISoundPlayerStep, GVec3<float>(1, 0, 0), 1, -1); },
         true},
        {"heard another sound", "sound_heard", "[ player_shoot ]", true,
         [](AIRun& r) { r.mSoldier.GetState().AddSoundHeard(eAISoundPlayerStep, GVec3<float>(1, 0, 0), 1, -1); },
         false},
        {"an unknown sound", "sound_heard", "[ player_shoot thunder ]", false, none, false},
        {"in a low cover", "inside_cover", "[ high low ]", true, lowCover, true},
        {"in a low cover, high wanted", "inside_cover", "[ high ]", true, lowCover, false},
        {"empty list loads, never holds", "inside_cover", "[ ]", true, lowCover, false},
        {"no cover type between two", "inside_cover", "[ low wall high ]", false, none, false},
        {"a mark of the animation", "has_anim_mark", "[ fire relax ]", true,
         [](AIRun& r) { r.mAnimator->At(0, {"relax"}).Advance(); }, true},
        {"no listed mark", "has_anim_mark", "[ fire ]", true, [](AIRun& r) { r.mAnimator->At(0, {"relax"}).Advance(); },
         false},
        {"2.9 misses needs 2: 2", "missed_shots", "[ 2.9 ]", true, misses(2), true},
        {"2.9 misses needs 2: 1", "missed_shots", "[ 2.9 ]", true, misses(1), false},
        {"0 misses", "missed_shots", "[ 0 ]", false, none, false},
        {"no count", "missed_shots", "[ ]", false, none, false},
        {"empty cartridge", "empty_weapon", "[ ]", true,
         [](AIRun& r) { r.mSoldier.GetState().GetCurrentWeapon()->mLoadedBullets = 0; }, true},
        {"a round left", "empty_weapon", "[ ]", true,
         [](AIRun& r) { r.mSoldier.GetState().GetCurrentWeapon()->mLoadedBullets = 1; }, false},
        {"1.5 s: 45 ticks from tick 0", "time_from_last_activation", "[ 1.5 ]", true, ticks(45, -1), true},
        {"1.5 s: 44 ticks from tick 0", "time_from_last_activation", "[ 1.5 ]", true, ticks(44, -1), false},
        {"1.5 s: activated at 10, now 54", "time_from_last_activation", "[ 1.5 ]", true, ticks(54, 10), false},
        {"1.5 s: activated at 10, now 55", "time_from_last_activation", "[ 1.5 ]", true, ticks(55, 10), true},
        {"quiet without a sound", "sound_not_heard", "[ 1. ]", false, none, false},
        {"quiet without its seconds first", "sound_not_heard", "[ player_shoot 1. ]", false, none, false},
        {"quiet of an unknown sound", "sound_not_heard", "[ 1. thunder ]", false, none, false},
        {"quiet before the behaviour ran", "sound_not_heard", "[ 1. player_shoot ]", true, none, false},
        {"unknown kind", "check_weather", "[ ]", false, none, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        AIRun run;
        run.Soldier(At(0, 0));
        run.Load(kBehaviour);
        // Check passes state "a" to the condition, so the targeting that the misses rows fill has
        // to hang on that state.
        run.mBehaviour->FindState(TEntityName("a"))->mTargeting = &run.mTargeting;
        // Built before the setup runs, so whether it loads depends on the arguments alone. Being
        // declared after the run, it is also destroyed before it.
        TCondition condition(c.key, c.args);
        ASSERT_EQ(condition.mCheck != nullptr, c.loads);
        if (!c.loads) {
            continue;
        }
        c.setup(run);
        EXPECT_EQ(Check(run, *condition.mCheck), c.holds);
    }
}

// A link taken on missed shots spends them: back in the shooting state the
// next series starts from none, instead of the link holding again at once
// (a sniper that reloads after two misses would flip between its states for
// good and never fire again).
TEST(AIConditions, TheMissedShotsALinkAnswersAreSpent) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Load("{ .states { .aim { .type blank .links [ reload { .missed_shots [ 2 ] } ] }"
             " .reload { .type blank .links [ aim { .prob [ 1. ] } ] } } .initial_state aim }");
    // Both states share one targeting, so the change of state alone does not reset the count; it
    // has to be spent by the link.
    for (const char* name : {"aim", "reload"}) run.mBehaviour->FindState(TEntityName(name))->mTargeting = &run.mTargeting;
    static TArea area;
    run.mTargeting.SetShootResult(2, &area);
    run.mTargeting.SetShootResult(1, &area);
    run.mTargeting.SetShootResult(1, &area);
    std::vector<std::string> states;
    // Tick 1 takes the link on the two misses, tick 2 returns through the certain "prob" link, and
    // ticks 3 and 4 stay in "aim" because the count is 0. A count that was kept would give reload,
    // aim, reload, aim.
    for (int tick = 0; tick < 4; ++tick) {
        run.Tick();
        states.push_back(run.Current()->mName.GetText());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"reload", "aim", "aim", "aim"}));
    EXPECT_EQ(run.mTargeting.GetMissedShots(), 0u);
    run.mTargeting.SetShootResult(1, &area);
    run.mTargeting.SetShootResult(1, &area);
    run.Tick();
    EXPECT_STREQ(run.Current()->mName.GetText(), "reload") << "two more misses take the link again";
}

// "sound_not_heard" counts from the last tick any of its sounds was heard,
// from the behaviour's first update before that; other sounds do not count.
TEST(AIConditions, SoundNotHeardCountsFromTheLastHearing) {
    // The ticks at which each sound is heard, and the tick on which the link to "advance" must be
    // taken.
    struct TQuiet {
        const char* what;
        std::vector<uint32_t> shots;
        std::vector<uint32_t> steps;
        uint32_t linked;
    };
    // One second is 30 ticks: 1 + 30 = 31 with nothing heard, 20 + 30 = 50 after the later of two
    // shots, and 5 + 30 = 35 with the steps left out. Had the step at tick 30 counted, the third
    // case would link at 60.
    const TQuiet cases[] = {
        {"never heard: 1 s from the first update at tick 1", {}, {}, 31},
        {"shots at ticks 5 and 20: 1 s after the last", {5, 20}, {}, 50},
        {"a step is no shot", {5}, {12, 30}, 35},
    };
    for (const TQuiet& c : cases) {
        SCOPED_TRACE(c.what);
        AIRun run;
        run.Soldier(At(0, 0));
        run.Load("{ .states { .hold { .type blank .links [ advance { .sound_not_heard [ 1. player_shoot ] } ] }"
                 " .advance { .type blank } } .initial_state hold }");
        // What is heard lasts one tick, as the level clears it.
        run.mBefore = [&run, &c](uint32_t tick) {
            run.mSoldier.GetState().ClearSoundsHeard();
            for (uint32_t at : c.shots) {
                if (at == tick) run.mSoldier.GetState().AddSoundHeard(eAISoundPlayerShoot, GVec3<float>(5, 0, 0), 25, -1);
            }
            for (uint32_t at : c.steps) {
                if (at == tick) run.mSoldier.GetState().AddSoundHeard(eAISoundPlayerStep, GVec3<float>(1, 0, 0), 1, -1);
            }
        };
        uint32_t linked = 0;
        // Stops at the first tick in "advance". The limit of 80 lies beyond the latest expected
        // tick, 50, and a link that is not taken leaves 0, which matches no case.
        for (uint32_t tick = 1; tick <= 80 && linked == 0; ++tick) {
            run.Tick();
            if (std::string(run.Current()->mName.GetText()) == "advance") linked = tick;
        }
        EXPECT_EQ(linked, c.linked);
    }
}

// A target state the behaviour lacks counts from tick 0.
TEST(AIConditions, TimeFromTheActivationOfAStateThatIsNotThere) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Load(kBehaviour);
    TCondition condition("time_from_last_activation", "[ 1.5 ]");
    ASSERT_NE(condition.mCheck, nullptr);
    // Seen from tick 0, 44 ticks are one short of the 45 that 1.5 s make. Both sides are checked,
    // so a missing state may neither block the link for good nor let it through at once.
    run.mLevel.mTicks = 44;
    EXPECT_FALSE(Check(run, *condition.mCheck, "zz"));
    run.mLevel.mTicks = 45;
    EXPECT_TRUE(Check(run, *condition.mCheck, "zz"));
}

// Having no weapon in hand is not the same as an empty one: the condition loads, but must answer
// false instead of reading the bullets of a null weapon.
TEST(AIConditions, TheEmptyWeaponNeedsAWeapon) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Load(kBehaviour);
    run.mSoldier.GetState().SelectWeapon(eWeaponSecondary);
    TCondition condition("empty_weapon", "[ ]");
    ASSERT_NE(condition.mCheck, nullptr);
    // Guards the premise. If the soldier did have a secondary weapon with rounds in it, the check
    // would be false for another reason and the test would prove nothing.
    ASSERT_EQ(run.mSoldier.GetState().GetCurrentWeapon(), nullptr);
    EXPECT_FALSE(Check(run, *condition.mCheck));
}

// True with probability p, each check a fresh draw of rand.
TEST(AIConditions, ProbabilityHoldsAtItsRate) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Load(kBehaviour);
    struct TRate {
        const char* args;
        double p;
    };
    const int n = 4000;
    // An array without a number, be it empty or holding an empty block, loads as certainty. The
    // last rate shows that a whole number is read as well as one with a decimal point.
    for (const TRate& rate : {TRate{"[ ]", 1.0}, TRate{"[ { } ]", 1.0}, TRate{"[ 0. ]", 0.0}, TRate{"[ 0.25 ]", 0.25},
                              TRate{"[ 0.75 ]", 0.75}, TRate{"[ 1 ]", 1.0}}) {
        SCOPED_TRACE(rate.args);
        // Seeded anew for each rate, so a failure repeats and does not depend on how many draws
        // the rates before it used.
        LogicRandom(nullptr).Seed(11);
        TCondition condition("prob", rate.args);
        ASSERT_NE(condition.mCheck, nullptr);
        int held = 0;
        for (int i = 0; i < n; ++i) {
            held += Check(run, *condition.mCheck) ? 1 : 0;
        }
        // Five standard deviations of the binomial count.
        const double bound = 5.0 * std::sqrt(n * rate.p * (1.0 - rate.p)) + 0.5;
        // For p = 0.25 the mean is 1000 and the deviation about 27.4, so counts within roughly 137
        // of it pass. At p = 0 and p = 1 the deviation is 0 and the remaining 0.5 demands the
        // exact count.
        EXPECT_NEAR(held, n * rate.p, bound);
    }
}

}  // namespace

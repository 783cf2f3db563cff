// The targeting system over a soldier in a fake level: the enemy's choice
// between the player and the ally (rates within binomial bounds), the ally's
// nearest alerted enemy, the focus order, sight without a ray after hearing
// the player fire, the player counted as seen where last seen, the target
// lost on the radio, the misses and the default dispersion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AIHarness.h"
#include "ai/CTargetingSystem.h"
#include "scene/CVehicle.h"

namespace {

using namespace aitest;

// A soldier at the origin and a targeting system beside it that the tests drive by hand. Both
// sides talk through the soldier's awareness and intention, so a question or an action that one
// call leaves there is what the test reads, answers or clears before the next call.
struct TTargetingRun {
    TTargetingRun(EEntityType type = eEntityEnemy) { run.Soldier(At(0, 0), type); }
    CEntityAwareness& Awareness() { return run.mSoldier.GetAwareness(); }
    CEntityIntention& Intention() { return run.mSoldier.GetIntention(); }
    int32_t Update(const TVisibilityCheck& check = TVisibilityCheck()) {
        return targeting.UpdateTargeting(Awareness(), Intention(), check);
    }
    // Answers the pending question, then one targeting update.
    int32_t Answer(int32_t status) {
        // The status has to be in the awareness before the update that reads it. Its second value
        // comes back as the check reason, so a plain ray answer shows eVisibilityClear there.
        Awareness().SetVisibilityResult(status, eVisibilityClear);
        return Update();
    }
    // The candidates are examined from the back of the list, so it is walked in reverse here: the
    // first name returned is the one examined first.
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (auto it = CTargetingSystemProbe(targeting).GetCandidates().rbegin();
             it != CTargetingSystemProbe(targeting).GetCandidates().rend(); ++it) {
            names.push_back(it->mName.GetText());
        }
        return names;
    }
    // The hearing counts from the next tick, so callers follow this with Ticks before they expect
    // an effect.
    void HearPlayerFire() {
        run.mSoldier.GetState().AddSoundHeard(eAISoundPlayerShoot, GVec3<float>(1, 0, 0), 1.0f, eWeaponClassAssault);
    }
    // The player's ally, awake.
    CEntity& Ally(float x) {
        // The ally is stored in the level itself, and the reference returned is to that handle, so
        // later changes made through mLevel.mAlly reach the same entity.
        run.mLevel.mAlly = run.NewEntity(eEntityAlly, "ally", At(x, 0));
        run.mLevel.mAlly.GetState().SetAlertness(eAlertnessAwake, eAlertCauseStage, -1);
        return run.mLevel.mAlly;
    }
    // Only the soldier's own state advances. That ages the sounds it heard without asking for a
    // targeting update in between.
    void Ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            run.mSoldier.GetState().OnTick();
        }
    }

    // Declared before the targeting system, so it is built first and destroyed last.
    AIRun run;
    CTargetingSystem targeting;
};

// One placement on the x axis. With the soldier at 0 the two coordinates are also the distances
// from it, and playerFirst is the expected share of rebuilds that put the player first.
struct TChoice {
    const char* what;
    float playerX;
    float allyX;
    double playerFirst;
};

// The enemy examines the player first with 0.95, or 0.75 when the ally is
// the nearer and 15 or more from the player.
TEST(AITargeting, AnEnemyChoosesThePlayerOrTheAllyAtTheirRates) {
    // At 25 and 5 the ally is nearer and the gap is 20, which gives 0.75. Swapping the two keeps
    // the gap but makes the player nearer, so 0.95 stays. At 20 and 5 the gap is exactly 15 and
    // the rate is still 0.95: the gap has to exceed 15.
    const TChoice choices[] = {
        {"the ally near the player", 10, 8, 0.95},
        {"20 apart, the ally nearer", 25, 5, 0.75},
        {"20 apart, the player nearer", 5, 25, 0.95},
        {"exactly 15 apart, the ally nearer", 20, 5, 0.95},
    };
    // Enough rebuilds to tell the two rates apart. At 0.95 the tally should be 3800 within about
    // 69, at 0.75 it should be 3000 within about 137, so the five-deviation bands lie far from
    // each other.
    const int n = 4000;
    for (const TChoice& c : choices) {
        SCOPED_TRACE(c.what);
        TTargetingRun t;
        t.run.Player(At(c.playerX, 0));
        t.Ally(c.allyX);
        // Seeded again for each placement, so a tally repeats from run to run and does not depend
        // on the rows before it.
        LogicRandom(nullptr).Seed(5);
        int playerFirst = 0;
        for (int i = 0; i < n; ++i) {
            // Each rebuild draws the choice anew, and nothing moves between rebuilds, so the draw
            // alone varies the order.
            t.targeting.RefreshTargetsList(t.Awareness());
            // The draw decides only who comes first; the other one stays in the list as the second
            // candidate.
            ASSERT_EQ(CTargetingSystemProbe(t.targeting).GetCandidates().size(), 2u);
            playerFirst += t.Order()[0] == "player" ? 1 : 0;
        }
        EXPECT_NEAR(playerFirst, n * c.playerFirst, 5.0 * std::sqrt(n * c.playerFirst * (1 - c.playerFirst)));
    }
}

TEST(AITargeting, TheEnemysListWithoutAChoice) {
    // The setup runs once the player and the ally are placed and before the single rebuild, so it
    // can alter either of them or the soldier.
    struct TCase {
        const char* what;
        std::function<void(TTargetingRun&)> setup;
        std::vector<std::string> order;
    };
    // An order of one name means the ally is left out altogether, not just examined second.
    // Hearing the ally is different: it goes first and the player stays behind it.
    const TCase cases[] = {
        {"no ally", [](TTargetingRun&) {}, {"player"}},
        {"a dead ally", [](TTargetingRun& t) { t.run.mLevel.mAlly.GetState().SetLife(0); }, {"player"}},
        {"a switched-off ally",
         [](TTargetingRun& t) { t.run.mLevel.mAlly.GetState().SetAlertness(eAlertnessSleeping, eAlertCauseStage, -1); },
         {"player"}},
        {"the player heard firing",
         [](TTargetingRun& t) {
             t.HearPlayerFire();
             t.Ticks(1);
         },
         {"player"}},
        {"the player forced", [](TTargetingRun& t) { t.targeting.TargetPlayerAtNextRefresh(); }, {"player"}},
        {"the ally heard firing",
         [](TTargetingRun& t) {
             t.run.mSoldier.GetState().AddSoundHeard(eAISoundAllyShoot, GVec3<float>(1, 0, 0), 1.0f, -1);
             t.Ticks(1);
         },
         {"ally", "player"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTargetingRun t;
        t.run.Player(At(10, 0));
        // The label decides whether an ally exists: rewording "no ally" in the table would place
        // one at 8 in that row too.
        if (std::string(c.what) != "no ally") {
            t.Ally(8);
        }
        c.setup(t);
        t.targeting.RefreshTargetsList(t.Awareness());
        EXPECT_EQ(t.Order(), c.order);
    }
    // The forced player is for one rebuild only.
    TTargetingRun t;
    t.run.Player(At(10, 0));
    t.Ally(8);
    t.targeting.TargetPlayerAtNextRefresh();
    t.targeting.RefreshTargetsList(t.Awareness());
    t.targeting.RefreshTargetsList(t.Awareness());
    // The size is compared and not the order, because this second rebuild draws the choice again.
    EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCandidates().size(), 2u);
}

TEST(AITargeting, AnAllyExaminesTheNearestAlertedEnemyFirst) {
    TTargetingRun t(eEntityAlly);
    // eNotSeen, not eNoAnswer, shows that no question was left pending.
    EXPECT_EQ(t.Update(), CTargetingSystem::eNotSeen) << "no alerted enemy: nothing to examine at once";
    auto enemy = [&](const char* name, float x, float z, bool alerted) {
        CEntity e = t.run.NewEntity(eEntityEnemy, name, At(x, 0, z));
        e.GetState().SetAlertness(alerted ? eAlertnessAlerted : eAlertnessAwake, eAlertCauseStage, -1);
        return e;
    };
    enemy("far", 20, 0, true);
    enemy("near", 6, 0, true);
    // Nearer than "near" but only awake, so it is missing from both orders below.
    enemy("calm", 2, 0, false);
    // 4 up on a roof at 3 away: its height counts five times, so 20.2 away.
    enemy("roof", 3, 4, true);
    CEntity driver = enemy("driver", 1, 0, true);
    // The driver is the closest of all at 1, so being absent from the first order can only come
    // from the vehicle.
    driver.GetState().SetVehicle(new CVehicle());
    t.targeting.RefreshTargetsList(t.Awareness());
    // By weighted distance these are 6, 20 and about 20.2. At its plain distance of 5 the enemy on
    // the roof would have come first.
    EXPECT_EQ(t.Order(), (std::vector<std::string>{"near", "far", "roof"})) << "a moving vehicle's crew is left out";
    SceneVehicle(driver.GetState().GetVehicle())->mStatic = true;
    t.targeting.RefreshTargetsList(t.Awareness());
    EXPECT_EQ(t.Order(), (std::vector<std::string>{"driver", "near", "far", "roof"})) << "a static one's is taken";
    driver.GetState().SetVehicle(nullptr);
}

// Within 30 ticks of hearing the player fire (counted from the next tick)
// the player is acquired without a question to the level; later it is asked.
TEST(AITargeting, ThePlayerHeardFiringIsSeenWithoutARay) {
    // The first tick, the last one inside the window and the first one outside it.
    for (uint32_t ticks : {1u, 30u, 31u}) {
        SCOPED_TRACE(ticks);
        TTargetingRun t;
        t.run.Player(At(10, 0));
        t.HearPlayerFire();
        t.Ticks(ticks);
        const int32_t first = t.Update();
        if (ticks <= 30) {
            EXPECT_EQ(first, CTargetingSystem::eSeen);
            EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCheckReason(), CTargetingSystem::eReasonHeard);
            // An empty request name means that no question was posted to the level.
            EXPECT_TRUE(t.Awareness().GetVisibilityRequest().name.IsEmpty()) << "no ray asked";
            EXPECT_EQ(t.Awareness().GetTargetName(), TEntityName("player"));
        } else {
            EXPECT_EQ(first, CTargetingSystem::eNoAnswer);
            EXPECT_EQ(t.Awareness().GetVisibilityRequest().name, TEntityName("player"));
            // Past the window the usual two steps apply: one update posts the question, and the
            // one after the answer acquires the player.
            EXPECT_EQ(t.Answer(eVisibilityVisible), CTargetingSystem::eSeen);
            EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCheckReason(), eVisibilityClear);
        }
    }
}

// Seen once, the player hidden within the "max_targeting_dist_from_last_player_pos"
// of where it was seen still counts as seen, except for a shotgun while the
// player is out of cover; a soldier that sees alerts itself (cause 5).
TEST(AITargeting, ThePlayerCountsAsSeenNearWhereItWasLastSeen) {
    struct TCase {
        const char* what;
        float moved;
        int32_t weaponClass;
        int32_t result;
        int32_t reason;
    };
    // The range includes its limit: 2 still counts, 2.1 falls back on the ray's answer. The
    // shotgun row is inside the range, so the reason is the last-seen one although the result is
    // not visible.
    const TCase cases[] = {
        {"still there", 1.0f, eWeaponClassAssault, eVisibilityVisible, CTargetingSystem::eReasonLastSeen},
        {"moved 2", 2.0f, eWeaponClassAssault, eVisibilityVisible, CTargetingSystem::eReasonLastSeen},
        {"moved 2.1", 2.1f, eWeaponClassAssault, eVisibilityNotVisible, eVisibilityClear},
        {"a shotgun, no cover", 1.0f, eWeaponClassShotgun, eVisibilityNotVisible, CTargetingSystem::eReasonLastSeen},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTargetingRun t;
        CEntity player = t.run.Player(At(10, 0));
        t.run.mSoldier.GetState().SetWeapon(eWeaponPrimary0, AIRun::Weapon(c.weaponClass).Get());
        const TEntityName name("player");
        const TVisibilityCheck check;
        // Each check takes two calls: the first posts the question and returns pending, the second
        // reads the answer.
        EXPECT_EQ(t.targeting.VisibilityCheck(name, t.Awareness(), t.Intention(), check), eVisibilityPending);
        t.Awareness().SetVisibilityResult(eVisibilityVisible, eVisibilityClear);
        EXPECT_EQ(t.targeting.VisibilityCheck(name, t.Awareness(), t.Intention(), check), eVisibilityVisible);
        const TAlertnessChange* alert = t.Intention().GetAction(eActionSetAlertness).Get<TAlertnessChange>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->mCause, eAlertCauseTargetVisible);
        // The place where the player stood when seen is what the move below is measured from.
        EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetLastPlayerPosition(), GVec3<float>(10, 0, 0));
        // Taken off by hand, since the test never runs the soldier's actions.
        t.Intention().Done(eActionSetAlertness);
        player.GetState().SetPhyPosQuat(At(10 + c.moved, 0));
        // The remembered position does not spare the question. It is applied afterwards, to an
        // answer of not visible.
        EXPECT_EQ(t.targeting.VisibilityCheck(name, t.Awareness(), t.Intention(), check), eVisibilityPending);
        t.Awareness().SetVisibilityResult(eVisibilityNotVisible, eVisibilityClear);
        EXPECT_EQ(t.targeting.VisibilityCheck(name, t.Awareness(), t.Intention(), check), c.result);
        EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCheckReason(), c.reason);
    }
    // A check that can see nothing answers at once.
    TTargetingRun t;
    // With these two distances no target can be in range. No entity called e1 was created and no
    // answer is given, yet the result comes on the first call instead of pending.
    TVisibilityCheck blind;
    blind.maxDistance = 0.0f;
    blind.nearDistance = -1.0f;
    EXPECT_EQ(t.targeting.VisibilityCheck(TEntityName("e1"), t.Awareness(), t.Intention(), blind), eVisibilityNotVisible);
    EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCheckReason(), CTargetingSystem::eReasonBlind);
}

// The radio reports a loss only of a target that was acquired, and once.
TEST(AITargeting, LosingAnAcquiredTargetIsCalledOutOnce) {
    TTargetingRun t;
    t.run.Player(At(10, 0));
    EXPECT_EQ(t.Update(), CTargetingSystem::eNoAnswer);
    EXPECT_EQ(t.Answer(eVisibilityNotVisible), CTargetingSystem::eNoAnswer) << "never acquired: silent";
    EXPECT_EQ(t.run.mLevel.mLog.size(), 0u);
    // The refused candidate was the only one, and the list is not refilled until Reset.
    EXPECT_EQ(t.Update(), CTargetingSystem::eNotSeen) << "no candidate left";

    t.targeting.Reset();
    EXPECT_EQ(t.Update(), CTargetingSystem::eNoAnswer);
    EXPECT_EQ(t.Answer(eVisibilityVisible), CTargetingSystem::eSeen);
    EXPECT_EQ(t.Update(), CTargetingSystem::eSeen) << "the acquired target stays";
    // Reset starts the examination over but keeps the memory of having acquired the player,
    // otherwise the loss below would stay silent.
    t.targeting.Reset();
    // Moved out of the last-seen range, so the answer stands.
    t.run.mPlayer.GetState().SetPhyPosQuat(At(30, 0));
    EXPECT_EQ(t.Update(), CTargetingSystem::eNoAnswer);
    EXPECT_EQ(t.Answer(eVisibilityNotVisible), CTargetingSystem::eNoAnswer);
    EXPECT_EQ(t.run.mLevel.mLog, (gr4test::TCallLog{"chatter 3"}));
    // A further round with the same refusal: the first report used up the acquisition, so the log
    // does not grow.
    t.targeting.Reset();
    t.Update();
    t.Answer(eVisibilityNotVisible);
    EXPECT_EQ(t.run.mLevel.mLog.size(), 1u) << "the loss was reported already";
}

TEST(AITargeting, AFocusOrderLastsItsTicks) {
    struct TCase {
        int32_t ticks;
        int32_t activeCalls;
    };
    // The value is a number of ticks, and -1 stands for an order without an end.
    for (const TCase c : {TCase{45, 45}, TCase{-1, 1000}}) {
        SCOPED_TRACE(c.ticks);
        TTargetingRun t;
        t.run.Player(At(10, 0));
        t.Ally(8);
        TFocusOnTarget focus;
        focus.mTarget = TEntityName("ally");
        focus.mValue = c.ticks;
        t.Intention().AddAction(eActionFocusOnTarget).mPayload = focus;
        int32_t active = 0;
        for (int32_t i = 0; i < 1000; ++i) {
            // Each call uses up one tick of the order, so 45 gives 45 active calls out of the
            // 1000; the soldier's own ticks play no part.
            if (t.targeting.Update(t.Awareness(), t.Intention())) {
                ++active;
                if (i == 0) {
                    EXPECT_FALSE(t.Intention().HasAction(eActionFocusOnTarget)) << "the order is taken";
                    t.targeting.RefreshTargetsList(t.Awareness());
                    EXPECT_EQ(t.Order(), (std::vector<std::string>{"ally"})) << "the focus is the only candidate";
                }
            }
        }
        EXPECT_EQ(active, c.activeCalls);
        t.targeting.RefreshTargetsList(t.Awareness());
        // After 45 ticks player and ally are both back in the list. With -1 the ally is still
        // alone.
        EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetCandidates().size(), c.ticks == -1 ? 1u : 2u)
            << "the choice resumes once expired";
    }
}

TEST(AITargeting, AFocusOrderWithAPlayerDistance) {
    TTargetingRun t;
    CEntity player = t.run.Player(At(10, 0));
    t.Ally(8);
    TFocusOnTarget focus;
    focus.mTarget = TEntityName("ally");
    focus.mValue = -1;
    // Here mTime holds the square of the player distance: 100 means 10. The player at 10 is just
    // within it, while 10.5 gives 110.25 and is outside.
    focus.mTime = 100.0f;
    t.Intention().AddAction(eActionFocusOnTarget).mPayload = focus;
    EXPECT_TRUE(t.targeting.Update(t.Awareness(), t.Intention()));
    t.targeting.RefreshTargetsList(t.Awareness());
    EXPECT_EQ(t.Order(), (std::vector<std::string>{"player"})) << "the player within 10 takes the focus's place";
    EXPECT_TRUE(t.targeting.ChangeToTargetPlayer(t.Awareness()));
    player.GetState().SetPhyPosQuat(At(10.5f, 0));
    t.targeting.RefreshTargetsList(t.Awareness());
    EXPECT_EQ(t.Order(), (std::vector<std::string>{"ally"}));
    EXPECT_FALSE(t.targeting.ChangeToTargetPlayer(t.Awareness()));
    // A focus on a dead entity expires at the rebuild.
    t.run.mLevel.mAlly.GetState().SetLife(0);
    t.targeting.RefreshTargetsList(t.Awareness());
    // The order had no end, so its value goes from -1 to 0 only because the entity died. The
    // player then returns to the list despite being beyond 10.
    EXPECT_EQ(CTargetingSystemProbe(t.targeting).GetFocus().mValue, 0);
    EXPECT_EQ(t.Order(), (std::vector<std::string>{"player"}));
}

TEST(AITargeting, ConsecutiveMissesFromOneArea) {
    // The two areas have equal contents, so only their addresses tell them apart.
    TArea a;
    TArea b;
    CTargetingSystem targeting;
    struct TShot {
        int32_t result;
        const TArea* area;
        uint32_t misses;
    };
    // The rows build on each other in one targeting system. Result 1 adds a miss, 0 leaves the
    // count alone and 2 clears it. A miss from b after one from a starts again at 1, and no area
    // counts as a place of its own, so two such misses make 2.
    const TShot shots[] = {{1, &a, 1}, {1, &a, 2}, {0, &a, 2}, {2, &a, 0}, {1, &a, 1}, {1, &b, 1},
                           {2, &a, 0}, {1, nullptr, 1}, {1, nullptr, 2}};
    for (const TShot& shot : shots) {
        targeting.SetShootResult(shot.result, shot.area);
        EXPECT_EQ(targeting.GetMissedShots(), shot.misses);
    }
}

TEST(AITargeting, DispersionSettings) {
    struct TCase {
        const char* text;
        bool loads;
        std::vector<std::string> names;
    };
    // A missing behaviour or an empty list yields the default entry. A behaviour without the list,
    // or an entry without a name, fails to load.
    const TCase cases[] = {
        {"{ }", true, {"default"}},
        {"{ .t { .aim_dispersion [ ] } }", true, {"default"}},
        {"{ .t { .aim_dispersion [ { .name a .type burst } { .name b .type burst } ] } }", true, {"a", "b"}},
        {"{ .t { .aim_dispersion [ { .type burst } ] } }", false, {}},
        {"{ .t { } }", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        guitest::TextRes text(c.text);
        CTargetingSystem targeting;
        ASSERT_EQ(targeting.LoadFromBehaviour(text.Root()(TEntityName("t"))), c.loads);
        for (const std::string& name : c.names) {
            EXPECT_NE(targeting.FindDispersion(TEntityName(name.c_str())), nullptr) << name;
        }
        // Only the row with entries of its own has two names; there the default must not be added.
        if (c.names.size() == 2) {
            EXPECT_EQ(targeting.FindDispersion(TEntityName("default")), nullptr);
        }
    }
}

}  // namespace

// The aim dispersion models: the burst that walks fire onto the target from
// in front of it, the progressive error that narrows over shots or time, and
// the targeting system's models by name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AIHarness.h"
#include "ai/TAimDispersion.h"

namespace {

using namespace aitest;

// The parsed resource lives only until this returns, so a model has to hold its own values by
// then. A description that does not load gives a null pointer, which callers test before use.
std::unique_ptr<TAimDispersion> Model(const char* text) {
    guitest::TextRes res(text);
    return TAimDispersion::Create(res.Root());
}

// Leaves out z, because the burst's drop to the feet stays the same while its distance in front of
// the target shrinks.
float Horizontal(const GVec3<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A soldier at the origin aiming at the player `distance` away on +x, who
// faces back towards the soldier with its feet 0.9 below its centre.
struct BurstScene {
    explicit BurstScene(float distance) {
        run.Soldier(At(0, 0));
        run.Player(At(distance, 0));
        CEntityState& player = run.mPlayer.GetState();
        // The second point lies one unit nearer the soldier than the eye, which sets the facing to
        // -x. At distance 17 the eye is at (17, 0, 0.7) and the point at (16, 0, 0).
        player.SetEyeData(GVec3<float>(distance, 0.0f, 0.7f), GVec3<float>(distance - 1.0f, 0.0f, 0.0f));
        player.SetPhy2Floor(0.9f);
        // Without a target the model makes no burst, so the scene sets one before a test calls
        // PreShoot.
        run.mSoldier.GetAwareness().SetTarget(run.mPlayer);
    }
    // Where the shot of this tick goes, aimed at the player's centre.
    GVec3<float> Offset(TAimDispersion& model) {
        GVec3<float> point = run.mPlayer.GetState().GetPhyPosQuat().mPos;
        // UpdateTargetPosition moves the point in place, so a copy taken first is what turns the
        // result into a bare offset.
        const GVec3<float> aimed = point;
        model.UpdateTargetPosition(run.mSoldier.GetAwareness(), point);
        return point - aimed;
    }
    AIRun run;
};

// Each draw builds a new scene and a new model, so no progress carries over from one burst to the
// next.
TEST(AimDispersionBurst, StartsTwoToFourUnitsInFrontOfATargetSeventeenAwayAndWalksOntoIt) {
    for (int draw = 0; draw < 50; ++draw) {
        SCOPED_TRACE(draw);
        BurstScene scene(17.0f);
        // Seeds 1 to 50 make the random start repeatable, and the trace above names the draw that
        // failed.
        LogicRandom(nullptr).Seed(unsigned(draw + 1));
        std::unique_ptr<TAimDispersion> model = TAimDispersion::CreateDefault(eAimDispersionBurst);
        ASSERT_TRUE(model);
        CEntityAwareness& awareness = scene.run.mSoldier.GetAwareness();
        model->PreShoot(awareness);
        const GVec3<float> first = scene.Offset(*model);
        // (17 - 7) * 0.2 = 2 to twice that, turned at most 45 degrees from
        // the way the target faces (-x), at the height of its feet.
        EXPECT_GE(Horizontal(first), 2.0f - 1e-4f);
        EXPECT_LE(Horizontal(first), 4.0f + 1e-4f);
        EXPECT_LT(first.x, 0.0f);
        // Within 45 degrees of -x the sideways part cannot exceed the forward part. A start 4
        // units out turned by the full angle lies at about x -2.83 and y 2.83, where the two are
        // equal.
        EXPECT_LE(std::fabs(first.y), -first.x + 1e-4f);
        EXPECT_FLOAT_EQ(-0.9f, first.z);
        // Each fired shot closes in, linearly, over 7 to 30 shots; ticks
        // without a shot do not.
        awareness.SetLastShotResult(0);
        model->PostShoot(awareness);
        EXPECT_FLOAT_EQ(Horizontal(first), Horizontal(scene.Offset(*model)));
        awareness.SetLastShotResult(1);
        int shots = 0;
        float last = Horizontal(first);
        // The limit of 40 ends the loop for a model that does not close in, and the count check
        // below then fails instead of the test hanging.
        while (Horizontal(scene.Offset(*model)) > 0.0f && shots < 40) {
            model->PostShoot(awareness);
            ++shots;
            const float now = Horizontal(scene.Offset(*model));
            // The comparison is strict: a shot that leaves the offset as it was is an error, even
            // when a later one would make up for it.
            EXPECT_LT(now, last);
            last = now;
        }
        EXPECT_GE(shots, 7);
        // One shot above the range of 7 to 30 is accepted. A loop that ran into its limit of 40
        // fails here.
        EXPECT_LE(shots, 31);
        EXPECT_EQ(0.0f, Horizontal(scene.Offset(*model)));
    }
}

TEST(AimDispersionBurst, OnlyRiflesAndPistolsOutsideTheSecondWeaponModeAndBeyondTheMinimumGetOne) {
    struct TCase {
        const char* what;
        int32_t weaponClass;
        bool secondMode;
        float distance;
        bool target;
        bool burst;
    };
    // The rejected rows each change one thing from the accepted assault row, so a failure points
    // to one rule. At exactly 7 the start would be (7 - 7) * 0.2 = 0 in front, so there only the
    // drop to the feet, in z, could reveal a burst.
    const TCase cases[] = {
        {"pistol", eWeaponClassPistol, false, 17.0f, true, true},
        {"assault", eWeaponClassAssault, false, 17.0f, true, true},
        {"assault heavy", eWeaponClassAssaultHeavy, false, 17.0f, true, true},
        {"sniper", eWeaponClassSniper, false, 17.0f, true, false},
        {"rocket", eWeaponClassRocket, false, 17.0f, true, false},
        {"grenade", eWeaponClassGrenade, false, 17.0f, true, false},
        {"mode_weapon2", eWeaponClassAssault, true, 17.0f, true, false},
        {"closer than the minimum", eWeaponClassAssault, false, 6.9f, true, false},
        {"at the minimum", eWeaponClassAssault, false, 7.0f, true, false},
        {"no target", eWeaponClassAssault, false, 17.0f, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        BurstScene scene(c.distance);
        CEntityState& soldier = scene.run.mSoldier.GetState();
        // The weapon goes into its slot and is then selected, so the soldier holds this row's
        // class when PreShoot looks at it.
        soldier.SetWeapon(eWeaponPrimary0, AIRun::Weapon(c.weaponClass).Get());
        soldier.SelectWeapon(eWeaponPrimary0);
        scene.run.mAnimator->SetMode(TEntityName("mode_weapon2"), c.secondMode);
        if (!c.target) {
            // The scene has already set the player as target; an empty entity takes it away again.
            scene.run.mSoldier.GetAwareness().SetTarget(CEntity());
        }
        std::unique_ptr<TAimDispersion> model = TAimDispersion::CreateDefault(eAimDispersionBurst);
        model->PreShoot(scene.run.mSoldier.GetAwareness());
        // Offset measures from the player itself and not from the awareness's target, so it also
        // works in the row without one.
        const GVec3<float> offset = scene.Offset(*model);
        // Compared with exactly zero on each axis: a model without a burst must leave the aimed
        // point untouched.
        EXPECT_EQ(c.burst, offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f);
    }
}

TEST(AimDispersionProgressive, NarrowsOverTenShotsAndKeepsTheFinalRange) {
    std::unique_ptr<TAimDispersion> model = Model(
        "{ .type progressive .initial_dispersion [ 0.1 0.2 ] .final_dispersion [ 0. 0.02 ] .num_shoots 10 }");
    ASSERT_TRUE(model);
    // The cast is valid because the text above asks for the progressive type and the assertion has
    // ruled out null.
    auto* progressive = static_cast<TAimDispersion_Progressive*>(model.get());
    AIRun run;
    CEntityAwareness& awareness = run.Soldier(At(0, 0)).GetAwareness();
    // A tick without a shot does not count.
    awareness.SetLastShotResult(0);
    model->PostShoot(awareness);
    EXPECT_FLOAT_EQ(0.1f, progressive->mCurrent[0]);
    awareness.SetLastShotResult(1);
    for (int shot = 1; shot <= 12; ++shot) {
        model->PostShoot(awareness);
        if (shot == 5) {
            // Five of ten shots are half the way: 0.1 to 0 gives 0.05, and 0.2 to 0.02 gives 0.11.
            EXPECT_NEAR(0.05f, progressive->mCurrent[0], 1e-6f);
            EXPECT_NEAR(0.11f, progressive->mCurrent[1], 1e-6f);
        }
        if (shot >= 10) {
            // Exact equality, because from the tenth shot on the range must be the final one
            // itself, without rounding left over. Shots 11 and 12 check that it does not run past
            // it.
            EXPECT_EQ(0.0f, progressive->mCurrent[0]) << shot;
            EXPECT_EQ(0.02f, progressive->mCurrent[1]) << shot;
        }
    }
    // The error of each axis is the range times the distance, either sign.
    for (int draw = 0; draw < 200; ++draw) {
        GVec3<float> point(10.0f, 0.0f, 0.0f);
        model->UpdateTargetPosition(awareness, point);
        // The range now ends at 0.02 and the point is 10 away from the soldier, so an axis can be
        // off by at most 0.2.
        EXPECT_LE(std::fabs(point.x - 10.0f), 0.2f + 1e-5f);
        EXPECT_LE(std::fabs(point.y), 0.2f + 1e-5f);
        EXPECT_LE(std::fabs(point.z), 0.2f + 1e-5f);
    }
}

TEST(AimDispersionProgressive, ATimeCountsEveryTickAndAnotherTargetRestarts) {
    std::unique_ptr<TAimDispersion> model =
        Model("{ .type progressive .initial_dispersion [ 0.3 0.3 ] .final_dispersion [ 0. 0. ] .time 1. }");
    ASSERT_TRUE(model);
    auto* progressive = static_cast<TAimDispersion_Progressive*>(model.get());
    EXPECT_EQ(-1, progressive->mShots);
    // One second is 30 ticks, and the shot count stays at -1 because the model runs on time.
    EXPECT_EQ(30, progressive->mTicks);
    AIRun run;
    CEntityAwareness& awareness = run.Soldier(At(0, 0)).GetAwareness();
    model->TargetAcquired(TEntityName("player"));
    // No shot is fired in this test, so the progress seen below comes from ticks alone.
    awareness.SetLastShotResult(0);
    for (int tick = 0; tick < 15; ++tick) {
        model->PostShoot(awareness);
    }
    // 15 of 30 ticks bring 0.3 halfway to 0.
    EXPECT_NEAR(0.15f, progressive->mCurrent[0], 1e-6f);
    model->TargetAcquired(TEntityName("player"));
    EXPECT_NEAR(0.15f, progressive->mCurrent[0], 1e-6f) << "the same target keeps the progress";
    model->TargetAcquired(TEntityName("ally"));
    EXPECT_EQ(0.3f, progressive->mCurrent[0]) << "another target restarts it";
    // Moves the range off its start, to about 0.29. Without this step the next check could not
    // tell an ignored loss from a restart.
    model->PostShoot(awareness);
    model->TargetLost(TEntityName("player"));
    EXPECT_NE(0.3f, progressive->mCurrent[0]) << "losing a target it does not track changes nothing";
    // An empty name matches no tracked target by name, yet it restarts the model, which is
    // tracking "ally" here.
    model->TargetLost(TEntityName());
    EXPECT_EQ(0.3f, progressive->mCurrent[0]);
}

TEST(AimDispersionCreate, TypesAndCountsDecideWhetherAModelLoads) {
    struct TCase {
        const char* text;
        bool loads;
        int32_t type;
    };
    // A zero shot count is refused even when a time stands beside it. At 30 ticks a second .time
    // 0.01 is 0.3 of a tick, less than one whole tick, and is refused too. The type in a refused
    // row is not looked at.
    const TCase cases[] = {
        {"{ .type burst }", true, eAimDispersionBurst},
        {"{ .type burst .min_distance 3. .angle 10. }", true, eAimDispersionBurst},
        {"{ .type progressive .num_shoots 3 }", true, eAimDispersionProgressive},
        {"{ .type progressive .time 0.5 }", true, eAimDispersionProgressive},
        {"{ .type progressive .num_shoots 0 }", false, 0},
        {"{ .type progressive .num_shoots 0 .time 2. }", false, 0},
        {"{ .type progressive }", false, 0},
        {"{ .type progressive .time 0.01 }", false, 0},
        {"{ .type spread }", false, 0},
        {"{ .min_distance 3. }", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TAimDispersion> model = Model(c.text);
        ASSERT_EQ(c.loads, bool(model));
        if (model) {
            EXPECT_EQ(c.type, model->GetType());
        }
    }
    EXPECT_FALSE(TAimDispersion::CreateDefault(2));
    EXPECT_FALSE(TAimDispersion::CreateDefault(eAimDispersionProgressive)) << "no count by default";
    auto burst = TAimDispersion::CreateDefault(eAimDispersionBurst);
    ASSERT_TRUE(burst);
    EXPECT_FLOAT_EQ(7.0f, static_cast<TAimDispersion_Burst*>(burst.get())->mMinDistance);
    // The angle is held in radians, so the default of 45 degrees is about 0.785.
    EXPECT_FLOAT_EQ(45.0f * 0.017453294f, static_cast<TAimDispersion_Burst*>(burst.get())->mAngle);
}

TEST(AimDispersionTargeting, ALaterModelOfTheSameNameReplacesTheEarlierAndABadOneFailsTheLoad) {
    CTargetingSystem targeting;
    guitest::TextRes res(
        "{ .aim_dispersion [ { .name walk .type progressive .num_shoots 4 } { .name near .type burst }"
        "                    { .name walk .type burst .min_distance 2. } ] }");
    ASSERT_TRUE(targeting.LoadFromBehaviour(res.Root()));
    ASSERT_NE(nullptr, targeting.FindDispersion(TEntityName("walk")));
    EXPECT_EQ(eAimDispersionBurst, targeting.FindDispersion(TEntityName("walk"))->GetType());
    // The name "default" is present only after a load without data, as at the end of this test.
    EXPECT_EQ(nullptr, targeting.FindDispersion(TEntityName("default")));
    // A reload replaces every model; without "targeting" a default burst.
    guitest::TextRes bad("{ .aim_dispersion [ { .name walk .type progressive .num_shoots 0 } ] }");
    EXPECT_FALSE(targeting.LoadFromBehaviour(bad.Root()));
    // The burst of this name from the first load is gone as well, so a failed load does not fall
    // back to the earlier models.
    EXPECT_EQ(nullptr, targeting.FindDispersion(TEntityName("walk")));
    ASSERT_TRUE(targeting.LoadFromBehaviour(res::CResLock()));
    ASSERT_NE(nullptr, targeting.FindDispersion(TEntityName("default")));
    EXPECT_EQ(eAimDispersionBurst, targeting.FindDispersion(TEntityName("default"))->GetType());
}

}  // namespace

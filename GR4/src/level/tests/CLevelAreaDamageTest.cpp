/*
 * Checks area damage and cone searches on small levels built from text. The blast tests load the
 * entities, lay out stages by hand and run one tick so that the enemies wake, then compare life
 * before and after ApplyAreaDamage, whose return value counts kills and whose optional list
 * receives the damaged entities. Losses in the falloff test are judged as shares of the loss at
 * the centre, not as fixed amounts. The cone test needs no tick, but its result vector carries
 * over from one search to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CWeaponLibrary.h"
#include "core/CSingleton.h"
#include "scene/CVehicle.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

TEST(AreaDamage, FalloffIsLinearFromInnerToOuterRadius) {
    EXPECT_FLOAT_EQ(AreaDamageFalloff(0.0f, 3.0f, 6.0f), 1.0f);
    EXPECT_FLOAT_EQ(AreaDamageFalloff(3.0f, 3.0f, 6.0f), 1.0f);
    // Between the radii the share is (outer - distance) / (outer - inner), here (6 - 4.5) / (6 -
    // 3) = 0.5. Up to the inner radius it stays at 1.
    EXPECT_FLOAT_EQ(AreaDamageFalloff(4.5f, 3.0f, 6.0f), 0.5f);
    EXPECT_NEAR(AreaDamageFalloff(6.0f, 3.0f, 6.0f), 0.0f, 1e-6);
}

class AreaDamageTest : public leveltest::LevelFixture {};

// A blast of the player's at the origin.
TAreaDamage Blast(float inner, float outer, float damage) {
    TAreaDamage blast;
    blast.attackerType = eEntityPlayer;
    blast.innerRadius = inner;
    blast.outerRadius = outer;
    blast.damage = damage;
    blast.playerDamage = damage;
    return blast;
}

// A blast at the origin, inner radius 3, outer 6, damage 40. Enemies along
// +x at 0, 2, 4.5 and 6.5; one at 4.5 along -x behind a wall; "sleeper" lies
// 5.5 above the centre, in a stage of its own, so it never wakes.
TEST_F(AreaDamageTest, BlastDamageFallsOffAndHalvesBehindCover) {
    // The text ends with the brace that closes an entity, so every entity below opens its own
    // brace and leaves the closing to this string.
    const std::string body = " .type enemy .geometry { .radius 0.3 .height 1.8 } }";
    CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <-20. 0. 0.> }"
                                 " { .name d0 .position <0. 0. 0.>" + body + " { .name d2 .position <2. 0. 0.>" + body +
                                 " { .name d45 .position <4.5 0. 0.>" + body + " { .name d65 .position <6.5 0. 0.>" +
                                 body + " { .name wall .position <-4.5 0. 0.>" + body +
                                 " { .name sleeper .position <0. 0. 5.5>" + body + " ] }");
    // Stage 1 takes in the player at x = -20 and the enemies on the ground, and ends at z = 5,
    // below the sleeper at 5.5.
    level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(25.0f, 5.0f, 5.0f));
    // The sleeper's own stage, never next to stage 1.
    level.GetStages().Map().AddStage(3, GPosQuat<float>(GVec3<float>(0.0f, 0.0f, 5.5f), numeric::TQuaternion<float>(0, 0, 0, 1)),
                   GVec3<float>(1.0f, 1.0f, 0.4f));
    ASSERT_NE(LoadAll(), 0u);
    level.OnTick();  // the stage's enemies wake
    // The box is made at the origin and then moved to x = -3, which puts it between the blast and
    // the enemy named "wall" at x = -4.5.
    phyGeom wall = level.GetEntityPhyWorld().CreateGeomBox(GVec3<float>(0.2f, 3.0f, 3.0f), GPosQuat<float>(),
                                                           GPosQuat<float>(), 0);
    wall.SetPQ(GPosQuat<float>(GVec3<float>(-3.0f, 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    level.AddStaticGeom(wall);
    auto get = [&](const char* name) -> CEntityState& { return level.GetEntities().Find(TEntityName(name)).GetImpl()->mState; };
    struct TCase {
        const char* name = "";
        float share = 0.0f;  // of the full damage (the difficulty scales all alike)
    };
    // "wall" stands as far out as d45, so its share is 0.5 for the distance times 0.5 for the
    // cover, 0.25. By distance alone the sleeper would get (6 - 5.5) / 3, about 0.17; its zero
    // comes from being asleep.
    const TCase cases[] = {{"d0", 1.0f}, {"d2", 1.0f}, {"d45", 0.5f}, {"d65", 0.0f}, {"wall", 0.25f}, {"sleeper", 0.0f}};
    std::vector<float> before;
    for (const TCase& c : cases) {
        before.push_back(get(c.name).GetLife());
    }
    TAreaDamage blast = Blast(3.0f, 6.0f, 40.0f);
    blast.attackerId = 9999;
    std::vector<CEntity> damaged;
    EXPECT_EQ(level.GetBlasts().ApplyAreaDamage(blast, &damaged), 0u) << "nobody dies of 40";
    // The loss of d0 at the centre is the yardstick for the others. It must be above zero, or a
    // blast that hurts nobody would pass the comparison below.
    const float full = before[0] - get("d0").GetLife();
    EXPECT_GT(full, 0.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(before[i] - get(cases[i].name).GetLife(), cases[i].share * full, 1e-3);
    }
    EXPECT_EQ(damaged.size(), 4u) << "d0, d2, d45 and the one behind the wall";
    // AI projectiles never hurt enemies.
    blast.attackerType = eEntityAIProjectile;
    // The same blast is repeated with another attacker type, so d0's life is read again first: it
    // has already lost the full damage once.
    const float life = get("d0").GetLife();
    level.GetBlasts().ApplyAreaDamage(blast, nullptr);
    EXPECT_EQ(get("d0").GetLife(), life);
}

// Enemies 1 life each, killed by an air strike; one does not count as a
// kill, two ride vehicles 3 m away (counted as 0.5 m), one of them static.
TEST_F(AreaDamageTest, KillsCountAndAirStrikesReachTheirAchievement) {
    const std::string body = " .type enemy .geometry { .radius 0.3 .height 1.8 } }";
    CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <-20. 0. 0.> }"
                                 " { .name plain .position <1. 0. 0.>" + body + " { .name uncounted .position <0. 1. 0.>" +
                                 body + " { .name rider .position <3. 0. 0.>" + body +
                                 " { .name turret .position <0. 3. 0.>" + body + " ] }");
    level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(25.0f, 5.0f, 5.0f));
    ASSERT_NE(LoadAll(), 0u);
    level.OnTick();
    // The strike comes first in the text, so it is weapon 0, the index the blast below carries.
    guitest::TextRes weapons("{ .weapons { .strike { .class air_strike } .grenade { .class grenade } } }");
    level.GetWeaponTable()->Clear();
    level.GetWeaponTable()->Load(weapons.Root());
    auto get = [&](const char* name) -> CEntityState& { return level.GetEntities().Find(TEntityName(name)).GetImpl()->mState; };
    // One small sphere serves as the vehicle geom of both riders.
    phyGeom seat = level.GetEntityPhyWorld().CreateGeomSphere(0.1f, GPosQuat<float>(), GPosQuat<float>(), 0);
    level.AddStaticGeom(seat);
    dtl::CRefPtr<CVehicle> jeep(new CVehicle());
    dtl::CRefPtr<CVehicle> gun(new CVehicle());
    gun->mStatic = true;
    get("rider").SetVehicle(jeep.Get());
    get("rider").SetVehicleGeom(phyGeom::GetImp(seat));
    get("turret").SetVehicle(gun.Get());
    get("turret").SetVehicleGeom(phyGeom::GetImp(seat));
    get("uncounted").SetCountsAsKill(false);
    for (const char* name : {"plain", "uncounted", "rider", "turret"}) {
        get(name).SetLife(1.0f);
    }
    progresstest::AchievementRecorder achievements;
    // The riders' counted 0.5 m lies within the inner radius of 0.6, so they take full damage,
    // although at their real 3 m they would be beyond the outer radius of 2. At 1 m the other two
    // get (2 - 1) / (2 - 0.6), about 0.71 of 1000, against 1 life.
    TAreaDamage blast = Blast(0.6f, 2.0f, 1000.0f);
    blast.weapon = 0;
    std::vector<CEntity> damaged;
    EXPECT_EQ(level.GetBlasts().ApplyAreaDamage(blast, &damaged), 3u) << "plain and the two riders; uncounted dies uncounted";
    // The list holds everyone who was hurt, so "uncounted" is in it although the kill count leaves
    // it out.
    EXPECT_EQ(damaged.size(), 4u);
    for (const char* name : {"plain", "uncounted", "rider", "turret"}) {
        EXPECT_EQ(get(name).GetLife(), 0.0f) << name;
    }
    EXPECT_EQ(achievements.mUnlocked, std::vector<int>{SP_DeathFromAbove}) << "an air strike's kill, unlocked once";
    // The templates lock the table, which goes with this scope.
    level.GetWeaponTable()->Clear();
}

TEST_F(AreaDamageTest, ConeSearchAppendsEntitiesAlongTheAxis) {
    CLevelImpl& level = Loaded("{ .entities [ { .name a .type enemy .position <5. 0. 0.> }"
                               " { .name b .type enemy .position <5. 4. 0.> } { .name c .type enemy .position <-1. 0. 0.> } ] }");
    std::vector<CEntity> found;
    // The angle is measured from the axis to the side of the cone. At 5 m along, 0.3 rad allows
    // about 1.5 m, so b at 4 m is out, and c lies behind the tip.
    EXPECT_TRUE(level.GetBlasts().SearchEntitiesInsideCone(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 10.0f, 0.3f, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], level.GetEntities().Find(TEntityName("a")));
    EXPECT_TRUE(level.GetBlasts().SearchEntitiesInsideCone(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 10.0f, 0.3f, found));
    EXPECT_EQ(found.size(), 2u) << "appended, not cleared";
    // A 20 m cone of 0.1 rad: 10 m along the axis the bound is 1.255 (squared),
    // wider than the cone's own radius there (1.003 m).
    CLevelImpl& wide = Loaded("{ .entities [ { .name in .type enemy .position <10. 1.1 0.> }"
                              " { .name out .type enemy .position <10. -1.15 0.> } ] }");
    found.clear();
    // "in" has 1.1 squared = 1.21, below the bound of 1.255, and "out" has 1.15 squared = 1.3225,
    // above it. Both are outside the cone's own radius, so the test pins the wider bound.
    EXPECT_TRUE(wide.GetBlasts().SearchEntitiesInsideCone(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 20.0f, 0.1f, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], wide.GetEntities().Find(TEntityName("in")));
}

}  // namespace

/*
 * Checks area damage and cone search on small levels built from text. The first test takes the
 * falloff curve alone; the second sets off one blast among enemies at chosen distances and
 * compares each loss of life with a share of what the enemy at the centre lost. Waking the stage's
 * enemies and putting up the wall have to come before the blast, since both change who is hurt and
 * how much.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GR4/entity/CEntityImpl.h"
#include "GR4/level/CLevelImpl.h"
#include "level/tests/LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Between the radii the factor is (outer - distance) / (outer - inner): at 4.5 that is (6 - 4.5) /
// (6 - 3) = 0.5. Up to the inner radius it stays 1.
TEST(AreaDamage, FalloffIsLinearFromInnerToOuterRadius) {
    EXPECT_FLOAT_EQ(AreaDamageFalloff(0.0f, 3.0f, 6.0f), 1.0f);
    EXPECT_FLOAT_EQ(AreaDamageFalloff(3.0f, 3.0f, 6.0f), 1.0f);
    EXPECT_FLOAT_EQ(AreaDamageFalloff(4.5f, 3.0f, 6.0f), 0.5f);
    EXPECT_NEAR(AreaDamageFalloff(6.0f, 3.0f, 6.0f), 0.0f, 1e-6);
}

class AreaDamageTest : public leveltest::LevelFixture {};

// A blast at the origin, inner radius 3, outer 6, damage 40. Enemies along
// +x at 0, 2, 4.5 and 6.5; one at 4.5 along -x behind a wall; "sleeper" lies
// 5.5 above the centre, outside the stage, so it never wakes.
TEST_F(AreaDamageTest, BlastDamageFallsOffAndHalvesBehindCover) {
    const std::string body = " .type enemy .geometry { .radius 0.3 .height 1.8 } }";
    CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <-20. 0. 0.> }"
                                 " { .name d0 .position <0. 0. 0.>" + body + " { .name d2 .position <2. 0. 0.>" + body +
                                 " { .name d45 .position <4.5 0. 0.>" + body + " { .name d65 .position <6.5 0. 0.>" +
                                 body + " { .name wall .position <-4.5 0. 0.>" + body +
                                 " { .name sleeper .position <0. 0. 5.5>" + body + " ] }");
    level.AddStage(1, GPosQuat<float>(), GVec3<float>(25.0f, 5.0f, 5.0f));
    ASSERT_NE(LoadAll(), 0u);
    level.OnTick();  // the stage's enemies wake
    phyGeom wall = level.GetEntityPhyWorld().CreateGeomBox(GVec3<float>(0.2f, 3.0f, 3.0f), GPosQuat<float>(),
                                                           GPosQuat<float>(), 0);
    // The wall stands at x = -3, between the blast and the enemy at -4.5.
    wall.SetPQ(GPosQuat<float>(GVec3<float>(-3.0f, 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    level.AddStaticGeom(wall);
    // Returns a reference to the live state, so every call reads the current life; that is why the
    // starting values are copied into a list first.
    auto get = [&](const char* name) -> CEntityState& { return level.FindEntity(TEntityName(name)).GetImpl()->mState; };
    struct TCase {
        const char* name = "";
        float share = 0.0f;  // of the full damage (the difficulty scales all alike)
    };
    // The enemy behind the wall is as far out as d45, so its 0.5 is halved to 0.25. The sleeper is
    // within the outer radius and would get about 0.17 by distance alone; its 0 comes from being
    // asleep.
    const TCase cases[] = {{"d0", 1.0f}, {"d2", 1.0f}, {"d45", 0.5f}, {"d65", 0.0f}, {"wall", 0.25f}, {"sleeper", 0.0f}};
    std::vector<float> before;
    for (const TCase& c : cases) {
        before.push_back(get(c.name).GetLife());
    }
    TAreaDamage blast;
    blast.attackerId = 9999;
    blast.attackerType = eEntityPlayer;
    blast.innerRadius = 3.0f;
    blast.outerRadius = 6.0f;
    blast.damage = 40.0f;
    blast.playerDamage = 40.0f;
    std::vector<CEntity> damaged;
    EXPECT_EQ(level.ApplyAreaDamage(blast, &damaged), 0u) << "nobody dies of 40";
    // The loss at the centre serves as the full damage, so the shares hold whatever factor the
    // difficulty applies to the 40.
    const float full = before[0] - get("d0").GetLife();
    EXPECT_GT(full, 0.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(before[i] - get(cases[i].name).GetLife(), cases[i].share * full, 1e-3);
    }
    EXPECT_EQ(damaged.size(), 4u) << "d0, d2, d45 and the one behind the wall";
    // AI projectiles never hurt enemies.
    blast.attackerType = eEntityAIProjectile;
    const float life = get("d0").GetLife();
    level.ApplyAreaDamage(blast, nullptr);
    EXPECT_EQ(get("d0").GetLife(), life);
}

// Seen from the apex, b lies about 39 degrees off the axis and c behind it, so a is the one match.
TEST_F(AreaDamageTest, ConeSearchAppendsEntitiesAlongTheAxis) {
    CLevelImpl& level = Loaded("{ .entities [ { .name a .type enemy .position <5. 0. 0.> }"
                               " { .name b .type enemy .position <5. 4. 0.> } { .name c .type enemy .position <-1. 0. 0.> } ] }");
    std::vector<CEntity> found;
    EXPECT_TRUE(level.SearchEntitiesInsideCone(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 10.0f, 0.3f, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], level.FindEntity(TEntityName("a")));
    // The same search into the same list adds a second time: the result may hold duplicates, and a
    // caller wanting a fresh list must clear it.
    EXPECT_TRUE(level.SearchEntitiesInsideCone(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 10.0f, 0.3f, found));
    EXPECT_EQ(found.size(), 2u) << "appended, not cleared";
}

}  // namespace

// The level's player and the HUD it feeds, through the level's ticks and
// frames: a hit on the player leaves a damage mark towards the shooter and
// the red flash, the player's own hit the hit marker; the objective markers
// measure their distance to the player, the ally's life fills its bar, and
// the reticle's spread follows the player's stance and widens as he fires.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CWeapon.h"
#include "LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

constexpr float kPi = 3.14159265f;

class LevelPlayerHud : public leveltest::LevelFixture {
protected:
    // The player at (0, 0) looking north, and the named entities.
    CLevelImpl& Level(const std::string& others) {
        CLevelImpl& level = Loaded("{ .entities [ { .name me .type player .position <0. 0. 0.> .rotation <0. 0. 1. 0.>"
                                   " .weapon pistol .geometry { .radius 0.4 .height 1.0 } } " +
                                   others + " ] }");
        Run(level, 3);
        return level;
    }
    // Ticks, each with a frame after it.
    static void Run(CLevelImpl& level, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            level.OnTick();
            level.OnFrame(33, 1.0f);
        }
    }
    static CEntityImpl* Entity(CLevelImpl& level, const char* name) {
        return level.GetEntities().Find(TEntityName(name)).GetImpl();
    }
    static CHUD& Hud(CLevelImpl& level) { return *level.GetWorldServices().mHud; }
    // One shot of the entity's weapon without spread at the point.
    static bool ShootAt(CLevelImpl& level, CEntityImpl& shooter, const V3& point) {
        CWeapon* weapon = SceneWeapon(shooter.mState.GetCurrentWeapon());
        if (weapon == nullptr) return false;
        weapon->mDispersion = weapon->mMoveDispersion = 0.0f;
        return weapon->Shoot(shooter, point, level, false);
    }
    static V3 Chest(const CEntityImpl& entity) { return entity.mState.GetPhyPosQuat().mPos + V3(0.0f, 0.0f, 0.3f); }
};

const char* const kSoldierEast =
    "{ .name east .type enemy .weapon enemy_rifle .position <3. 0. 0.> .geometry { .radius 0.4 .height 1.0 } }";
const char* const kSoldierWest =
    "{ .name west .type enemy .weapon enemy_rifle .position <-3. 0. 0.> .geometry { .radius 0.4 .height 1.0 } }";

// Hits from either side: one mark each, towards its shooter, mirrored about
// the view; 62 updates of life less the frame's; the red flash at full.
TEST_F(LevelPlayerHud, AHitFromTheSideLeavesAMarkTowardsTheShooterAndTheFlash) {
    CLevelImpl& level = Level(std::string(kSoldierEast) + " " + kSoldierWest);
    CEntityImpl* me = Entity(level, "me");
    ASSERT_TRUE(me != nullptr && Entity(level, "east") != nullptr && Entity(level, "west") != nullptr);
    CHUD& hud = Hud(level);
    ASSERT_TRUE(hud.Markers().mDamageMarks.empty());
    float angles[2] = {0.0f, 0.0f};
    const char* const sides[] = {"east", "west"};
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(sides[side]);
        hud.Markers().mDamageMarks.clear();
        CEntityImpl* soldier = Entity(level, sides[side]);
        const float before = me->mState.GetLife();
        ASSERT_TRUE(ShootAt(level, *soldier, Chest(*me))) << "the soldier hits the player";
        ASSERT_LT(me->mState.GetLife(), before);
        EXPECT_GE(hud.Markers().mDamageLevel, 3.0f) << "the red flash starts at full";
        ASSERT_EQ(hud.Markers().mDamageMarks.size(), 1u) << "the hit leaves one mark";
        EXPECT_LT(Length(hud.Markers().mDamageMarks[0].mSource - soldier->mState.GetPhyPosQuat().mPos), 1.0f)
            << "from the shooter";
        EXPECT_EQ(hud.Markers().mDamageMarks[0].mTicks, MAX_HUD_DAMAGE_VALUE);
        level.OnFrame(33, 1.0f);
        ASSERT_EQ(hud.Markers().mDamageMarks.size(), 1u);
        EXPECT_EQ(hud.Markers().mDamageMarks[0].mTicks, MAX_HUD_DAMAGE_VALUE - 1) << "the frame's update ages it";
        angles[side] = hud.Markers().mDamageMarks[0].mAngle;
        EXPECT_NE(angles[side], 666.0f) << "the frame's update places it on the ring";
    }
    // Outside the view a quarter turn each way: s = +-pi/2 about the view's
    // s = 0, and the marks' angles are s - pi/2.
    EXPECT_NEAR(angles[0] + angles[1], -kPi, 1e-3f) << "east and west mirror each other";
    EXPECT_NEAR(std::fabs(angles[0] - angles[1]), kPi, 1e-3f) << "a quarter turn off the view each";
}

// The hit marker: whatever the player's attack that still finds life to
// take, not another's, not one that takes none.
TEST_F(LevelPlayerHud, ThePlayersDamageToALivingSoldierShowsTheHitMarker) {
    CLevelImpl& level = Level(kSoldierEast);
    CEntityImpl* me = Entity(level, "me");
    CEntityImpl* soldier = Entity(level, "east");
    ASSERT_TRUE(me != nullptr && soldier != nullptr);
    CWeapon* pistol = SceneWeapon(me->mState.GetCurrentWeapon());
    CHUD& hud = Hud(level);
    const struct {
        int32_t attackerType;
        float damage;
        bool marked;
    } cases[] = {{eEntityAlly, 10.0f, false}, {eEntityPlayer, 0.0f, false}, {eEntityPlayer, 10.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attackerType << " " << c.damage);
        hud.Markers().mHitMarkerTime = 0.0f;
        soldier->mState.AddDamage(me->mId, c.attackerType, c.damage, me->mState.GetPhyPosQuat().mPos,
                                  soldier->mState.GetPhyPosQuat().mPos, pistol, false, true);
        EXPECT_FLOAT_EQ(hud.Markers().mHitMarkerTime, c.marked ? level.GetGameParams().mTargetImpactTime : 0.0f);
    }
}

TEST_F(LevelPlayerHud, ObjectiveMarkersMeasureTheirWholeMetresToThePlayerEachFrame) {
    CLevelImpl& level = Level("");
    CHUD& hud = Hud(level);
    hud.Markers().AddObjectiveMarker(CHUD::TName("gate"), V3(3.0f, 4.0f, 0.9f), true);
    hud.Markers().AddObjectiveMarker(CHUD::TName("exit"), V3(0.0f, -7.9f, 0.9f), true);
    level.OnFrame(33, 1.0f);
    ASSERT_EQ(hud.Markers().mObjectiveMarkers.size(), 2u);
    EXPECT_EQ(hud.Markers().mObjectiveMarkers[0].mDistance, 5u);
    EXPECT_EQ(hud.Markers().mObjectiveMarkers[1].mDistance, 7u) << "truncated";
}

TEST_F(LevelPlayerHud, TheAllysLifeFillsItsBarEveryFrame) {
    CLevelImpl& level =
        Level("{ .name mate .type ally .life 80. .position <2. 2. 0.> .geometry { .radius 0.4 .height 1.0 } }");
    CEntityImpl* ally = Entity(level, "mate");
    ASSERT_NE(ally, nullptr);
    ASSERT_EQ(level.GetAllyEntity(), ally) << "the level knows its ally";
    CHUD& hud = Hud(level);
    EXPECT_FLOAT_EQ(hud.Icons().mAllyLife, 1.0f) << "unhurt";
    ally->mState.SetLife(20.0f);
    level.OnFrame(33, 1.0f);
    EXPECT_FLOAT_EQ(hud.Icons().mAllyLife, 0.25f);
    ally->mState.SetLife(-5.0f);
    level.OnFrame(33, 1.0f);
    EXPECT_FLOAT_EQ(hud.Icons().mAllyLife, 0.0f) << "never below empty";
}

// The pistol: "dispersion" 0.02; standing still the player's own spread is
// half of it, crouched three quarters; each shot of his adds its noise.
TEST_F(LevelPlayerHud, TheReticlesSpreadFollowsTheStanceAndWidensWithEachShot) {
    CLevelImpl& level = Level("");
    CEntityImpl* me = Entity(level, "me");
    auto* controller = dynamic_cast<CPlayerController*>(me->mController);
    ASSERT_NE(controller, nullptr);
    CHUD& hud = Hud(level);
    ASSERT_FLOAT_EQ(SceneWeapon(me->mState.GetCurrentWeapon())->mDispersion, 0.02f);
    level.OnFrame(33, 1.0f);
    EXPECT_FLOAT_EQ(hud.PlayerState().mCrosshairScaleTarget, 0.5f) << "standing still";
    controller->SetCrouch(true);
    level.OnFrame(33, 1.0f);
    EXPECT_FLOAT_EQ(hud.PlayerState().mCrosshairScaleTarget, 0.75f) << "crouched";
    controller->SetCrouch(false);
    hud.mCrosshair.mNoise = 0.0f;
    CWeapon* pistol = SceneWeapon(me->mState.GetCurrentWeapon());
    pistol->Shoot(*me, V3(0.0f, 20.0f, 1.2f), level, false);
    EXPECT_GT(hud.mCrosshair.mNoise, 0.0f) << "the shot's noise reaches the reticle";
    EXPECT_LE(hud.mCrosshair.mNoise, pistol->mTargetFireDispersion);
    EXPECT_EQ(hud.mCrosshair.mNoise, pistol->mCrosshairNoise);
}

}  // namespace

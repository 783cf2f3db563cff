// The difficulty the player picked reaches the level's shots: the level's
// settings update reads "difficulty", and a soldier's rifle then spreads
// and hurts the player by that level's row of the packaged difficulty table.
#include <gtest/gtest.h>

#include <string>

#include "data/CDifficultySettings.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CWeapon.h"
#include "LevelFixture.h"
#include "gui/CSettings.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class LevelDifficulty : public leveltest::LevelFixture {};

// The player and a soldier with the arena soldiers' rifle 3 m before him (a
// body faces its -y).
const char* const kDuel =
    "{ .entities [ { .name p .type player .position <0. 0. 0.> .geometry { .radius 0.4 .height 1.0 } }"
    " { .name s .type enemy .weapon enemy_rifle .position <0. -3. 0.> .geometry { .radius 0.4 .height 1.0 } } ] }";

// "data/difficulty_settings.bin": the AI's accuracy and main weapon damage
// by level; the rifle: "dispersion" 0.05 and "damage_player" 2.
TEST_F(LevelDifficulty, TheSettingPicksTheRowOfAccuracyAndDamageTheSoldiersShotsUse) {
    const struct {
        float setting;
        uint32_t level;
        float accuracy;
        float damage;
    } cases[] = {{0.0f, 0, 0.60f, 0.50f}, {1.0f, 1, 0.80f, 0.75f}, {2.0f, 2, 1.00f, 1.00f},
                 {3.0f, 3, 1.20f, 1.25f}, {-2.0f, 0, 0.60f, 0.50f}, {2.7f, 2, 1.00f, 1.00f},
                 {9.0f, 3, 1.20f, 1.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Settings().SetTReal("difficulty", c.setting);
        CLevelImpl& level = Loaded(kDuel);
        EXPECT_EQ(level.GetDifficulty().GetLevel(), c.level) << "the load reads the setting";
        // Their bodies join the physics world in the first ticks.
        level.OnTick();
        level.OnTick();
        CEntityImpl* player = level.GetEntities().Find(TEntityName("p")).GetImpl();
        CEntityImpl* soldier = level.GetEntities().Find(TEntityName("s")).GetImpl();
        ASSERT_TRUE(player != nullptr && soldier != nullptr);
        CWeapon* rifle = SceneWeapon(soldier->mState.GetCurrentWeapon());
        ASSERT_NE(rifle, nullptr);
        ASSERT_FLOAT_EQ(rifle->mDispersion, 0.05f);
        EXPECT_FLOAT_EQ(rifle->GetDispersion(*soldier, level), 0.05f / c.accuracy)
            << "a standing soldier's spread over the level's AI accuracy";
        // Straight at the chest of the player, who looks at the soldier (a
        // hit from behind would count more): every hit of the rifle does its
        // player damage times the level's factor.
        rifle->mDispersion = rifle->mMoveDispersion = 0.0f;
        const GVec3<float> eye = player->mState.GetPhyPosQuat().mPos + GVec3<float>(0.0f, 0.0f, 0.7f);
        player->mState.SetEyeData(eye, soldier->mState.GetPhyPosQuat().mPos);
        const float before = player->mState.GetLife();
        const GVec3<float> chest = player->mState.GetPhyPosQuat().mPos + GVec3<float>(0.0f, 0.0f, 0.3f);
        ASSERT_TRUE(rifle->Shoot(*soldier, chest, level, false)) << "the shot hits the player";
        EXPECT_FLOAT_EQ(before - player->mState.GetLife(), 2.0f * c.damage);
    }
}

// A change made while the level runs (the pause menu's options) counts from
// the level's next settings update on.
TEST_F(LevelDifficulty, AChangeMidLevelCountsFromTheNextSettingsUpdate) {
    Settings().SetTReal("difficulty", 0.0f);
    CLevelImpl& level = Loaded(kDuel);
    ASSERT_EQ(level.GetDifficulty().GetLevel(), 0u);
    Settings().SetTReal("difficulty", 2.0f);
    EXPECT_EQ(level.GetDifficulty().GetLevel(), 0u) << "not before the update";
    level.UpdateFromSettings();
    EXPECT_EQ(level.GetDifficulty().GetLevel(), 2u);
}

}  // namespace

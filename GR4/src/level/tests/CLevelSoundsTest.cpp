/*
 * Checks which sounds enemies store during a level tick, and which flags a shot gets from its
 * weapon class. The fixture builds a level with two stages, swaps in its own weapon table and
 * gives the enemies equal hearing ranges. The case table then runs on that single level: shots and
 * impacts go to the level's hearing, crouch and pose go to the player, one tick lets the enemies
 * listen, and their stored sounds are compared as text. Since the cases share the level, anything
 * left over from one would show up in the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CWeapon.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// Only .boom sets distances. The expected results fit a radius of 10, its volume 0.5 times the
// hearing range 20. The player's explosion then carries 5 + 2 * 10 = 25, so 24 is heard and 26 is
// not. An ally's carries 10 + 20 = 30, which still takes in "far" at sqrt(872), about 29.5.
const char* const kWeapons =
    "{ .weapons { .pistol { .class pistol } .rocket { .class rocket } .knife { .class knife }"
    "  .boom { .class explosion .max_distance 10. .max_distance_player 5. .shoot_hearing_volume 0.5 } } }";

GVec3<float> V(float x, float y) { return GVec3<float>(x, y, 0.0f); }

// Stage 1 holds the player at the origin and the listeners "l" at x = 6 and
// "far" at x = 20 (hearing range 20); "deaf" sleeps in stage 3 at x = 200.
class LevelSoundsTest : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        const std::string enemy = " .type enemy .geometry { .radius 0.3 .height 1.8 } }";
        CLevelImpl& level = NewLevel("{ .entities [ { .name me .type player .position <0. 0. 0.> }"
                                     " { .name l .position <6. 0. 0.>" + enemy +
                                     " { .name far .position <20. 0. 0.>" + enemy +
                                     " { .name deaf .position <200. 0. 0.>" + enemy + " ] }");
        // Stages are added before LoadAll because loading assigns the entities to them. Number 2
        // is left out on purpose of the test: the player wakes its own stage and the next, so
        // stage 3 stays asleep.
        level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(50.0f, 50.0f, 50.0f));
        level.GetStages().Map().AddStage(3, GPosQuat<float>(V(200.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)),
                       GVec3<float>(5.0f, 5.0f, 5.0f));
        ASSERT_NE(LoadAll(), 0u);
        level.OnTick();  // the stage-1 enemies wake
        mTable.reset(new guitest::TextRes(kWeapons));
        level.GetWeaponTable()->Clear();
        level.GetWeaponTable()->Load(mTable->Root());
        for (const char* name : {"l", "far", "deaf"}) {
            Get(name).mState.SetHearingRange(20.0f);
        }
    }
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    // "sound distance² class" per sound heard, rounded.
    std::string Heard(const char* name) const {
        // An empty result means nothing was heard. "0 9 0" is sound 0 at 3 m (squared 9) from
        // weapon class 0; sounds without a weapon show class -1.
        std::string text;
        for (const TSoundHeard& s : CEntityStateProbe(Get(name).mState).GetSoundsHeard()) {
            text += (text.empty() ? "" : "; ") + std::to_string(s.mSound) + " " +
                    std::to_string(std::lround(s.mDistanceSq)) + " " + std::to_string(s.mWeaponClass);
        }
        return text;
    }
    std::unique_ptr<guitest::TextRes> mTable;
};

TEST_F(LevelSoundsTest, WhatEachEnemyHears) {
    struct TCase {
        const char* name = "";
        EEntityType shooter = eEntityPlayer;
        GVec3<float> from{0.0f, 0.0f, 0.0f};
        GVec3<float> to{0.0f, 0.0f, 0.0f};
        const char* weapon = "";
        bool step = false;
        bool crouch = false;
        // 1: two impacts near "l"; 2: one impact between "l" and "far".
        int impacts = 0;
        const char* l = "";
        const char* far = "";
    };
    // The seventh and eighth values are crouch and impacts, so a false in the impacts place
    // converts to 0. In the second case "l" is 5 m from the shooter but 2 m from the target,
    // giving 4; "far" is 14 m across and 2 m up from the target, giving 196 + 4 = 200.
    const TCase cases[] = {
        {"a bullet passing 3 m away is heard at the shooter", eEntityPlayer, V(-30, 3), V(50, 3), "pistol",
         false, false, false, "0 9 0", "0 9 0"},
        {"the nearest of shooter, target and path", eEntityPlayer, V(6, 5), V(6, 2), "pistol", false, false, false,
         "0 4 0", "0 200 0"},
        {"a knife is silent", eEntityPlayer, V(6, 1), V(6, 2), "knife", false, false, false, "", ""},
        {"a rocket is heard near the launcher", eEntityPlayer, V(6, 5), V(100, 0), "rocket", false, false, false,
         "0 25 4", "0 221 4"},
        {"never at a rocket's impact", eEntityPlayer, V(-40, 0), V(6, 1), "rocket", false, false, false, "", ""},
        {"an explosion reaches the player's maximum distance plus twice the radius", eEntityPlayer, V(-40, 0),
         V(6, 24), "boom", false, false, false, "0 576 9", ""},
        {"and no further", eEntityPlayer, V(-40, 0), V(6, 26), "boom", false, false, false, "", ""},
        {"an ally's explosion reaches the weapon's maximum distance", eEntityAlly, V(-40, 0), V(6, 26), "boom",
         false, false, false, "4 676 9", "4 872 9"},
        {"the player's projectile counts as the player", eEntityPlayerProjectile, V(6, 3), V(6, 3), "pistol",
         false, false, false, "0 9 0", "0 205 0"},
        {"an enemy's shot is not recorded", eEntityEnemy, V(6, 1), V(6, 1), "pistol", false, false, false, "", ""},
        {"an unknown weapon is not recorded", eEntityPlayer, V(6, 1), V(6, 1), "laser", false, false, false, "",
         ""},
        {"steps within half the hearing range", eEntityPlayer, V(0, 0), V(0, 0), "", true, false, false, "2 25 -1",
         ""},
        {"crouched steps", eEntityPlayer, V(0, 0), V(0, 0), "", true, true, false, "3 25 -1", ""},
        {"only the nearer impact, only within its own radius", eEntityPlayer, V(0, 0), V(0, 0), "", false, false,
         1, "1 1 -1", ""},
        {"every enemy in range hears an impact of the tick", eEntityPlayer, V(0, 0), V(0, 0), "", false, false,
         2, "1 49 -1", "1 49 -1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.weapon != '\0') {
            mLevel->GetHearing().RecordShot(c.shooter, c.from, c.to, TEntityName(c.weapon));
        }
        CEntityState& player = Get("me").mState;
        player.SetCrouch(c.crouch ? 1.0f : 0.0f);
        // Moving from x = 0 to x = 1 makes the step. It leaves the player 5 m from "l", hence 25,
        // and 19 m from "far", beyond half of 20.
        player.RecordPhyPose(GPosQuat<float>(V(c.step ? 1.0f : 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
        if (c.impacts == 1) {
            mLevel->GetHearing().RecordProjectileSound(TEntityName("near"), V(6, 1), 3.0f);
            mLevel->GetHearing().RecordProjectileSound(TEntityName("wide"), V(6, 2), 5.0f);
        } else if (c.impacts == 2) {
            // x = 13 is 7 m from both listeners and inside the radius of 8, so both must report
            // 49; the first to listen must not use the impact up.
            mLevel->GetHearing().RecordProjectileSound(TEntityName("between"), V(13, 0), 8.0f);
        }
        mLevel->OnTick();
        EXPECT_EQ(Heard("l"), c.l);
        EXPECT_EQ(Heard("far"), c.far);
        EXPECT_EQ(Heard("deaf"), "") << "a sleeping stage hears nothing";
        EXPECT_TRUE(CLevelHearingProbe(mLevel->GetHearing()).GetProjectileSounds().empty())
            << "impacts are dropped once all have listened";
        // Back to the origin, standing: the next case starts quiet.
        player.RecordPhyPose(GPosQuat<float>());
        player.RecordPhyPose(GPosQuat<float>());
    }
}

// The classes seen above fit this table: pistol is 0 with flags 7, rocket is 4 with flags 1 and
// explosion is 9 with flags 8.
TEST(ShotSoundFlags, ByWeaponClass) {
    const uint8_t expected[] = {7, 7, 7, 7, 1, 0, 0, 0, 7, 8, 0, 0, 0, 0};
    for (int32_t c = 0; c < 14; ++c) {
        EXPECT_EQ(GetShotSoundFlags(c), expected[c]) << "class " << c;
    }
    // Classes just outside 0 to 13 must give no flags.
    EXPECT_EQ(GetShotSoundFlags(-1), 0);
    EXPECT_EQ(GetShotSoundFlags(14), 0);
}

}  // namespace

// The arena's fighting objects from the content package, ticked by the level:
// the barrel stands on full alert until a rifle destroys it, then fires its
// charge, hides and loses its physics; the grenade pick-up within 3 m of the
// player's start is offered, the rifle pick-up beyond it is not; the
// player's statistics count the launcher's shot and its shell's blast under
// their own weapons, and never the barrel's charge.
#include <gtest/gtest.h>

#include <string>

#include "entity/CEntityImpl.h"
#include "progress/CStatsProvider.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CWeapon.h"
#include "LevelFixture.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class ArenaWorldObjects : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    CLevelImpl* mArena = nullptr;
};

TEST_F(ArenaWorldObjects, TheBarrelGoesOffOnceItsLifeIsGone) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    CEntity barrel = mArena->GetEntities().Find(TEntityName("barrel1"));
    ASSERT_TRUE(barrel);
    ASSERT_EQ(barrel.GetType(), eEntityExplosive);
    // Stage 1 wakes it (alertness 2) in the load's tick; its puppeteer puts it
    // back on full alert.
    mArena->OnTick();
    mArena->OnTick();
    EXPECT_EQ(barrel.GetState().GetAlertness(), eAlertnessAlerted) << "an explosive is always on full alert";
    const dtl::CRefPtr<CWeapon> charge = SceneWeapon(barrel.GetState().GetWeapon(eWeaponPrimary0));
    ASSERT_TRUE(charge) << "its charge";
    EXPECT_EQ(charge->mClass, eWeaponClassExplosion);
    const uint32_t physics = barrel.GetState().GetPhysicsMode();
    EXPECT_NE(physics, 0u);
    const dtl::CRefPtr<CWeapon> rifle =
        SceneWeapon(mArena->GetEntities().Find(TEntityName("player")).GetState().GetWeapon(eWeaponPrimary0));
    ASSERT_TRUE(rifle);
    barrel.GetState().AddDamage(0, eEntityPlayer, 100.0f, GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 0), rifle.Get(),
                                false, true);
    mArena->OnTick();
    // Fired in the visual step; the tick's event step then counts one tick.
    EXPECT_LE(charge->mTicksSinceShot, 1u) << "a rifle sets it off in the tick it dies";
    EXPECT_FALSE(barrel.GetState().IsVisible()) << "no wreck: it is hidden";
    mArena->OnTick();
    EXPECT_EQ(barrel.GetState().GetPhysicsMode(), 0u) << "and its physics is off";
}

TEST_F(ArenaWorldObjects, TheNearPickupIsOfferedToThePlayer) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    const CEntity player = mArena->GetEntities().Find(TEntityName("player"));
    const CEntity grenades = mArena->GetEntities().Find(TEntityName("grenade_pickup"));
    const CEntity rifle = mArena->GetEntities().Find(TEntityName("rifle_pickup"));
    ASSERT_TRUE(player && grenades && rifle);
    for (int i = 0; i < 3; ++i) mArena->OnTick();
    EXPECT_EQ(player.GetAwareness().GetPickupWeaponId(), static_cast<int32_t>(grenades.GetId()))
        << "the grenades lie within 3 m and in sight, the rifle beyond";
}

// The player's grenade launcher fired at the floor ahead, away from the
// barrel and the soldier: the launch is one shot of the launcher and the
// shell's burst one shot of its own blast, so the statistics and the end
// report's weapon rows name them; then the player's rifle sets the barrel
// off, and its charge is no shot of the player's.
TEST_F(ArenaWorldObjects, ThePlayersShotsCountUnderTheirOwnWeaponsNotTheBarrelsCharge) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    const CWeaponLibrary* table = mArena->GetWeaponTable();
    ASSERT_NE(table, nullptr);
    progresstest::StatsBinding stats({}, table);
    stats.Stats().OnMissionStart(eLoadNewGame, CStatsProvider::TStr("arena"));
    const auto shots = [&](const char* weapon) {
        const int32_t index = table->GetWeaponTemplateIndex(TEntityName(weapon));
        EXPECT_GE(index, 0) << weapon << " is packaged";
        return index < 0 ? -1.0f : stats.Real(table->GetStatName(index).GetText());
    };
    CEntityImpl& player = *mArena->GetPlayerEntity();
    const dtl::CRefPtr<CWeapon> launcher = table->CreateWeapon(TEntityName("grenade_launcher"));
    ASSERT_TRUE(launcher);
    player.mState.SetWeapon(eWeaponPrimary1, launcher.Get());
    player.mState.SelectWeapon(eWeaponPrimary1);
    const GVec3<float> at = player.mState.GetPhyPosQuat().mPos;
    const uint32_t entities = mArena->GetEntityCount();
    EXPECT_TRUE(launcher->Shoot(player, GVec3<float>(at.x, at.y + 5.0f, 0.0f), *mArena, false));
    ASSERT_EQ(mArena->GetEntityCount(), entities + 1) << "the shell flies";
    for (int tick = 0; tick < 150 && mArena->GetEntityCount() > entities; ++tick) mArena->OnTick();
    EXPECT_EQ(mArena->GetEntityCount(), entities) << "the shell has burst";
    EXPECT_EQ(shots("grenade_launcher"), 1.0f) << "the launch";
    EXPECT_EQ(shots("grenade_shell_blast"), 1.0f) << "the shell's burst, under its own blast";
    EXPECT_EQ(stats.Real("stat_sp_shoots"), 2.0f);

    CEntity barrel = mArena->GetEntities().Find(TEntityName("barrel1"));
    ASSERT_TRUE(barrel);
    const dtl::CRefPtr<CWeapon> rifle = SceneWeapon(player.mState.GetWeapon(eWeaponPrimary0));
    ASSERT_TRUE(rifle);
    barrel.GetState().AddDamage(player.mId, eEntityPlayer, 100.0f, GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 0),
                                rifle.Get(), false, true);
    mArena->OnTick();
    ASSERT_FALSE(barrel.GetState().IsVisible()) << "the barrel went off";
    EXPECT_EQ(shots("barrel_blast"), 0.0f) << "the barrel's charge is no shot of the player's";
    EXPECT_EQ(stats.Real("stat_sp_shoots"), 2.0f);
}

}  // namespace

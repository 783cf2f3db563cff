// The arena's fighting objects from the content package, ticked by the level:
// the barrel stands on full alert until a rifle destroys it, then fires its
// charge, hides and loses its physics; the grenade pick-up within 3 m of the
// player's start is offered, the rifle pick-up beyond it is not.
#include <gtest/gtest.h>

#include "GR4/entity/CEntityImpl.h"
#include "GR4/standin/CWeapon.h"
#include "LevelFixture.h"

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
    CEntity barrel = mArena->FindEntity(TEntityName("barrel1"));
    ASSERT_TRUE(barrel);
    ASSERT_EQ(barrel.GetType(), eEntityExplosive);
    // Stage 1 wakes it (alertness 2) in the load's tick; its puppeteer puts it
    // back on full alert.
    mArena->OnTick();
    mArena->OnTick();
    EXPECT_EQ(barrel.GetState().GetAlertness(), eAlertnessAlerted) << "an explosive is always on full alert";
    const dtl::CRefPtr<CWeapon> charge = barrel.GetState().GetWeapon(eWeaponPrimary0);
    ASSERT_TRUE(charge) << "its charge";
    EXPECT_EQ(charge->mClass, eWeaponClassExplosion);
    const uint32_t physics = barrel.GetState().GetPhysicsMode();
    EXPECT_NE(physics, 0u);
    const dtl::CRefPtr<CWeapon> rifle = mArena->FindEntity(TEntityName("player")).GetState().GetWeapon(eWeaponPrimary0);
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
    const CEntity player = mArena->FindEntity(TEntityName("player"));
    const CEntity grenades = mArena->FindEntity(TEntityName("grenade_pickup"));
    const CEntity rifle = mArena->FindEntity(TEntityName("rifle_pickup"));
    ASSERT_TRUE(player && grenades && rifle);
    for (int i = 0; i < 3; ++i) mArena->OnTick();
    EXPECT_EQ(player.GetAwareness().GetPickupWeaponId(), static_cast<int32_t>(grenades.GetId()))
        << "the grenades lie within 3 m and in sight, the rifle beyond";
}

}  // namespace

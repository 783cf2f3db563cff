// The player's hand grenades in the packaged arena, through the level's
// ticks and the player's controller: the grenade button swaps the grenade
// into the hands drawn back, its release throws it, the weapon held before
// comes back; the grenade flies, lands, is marked on the HUD while it lives
// and bursts where it lies when its fuse runs out; a tap throws at once, a
// held button cooks the grenade until the shortest fuse; the HUD's count
// follows the grenades held, and the grenade pick-up gives back what its
// template holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/CWeapon.h"
#include "LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

class LevelGrenade : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    // The packaged arena past its intro, the mission's weapon-swap lock
    // (and with it the grenade button's) lifted as its fight's end lifts it.
    void Start() {
        mArena = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(mArena, nullptr);
        mPlayer = mArena->GetPlayerEntity();
        ASSERT_NE(mPlayer, nullptr);
        mController = dynamic_cast<CPlayerController*>(mPlayer->mController);
        ASSERT_NE(mController, nullptr);
        mController->mInput.SetControlEnabled(CPlayerInput::eControlWeaponSwap, true);
        Tick(3);
    }
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            mArena->OnTick();
            mArena->OnFrame(33, 1.0f);
        }
    }
    // The grenade button pressed (held) or released, as the touch input
    // reports it.
    void Button(bool pressed) {
        mController->mInput.mCommand.grenade = pressed ? 1 : 0;
        mController->mInput.mCommand.grenadeChanged = true;
    }
    TEntityName Playing() const {
        const auto* animator = dynamic_cast<const CAnimator*>(CEntity(mPlayer).GetAnimator());
        return animator != nullptr ? animator->GetCurrentAnimation() : TEntityName();
    }
    CWeapon* Grenades() const { return SceneWeapon(mPlayer->mState.GetWeapon(eWeaponHandGrenade).Get()); }
    uint32_t Held() const { return Grenades()->mLoadedBullets + Grenades()->mSpareBullets; }
    // The grenade in flight: the one player projectile of the level.
    CEntityImpl* Thrown() const {
        for (CEntityImpl* e = mArena->GetEntities().First(); e != nullptr; e = e->mNext) {
            if (e->mType == eEntityPlayerProjectile) return e;
        }
        return nullptr;
    }
    CLevelImpl* mArena = nullptr;
    CEntityImpl* mPlayer = nullptr;
    CPlayerController* mController = nullptr;
};

TEST_F(LevelGrenade, ATapThrowsTheGrenadeWhichLandsAndBurstsWhereItLies) {
    Start();
    ASSERT_NE(Grenades(), nullptr) << "the player carries hand grenades";
    ASSERT_EQ(Held(), 3u);
    CHUD& hud = *mArena->GetWorldServices().mHud;
    EXPECT_EQ(hud.PlayerState().mGrenades, 3u) << "the HUD counts them";
    const int32_t before = mPlayer->mState.GetCurrentSlot();
    Button(true);
    Tick();
    Button(false);
    bool drawnBack = false;
    CEntityImpl* grenade = nullptr;
    for (int tick = 0; tick < 40 && grenade == nullptr; ++tick) {
        Tick();
        drawnBack = drawnBack || Playing() == TEntityName("start");
        grenade = Thrown();
    }
    EXPECT_TRUE(drawnBack) << "the grenade came into the hands drawn back";
    ASSERT_NE(grenade, nullptr) << "the tap threw the grenade";
    const uint32_t id = grenade->mId;
    EXPECT_EQ(Held(), 2u);
    ASSERT_EQ(hud.Markers().mGrenadeMarkers.size(), 1u) << "the HUD marks it";
    EXPECT_EQ(hud.Markers().mGrenadeMarkers[0].mGrenade.GetImpl(), grenade);
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers[0].mThrownByPlayer);
    for (int tick = 0; tick < 30 && mPlayer->mState.GetCurrentSlot() != before; ++tick) Tick();
    EXPECT_EQ(mPlayer->mState.GetCurrentSlot(), before) << "the weapon held before is back";
    EXPECT_EQ(hud.PlayerState().mGrenades, Held()) << "the HUD's count follows the grenades held";
    // It flies, lands and comes to rest on the arena's floor, inside its
    // walls; its fuse, three seconds from the throw, bursts it there.
    V3 last = grenade->mState.GetPhyPosQuat().mPos;
    float still = 0.0f;
    bool alive = true;
    for (int tick = 0; tick < 120 && alive; ++tick) {
        Tick();
        alive = mArena->FindEntityById(id).IsValid();
        if (alive) {
            const V3 now = grenade->mState.GetPhyPosQuat().mPos;
            still = Length(now - last);
            last = now;
        }
    }
    EXPECT_FALSE(alive) << "the fuse burst it";
    EXPECT_LT(still, 0.05f) << "it lay still before it burst";
    EXPECT_LT(std::fabs(last.x), 10.0f) << "inside the walls";
    EXPECT_LT(std::fabs(last.y), 10.0f) << "inside the walls";
    EXPECT_LT(last.z, 0.3f) << "on the floor";
    EXPECT_TRUE(hud.Markers().mGrenadeMarkers.empty()) << "its marker went with it";
}

// An enemy's hand grenade leaves from inside its thrower's body: it flies
// clear of him, and names him as its shooter.
TEST_F(LevelGrenade, AnEnemysGrenadeFliesClearOfItsThrower) {
    Start();
    CEntityImpl* thrower = nullptr;
    for (CEntityImpl* e = mArena->GetEntities().First(); e != nullptr && thrower == nullptr; e = e->mNext) {
        if (e->mType == eEntityEnemy && e->mState.GetWeapon(eWeaponHandGrenade)) thrower = e;
    }
    ASSERT_NE(thrower, nullptr) << "the arena has an enemy with hand grenades";
    const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(thrower->mState.GetWeapon(eWeaponHandGrenade));
    const V3 from = thrower->mState.GetPhyPosQuat().mPos;
    const GPosQuat<float> start(V3(from.x, from.y, from.z + 0.5f), thrower->mState.GetPhyPosQuat().mQuat);
    const CEntity grenade = mArena->CreateProjectile(CEntity(thrower), *grenades, start, V3(0.0f, 0.2f, 0.1f));
    ASSERT_TRUE(grenade.IsValid());
    EXPECT_EQ(grenade.GetState().GetShooterId(), thrower->mId);
    Tick(10);
    ASSERT_TRUE(grenade.IsValid()) << "its fuse runs three seconds";
    const V3 at = grenade.GetState().GetPhyPosQuat().mPos;
    EXPECT_GT(std::fabs(at.y - from.y), 1.5f) << "it flew on, not off the thrower to his feet";
}

// The pick-up by the start holds a hand grenade template's one in the hand
// and two in reserve: once a throw leaves room it gives them, up to the
// reserve's two, and is empty from then on.
TEST_F(LevelGrenade, ThePickUpRefillsTheThrownGrenadeOnceAndIsThenEmpty) {
    Start();
    const CEntity pickup = mArena->FindEntity(TEntityName("grenade_pickup"));
    ASSERT_TRUE(pickup);
    const dtl::CRefPtr<CWeapon> offered = SceneWeapon(pickup.GetState().GetWeapon(eWeaponPrimary0));
    ASSERT_TRUE(offered) << "the pick-up's template gives it a hand grenade";
    EXPECT_EQ(offered->mName, TEntityName("handgrenade"));
    EXPECT_EQ(offered->mLoadedBullets + offered->mSpareBullets, 3u);
    CHUD& hud = *mArena->GetWorldServices().mHud;
    for (const uint32_t after : {3u, 2u}) {
        SCOPED_TRACE(after);
        const uint32_t before = Held();
        Button(true);
        Tick();
        Button(false);
        for (int tick = 0; tick < 40 && Held() == before; ++tick) Tick();
        ASSERT_EQ(Held(), before - 1) << "thrown";
        for (int tick = 0; tick < 60; ++tick) Tick();
        EXPECT_EQ(Held(), after) << "the pick-up refills the first throw and is empty for the second";
        EXPECT_EQ(hud.PlayerState().mGrenades, after) << "the HUD's count follows";
    }
    EXPECT_EQ(offered->mLoadedBullets + offered->mSpareBullets, 0u) << "the pick-up gave its grenades";
}

// Held down, the grenade cooks drawn back until its fuse is down to the
// shortest throw time (3 s less 1 s: 60 ticks) and leaves the hand by
// itself with that second left: it bursts about a second later.
TEST_F(LevelGrenade, AHeldButtonCooksTheGrenadeUntilItLeavesTheHandWithItsShortestFuse) {
    Start();
    Button(true);
    int throwTick = -1;
    CEntityImpl* grenade = nullptr;
    for (int tick = 0; tick < 120 && grenade == nullptr; ++tick) {
        Tick();
        grenade = Thrown();
        if (grenade != nullptr) throwTick = tick;
    }
    ASSERT_NE(grenade, nullptr) << "it left the hand by itself";
    EXPECT_GE(throwTick, 60) << "after the cooking";
    EXPECT_LE(throwTick, 80);
    const uint32_t id = grenade->mId;
    int burst = -1;
    for (int tick = 0; tick < 120 && burst < 0; ++tick) {
        Tick();
        if (!mArena->FindEntityById(id)) burst = tick;
    }
    EXPECT_GE(burst, 25) << "a second of fuse was left";
    EXPECT_LE(burst, 35);
    Button(false);
}

}  // namespace

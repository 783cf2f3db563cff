// The driver's debug orders as the level carries them out: the fire order's
// shot at another entity, the orders it refuses with their reasons (a pose
// order's clip outside the content folder among them), and a
// player held by an order and then given no life, who dies as the player does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IEntityController.h"
#include "level/CLevelImpl.h"
#include "scene/CWeapon.h"
#include "LevelFixture.h"

namespace {

using vdl::GR4::CLevelImpl;
using vdl::GR4::TEntityName;

const char* const kLevel =
    "{ .entities ["
    " { .name hero .type player .life 100 .weapon rifle .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name target .type enemy .life 100 .position <0. 4. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name crate .type pickup_item .position <3. 0. 0.> } ] }";

class LevelOrders : public leveltest::LevelFixture {
protected:
    // The arena's player held by an order and given no life, three ticks
    // on: his body goes to the corpse controller unless he is `spared`.
    static void ExpectOrderedDeath(CLevelImpl& arena, bool spared) {
        vdl::GR4::CEntityImpl* player = arena.GetPlayerEntity();
        ASSERT_NE(player, nullptr);
        std::string error;
        ASSERT_TRUE(arena.GetOrders().Run({"player", "hold"}, error)) << error;
        ASSERT_TRUE(arena.GetOrders().Run({"player", "life", "0"}, error)) << error;
        for (int tick = 0; tick < 3; ++tick) arena.OnTick();
        ASSERT_NE(player->mController, nullptr);
        EXPECT_EQ(player->mController->GetType() == vdl::GR4::eControllerCorpse, !spared)
            << "the dead player's body is handed to the corpse controller";
    }
};

TEST_F(LevelOrders, FireRefusesWhatItCannotShoot) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"hero", "fire"}, "fire takes the target's name"},
        {{"hero", "fire", "target", "again"}, "fire takes the target's name"},
        {{"hero", "fire", "nobody"}, "no target \"nobody\" to fire at in the level"},
        {{"hero", "fire", "hero"}, "no target \"hero\" to fire at in the level"},
        {{"crate", "fire", "hero"}, "\"crate\" has no weapon ready to fire"},
        {{"hero", "jump"}, "unknown order 'jump' (hold, goto, life, weapon, fire, pose, camera or logicmap)"},
        {{"hero", "camera", "orbit"}, "camera takes free or game"},
        {{"hero", "logicmap", "3"}, "logicmap takes 0, 1 or 2"},
        {{"hero", "weapon"}, "weapon takes the weapon's name"},
        {{"hero", "weapon", "rifle", "now"}, "weapon takes the weapon's name"},
        {{"hero", "weapon", "blaster"}, "no weapon \"blaster\" in the weapons table"},
        {{"target", "pose"}, "pose takes a clip file, a sample, x, y and a heading in degrees"},
        {{"target", "pose", "../anim/walk.bin", "0", "1", "2", "90"},
         "pose takes a clip file, a sample, x, y and a heading in degrees"},
        {{"target", "pose", "/anim/walk.bin", "0", "1", "2", "90"},
         "pose takes a clip file, a sample, x, y and a heading in degrees"},
        {{"target", "pose", "anim/walk.txt", "0", "1", "2", "90"},
         "pose takes a clip file, a sample, x, y and a heading in degrees"},
        {{"target", "pose", "anim/walk.bin", "0", "1", "nan", "90"},
         "pose takes a clip file, a sample, x, y and a heading in degrees"},
        {{"target", "pose", "anim/none.bin", "0", "1", "2", "90"}, "no sample 0 in the clip \"anim/none.bin\""},
    };
    CLevelImpl& level = Loaded(kLevel);
    level.OnTick();
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(level.GetOrders().Run(c.words, error)) << c.words.back();
        EXPECT_EQ(error, c.error);
    }
}

// One shot of the current weapon at the target's aim point, wherever the
// shooter looks: it hits, spends one bullet of the magazine and hurts.
TEST_F(LevelOrders, FireShootsTheCurrentWeaponOnceAtTheTarget) {
    // The target awake on a stage, as a shot needs it.
    CLevelImpl& level = NewLevel(kLevel);
    level.GetStages().Map().AddStage(1, vdl::GPosQuat<float>(), vdl::GVec3<float>(60.0f, 60.0f, 10.0f));
    ASSERT_NE(LoadAll(), 0u);
    level.OnTick();
    // Bodies on, so that rays meet them.
    for (vdl::GR4::CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
        e->mIntention.AddAction(vdl::GR4::eActionSetPhysicsMode).mPayload = 1u;
        e->UpdatePhysics();
    }
    vdl::GR4::CEntityImpl* hero = level.GetEntities().Find(TEntityName("hero")).GetImpl();
    ASSERT_NE(hero, nullptr);
    vdl::GR4::CWeapon* rifle = SceneWeapon(hero->mState.GetCurrentWeapon());
    ASSERT_NE(rifle, nullptr);
    const uint32_t loaded = rifle->mLoadedBullets;
    ASSERT_GT(loaded, 0u);
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(level.GetOrders().Run({"hero", "fire", "target"}, error)) << error;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("order hero: fire at target hit at tick "), std::string::npos) << log;
    EXPECT_EQ(rifle->mLoadedBullets, loaded - 1) << "one bullet spent";
    EXPECT_LT(level.GetEntities().Find(TEntityName("target")).GetState().GetLife(), 100.0f) << "the shot's damage";
}

// The weapons table's weapon, loaded, takes the place of the one in hand:
// the packaged arena's player swaps his rifle for the sniper rifle.
TEST_F(LevelOrders, WeaponPutsTheTablesWeaponInTheHand) {
    vdl::GR4::CLevelImpl* arena = LoadPackagedArena();
    ASSERT_NE(arena, nullptr);
    vdl::GR4::CEntityState& player = arena->GetEntities().Find(TEntityName("player")).GetState();
    ASSERT_NE(player.GetCurrentWeapon(), nullptr);
    const int32_t slot = player.GetCurrentSlot();
    std::string error;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(arena->GetOrders().Run({"player", "weapon", "sniper_rifle"}, error)) << error;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("order player: weapon sniper_rifle at tick "), std::string::npos) << log;
    const vdl::GR4::CWeapon* sniper = SceneWeapon(player.GetCurrentWeapon());
    ASSERT_NE(sniper, nullptr);
    EXPECT_EQ(sniper->mName, TEntityName("sniper_rifle"));
    EXPECT_EQ(sniper->mClass, vdl::GR4::eWeaponClassSniper);
    EXPECT_EQ(sniper->mLoadedBullets, 5u) << "a full magazine";
    EXPECT_EQ(player.GetCurrentSlot(), slot) << "in the rifle's place";
    vdl::GR4::CLevel(arena).End();
}

TEST_F(LevelOrders, APlayerUnderOrdersWithNoLifeGoesToTheCorpseControllerUnlessGodMode) {
    for (bool god : {false, true}) {
        SCOPED_TRACE(god ? "god mode" : "mortal");
        vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get().mGodMode = god;
        vdl::GR4::CLevelImpl* arena = LoadPackagedArena();
        ASSERT_NE(arena, nullptr);
        ExpectOrderedDeath(*arena, god);
        vdl::GR4::CLevel(arena).End();
    }
    vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get().mGodMode = false;
}

// The god mode that spares him is his level's, not the game's tuning's.
TEST_F(LevelOrders, APlayerUnderOrdersDiesByHisLevelsGodModeNotTheGames) {
    vdl::GR4::TGameParams& game = vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get();
    const struct TMortal {
        vdl::GR4::TGameParams& game;
        ~TMortal() { game.mGodMode = false; }
    } mortal{game};
    for (bool god : {false, true}) {
        SCOPED_TRACE(god ? "the level's god mode, not the game's" : "the game's god mode, not the level's");
        vdl::GR4::CLevelImpl* arena = LoadPackagedArena();
        ASSERT_NE(arena, nullptr);
        arena->SetGodMode(god);
        game.mGodMode = !god;
        ExpectOrderedDeath(*arena, god);
        vdl::GR4::CLevel(arena).End();
    }
}

}  // namespace

// Debug orders on the packaged arena: a player held by an order and then
// given no life dies as the player does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GR4/data/TGameParams.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/entity/IEntityController.h"
#include "LevelFixture.h"
#include "frontend/GameSingletons.h"

namespace {

class LevelOrders : public leveltest::LevelFixture {};

TEST_F(LevelOrders, APlayerUnderOrdersWithNoLifeGoesToTheCorpseControllerUnlessGodMode) {
    for (bool god : {false, true}) {
        SCOPED_TRACE(god ? "god mode" : "mortal");
        vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get().mGodMode = god;
        vdl::GR4::CLevelImpl* arena = LoadPackagedArena();
        ASSERT_NE(arena, nullptr);
        vdl::GR4::CEntityImpl* player = arena->GetPlayerEntity();
        ASSERT_NE(player, nullptr);
        std::string error;
        ASSERT_TRUE(arena->RunOrder({"player", "hold"}, error)) << error;
        ASSERT_TRUE(arena->RunOrder({"player", "life", "0"}, error)) << error;
        for (int tick = 0; tick < 3; ++tick) arena->OnTick();
        ASSERT_NE(player->mController, nullptr);
        EXPECT_EQ(player->mController->GetType() == vdl::GR4::eControllerCorpse, !god)
            << "the dead player's body is handed to the corpse controller";
        vdl::GR4::CLevel(arena).End();
    }
    vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get().mGodMode = false;
}

}  // namespace

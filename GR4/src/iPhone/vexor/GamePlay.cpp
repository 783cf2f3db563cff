#include "iPhone/vexor/GamePlay.h"

#include "VexorSDK/gamemanager/game.h"

namespace vdl {
namespace GR4 {

GamePlay* GamePlay::get() {
    static GamePlay* instance = new GamePlay();
    return instance;
}

void GamePlay::setupGame(Vexor::GameManager::Game* game) {
    mGame = game;
    if (game != nullptr)
        mGameReportingId = game->getGameReportingId();
}

void GamePlay::reset() {
    mGame = nullptr;
    mTrafficReport = nullptr;
    mGameReportingId = 0;
}

}  // namespace GR4
}  // namespace vdl

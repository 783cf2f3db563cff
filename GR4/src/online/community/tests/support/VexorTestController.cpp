/*
 * Gives tests a static window onto the online layer: each call fetches the object that holds the
 * state through its get() and reads or changes it there, so nothing is stored here. The calls
 * about the current game start from GamePlay and must cope with having no game. Some reads also
 * write: the two didServerUpdate calls use up their flag, and the duplicate login check can stop
 * the controller.
 */
#include "online/community/tests/support/VexorTestController.h"

#include "online/client/AssociationLists.h"
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/OnlineLog.h"
#include "online/client/StatsAndLeaderboards.h"
#include "online/client/VexorCore.h"

#include "VexorSDK/gamemanager/game.h"

#include <cstring>

namespace vdl {
namespace GR4 {

bool VexorTestController::isDuplicateLogin() {
    VexorCore* core = VexorCore::get();
    // The login flag is not cleared here, so repeated calls keep returning true and keep setting
    // running to false.
    if (core->mDuplicateLogin)
        VexorController::running = false;
    return core->mDuplicateLogin;
}

void VexorTestController::clearErrorMessage() { VexorCore::get()->mLastError = Vexor::ERR_OK; }

const char* VexorTestController::lastLogLine() { return LastOnlineLogLine(); }

char* VexorTestController::timeToString(time_t time) {
    char* text = new char[32];
    struct tm local;
    // If either conversion below fails, the caller still gets an empty string that it must
    // delete[].
    text[0] = 0;
    if (localtime_r(&time, &local) != nullptr) {
        char formatted[64];
        if (asctime_r(&local, formatted) != nullptr) {
            size_t length = std::strlen(formatted);
            // 31 leaves room for the terminator in the 32-character buffer. A usual asctime text
            // has 25 characters, so the line break at index 24 becomes the end and 24 remain.
            if (length > 31)
                length = 31;
            std::memcpy(text, formatted, length);
            text[length] = 0;
            if (length > 0 && text[length - 1] == '\n')
                text[length - 1] = 0;
        }
    }
    return text;
}

bool VexorTestController::didServerUpdateFriendsList() {
    bool changed = AssociationLists::get()->mFriendsChanged;
    AssociationLists::get()->mFriendsChanged = false;
    return changed;
}

void VexorTestController::testStats() { StatsAndLeaderboards::get()->test(); }

const char* VexorTestController::getLeaderboardString() { return StatsAndLeaderboards::get()->mLeaderboardText; }

void VexorTestController::reconnectToGame() {
    // This is reset before the id is checked, so a refused reconnect clears it as well.
    GamePlay::get()->mGameDestroyed = false;
    // Only a negative id means that no game was kept; 0 goes on to joinGame.
    if (VexorController::disconnectedGameId < 0) {
        VexorController::logOutput("No game to reconnect to\n");
        GameManagement::get()->refuseJoin(Vexor::GAMEMANAGER_ERR_INVALID_GAME_ID);
        return;
    }
    GameManagement::get()->joinGame(VexorController::disconnectedGameId);
}

bool VexorTestController::isCreatingGame() { return GameManagement::get()->mIsCreator; }

SampleUser** VexorTestController::getGamePlayers() { return GamePlay::get()->getPlayers(); }

bool VexorTestController::isGameOver() {
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    // Having no game counts as over. This is not the opposite of isGameActive: with a game in a
    // state other than POST_GAME or IN_GAME, both return false.
    return game == nullptr || game->getGameState() == Vexor::GameManager::POST_GAME;
}

bool VexorTestController::isGameActive() {
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    return game != nullptr && game->getGameState() == Vexor::GameManager::IN_GAME;
}

int32_t VexorTestController::getGameCapacity() {
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    return game != nullptr ? static_cast<int32_t>(game->getPlayerCapacityTotal()) : 0;
}

SampleGame* VexorTestController::getGame() {
    const char* name = VexorController::getGameName();
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    // Returning before the allocations means there is nothing to free when no game exists.
    if (game == nullptr)
        return nullptr;
    SampleGame* record = new SampleGame();
    const size_t length = std::strlen(name);
    // The record gets its own copy of the name, terminator included, so it does not point into the
    // controller's string.
    record->mName = new char[length + 1];
    std::memcpy(record->mName, name, length + 1);
    record->mGameId = static_cast<int32_t>(game->getId());
    return record;
}

int32_t VexorTestController::getGameReportStatus() { return GameReporter::get()->mReportStatus; }

bool VexorTestController::didServerUpdateGameReportStatus() {
    const bool changed = GameReporter::get()->mReportStatusChanged;
    GameReporter::get()->mReportStatusChanged = false;
    return changed;
}

}  // namespace GR4
}  // namespace vdl

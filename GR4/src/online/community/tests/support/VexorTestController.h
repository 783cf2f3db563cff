// The online controller's calls that only the tests make: reads of the online
// layer's state and the few actions (reconnect, the stats test) the game's
// screens never take. Test support, over the same records as VexorController.
#pragma once

#include "online/community/VexorController.h"

#include <cstdint>
#include <ctime>

namespace vdl {
namespace GR4 {

class VexorTestController {
public:
    // The signed-in state and the log.
    // Stops the controller's tick (isRunning false) when the account signed in
    // elsewhere.
    static bool isDuplicateLogin();
    static void clearErrorMessage();
    // The last line logOutput wrote.
    static const char* lastLogLine();
    // A new[] buffer of 32 characters: the local time as asctime writes it,
    // without its line break.
    static char* timeToString(time_t time);

    // Friends, stats and the leaderboard.
    // Reads and clears its flag: true once per change.
    static bool didServerUpdateFriendsList();
    static void testStats();
    static const char* getLeaderboardString();

    // The current game.
    // Refused (join status 1, error GAMEMANAGER_ERR_INVALID_GAME_ID) when no
    // game was kept by disconnect(true).
    static void reconnectToGame();
    static bool isCreatingGame();
    // New array and records, owned by the caller; null without a game.
    static SampleUser** getGamePlayers();
    static bool isGameOver();
    static bool isGameActive();
    static int32_t getGameCapacity();
    // A new record owned by the caller; null without a game.
    static SampleGame* getGame();
    // The game report's status: 0 building, 1 submitted, 2 stored, 3 failed.
    static int32_t getGameReportStatus();
    static bool didServerUpdateGameReportStatus();
};

}  // namespace GR4
}  // namespace vdl

// The title's listener of the game manager API, in slot order. Games, lists,
// sessions and players handed to a call stay valid for that call only.
#pragma once

#include "VexorSDK/allocator.h"

#include "matchmaker.h"

namespace Vexor {
namespace GameManager {

class Game;
class GameBrowserGame;
class GameBrowserList;
class GameManagerAPI;
class MatchmakingSession;

class GameManagerAPIListener {
public:
    // Made for one update in the framework's temporary group.
    typedef Vexor::vector<GameBrowserGame*> GameBrowserGameVector;
    typedef TdfStructVector<MatchmakingAsyncStatus> MatchmakingAsyncStatusList;

    // The game is still whole; it is freed right after the listeners return.
    virtual void onGameDestructing(GameManagerAPI* api, Game* game) = 0;
    // The game is null when the session found none or its set-up failed;
    // the session is freed right after the listeners return.
    virtual void onMatchmakingSessionFinished(MatchmakingResult result, MatchmakingSession* session, Game* game) = 0;
    virtual void onMatchmakingAsyncStatus(MatchmakingSession* session, const MatchmakingAsyncStatusList* status) = 0;
    // Removed games are freed once every listener has returned; a listener
    // must not destroy the list from inside this call.
    virtual void onGameBrowserListUpdated(GameBrowserList* list, const GameBrowserGameVector* removed,
                                          const GameBrowserGameVector* updated) = 0;
    // A game the local user entered with a user group is set up.
    virtual void onUserGroupJoinGame(Game* game) = 0;
    virtual ~GameManagerAPIListener() = default;
};

}  // namespace GameManager
}  // namespace Vexor

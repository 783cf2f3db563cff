// The title's listener of the game manager API, in slot order. Games, lists
// and players handed to a call stay valid for that call only. Every
// operation does nothing unless the listener overrides it.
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
    virtual void onGameDestructing(GameManagerAPI*, Game*) {}
    // The game is null when the session found none or it no longer exists.
    virtual void onMatchmakingSessionFinished(MatchmakingResult, MatchmakingSession*, Game*) {}
    virtual void onMatchmakingAsyncStatus(MatchmakingSession*, const MatchmakingAsyncStatusList*) {}
    // Removed games are freed once every listener has returned; a listener
    // must not destroy the list from inside this call.
    virtual void onGameBrowserListUpdated(GameBrowserList*, const GameBrowserGameVector* /*removed*/,
                                          const GameBrowserGameVector* /*updated*/) {}
    virtual void onUserGroupJoinGame(Game*) {}
    virtual ~GameManagerAPIListener() = default;
};

}  // namespace GameManager
}  // namespace Vexor

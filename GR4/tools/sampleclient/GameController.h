// The console client's game controller: creates, joins, starts and leaves
// online games through the hub's game-manager API and prints every event
// and game message; received peer data goes nowhere. A compact stand-in for the game's own
// GameManagement and GamePlay, used only by BaseSampleApp.
#pragma once

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/gamemanager/gamemanagerapilistener.h"

#include <TavvySDK/game/connapi.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Vexor {
namespace Messaging {
class ServerMessage;
}
namespace VexorNetworkAdapter {
class ConnApiAdapter;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

struct SampleGame;
struct SampleUser;

class GameController : public Vexor::GameManager::GameManagerAPIListener,
                       public Vexor::GameManager::GameListener,
                       public Vexor::Idler {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;
    // The codes of the game's game management, with 4 for a completed
    // initialisation of the created game.
    enum : int32_t { STATUS_NONE = 0, STATUS_FAILED = 1, STATUS_SENT = 2, STATUS_DONE = 3, STATUS_INIT_DONE = 4,
                     STATUS_PRE_GAME = 5 };
    enum : uint16_t { LISTEN_PORT = 22000 };
    enum : uint32_t { SETTINGS = 0x7 };

    // Makes the hub's game-manager API on `adapter` with `listenPort` and
    // listens to it; registers GameMessageCb for messages to games with the
    // hub's messaging API (made first when the hub has none).
    void init(Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter, uint16_t listenPort = LISTEN_PORT);
    // Undoes init and releases what the games set up here still hold.
    void shutDown();
    void createGame(const char* name, uint16_t capacity);
    void joinGame(uint32_t gameId);
    void startGame();
    void leaveGame();
    // As GamePlay::getPlayers, over mGame: a new null-terminated array of
    // new records, the caller owns both; null without a game.
    SampleUser** getPlayers() const;
    // Puts a new empty text on the player (its title data), replacing one held.
    void setupPlayer(const Player* player);
    // The text setupGame or setupPlayer put on the player of that game and
    // not yet released (with the player or its game), else null.
    const std::string* playerText(uint32_t gameId, uint32_t playerId) const;
    // Asks for a subscription list of the service's games and pumps the SDK
    // (400 ms between looks) until its first update came or it failed; the
    // games named "r05_..." as a null-terminated array, valid until the
    // next update or deleteSampleGameList.
    SampleGame** getGames();
    // Releases a list getGames returned, step by step.
    void deleteSampleGameList(SampleGame** list);
    void CreateGameBrowserListCb(Vexor::VexorError error, Vexor::JobId jobId,
                                 Vexor::GameManager::GameBrowserList* list, const char* errorText);

    void CreateGameCb(Vexor::VexorError error, Vexor::JobId jobId, Game* game);
    static void InitGameCompleteCb(Vexor::VexorError error, Game* game);
    void joinGameCb(Vexor::VexorError error, Vexor::JobId jobId, Game* game, const char* errorText);
    void changeGameStateCb(Vexor::VexorError error, Game* game);
    void LeaveGameCb(Vexor::VexorError error, Game* game);
    void ReceiveHandlerCb(Game* game, Player* fromPlayer, Player* toPlayer, char* data, int32_t length, bool reliable);
    static void ConnApiCb(ConnApiRefT* connApi, ConnApiCbInfoT* info, void* data);
    // Prints a game message's text (attribute 0xFF01) as "sender> text";
    // control characters of either are printed as '?'.
    void GameMessageCb(const Vexor::Messaging::ServerMessage* message, Game* game);

    // The game-manager API's events.
    void onGameDestructing(Vexor::GameManager::GameManagerAPI* api, Game* game) override;
    void onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult result,
                                      Vexor::GameManager::MatchmakingSession* session, Game* game) override;
    void onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession* session,
                                  const MatchmakingAsyncStatusList* status) override;
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList* list, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override;
    void onUserGroupJoinGame(Game* game) override;

    // The game's events.
    void onPreGame(Game* game) override;
    void onGameStarted(Game* game) override;
    void onGameEnded(Game* game) override;
    void onGameReset(Game* game) override;
    void onReturnDServerToPool(Game* game) override;
    void onGameAttributeUpdated(Game* game, const Vexor::GameManager::GameBase::AttributeMap* changed) override;
    void onGameSettingUpdated(Game* game) override;
    void onPlayerCapacityUpdated(Game* game) override;
    void onGameTeamIdUpdated(Game* game, uint16_t oldTeamId, uint16_t newTeamId) override;
    void onPlayerJoining(Player* player) override;
    void onPlayerJoiningQueue(Player* player) override;
    void onPlayerJoinComplete(Player* player) override;
    void onQueueChanged(Game* game) override;
    void onPlayerJoinedFromQueue(Player* player) override;
    void onPlayerRemoved(Game* game, const Player* player, Vexor::GameManager::PlayerRemovedReason reason,
                         uint16_t titleContext) override;
    void onAdminListChanged(Game* game, const Player* player, Vexor::GameManager::UpdateAdminListOperation operation,
                            uint32_t updaterId) override;
    void onPlayerAttributeUpdated(Player* player) override;
    void onPlayerTeamUpdated(Player* player, uint16_t previousTeamIndex, uint16_t previousTeamId) override;
    void onPlayerCustomDataUpdated(Player* player) override;
    void onHostMigrationStarted(Game* game) override;
    void onHostMigrationEnded(Game* game) override;
    void onNetworkCreated(Game* game) override;

    void idle(uint32_t currentTime, uint32_t elapsedTime) override;

    Vexor::VexorNetworkAdapter::ConnApiAdapter* mAdapter = nullptr;
    Game* mGame = nullptr;
    bool mIsCreator = false;
    int32_t mCreateStatus = STATUS_NONE;
    int32_t mJoinStatus = STATUS_NONE;
    int32_t mSetupCount = 0;
    bool mUserListUpdated = false;
    bool mGameDestroyed = false;
    bool mListReady = false;
    bool mListRebuilding = false;
    bool mListUpdated = false;
    // Owned; null before the first update.
    SampleGame** mGameList = nullptr;

private:
    typedef Vexor::Functor2<const Vexor::Messaging::ServerMessage*, Game*> MessageCb;
    Vexor::GameManager::GameManagerAPI* api() const;
    void releaseGame(const Game* game);
    void setupGame(Game* game);
    void printPlayers(Game* game) const;

    // The players' texts by (game id, player id).
    std::map<std::pair<uint32_t, uint32_t>, std::string> mPlayerTexts;
    bool mMessagesRegistered = false;
};

}  // namespace GR4
}  // namespace vdl

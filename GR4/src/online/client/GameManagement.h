// Every request that puts the local user into an online game: creates on a
// pooled dedicated server or peer-hosted, private games, joins by id or
// invitation, matchmaking, and the server's request to create a dynamic
// dedicated-server game. The progress of the current create and join request
// is kept as two status codes the community screens poll each frame (0
// nothing pending, 1 failed, 2 sent, 3 done; the create status also 5 once
// the game reached pre-game). A game a request ends with goes to the
// game-play keeper. Main thread only: callbacks run inside the hub's idle.
//
// The service's hosting request and the player's own requests never run
// side by side, as both end in the keeper's one current game: a hosting
// request that meets a player's create or join under way, or a game of the
// player's held, is refused (logged, nothing sent); a player's request made
// while a hosting create is under way is held (its status already 2) and
// sent once the hosting has reported, or failed (status 1) when the user
// leaves the signed-in state first.
#pragma once

#include "VexorSDK/gamemanager/gamemanagerapilistener.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include "gamemanager.h"
#include "matchmaker.h"

#include <cstdint>
#include <functional>

namespace Vexor {
namespace GameManager {
class GameBrowserList;
class GameManagerAPI;
}  // namespace GameManager
}  // namespace Vexor

namespace vdl {
namespace GR4 {

struct SampleGame;

class GameManagement : public Vexor::VexorStateEventHandler,
                       public Vexor::GameManager::GameManagerAPIListener {
public:
    typedef Vexor::GameManager::Game Game;
    enum : int32_t { STATUS_NONE = 0, STATUS_FAILED = 1, STATUS_SENT = 2, STATUS_DONE = 3, STATUS_PRE_GAME = 5 };
    enum : int32_t { TOPOLOGY_DEDICATED_MESH = 132 };
    enum : uint32_t {
        SETTINGS_PUBLIC = 0x107,
        SETTINGS_PRIVATE = 0x104,
        SETTINGS_MATCHMAKING = 0x507,
        SETTINGS_NEW_GAME = 0x12f,
    };

    static GameManagement* get();

    void actionCreateDedicatedServerGame(const char* gameName, int32_t capacity);
    void createPrivateDedicatedGame(const char* gameName, int32_t capacity);
    void createGame(const char* gameName, int32_t capacity);
    void createPrivateGame(const char* gameName, int32_t capacity);
    void joinGame(int32_t gameId);
    void joinInvitedGame(int32_t gameId);
    void matchMake(bool unused, const char* gameName, int32_t capacity);
    void refreshMatchmakingConfig();
    // Asks for a subscription game list and returns the new empty list (one
    // null entry) kept in mGames; the server's updates replace it.
    SampleGame** getGames();
    // Fails the join screen at once: join status 1, `error` in the last-error slot.
    void refuseJoin(Vexor::VexorError error);

    void CreateGameCb(Vexor::VexorError error, Vexor::JobId jobId, Game* game);
    // The end of the service's hosting create: the game goes to the keeper
    // (nothing of the player's is pending or held, see above); the statuses
    // of the screens are not touched. Then a held player's request is sent.
    void HostedGameCb(Vexor::VexorError error, Vexor::JobId jobId, Game* game);
    void JoinGameCb(Vexor::VexorError error, Vexor::JobId jobId, Game* game, const char* errorText);
    void StartMatchmakingSessionCb(Vexor::VexorError error, Vexor::JobId jobId,
                                   Vexor::GameManager::MatchmakingSession* session, const char* errorText);
    void GetMatchmakingConfigCb(Vexor::VexorError error, Vexor::JobId jobId,
                                const Vexor::GameManager::GetMatchmakingConfigResponse* response);
    void CreateGameBrowserListCb(Vexor::VexorError error, Vexor::JobId jobId,
                                 Vexor::GameManager::GameBrowserList* list, const char* errorText);
    void actionCreateNewDynamicDedicatedServerGame(
        const Vexor::GameManager::NotifyCreateDynamicDedicatedServerGame* notification);

    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;

    // Only the game the keeper holds as current resets the statuses: the end
    // of another game (one left earlier, a matchmaking leftover) must not
    // cancel a request in flight.
    void onGameDestructing(Vexor::GameManager::GameManagerAPI* api, Game* game) override;
    void onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult result,
                                      Vexor::GameManager::MatchmakingSession* session, Game* game) override;
    void onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession*, const MatchmakingAsyncStatusList*) override {}
    // Replaces mGames with the list's games in list order that are this
    // game's own (named "r05_" and more, the prefix dropped) and in pre-game
    // or in game, and raises mListUpdated.
    void onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList* list, const GameBrowserGameVector* removed,
                                  const GameBrowserGameVector* updated) override;
    void onUserGroupJoinGame(Game*) override {}

    // Back to the start-up values (tests and a new run of the layer).
    void reset();

    ~GameManagement() override;

    bool mIsCreator = false;
    int32_t mCreateStatus = STATUS_NONE;
    int32_t mJoinStatus = STATUS_NONE;
    bool mListError = false;
    // The error of the last refused game-list request (ERR_OK otherwise).
    Vexor::VexorError mListErrorCode = Vexor::ERR_OK;
    bool mListUpdated = false;
    // Null-terminated, owned here; null until the first list request.
    SampleGame** mGames = nullptr;
    // The service's hosting create is under way (sent, not yet reported).
    bool mHosting = false;
    // The id of the game last hosted for the service while it lives; 0 none.
    uint32_t mHostedGameId = 0;

private:
    GameManagement();
    GameManagement(const GameManagement&) = delete;
    GameManagement& operator=(const GameManagement&) = delete;
    void resetDedicatedServer(const char* gameName, int32_t capacity, uint32_t settings);
    void sendCreateGame(const char* gameName, int32_t capacity, uint32_t settings);
    void sendJoin(int32_t gameId, Vexor::GameManager::JoinMethod method);
    void replayState();
    void requestList(bool subscription);
    void replaceGames(SampleGame** games);

    void releaseMatchmakingConfig();
    // A create or join of the player's is under way, or the keeper holds a
    // game of the player's (not the hosted one).
    bool playerRequestOrGame() const;
    // Holds `send` while a hosting create is under way (true), for a join
    // (`join`) or a create; false when nothing is hosted and the caller sends.
    bool holdWhileHosting(std::function<void()> send, bool join);
    // Sends the held request, if any.
    void sendHeldRequest();
    // Fails the held request's screen (status 1) and forgets it.
    void dropHeldRequest();

    // A player's request kept while a hosting create is under way.
    std::function<void()> mHeldRequest;
    bool mHeldIsJoin = false;

    static GameManagement* mGlobalGameManagement;
    // A copy in the hub's memory: released before the hub goes (the
    // uninitialised state every shut-down replays) and by a new answer.
    Vexor::GameManager::GetMatchmakingConfigResponse* mMatchmakingConfig = nullptr;
};

}  // namespace GR4
}  // namespace vdl

// The online layer's keeper of the current online game: takes over every game
// a create, join or matchmaking request produced, listens to its events,
// hands its peer traffic to the packet session each hub idle, keeps the
// per-game counters record and the traffic report the game report is built
// from, and ends, leaves or destroys the game when asked. Main thread only:
// every callback and event runs inside the hub's idle.
#pragma once

#include "online/client/QuietGameListener.h"
#include "online/client/Transmission.h"

#include "VexorSDK/dispatcher.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>
#include <utility>
#include <vector>

struct ConnApiRefT;
struct ConnApiCbInfoT;

namespace Vexor {
namespace GameManager {
class GameManagerAPI;
}
namespace GameReporting {
class ResultNotification;
}
namespace Messaging {
class ServerMessage;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

struct SampleUser;

class GamePlay : public Vexor::VexorStateEventHandler, public Vexor::Idler, public QuietGameListener {
public:
    typedef Vexor::GameManager::Game Game;
    typedef Vexor::GameManager::Player Player;

    static GamePlay* get();

    // Takes `game` over as the current game; null forgets the current one.
    void setupGame(Game* game);
    // The current game as the game manager holds it now: null without one,
    // and null (forgotten) once the game manager no longer knows it.
    Game* getGame();
    // The game of that id the game manager holds, else null.
    Game* findGame(uint32_t gameId) const;
    // Forgets `game`: its counters record goes, and when it is the current
    // game the current game is cleared and mGameDestroyed set.
    void gameDestroyed(Game* game);
    void leaveGame();
    void destroyDedicatedGame();
    // A new null-terminated array of new records, one per active player of
    // the current game; the caller owns both. Null without a current game.
    SampleUser** getPlayers();
    // The same for `game`: persona name and user id of each active player.
    static SampleUser** ActivePlayers(const Game& game);
    int32_t getGameId() const { return mGameId; }
    void addPacketForUser(int32_t userId);

    // Null-terminated, owned here: replaced when a game starts, released
    // when another game is set up (a report never outlives its game into the
    // next one). Null when there is none.
    SampleUser** getTrafficReport() const { return mTrafficReport; }
    // The counters record of a game set up and not yet destroyed, else null
    // (Transmission::CountersOf).
    NetGameDistPrivateData* getCounters(const Game* game);

    // The game manager API whose games this keeper reads when there is no
    // hub (tests and tools over a hub-less API); null: none.
    void useGameApi(Vexor::GameManager::GameManagerAPI* api) { mHublessApi = api; }
    // Pumps the current game's links into the packet session.
    void idle();
    // Back to the start-up values without touching any game.
    void reset();

    void idle(uint32_t currentTime, uint32_t elapsedTime) override;
    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;

    void onPreGame(Game* game) override;
    void onGameStarted(Game* game) override;
    void onGameEnded(Game* game) override;
    void onPlayerJoinComplete(Player* player) override;
    void onPlayerRemoved(Game* game, const Player* player, Vexor::GameManager::PlayerRemovedReason reason,
                         uint16_t titleContext) override;

    void ChangeGameStateCb(Vexor::VexorError error, Game* game);
    void destroyDedicatedGameCb(Vexor::VexorError error, Game* game);
    void DestroyGameCb(Vexor::VexorError error, Game* game);
    void LeaveGameCb(Vexor::VexorError, Game*) {}
    void ReceiveHandlerCb(Game* game, Player* fromPlayer, Player* toPlayer, char* data, int32_t length, bool flag);
    static void ConnApiCb(ConnApiRefT* connApi, ConnApiCbInfoT* info, void* userData);
    void GameMessageCb(const Vexor::Messaging::ServerMessage* message, Game* game);
    void ResultNotificationCb(const Vexor::GameReporting::ResultNotification* notification);
    void sendHostClientLogin();

    ~GamePlay() override;

    Game* mGame = nullptr;
    char* mGameName = nullptr;
    bool mUserListUpdated = false;
    bool mGameDestroyed = false;
    int32_t mPacketsSent = 0;
    int32_t mBytesSent = 0;
    int32_t mPacketsReceived = 0;
    int32_t mBytesReceived = 0;
    uint32_t mGameReportingId = 0xFFFFFFFFu;
    int32_t mSetupCount = 0;

private:
    friend struct GamePlayProbe;
    GamePlay() = default;
    GamePlay(const GamePlay&) = delete;
    GamePlay& operator=(const GamePlay&) = delete;
    Vexor::GameManager::GameManagerAPI* api() const;
    void releaseTrafficReport();
    void createDistributionStreams(Game* game);
    // Either state-change answer: the mode conflict destroys the game.
    void onStateChangeAnswer(Vexor::VexorError error, Game* game);

    static GamePlay* mGlobalGamePlay;
    int32_t mGameId = -1;
    SampleUser** mTrafficReport = nullptr;
    // The game id the traffic report was made for.
    int32_t mTrafficReportGameId = -1;
    Vexor::GameManager::GameManagerAPI* mHublessApi = nullptr;
};

}  // namespace GR4
}  // namespace vdl

// The game-manager proxy's notifications: the twenty-five bindings, and the
// handlers that find a local game by id and hand it the change. The game
// checks every player, slot and team the notification names against what
// it holds (the notification comes from the server: it is not trusted).
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "VexorSDK/debug.h"

namespace Vexor {
namespace GameManager {

// In this order: join, group pre-join, roster, game changes, host changes,
// player changes, matchmaking and lists.
#define VEXOR_GAMEMANAGER_BINDINGS(BIND)                                      \
    BIND(NotifyJoinGame, onNotifyJoinGame)                                    \
    BIND(NotifyGroupPreJoinedGame, onNotifyGroupPreJoinedGame)                \
    BIND(NotifyPlayerJoining, onNotifyPlayerJoining)                          \
    BIND(NotifyPlayerJoinCompleted, onNotifyPlayerJoinComplete)               \
    BIND(NotifyPlayerRemoved, onNotifyPlayerRemoved)                          \
    BIND(NotifyGameReset, onNotifyGameReset)                                  \
    BIND(NotifyGameStateChange, onNotifyGameStateChanged)                     \
    BIND(NotifyGameCapacityChange, onNotifyGameCapacityChanged)               \
    BIND(NotifyGameReportingIdChange, onNotifyGameReportingIdChanged)         \
    BIND(NotifyAdminListChange, onNotifyGameAdminListChange)                  \
    BIND(NotifyQueueChanged, onNotifyQueueChanged)                            \
    BIND(NotifyGameAttribChange, onNotifyGameAttributeChanged)                \
    BIND(NotifyGameSettingsChange, onNotifyGameSettingChanged)                \
    BIND(NotifyGameTeamIdChange, onNotifyGameTeamIdChanged)                   \
    BIND(NotifyGameRemoved, onNotifyGameRemoved)                              \
    BIND(NotifyPlatformHostInitialized, onNotifyPlatformHostInitialized)      \
    BIND(NotifyHostMigrationStart, onNotifyHostMigrationStart)                \
    BIND(NotifyHostMigrationFinished, onNotifyHostMigrationFinished)          \
    BIND(NotifyPlayerCustomDataChange, onNotifyPlayerCustomDataChanged)       \
    BIND(NotifyGamePlayerStateChange, onNotifyGamePlayerStateChanged)         \
    BIND(NotifyPlayerAttribChange, onNotifyPlayerAttributeChanged)            \
    BIND(NotifyGamePlayerTeamChange, onNotifyGamePlayerTeamChanged)           \
    BIND(NotifyMatchmakingFinished, onNotifyMatchmakingFinished)              \
    BIND(NotifyMatchmakingAsyncStatus, onNotifyMatchmakingAsyncStatus)        \
    BIND(NotifyGameListUpdate, onNotifyGameListUpdate)

// Goes through the macro list and binds each notification to its method on this object.
// clearNotificationHandlers goes through the same list, so an entry added there is both set and
// cleared, while a handler bound by hand here would stay set after clearing.
void GameManagerAPI::setupNotificationHandlers() {
    // Without the component nothing is bound and mHandlersBound is left untouched.
    if (!mGameManagerComponent)
        return;
// Token pasting builds the setter and the callback type from one name: BIND(NotifyGameReset,
// onNotifyGameReset) becomes setNotifyGameResetHandler(GameManager::NotifyGameResetCb(this,
// &GameManagerAPI::onNotifyGameReset)). The first name must therefore match the component's
// spelling exactly, and the second must be a method of this class. The callbacks are bound to
// this, so they have to be cleared before the object goes away.
#define VEXOR_SET_HANDLER(Name, Method) \
    mGameManagerComponent->set##Name##Handler(GameManager::Name##Cb(this, &GameManagerAPI::Method));
    VEXOR_GAMEMANAGER_BINDINGS(VEXOR_SET_HANDLER)
#undef VEXOR_SET_HANDLER
    mHandlersBound = true;
}

// Undoes the binding once: a second call, or a call before any binding was made, returns at the
// flag.
void GameManagerAPI::clearNotificationHandlers() {
    if (!mGameManagerComponent || !mHandlersBound)
        return;
// The list passes two arguments to whatever macro it is given, so this one takes the method name
// as well, although only the notification's name goes into the clear call.
#define VEXOR_CLEAR_HANDLER(Name, Method) mGameManagerComponent->clear##Name##Handler();
    VEXOR_GAMEMANAGER_BINDINGS(VEXOR_CLEAR_HANDLER)
#undef VEXOR_CLEAR_HANDLER
    mHandlersBound = false;
}

#undef VEXOR_GAMEMANAGER_BINDINGS

// ---------------------------------------------------------------------------
// Roster

void GameManagerAPI::onNotifyPlayerJoining(const NotifyPlayerJoining* notification) {
    // The game is looked up by id for each notification and no pointer is kept between them,
    // because a local game can be destroyed in the meantime. An id without a local game is logged
    // and dropped; creating the game is left to createLocalGame.
    Game* game = getGameById(notification->getGameId());
    if (!game) {
        Debug::Logf("[GMGR] Warning: dropping async NotifyPlayerJoining for unknown game(%u)",
                    notification->getGameId());
        return;
    }
    const ReplicatedGamePlayer& player = notification->getJoiningPlayer();
    // The state carried by the notification picks the route, not the state held locally. QUEUED
    // goes to the game's queue, RESERVED is ignored, and the remaining states are first tried as a
    // move out of the queue.
    switch (player.getPlayerState()) {
    case QUEUED:
        game->onNotifyPlayerJoiningQueue(player);
        return;
    // A reserved player changes nothing here: the game is not told and nothing is logged.
    case RESERVED:
        return;
    default:
        // The queue check has to come first. When it returns true the game has already received
        // the player through onNotifyPlayerJoiningFromQueue, and the ordinary call would handle
        // the same join twice.
        if (!handleNotifyQueuedPlayerJoining(player, *game))
            game->onNotifyPlayerJoining(player);
        return;
    }
}

// Tells whether the notification moves the local player out of the queue and, if it does, starts
// the game's network for that player. False leaves the player to the ordinary join path of
// onNotifyPlayerJoining.
bool GameManagerAPI::handleNotifyQueuedPlayerJoining(const ReplicatedGamePlayer& player, Game& game) {
    // The player as held before the change is needed beside the incoming one: only the two
    // together show a move out of the queue.
    const Player* held = game.getPlayerById(player.getPlayerId());
    // A player the game does not hold cannot be leaving its queue. A first-time joiner also takes
    // this branch, so the warning can appear for an ordinary join, which then goes on normally.
    if (!held) {
        Debug::Logf("[GMGR] Warning: Unable to handle queued NotifyPlayerJoining check for unknown player(%u)",
                    player.getPlayerId());
        return false;
    }
    // All three conditions are needed. A remote player going from queued to ACTIVE_CONNECTING
    // passes the first two and fails the last, because this client starts its network for its own
    // player only.
    if (!held->isQueued() || player.getPlayerState() != ACTIVE_CONNECTING || !held->isLocalPlayer())
        return false;
    // A new context is made because the one of the original join was used up when onNotifyJoinGame
    // reported the queued join. This dispatch type makes dispatchGameSetupCallback raise
    // onPlayerJoinedFromQueue once the network is ready.
    GameSetupContext* context =
        GameSetupContext::create(*this, GameSetupContext::DISPATCH_JOIN_GAME_FROM_QUEUE_LISTENER);
    // The context is handed to the game before the network is started. Without an adapter
    // initGameNetwork calls createGameNetworkCb at once, and that does nothing for a game that has
    // no context.
    game.onNotifyPlayerJoiningFromQueue(player, context);
    Debug::Logf("[GMGR] GameManagerAPI::handleNotifyQueuedPlayerJoining(): initGameNetwork for player joining from "
                "queue.\n");
    initGameNetwork(game, GameNetworkAdapter::IdCb(this, &GameManagerAPI::createGameNetworkCb));
    // True means that the notification was handled, not that the network is up; success or failure
    // arrives later through createGameNetworkCb.
    return true;
}

void GameManagerAPI::onNotifyPlayerJoinComplete(const NotifyPlayerJoinCompleted* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The whole notification is passed on, and the return keeps the warning below for unknown
        // games.
        game->onNotifyPlayerJoinComplete(*notification);
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyPlayerJoinComplete for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyPlayerRemoved(const NotifyPlayerRemoved* notification) {
    // The local player's removal destroys the game inside the call.
    if (Game* game = getGameById(notification->getGameId())) {
        // Nothing may touch the game after this call, hence the plain return.
        game->onPlayerRemoved(notification->getPlayerId(), notification->getPlayerRemovedReason(),
                              notification->getPlayerRemovedTitleContext());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyPlayerRemoved for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyQueueChanged(const NotifyQueueChanged* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The id list is handed over in one call, as a statement about the whole queue and not
        // about a single player.
        game->onNotifyQueueChanged(notification->getPlayerIdList());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async onNotifyQueueChanged for unknown game(%u)\n",
                notification->getGameId());
}

// ---------------------------------------------------------------------------
// Game changes

void GameManagerAPI::onNotifyGameReset(const NotifyGameReset* notification) {
    // The id sits inside the replicated game data here and not at the top of the notification. It
    // is read once, for the lookup and for the warning.
    const uint32_t gameId = notification->getGameData().getGameId();
    if (Game* game = getGameById(gameId)) {
        // A reset is applied to the local game that already exists; it is not destroyed and
        // created again.
        game->onNotifyGameReset(notification->getGameData());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGameReset for unknown game(%u)\n", gameId);
}

void GameManagerAPI::onNotifyGameStateChanged(const NotifyGameStateChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyGameStateChanged(notification->getNewGameState());
        return;
    }
    Debug::Logf("[GMGR] Warning: Dropping async notifyGameStateChanged msg for unknown local game(%d).\n",
                int(notification->getGameId()));
}

void GameManagerAPI::onNotifyGameCapacityChanged(const NotifyGameCapacityChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // Slot and team capacities go to the game in one call, so it never gets one of them from
        // here without the other.
        game->onNotifyGameCapacityChanged(notification->getSlotCapacities(), notification->getTeamCapacities());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGameCapacityChange for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGameReportingIdChanged(const NotifyGameReportingIdChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The reporting id is simply stored through a setter; no other part of the notification is
        // used.
        game->setGameReportingId(notification->getGameReportingId());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async onNotifyGameReportingIdChanged for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGameAdminListChange(const NotifyAdminListChange* notification) {
    // An unknown game leaves no trace.
    if (Game* game = getGameById(notification->getGameId()))
        game->onNotifyGameAdminListChange(notification->getAdminPlayerId(), notification->getOperation(),
                                          notification->getUpdaterPlayerId());
}

void GameManagerAPI::onNotifyGameAttributeChanged(const NotifyGameAttribChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyGameAttributeChanged(notification->getGameAttribs());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGameAttributeChanged for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGameSettingChanged(const NotifyGameSettingsChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyGameSettingsChanged(notification->getGameSettings());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGameSettingsChange for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGameTeamIdChanged(const NotifyGameTeamIdChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The team is found by its index because its id is what changes: index 1 with the new id 7
        // gives the team in place 1 the id 7.
        game->onNotifyGameTeamIdChanged(notification->getTeamIndex(), notification->getNewTeamId());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGameTeamIdChange for unknown game(%u)\n",
                notification->getGameId());
}

// ---------------------------------------------------------------------------
// Host changes

void GameManagerAPI::onNotifyPlatformHostInitialized(const NotifyPlatformHostInitialized* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The platform host is named by its slot alone, whereas the start of a host migration
        // carries a player id and a slot.
        game->initPlatformHostSlotId(notification->getPlatformHostSlotId());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyPlatformHostInitialized for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyHostMigrationStart(const NotifyHostMigrationStart* notification) {
    Game* game = getGameById(notification->getGameId());
    if (!game) {
        Debug::Logf("[GMGR] Warning: dropping async onNotifyHostMigrationStart for unknown game(%u)\n",
                    notification->getGameId());
        return;
    }
    // Null when this client has no player in the game, as with a dedicated server outside the
    // roster. Such a client still handles the migration, so null must not be treated as a reason
    // to drop it.
    const Player* local = game->getLocalPlayer();
    // A queued player has no network with the game yet: it is started only when the player leaves
    // the queue. There is nothing to migrate, and the game is not told.
    if (local && local->isQueued()) {
        Debug::Logf("[GMGR] Warning: dropping async onNotifyHostMigrationStart for queued player(%u:%s) in game(%u)\n",
                    local->getId(), local->getName(), game->getId());
        return;
    }
    Debug::Logf("[GMGR] GameManagerAPI::onNotifyHostMigrationStart() game(%u) player(%u) migrationType(%s)\n",
                game->getId(), notification->getNewHostId(), HostMigrationTypeToString(notification->getMigrationType()));
    // The host's player id and slot are passed together with the type, so the game can act on the
    // change without a further lookup.
    game->onNotifyHostMigrationStart(notification->getNewHostId(), notification->getNewHostSlotId(),
                                     notification->getMigrationType());
}

void GameManagerAPI::onNotifyHostMigrationFinished(const NotifyHostMigrationFinished* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // The new host was named by the start notification, so only the game id is used here.
        game->onNotifyHostMigrationFinish();
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async onNotifyHostMigrationFinished for unknown game(%u).\n",
                notification->getGameId());
}

// ---------------------------------------------------------------------------
// Player changes

void GameManagerAPI::onNotifyPlayerCustomDataChanged(const NotifyPlayerCustomDataChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyPlayerCustomDataChanged(notification->getPlayerId(), notification->getCustomData());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async notifyPlayerCustomDataChanged for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGamePlayerStateChanged(const NotifyGamePlayerStateChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyGamePlayerStateChanged(notification->getPlayerId(), notification->getPlayerState());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGamePlayerStateChanged for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyPlayerAttributeChanged(const NotifyPlayerAttribChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        game->onNotifyPlayerAttributeChanged(notification->getPlayerId(), notification->getPlayerAttribs());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyPlayerAttributeChanged for unknown game(%u)\n",
                notification->getGameId());
}

void GameManagerAPI::onNotifyGamePlayerTeamChanged(const NotifyGamePlayerTeamChange* notification) {
    if (Game* game = getGameById(notification->getGameId())) {
        // One player moves to another team here, and the team id and index are passed together so
        // that they describe the same team. A change of a team's own id comes through
        // onNotifyGameTeamIdChanged.
        game->onNotifyGamePlayerTeamChanged(notification->getPlayerId(), notification->getTeamId(),
                                            notification->getTeamIndex());
        return;
    }
    Debug::Logf("[GMGR] Warning: dropping async NotifyGamePlayerTeamChanged for unknown game(%u)\n",
                notification->getGameId());
}

}  // namespace GameManager
}  // namespace Vexor

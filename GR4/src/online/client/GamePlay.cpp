/*
 * Keeps the one current game, by id, and carries the SDK's game events to the screens, the network
 * session and the per-player traffic report. setupGame makes a game current and hooks up its
 * listener, counters and link callback; from the first setup on, the hub's idle drains the
 * received data of the games the manager holds into NetworkSession. Listener events raise flags,
 * rebuild the report and create the distribution streams, and gameDestroyed undoes the hooks.
 * Requests to leave, end or hand back a game are answered later through the callbacks further
 * down, which may send a follow-up request.
 */
#include "online/client/GamePlay.h"

#include "online/client/GameManagement.h"
#include "online/client/GameReporter.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/NetworkSession.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/gamemanager/player.h"
#include "VexorSDK/messagingapi.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include "gamereporting.h"
#include "gamereportingcomponent.h"

#include <TavvySDK/game/connapi.h>
#include <TavvySDK/game/netgamelink.h>


namespace vdl {
namespace GR4 {

namespace {

// Compared with getNetworkTopology() in setupGame. Both count as dedicated for the relay check,
// but only the first gets the link callback without an active local player.
const int32_t kTopologyDedicated = 1;
const int32_t kTopologyDedicatedMesh = 132;

// Frees a list made by ActivePlayers. The null entry is the only end mark, so a list must have
// one; a null list is accepted.
void FreeUsers(SampleUser** users) {
    if (users == nullptr)
        return;
    for (SampleUser** user = users; *user != nullptr; ++user)
        delete *user;
    delete[] users;
}

}  // namespace

GamePlay* GamePlay::mGlobalGamePlay = nullptr;

// Returns a new null-terminated list that the caller owns, entries and array alike. The names and
// ids are copies, so the list can outlive the players it was made from.
SampleUser** GamePlay::ActivePlayers(const Game& game) {
    const uint16_t count = game.getActivePlayerCount();
    // One slot more than the players, for the end mark. Null players are skipped without leaving a
    // gap: with a count of 3 and a null at index 1, slots 0 and 1 are filled and the end mark
    // lands in slot 2 of 4.
    SampleUser** users = new SampleUser*[count + 1u];
    uint16_t filled = 0;
    for (uint16_t index = 0; index < count; ++index) {
        const Vexor::GameManager::Player* player = game.getActivePlayerByIndex(index);
        if (player == nullptr)
            continue;
        SampleUser* user = new SampleUser();
        SampleUser::SetText(user->mPersonaName, player->getName());
        user->mUserId = static_cast<int32_t>(player->getId());
        user->mPacketCount = 0;
        users[filled++] = user;
    }
    users[filled] = nullptr;
    return users;
}

GamePlay* GamePlay::get() {
    if (mGlobalGamePlay == nullptr)
        mGlobalGamePlay = new GamePlay();
    return mGlobalGamePlay;
}

GamePlay::~GamePlay() {
    delete[] mGameName;
    releaseTrafficReport();
    // Clearing the pointer lets the next get() build a new object instead of returning a deleted
    // one.
    if (mGlobalGamePlay == this)
        mGlobalGamePlay = nullptr;
}

// The hub's manager wins whenever a hub exists; otherwise the separately kept pointer is returned.
// That one can be null, as after reset(), so callers check the result.
Vexor::GameManager::GameManagerAPI* GamePlay::api() const {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub != nullptr)
        return hub->getGameManagerAPI();
    return mHublessApi;
}

void GamePlay::releaseTrafficReport() {
    FreeUsers(mTrafficReport);
    mTrafficReport = nullptr;
    mTrafficReportGameId = -1;
}

void GamePlay::reset() {
    mGame = nullptr;
    delete[] mGameName;
    mGameName = nullptr;
    mUserListUpdated = false;
    mGameDestroyed = false;
    mPacketsSent = mBytesSent = mPacketsReceived = mBytesReceived = 0;
    releaseTrafficReport();
    mGameReportingId = 0xFFFFFFFFu;
    // At 0 the next setupGame registers the idler with the hub again.
    mSetupCount = 0;
    mGameId = -1;
    Transmission::ReleaseAllCounters();
    mHublessApi = nullptr;
}

NetGameDistPrivateData* GamePlay::getCounters(const Game* game) { return Transmission::CountersOf(game); }

// Looks the game up by id on each call and refreshes mGame, so a game the manager no longer knows
// comes back as null rather than as an old pointer. Without a current id or a manager, mGame stays
// as it was.
GamePlay::Game* GamePlay::getGame() {
    if (mGameId == -1)
        return nullptr;
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr)
        return nullptr;
    mGame = games->getGameById(static_cast<uint32_t>(mGameId));
    return mGame;
}

// Unlike getGame(), this leaves mGame and the current id untouched, so it can be used for a game
// that isn't the current one.
GamePlay::Game* GamePlay::findGame(uint32_t gameId) const {
    Vexor::GameManager::GameManagerAPI* games = api();
    return games != nullptr ? games->getGameById(gameId) : nullptr;
}

// Null only forgets the current game; listener, counters and link callback of the earlier game
// stay until gameDestroyed is called for it.
void GamePlay::setupGame(Game* game) {
    if (game == nullptr) {
        mGame = nullptr;
        mGameId = -1;
        return;
    }
    mGame = game;
    mGameReportingId = game->getGameReportingId();
    game->addListener(this);
    // A report belongs to the game it was made in: ending a later game that
    // never started must not send the earlier game's players.
    if (mTrafficReportGameId != static_cast<int32_t>(game->getId()))
        releaseTrafficReport();

    Transmission::AttachCounters(game);

    VexorCore* core = VexorCore::get();
    Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter = core->getConnApiAdapter();
    const Player* local = game->getLocalPlayer();
    const int32_t topology = game->getNetworkTopology();
    const bool active = local != nullptr && local->isActive();
    // A plain dedicated topology qualifies whatever the local player's state; any other, 132
    // included, needs an active local player. gameDestroyed removes the callback with the same
    // function and game pointer.
    if (adapter != nullptr && (topology == kTopologyDedicated || active)) {
        if (ConnApiRefT* connApi = adapter->getConnApiRefT(game))
            ConnApiAddCallback(connApi, &GamePlay::ConnApiCb, game);
    }
    // All three conditions must hold: topology 132 with an adapter that reports a dedicated
    // TavvyCast server is relayed, while the same topology without an adapter is not. A platform
    // host completes the game's initialisation only when it is not relayed.
    const bool relayedDedicated = (topology == kTopologyDedicated || topology == kTopologyDedicatedMesh) &&
                                  adapter != nullptr && adapter->isDedicatedServerTavvyCast();
    if (game->isPlatformHost() && !relayedDedicated)
        game->initGameComplete(Game::ChangeGameStateCb(this, &GamePlay::ChangeGameStateCb));
    // From here on getGame() and the id checks in the handlers refer to this game.
    mGameId = static_cast<int32_t>(game->getId());
    // One idler serves every game, so only the first setup registers it; a second registration
    // would run the receive loop twice per hub idle.
    if (mSetupCount == 0) {
        if (Vexor::VexorHub* hub = core->getVexorHub())
            hub->addIdler(this);
    }
    ++mSetupCount;
    NetworkSession* session = NetworkSession::get();
    if (core->isHost() && local != nullptr)
        session->setHostId(static_cast<int32_t>(local->getId()));
    // Comes last, when the current id, the counters and, on a host, the host id are already set.
    session->onGameCreated();
}

// Works for any ended game, current or not. With game 7 current and game 5 ending, the link
// callback and counters of 5 are released and 7 stays current.
void GamePlay::gameDestroyed(Game* game) {
    if (game == nullptr)
        return;
    if (Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter = VexorCore::get()->getConnApiAdapter()) {
        if (ConnApiRefT* connApi = adapter->getConnApiRefT(game))
            ConnApiRemoveCallback(connApi, &GamePlay::ConnApiCb, game);
    }
    Transmission::ReleaseCounters(game);
    // Only the current game is forgotten: the end of another game the
    // manager still held leaves the current one alone.
    if (mGameId != static_cast<int32_t>(game->getId()))
        return;
    // The flag is raised for the current game only. The traffic report is kept here; it goes when
    // a game with another id is set up, when a game starts, or on reset.
    mGameDestroyed = true;
    mGameId = -1;
    mGame = nullptr;
    delete[] mGameName;
    mGameName = nullptr;
}

// Only sends the request: the current id stays set until gameDestroyed clears it.
void GamePlay::leaveGame() {
    // A leave already under way answers once for every ask (a second tap on
    // the way out): asking again would only be refused.
    Game* game = getGame();
    if (game != nullptr && !game->isDestructing())
        game->leaveGame(Game::ChangeGameStateCb(this, &GamePlay::LeaveGameCb));
}

// The answer goes to destroyDedicatedGameCb, which leaves the game instead when the pool refuses
// it because of its state.
void GamePlay::destroyDedicatedGame() {
    if (Game* game = getGame())
        game->returnDedicatedServerToPool(Game::ChangeGameStateCb(this, &GamePlay::destroyDedicatedGameCb));
}

// Null means there is no current game; otherwise the caller must free a fresh list, whose packet
// counts are all 0.
SampleUser** GamePlay::getPlayers() {
    Game* game = getGame();
    return game != nullptr ? ActivePlayers(*game) : nullptr;
}

// Counts against the players who were active when the game started. Ids missing from that list,
// such as a later joiner's, are ignored, as is every call before a report exists.
void GamePlay::addPacketForUser(int32_t userId) {
    if (mTrafficReport == nullptr)
        return;
    for (SampleUser** user = mTrafficReport; *user != nullptr; ++user) {
        if ((*user)->mUserId == userId) {
            ++(*user)->mPacketCount;
            return;
        }
    }
}

// Reads from the current game only, through the cached pointer and without the lock-step work of
// the other overload.
void GamePlay::idle() {
    if (mGame != nullptr)
        Transmission::ReceiveFromAll(mGame, Transmission::ReceiveCb(this, &GamePlay::ReceiveHandlerCb));
}

void GamePlay::idle(uint32_t, uint32_t) {
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr)
        return;
    const bool lockStep = VexorCore::get()->isUsingNetGameDist();
    // The count is read again on each pass, since handling packets may change the list of games;
    // an old count could then index past its end.
    for (uint32_t index = 0; index < games->getGameCount(); ++index) {
        Game* game = games->getGameByIndex(index);
        if (game == nullptr)
            continue;
        Transmission::ReceiveFromAll(game, Transmission::ReceiveCb(this, &GamePlay::ReceiveHandlerCb));
        if (lockStep) {
            Transmission::RegulateSyncedSendReceived(game);
            Transmission::updateNetGameDist(game);
        }
    }
}

// Byte 0 of the data is the packet type and the rest is payload. The sender's id comes from the
// player the data arrived from, not from the payload.
void GamePlay::ReceiveHandlerCb(Game* game, Player* fromPlayer, Player* toPlayer, char* data, int32_t length, bool) {
    // Without a type byte there is no packet.
    if (game == nullptr || fromPlayer == nullptr || data == nullptr || length < 1)
        return;
    const Player* local = game->getLocalPlayer();
    // A null receiver is let through. A named one must be the local player, so a packet with a
    // named receiver is dropped while there is no local player.
    if (toPlayer != nullptr && (local == nullptr || toPlayer->getId() != local->getId()))
        return;
    // The queued reader lays out the sender's id and a payload a link record
    // can hold itself; a longer one goes through a writer.
    const int32_t payload = length - 1;
    // A length of 1 gives an empty payload, which is still queued because the type alone is a
    // valid packet. The writer route below puts the sender's id first, then the payload.
    if (payload <= GAME_PACKET_MAX) {
        NetworkSession::get()->queuePacket(static_cast<uint8_t>(data[0]), static_cast<int32_t>(fromPlayer->getId()),
                                           data + 1, payload);
        return;
    }
    PacketWriter writer;
    writer.writeInt32(static_cast<int32_t>(fromPlayer->getId()));
    writer.writeBytes(data + 1, static_cast<unsigned long>(payload));
    PacketReader reader(writer.getData(), writer.getLength());
    NetworkSession::get()->handlePacket(static_cast<uint8_t>(data[0]), reader);
}

// Only a game event that reports the active status moves the session to state 1; other callback
// types and statuses are ignored.
void GamePlay::ConnApiCb(ConnApiRefT*, ConnApiCbInfoT* info, void*) {
    if (info != nullptr && info->eType == CONNAPI_CBTYPE_GAMEEVENT && info->eNewStatus == CONNAPI_STATUS_ACTV)
        NetworkSession::get()->setState(1);
}

// Sends nothing over the network: the packet is built and handed straight to the local session, as
// if it had been received. It holds the local player's id, 0 when there is none, and then the host
// flag.
void GamePlay::sendHostClientLogin() {
    Game* game = getGame();
    const Player* local = game != nullptr ? game->getLocalPlayer() : nullptr;
    PacketWriter writer;
    writer.writeInt32(local != nullptr ? static_cast<int32_t>(local->getId()) : 0);
    writer.writeBoolean(VexorCore::get()->isHost());
    PacketReader reader(writer.getData(), writer.getLength());
    NetworkSession::get()->handlePacket(NetworkSession::PACKET_HOST_LOGIN, reader);
}

void GamePlay::createDistributionStreams(Game* game) {
    // Every call runs over the link of the active player at index 1: the
    // first makes the distribution, each further one sets it up again.
    NetGameLinkRefT* link = Transmission::getNetGameLinkForPlayer(game->getActivePlayerByIndex(1));
    // One call per remote active player: with three active players, one of them local,
    // createNetGameDist runs twice on the same link. Callers pass a non-null game.
    for (uint16_t index = 0; index < game->getActivePlayerCount(); ++index) {
        const Player* player = game->getActivePlayerByIndex(index);
        if (player != nullptr && !player->isLocalPlayer())
            Transmission::createNetGameDist(game, link);
    }
}

void GamePlay::onPreGame(Game* game) {
    // Games set up earlier still report to this listener: only the current
    // one answers the create screen, and never a game hosted for the
    // service (a player's create may wait beside it).
    if (game == nullptr || static_cast<int32_t>(game->getId()) != mGameId)
        return;
    mGame = game;
    GameManagement* management = GameManagement::get();
    // For a hosted game, say id 12 with mHostedGameId 12, the create status keeps its value.
    if (game->getId() != management->mHostedGameId)
        management->mCreateStatus = GameManagement::STATUS_PRE_GAME;
}

void GamePlay::onGameStarted(Game* game) {
    if (game == nullptr)
        return;
    if (VexorCore::get()->isUsingNetGameDist())
        createDistributionStreams(game);
    mPacketsSent = mBytesSent = mPacketsReceived = mBytesReceived = 0;
    // The old list is freed before its pointer is overwritten. Packet totals and per-player counts
    // thus both restart with the game.
    releaseTrafficReport();
    mTrafficReport = ActivePlayers(*game);
    mTrafficReportGameId = static_cast<int32_t>(game->getId());
}

void GamePlay::onGameEnded(Game* game) {
    // Only a server from the pool goes back to it; a peer-hosted game has none.
    if (game != nullptr && game->isDedicatedServer())
        game->returnDedicatedServerToPool(Game::ChangeGameStateCb(this, &GamePlay::ChangeGameStateCb));
}

// The list flag is raised even without a current game. A host in pre-game replays its login and
// stops there; for host and client alike, streams are created only once the game is in progress,
// so a player who joins then is included.
void GamePlay::onPlayerJoinComplete(Player*) {
    mUserListUpdated = true;
    Game* game = getGame();
    if (game == nullptr)
        return;
    if (VexorCore::get()->isHost()) {
        if (game->getGameState() == Vexor::GameManager::PRE_GAME)
            sendHostClientLogin();
        if (game->getGameState() != Vexor::GameManager::IN_GAME)
            return;
    } else if (game->getGameState() != Vexor::GameManager::IN_GAME) {
        return;
    }
    if (VexorCore::get()->isUsingNetGameDist())
        createDistributionStreams(game);
}

void GamePlay::onPlayerRemoved(Game*, const Player* player, Vexor::GameManager::PlayerRemovedReason, uint16_t) {
    // Called for its side effect: it refreshes mGame, the pointer idle() reads from.
    getGame();
    mUserListUpdated = true;
    if (player != nullptr)
        NetworkSession::get()->onClientDisconnected(static_cast<int32_t>(player->getId()));
}

// On a mode conflict the game is destroyed instead of the error being reported. That request
// answers to DestroyGameCb, which only reports, so a second conflict can't start another round.
void GamePlay::onStateChangeAnswer(Vexor::VexorError error, Game* game) {
    if (error == Vexor::GAMEMANAGER_ERR_DYNAMIC_DEDICATED_SERVER_MODE_CONFLICT && game != nullptr) {
        game->destroyGame(Vexor::GameManager::SYS_GAME_ENDING, Game::ChangeGameStateCb(this, &GamePlay::DestroyGameCb));
        return;
    }
    VexorCore::reportVexorError(error);
}

void GamePlay::ChangeGameStateCb(Vexor::VexorError error, Game* game) { onStateChangeAnswer(error, game); }

// The game must also be the current one, because leaveGame() acts on the current game and would
// otherwise leave a different one.
void GamePlay::destroyDedicatedGameCb(Vexor::VexorError error, Game* game) {
    // A pooled game the pool does not take back in its state (a quick join
    // matched into a server left over from an earlier game) is left as a
    // peer's is: otherwise its player stays in the lobby for good.
    if (error == Vexor::GAMEMANAGER_ERR_INVALID_GAME_STATE_TRANSITION && game != nullptr && game == getGame()) {
        leaveGame();
        return;
    }
    onStateChangeAnswer(error, game);
}

void GamePlay::DestroyGameCb(Vexor::VexorError error, Game*) { VexorCore::reportVexorError(error); }

void GamePlay::GameMessageCb(const Vexor::Messaging::ServerMessage* message, Game* game) {
    if (message == nullptr)
        return;
    OnlineLog("GamePlay: message for game %u from %s", game != nullptr ? game->getId() : 0u,
                               message->getSourceName());
}

// Only failures are logged; a result with error code 0 passes silently.
void GamePlay::ResultNotificationCb(const Vexor::GameReporting::ResultNotification* notification) {
    if (notification != nullptr && notification->getErrorCode() != 0)
        OnlineLog("GamePlay: game report result: %s",
                                   Vexor::ErrorHelp::getErrorDescription(
                                       static_cast<Vexor::VexorError>(notification->getErrorCode())));
}

void GamePlay::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, Vexor::VexorStateProvider::VexorState,
                                  Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError) {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    typedef Vexor::Functor2<const Vexor::Messaging::ServerMessage*, Game*> MessageCb;
    // Built once so that registering and removing use the same object and method.
    const MessageCb message(this, &GamePlay::GameMessageCb);
    Vexor::Messaging::MessagingAPI* messaging = hub != nullptr ? Vexor::Messaging::MessagingAPI::getAPI(hub) : nullptr;
    switch (newState) {
    case Vexor::VexorStateProvider::AUTHENTICATE_TRANSITION:
        if (Vexor::GameReporting::GameReportingComponent* reporting = GameReporter::reportingComponent())
            reporting->clearResultNotificationHandler();
        break;
    case Vexor::VexorStateProvider::AUTHENTICATED:
        if (messaging != nullptr)
            messaging->registerCallback<Game>(message);
        if (Vexor::GameReporting::GameReportingComponent* reporting = GameReporter::reportingComponent())
            reporting->setResultNotificationHandler(
                Vexor::GameReporting::GameReportingComponent::ResultNotificationCb(this, &GamePlay::ResultNotificationCb));
        break;
    // Every state other than the two above drops the message callback, so it is registered again
    // at the next sign-in. Without a hub there is no messaging API and the step is skipped.
    default:
        if (messaging != nullptr)
            messaging->removeCallback<Game>(message);
        break;
    }
}

}  // namespace GR4
}  // namespace vdl

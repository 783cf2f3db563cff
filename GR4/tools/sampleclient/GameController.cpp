/*
 * Turns the hub's asynchronous answers into status codes, flags and one current game, mGame, which
 * the other calls act on. init comes first, since it creates the game-manager API that the rest
 * fetch through api(). createGame and joinGame only send a request; the callback that answers
 * stores the game and runs setupGame, which attaches the listener, counters, link callback and
 * idler. From then on events move the state and idle drains the links. getGames is the exception:
 * it blocks and pumps the SDK until a list exists. shutDown needs the hub still alive, because it
 * deregisters through it.
 */
#include "GameController.h"

#include "GR4/OnlineClient.h"
#include "BaseSampleApp.h"

#include "VexorSDK/messagingapi.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vdl {
namespace GR4 {

namespace {

// Gives printf a valid string in every case: a null player and a player without a name both come
// out as empty text, as a null pointer for %s would be undefined behaviour.
const char* NameOf(const Vexor::GameManager::PlayerBase* player) {
    return player != nullptr && player->getName() != nullptr ? player->getName() : "";
}

// Matched with strstr, so the tag counts anywhere in the name and case matters: "r05_a" and
// "x_r05_a" are both listed, "R05_a" is not.
const char kOwnGames[] = "r05_";
const uint32_t kMessageText = 0xFF01;

// A text from another player as one console line: control characters
// (which could steer the terminal) become '?'.
std::string Printable(const char* text) {
    std::string line = text != nullptr ? text : "";
    for (char& c : line) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, fall below 0x20 and be replaced. As unsigned it passes unchanged, while escape
        // (0x1B), newline and DEL become '?', so "\x1b[2J" prints as "?[2J".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return line;
}

// An empty list rather than null: the array holds just its terminator, so a caller can walk and
// release it like any other list.
SampleGame** NoGames() {
    SampleGame** games = new SampleGame*[1];
    games[0] = nullptr;
    return games;
}

// The listed game as a record of its name, id and players' names.
SampleGame* ListedGame(const Vexor::GameManager::GameBrowserGame& browsed) {
    // The caller owns the record, its player array and each player in it. The caller also has to
    // rule out a game without a name before calling.
    SampleGame* game = new SampleGame();
    SampleUser::SetText(game->mName, browsed.getName());
    game->mGameId = static_cast<int32_t>(browsed.getId());
    const Vexor::GameManager::GameBrowserGame::PlayerVector& players = browsed.getPlayerVector();
    // Sized for the case that no entry is null, plus the terminator. Null entries are skipped, so
    // with three entries of which one is null, four slots are allocated, records fill 0 and 1, the
    // terminator sits at 2 and mPlayerCount is 2.
    game->mPlayers = new SampleUser*[players.size() + 1];
    size_t count = 0;
    for (const Vexor::GameManager::GameBrowserPlayer* player : players) {
        if (player == nullptr)
            continue;
        SampleUser* user = new SampleUser();
        SampleUser::SetText(user->mPersonaName, player->getName());
        game->mPlayers[count++] = user;
    }
    game->mPlayers[count] = nullptr;
    game->mPlayerCount = static_cast<int32_t>(count);
    return game;
}

}  // namespace

// Looked up afresh on each call instead of being kept, so it turns null as soon as the client has
// no hub. Callers must test the result every time.
Vexor::GameManager::GameManagerAPI* GameController::api() const {
    Vexor::VexorHub* hub = BaseSampleApp::getVexorHub();
    return hub != nullptr ? hub->getGameManagerAPI() : nullptr;
}

void GameController::init(Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter, uint16_t listenPort) {
    // Stored before the hub check because setupGame, shutDown and onGameDestructing later reach a
    // game's link layer through it.
    mAdapter = adapter;
    Vexor::VexorHub* hub = BaseSampleApp::getVexorHub();
    if (hub == nullptr)
        return;
    OnlineClient::CreateGameManagerAPI(hub, adapter, listenPort);
    if (Vexor::GameManager::GameManagerAPI* games = api())
        games->addListener(this);
    // The harness starts no messaging API of its own: the controller, the
    // one that listens to game messages, makes it.
    if (Vexor::Messaging::MessagingAPI::getAPI(hub) == nullptr)
        Vexor::Messaging::MessagingAPI::createAPI(hub);
    if (Vexor::Messaging::MessagingAPI* messaging = Vexor::Messaging::MessagingAPI::getAPI(hub)) {
        messaging->registerCallback<Game>(MessageCb(this, &GameController::GameMessageCb));
        // Remembers that the callback went in, so that shutDown removes it only after a
        // registration that took place.
        mMessagesRegistered = true;
    }
}

// Runs through all games the API still holds, not just mGame, because each may carry this object
// as listener and ConnApiCb as link callback. Leaving one attached would let the SDK call into a
// controller that is gone. The hub must still exist here; without it only the local state is
// cleared.
void GameController::shutDown() {
    Vexor::VexorHub* hub = BaseSampleApp::getVexorHub();
    if (mMessagesRegistered && hub != nullptr) {
        if (Vexor::Messaging::MessagingAPI* messaging = Vexor::Messaging::MessagingAPI::getAPI(hub))
            messaging->removeCallback<Game>(MessageCb(this, &GameController::GameMessageCb));
    }
    mMessagesRegistered = false;
    if (Vexor::GameManager::GameManagerAPI* games = api()) {
        games->removeListener(this);
        for (uint32_t index = 0; index < games->getGameCount(); ++index) {
            Game* game = games->getGameByIndex(index);
            if (game == nullptr)
                continue;
            game->removeListener(this);
            if (mAdapter != nullptr) {
                if (ConnApiRefT* connApi = mAdapter->getConnApiRefT(game))
                    ConnApiRemoveCallback(connApi, &GameController::ConnApiCb, game);
            }
            OnlineClient::ReleaseCounters(game);
        }
    }
    mPlayerTexts.clear();
    // setupGame adds the idler once, for the first game, so one removal is enough however many
    // games were set up.
    if (mSetupCount > 0 && hub != nullptr)
        hub->removeIdler(this);
    mSetupCount = 0;
    mGame = nullptr;
    ReleaseSampleGames(mGameList);
    mGameList = nullptr;
}

SampleUser** GameController::getPlayers() const {
    return mGame != nullptr ? OnlineClient::ActivePlayers(*mGame) : nullptr;
}

// The key pairs game and player id, so one player in two games has two separate texts. A second
// call for the same pair empties the held string in place.
void GameController::setupPlayer(const Player* player) {
    const Game* game = player != nullptr ? player->getGame() : nullptr;
    if (game != nullptr)
        mPlayerTexts[{game->getId(), player->getId()}] = std::string();
}

// The pointer refers into the map. Adding or erasing other players leaves it valid, but it dangles
// once this player's entry is erased by onPlayerRemoved, releaseGame or shutDown.
const std::string* GameController::playerText(uint32_t gameId, uint32_t playerId) const {
    auto found = mPlayerTexts.find({gameId, playerId});
    return found != mPlayerTexts.end() ? &found->second : nullptr;
}

// The game must be non-null and still alive, as its id is read here to find the texts that belong
// to it.
void GameController::releaseGame(const Game* game) {
    OnlineClient::ReleaseCounters(game);
    const uint32_t gameId = game->getId();
    for (auto text = mPlayerTexts.begin(); text != mPlayerTexts.end();) {
        // erase returns the next entry, which is why only the other branch advances; incrementing
        // an erased iterator would be undefined behaviour.
        if (text->first.first == gameId)
            text = mPlayerTexts.erase(text);
        else
            ++text;
    }
}

// Messages without the text attribute are ignored silently. Sender name and text both go through
// Printable, as both come from outside this client.
void GameController::GameMessageCb(const Vexor::Messaging::ServerMessage* message, Game*) {
    if (message == nullptr)
        return;
    const auto& attributes = message->getPayload().getAttrMap();
    auto text = attributes.find(kMessageText);
    if (text == attributes.end())
        return;
    std::printf("%s> %s\n", Printable(message->getSourceName()).c_str(), Printable(text->second.c_str()).c_str());
}

// Null means there was no API or the hub vanished during the wait; a failed request gives an empty
// array instead. The result stays owned by mGameList, so a caller copies whatever has to outlast
// the next update.
SampleGame** GameController::getGames() {
    // Cleared before the request goes out, so that an answer to it can't be wiped and an earlier
    // list can't end the wait.
    mListReady = false;
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr)
        return nullptr;
    Vexor::GameManager::GameBrowserList::GameBrowserListParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.mListType = Vexor::GameManager::GameBrowserList::LIST_TYPE_SUBSCRIPTION;
    params.mListCapacity = 0xFFFFFFFFu;
    params.mListConfigName.set("default");
    params.mListCriteria.setGameProtocolVersion(1);
    games->createGameBrowserList(
        params, Vexor::GameManager::GameManagerAPI::CreateGameBrowserListCb(this, &GameController::CreateGameBrowserListCb));
    mListRebuilding = false;
    // The answer comes from a later idle: the wait pumps the SDK itself.
    while (!mListReady) {
        std::printf("waiting for game list to update\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Update delivers other callbacks as well, so mGame and the status fields may differ after
        // the wait. It can also end with the hub gone, and then no answer would ever come, hence
        // the check that follows.
        BaseSampleApp::Update();
        if (BaseSampleApp::getVexorHub() == nullptr)
            return nullptr;
    }
    mListUpdated = false;
    return mGameList;
}

// Success needs no action, since the games themselves arrive through onGameBrowserListUpdated. On
// failure no such update follows, so an empty list is put in place and mListReady set; otherwise
// the loop in getGames would keep waiting.
void GameController::CreateGameBrowserListCb(Vexor::VexorError error, Vexor::JobId,
                                             Vexor::GameManager::GameBrowserList*, const char* errorText) {
    if (error == Vexor::ERR_OK)
        return;
    std::printf("error details: %s\n", errorText != nullptr ? errorText : "");
    ReleaseSampleGames(mGameList);
    mGameList = NoGames();
    mListReady = true;
    BaseSampleApp::LogError(error);
}

// Frees from the inside out: player records, then the player arrays, then the games, then the
// list, because each level is reached through the next one. The five steps sleep 500 ms each, so a
// call blocks for about 2.5 seconds.
void GameController::deleteSampleGameList(SampleGame** list) {
    if (list == nullptr)
        return;
    auto step = [](int number) {
        std::printf("debug: %d\n", number);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    step(1);
    for (SampleGame** game = list; *game != nullptr; ++game) {
        if ((*game)->mPlayers != nullptr) {
            for (SampleUser** player = (*game)->mPlayers; *player != nullptr; ++player) {
                // Clearing the current slot doesn't end the loop: the pointer moves on first and
                // the test then looks at the next slot.
                delete *player;
                *player = nullptr;
            }
        }
    }
    step(2);
    for (SampleGame** game = list; *game != nullptr; ++game) {
        delete[] (*game)->mPlayers;
        (*game)->mPlayers = nullptr;
    }
    step(3);
    for (SampleGame** game = list; *game != nullptr; ++game) {
        delete *game;
        *game = nullptr;
    }
    step(4);
    delete[] list;
    // Forgets the list if it was the controller's own, so that the next update or shutDown doesn't
    // release it a second time.
    if (list == mGameList)
        mGameList = nullptr;
    step(5);
}

void GameController::createGame(const char* name, uint16_t capacity) {
    // Set before the request so that a later answer isn't overwritten. From 2 (sent) the status
    // goes to 3 in CreateGameCb, 4 in InitGameCompleteCb and 5 in onPreGame, or to 1 on failure.
    mCreateStatus = STATUS_SENT;
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr) {
        mCreateStatus = STATUS_FAILED;
        return;
    }
    Game::CreateGameParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.mGameName.set(name != nullptr ? name : "");
    params.mGameProtocolVersion = 1;
    params.mGameSettings.setBits(SETTINGS);
    params.mNetworkTopology = 0;  // peer-hosted, client-server
    params.mVoipNetwork = 0;
    params.mMaxPlayerCapacity = capacity;
    // The whole capacity goes to public slots: a capacity of 8 gives a maximum of 8 players and 8
    // public slots, and no other slot type is set here.
    params.mPlayerCapacity[Vexor::GameManager::SLOT_PUBLIC] = capacity;
    games->createGame(params, Vexor::GameManager::GameManagerAPI::CreateGameCb(this, &GameController::CreateGameCb));
    mUserListUpdated = false;
    mIsCreator = true;
}

void GameController::CreateGameCb(Vexor::VexorError error, Vexor::JobId, Game* game) {
    if (error != Vexor::ERR_OK || game == nullptr) {
        mCreateStatus = STATUS_FAILED;
        // A null game can come with ERR_OK; ERR_SYSTEM is logged then, so that the failure isn't
        // reported with the code for success.
        BaseSampleApp::LogError(error != Vexor::ERR_OK ? error : Vexor::ERR_SYSTEM);
        return;
    }
    game->addListener(this);
    game->initGameComplete(Game::ChangeGameStateCb(&GameController::InitGameCompleteCb));
    mGame = game;
    mCreateStatus = STATUS_DONE;
    std::printf("game id = %u\n", game->getId());
    setupGame(game);
}

// Static, so it carries no object and finds the controller through BaseSampleApp. An answer that
// arrives when there is no controller any more is dropped.
void GameController::InitGameCompleteCb(Vexor::VexorError error, Game* game) {
    GameController* controller = BaseSampleApp::gameController;
    if (controller == nullptr)
        return;
    if (error != Vexor::ERR_OK) {
        controller->mCreateStatus = STATUS_FAILED;
        BaseSampleApp::LogError(error);
        return;
    }
    controller->mGame = game;
    controller->mCreateStatus = STATUS_INIT_DONE;
}

void GameController::joinGame(uint32_t gameId) {
    mJoinStatus = STATUS_SENT;
    mIsCreator = false;
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr) {
        mJoinStatus = STATUS_FAILED;
        return;
    }
    games->joinGameById(gameId, Vexor::GameManager::JOIN_BY_BROWSING,
                        Vexor::GameManager::GameManagerAPI::JoinGameCb(this, &GameController::joinGameCb));
}

// Mirrors CreateGameCb for a joined game, without the initGameComplete step, which here belongs to
// the creating side alone.
void GameController::joinGameCb(Vexor::VexorError error, Vexor::JobId, Game* game, const char* errorText) {
    if (error != Vexor::ERR_OK || game == nullptr) {
        mJoinStatus = STATUS_FAILED;
        BaseSampleApp::LogError(error != Vexor::ERR_OK ? error : Vexor::ERR_SYSTEM);
        if (errorText != nullptr && *errorText != 0)
            std::printf("%s\n", errorText);
        return;
    }
    mGame = game;
    mJoinStatus = STATUS_DONE;
    printPlayers(game);
    setupGame(game);
}

void GameController::printPlayers(Game* game) const {
    for (uint16_t index = 0; index < game->getPlayerCount(); ++index)
        std::printf("player %u: %s\n", unsigned(index), NameOf(game->getPlayerByIndex(index)));
}

// Shared by created and joined games. What it attaches is taken off again in onGameDestructing or
// shutDown, so anything added here needs its counterpart in both.
void GameController::setupGame(Game* game) {
    game->addListener(this);
    OnlineClient::AttachCounters(game);
    for (uint16_t index = 0; index < game->getPlayerCount(); ++index)
        setupPlayer(game->getPlayerByIndex(index));
    const Player* local = game->getLocalPlayer();
    // With topology 1 the link callback is always wanted; otherwise only when the local player is
    // active. A topology 0 game whose local player is missing or not yet active gets none. The
    // game pointer is passed as callback data, and the removals pass the same function and
    // pointer.
    if (mAdapter != nullptr && (game->getNetworkTopology() == 1 || (local != nullptr && local->isActive()))) {
        if (ConnApiRefT* connApi = mAdapter->getConnApiRefT(game))
            ConnApiAddCallback(connApi, &GameController::ConnApiCb, game);
    }
    // The count covers all games set up since the last shutDown and doesn't drop when one ends, so
    // a second game finds it at 1 and the idler isn't added twice.
    if (mSetupCount == 0) {
        if (Vexor::VexorHub* hub = BaseSampleApp::getVexorHub())
            hub->addIdler(this);
    }
    ++mSetupCount;
}

void GameController::startGame() {
    if (mGame != nullptr)
        mGame->startGame(Game::ChangeGameStateCb(this, &GameController::changeGameStateCb));
}

// Only sends the request. mGame stays set until onPlayerRemoved looks it up again or
// onGameDestructing clears it.
void GameController::leaveGame() {
    if (mGame != nullptr)
        mGame->leaveGame(Game::ChangeGameStateCb(this, &GameController::LeaveGameCb));
}

void GameController::changeGameStateCb(Vexor::VexorError error, Game*) {
    if (error != Vexor::ERR_OK)
        BaseSampleApp::LogError(error);
}

void GameController::LeaveGameCb(Vexor::VexorError error, Game*) {
    std::printf("GameController::LeaveGameCb\n");
    if (error != Vexor::ERR_OK)
        BaseSampleApp::LogError(error);
}

// Reads the links of every game in the IN_GAME state, not just mGame; games in other states are
// left alone.
void GameController::idle(uint32_t, uint32_t) {
    Vexor::GameManager::GameManagerAPI* games = api();
    if (games == nullptr)
        return;
    for (uint32_t index = 0; index < games->getGameCount(); ++index) {
        Game* game = games->getGameByIndex(index);
        if (game != nullptr && game->getGameState() == Vexor::GameManager::IN_GAME)
            OnlineClient::ReceiveFromAll(game, OnlineClient::ReceiveCb(this, &GameController::ReceiveHandlerCb));
    }
}

void GameController::ReceiveHandlerCb(Game*, Player*, Player*, char*, int32_t, bool) {
    // The sample plays no match: what arrives is read off the links and dropped.
}

// Reports only game links that have just become active; other event types and states pass without
// output.
void GameController::ConnApiCb(ConnApiRefT*, ConnApiCbInfoT* info, void*) {
    if (info != nullptr && info->eType == CONNAPI_CBTYPE_GAMEEVENT && info->eNewStatus == CONNAPI_STATUS_ACTV)
        std::printf("conn status = %d\n", int(info->eNewStatus));
}

void GameController::onPreGame(Game* game) {
    std::printf("GameController::onPreGame %s\n",
                game != nullptr && game->getName() != nullptr ? game->getName() : "Game name is null");
    // The listener sits on joined games too, so mGame and mCreateStatus also change here for a
    // game this client didn't create.
    mGame = game;
    mCreateStatus = STATUS_PRE_GAME;
}

// The last point at which the game pointer may be used: the link callback and the per-game data go
// now, and mGame is cleared if it named this game. Another current game stays untouched.
void GameController::onGameDestructing(Vexor::GameManager::GameManagerAPI*, Game* game) {
    std::printf("GameController::onGameDestructing\n");
    if (game != nullptr && mAdapter != nullptr) {
        if (ConnApiRefT* connApi = mAdapter->getConnApiRefT(game))
            ConnApiRemoveCallback(connApi, &GameController::ConnApiCb, game);
    }
    if (game != nullptr)
        releaseGame(game);
    if (game == mGame)
        mGame = nullptr;
    mGameDestroyed = true;
}

void GameController::onPlayerJoinComplete(Player*) {
    std::printf("GameController::onPlayerJoinComplete\n");
    mUserListUpdated = true;
}

void GameController::onPlayerRemoved(Game* game, const Player* player, Vexor::GameManager::PlayerRemovedReason,
                                     uint16_t) {
    std::printf("GameController::onPlayerRemoved\n");
    mUserListUpdated = true;
    // The player's text goes with it.
    if (game != nullptr && player != nullptr)
        mPlayerTexts.erase({game->getId(), player->getId()});
    Vexor::GameManager::GameManagerAPI* games = api();
    // Looks the current game up again by id, so mGame ends up as whatever the API now holds under
    // that id instead of a pointer kept from before the removal.
    if (game != nullptr && games != nullptr && game == mGame)
        mGame = games->getGameById(game->getId());
}

void GameController::onMatchmakingSessionFinished(Vexor::GameManager::MatchmakingResult,
                                                  Vexor::GameManager::MatchmakingSession*, Game*) {
    std::printf("GameController::onMatchmakingSessionFinished\n");
}
void GameController::onMatchmakingAsyncStatus(Vexor::GameManager::MatchmakingSession*,
                                              const MatchmakingAsyncStatusList*) {
    std::printf("GameController::onMatchmakingAsyncStatus\n");
}
void GameController::onGameBrowserListUpdated(Vexor::GameManager::GameBrowserList* list, const GameBrowserGameVector*,
                                              const GameBrowserGameVector*) {
    std::printf("GameController::onGameBrowserListUpdated\n");
    // The flag keeps a nested update from rebuilding the list while this one is still at work on
    // it.
    if (list == nullptr || mListRebuilding)
        return;
    mListRebuilding = true;
    const Vexor::vector<Vexor::GameManager::GameBrowserGame*>& view = list->getDefaultGameView();
    // Rebuilt from the full view instead of applying the removed and updated games. The view's
    // size is the upper bound: with five games of which two match, six slots are allocated,
    // records fill 0 and 1 and the terminator sits at 2.
    SampleGame** games = new SampleGame*[view.size() + 1];
    size_t count = 0;
    for (const Vexor::GameManager::GameBrowserGame* browsed : view) {
        if (browsed != nullptr && browsed->getName() != nullptr && std::strstr(browsed->getName(), kOwnGames))
            games[count++] = ListedGame(*browsed);
    }
    games[count] = nullptr;
    // The old list goes only after the new one is complete, and mListReady is set last of the two,
    // since getGames returns mGameList as soon as it sees that flag.
    ReleaseSampleGames(mGameList);
    mGameList = games;
    mListReady = true;
    mListUpdated = true;
    mListRebuilding = false;
    std::printf("gameList update complete\n");
}
// The handlers from here on only print their name; they change no state, so none of them affects
// mGame, the status codes or the players' texts.
void GameController::onUserGroupJoinGame(Game*) { std::printf("GameController::onUserGroupJoinGame\n"); }
void GameController::onGameStarted(Game*) { std::printf("GameController::onGameStarted\n"); }
void GameController::onGameEnded(Game*) { std::printf("GameController::onGameEnded\n"); }
void GameController::onGameReset(Game*) { std::printf("GameController::onGameReset\n"); }
void GameController::onReturnDServerToPool(Game*) { std::printf("GameController::onReturnDServerToPool\n"); }
void GameController::onGameAttributeUpdated(Game*, const Vexor::GameManager::GameBase::AttributeMap*) {
    std::printf("GameController::onGameAttributeUpdated\n");
}
void GameController::onGameSettingUpdated(Game*) { std::printf("GameController::onGameSettingUpdated\n"); }
void GameController::onPlayerCapacityUpdated(Game*) { std::printf("GameController::onPlayerCapacityUpdated\n"); }
void GameController::onGameTeamIdUpdated(Game*, uint16_t, uint16_t) {
    std::printf("GameController::onGameTeamIdUpdated\n");
}
void GameController::onPlayerJoining(Player*) { std::printf("GameController::onPlayerJoining\n"); }
void GameController::onPlayerJoiningQueue(Player*) { std::printf("GameController::onPlayerJoiningQueue\n"); }
void GameController::onQueueChanged(Game*) { std::printf("GameController::onQueueChanged\n"); }
void GameController::onPlayerJoinedFromQueue(Player*) { std::printf("GameController::onPlayerJoinedFromQueue\n"); }
void GameController::onAdminListChanged(Game*, const Player*, Vexor::GameManager::UpdateAdminListOperation, uint32_t) {
    std::printf("GameController::onAdminListChanged\n");
}
void GameController::onPlayerAttributeUpdated(Player*) { std::printf("GameController::onPlayerAttributeUpdated\n"); }
void GameController::onPlayerTeamUpdated(Player*, uint16_t, uint16_t) {
    std::printf("GameController::onPlayerTeamUpdated\n");
}
void GameController::onPlayerCustomDataUpdated(Player*) {
    std::printf("GameController::onPlayerCustomDataUpdated\n");
}
void GameController::onHostMigrationStarted(Game*) { std::printf("GameController::onHostMigrationStarted\n"); }
void GameController::onHostMigrationEnded(Game*) { std::printf("GameController::onHostMigrationEnded\n"); }
void GameController::onNetworkCreated(Game*) { std::printf("GameController::onNetworkCreated\n"); }

}  // namespace GR4
}  // namespace vdl

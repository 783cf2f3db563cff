/*
 * Gives the game a set of static calls over the online client's singletons and controls the life
 * of the connection. Many calls only forward, and their progress is followed by polling status
 * getters and flags. init opens the connection, tick drives it and disconnect closes it. The
 * session must not be destroyed while its update is running, so a disconnect made during a tick is
 * only noted; the outermost tick carries it out after the update, followed by any start asked for
 * in the meantime.
 */
#include "online/community/VexorController.h"

#include "multiplayer/Invitations.h"
#include "online/client/AssociationLists.h"
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/NetworkSession.h"
#include "online/client/OnlineLog.h"
#include "online/client/StatsAndLeaderboards.h"
#include "online/client/VexorCore.h"

#include "VexorSDK/gamemanager/game.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <string>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vdl {
namespace GR4 {

bool VexorController::initialized = false;
bool VexorController::running = false;
// Counts nested tick calls, so that held work waits for the outermost one.
int32_t VexorController::tickDepth = 0;
bool VexorController::disconnectHeld = false;
bool VexorController::networkEndHeld = false;
bool VexorController::initHeld = false;
char VexorController::heldCountry[16] = "";
char VexorController::heldLanguage[16] = "";
bool VexorController::exiting = false;
bool VexorController::p2pNotFailover = false;
int32_t VexorController::disconnectedGameId = -1;
// This and the next two are references to variables kept elsewhere: a write through either name is
// seen through the other.
int32_t& VexorController::joinGameIdOnStartup = gPendingInvitationGameId;
char**& VexorController::serviceMessages = VexorCore::sServiceMessages;
bool& VexorController::clientNeedsToUpgrade = VexorCore::sClientNeedsToUpgrade;
time_t VexorController::lTime = std::time(nullptr);

// The game owns its name, its users and the array that holds them. The array ends at a null
// pointer and may itself be null.
SampleGame::~SampleGame() {
    delete[] mName;
    if (mPlayers != nullptr)
        for (SampleUser** player = mPlayers; *player != nullptr; ++player)
            delete *player;
    delete[] mPlayers;
}

// Takes over a null-terminated list allocated with new[]: the games are deleted first, then the
// array. The caller's pointer must not be used afterwards.
void ReleaseSampleGames(SampleGame** games) {
    if (games == nullptr)
        return;
    for (SampleGame** game = games; *game != nullptr; ++game)
        delete *game;
    delete[] games;
}

// A call while already initialized opens no second connection and only sets running again; a
// disconnect has to come between to get a fresh one.
void VexorController::init(const char* country, const char* language) {
    if (disconnectHeld) {
        // The end held inside the tick comes first; this start follows it.
        std::snprintf(heldCountry, sizeof heldCountry, "%s", country != nullptr ? country : "");
        // Both texts are copied because the caller's strings need not live until the tick ends. Up
        // to 15 characters fit, longer texts are cut, and null becomes an empty string.
        std::snprintf(heldLanguage, sizeof heldLanguage, "%s", language != nullptr ? language : "");
        initHeld = true;
        logOutput("init held until the tick returns");
        return;
    }
    if (!initialized) {
        initialized = true;
        // The service messages are those of the last connection: a new one
        // starts without the previous connection's, which would otherwise be
        // shown again when it brings none (a refused connection).
        setServiceMessages(nullptr);
        NetworkSession::get()->connect("dummyUser", country, language);
    }
    logOutput("initialized!");
    running = true;
}

void VexorController::tick() {
    ++tickDepth;
    NetworkSession::get()->update();
    if (--tickDepth > 0 || !disconnectHeld)
        return;
    // Cleared before the rest, because init would otherwise see the end as still pending and hold
    // the start again. The network is shut down before the held start, since doing it afterwards
    // would cut off the new connection.
    disconnectHeld = false;
    shutDown();
    if (networkEndHeld) {
        networkEndHeld = false;
        NetConnShutdown(0);
    }
    if (initHeld) {
        initHeld = false;
        init(heldCountry, heldLanguage);
    }
}

// With keepGame the current game's id, or -1 without a game, is recorded in disconnectedGameId;
// without it the earlier value stays.
void VexorController::disconnect(bool keepGame, bool endNetwork) {
    if (keepGame) {
        Vexor::GameManager::Game* game = GamePlay::get()->getGame();
        disconnectedGameId = game != nullptr ? static_cast<int32_t>(game->getId()) : -1;
        // getGameName does more than supply the log text: it stores a copy of the name in GamePlay
        // and returns that copy when there is no current game.
        logOutput("Game Name: %s\n", getGameName() != nullptr ? getGameName() : "");
    }
    running = false;
    initialized = false;
    // A later disconnect drops the start an earlier one held back.
    initHeld = false;
    if (isTicking()) {
        disconnectHeld = true;
        // Once a held disconnect has asked for the network's end, a later one in the same tick
        // that does not ask for it cannot take that back.
        networkEndHeld = networkEndHeld || endNetwork;
        logOutput("disconnect held until the tick returns");
        return;
    }
    shutDown();
    if (endNetwork)
        NetConnShutdown(0);
}

// Must run with no session update on the stack: disconnect calls it directly outside a tick, and
// tick calls it after its update. VexorCore is shut down while the NetworkSession still exists.
void VexorController::shutDown() {
    GamePlay::get()->mSetupCount = 0;
    VexorCore::get()->runShutdown();
    NetworkSession::destroy();
}

int32_t VexorController::getErrorCode() { return static_cast<int32_t>(VexorCore::get()->mLastError); }

void VexorController::setServiceMessages(char** messages) { VexorCore::setServiceMessages(messages); }

void VexorController::logOutput(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    OnlineLogV(format, arguments);
    va_end(arguments);
}

void VexorController::login(const char* email, const char* password) {
    LoginAndAccountCreation::get()->startLoginProcess(email, password);
}
void VexorController::reconnect() { LoginAndAccountCreation::get()->startSilentLogin(); }
void VexorController::createAccount(const char* email, const char* password, const char* country,
                                    const char* language, int day, int month, int year) {
    LoginAndAccountCreation::get()->startCreateAccountProcess(email, password, country, language, day, month, year);
}
void VexorController::createPersona(const char* name) { LoginAndAccountCreation::get()->createPersona(name); }
void VexorController::forgotPassword(const char* email) { LoginAndAccountCreation::get()->forgotPassword(email); }
void VexorController::logout() { LoginAndAccountCreation::get()->logout(); }
int32_t VexorController::getLoginStatus() { return LoginAndAccountCreation::get()->mLoginStatus; }
int32_t VexorController::getRegisterStatus() { return LoginAndAccountCreation::get()->mRegisterStatus; }
bool VexorController::isDoingRegisterNotLogin() { return LoginAndAccountCreation::get()->mCreatingAccount; }
SampleUser* VexorController::getLoggedInUser() { return LoginAndAccountCreation::get()->mUser; }

void VexorController::addFriend(int32_t userId) { AssociationLists::get()->addFriend(userId); }

void VexorController::removeFriend(int32_t userId) { AssociationLists::get()->removeFriend(userId); }

SampleUser** VexorController::getFriends() { return AssociationLists::get()->GetListForCurrentUser(); }

int32_t VexorController::getFriendUpdateStatus() { return AssociationLists::get()->updateStatus(); }

int32_t VexorController::getFriendUpdateError() { return int32_t(AssociationLists::get()->updateError()); }

void VexorController::clearFriendUpdates() { AssociationLists::get()->clearUpdates(); }

void VexorController::goGetUser(const char* persona) { UserManagement::get()->getUserByPersona(persona); }

// Reading takes the event: after a true the next call gives false until another retrieval sets the
// flag. didServerUpdateLeaderboard and didServerUpdateGameList work the same way.
bool VexorController::didServerRetrieveUser() {
    bool retrieved = UserManagement::get()->mUserRetrieved;
    UserManagement::get()->mUserRetrieved = false;
    return retrieved;
}

SampleUser* VexorController::getRetrievedUser() { return UserManagement::get()->mRetrievedUser; }

bool VexorController::didServerUpdateLeaderboard() {
    bool updated = StatsAndLeaderboards::get()->mLeaderboardUpdated;
    StatsAndLeaderboards::get()->mLeaderboardUpdated = false;
    return updated;
}

// The list must end in a null pointer. A null list sends no report, while a list without players
// is still passed on.
void VexorController::submitGameReport(SampleUser** players) {
    if (players == nullptr)
        return;
    for (SampleUser** player = players; *player != nullptr; ++player)
        logOutput("pings: %d", (*player)->mPacketCount);
    GameReporter::get()->sendGameReport(players);
}

namespace {

std::string GameNameWithPrefix(const char* prefix, const char* name) {
    return std::string(prefix) + (name != nullptr ? name : "");
}

}  // namespace

// p2pNotFailover chooses a peer-hosted game over one on a dedicated server. The destroyed flag is
// cleared first, as in the other create and join calls, so that the loss of an earlier game is not
// taken for the loss of this one. A name Duel is sent as r05_Duel.
void VexorController::createGame(const char* name, int32_t capacity) {
    const std::string gameName = GameNameWithPrefix("r05_", name);
    GamePlay::get()->mGameDestroyed = false;
    if (p2pNotFailover)
        GameManagement::get()->createGame(gameName.c_str(), capacity);
    else
        GameManagement::get()->actionCreateDedicatedServerGame(gameName.c_str(), capacity);
}

void VexorController::createPrivateGame(int32_t capacity) {
    // With nobody signed in the game is named just private_; a persona Ann gives private_Ann.
    const SampleUser* user = getLoggedInUser();
    const std::string gameName = GameNameWithPrefix("private_", user != nullptr ? user->mPersonaName : nullptr);
    GamePlay::get()->mGameDestroyed = false;
    if (p2pNotFailover)
        GameManagement::get()->createPrivateGame(gameName.c_str(), capacity);
    else
        GameManagement::get()->createPrivateDedicatedGame(gameName.c_str(), capacity);
}

void VexorController::startMatchmaking(const char* name, int32_t capacity) {
    const std::string gameName = GameNameWithPrefix("r05_", name);
    GamePlay::get()->mGameDestroyed = false;
    GameManagement::get()->matchMake(p2pNotFailover, gameName.c_str(), capacity);
}

void VexorController::joinGame(int32_t gameId) {
    GamePlay::get()->mGameDestroyed = false;
    GameManagement::get()->joinGame(gameId);
}

void VexorController::joinInvitedGame(int32_t gameId) {
    GamePlay::get()->mGameDestroyed = false;
    GameManagement::get()->joinInvitedGame(gameId);
}

void VexorController::leaveGame() {
    // Only a game on a pooled server goes back to the pool; a peer-hosted
    // game's creator leaves it as the others do.
    const Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    // Without a current game this is true, so the creator's destroy call still goes out. A creator
    // in a peer-hosted game gets false and leaves normally, even with p2pNotFailover off.
    const bool pooled = game == nullptr || game->isDedicatedServer();
    if (GameManagement::get()->mIsCreator && !p2pNotFailover && pooled)
        GamePlay::get()->destroyDedicatedGame();
    else
        GamePlay::get()->leaveGame();
}

int32_t VexorController::getGameCreationStatus() { return GameManagement::get()->mCreateStatus; }

int32_t VexorController::getGameJoinStatus() {
    const int32_t status = GameManagement::get()->mJoinStatus;
    // Reading the status has a side effect: once the join is done, the pending invitation's id is
    // reset through the reference, so the same invitation does not remain pending.
    if (status == GameManagement::STATUS_DONE)
        joinGameIdOnStartup = -1;
    return status;
}

SampleGame** VexorController::getAvailableGames() { return GameManagement::get()->getGames(); }

SampleGame** VexorController::getStoredAvailableGames() { return GameManagement::get()->mGames; }

bool VexorController::didServerUpdateGameList() {
    const bool updated = GameManagement::get()->mListUpdated;
    GameManagement::get()->mListUpdated = false;
    return updated;
}

// Hands out a list error's code once and 0 when none is waiting. The flag decides that; the stored
// code itself is not reset.
int32_t VexorController::takeGameListError() {
    GameManagement* management = GameManagement::get();
    if (!management->mListError)
        return 0;
    management->mListError = false;
    return static_cast<int32_t>(management->mListErrorCode);
}

// Without a current game the answer is true on each call and the flag is left as it is. With one,
// the flag is returned and cleared.
bool VexorController::didGameGetDestroyed() {
    GamePlay* play = GamePlay::get();
    if (play->getGame() == nullptr)
        return true;
    const bool destroyed = play->mGameDestroyed;
    play->mGameDestroyed = false;
    return destroyed;
}

const char* VexorController::getGameName() {
    GamePlay* play = GamePlay::get();
    Vexor::GameManager::Game* game = play->getGame();
    if (game == nullptr)
        return play->mGameName;
    const char* name = game->getName();
    const size_t length = std::strlen(name);
    // GamePlay owns the copy and frees the previous one here, so a pointer from an earlier call is
    // dead after this and callers must not keep it across calls.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] play->mGameName;
    play->mGameName = copy;
    logOutput("Game Name: %s\n", copy);
    return copy;
}

SampleUser** VexorController::getTrafficReport() { return GamePlay::get()->getTrafficReport(); }

}  // namespace GR4
}  // namespace vdl

// The online layer's facade: static operations through which the community
// screens start, pump and stop the online layer and poll its results, and
// the layer's log. The login, game, friends, leaderboard and report
// operations join as their controllers land.
#pragma once

#include <cstdint>
#include <ctime>

#include "GR4/OnlineClient.h"
#include "online/client/OnlineLog.h"

namespace Vexor {
namespace GameManager {
class Game;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

class VexorController {
public:
    enum : int32_t { LOG_CAPACITY = kOnlineLogLineBytes };

    static void init(const char* country, const char* language);
    // Pumps the online layer once: the SDK's idle, whose callbacks run
    // inside this call, then the packets queued for the game.
    static void tick();
    // Ends the online layer: the hub, its adapter and the packet session,
    // with `endNetwork` the network library too (NetConnShutdown). Asked for
    // inside tick (from an SDK callback) it is held until the outermost tick
    // returns, so that nothing the SDK is still running on is freed under
    // it; isRunning() and `initialized` are false at once, and an init()
    // asked for meanwhile runs after the held end.
    static void disconnect(bool keepGame, bool endNetwork = false);
    // Whether a tick is under way: SDK callbacks run then, and what they
    // start (a GUI state change) waits for the tick to return.
    static bool isTicking() { return tickDepth > 0; }
    static bool isRunning() { return running; }
    static int32_t getErrorCode();
    // Takes the array (null-terminated, texts and array from new[]) and
    // releases the one it replaces.
    static void setServiceMessages(char** messages);
    static char** getServiceMessages() { return serviceMessages; }
    // The online layer's log (OnlineLog, online/client/OnlineLog.h).
    static void logOutput(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    // Login and account (the login controller).
    static void login(const char* email, const char* password);
    static void reconnect();
    static void createAccount(const char* email, const char* password, const char* country, const char* language,
                              int day, int month, int year);
    static void createPersona(const char* name);
    static void forgotPassword(const char* email);
    static void logout();
    static int32_t getLoginStatus();
    static int32_t getRegisterStatus();
    static bool isDoingRegisterNotLogin();
    static SampleUser* getLoggedInUser();

    // Friends, user look-ups and the leaderboard. Each did... reads and
    // clears its flag: true once per change.
    static void addFriend(int32_t userId);
    static void removeFriend(int32_t userId);
    static SampleUser** getFriends();
    // The friend additions and removals sent since clearFriendUpdates: 0
    // none, 2 waiting for a reply, 1 one failed (getFriendUpdateError), 3 all
    // accepted.
    static int32_t getFriendUpdateStatus();
    static int32_t getFriendUpdateError();
    static void clearFriendUpdates();
    static void goGetUser(const char* persona);
    static bool didServerRetrieveUser();
    static SampleUser* getRetrievedUser();
    static bool didServerUpdateLeaderboard();

    // Online games (the game manager and the game-play keeper). Statuses: 0
    // nothing pending, 1 failed, 2 sent, 3 done; the create status 5 once the
    // game reached pre-game.
    static void createGame(const char* name, int32_t capacity);
    // Named "private_" and the signed-in persona name (nothing after the
    // prefix without one); never the e-mail, which others would see.
    static void createPrivateGame(int32_t capacity);
    static void startMatchmaking(const char* name, int32_t capacity);
    static void joinGame(int32_t gameId);
    static void joinInvitedGame(int32_t gameId);
    static void leaveGame();
    static int32_t getGameCreationStatus();
    // A 3 also clears the pending invitation's game id.
    static int32_t getGameJoinStatus();
    // The game list: getAvailableGames asks the server for a subscription
    // and returns the empty list it replaced the stored one with; each update
    // the server sends replaces the stored list (owned by the game manager,
    // valid until the next update or request) and raises the flag that
    // didServerUpdateGameList reads and clears.
    static SampleGame** getAvailableGames();
    static SampleGame** getStoredAvailableGames();
    static bool didServerUpdateGameList();
    // The error of a refused game-list request since the last call (read and
    // cleared); 0 when none was refused.
    static int32_t takeGameListError();
    static bool didGameGetDestroyed();
    // The keeper's copy of the current game's name (owned there); null without a game.
    static const char* getGameName();

    static SampleUser** getTrafficReport();

    // The game report of the match that ended (null-terminated players;
    // nothing for a null array).
    static void submitGameReport(SampleUser** players);

    static bool initialized;
    static bool running;
    static int32_t tickDepth;
    static bool exiting;
    static bool p2pNotFailover;
    static int32_t disconnectedGameId;
    // The pending invitation's (gPendingInvitationGameId, multiplayer/Invitations.h).
    static int32_t& joinGameIdOnStartup;
    // The online core's (VexorCore::sServiceMessages, sClientNeedsToUpgrade).
    static char**& serviceMessages;
    static bool& clientNeedsToUpgrade;
    static time_t lTime;

private:
    // The end of the layer itself, and the country and language of an init
    // held behind it; see disconnect.
    static void shutDown();
    static bool disconnectHeld;
    static bool networkEndHeld;
    static bool initHeld;
    static char heldCountry[16];
    static char heldLanguage[16];
};

}  // namespace GR4
}  // namespace vdl

// The online layer's facade: static operations through which the community
// screens start, pump and stop the online layer and poll its results, and
// the layer's log. The login, game, friends, leaderboard and report
// operations join as their controllers land.
#pragma once

#include <cstdint>
#include <ctime>

namespace vdl {
namespace GR4 {

struct SampleUser;

class VexorController {
public:
    enum : int32_t { LOG_CAPACITY = 4096 };

    static void init(const char* country, const char* language);
    static void tick();
    static void disconnect(bool keepGame);
    static void shutDown();
    static bool isInitialized() { return initialized; }
    static bool isRunning() { return running; }
    static bool timeToExit() { return exiting; }
    // Stops the per-frame tick when the account signed in elsewhere.
    static bool isDuplicateLogin();
    static int32_t getErrorCode();
    static void clearErrorMessage();
    // Takes the array (null-terminated, texts and array from new[]) and
    // releases the one it replaces.
    static void setServiceMessages(char** messages);
    static char** getServiceMessages() { return serviceMessages; }
    // Formats into 4096 characters, cuts trailing characters up to 32 and
    // writes the line to the game's log (standard output, "Vexor: " first).
    static void logOutput(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;
    // The last line logOutput wrote.
    static const char* lastLogLine();
    static void inGameIdle() {}
    // A new[] buffer of 32 characters: the local time as asctime writes it,
    // without its line break.
    static char* timeToString(time_t time);

    // Login and account (the login controller).
    static void login(const char* email, const char* password);
    static void reconnect();
    static void createAccount(const char* email, const char* password, const char* country, const char* language,
                              int day, int month, int year);
    static void createPersona(const char* name);
    static void forgotPassword(const char* email);
    static void logout();
    static void cancelLogin();
    static int32_t getLoginStatus();
    static int32_t getRegisterStatus();
    static bool isDoingRegisterNotLogin();
    static SampleUser* getLoggedInUser();
    static bool isVexorConnected();

    // Friends, user look-ups and the leaderboard. Each did... reads and
    // clears its flag: true once per change.
    static void addFriend(int32_t userId);
    static void removeFriend(int32_t userId);
    static SampleUser** getFriends();
    static bool didServerUpdateFriendsList();
    static void goGetUser(const char* persona);
    static bool didServerRetrieveUser();
    static SampleUser* getRetrievedUser();
    static void testStats();
    static bool didServerUpdateLeaderboard();
    static const char* getLeaderboardString();

    // The game report of the match that ended (null-terminated players;
    // nothing for a null array). Status: 0 building, 1 submitted, 2 stored,
    // 3 failed.
    static void submitGameReport(SampleUser** players);
    static int32_t getGameReportStatus();
    static bool didServerUpdateGameReportStatus();

    static bool initialized;
    static bool running;
    static bool exiting;
    static bool p2pNotFailover;
    static int32_t disconnectedGameId;
    static int32_t joinGameIdOnStartup;
    static char** serviceMessages;
    static bool clientNeedsToUpgrade;
    static time_t lTime;
};

}  // namespace GR4
}  // namespace vdl

/*
 * A static front for the online layer: callers use plain functions and the work happens in the
 * singletons behind them. init starts the connection, tick drives it on every call, and disconnect
 * tears it down so that init can connect again. Requests such as login or addFriend return no
 * result; their outcome is polled afterwards through status getters and the didServer functions,
 * which report a change once. The only state kept here is the lifecycle flags, the service
 * messages, a few ids and the last log line.
 */
#include "iPhone/vexorExt/VexorController.h"

#include "iPhone/vexor/AssociationLists.h"
#include "iPhone/vexor/GameReporter.h"
#include "iPhone/vexor/LoginAndAccountCreation.h"
#include "iPhone/vexor/NetworkSession.h"
#include "iPhone/vexor/StatsAndLeaderboards.h"
#include "iPhone/vexor/VexorCore.h"


#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vdl {
namespace GR4 {

bool VexorController::initialized = false;
bool VexorController::running = false;
bool VexorController::exiting = false;
bool VexorController::p2pNotFailover = false;
int32_t VexorController::disconnectedGameId = -1;
int32_t VexorController::joinGameIdOnStartup = -1;
char** VexorController::serviceMessages = nullptr;
bool VexorController::clientNeedsToUpgrade = false;
// Taken once, when the program's static objects are initialised, not when a connection starts.
time_t VexorController::lTime = std::time(nullptr);

namespace {

// Holds the last line after trimming. It has the same size as the buffer in logOutput, so copying
// a line with its terminator always fits.
char sLastLine[VexorController::LOG_CAPACITY];

}  // namespace

// Connects only on the first call after start-up, disconnect or shutDown. Further calls just log
// and set running again, ignoring the country and language they pass.
void VexorController::init(const char* country, const char* language) {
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

void VexorController::tick() { NetworkSession::get()->update(); }

void VexorController::disconnect(bool keepGame) {
    (void)keepGame;  // no online game is kept until the game layer lands
    running = false;
    initialized = false;
    VexorCore::get()->runShutdown();
    NetworkSession::destroy();
}

// Changes flags only: the core and the session are left as they are, and disconnect is what tears
// them down.
void VexorController::shutDown() {
    logOutput("VexorController shutting down\n");
    exiting = true;
    running = false;
    initialized = false;
}

// Not a pure query: when a duplicate login is found it also clears running, while initialized
// stays set.
bool VexorController::isDuplicateLogin() {
    VexorCore* core = VexorCore::get();
    if (core->mDuplicateLogin)
        running = false;
    return core->mDuplicateLogin;
}

// Reading leaves the code in place, so it can be polled repeatedly until clearErrorMessage resets
// it.
int32_t VexorController::getErrorCode() { return static_cast<int32_t>(VexorCore::get()->mLastError); }

void VexorController::clearErrorMessage() { VexorCore::get()->mLastError = Vexor::ERR_OK; }

// Takes ownership of a null-terminated array made with new[], whose strings are also made with
// new[]. The previous array is freed first, so pointers into it die here. Passing the array
// already held changes nothing, and null just drops the old one.
void VexorController::setServiceMessages(char** messages) {
    if (serviceMessages != nullptr && serviceMessages != messages) {
        for (char** text = serviceMessages; *text != nullptr; ++text)
            delete[] *text;
        delete[] serviceMessages;
    }
    serviceMessages = messages;
}

void VexorController::logOutput(const char* format, ...) {
    char line[LOG_CAPACITY];
    va_list arguments;
    va_start(arguments, format);
    // Text longer than LOG_CAPACITY - 1 characters is cut, not overrun.
    int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // After a formatting error the buffer contents can't be relied on, so the line becomes empty.
    if (written < 0)
        line[0] = 0;
    size_t length = std::strlen(line);
    // Strips trailing spaces, newlines and control characters, as printf below adds its own
    // newline: "shutting down\n" loses its last character. The unsigned cast keeps bytes above
    // 127, such as the end of a UTF-8 letter, from counting as negative and being stripped.
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) <= 32)
        line[--length] = 0;
    std::memcpy(sLastLine, line, length + 1);
    std::printf("Vexor: %s\n", line);
    std::fflush(stdout);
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
void VexorController::cancelLogin() { LoginAndAccountCreation::get()->cancelLogin(); }
int32_t VexorController::getLoginStatus() { return LoginAndAccountCreation::get()->mLoginStatus; }
int32_t VexorController::getRegisterStatus() { return LoginAndAccountCreation::get()->mRegisterStatus; }
bool VexorController::isDoingRegisterNotLogin() { return LoginAndAccountCreation::get()->mCreatingAccount; }
SampleUser* VexorController::getLoggedInUser() { return LoginAndAccountCreation::get()->mUser; }
bool VexorController::isVexorConnected() {
    return LoginAndAccountCreation::get()->mLastState == Vexor::VexorStateProvider::CONNECTED;
}

void VexorController::addFriend(int32_t userId) { AssociationLists::get()->addFriend(userId); }

void VexorController::removeFriend(int32_t userId) { AssociationLists::get()->removeFriend(userId); }

// Each call builds a new array, which the caller must release together with its records.
SampleUser** VexorController::getFriends() { return AssociationLists::get()->GetListForCurrentUser(); }

// Reads and clears the flag, so several changes between two polls are reported as one and a second
// caller would miss them.
bool VexorController::didServerUpdateFriendsList() {
    bool changed = AssociationLists::get()->mFriendsChanged;
    AssociationLists::get()->mFriendsChanged = false;
    return changed;
}

void VexorController::goGetUser(const char* persona) { UserManagement::get()->getUserByPersona(persona); }

bool VexorController::didServerRetrieveUser() {
    bool retrieved = UserManagement::get()->mUserRetrieved;
    UserManagement::get()->mUserRetrieved = false;
    return retrieved;
}

// Leaves the retrieved flag alone; didServerRetrieveUser is what consumes it.
SampleUser* VexorController::getRetrievedUser() { return UserManagement::get()->mRetrievedUser; }

void VexorController::testStats() { StatsAndLeaderboards::get()->test(); }

bool VexorController::didServerUpdateLeaderboard() {
    bool updated = StatsAndLeaderboards::get()->mLeaderboardUpdated;
    StatsAndLeaderboards::get()->mLeaderboardUpdated = false;
    return updated;
}

const char* VexorController::getLeaderboardString() { return StatsAndLeaderboards::get()->mLeaderboardText; }

// The array must end with a null pointer, as the loop has no other bound. An empty array logs
// nothing but is still sent on.
void VexorController::submitGameReport(SampleUser** players) {
    if (players == nullptr)
        return;
    for (SampleUser** player = players; *player != nullptr; ++player)
        logOutput("pings: %d", (*player)->mPacketCount);
    GameReporter::get()->sendGameReport(players);
}

int32_t VexorController::getGameReportStatus() { return GameReporter::get()->mReportStatus; }

bool VexorController::didServerUpdateGameReportStatus() {
    const bool changed = GameReporter::get()->mReportStatusChanged;
    GameReporter::get()->mReportStatusChanged = false;
    return changed;
}

// The pointer stays valid, but the text behind it changes with the next logged line.
const char* VexorController::lastLogLine() { return sLastLine; }

// Returns a 32-byte buffer that the caller must release with delete[]. If the time can't be
// converted the text is empty, never null.
char* VexorController::timeToString(time_t time) {
    char* text = new char[32];
    struct tm local;
    text[0] = 0;
    if (localtime_r(&time, &local) != nullptr) {
        char formatted[64];
        if (asctime_r(&local, formatted) != nullptr) {
            size_t length = std::strlen(formatted);
            // A usual result like "Thu Jan  1 00:00:00 1970\n" has 25 characters and loses its
            // newline below, leaving 24. The limit of 31 keeps room for the terminator when a year
            // has more digits.
            if (length > 31)
                length = 31;
            std::memcpy(text, formatted, length);
            text[length] = 0;
            if (length > 0 && text[length - 1] == '\n')
                text[length - 1] = 0;
        }
    }
    return text;
}

}  // namespace GR4
}  // namespace vdl

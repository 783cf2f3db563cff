/*
 * Asks the SDK for leaderboards and user data and turns the answers into local records. A
 * leaderboard takes two steps, the board and then a view of it, whose rows replace the game's own
 * table. A persona lookup leaves an owned user record, while a location lookup is only logged.
 * Each request returns at once and its callback finishes the work, raising a flag where a caller
 * has to wait for the result.
 */
#include "online/client/StatsAndLeaderboards.h"

#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"
#include "multiplayer/CLeaderBoard.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"
#include "stats.h"
#include "userdefines.h"

#include <cctype>
#include <climits>

namespace vdl {
namespace GR4 {

// Reads leading digits and saturates instead of wrapping: " +7x" gives 7, "12.5" gives 12, and
// text without digits gives 0.
int32_t LeaderboardValue(const char* text) {
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        // Held at 2147483648 on every digit, so long text cannot overflow 64 bits. That is one
        // above INT32_MAX because it is the magnitude of INT32_MIN: "-3000000000" ends as
        // -2147483648, "3000000000" as 2147483647.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

StatsAndLeaderboards* StatsAndLeaderboards::get() {
    // Never deleted, so the callbacks bound to it keep a valid object until the process ends.
    static StatsAndLeaderboards* instance = new StatsAndLeaderboards();
    return instance;
}

void StatsAndLeaderboards::test() {
    OnlineLog("StatsAndLeaderboards::test");
    // Goes up again only when a view has been stored; without a hub or after an error it stays
    // false.
    mLeaderboardUpdated = false;
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub == nullptr || hub->getLeaderboardAPI() == nullptr)
        return;
    hub->getLeaderboardAPI()->requestLeaderboard(
        Vexor::Stats::LeaderboardAPI::GetLeaderboardCb(this, &StatsAndLeaderboards::GetLeaderboardCb), "Core");
}

void StatsAndLeaderboards::GetLeaderboardCb(Vexor::VexorError error, Vexor::JobId,
                                            Vexor::Stats::Leaderboard* leaderboard) {
    OnlineLog("StatsAndLeaderboards::GetLeaderboardCb");
    if (error != Vexor::ERR_OK || leaderboard == nullptr) {
        OnlineLog("error!");
        VexorCore::reportVexorError(error);
        return;
    }
    OnlineLog("no error");
    leaderboard->createGlobalLeaderboardView(
        Vexor::Stats::Leaderboard::GlobalViewCb(this, &StatsAndLeaderboards::CreateGlobalViewCb), 1, 100, nullptr, 0,
        0, nullptr, 0);
}

void StatsAndLeaderboards::CreateGlobalViewCb(Vexor::VexorError error, Vexor::JobId,
                                              Vexor::Stats::GlobalLeaderboardView* view) {
    OnlineLog("StatsAndLeaderboards::CreateGlobalViewCb");
    if (error != Vexor::ERR_OK || view == nullptr) {
        OnlineLog("error!");
        VexorCore::reportVexorError(error);
        return;
    }
    // Cleared only once a good view is in, so a failed request keeps the previous table.
    ClearLeaderboard();
    int rank = 1;
    for (const Vexor::Stats::LeaderboardStatValuesRow* row : view->getStatValues().getRows()) {
        if (!row->getOtherStats().empty()) {
            const char* name = row->getEntityName() != nullptr ? row->getEntityName() : "";
            const int32_t value = LeaderboardValue(row->getOtherStats()[0].c_str());
            OnlineLog("leaderboard %d %s %d", rank, name, int(value));
            AddLeaderboardLine(rank, name, value);
        }
        // Rows without a stat count too: if the second row is skipped, the third is still listed
        // as rank 3.
        ++rank;
    }
    // Released after the loop because the rows and their names are read from the view. The flag
    // follows last, when the table is complete.
    view->release();
    mLeaderboardUpdated = true;
}

UserManagement* UserManagement::get() {
    static UserManagement* instance = new UserManagement();
    return instance;
}

// Takes ownership and deletes the previous record, so pointers to that one become invalid. The
// record already held must not be passed in again.
void UserManagement::setRetrievedUser(SampleUser* user) {
    delete mRetrievedUser;
    mRetrievedUser = user;
}

void UserManagement::reset() {
    setRetrievedUser(nullptr);
    mUserRetrieved = false;
}

void UserManagement::getUserByPersona(const char* persona) {
    OnlineLog("UserManagement::getUserByPersona()\n");
    OnlineLog("Searching for user by persona: %s\n", persona != nullptr ? persona : "");
    // The earlier record stays in place until the answer arrives, so this flag tells whether it
    // belongs to the current search.
    mUserRetrieved = false;
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub == nullptr || hub->getUserManager() == nullptr)
        return;
    hub->getUserManager()->lookupUserByName(persona != nullptr ? persona : "",
                                            Vexor::UserManager::UserManager::UserCb(this, &UserManagement::LookupUserCb));
}

void UserManagement::LookupUserCb(Vexor::VexorError error, Vexor::JobId, const Vexor::UserManager::User* user) {
    OnlineLog("UserManagement::LookupUserCb()\n");
    // Dropped before the result is looked at, so an error or an unknown name leaves no record.
    setRetrievedUser(nullptr);
    if (error != Vexor::ERR_OK) {
        OnlineLog("Error on user lookup: %s\n", Vexor::ErrorHelp::getErrorDescription(error));
    } else if (user != nullptr) {
        OnlineLog("User found");
        SampleUser* found = new SampleUser();
        found->mUserId = static_cast<int32_t>(user->getId());
        SampleUser::SetText(found->mPersonaName, user->getName() != nullptr ? user->getName() : "");
        setRetrievedUser(found);
    } else {
        OnlineLog("No User found");
    }
    // Means answered, not found: it is raised after an error too, and the record tells whether
    // there was a match.
    mUserRetrieved = true;
    VexorCore::reportVexorError(error);
}

void UserManagement::lookupUserIpGeoLocation(int32_t userId) {
    OnlineLog("UserManagement::lookupUserIpGeoLocation");
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub == nullptr || hub->getUserManager() == nullptr)
        return;
    // The cast restores the unsigned id: one kept as -1294967296 goes out as 3000000000.
    hub->getUserManager()->lookupUsersGeoIPData(static_cast<uint32_t>(userId),
                                                Vexor::UserManager::UserManager::GeoCb(this, &UserManagement::LookupGeoCb));
}

void UserManagement::LookupGeoCb(Vexor::VexorError error, Vexor::JobId, const Vexor::GeoLocationData* data) {
    OnlineLog("UserManagement::LookupGeoCb");
    if (error != Vexor::ERR_OK) {
        OnlineLog("Error on user ipgeo lookup: %s\n", Vexor::ErrorHelp::getErrorDescription(error));
    } else if (data != nullptr) {
        OnlineLog("User's IPGeo location info:");
        OnlineLog("Latitude:     %d", data->getLatitude());
        OnlineLog("Longitude:    %d", data->getLongitude());
        // The text fields may be null, which %s must not be given.
        OnlineLog("City:         %s", data->getCity() != nullptr ? data->getCity() : "");
        OnlineLog("State Region: %s", data->getStateRegion() != nullptr ? data->getStateRegion() : "");
        OnlineLog("Country:      %s", data->getCountry() != nullptr ? data->getCountry() : "");
    }
    VexorCore::reportVexorError(error);
}

}  // namespace GR4
}  // namespace vdl

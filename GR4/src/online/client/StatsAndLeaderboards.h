// Two small services of the online layer: the top of the leaderboard "Core"
// entered into the match layer's leaderboard table, and look-ups of users by
// persona name and of the signed-in player's geo-IP location. Each publishes
// a completion flag the facade reads and clears.
#pragma once

#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/lbview.h"
#include "VexorSDK/usermanager.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

struct SampleUser;

// The decimal integer a stat value text starts with (after blanks, an
// optional sign), 0 without digits, saturated to the int range: "12.5" is 12.
int32_t LeaderboardValue(const char* text);

class StatsAndLeaderboards {
public:
    static StatsAndLeaderboards* get();

    void test();
    void GetLeaderboardCb(Vexor::VexorError error, Vexor::JobId jobId, Vexor::Stats::Leaderboard* leaderboard);
    void CreateGlobalViewCb(Vexor::VexorError error, Vexor::JobId jobId,
                            Vexor::Stats::GlobalLeaderboardView* view);

    bool mLeaderboardUpdated = false;
    char* mLeaderboardText = nullptr;

private:
    StatsAndLeaderboards() = default;
};

class UserManagement {
public:
    static UserManagement* get();

    void getUserByPersona(const char* persona);
    void lookupUserIpGeoLocation(int32_t userId);
    void LookupUserCb(Vexor::VexorError error, Vexor::JobId jobId, const Vexor::UserManager::User* user);
    void LookupGeoCb(Vexor::VexorError error, Vexor::JobId jobId, const Vexor::GeoLocationData* data);
    // Frees the retrieved user and clears the flag.
    void reset();

    bool mUserRetrieved = false;
    // The user of the last finished look-up, null when none was found; owned
    // here and replaced by the next look-up.
    SampleUser* mRetrievedUser = nullptr;

private:
    UserManagement() = default;
    void setRetrievedUser(SampleUser* user);
};

}  // namespace GR4
}  // namespace vdl

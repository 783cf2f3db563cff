// The user-sessions component (0x7802) as the fake online service answers
// it, over a user table and geo-IP rows the test sets: lookupUser (12) and
// lookupUsers (13) from the table, lookupUserGeoIPData (23) from the rows,
// overrideUserGeoIPData (24) replacing a row; updateExtendedDataAttribute
// (5), updateHardwareFlags (8) and updateNetworkInfo (20) answered empty and
// kept for the test to read. Install with FakeOnlineServer::respond.
#pragma once

#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexortest {

struct FakeUser {
    uint32_t vexorId = 0;
    std::string name;
    uint64_t externalId = 0;
    int64_t accountId = 0;
    uint32_t accountLocale = 0x656E5553;
    bool online = true;
};

struct FakeGeoRow {
    uint32_t vexorId = 0;
    std::string country;
    std::string city;
    int32_t latitude = 0;
    int32_t longitude = 0;
};

// Records as the service writes them. The extended data lists the object
// ids (type in the high 32 bits) of the groups and games the user is in.
HeatValue UserIdentificationRecord(const FakeUser& user);
HeatValue UserSessionExtendedDataRecord(const std::vector<uint64_t>& objectIds = {});
// The extended-data update (notification 1 of 0x7802) of a user.
std::vector<uint8_t> UserSessionExtendedDataUpdatePayload(uint32_t vexorId, const std::vector<uint64_t>& objectIds);

class FakeUserSessions {
public:
    std::vector<FakeUser> users;
    std::vector<FakeGeoRow> geoRows;
    // The requests of commands 5, 8 and 20, in arrival order.
    std::vector<WireFrame> recorded;
    // Called with each network info update (20) and its answer, which it may
    // add pushes to.
    std::function<void(const WireFrame&, FakeScript&)> networkInfoObserver;

    FakeScript answer(const WireFrame& request);
    // Serves every command above on `server`; this object must outlive its pumps.
    void serveOn(FakeOnlineServer& server);
    // A user's session record (UserData): extended data, status, identification.
    static HeatValue userData(const FakeUser& user);

private:
    const FakeUser* find(const HeatValue& identification) const;
};

}  // namespace vexortest

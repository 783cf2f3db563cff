// The playgroups component (6) as the fake online service answers it, over a
// playgroup table. Requests are read and payloads written with the server's
// own Heat code (HeatWire). Every answer that changes a playgroup pushes the
// notification the service sends for it to the requesting user index:
// create and join push the join (51), leave and kick the removal (53), the
// attribute, member-attribute and join-control changes 54, 75 and 85, and
// destroy 50. Join finds a playgroup by its id, or by a member's user id.
#pragma once

#include "online/FakeOnlineServer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

struct FakePlaygroup {
    uint32_t id = 0;
    std::string name;
    uint32_t ownerVexorId = 0;
    int32_t joinability = 0;
    std::vector<uint32_t> members;                               // user ids, in joining order
    std::vector<std::pair<std::string, std::string>> attributes;  // as set, names compared ignoring case
};

class FakePlaygroups {
public:
    // The user id of each user index that sends requests.
    std::map<uint8_t, uint32_t> vexorIdByUserIndex;

    // Answers commands 1 to 10 of the server's requests.
    void serve(FakeOnlineServer& server);
    FakeScript answer(const WireFrame& request);

    const std::vector<FakePlaygroup>& playgroups() const { return mPlaygroups; }

    // Payload writers, also for tests that push notifications by hand.
    static std::vector<uint8_t> NotifyJoinPlaygroupPayload(const FakePlaygroup& playgroup, uint32_t joiningVexorId);

private:
    FakePlaygroup* find(uint32_t id);
    std::vector<FakePlaygroup> mPlaygroups;
    uint32_t mNextId = 1;
};

}  // namespace vexortest

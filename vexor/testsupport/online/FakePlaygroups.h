// The playgroups component (6) as the fake online service answers it, over a
// playgroup table. Requests are read and payloads written with the server's
// own Heat code (HeatWire). Every answer that changes a playgroup pushes the
// notification the service sends for it to the requesting user index:
// create and join push the join (51), leave and kick the removal (53), the
// attribute, member-attribute and join-control changes 54, 75 and 85, and
// destroy 50. Join finds a playgroup by its id, or by a member's user id.
// When the leader leaves or is kicked and members remain, the first of them
// leads: the removal is followed by the leader change (79) and the new
// leader's permissions (80, all five bits).
//
// Several clients, each on a connection of its own (`usersByConnection`):
// a member's address goes into every member record and, for the owner, the
// playgroup's host address; a join also pushes the member-joined notice (52)
// to the other members' connections, and a leave or kick the removal (53).
#pragma once

#include "online/FakeGameManager.h"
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
    int8_t enableVoip = 0;   // as created
    int32_t topology = 0;    // as created
    std::vector<uint32_t> members;                               // user ids, in joining order
    std::vector<std::pair<std::string, std::string>> attributes;  // as set, names compared ignoring case
};

class FakePlaygroups {
public:
    // The user id of each user index that sends requests.
    std::map<uint8_t, uint32_t> vexorIdByUserIndex;
    // The user of each connection, where clients have connections of their
    // own; it comes before `vexorIdByUserIndex`.
    // Its name goes into the member records, as a server names each member.
    struct ConnectionUser {
        uint32_t vexorId = 0;
        std::string name;
        FakeAddress address;
    };
    std::map<uint32_t, ConnectionUser> usersByConnection;
    // Each playgroup's tunnel key is this text and its id; none while empty.
    std::string uuidPrefix;

    // Answers commands 1 to 10 of the server's requests.
    void serve(FakeOnlineServer& server);
    FakeScript answer(const WireFrame& request);

    const std::vector<FakePlaygroup>& playgroups() const { return mPlaygroups; }
    // A playgroup other users made; an id of 0 takes the next free one. Returns the id.
    uint32_t add(FakePlaygroup playgroup);

    // Payload writers, also for tests that push notifications by hand.
    static std::vector<uint8_t> NotifyJoinPlaygroupPayload(const FakePlaygroup& playgroup, uint32_t joiningVexorId,
                                                           const std::map<uint32_t, ConnectionUser>* users = nullptr,
                                                           const std::string& uuid = std::string());
    static std::vector<uint8_t> MemberJoinedPayload(uint32_t playgroupId, uint32_t vexorId, uint8_t slot,
                                                    uint32_t permissions = 0, const ConnectionUser* known = nullptr);
    static std::vector<uint8_t> MemberRemovedPayload(uint32_t playgroupId, uint32_t vexorId, int32_t reason);
    static std::vector<uint8_t> LeaderChangePayload(uint32_t playgroupId, uint32_t leaderId, uint8_t hostSlot);
    static std::vector<uint8_t> PermissionsChangePayload(uint32_t playgroupId, uint32_t vexorId, uint32_t permissions);

private:
    FakePlaygroup* find(uint32_t id);
    std::string uuidOf(uint32_t id) const { return uuidPrefix.empty() ? std::string() : uuidPrefix + std::to_string(id); }
    // Pushes a notification to the connection of every member but `except`.
    void tellOthers(const FakePlaygroup& playgroup, uint32_t except, uint16_t notification,
                    const std::vector<uint8_t>& payload);
    FakeOnlineServer* mServer = nullptr;
    std::map<uint32_t, ConnectionUser> mUsers;       // by user id
    std::map<uint32_t, uint32_t> mConnectionByUser;  // by user id
    std::vector<FakePlaygroup> mPlaygroups;
    uint32_t mNextId = 1;
};

}  // namespace vexortest

// The messaging component (15) as the fake online service answers it, over a
// message list. Requests are read and payloads written with the server's own
// Heat code (HeatWire). A sent message is stored, answered with its number
// and delivered as notification 1 to the user index its Target names, or,
// for a group, to the lowest user index among the group's members; fetch
// delivers the matching stored messages to the requester, purge removes them,
// touch marks them. Message texts are never logged.
#pragma once

#include "online/FakeOnlineServer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

struct FakeMessage {
    uint32_t messageId = 0;
    uint64_t source = 0;
    uint64_t target = 0;
    uint32_t flags = 0;
    uint32_t values[3] = {0, 0, 0};  // MessageValueA, B and C
    std::string sourceName;
    std::vector<std::pair<uint32_t, std::string>> attributes;  // ascending keys
    bool touched = false;
};

class FakeMessaging {
public:
    enum : uint64_t { USER_OBJECT_TYPE = 0x78020001ull << 32 };

    // The user index of each entity id (the low half of a user's object id);
    // a message to an entity not listed is stored but delivered to nobody.
    std::map<uint32_t, uint8_t> userIndexByEntity;
    std::map<uint8_t, std::string> nameByUserIndex;
    // The member entity ids of each group object id.
    std::map<uint64_t, std::vector<uint32_t>> memberEntitiesByGroup;

    // Answers commands 1 to 4 of the server's requests.
    void serve(FakeOnlineServer& server);
    FakeScript answer(const WireFrame& request);

    const std::vector<FakeMessage>& messages() const { return mMessages; }
    // A ServerMessage as the service writes it, every member present.
    static std::vector<uint8_t> ServerMessagePayload(const FakeMessage& message);

private:
    // The user index a message to this target reaches, or -1 for nobody.
    int recipientOf(uint64_t target) const;
    bool matches(const FakeMessage& message, uint32_t messageId) const {
        return messageId == 0 || message.messageId == messageId;
    }
    std::vector<FakeMessage> mMessages;
    uint32_t mNextId = 1;
};

}  // namespace vexortest

// The rooms component (21) as the fake online service answers it, over a
// view, category and room table the test sets. Requests are read and
// payloads written with the server's own Heat code (HeatWire). Selecting
// view updates pushes every view (notification 11), selecting a view's
// category updates pushes its categories (21); joinRoom answers with one
// view, category, room and member and pushes the member (50); leave, create,
// kick, host transfer and attribute changes push 51, 31 or 21, 60, 70 and 80.
// A pseudo category's room is joined by room id 0 and the joiner's pseudo
// value. Population updates (40) and removals of views (12) that still hold
// categories and rooms are pushed on the test's word. Room passwords are
// checked, never logged.
#pragma once

#include "online/FakeOnlineServer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

struct FakeRoomView {
    uint32_t id = 0;
    std::string name;
};

struct FakeRoomCategory {
    uint32_t id = 0;
    uint32_t viewId = 0;
    std::string name;
    bool pseudo = false;
    bool autoRemoveMember = false;
};

struct FakeRoom {
    uint32_t id = 0;
    uint32_t categoryId = 0;
    std::string name;
    std::string password;
    uint32_t hostUserId = 0;
    std::string pseudoValue;
    std::vector<uint32_t> members;
    std::vector<std::pair<std::string, std::string>> attributes;
};

class FakeRooms {
public:
    std::vector<FakeRoomView> views;
    std::vector<FakeRoomCategory> categories;
    std::vector<FakeRoom> rooms;
    // The user id of each user index that sends requests.
    uint32_t userIdByIndex[4] = {0, 0, 0, 0};

    // Answers the commands of the rooms proxy.
    void serve(FakeOnlineServer& server);
    FakeScript answer(const WireFrame& request);
    // Notification 40 with (room id, population) pairs, to user `userIndex`.
    void pushPopulation(FakeOnlineServer& server, uint8_t userIndex,
                        const std::vector<std::pair<uint32_t, uint32_t>>& populations);
    // Drops the view from the table, leaving its categories and rooms, and pushes 12.
    void removeView(FakeOnlineServer& server, uint8_t userIndex, uint32_t viewId);

private:
    FakeRoom* room(uint32_t id);
    FakeRoomCategory* category(uint32_t id);
    FakeRoomView* view(uint32_t id);
    uint32_t mNextId = 1000;
};

}  // namespace vexortest

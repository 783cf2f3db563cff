/*
 * Decodes each request payload into a Heat record, lets a switch on the command read or change the
 * view, category and room tables, and returns a script holding one reply or error plus the
 * notifications to push. Small writers turn table rows into Heat records, so a reply and a
 * notification describe the same row alike. Rooms point to categories and categories to views by
 * id alone, and handlers look those ids up again for each request. `serve` has to run before the
 * server can route requests here, while the two methods at the end notify a user index directly,
 * without a request.
 */
#include "online/FakeRooms.h"

#include "online/HeatWire.h"

#include <algorithm>

namespace vexortest {

namespace {

// The writers below add their fields in ascending tag value: roomData, for example, runs from
// 0x874D32 up to 0xCADA64. The enum itself is not sorted, so compare the values when placing a new
// field.
enum : uint32_t {
    TAG_ATTRIBUTES = 0x874D32,
    TAG_CATEGORY_DATA = 0x8E4874,
    TAG_CATEGORY_ID = 0x8F4A64,
    TAG_DISPLAY_NAME = 0x929CF2,
    TAG_FLAGS = 0x9AC867,
    TAG_POPULATION_MAP = 0xC2FC2D,
    TAG_PSEUDO_VALUE = 0xC3686C,
    TAG_MEMBER_VEXOR_ID = 0x8BAA64,
    TAG_HOST_USER_ID = 0xA2FCF4,
    TAG_MEMBER_DATA = 0xB64874,
    TAG_USER_ID = 0xB62A64,
    TAG_NAME = 0xBA1B65,
    TAG_PASSWORD = 0xC21CF3,
    TAG_POPULATION = 0xC2FC35,
    TAG_ROOM_DATA = 0xCA4874,
    TAG_ROOM_ID = 0xCADA64,
    // Same value as TAG_ROOM_ID: command 120 reads this field as a list of ids, the other commands
    // read it as one number.
    TAG_ROOM_ID_LIST = 0xCADA64,
    TAG_ROOM_LIST = 0xCADCEC,
    TAG_CREATE_NAME = 0xCAE86D,
    TAG_CATEGORY_TEXT = 0xDAE86D,
    TAG_VIEW_DATA = 0xDA4874,
    TAG_VIEW_ID = 0xDB7A64,
    TAG_UPDATES = 0xD70934,
};

HeatValue viewData(const FakeRoomView& view) {
    HeatValue record;
    record.str(TAG_NAME, view.name).u32(TAG_VIEW_ID, view.id);
    return record;
}

// The one stored name fills both the display name and the name field. The flags combine by bit, so
// a pseudo category that also removes members automatically is sent as 0x4 | 0x8 = 0xC.
HeatValue categoryData(const FakeRoomCategory& category) {
    HeatValue record;
    record.u32(TAG_CATEGORY_ID, category.id)
        .str(TAG_DISPLAY_NAME, category.name)
        .u32(TAG_FLAGS, (category.pseudo ? 0x4u : 0u) | (category.autoRemoveMember ? 0x8u : 0u))
        .str(TAG_NAME, category.name)
        .u32(TAG_VIEW_ID, category.viewId);
    return record;
}

// The population is counted from the member list at the time of the call, so change the members
// first and write the record afterwards. The password is left out of the record.
HeatValue roomData(const FakeRoom& room) {
    HeatValue record;
    record.add(TAG_ATTRIBUTES, HeatValue::TextMap(room.attributes))
        .u32(TAG_CATEGORY_ID, room.categoryId)
        .u32(TAG_HOST_USER_ID, room.hostUserId)
        .str(TAG_NAME, room.name)
        .u32(TAG_POPULATION, static_cast<uint32_t>(room.members.size()))
        .str(TAG_PSEUDO_VALUE, room.pseudoValue)
        .u32(TAG_ROOM_ID, room.id);
    return record;
}

HeatValue memberData(uint32_t userId, uint32_t roomId) {
    HeatValue record;
    record.u32(TAG_MEMBER_VEXOR_ID, userId).u32(TAG_ROOM_ID, roomId);
    return record;
}

// The script's action keeps its default here; only `error` and the silent default case set another
// one.
FakeScript reply(const HeatValue& record) {
    FakeScript script;
    script.payload = EncodeHeat(record);
    return script;
}

FakeScript error(Vexor::VexorError code) {
    FakeScript script;
    script.action = FakeAction::ErrorReply;
    script.errorCode = ErrorField(code);
    return script;
}

// Notifications are appended, so they stay in the order in which a handler adds them.
void push(FakeScript& script, uint16_t id, const HeatValue& record) {
    script.pushes.push_back({21, id, EncodeHeat(record)});
}

}  // namespace

void FakeRooms::serve(FakeOnlineServer& server) {
    // This list matches the cases of the switch in `answer`; a new command needs an entry in both.
    // The handlers capture `this`, so the object must stay alive and in place while the server can
    // still call them.
    for (uint16_t command : {10, 11, 20, 21, 31, 40, 100, 101, 102, 103, 120, 130, 140, 150})
        server.respond(21, command, [this](const WireFrame& request) { return answer(request); });
}

// The pointer leads into the vector itself, so handlers can change the row through it, but it is
// valid only until rooms are added or removed. Null means that no room has the id.
FakeRoom* FakeRooms::room(uint32_t id) {
    for (FakeRoom& each : rooms) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

FakeRoomCategory* FakeRooms::category(uint32_t id) {
    for (FakeRoomCategory& each : categories) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

FakeRoomView* FakeRooms::view(uint32_t id) {
    for (FakeRoomView& each : views) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

FakeScript FakeRooms::answer(const WireFrame& request) {
    HeatValue record;
    if (!DecodeHeat(request.payload, &record))
        return error(Vexor::ROOMS_ERR_NOT_FOUND);
    // The mask keeps the index inside the four-entry table; index 5, for example, would read entry
    // 1.
    const uint32_t user = userIdByIndex[request.userIndex & 3];
    const HeatValue empty;
    switch (request.command) {
    case 10: {
        FakeScript script = reply(empty);
        // Any other value gets the empty reply and no views.
        if (record.numberOf(TAG_UPDATES) == 1) {
            for (const FakeRoomView& each : views)
                push(script, 11, viewData(each));
        }
        return script;
    }
    case 11: {
        uint32_t viewId = static_cast<uint32_t>(record.numberOf(TAG_VIEW_ID));
        HeatValue answer;
        answer.u32(TAG_VIEW_ID, viewId);
        FakeScript script = reply(answer);
        for (const FakeRoomCategory& each : categories) {
            // View id 0 selects nothing, even if a category still has its default view id of 0.
            if (viewId != 0 && each.viewId == viewId)
                push(script, 21, categoryData(each));
        }
        return script;
    }
    case 20: {
        FakeRoom* joined = room(static_cast<uint32_t>(record.numberOf(TAG_ROOM_ID)));
        if (record.numberOf(TAG_ROOM_ID) == 0) {
            // The joiner's room of a pseudo category: the one with its pseudo value.
            const uint32_t categoryId = static_cast<uint32_t>(record.numberOf(TAG_CATEGORY_ID));
            for (FakeRoom& each : rooms) {
                if (each.categoryId == categoryId && each.pseudoValue == record.textOf(TAG_PSEUDO_VALUE))
                    joined = &each;
            }
        }
        // The answer needs the whole chain of room, category and view. A room whose view was
        // dropped by `removeView` is therefore still in the table, but joining it gives the
        // not-found error.
        FakeRoomCategory* holder = joined ? category(joined->categoryId) : nullptr;
        FakeRoomView* top = holder ? view(holder->viewId) : nullptr;
        if (!joined || !holder || !top)
            return error(Vexor::ROOMS_ERR_NOT_FOUND);
        if (record.textOf(TAG_PASSWORD) != joined->password)
            return error(Vexor::ROOMS_ERR_JOIN_WRONG_PASSWORD);
        // The member is added only after all checks, so a refused join changes nothing, and before
        // roomData runs, so the reply counts the joiner: a room with 2 members is answered with a
        // population of 3.
        joined->members.push_back(user);
        HeatValue answer;
        answer.add(TAG_CATEGORY_DATA, categoryData(*holder))
            .add(TAG_MEMBER_DATA, memberData(user, joined->id))
            .add(TAG_ROOM_DATA, roomData(*joined))
            .add(TAG_VIEW_DATA, viewData(*top));
        FakeScript script = reply(answer);
        push(script, 50, memberData(user, joined->id));
        return script;
    }
    case 21: {
        FakeRoom* left = room(static_cast<uint32_t>(record.numberOf(TAG_ROOM_ID)));
        if (!left)
            return error(Vexor::ROOMS_ERR_NOT_FOUND);
        // Erases every entry of the user. If the user was not in the room the list stays as it is,
        // and the reply and notification are the same.
        left->members.erase(std::remove(left->members.begin(), left->members.end(), user), left->members.end());
        HeatValue answer;
        answer.u32(TAG_CATEGORY_ID, left->categoryId).u32(TAG_ROOM_ID, left->id);
        FakeScript script = reply(answer);
        HeatValue note;
        note.u32(TAG_USER_ID, user).u32(TAG_ROOM_ID, left->id);
        push(script, 51, note);
        return script;
    }
    case 31:
    case 40: {
        FakeRoom* target = room(static_cast<uint32_t>(record.numberOf(TAG_ROOM_ID)));
        if (!target)
            return error(Vexor::ROOMS_ERR_NOT_FOUND);
        // The two commands name the affected user under different tags, but both notifications
        // carry that user under TAG_USER_ID.
        uint32_t other = static_cast<uint32_t>(record.numberOf(request.command == 31 ? TAG_USER_ID : TAG_MEMBER_VEXOR_ID));
        if (request.command == 31)
            target->members.erase(std::remove(target->members.begin(), target->members.end(), other), target->members.end());
        else
            target->hostUserId = other;
        FakeScript script = reply(empty);
        HeatValue note;
        note.u32(TAG_USER_ID, other).u32(TAG_ROOM_ID, target->id);
        push(script, request.command == 31 ? 60 : 70, note);
        return script;
    }
    case 100:
    case 102: {
        // Command 100 makes a category and a first room in it; command 102 makes a room in a
        // category that must already exist.
        FakeRoomCategory* holder = nullptr;
        if (request.command == 100) {
            FakeRoomCategory made;
            // Categories and rooms draw from one counter that starts at 1000. A first command 100
            // gives the category id 1000 and its room id 1001, so rows set up by a test with lower
            // ids do not clash.
            made.id = mNextId++;
            made.viewId = static_cast<uint32_t>(record.numberOf(TAG_VIEW_ID));
            made.name = record.textOf(TAG_CATEGORY_TEXT);
            categories.push_back(made);
            // The pointer stays valid through the rest of the case, because only `rooms` grows
            // after this.
            holder = &categories.back();
        } else {
            holder = category(static_cast<uint32_t>(record.numberOf(TAG_CATEGORY_ID)));
        }
        if (!holder)
            return error(Vexor::ROOMS_ERR_NOT_FOUND);
        FakeRoom made;
        made.id = mNextId++;
        made.categoryId = holder->id;
        // A room made along with its category takes the category's name; otherwise the request
        // names it.
        made.name = request.command == 102 ? record.textOf(TAG_CREATE_NAME) : holder->name;
        made.password = record.textOf(TAG_PASSWORD);
        made.hostUserId = user;
        // The creator is both host and first member, so the new room is answered with a population
        // of 1.
        made.members.push_back(user);
        if (const HeatValue* attributes = record.find(TAG_ATTRIBUTES)) {
            for (const auto& entry : attributes->entries)
                made.attributes.emplace_back(entry.first.text, entry.second.text);
        }
        rooms.push_back(made);
        HeatValue answer;
        answer.add(TAG_CATEGORY_DATA, categoryData(*holder))
            .add(TAG_MEMBER_DATA, memberData(user, made.id))
            .add(TAG_ROOM_DATA, roomData(made));
        // Unlike a join, a create succeeds without a view; the answer then simply lacks the view
        // field.
        if (FakeRoomView* top = view(holder->viewId))
            answer.add(TAG_VIEW_DATA, viewData(*top));
        FakeScript script = reply(answer);
        if (request.command == 100)
            push(script, 21, categoryData(*holder));
        else
            push(script, 31, roomData(made));
        return script;
    }
    case 101:
    case 103: {
        // The id is taken from the request and echoed in the notification without a lookup, so an
        // unknown id is answered in the same way.
        uint32_t id = static_cast<uint32_t>(record.numberOf(request.command == 101 ? TAG_CATEGORY_ID : TAG_ROOM_ID));
        FakeScript script = reply(empty);
        HeatValue note;
        note.u32(request.command == 101 ? TAG_CATEGORY_ID : TAG_ROOM_ID, id);
        push(script, request.command == 101 ? 22 : 32, note);
        return script;
    }
    case 120: {
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        if (const HeatValue* ids = record.find(TAG_ROOM_ID_LIST)) {
            for (const HeatValue& wanted : ids->elements) {
                // Ids without a room are skipped, so the list can be shorter than the request; the
                // rooms found keep the order asked for. With no id field the list is empty.
                if (FakeRoom* found = room(static_cast<uint32_t>(wanted.number)))
                    list.elements.push_back(roomData(*found));
            }
        }
        HeatValue answer;
        answer.add(TAG_ROOM_LIST, list);
        return reply(answer);
    }
    case 130: {
        FakeRoom* target = room(static_cast<uint32_t>(record.numberOf(TAG_ROOM_ID)));
        if (!target)
            return error(Vexor::ROOMS_ERR_NOT_FOUND);
        HeatValue note;
        // The notification carries the attributes exactly as the request sent them, not the room's
        // full set.
        if (const HeatValue* attributes = record.find(TAG_ATTRIBUTES))
            note.add(TAG_ATTRIBUTES, *attributes);
        note.u32(TAG_ROOM_ID, target->id);
        FakeScript script = reply(empty);
        push(script, 80, note);
        return script;
    }
    case 140:
    case 150:
        return reply(empty);
    default: {
        // Every command registered by `serve` has a case above, so this is reached only when
        // `answer` is called directly with another command.
        FakeScript silence;
        silence.action = FakeAction::Silence;
        return silence;
    }
    }
}

// The counts come from the caller and are not compared with the member lists: the pair (7, 3)
// announces 3 members for room 7 whatever the table holds.
void FakeRooms::pushPopulation(FakeOnlineServer& server, uint8_t userIndex,
                               const std::vector<std::pair<uint32_t, uint32_t>>& populations) {
    HeatValue map = HeatValue::Map(HEAT_UINT32, HEAT_UINT32);
    for (const auto& entry : populations) {
        map.entries.emplace_back(HeatValue::Integer(HEAT_UINT32, entry.first),
                                 HeatValue::Integer(HEAT_UINT32, entry.second));
    }
    HeatValue record;
    record.add(TAG_POPULATION_MAP, map);
    server.notify(userIndex, 21, 40, EncodeHeat(record));
}

// The notification goes out even if no view had the id. Rooms below a dropped view can still be
// listed by id with command 120.
void FakeRooms::removeView(FakeOnlineServer& server, uint8_t userIndex, uint32_t viewId) {
    views.erase(std::remove_if(views.begin(), views.end(), [&](const FakeRoomView& each) { return each.id == viewId; }),
                views.end());
    HeatValue record;
    record.u32(TAG_VIEW_ID, viewId);
    server.notify(userIndex, 21, 12, EncodeHeat(record));
}

}  // namespace vexortest

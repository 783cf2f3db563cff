/*
 * Keeps sent messages in memory and answers the four commands of component 15 over them. serve
 * registers answer for each command; answer decodes the request, works on mMessages and returns a
 * script, which the server turns into frames. A send asks recipientOf for the user index to notify
 * and builds the notification with ServerMessagePayload, which a later fetch uses again for the
 * stored message. The public maps are read at each request, so a test can change them between
 * requests, while mMessages and mNextId carry state from one request to the next.
 */
#include "online/FakeMessaging.h"

#include "online/HeatWire.h"

namespace vexortest {

namespace {

// Tags of the messaging records' members.
enum : uint32_t {
    TAG_ATTR_MAP = 0x874D32,
    TAG_FLAGS = 0x9AC867,
    TAG_RESULT_VALUE = 0xB63BB4,
    TAG_MESSAGE_ID = 0xB67A64,
    TAG_SOURCE_NAME = 0xBA1B65,
    TAG_PAYLOAD = 0xC39B24,
    TAG_SOURCE = 0xCF28E5,
    TAG_MESSAGE_VALUE_A = 0xCF4874,
    TAG_MESSAGE_VALUE_B = 0xD219C0,
    TAG_TARGET = 0xD21CA7,
    TAG_SERVER_VALUE = 0xD29B65,
    TAG_MESSAGE_VALUE_C = 0xD39C25,
};

// Wraps one number as the reply record; purge and touch return the count of messages they matched
// this way.
FakeScript resultAnswer(uint32_t result) {
    HeatValue reply;
    reply.u32(TAG_RESULT_VALUE, result);
    FakeScript script;
    script.payload = EncodeHeat(reply);
    return script;
}

}  // namespace

std::vector<uint8_t> FakeMessaging::ServerMessagePayload(const FakeMessage& message) {
    HeatValue attributes = HeatValue::Map(HEAT_UINT32, HEAT_STRING);
    // Entries are written in the order they stand in the vector; nothing sorts them here, so
    // whoever fills a message keeps the keys ascending.
    for (const auto& entry : message.attributes)
        attributes.entries.emplace_back(HeatValue::Integer(HEAT_UINT32, entry.first), HeatValue::String(entry.second));
    HeatValue payload;
    // Members go in by ascending tag, which is why the target stands between the second and third
    // value: 0xD219C0, 0xD21CA7, 0xD39C25.
    payload.add(TAG_ATTR_MAP, attributes)
        .u32(TAG_FLAGS, message.flags)
        .u32(TAG_MESSAGE_VALUE_A, message.values[0])
        .u32(TAG_MESSAGE_VALUE_B, message.values[1])
        .u64(TAG_TARGET, message.target)
        .u32(TAG_MESSAGE_VALUE_C, message.values[2]);
    HeatValue record;
    // These flags belong to the outer record and are 0 for every message; the sender's flags
    // travel in the payload.
    record.u32(TAG_FLAGS, 0)
        .u32(TAG_MESSAGE_ID, message.messageId)
        .str(TAG_SOURCE_NAME, message.sourceName)
        .add(TAG_PAYLOAD, payload)
        .u64(TAG_SOURCE, message.source)
        .u32(TAG_SERVER_VALUE, 0);
    return EncodeHeat(record);
}

int FakeMessaging::recipientOf(uint64_t target) const {
    // The high half of an object id holds its type. For 0x7802000100000005 it equals the user
    // type, so the low half, 5, is looked up as an entity id.
    if ((target & ~0xFFFFFFFFull) == USER_OBJECT_TYPE) {
        auto user = userIndexByEntity.find(static_cast<uint32_t>(target));
        return user != userIndexByEntity.end() ? user->second : -1;
    }
    // Any other type is looked up as a group under the full 64-bit id.
    auto group = memberEntitiesByGroup.find(target);
    if (group == memberEntitiesByGroup.end())
        return -1;
    // -1 means no listed member so far, and stays the result when the group has none. Members with
    // user indexes 3, 1 and 2 give 1 in whatever order they stand.
    int lowest = -1;
    for (uint32_t member : group->second) {
        auto user = userIndexByEntity.find(member);
        if (user != userIndexByEntity.end() && (lowest < 0 || user->second < lowest))
            lowest = user->second;
    }
    return lowest;
}

void FakeMessaging::serve(FakeOnlineServer& server) {
    // The responder holds a pointer to this object, which therefore has to outlive the server's
    // pumps.
    for (uint16_t command : {1, 2, 3, 4})
        server.respond(15, command, [this](const WireFrame& request) { return answer(request); });
}

FakeScript FakeMessaging::answer(const WireFrame& request) {
    HeatValue record;
    // A payload that does not decode is refused before the command is looked at, so the stored
    // messages and the next number stay as they were.
    if (!DecodeHeat(request.payload, &record)) {
        FakeScript refused;
        refused.action = FakeAction::ErrorReply;
        refused.errorCode = 1;
        return refused;
    }
    // Commands 2 to 4 select by this number through matches, where 0 selects every stored message.
    // A send ignores it and takes a new number.
    uint32_t messageId = static_cast<uint32_t>(record.numberOf(TAG_MESSAGE_ID));
    switch (request.command) {
    case 1: {
        FakeMessage message;
        message.messageId = mNextId++;
        message.target = record.numberOf(TAG_TARGET);
        message.flags = static_cast<uint32_t>(record.numberOf(TAG_FLAGS));
        message.values[0] = static_cast<uint32_t>(record.numberOf(TAG_MESSAGE_VALUE_A));
        message.values[1] = static_cast<uint32_t>(record.numberOf(TAG_MESSAGE_VALUE_B));
        message.values[2] = static_cast<uint32_t>(record.numberOf(TAG_MESSAGE_VALUE_C));
        // Looks up the sender's entity from its user index, the reverse of the map's direction.
        // The loop does not stop at a match, so of two entities with the same index the higher id
        // wins; with none listed the source stays 0.
        for (const auto& entry : userIndexByEntity) {
            if (entry.second == request.userIndex)
                message.source = USER_OBJECT_TYPE | entry.first;
        }
        auto name = nameByUserIndex.find(request.userIndex);
        message.sourceName = name != nameByUserIndex.end() ? name->second : std::string();
        if (const HeatValue* attributes = record.find(TAG_ATTR_MAP)) {
            for (const auto& entry : attributes->entries)
                message.attributes.emplace_back(static_cast<uint32_t>(entry.first.number), entry.second.text);
        }
        // Stored before the recipient is looked up, so a message that reaches nobody can still be
        // fetched, touched or purged.
        mMessages.push_back(message);
        HeatValue reply;
        reply.u32(TAG_MESSAGE_ID, message.messageId);
        FakeScript script;
        script.payload = EncodeHeat(reply);
        int recipient = recipientOf(message.target);
        // The reply goes to the sender's user index and the notification to the recipient's, both
        // over the connection the request came on.
        if (recipient >= 0) {
            script.action = FakeAction::Notify;
            script.notifyUser = static_cast<uint8_t>(recipient);
            script.notificationId = 1;
            script.notificationPayload = ServerMessagePayload(message);
        }
        return script;
    }
    case 2: {
        uint32_t count = 0;
        FakeScript script = resultAnswer(0);
        for (const FakeMessage& message : mMessages) {
            if (matches(message, messageId)) {
                ++count;
                script.pushes.push_back({15, 1, ServerMessagePayload(message)});
            }
        }
        // The count is known only after the loop, so this payload replaces the 0 put in above. The
        // server queues the reply first and the pushes after it.
        HeatValue reply;
        reply.u32(TAG_RESULT_VALUE, count);
        script.payload = EncodeHeat(reply);
        return script;
    }
    case 3: {
        uint32_t count = 0;
        // Messages that do not match are kept in their old order; a number nobody has removes
        // nothing and answers 0.
        std::vector<FakeMessage> kept;
        for (const FakeMessage& message : mMessages) {
            if (matches(message, messageId))
                ++count;
            else
                kept.push_back(message);
        }
        mMessages.swap(kept);
        return resultAnswer(count);
    }
    case 4: {
        uint32_t count = 0;
        // Iterates by reference so that the mark lands on the stored message. One touched before
        // is counted again.
        for (FakeMessage& message : mMessages) {
            if (matches(message, messageId)) {
                message.touched = true;
                ++count;
            }
        }
        return resultAnswer(count);
    }
    default: {
        FakeScript silence;
        silence.action = FakeAction::Silence;
        return silence;
    }
    }
}

}  // namespace vexortest

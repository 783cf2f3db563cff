// The records of the messaging, playgroups and rooms components: through their
// registries (the visit order and defaults are checked with every registry in
// GeneratedRecordsTest), a filled record survives encode and decode, and both
// copy modes place every text in one table of exactly the size the source asks
// for, still whole once the source is gone; then the member tables' figures,
// golden bytes, enums and cuts.
#include "messagingcomponent.h"
#include "messagingtypes.h"
#include "playgroups.h"
#include "playgroupscomponent.h"
#include "rooms.h"
#include "roomscomponent.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorconnection.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordFillers.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Vexor;

namespace {

class ComponentRecordsTest : public VexorTest::LeakCheckedTest {};

// Returns the first entry of a registry's array and writes the number of entries through the
// reference.
typedef const TdfRecordInfo* (*RegistryFunction)(uint32_t&);

// Adding or dropping a registry here changes the total of 81 that the first test checks.
const RegistryFunction kComponentRegistries[] = {
    &Registry::messagingtypesRecords,
    &Registry::playgroupsRecords,
    &Registry::roomsRecords,
};

// Every record class of the three components, in registry order.
std::vector<TdfRecordInfo> componentRecords() {
    std::vector<TdfRecordInfo> records;
    for (RegistryFunction registry : kComponentRegistries) {
        uint32_t count = 0;
        const TdfRecordInfo* infos = registry(count);
        // The entries are copied by value into one vector, one registry after the other, and a
        // registry with a count of 0 adds nothing.
        records.insert(records.end(), infos, infos + count);
    }
    return records;
}

// Comparing hex text lets a failed check print both encodings in readable form.
std::string hex(const std::vector<uint8_t>& bytes) { return VexorTest::hexText(bytes.data(), bytes.size()); }

}  // namespace

// Runs one pipeline per record class: fill, encode as the reference, copy onto itself, decode a
// copy of the bytes, clone in both modes, then destroy the source and encode the clones again.
// Contents are compared through their encodings, so a member is covered as far as it is written to
// the wire.
TEST_F(ComponentRecordsTest, FilledRecordsSurviveEncodeDecodeAndBothCopies) {
    const std::vector<TdfRecordInfo> records = componentRecords();
    for (const TdfRecordInfo& info : records) {
        SCOPED_TRACE(info.name);
        Tdf* filled = info.create(MEM_GROUP_FRAMEWORK);
        ASSERT_NE(filled, nullptr);
        VexorTest::FillingVisitor filling;
        filled->visit(filling, *filled);
        // Taken once after filling. Later encodings of this record, of the decoded one and of the
        // clones must all equal it.
        std::vector<uint8_t> bytes = VexorTest::encodeRecord(*filled);
        for (bool exact : {true, false}) {
            // Source and target are the same object, the case in which a copier that cleared its
            // target first would lose the data.
            TdfCopier self(exact);
            self.visit(*filled, *filled);
            EXPECT_EQ(hex(VexorTest::encodeRecord(*filled)), hex(bytes)) << "a copy into itself changes nothing";
        }

        // The decoder gets its own buffer because decoded texts can point into it. The buffer has
        // to live until decoded is destroyed, and bytes stays untouched as the reference.
        std::vector<uint8_t> storage = bytes;
        Tdf* decoded = info.create(MEM_GROUP_FRAMEWORK_TEMP);
        EXPECT_TRUE(VexorTest::decodeBytes(storage, *decoded));
        EXPECT_EQ(hex(VexorTest::encodeRecord(*decoded)), hex(bytes)) << "decode(encode(r)) encodes like r";
        // The group has to be the one the record was created in. The source lives in
        // MEM_GROUP_FRAMEWORK, while the decoded record and the clones live in the temporary
        // group.
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, decoded);

        // The clones are kept past the loop, exact at index 0 and capacity at index 1, so that
        // they can be checked once the source is gone.
        Tdf* copies[2] = {nullptr, nullptr};
        for (bool exact : {true, false}) {
            SCOPED_TRACE(exact ? "exact copy" : "capacity copy");
            Tdf* copy = filled->clone(MEM_GROUP_FRAMEWORK_TEMP, exact);
            ASSERT_NE(copy, nullptr);
            // Asked of the source, in the same mode as the clone. Exact mode counts the characters
            // present plus a terminator per text; capacity mode counts the full declared size of
            // each text.
            uint32_t required = filled->getRequiredStringBufferSize(exact);
            TdfBufferTable* table = copy->getBufferTable();
            if (required == 0) {
                EXPECT_EQ(table, nullptr) << "a record without texts gets no table";
            } else {
                ASSERT_NE(table, nullptr);
                EXPECT_EQ(table->getSize(), required) << "the table is the size the source asks for";
                // Takes the start and the end of the table's buffer and counts texts of the copy
                // that lie elsewhere, such as one still pointing at the source.
                VexorTest::TextPlacement placement(table->getBuffer(), table->getBuffer() + table->getSize());
                copy->visit(placement, *copy);
                EXPECT_EQ(placement.mOutside, 0) << "every text of the copy lies in its one table";
            }
            copies[exact ? 0 : 1] = copy;
        }
        // Destroying the source before the last encoding exposes a clone that still borrows its
        // texts.
        destroyInGroup(MEM_GROUP_FRAMEWORK, filled);
        for (Tdf* copy : copies) {
            if (copy) {
                EXPECT_EQ(hex(VexorTest::encodeRecord(*copy)), hex(bytes)) << "the copy outlives its source whole";
            }
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
        }
    }
    // Without a fixed total, the loop above would also pass on a short or empty list.
    EXPECT_EQ(records.size(), 81u) << "every record class of the messaging, playgroups and rooms schemas";
}

namespace {

// Measures a record straight from its constructor. An unset text still costs its terminator in
// exact mode and its full capacity otherwise, which is why a fresh ServerMessage gives 1 and 257.
template <typename Record>
uint32_t freshSize(bool exact) {
    Record record(MEM_GROUP_FRAMEWORK);
    return record.getRequiredStringBufferSize(exact);
}

// A repeated key replaces the earlier text, as the entry is written through operator[]. The value
// type holds 1024 characters and a terminator, so an entry counts 1025 in capacity mode whatever
// its length.
void addAttribute(Messaging::ClientMessage& message, uint32_t key, const char* text) {
    TdfString<1025> value;
    value.set(text);
    message.getAttrMap()[key] = value;
}

// An entry of an attribute map (names of 32 characters, values of 256).
template <typename Map>
void addEntry(Map& map, const char* key, const char* text) {
    // Both sizes include the terminator, so an attribute entry counts 33 + 257 = 290 in capacity
    // mode. In exact mode "mode" with "ranks" counts 5 + 6 = 11.
    TdfString<33> name;
    name.set(key);
    TdfString<257> value;
    value.set(text);
    map[name] = value;
}

}  // namespace

// The figures the member tables give for both ways of counting a copy's texts.
TEST_F(ComponentRecordsTest, StringBufferSizes) {
    // The record is built inside size, so the two modes are measured on separate records with the
    // same content, and neither measurement can influence the other.
    struct Case {
        const char* name = "";
        std::function<uint32_t(bool)> size;
        uint32_t exact = 0;
        uint32_t capacity = 0;
    };
    // The expected sums are written out by part. Nested records bring their own figures: in
    // JoinRoomResponse, 6 and 854 are those of RoomCategoryData, and 5 and 757 are those of a
    // fresh RoomData. Fresh maps and lists add nothing, because entries count from the moment they
    // exist.
    const Case cases[] = {
        {"fresh ClientMessage", &freshSize<Messaging::ClientMessage>, 0, 0},
        {"ClientMessage with a two-character and an empty text",
         [](bool exact) {
             Messaging::ClientMessage message(MEM_GROUP_FRAMEWORK);
             // "hi" takes 3 bytes with its terminator and the empty text takes 1, giving 4.
             // Capacity mode counts two full values, 2 * 1025 = 2050.
             addAttribute(message, 1, "hi");
             addAttribute(message, 2, "");
             return message.getRequiredStringBufferSize(exact);
         },
         3 + 1, 2050},
        {"fresh ServerMessage: its unset TdfString<257>", &freshSize<Messaging::ServerMessage>, 1, 257},
        {"ServerMessage with one payload attribute",
         [](bool exact) {
             Messaging::ServerMessage message(MEM_GROUP_FRAMEWORK);
             // "ann" takes 4 bytes and "hello" in the nested payload takes 6, giving 10 in exact
             // mode; capacity mode gives 257 + 1025 = 1282.
             message.setSourceName("ann");
             addAttribute(message.getPayload(), 0xff01, "hello");
             return message.getRequiredStringBufferSize(exact);
         },
         4 + 6, 257 + 1025},
        {"GetMessagesResponse, two messages, one attribute",
         [](bool exact) {
             Messaging::GetMessagesResponse response(MEM_GROUP_FRAMEWORK);
             // This first message stays fresh and still counts its unset source name, 1 or 257.
             // The second adds 2 bytes for "x" to its own 1, so the totals are 4 and 1539.
             response.getMessages().pull_back();
             addAttribute(response.getMessages().pull_back()->getPayload(), 7, "x");
             return response.getRequiredStringBufferSize(exact);
         },
         1 + 1 + 2, 257 + 257 + 1025},
        {"FetchMessageRequest", &freshSize<Messaging::FetchMessageRequest>, 0, 0},
        {"PurgeMessageRequest", &freshSize<Messaging::PurgeMessageRequest>, 0, 0},
        {"TouchMessageRequest", &freshSize<Messaging::TouchMessageRequest>, 0, 0},
        {"SendMessageResponse", &freshSize<Messaging::SendMessageResponse>, 0, 0},
        {"FetchMessageResponse", &freshSize<Messaging::FetchMessageResponse>, 0, 0},
        {"DynamicConfig", &freshSize<Messaging::DynamicConfig>, 0, 0},
        {"two three-letter attribute entries",
         [](bool exact) {
             Playgroups::SetPlaygroupAttributesRequest request(MEM_GROUP_FRAMEWORK);
             // Two entries of 4 + 4 bytes make 16, and 2 * 290 makes 580.
             addEntry(request.getPlaygroupAttributes(), "abc", "def");
             addEntry(request.getPlaygroupAttributes(), "ghi", "jkl");
             return request.getRequiredStringBufferSize(exact);
         },
         16, 580},
        {"fresh PlaygroupInfo: three texts and an address with none active", &freshSize<Playgroups::PlaygroupInfo>, 3,
         65 + 33 + 37 + 257},
        {"PlaygroupInfo with a 4-character name and a 5-character value",
         [](bool exact) {
             Playgroups::PlaygroupInfo info(MEM_GROUP_FRAMEWORK);
             // A fresh PlaygroupInfo gives 3 and 392, where the address adds 257 in capacity mode
             // and nothing in exact mode. This entry adds 5 + 6 = 11 and 290, for 14 and 682.
             addEntry(info.getPlaygroupAttributes(), "mode", "ranks");
             return info.getRequiredStringBufferSize(exact);
         },
         3 + 11, 392 + 290},
        {"JoinPlaygroupRequest", &freshSize<Playgroups::JoinPlaygroupRequest>, 2 + 1, 290 + 257 + 33},
        {"NotifyJoinPlaygroup, a member without and one with three attributes",
         [](bool exact) {
             Playgroups::NotifyJoinPlaygroup join(MEM_GROUP_FRAMEWORK);
             // The member without attributes still counts 2 and 547. The other one adds three
             // entries of 2 + 2 bytes, so 12 and 3 * 290 = 870. With the playgroup's own 3 and 392
             // the totals are 19 and 2356.
             join.getPlaygroupMemberInfos().pull_back();
             Playgroups::PlaygroupMemberInfo* member = join.getPlaygroupMemberInfos().pull_back();
             for (const char* key : {"a", "b", "c"})
                 addEntry(member->getMemberAttributes(), key, "1");
             return join.getRequiredStringBufferSize(exact);
         },
         3 + 2 + 2 + 12, 392 + 547 + 547 + 870},
        {"LookupPlaygroupInfoList, two playgroups, one attribute",
         [](bool exact) {
             Playgroups::LookupPlaygroupInfoList list(MEM_GROUP_FRAMEWORK);
             // Left fresh, so it counts 3 and 392 like any unset PlaygroupInfo. The next one adds
             // an entry of 2 + 2 bytes, for totals of 10 and 1074.
             list.getPlaygroupInfoList().pull_back();
             addEntry(list.getPlaygroupInfoList().pull_back()->getPlaygroupAttributes(), "k", "v");
             return list.getRequiredStringBufferSize(exact);
         },
         3 + 3 + 4, 392 + 392 + 290},
        {"NotifyXboxSessionInfo holding blob bytes",
         [](bool exact) {
             Playgroups::NotifyXboxSessionInfo info(MEM_GROUP_FRAMEWORK);
             // Blob bytes are not text: five of them leave both counts at 0, so they take no room
             // in a copy's text table.
             info.getXboxSessionBlobA().setData(reinterpret_cast<const uint8_t*>("bytes"), 5);
             return info.getRequiredStringBufferSize(exact);
         },
         0, 0},
        {"LookupPlaygroupInfoRequest", &freshSize<Playgroups::LookupPlaygroupInfoRequest>, 0, 0},
        {"PlaygroupCensusData", &freshSize<Playgroups::PlaygroupCensusData>, 0, 0},
        {"fresh RoomData: five unset texts", &freshSize<Rooms::RoomData>, 5, 757},
        {"RoomData named abc, two criteria and one attribute",
         [](bool exact) {
             Rooms::RoomData room(MEM_GROUP_FRAMEWORK);
             // The name grows from 1 byte to 4 while the other four texts stay at 1. Three entries
             // of 4 bytes add 12, for 20 in all. Capacity mode counts a criterion as 98 where an
             // attribute counts 290, so the total is 757 + 2 * 98 + 290 = 1243.
             room.setName("abc");
             addEntry(room.getEntryCriteria(), "a", "1");
             addEntry(room.getEntryCriteria(), "b", "2");
             addEntry(room.getAttributes(), "c", "3");
             return room.getRequiredStringBufferSize(exact);
         },
         4 + 1 + 1 + 1 + 1 + 12, 757 + 196 + 290},
        {"JoinRoomRequest", &freshSize<Rooms::JoinRoomRequest>, 2, 50},
        {"CreateRoomRequest, one attribute and two criteria",
         [](bool exact) {
             Rooms::CreateRoomRequest request(MEM_GROUP_FRAMEWORK);
             // On top of the request's own 2 and 210, the attribute adds 11 and the two criteria
             // add 4 each, giving 21. Capacity mode gives 210 + 290 + 196 = 696.
             addEntry(request.getRoomAttributes(), "mode", "ranks");
             addEntry(request.getEntryCriteria(), "a", "1");
             addEntry(request.getEntryCriteria(), "b", "2");
             return request.getRequiredStringBufferSize(exact);
         },
         2 + 11 + 8, 210 + 290 + 98 * 2},
        {"CreateCategoryRequest", &freshSize<Rooms::CreateCategoryRequest>, 4, 468},
        {"RoomCategoryData, one criterion and one client metadata entry",
         [](bool exact) {
             Rooms::RoomCategoryData category(MEM_GROUP_FRAMEWORK);
             // In exact mode this criterion and the metadata entry cost the same 4 bytes. In
             // capacity mode they differ, 98 against 290, so the totals are 14 and 854 + 98 + 290
             // = 1242.
             addEntry(category.getEntryCriteria(), "a", "1");
             addEntry(category.getClientMetaData(), "b", "2");
             return category.getRequiredStringBufferSize(exact);
         },
         6 + 8, 854 + 98 + 290},
        {"RoomsPopulationUpdate, rooms of three and one attributes",
         [](bool exact) {
             Rooms::RoomsPopulationUpdate update(MEM_GROUP_FRAMEWORK);
             // A number stored under a number has no text and adds nothing to either count.
             update.getPopulation()[7] = 12;
             for (uint32_t room : {1u, 2u}) {
                 // The element is allocated by the map that will hold it, filled, and then stored
                 // under its room id. Room 1 gets three entries and room 2 gets one, so the counts
                 // are 4 * (2 + 2) = 16 and 4 * 290 = 1160.
                 Rooms::RoomsPopulationUpdate::RoomAttributes* attributes =
                     update.getPopulationAttributes().allocate_element();
                 for (const char* key : room == 1 ? std::vector<const char*>{"a", "b", "c"} : std::vector<const char*>{"d"})
                     addEntry(attributes->getAttributeMap(), key, "v");
                 update.getPopulationAttributes()[room] = attributes;
             }
             return update.getRequiredStringBufferSize(exact);
         },
         4 * 4, 1160},
        {"RoomsPopulationUpdate::RoomAttributes with a 4- and a 5-character text",
         [](bool exact) {
             Rooms::RoomsPopulationUpdate::RoomAttributes attributes(MEM_GROUP_FRAMEWORK);
             addEntry(attributes.getAttributeMap(), "mode", "ranks");
             return attributes.getRequiredStringBufferSize(exact);
         },
         11, 290},
        {"JoinRoomResponse", &freshSize<Rooms::JoinRoomResponse>, 2 + 6 + 5 + 1, 226 + 854 + 757 + 65},
        {"RoomMemberData", &freshSize<Rooms::RoomMemberData>, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size(true), c.exact) << c.name << ", exact";
        EXPECT_EQ(c.size(false), c.capacity) << c.name << ", capacity";
    }
}

// Pins the wire form byte by byte, so a changed tag, member order or default shows up here.
// MessageValueB and MessageValueC are not set and still appear as zeros: the encoder does not
// leave out unset numbers.
TEST_F(ComponentRecordsTest, ClientMessageGoldenBytes) {
    Messaging::ClientMessage message(MEM_GROUP_FRAMEWORK_TEMP);
    // Added before key 1 on purpose of order: the expected bytes have key 1 first, since the map
    // is written by key and not by insertion.
    addAttribute(message, 0xff01, "gg");
    addAttribute(message, 1, "hi");
    message.getFlags().setFilterProfanity();
    message.setMessageValueA(7);
    // Goes out most significant byte first, as 78 02 00 01 00 00 00 05.
    message.setTarget(0x7802000100000005ull);
    EXPECT_EQ(VexorTest::encodeHex(message),
              VexorTest::expect("87 4D 32 C2 74 00 00 00 01 1F 03 68 69 00 00 00 FF 01 03 67 67 00 "  // AttrMap, by key
                                "9A C8 67 74 00 00 00 04 "                  // Flags: FilterProfanity
                                "CF 48 74 74 00 00 00 07 "                  // MessageValueA
                                "D2 19 C0 74 00 00 00 00 "                  // MessageValueB
                                "D2 1C A7 98 78 02 00 01 00 00 00 05 "      // Target: user 5
                                "D3 9C 25 74 00 00 00 00"));                // MessageValueC
}

// The input does not come from the SDK's encoder, so a mistake shared by encoder and decoder
// cannot cancel itself out. Members stand in ascending tag order, and a 00 byte closes the nested
// payload before the outer record goes on.
TEST_F(ComponentRecordsTest, HandWrittenServerMessageDecodes) {
    std::vector<uint8_t> bytes = VexorTest::hexBytes(
        "9A C8 67 74 00 00 00 03 "                                      // Flags
        "B6 7A 64 74 00 00 01 00 "                                      // MessageId 256
        "BA 1B 65 14 " + VexorTest::textHex("ann") +                   // SourceName
        "C3 9B 24 00 87 4D 32 C1 74 00 00 FF 01 1F 03 " + VexorTest::textHex("gg") +
        "D2 1C A7 98 00 04 00 01 00 00 00 09 00 "                      // Payload: one text, a game target
        "CF 28 E5 98 78 02 00 01 00 00 00 05 "                          // Source
        "D2 9B 65 74 00 00 00 2A");                                     // ServerValue
    // Declared after bytes and so destroyed before it, which keeps texts that point into the
    // buffer valid for the record's whole life.
    Messaging::ServerMessage message(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, message));
    EXPECT_EQ(message.getFlags().getBits(), 3u);
    EXPECT_EQ(message.getMessageId(), 256u);
    EXPECT_STREQ(message.getSourceName(), "ann");
    // Asserted, not just expected, because the checks that follow read begin() and an empty map
    // has no first entry.
    ASSERT_EQ(message.getPayload().getAttrMap().size(), 1u);
    EXPECT_STREQ(message.getPayload().getAttrMap().begin()->second.c_str(), "gg");
    EXPECT_EQ(message.getPayload().getAttrMap().begin()->first, 0xff01u);
    EXPECT_EQ(message.getPayload().getTarget(), 0x0004000100000009ull);
    EXPECT_EQ(message.getSource(), 0x7802000100000005ull);
    EXPECT_EQ(message.getServerValue(), 42u);
}

TEST_F(ComponentRecordsTest, EnumsAndFlags) {
    Messaging::MessageOrder order = Messaging::ORDER_DEFAULT;
    // order starts at another value, so a parse that returned true without storing its result
    // would fail on the next line.
    EXPECT_TRUE(Messaging::ParseMessageOrder("order_time_desc", order)) << "names are found ignoring case";
    EXPECT_EQ(order, Messaging::ORDER_TIME_DESC);
    EXPECT_FALSE(Messaging::ParseMessageOrder(nullptr, order));
    EXPECT_FALSE(Messaging::ParseMessageOrder("ORDER_NEWEST", order));
    EXPECT_EQ(order, Messaging::ORDER_TIME_DESC) << "a failed parse keeps the value";
    EXPECT_STREQ(Messaging::MessageOrderToString(Messaging::ORDER_TIME_ASC), "ORDER_TIME_ASC");
    // 3 has no name in the enum, so the lookup has to fall back to a fixed text.
    EXPECT_STREQ(Messaging::MessageOrderToString(static_cast<Messaging::MessageOrder>(3)), "UNKNOWN");
    EXPECT_STREQ(Messaging::sMessageOrder_EnumInfo[2].mName, "ORDER_TIME_DESC");

    Messaging::MessageFlags flags;
    // The flag has the value 4. A word of 4 therefore sets it, while 3, which is 1 + 2, sets other
    // bits and leaves it off.
    flags.setBits(4);
    EXPECT_TRUE(flags.getFilterProfanity());
    flags.setBits(3);
    EXPECT_FALSE(flags.getFilterProfanity());
    // Starting from 3, setting the flag gives 7 and clearing it gives 3 again, so both operations
    // must touch a single bit.
    flags.setFilterProfanity();
    flags.clearFilterProfanity();
    EXPECT_EQ(flags.getBits(), 3u) << "clearing a flag leaves the other bits";
}

// Every copy holds at most N - 1 characters: through the setter, and when a
// decoded text of N + 5 characters (zero-copy, pointing into the payload) is
// copied in either mode.
TEST_F(ComponentRecordsTest, TextsAreCutAtCapacityMinusOne) {
    // One loop handles different record classes through Tdf pointers. text and set cast back to
    // the concrete class without a check, so the three functions of a case must name the same
    // class.
    struct Case {
        const char* name = "";
        // The declared size with the terminator included, so one character fewer than this can be
        // kept.
        uint32_t capacity = 0;
        // Tag used to place the text in a hand-built payload. It has a meaning only within its
        // record: SourceName, PlaygroupInfo.Name and RoomData.Name all use 0xba1b65 with different
        // capacities.
        uint32_t tag = 0;
        std::function<Tdf*()> make;
        std::function<const char*(const Tdf&)> text;
        std::function<void(Tdf&, const char*)> set;
        std::vector<uint32_t> recordsAfter;  // tags of nested records that follow the text, sent empty
    };
    const Case cases[] = {
        {"ServerMessage.SourceName", 257, 0xba1b65,
         [] { return createInGroup<Messaging::ServerMessage>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Messaging::ServerMessage&>(r).getSourceName(); },
         [](Tdf& r, const char* t) { static_cast<Messaging::ServerMessage&>(r).setSourceName(t); },
         {0xc39b24}},
        {"PlaygroupInfo.UniqueKey", 33, 0xd6b979,
         [] { return createInGroup<Playgroups::PlaygroupInfo>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Playgroups::PlaygroupInfo&>(r).getUniqueKey(); },
         [](Tdf& r, const char* t) { static_cast<Playgroups::PlaygroupInfo&>(r).setUniqueKey(t); },
         {}},
        {"PlaygroupInfo.UUID", 37, 0xd75a64,
         [] { return createInGroup<Playgroups::PlaygroupInfo>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Playgroups::PlaygroupInfo&>(r).getUUID(); },
         [](Tdf& r, const char* t) { static_cast<Playgroups::PlaygroupInfo&>(r).setUUID(t); },
         {}},
        {"PlaygroupInfo.Name", 65, 0xba1b65,
         [] { return createInGroup<Playgroups::PlaygroupInfo>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Playgroups::PlaygroupInfo&>(r).getName(); },
         [](Tdf& r, const char* t) { static_cast<Playgroups::PlaygroupInfo&>(r).setName(t); },
         {}},
        {"JoinRoomRequest.Password", 17, 0xc21cf3,
         [] { return createInGroup<Rooms::JoinRoomRequest>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Rooms::JoinRoomRequest&>(r).getPassword(); },
         [](Tdf& r, const char* t) { static_cast<Rooms::JoinRoomRequest&>(r).setPassword(t); },
         {}},
        {"RoomData.Name", 193, 0xba1b65,
         [] { return createInGroup<Rooms::RoomData>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Rooms::RoomData&>(r).getName(); },
         [](Tdf& r, const char* t) { static_cast<Rooms::RoomData&>(r).setName(t); },
         {}},
        {"RoomCategoryData.ExtraTextB", 385, 0x925ce3,
         [] { return createInGroup<Rooms::RoomCategoryData>(MEM_GROUP_FRAMEWORK_TEMP); },
         [](const Tdf& r) { return static_cast<const Rooms::RoomCategoryData&>(r).getExtraTextB(); },
         [](Tdf& r, const char* t) { static_cast<Rooms::RoomCategoryData&>(r).setExtraTextB(t); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For JoinRoomRequest.Password the capacity is 17, so 22 characters go in and 16 must
        // remain.
        const std::string overlong(c.capacity + 5, 'q');
        Tdf* record = c.make();
        c.set(*record, overlong.c_str());
        EXPECT_EQ(strlen(c.text(*record)), c.capacity - 1u) << "the setter keeps N - 1 characters";
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, record);

        // The setter would already shorten the text, so the overlong form has to be put on the
        // wire without going through the record.
        vexortest::HeatValue wire;
        wire.str(c.tag, overlong);
        for (uint32_t tag : c.recordsAfter)
            wire.add(tag, vexortest::HeatValue::Record());
        const std::vector<uint8_t> payload = vexortest::EncodeHeat(wire);
        // The cut must not depend on where the decoder keeps its texts, so both settings run
        // against the same payload.
        for (bool useStringBuffer : {false, true}) {
            Tdf* decoded = c.make();
            // A new buffer for each pass. It lives until the end of the loop body, so decoded
            // texts may point into it while they are checked and cloned.
            std::vector<uint8_t> storage = payload;
            // An overlong text is not a decode error: the call succeeds and the text is shortened.
            EXPECT_TRUE(VexorTest::decodeBytes(storage, *decoded, useStringBuffer));
            EXPECT_EQ(strlen(c.text(*decoded)), c.capacity - 1u) << "a decoded text is cut to its member";
            // The clones are made from the decoded record, so a copier that took the full wire
            // text would give N + 5 characters here.
            for (bool exact : {true, false}) {
                Tdf* copy = decoded->clone(MEM_GROUP_FRAMEWORK_TEMP, exact);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(strlen(c.text(*copy)), c.capacity - 1u) << (exact ? "exact" : "capacity") << " copy";
                destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
            }
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, decoded);
        }
    }
}

// The message texts are map values of 1025 bytes: cut the same way.
TEST_F(ComponentRecordsTest, MessageTextsAreCutAtCapacityMinusOne) {
    // 1030 is the value type's 1025 plus 5, the same excess as in the member cases.
    const std::string overlong(1030, 'w');
    Messaging::ClientMessage set(MEM_GROUP_FRAMEWORK_TEMP);
    addAttribute(set, 1, overlong.c_str());
    EXPECT_EQ(strlen(set.getAttrMap().begin()->second.c_str()), 1024u) << "the setter keeps N - 1 characters";

    // Built as a wire value because a TdfString<1025> could not hold the overlong text that the
    // decoder has to receive.
    vexortest::HeatValue attributes = vexortest::HeatValue::Map(vexortest::HEAT_UINT32, vexortest::HEAT_STRING);
    attributes.entries.emplace_back(vexortest::HeatValue::Integer(vexortest::HEAT_UINT32, 1),
                                    vexortest::HeatValue::String(overlong));
    vexortest::HeatValue wire;
    // This is the tag of the attribute map, seen as the bytes 87 4D 32 at the start of the golden
    // ClientMessage.
    wire.add(0x874d32, attributes);
    const std::vector<uint8_t> payload = vexortest::EncodeHeat(wire);
    for (bool useStringBuffer : {false, true}) {
        std::vector<uint8_t> storage = payload;
        Messaging::ClientMessage decoded(MEM_GROUP_FRAMEWORK_TEMP);
        EXPECT_TRUE(VexorTest::decodeBytes(storage, decoded, useStringBuffer));
        ASSERT_EQ(decoded.getAttrMap().size(), 1u);
        EXPECT_EQ(strlen(decoded.getAttrMap().begin()->second.c_str()), 1024u) << "a decoded text is cut to its member";
        for (bool exact : {true, false}) {
            // The clone is a separate record in the temporary group and has to be destroyed there,
            // while decoded is a local that cleans up by itself.
            Messaging::ClientMessage* copy = decoded.clone(MEM_GROUP_FRAMEWORK_TEMP, exact);
            EXPECT_EQ(strlen(copy->getAttrMap().begin()->second.c_str()), 1024u) << (exact ? "exact" : "capacity");
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
        }
    }
}

// Covers copyInto with one record as both source and target, holding a direct text and a text in a
// nested record's map. Both modes work on the same message, so the capacity pass starts from
// whatever the exact pass left behind.
TEST_F(ComponentRecordsTest, CopyIntoItselfChangesNothing) {
    Messaging::ServerMessage message(MEM_GROUP_FRAMEWORK);
    message.setSourceName("ann");
    addAttribute(message.getPayload(), 3, "text");
    std::vector<uint8_t> before = VexorTest::encodeRecord(message);
    for (bool exact : {true, false}) {
        message.copyInto(message, exact);
        EXPECT_EQ(VexorTest::encodeRecord(message), before) << (exact ? "exact" : "capacity");
    }
}

TEST_F(ComponentRecordsTest, HandWrittenNotifyJoinPlaygroupDecodes) {
    using VexorTest::textHex;
    // Builds one member as hex text. The length digit counts the terminator, so "ann" gives 14 and
    // "cy" gives 13. It is a single digit printed in decimal, so a name passed here can have at
    // most eight characters. The closing 00 00 ends the user record and then the member record.
    auto member = [](const char* slot, const char* vexorId, const std::string& name) {
        return std::string("CE 99 00 31 ") + slot +                        // SlotId
               " D7 39 72 00 A6 40 00 74 00 00 00 " + vexorId + " " +      // User: VexorId
               "BA 1B 65 1" + std::to_string(name.size() + 1) + " " + textHex(name) + "00 00 ";  // Name; ends
    };
    // Slots 00 to 02 and ids 2A to 2C rise together, which lets the loop below compute the
    // expected values from its index. The joining id 2B is that of bob, the second member.
    std::vector<uint8_t> bytes = VexorTest::hexBytes(
        "A6 E9 AF 00 "                                                      // PlaygroupInfo
        "BA 1B 65 15 " + textHex("club") + "C2 7A 64 74 00 00 00 09 00 "    //   Name, Id
        "B6 CC F4 A1 03 00 " + member("00", "2A", "ann") + member("01", "2B", "bob") + member("02", "2C", "cy") +
        "D7 39 72 74 00 00 00 2B");                                         // JoiningVexorId
    Playgroups::NotifyJoinPlaygroup join(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, join));
    EXPECT_EQ(join.getPlaygroupInfo().getId(), 9u);
    EXPECT_STREQ(join.getPlaygroupInfo().getName(), "club");
    EXPECT_EQ(join.getJoiningVexorId(), 0x2Bu);
    // Must hold before the loop indexes the list.
    ASSERT_EQ(join.getPlaygroupMemberInfos().size(), 3u);
    const char* names[] = {"ann", "bob", "cy"};
    for (uint32_t i = 0; i < 3; ++i) {
        const Playgroups::PlaygroupMemberInfo& info = *join.getPlaygroupMemberInfos()[i];
        EXPECT_EQ(info.getSlotId(), i);
        EXPECT_EQ(info.getUser().getVexorId(), 0x2Au + i);
        EXPECT_STREQ(info.getUser().getName(), names[i]);
        // The bytes carry no network address for the members, so the decoded address has to stay
        // without an active member.
        EXPECT_EQ(info.getNetworkAddress().getActiveMemberIndex(), static_cast<uint32_t>(NetworkAddress::MEMBER_UNSET));
    }
}

TEST_F(ComponentRecordsTest, PlaygroupEnumsFlagsAndKeys) {
    Playgroups::PlaygroupJoinability joinability = Playgroups::PLAYGROUP_OPEN;
    EXPECT_TRUE(Playgroups::ParsePlaygroupJoinability("playgroup_closed", joinability));
    EXPECT_EQ(joinability, Playgroups::PLAYGROUP_CLOSED);
    // The full enumerator name is required: the part after the prefix does not match, even though
    // letter case is ignored.
    EXPECT_FALSE(Playgroups::ParsePlaygroupJoinability("CLOSED", joinability));
    EXPECT_FALSE(Playgroups::ParsePlaygroupJoinability(nullptr, joinability));
    EXPECT_EQ(joinability, Playgroups::PLAYGROUP_CLOSED) << "a failed parse keeps the value";
    EXPECT_STREQ(Playgroups::PlaygroupMemberRemoveReasonToString(Playgroups::PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON),
                 "PLAYGROUP_MEMBER_REMOVE_TITLE_BASE_REASON");
    EXPECT_STREQ(Playgroups::PlaygroupMemberRemoveReasonToString(static_cast<Playgroups::PlaygroupMemberRemoveReason>(4)),
                 "UNKNOWN") << "title-defined reasons have no name";
    EXPECT_STREQ(Playgroups::PlaygroupCensusEnumToString(Playgroups::GM_NUM_OF_PLAYERS_IN_GROUP),
                 "GM_NUM_OF_PLAYERS_IN_GROUP");
    EXPECT_STREQ(Playgroups::PlaygroupDestroyReasonToString(static_cast<Playgroups::PlaygroupDestroyReason>(2)), "UNKNOWN");

    Playgroups::MemberPermissions permissions;
    // 0x10 is the highest of the five flags. The four below it must stay off, which shows that the
    // masks do not overlap.
    permissions.setBits(0x10);
    EXPECT_TRUE(permissions.getModifyPlaygroupJoinControls());
    EXPECT_FALSE(permissions.getDestroyPlaygroup() || permissions.getJoinGame() || permissions.getKickPlaygroupMember() ||
                 permissions.getModifyPlaygroupAttributes());
    // Sets every bit except the low five, so a getter that tested the word for non-zero would fail
    // here.
    permissions.setBits(0xFFFFFFE0u);
    EXPECT_FALSE(permissions.getDestroyPlaygroup() || permissions.getJoinGame() || permissions.getKickPlaygroupMember() ||
                 permissions.getModifyPlaygroupAttributes() || permissions.getModifyPlaygroupJoinControls())
        << "bits above 4 set no flag";
    // 0x1F is 1 + 2 + 4 + 8 + 16, the five flags together.
    permissions.setBits(0x1F);
    EXPECT_TRUE(permissions.getDestroyPlaygroup() && permissions.getJoinGame() && permissions.getKickPlaygroupMember() &&
                permissions.getModifyPlaygroupAttributes() && permissions.getModifyPlaygroupJoinControls());

    Playgroups::SetMemberAttributesRequest request(MEM_GROUP_FRAMEWORK);
    addEntry(request.getMemberAttributes(), "Mode", "ranked");
    // operator[] finds the entry made for "Mode", so this value replaces "ranked" and no second
    // entry appears.
    addEntry(request.getMemberAttributes(), "MODE", "casual");
    ASSERT_EQ(request.getMemberAttributes().size(), 1u) << "names that differ only in case are one key";
    EXPECT_STREQ(request.getMemberAttributes().begin()->second.c_str(), "casual");
}

// The setters run in another order than the expected bytes, because the encoder writes by
// ascending tag, from 8F 4A 64 up to CA DA 64. "door" is sent with length 5, terminator included.
// PseudoValue is not set and is still written, as a lone terminator.
TEST_F(ComponentRecordsTest, JoinRoomRequestGoldenBytes) {
    Rooms::JoinRoomRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setRoomId(0x1234);
    request.setCategoryId(7);
    request.setPassword("door");
    request.setInviterId(42);
    request.setIsUserInvited(1);
    EXPECT_EQ(VexorTest::encodeHex(request),
              VexorTest::expect("8F 4A 64 74 00 00 00 07 "                 // CategoryId
                                "A6 EA 64 74 00 00 00 2A "                 // InviterId
                                "A6 ED B4 21 01 "                          // IsUserInvited
                                "C2 1C F3 15 64 6F 6F 72 00 "              // Password
                                "C3 68 6C 11 00 "                          // PseudoValue, empty
                                "CA DA 64 74 00 00 12 34"));               // RoomId
}

// Nested records are written inline and closed by a 00 byte, after which the outer record goes on.
// The same tag occurs at several levels, such as CA DA 64 for the room id in both MemberData and
// RoomData, so the nesting alone decides where a value lands.
TEST_F(ComponentRecordsTest, HandWrittenJoinRoomResponseDecodes) {
    using VexorTest::textHex;
    std::vector<uint8_t> bytes = VexorTest::hexBytes(
        "8E 48 74 00 8F 4A 64 74 00 00 00 07 "                            // CategoryData: CategoryId 7,
        "9A C8 67 74 00 00 00 04 BA 1B 65 14 " + textHex("cat") + "00 " + //   Pseudo flag, Name
        "8F 2A 74 12 " + textHex("x") +                                   // EntryCriteriaText
        "B6 48 74 00 8B AA 64 74 00 00 00 2B CA DA 64 74 00 00 00 63 00 " // MemberData: user 43, room 99
        "CA 48 74 00 8F 4A 64 74 00 00 00 07 BA 1B 65 15 " + textHex("hall") +
        "CA DA 64 74 00 00 00 63 00 "                                      // RoomData: category 7, room 99
        "DA 48 74 00 BA 1B 65 14 " + textHex("top") + "DB 7A 64 74 00 00 00 03 00 "  // ViewData: view 3
        "DA 5C B3 74 00 00 00 05");                                        // ReplyValue
    Rooms::JoinRoomResponse reply(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(bytes, reply));
    EXPECT_EQ(reply.getCategoryData().getCategoryId(), 7u);
    EXPECT_TRUE(reply.getCategoryData().getFlags().getPseudo());
    EXPECT_STREQ(reply.getCategoryData().getName(), "cat");
    EXPECT_STREQ(reply.getEntryCriteriaText(), "x");
    EXPECT_EQ(reply.getMemberData().getVexorId(), 43u);
    // 0x63 is 99 and is sent in the member data as well as the room data. Checking both shows that
    // the second record was not skipped or merged into the first.
    EXPECT_EQ(reply.getMemberData().getRoomId(), 99u);
    EXPECT_EQ(reply.getRoomData().getRoomId(), 99u);
    EXPECT_STREQ(reply.getRoomData().getName(), "hall");
    EXPECT_EQ(reply.getViewData().getViewId(), 3u);
    EXPECT_STREQ(reply.getViewData().getName(), "top");
    EXPECT_EQ(reply.getReplyValue(), 5u);
}

TEST_F(ComponentRecordsTest, RoomEnumsAndFlags) {
    typedef Rooms::RoomReplicationContext Room;
    typedef Rooms::RoomViewReplicationContext View;
    // Starts on a reason other than the expected one, so the parse has to store its result to
    // pass.
    Room::RoomUpdateReason reason = Room::DELETED_EXPANDED_ROOM;
    EXPECT_TRUE(Room::ParseRoomUpdateReason("config_reloaded", reason));
    EXPECT_EQ(reason, 4) << "CONFIG_RELOADED is 4 for rooms";
    View::RoomViewUpdateReason viewReason = View::USER_ROOM_CREATED;
    // The same name has another value in this enum, so the two parse functions cannot share a
    // table: the rooms' table would give 4 here.
    EXPECT_TRUE(View::ParseRoomViewUpdateReason("CONFIG_RELOADED", viewReason));
    EXPECT_EQ(viewReason, 0) << "and 0 for views";
    EXPECT_STREQ(Room::RoomUpdateReasonToString(static_cast<Room::RoomUpdateReason>(9)), "UNKNOWN");
    // Pins the position of the name in the table, which would shift if an entry were inserted
    // before it.
    EXPECT_STREQ(Rooms::sRoomMemberReplicationContext_RoomMemberReplicationReason_EnumInfo[5].mName, "ROOM_DESTROYED");
    EXPECT_STREQ(Rooms::sRoomCategoryReplicationContext_RoomCategoryUpdateReason_EnumInfo[3].mName, "ATTRIBUTES_UPDATE");

    struct Case {
        uint32_t bits = 0;
        bool pseudo = false;
        bool autoRemove = false;
    };
    // 4 and 8 are separate flags and 12 is both of them. 3 sets neither, yet the clone below must
    // still carry it.
    const Case cases[] = {{4, true, false}, {8, false, true}, {12, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        Rooms::RoomCategoryData category(MEM_GROUP_FRAMEWORK_TEMP);
        category.getFlags().setBits(c.bits);
        EXPECT_EQ(category.getFlags().getPseudo(), c.pseudo) << c.bits;
        EXPECT_EQ(category.getFlags().getAutoRemoveMember(), c.autoRemove) << c.bits;
        Rooms::RoomCategoryData* copy = category.clone(MEM_GROUP_FRAMEWORK_TEMP, true);
        EXPECT_EQ(copy->getFlags().getBits(), c.bits) << "the whole word is copied";
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
    }
}

namespace {

// The hook is a plain function installed without a context pointer, so the lines are collected in
// a global. It keeps its content between cases and has to be cleared before each one.
std::vector<std::string> gRoomLog;
void captureRoomLog(const char* text, void*) { gRoomLog.push_back(text); }

}  // namespace

// A room or category password never shows in a printout or message dump,
// while the record's other texts do.
TEST_F(ComponentRecordsTest, PasswordsStayOutOfMessageDumps) {
    // The hook and the dump switch are both global settings: one collects the log text, the other
    // makes logMessage print the record's members. Both are put back at the end, so later tests do
    // not log into gRoomLog.
    Debug::SetLoggingHook(&captureRoomLog, nullptr);
    VexorConnection::setRecordDumps(true);
    struct Case {
        const char* name = "";
        std::function<Tdf*()> make;
    };
    // Each record gets one password and one ordinary text. The second makes the check meaningful,
    // as an empty dump would also contain no password.
    const Case cases[] = {
        {"JoinRoomRequest",
         [] {
             auto* r = createInGroup<Rooms::JoinRoomRequest>(MEM_GROUP_FRAMEWORK_TEMP);
             r->setPassword("pw-secret");
             r->setPseudoValue("shown-text");
             return static_cast<Tdf*>(r);
         }},
        {"CreateRoomRequest",
         [] {
             auto* r = createInGroup<Rooms::CreateRoomRequest>(MEM_GROUP_FRAMEWORK_TEMP);
             r->setPassword("pw-secret");
             r->setName("shown-text");
             return static_cast<Tdf*>(r);
         }},
        {"CreateCategoryRequest",
         [] {
             auto* r = createInGroup<Rooms::CreateCategoryRequest>(MEM_GROUP_FRAMEWORK_TEMP);
             r->setPassword("pw-secret");
             r->setCategoryText("shown-text");
             return static_cast<Tdf*>(r);
         }},
        {"RoomCategoryData",
         [] {
             auto* r = createInGroup<Rooms::RoomCategoryData>(MEM_GROUP_FRAMEWORK_TEMP);
             r->setPassword("pw-secret");
             r->setName("shown-text");
             return static_cast<Tdf*>(r);
         }},
    };
    for (const Case& c : cases) {
        gRoomLog.clear();
        Tdf* record = c.make();
        VexorConnection::logMessage(false, false, "req", record, 1, 21, 20, 0);
        // A dump can arrive in several log calls, so the pieces are joined before searching.
        std::string dumped;
        for (const std::string& line : gRoomLog)
            dumped += line;
        EXPECT_EQ(dumped.find("pw-secret"), std::string::npos) << c.name << ":\n" << dumped;
        EXPECT_NE(dumped.find("shown-text"), std::string::npos) << c.name << ": the other texts are shown\n" << dumped;
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, record);
    }
    VexorConnection::setRecordDumps(false);
    Debug::SetLoggingHook(&DefaultLogFunction, nullptr);
}

// Decoded maps come out in key order whatever order the peer sent.
TEST_F(ComponentRecordsTest, DecodedMapsAreSorted) {
    // Sent as zeta, Alpha, mid, so a decoder that kept the order of arrival would fail.
    vexortest::HeatValue texts = vexortest::HeatValue::TextMap({{"zeta", "1"}, {"Alpha", "2"}, {"mid", "3"}});
    vexortest::HeatValue numbers = vexortest::HeatValue::Map(vexortest::HEAT_UINT32, vexortest::HEAT_STRING);
    // 0xff01 is 65281, so the keys arrive as largest, smallest, middle and must come out as 7,
    // 300, 65281.
    for (uint32_t key : {0xff01u, 7u, 300u})
        numbers.entries.emplace_back(vexortest::HeatValue::Integer(vexortest::HEAT_UINT32, key),
                                     vexortest::HeatValue::String("t"));
    // Both record classes carry their attribute map under the same tag, one with text keys and the
    // other with numeric keys. The record that decodes the bytes determines which kind is
    // expected.
    std::vector<uint8_t> attributes = vexortest::EncodeHeat(vexortest::HeatValue().add(0x874d32, texts));
    std::vector<uint8_t> message = vexortest::EncodeHeat(vexortest::HeatValue().add(0x874d32, numbers));
    Playgroups::SetPlaygroupAttributesRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(attributes, request));
    std::string order;
    // Walks the map in its own iteration order. A space follows each name, hence the one at the
    // end of the expected text.
    for (const auto& entry : request.getPlaygroupAttributes())
        order += std::string(entry.first.c_str()) + " ";
    EXPECT_EQ(order, "Alpha mid zeta ") << "names in order, letter case ignored";
    Messaging::ClientMessage client(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(VexorTest::decodeBytes(message, client));
    std::vector<uint32_t> keys;
    for (const auto& entry : client.getAttrMap())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<uint32_t>{7, 300, 0xff01}));
}

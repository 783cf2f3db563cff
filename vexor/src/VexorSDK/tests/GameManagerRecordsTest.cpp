// The game-manager component's records: one conformance pass over every
// record of the registry, the member defaults and visiting order the tables
// give, the enumerations and the settings bit set, tags whose kind differs by
// record, string-buffer figures, goldens written with the fake server's
// writer, copies and clones, and the secret kept out of printouts.
#include "gamebrowser.h"
#include "gamemanager.h"
#include "matchmaker.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/tdf/tdfcopier.h"
#include "VexorSDK/vexorconnection.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordFillers.h"
#include "RecordingVisitor.h"
#include "online/FakeGameManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Vexor;
using namespace Vexor::GameManager;
using VexorTest::decodeBytes;
using VexorTest::encodeHex;
using VexorTest::textHex;
using vexortest::HeatValue;

namespace {

// The fixture adds no state of its own. Its base supplies the mAllocator that one test reads to
// count bad frees. Tests that install a logging hook or switch record dumps on change process-wide
// settings, so they put them back at their end for the tests that follow.
class GameManagerRecordsTest : public VexorTest::LeakCheckedTest {};

// Records in this file are created, cloned and destroyed through this one group. RecordDeleter
// frees to it, so a record made in another group, or through an allocator passed by hand, must not
// be put in a RecordPtr.
const MemoryGroupId kGroup = MEM_GROUP_FRAMEWORK_TEMP;

// The registry's create functions and clone hand back a raw Tdf pointer whose memory came from the
// group, so the default delete of unique_ptr would not match the way it was allocated. This
// deleter returns the record to the group instead.
struct RecordDeleter {
    void operator()(Tdf* record) const { destroyInGroup(kGroup, record); }
};
typedef std::unique_ptr<Tdf, RecordDeleter> RecordPtr;

// The component's schemas: sessions, rules, matchmaking, game browsing. The
// session records' capacity figures count every element they hold; the
// others count a list or map of records by one new element, so the texts of
// fuller elements get storage of their own in a capacity-form copy.
struct RecordRegistry {
    const char* schema;
    // Points at a Registry function that returns the first entry of the schema's record table and
    // writes the table's length to count. The caller walks the entries by index and uses their
    // name and create members.
    const TdfRecordInfo* (*records)(uint32_t& count);
    // The exact length the table must have. A record added to or dropped from a schema fails the
    // conformance pass until this figure is changed with it, so the pass cannot shrink unnoticed.
    uint32_t expectedCount;
    // Decides whether the pass also demands, for a capacity-form clone, that no text lies outside
    // the clone's one buffer. In length form that demand holds for every schema, whatever this
    // flag says.
    bool capacityCoversEveryText;
};
const RecordRegistry kRegistries[] = {
    {"gamemanager", &Registry::gamemanagerRecords, 74, true},
    {"legacyrules", &Registry::legacyrulesRecords, 21, false},
    {"customrules", &Registry::customrulesRecords, 5, false},
    {"matchmaker", &Registry::matchmakerRecords, 13, false},
    {"gamebrowser", &Registry::gamebrowserRecords, 12, false},
};

// Searches the tables in order for an exact, case-sensitive match of the full name, namespace
// included, and creates a new record from the entry. A name that is not found records a failure
// and gives a null pointer. ADD_FAILURE is used because the ASSERT macros return without a value
// and so cannot stand in a function that returns one, which is why callers assert on the result
// before they use it.
RecordPtr create(const char* name) {
    for (const RecordRegistry& registry : kRegistries) {
        uint32_t count = 0;
        const TdfRecordInfo* infos = registry.records(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (strcmp(infos[i].name, name) == 0)
                return RecordPtr(infos[i].create(kGroup));
        }
    }
    ADD_FAILURE() << name << " is not in a registry";
    return RecordPtr();
}

// Gives the same text form as encodeHex gives for a record, so raw bytes and an encoded record can
// be compared as strings and a mismatch prints readably.
std::string hexOf(const std::vector<uint8_t>& bytes) { return VexorTest::hexText(bytes.data(), bytes.size()); }

// Notes the plain members of one record (not of nested ones) by tag: numbers
// and enumerations as numbers, texts as texts, fixed lists as their counts.
class MemberValues : public VexorTest::RecordingVisitor {
public:
    // Keeps the address of the record to be noted. The visit methods compare each parent with it
    // by identity, so the visitor must be sent over this very object: run over an equal copy, it
    // would note nothing.
    explicit MemberValues(const Tdf& owner) : mOwner(&owner) {}
    // Keyed by the three-byte tag. Reading a tag that was never visited through operator[] inserts
    // a zero, so a test that expects 0 has to check count first to tell a zero member from an
    // absent one.
    std::map<uint32_t, uint64_t> numbers;
    // A tag that was never visited reads as an empty text here, for the same reason as in the map
    // of numbers.
    std::map<uint32_t, std::string> texts;

// Generates one override for each plain type. The visit passes a tag word with the tag in its
// upper three bytes, so the shift by 8 turns 0xD2586D00 into the 0xD2586D that the tables here
// use. Signed values are sign-extended on the way to 64 bits: an int32 of -1 would be noted as
// sixteen F digits, not eight. The using declaration after the overrides keeps the base's other
// visit overloads visible, which these would otherwise hide.
#define VEXOR_NOTE_PLAIN(Type)                                                                  \
    bool visit(Tdf&, Tdf& parent, uint32_t tag, Type& value, Type, Type) override {              \
        if (&parent == mOwner)                                                                  \
            numbers[tag >> 8] = static_cast<uint64_t>(value);                                   \
        return true;                                                                            \
    }
    VEXOR_NOTE_PLAIN(bool)
    VEXOR_NOTE_PLAIN(int8_t)
    VEXOR_NOTE_PLAIN(uint8_t)
    VEXOR_NOTE_PLAIN(int16_t)
    VEXOR_NOTE_PLAIN(uint16_t)
    VEXOR_NOTE_PLAIN(int32_t)
    VEXOR_NOTE_PLAIN(uint32_t)
    VEXOR_NOTE_PLAIN(int64_t)
    VEXOR_NOTE_PLAIN(uint64_t)
#undef VEXOR_NOTE_PLAIN
    bool visit(Tdf&, Tdf& parent, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char*) override {
        // Members of nested records come through the same visitor with another parent. Without
        // this test a nested member with the same tag would overwrite the owner's.
        if (&parent == mOwner)
            texts[tag >> 8] = value.c_str();
        return true;
    }
    // Notes how many elements the list holds, not what they are. A slot-capacity list of two zeros
    // therefore appears in numbers as 2, and its entries need a check of their own.
    bool visit(Tdf&, Tdf& parent, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) override {
        if (&parent == mOwner)
            numbers[tag >> 8] = value.vectorSize();
        return true;
    }
    bool visit(Tdf&, Tdf& parent, uint32_t tag, TdfBitfield& value, const TdfBitfield&) override {
        if (&parent == mOwner)
            numbers[tag >> 8] = value.getBits();
        return true;
    }
    using VexorTest::RecordingVisitor::visit;

private:
    // Not owned. It is compared and never followed, so the values stay readable after the record
    // is gone.
    const Tdf* mOwner;
};

// The record is passed twice, as the object whose members are walked and as the root handed to the
// visitor. The result is returned by value, which lets a test index straight into it, as in
// valuesOf(join).numbers[tag].
MemberValues valuesOf(Tdf& record) {
    MemberValues values(record);
    record.visit(values, record);
    return values;
}

// Encodes with the fake server's writer and not with the SDK's. Goldens built this way are
// independent of the code under test, so a mistake in the SDK's encoder cannot appear on both
// sides of a comparison.
std::vector<uint8_t> payloadOf(const HeatValue& record) { return vexortest::EncodeHeat(record); }

// Adds one entry for each pair in the order the container gives them. It neither sorts nor merges
// keys, so a test decides what goes on the wire by the entries it passes.
HeatValue textMap(const vexortest::FakeAttributes& entries) {
    HeatValue map = HeatValue::Map(vexortest::HEAT_STRING, vexortest::HEAT_STRING);
    for (const auto& entry : entries)
        map.entries.emplace_back(HeatValue::String(entry.first), HeatValue::String(entry.second));
    return map;
}

// Keeps order and duplicates. The element type is set before the loop, so an empty input still
// gives a list typed as texts.
HeatValue textList(const std::vector<std::string>& texts) {
    HeatValue list = HeatValue::List(vexortest::HEAT_STRING);
    for (const std::string& text : texts)
        list.elements.push_back(HeatValue::String(text));
    return list;
}

// A game of two players as the fake server sends it: the first player with
// two attributes and a host-name address, the second with neither.
vexortest::FakeGame twoPlayerGame() {
    vexortest::FakeGame game;
    game.gameId = 77;
    game.name = "r05_arena";
    game.state = IN_GAME;
    // Sets the bits 0x1, 0x2, 0x4 and 0x100. The join notification test reads the word back whole
    // and also asks one of its accessors.
    game.settings = 0x107;
    game.publicSlots = 8;
    game.privateSlots = 2;
    game.maxPlayers = 10;
    game.topology = 132;
    game.protocolVersion = 1;
    game.protocolVersionText = "match_any_protocol";
    game.hostId = 501;
    game.hostSlot = 0;
    game.admins = {501, 502};
    // The order matters for the byte-for-byte comparisons: the SDK sorts attribute keys with case
    // ignored, which puts "map" before "Mode". In plain byte order the capital M would come first,
    // and the record encoded again would differ from what was sent.
    game.attributes = {{"map", "harbour"}, {"Mode", "ctf"}};
    game.hostAddresses = {{"host.example", 3659}};
    // The first figure of each entry is the capacity and the second the team id: the decoded
    // second entry is expected to have capacity 4 and id 20.
    game.teams = {{4, 10, 0}, {4, 20, 1}};
    game.uuid = "6b1f0e6c-0000-4000-8000-000000000077";
    game.persistedId = "persisted-77";
    // Eleven characters. Tests expect a byte count of 11 for it, and the printout test searches
    // for the start of this text, so a change here must be carried over to both.
    game.persistedIdSecret = "SECRETBYTES";
    return game;
}

// The two players differ on purpose. The first has custom data, attributes, an address and a team;
// the second leaves these at the fake's defaults, so one roster covers both the filled and the
// bare form of a player.
std::vector<vexortest::FakeGamePlayer> twoPlayers() {
    vexortest::FakeGamePlayer first;
    first.playerId = 501;
    first.gameId = 77;
    first.name = "Vandrel";
    // Each of the eight bytes is different, so a value that was cut to 32 bits or had its bytes
    // swapped would not compare equal.
    first.externalId = 0x1122334455667788ull;
    first.accountLocale = 0x656E5553;
    first.customData = "cd";
    // Listed in the order the SDK sorts them with case ignored, "class" before "Rank", so that
    // encoding the decoded player gives the same bytes.
    first.attributes = {{"class", "scout"}, {"Rank", "7"}};
    first.address = {"p1.example", 3660};
    first.slotId = 0;
    first.state = ACTIVE_CONNECTED;
    first.teamId = 10;
    first.teamIndex = 0;
    vexortest::FakeGamePlayer second;
    second.playerId = 502;
    second.gameId = 77;
    second.name = "Oska";
    second.slotId = 1;
    second.slotType = SLOT_PRIVATE;
    second.state = ACTIVE_CONNECTING;
    return {first, second};
}

}  // namespace

// Runs each registered record through the same steps: visiting order and defaults, decoding from
// nothing, a round trip of a filled record in both decoding modes, then copy and clone in both
// forms. SCOPED_TRACE names the schema and record, since the checks themselves are the same for
// all of them.
TEST_F(GameManagerRecordsTest, EveryRecordOfTheRegistryFollowsThePattern) {
    for (const RecordRegistry& registry : kRegistries) {
        SCOPED_TRACE(registry.schema);
        uint32_t count = 0;
        const TdfRecordInfo* infos = registry.records(count);
        // An ASSERT, because with a wrong count the loop below would either miss records or say
        // little about the table it was meant to cover.
        ASSERT_EQ(count, registry.expectedCount) << "every record of the component's tables is registered";
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(infos[i].name);
            RecordPtr fresh(infos[i].create(kGroup));
            ASSERT_TRUE(fresh);
            VexorTest::RecordingVisitor recorder;
            fresh->visit(recorder, *fresh);
            const Tdf* parent = nullptr;
            uint32_t last = 0;
            for (const VexorTest::RecordingVisitor::Call& call : recorder.calls) {
                // Only neighbouring calls with the same parent are compared. When the walk enters
                // a nested record, or comes back from one, the comparison starts afresh from that
                // call. The test is strictly greater, so two members with the same tag fail as
                // well.
                if (call.parent == parent) {
                    EXPECT_GT(call.tagWord, last) << "members of one record are visited in ascending tag order";
                }
                parent = call.parent;
                last = call.tagWord;
                EXPECT_TRUE(call.equalsDefault) << "tag 0x" << std::hex << (call.tagWord >> 8)
                                                << ": the constructor sets the default the visit hands along";
            }
            // Taken after the visit and used below as the reference for a record decoded from
            // nothing.
            const std::string defaults = encodeHex(*fresh);

            // Decoded from nothing, a new record keeps every default (the decoder
            // reports the nested records it did not find).
            RecordPtr fromNothing(infos[i].create(kGroup));
            std::vector<uint8_t> empty;
            decodeBytes(empty, *fromNothing);
            EXPECT_EQ(encodeHex(*fromNothing), defaults) << "an empty payload gives the defaults";

            RecordPtr filled(infos[i].create(kGroup));
            // The filler writes through the references that visit hands out, so it needs no
            // knowledge of the record's class. The filled record is then encoded once, and those
            // bytes are the reference for the copies and clones that follow.
            VexorTest::FillingVisitor filler;
            filled->visit(filler, *filled);
            std::vector<uint8_t> bytes = VexorTest::encodeRecord(*filled);
            for (bool stringBuffer : {false, true}) {
                // Each round decodes from a copy, so the reference bytes stay as they were
                // whatever decoding does with its input. The record is new each time too, so
                // nothing left from the first mode can hide a loss in the second.
                std::vector<uint8_t> storage = bytes;
                RecordPtr decoded(infos[i].create(kGroup));
                EXPECT_TRUE(decodeBytes(storage, *decoded, stringBuffer));
                EXPECT_EQ(encodeHex(*decoded), hexOf(bytes)) << "decoded and encoded again, byte for byte";
            }
            // The rounds are chained. The first, in length form, ends by replacing the filled
            // record with its clone, so the second, in capacity form, copies and clones a clone.
            // This also shows that a clone is good enough to serve as a source.
            for (bool onlyNeeded : {true, false}) {
                SCOPED_TRACE(onlyNeeded ? "length form" : "capacity form");
                RecordPtr copy(infos[i].create(kGroup));
                TdfCopier copier(onlyNeeded);
                copier.visit(*copy, *filled);
                EXPECT_EQ(encodeHex(*copy), hexOf(bytes)) << "a copy encodes as its source";
                RecordPtr clone(filled->clone(kGroup, onlyNeeded));
                ASSERT_TRUE(clone);
                // Has to be asked of the source before it is reset further down. It is the figure
                // the clone's buffer is expected to match exactly, no byte more or less.
                const uint32_t required = filled->getRequiredStringBufferSize(onlyNeeded);
                // A record that needs no text storage may have no buffer table at all. Its absence
                // is accepted only where the figure is 0, as the else branch checks.
                if (const TdfBufferTable* table = clone->getBufferTable()) {
                    EXPECT_EQ(table->getSize(), required);
                    // The range runs from the buffer's first byte to one past its last. The
                    // placement visitor counts the texts it finds outside that range, and a count
                    // of 0 means no text needed storage of its own.
                    VexorTest::TextPlacement placement(table->getBuffer(), table->getBuffer() + table->getSize());
                    clone->visit(placement, *clone);
                    if (onlyNeeded || registry.capacityCoversEveryText) {
                        EXPECT_EQ(placement.mOutside, 0) << "the figure covers every text: all lie in the one buffer";
                    }
                } else {
                    EXPECT_EQ(required, 0u) << "a record with texts gets a buffer";
                }
                // The source goes before the clone is encoded. If the clone still pointed at a
                // text, list or nested record of the source, the comparison would read freed
                // memory instead of the expected bytes.
                filled.reset();
                EXPECT_EQ(encodeHex(*clone), hexOf(bytes)) << "a clone outlives its source";
                // Gives the next round a live source, since the old one has just been destroyed.
                filled = std::move(clone);
            }
        }
    }
}

// Pins single defaults by record and tag. The conformance pass shows only that constructor and
// visit agree with each other; if both held the same wrong value it would still succeed, and this
// table would not.
TEST_F(GameManagerRecordsTest, DefaultsTheTablesSingleOut) {
    struct Case {
        const char* record;
        uint32_t tag;
        uint64_t expected;
    };
    // For a list the expected figure is its number of entries, and for a bit set its word. Some
    // tags appear with different defaults in different records: 0xD2586D is 0xFFFF in a join
    // request but 0 in NotifyGroupPreJoinedGame, so a default may not be carried from one record
    // to another by its tag.
    const Case cases[] = {
        {"Vexor::GameManager::ReplicatedGamePlayer", 0xD2586D, 0xFFFF},       // TeamId
        {"Vexor::GameManager::ReplicatedGamePlayer", 0xD29938, 0xFFFF},       // TeamIndex
        {"Vexor::GameManager::ReplicatedGamePlayer", 0xD69900, 0xFFFFFFFF},   // ExtraPlayerValue32
        {"Vexor::GameManager::ReplicatedGameData", 0xA33973, 0xFFFFFFFF},     // ExtraGameValue32
        {"Vexor::GameManager::ReplicatedGameData", 0x8E1C00, 2},              // SlotCapacities: two entries
        {"Vexor::GameManager::CreateGameRequest", 0xD2586D, 0xFFFF},
        {"Vexor::GameManager::CreateGameRequest", 0xD29938, 0xFFFF},
        {"Vexor::GameManager::CreateGameRequest", 0xC23870, 2},
        {"Vexor::GameManager::SetPlayerCapacityRequest", 0xC23870, 2},
        {"Vexor::GameManager::NotifyGameCapacityChange", 0x8E1C00, 2},
        {"Vexor::GameManager::JoinGameRequest", 0xAAD974, 1},                 // JoinMethod JOIN_BY_BROWSING
        {"Vexor::GameManager::JoinGameRequest", 0xD2586D, 0xFFFF},
        {"Vexor::GameManager::JoinGameRequest", 0xD29938, 0xFFFF},
        {"Vexor::GameManager::JoinGameByUserListRequest", 0xAAD974, 1},
        {"Vexor::GameManager::JoinGameByUserListRequest", 0xD2586D, 0xFFFF},
        {"Vexor::GameManager::JoinGameByGroupMasterRequest", 0xAAD974, 1},
        {"Vexor::GameManager::JoinGameByGroupMasterRequest", 0xD29938, 0xFFFF},
        {"Vexor::GameManager::TeamCapacity", 0xD29900, 0},                    // TeamId 0 here
        {"Vexor::GameManager::NotifyGroupPreJoinedGame", 0xD2586D, 0},        // and in the pre-join
        {"Vexor::GameManager::NotifyGroupPreJoinedGame", 0xD29938, 0},
        {"Vexor::GameManager::NotifyGroupPreJoinedGame", 0xAAD974, 1},
        {"Vexor::GameManager::NotifyGroupPreJoinedGame", 0xCE9900, 0xFFFFFFFF},  // a uint32 SlotId
        {"Vexor::GameManager::GetGameListRequest", 0xB23870, 0xFFFFFFFF},           // ListCapacity
        {"Vexor::GameManager::GetGameListRequest", 0xBAFAAD, 1},                    // IgnoreGameJoinMethod
        {"Vexor::GameManager::GetGameListRequest", 0xA67BAF, 0},                    // IgnoreGameEntryCriteria
        {"Vexor::GameManager::RosterSizeRulePrefs", 0xC23870, 65535},               // MaxPlayerCount
        {"Vexor::GameManager::RosterSizeRulePrefs", 0xC2DA6E, 0},
        {"Vexor::GameManager::DNFRulePrefs", 0x92E980, 101},
        {"Vexor::GameManager::RankedGameRulePrefs", 0xDA1B35, 1},                   // UNRANKED
        {"Vexor::GameManager::GameSizeRulePrefs", 0xC23870, 1},
        {"Vexor::GameManager::GameSizeRulePrefs", 0xC23BB4, 1},
        {"Vexor::GameManager::GameSizeRulePrefs", 0xC2DA6E, 1},
        {"Vexor::GameManager::NotifyMatchmakingFinished", 0xD73A64, 0xFFFFFFFF},    // UserId
        {"Vexor::GameManager::NotifyMatchmakingAsyncStatus", 0xD73A64, 0xFFFFFFFF},
        {"Vexor::GameManager::GameBrowserGameData", 0x8E1C00, 2},                   // two slot capacities
        {"Vexor::GameManager::GameBrowserGameData", 0xC23BB4, 2},                   // two player counts
        {"Vexor::GameManager::StartMatchmakingRequest", 0xB6F925, 0},               // SessionMode word
        {"Vexor::GameManager::CreateGameStatus", 0x976CF4, 0},                      // EvaluateStatus word
        {"Vexor::GameManager::GenericRuleConfig", 0x874E70, 0},                     // PLAYER_ATTRIBUTE
    };
    for (const Case& c : cases) {
        // The trace prints the tag in decimal, so a failure for 0xD2586D shows as 13785197.
        SCOPED_TRACE(std::string(c.record) + " tag " + std::to_string(c.tag));
        RecordPtr record = create(c.record);
        ASSERT_TRUE(record);
        MemberValues values = valuesOf(*record);
        // Comes before the value is read because operator[] would create a missing entry as 0, and
        // the cases that expect 0 would then succeed for a member the record does not have.
        ASSERT_EQ(values.numbers.count(c.tag), 1u) << "the record has the member";
        EXPECT_EQ(values.numbers[c.tag], c.expected);
    }
    // The table above pins the number of slot capacities and not their contents, so the two
    // entries are read here.
    CreateGameRequest request(kGroup);
    EXPECT_EQ(request.getSlotCapacities()[0], 0);
    EXPECT_EQ(request.getSlotCapacities()[1], 0);
    EXPECT_EQ(request.getGameSettings().getBits(), 0u);
}

TEST_F(GameManagerRecordsTest, JoinRequestsVisitInTagOrderNotDeclarationOrder) {
    JoinGameRequest request(kGroup);
    VexorTest::RecordingVisitor recorder;
    request.visit(recorder, request);
    std::vector<uint32_t> tags;
    for (const VexorTest::RecordingVisitor::Call& call : recorder.calls) {
        // The network address and the user are records with members of their own. Their calls are
        // left out; the two members that hold them still appear, because those belong to the
        // request itself.
        if (call.parent == &request)
            tags.push_back(call.tagWord >> 8);
    }
    // Ascending order is what the wire needs, whatever order the class declares its members in.
    // PlayerAttribs comes first here because 0x874D32 is the lowest tag.
    const std::vector<uint32_t> expected = {0x874D32, 0x8B4C2C, 0x9E9900, 0x9F6972, 0xAAD974,
                                            0xC2E974, 0xCECBF4, 0xD2586D, 0xD29938, 0xD73972};
    EXPECT_EQ(tags, expected) << "PlayerAttribs, GroupId, GameId, GameProtocolVersionString, JoinMethod, "
                                 "PlayerNetworkAddress, RequestedSlotType, JoiningTeamId, JoiningTeamIndex, User";
}

TEST_F(GameManagerRecordsTest, EnumerationNamesAndValues) {
    struct Case {
        const char* name;
        std::function<std::string()> result;
        const char* expected;
    };
    // Builds a case for the parser that starts from a chosen state. The state is printed whether
    // or not the name was found, so "false 7" shows that a failed parse left the caller's value
    // alone, while "true 131" shows that it was replaced.
    auto parsed = [](const char* text, int32_t start) {
        return [text, start] {
            GameState state = static_cast<GameState>(start);
            bool found = ParseGameState(text, state);
            return std::string(found ? "true " : "false ") + std::to_string(state);
        };
    };
    const Case cases[] = {
        {"lower-case name", parsed("in_game", 0), "true 131"},
        {"a blank for the underscore", parsed("IN GAME", 7), "false 7"},
        {"null name", parsed(nullptr, 5), "false 5"},
        {"GameState 2", [] { return std::string(GameStateToString(static_cast<GameState>(2))); }, "UNKNOWN"},
        {"GameState 130", [] { return std::string(GameStateToString(static_cast<GameState>(130))); }, "PRE_GAME"},
        {"JoinMethod 3", [] { return std::string(JoinMethodToString(static_cast<JoinMethod>(3))); }, "UNKNOWN"},
        {"JoinMethod 15",
         [] { return std::string(JoinMethodToString(SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME)); },
         "SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME"},
        {"PlayerRemovedReason 11",
         [] { return std::string(PlayerRemovedReasonToString(static_cast<PlayerRemovedReason>(11))); }, "UNKNOWN"},
        {"census 1000", [] { return std::string(GameManagerCensusEnumToString(GM_GAME_ATTRIBUTE_START)); },
         "GM_GAME_ATTRIBUTE_START"},
        {"slot type by name",
         [] {
             // Starting from SLOT_PUBLIC, which is 0, means the 2 in the expected "1 2" can only
             // come from the parser. The leading 1 is the bool found, as std::to_string prints it.
             SlotType type = SLOT_PUBLIC;
             bool found = ParseSlotType("max_slot_type", type);
             return std::to_string(found) + " " + std::to_string(type);
         },
         "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result(), c.expected);
    }
    EXPECT_STREQ(GAME_PROTOCOL_VERSION_MATCH_ANY, "match_any_protocol");
    EXPECT_STREQ(ATTRIBUTE_NAME_VALUE_SEPARATOR, ",");

    // A reason past the table travels and copies unchanged.
    std::vector<uint8_t> bytes = payloadOf(HeatValue::Record().i32(0xCA5873, 11));
    NotifyPlayerRemoved removed(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, removed));
    // Compared as a number because 11 has no name in the enumeration. Decoding must not clamp it
    // or fall back to a default; only the text form says UNKNOWN.
    EXPECT_EQ(static_cast<int32_t>(removed.getPlayerRemovedReason()), 11);
    NotifyPlayerRemoved copy(kGroup);
    removed.copyInto(copy, true);
    EXPECT_EQ(static_cast<int32_t>(copy.getPlayerRemovedReason()), 11);
    EXPECT_STREQ(PlayerRemovedReasonToString(copy.getPlayerRemovedReason()), "UNKNOWN");
}

TEST_F(GameManagerRecordsTest, SettingsBitsTravelWhole) {
    GameSettings settings;
    EXPECT_EQ(settings.getBits(), 0u);
    settings.setOpenToBrowsing();
    settings.setOpenToInvites();
    // Browsing and invites together make 0x5, that is the bits 0x1 and 0x4. The setters add to the
    // word, so the second call must not clear what the first one set.
    EXPECT_EQ(settings.getBits(), 0x5u);
    EXPECT_FALSE(settings.getHostMigratable());
    settings.setEnablePersistedGameId();
    EXPECT_TRUE(settings.getEnablePersistedGameId());

    // 0x8 has no accessor: encoding, decoding and copying carry it all the same.
    SetGameSettingsRequest request(kGroup);
    request.setGameId(9);
    // Written through setBits since no setter reaches this bit. A copy or an encoder that went
    // through the named accessors would lose it.
    request.getGameSettings().setBits(0x8);
    std::vector<uint8_t> bytes = VexorTest::encodeRecord(request);
    // Each member takes eight bytes: three of tag, one byte that both of these 32-bit members
    // share, and the value with its most significant byte first. GameId 9 comes before the
    // settings word 8 because 0x9E9900 is the lower tag.
    EXPECT_EQ(hexOf(bytes), VexorTest::expect("9E 99 00 74 00 00 00 09 9F 39 74 74 00 00 00 08"));
    SetGameSettingsRequest decoded(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, decoded));
    EXPECT_EQ(decoded.getGameSettings().getBits(), 0x8u);
    SetGameSettingsRequest copy(kGroup);
    decoded.copyInto(copy, false);
    EXPECT_EQ(copy.getGameSettings().getBits(), 0x8u);
}

namespace {

// At namespace scope because the logging hook is a plain function pointer and cannot capture a
// local. The test clears it before each decode.
std::vector<std::string> gFixedListLog;
// Ignores the context pointer, which the test passes as null, and stores the text as a
// std::string, so the log holds even if the caller reuses its buffer.
void captureFixedListLog(const char* text, void*) { gFixedListLog.push_back(text); }

}  // namespace

// Checks that a list of fixed length keeps that length whatever the payload holds. Missing entries
// stay 0 and surplus ones are dropped: {5} gives 5 and 0, and {5, 6, 7} gives 5 and 6 with a line
// in the log.
TEST_F(GameManagerRecordsTest, DecodedSlotCapacitiesAlwaysHoldTwoEntries) {
    struct Case {
        const char* name;
        std::vector<uint16_t> sent;  // empty: the list is left out
        uint16_t expected[2];
        bool logged;
    };
    const Case cases[] = {
        {"left out", {}, {0, 0}, false},
        {"one entry", {5}, {5, 0}, false},
        {"two entries", {5, 6}, {5, 6}, false},
        {"three entries", {5, 6, 7}, {5, 6}, true},
    };
    // The hook is shared by the whole process, so it is set once for the loop and put back to
    // DefaultLogFunction after it.
    Debug::SetLoggingHook(&captureFixedListLog, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeatValue slots = HeatValue::List(vexortest::HEAT_UINT16);
        for (uint16_t entry : c.sent)
            slots.elements.push_back(HeatValue::Integer(vexortest::HEAT_UINT16, entry));
        // GameId is placed after the list on purpose. With three entries sent, the decoder has to
        // consume the dropped 7 as part of the list; if it stopped after two, the rest would be
        // misread and GameId would not come out as 31.
        std::vector<uint8_t> bytes = payloadOf(HeatValue::Record().add(0x8E1C00, slots).u32(0x9E9900, 31));
        // Cleared in each round so that a line logged for one case cannot count for the next.
        gFixedListLog.clear();
        NotifyGameCapacityChange notice(kGroup);
        ASSERT_TRUE(decodeBytes(bytes, notice));
        // An ASSERT, because the following lines index entry 1 and would read past the end of a
        // shorter list.
        ASSERT_EQ(notice.getSlotCapacities().size(), 2u) << "the readers index entry 1 unchecked";
        EXPECT_EQ(notice.getSlotCapacities()[0], c.expected[0]);
        EXPECT_EQ(notice.getSlotCapacities()[1], c.expected[1]);
        EXPECT_EQ(notice.getGameId(), 31u) << "the member after the list is read";
        // Works both ways: the surplus entry must be logged, and a short or exact list must log
        // nothing.
        EXPECT_EQ(!gFixedListLog.empty(), c.logged) << "dropped entries are logged";
        NotifyGameCapacityChange copy(kGroup);
        notice.copyInto(copy, true);
        ASSERT_EQ(copy.getSlotCapacities().size(), 2u);
        EXPECT_EQ(copy.getSlotCapacities()[1], c.expected[1]);
    }
    Debug::SetLoggingHook(&DefaultLogFunction, nullptr);
}

// The same three-byte tag can name members of different types in different records. A record that
// meets a type it does not expect must leave its member at the default, skip the value by the type
// found on the wire, and go on with the next member.
TEST_F(GameManagerRecordsTest, SharedTagsDecodeByEachRecordsOwnTable) {
    // 0x9F6972 as an int32, followed by a member both records know
    // (JoiningTeamId); the join's payload also carries its nested User.
    HeatValue numbered = HeatValue::Record().i32(0x9F6972, 5).u16(0xD2586D, 3);
    std::vector<uint8_t> number = payloadOf(numbered);
    CreateGameRequest create(kGroup);
    ASSERT_TRUE(decodeBytes(number, create));
    EXPECT_EQ(valuesOf(create).numbers[0x9F6972], 5u) << "CreateGameRequest takes the number";
    // The add changes numbered itself, so the payload for CreateGameRequest has to be encoded
    // before this line. Taken later, it would also hold the User that belongs to the join request
    // alone.
    std::vector<uint8_t> numberForJoin = payloadOf(numbered.add(0xD73972, HeatValue::Record()));
    JoinGameRequest join(kGroup);
    EXPECT_TRUE(decodeBytes(numberForJoin, join));
    EXPECT_EQ(valuesOf(join).texts[0x9F6972], "") << "JoinGameRequest refuses a number where its text stands";
    // The team id follows the refused number, so reading 3 here proves the decoder skipped exactly
    // that number's bytes.
    EXPECT_EQ(valuesOf(join).numbers[0xD2586D], 3u) << "and reads on past it";

    HeatValue texted = HeatValue::Record().str(0x9F6972, "v2").u16(0xD2586D, 3);
    std::vector<uint8_t> text = payloadOf(texted);
    // As with the number, the bytes for CreateGameRequest are already taken when the nested User
    // is added.
    std::vector<uint8_t> textForJoin = payloadOf(texted.add(0xD73972, HeatValue::Record()));
    JoinGameRequest joinText(kGroup);
    ASSERT_TRUE(decodeBytes(textForJoin, joinText));
    EXPECT_EQ(valuesOf(joinText).texts[0x9F6972], "v2");
    CreateGameRequest createText(kGroup);
    EXPECT_TRUE(decodeBytes(text, createText));
    EXPECT_EQ(valuesOf(createText).numbers[0x9F6972], 0u);

    // 0x874D32: a map of attributes in one record, the settings bit set in another.
    HeatValue attributes = HeatValue::Map(vexortest::HEAT_STRING, vexortest::HEAT_STRING);
    attributes.entries.emplace_back(HeatValue::String("mode"), HeatValue::String("ctf"));
    std::vector<uint8_t> map = payloadOf(HeatValue::Record().add(0x874D32, attributes).u32(0x9E9900, 4));
    NotifyGameAttribChange attribChange(kGroup);
    ASSERT_TRUE(decodeBytes(map, attribChange));
    ASSERT_EQ(attribChange.getGameAttribs().size(), 1u);
    NotifyGameSettingsChange settingsChange(kGroup);
    // The same bytes that filled the attribute map are given to the settings record. It finds a
    // map where its bit set stands, keeps the settings at 0 and still reads the GameId of 4 behind
    // it.
    EXPECT_TRUE(decodeBytes(map, settingsChange));
    EXPECT_EQ(settingsChange.getGameSettings().getBits(), 0u);
    EXPECT_EQ(settingsChange.getGameId(), 4u);
}

// Pins the size of the text buffer in its two forms. Length form counts the characters present and
// a terminator for each text; capacity form counts the full room a text may grow into. The two
// attributes a=1 and bb=22 need 2 + 2 + 3 + 3 = 10 in the first form and 2 x (33 + 257) = 580 in
// the second.
TEST_F(GameManagerRecordsTest, StringBufferFigures) {
    struct Case {
        const char* name;
        // Called once with true for the length form and once with false for the capacity form.
        // Each call builds its record anew.
        std::function<uint32_t(bool)> size;
        uint32_t actual;
        uint32_t capacity;
    };
    // The pointer is passed as null and never followed; it only carries the record's class,
    // because a generic lambda cannot easily be called with an explicit type. The payload is
    // captured by value, so the returned function can be called again after the table is built.
    auto decoded = [](auto* record, HeatValue payload) {
        return [record, payload](bool onlyNeeded) {
            std::vector<uint8_t> bytes = payloadOf(payload);
            typedef typename std::remove_pointer<decltype(record)>::type Record;
            Record target(kGroup);
            EXPECT_TRUE(decodeBytes(bytes, target));
            return target.getRequiredStringBufferSize(onlyNeeded);
        };
    };
    // An empty text still costs one byte for its terminator, hence 5 for the creation request's
    // five empty texts. The two criteria add 6 + 2 + 5 + 3 = 16 to that in length form, and 2 x
    // (33 + 65) = 196 in capacity form. The three ids take 6 + 7 + 8 = 21 bytes, or 3 x 37 = 111
    // by capacity.
    const Case cases[] = {
        {"two game attributes (33 + 257 each)",
         decoded(static_cast<SetGameAttributesRequest*>(nullptr),
                 HeatValue::Record().add(0x874D32, textMap({{"a", "1"}, {"bb", "22"}}))),
         2 + 2 + 3 + 3, 580},
        {"a default creation request: its five texts",
         [](bool onlyNeeded) { return CreateGameRequest(kGroup).getRequiredStringBufferSize(onlyNeeded); }, 5, 456},
        {"a creation request with two entry criteria (33 + 65 each)",
         decoded(static_cast<CreateGameRequest*>(nullptr),
                 HeatValue::Record().add(0x8F2A74, textMap({{"skill", "5"}, {"zone", "eu"}}))),
         5 + 6 + 2 + 5 + 3, 456 + 196},
        {"a default machine capacity",
         [](bool onlyNeeded) { return MachineLoadCapacity(kGroup).getRequiredStringBufferSize(onlyNeeded); }, 1, 65},
        {"registration of two machines",
         decoded(static_cast<RegisterDynamicDedicatedServerCreatorRequest*>(nullptr), [] {
             // The map is built by a lambda that is called on the spot. Each entry needs a key and
             // a record with an empty text: 4 + 1 for "m-1" and 5 + 1 for "m-22". By capacity each
             // entry counts 102, which is 37 for the key and the 65 of a default machine capacity.
             HeatValue map = HeatValue::Map(vexortest::HEAT_STRING, vexortest::HEAT_STRUCT);
             for (const char* machine : {"m-1", "m-22"}) {
                 HeatValue capacity = HeatValue::Record();
                 capacity.u32(0x8E1C00, 4).str(0xC33873, "");
                 map.entries.emplace_back(HeatValue::String(machine), capacity);
             }
             return HeatValue::Record().add(0xB2D870, map);
         }()),
         4 + 1 + 5 + 1, 204},
        {"withdrawal of ids of 5, 6 and 7 characters",
         decoded(static_cast<UnregisterDynamicDedicatedServerCreatorRequest*>(nullptr),
                 HeatValue::Record().add(0xB6CCF4, textList({"abcde", "abcdef", "abcdefg"}))),
         21, 111},
        {"a join game without its texts, nor an address", [](bool onlyNeeded) {
             return JoinGameResponse(kGroup).getRequiredStringBufferSize(onlyNeeded);
         }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size(true), c.actual) << "length form";
        EXPECT_EQ(c.size(false), c.capacity) << "capacity form";
    }
}

// Takes the figure of a whole reply apart. It must equal the sum of its game's figure and each
// player's own, and adding one host address must raise it by exactly that address's text.
TEST_F(GameManagerRecordsTest, RosterAndAddressFiguresCountEveryElement) {
    vexortest::FakeGame game = twoPlayerGame();
    std::vector<uint8_t> bytes = vexortest::FakeGameManager::CreateGameResponsePayload(game, twoPlayers());
    CreateGameResponse reply(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, reply));
    ASSERT_EQ(reply.getGameRoster().size(), 2u);
    const ReplicatedGamePlayer& first = *reply.getGameRoster()[0];
    const ReplicatedGamePlayer& second = *reply.getGameRoster()[1];
    for (bool onlyNeeded : {true, false}) {
        SCOPED_TRACE(onlyNeeded ? "length form" : "capacity form");
        // The sum leaves no remainder, so the response adds no text of its own to those of its
        // nested records.
        EXPECT_EQ(reply.getRequiredStringBufferSize(onlyNeeded),
                  reply.getGameData().getRequiredStringBufferSize(onlyNeeded) +
                      first.getRequiredStringBufferSize(onlyNeeded) + second.getRequiredStringBufferSize(onlyNeeded))
            << "the roster counts each player's own figure";
    }
    // Both players have the same fixed texts, which cancel out. The first also has a host-name
    // address that the second lacks, yet the expected difference of 580 is made up of the two
    // attributes alone.
    EXPECT_EQ(first.getRequiredStringBufferSize(false) - second.getRequiredStringBufferSize(false), 2u * 290u)
        << "two attributes need 2 x (33 + 257) more";

    // The host-name address of the game's host counts its text.
    vexortest::FakeGame withoutAddress = game;
    // Both replies are sent with an empty roster and differ in this list only, so subtracting
    // their figures leaves the address: 12 characters and a terminator make 13 in length form, and
    // 257 in capacity form.
    withoutAddress.hostAddresses.clear();
    std::vector<uint8_t> plain = vexortest::FakeGameManager::CreateGameResponsePayload(withoutAddress, {});
    std::vector<uint8_t> addressed = vexortest::FakeGameManager::CreateGameResponsePayload(game, {});
    CreateGameResponse plainReply(kGroup);
    CreateGameResponse addressedReply(kGroup);
    ASSERT_TRUE(decodeBytes(plain, plainReply));
    ASSERT_TRUE(decodeBytes(addressed, addressedReply));
    EXPECT_EQ(addressedReply.getRequiredStringBufferSize(true) - plainReply.getRequiredStringBufferSize(true),
              strlen("host.example") + 1);
    EXPECT_EQ(addressedReply.getRequiredStringBufferSize(false) - plainReply.getRequiredStringBufferSize(false), 257u);

    CreateGameResponse copy(kGroup);
    reply.copyInto(copy, false);
    EXPECT_EQ(encodeHex(copy), encodeHex(reply));
}

namespace {

// The parameters name the internal address first, but the external record is added first because
// its tag 0x978A70 is lower than 0xA6EA70. Swapping the two add calls would give bytes the SDK
// does not write.
HeatValue ipPair(uint32_t internalIp, uint16_t internalPort, uint32_t externalIp, uint16_t externalPort) {
    HeatValue external = HeatValue::Record();
    external.u32(0xA70000, externalIp).u16(0xC2FCB4, externalPort);
    HeatValue internal = HeatValue::Record();
    internal.u32(0xA70000, internalIp).u16(0xC2FCB4, internalPort);
    HeatValue pair = HeatValue::Record();
    pair.add(0x978A70, external).add(0xA6EA70, internal);
    return HeatValue::Union(0xDA1B35, 2, &pair);
}

// The SDK's side of ipPair. The goldens repeat these same addresses and ports by hand, so a change
// here has to be made in both tests that compare against them.
void fillIpPair(NetworkAddress& address) {
    IpPairAddress pair(kGroup);
    pair.getInternalAddress().setIp(0xC0A80002);
    pair.getInternalAddress().setPort(3659);
    pair.getExternalAddress().setIp(0x5DB8D822);
    pair.getExternalAddress().setPort(3659);
    address.setIpPairAddress(pair);
}

// Sets the type by hand, since blobs are held in the same text field as strings: with the type
// left at a string, the bytes would be written as a text.
HeatValue blobValue(const std::string& bytes) {
    HeatValue value;
    value.type = vexortest::HEAT_BLOB;
    value.text = bytes;
    return value;
}

}  // namespace

// Fills a request through its setters and compares it with a golden written member by member, so a
// changed tag, type, order or default shows up as a byte difference.
TEST_F(GameManagerRecordsTest, CreationRequestAsTheGameFillsIt) {
    CreateGameRequest request(kGroup);
    request.setGameName("r05_arena");
    request.setNetworkTopology(132);
    // The constructor has already made both entries, so they can be assigned by slot type without
    // growing the list first.
    request.getSlotCapacities()[SLOT_PUBLIC] = 8;
    request.getSlotCapacities()[SLOT_PRIVATE] = 0;
    request.setQueueCapacity(0);
    request.getGameSettings().setBits(0x107);
    request.setGameProtocolVersionString(GAME_PROTOCOL_VERSION_MATCH_ANY);
    request.setGameProtocolVersion(1);
    request.setMaxPlayerCapacity(8);
    request.setVoipNetwork(0);
    // Appends a new element inside the request's list and returns a pointer to it, so the address
    // is filled in place and the request keeps ownership.
    NetworkAddress* address = request.getHostNetworkAddressList().pull_back();
    ASSERT_NE(address, nullptr);
    fillIpPair(*address);

    HeatValue slots = HeatValue::List(vexortest::HEAT_UINT16);
    slots.elements = {HeatValue::Integer(vexortest::HEAT_UINT16, 8), HeatValue::Integer(vexortest::HEAT_UINT16, 0)};
    HeatValue addresses = HeatValue::List(vexortest::HEAT_UNION);
    addresses.elements.push_back(ipPair(0xC0A80002, 3659, 0x5DB8D822, 3659));
    // Members left at their defaults are written too, down to zeros and empty texts, so they have
    // to be listed. Empty maps are not: the request has entry criteria under 0x8F2A74, and that
    // tag does not occur here. The calls must stay in ascending tag order.
    HeatValue expected = HeatValue::Record();
    expected.u64(0x8B4C2C, 0)                    // GroupId: none
        .str(0x9E3D32, "")                         // GamePingSiteAlias
        .str(0x9EE86D, "r05_arena")                // GameName
        .u32(0x9F3974, 0x107)                      // GameSettings
        .str(0x9F5CAC, "")                         // GameStatusUrl
        .i32(0x9F6972, 1)                          // GameProtocolVersion, the number
        .add(0xA2E974, addresses)                  // HostNetworkAddressList
        .i8(0xA67BAF, 0)                           // IgnoreEntryCriteriaWithInvite
        .i32(0xBB4BF0, 132)                        // NetworkTopology
        .add(0xC23870, slots)                      // SlotCapacities: public 8, private 0
        .str(0xC27A64, "")                         // PersistedGameId
        .add(0xC27CE3, blobValue(""))              // PersistedGameIdSecret
        .u16(0xC2D878, 8)                          // MaxPlayerCapacity
        .u16(0xC63870, 0)                          // QueueCapacity
        .u32(0xCA7A64, 0)                          // ReservedDynamicDSGameId
        .i32(0xCECBF4, SLOT_PUBLIC)                // JoiningSlotType
        .u16(0xD2586D, 0xFFFF)                     // JoiningTeamId
        .u16(0xD29938, 0xFFFF)                     // JoiningTeamIndex
        .i32(0xDAFA70, 0)                          // VoipNetwork
        .str(0xDB3D32, "match_any_protocol");     // GameProtocolVersionString, the text
    EXPECT_EQ(encodeHex(request), hexOf(payloadOf(expected)));
}

TEST_F(GameManagerRecordsTest, JoinRequestByIdAsTheGameFillsIt) {
    JoinGameRequest request(kGroup);
    request.setGameId(77);
    request.setGameProtocolVersionString(GAME_PROTOCOL_VERSION_MATCH_ANY);
    request.setJoinMethod(JOIN_BY_INVITES);
    request.setRequestedSlotType(SLOT_PUBLIC);
    request.setJoiningTeamId(0xFFFF);
    request.setJoiningTeamIndex(0xFFFF);
    fillIpPair(request.getPlayerNetworkAddress());

    // The nested user is written in full even though the test never touches it. One of its
    // defaults is not zero: the member under 0xBEEB2E is 1.
    HeatValue user = HeatValue::Record();
    user.i64(0x869900, 0).u32(0x86CBE3, 0).add(0x9788A2, blobValue("")).u64(0x978A64, 0).u32(0xA64000, 0);
    user.str(0xBA1B65, "").i8(0xBEEB2E, 1).str(0xC29900, "");
    // PlayerAttribs is missing from this golden although it is the first member the request
    // visits, because an empty map is not written. Once the test added an attribute, a map under
    // 0x874D32 would have to stand before GroupId.
    HeatValue expected = HeatValue::Record();
    expected.u64(0x8B4C2C, 0)                                        // GroupId: no group
        .u32(0x9E9900, 77)                                             // GameId
        .str(0x9F6972, "match_any_protocol")                           // the text under the shared tag
        .i32(0xAAD974, JOIN_BY_INVITES)
        .add(0xC2E974, ipPair(0xC0A80002, 3659, 0x5DB8D822, 3659))    // PlayerNetworkAddress
        .i32(0xCECBF4, SLOT_PUBLIC)
        .u16(0xD2586D, 0xFFFF)
        .u16(0xD29938, 0xFFFF)
        .add(0xD73972, user);                                          // User: its defaults
    EXPECT_EQ(encodeHex(request), hexOf(payloadOf(expected)));
}

TEST_F(GameManagerRecordsTest, JoinNotificationFromTheFakeServerDecodesMemberByMember) {
    // The last two arguments are the join error, 0, and the matchmaking session id, 12, which are
    // the first values checked below.
    std::vector<uint8_t> bytes = vexortest::FakeGameManager::NotifyJoinGamePayload(twoPlayerGame(), twoPlayers(), 0, 12);
    // Kept apart before decoding, so that the final comparison does not depend on the decoder
    // leaving its input alone.
    const std::vector<uint8_t> sent = bytes;
    NotifyJoinGame notice(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, notice));
    EXPECT_EQ(notice.getJoinErr(), 0u);
    EXPECT_EQ(notice.getMatchmakingSessionId(), 12u);

    const ReplicatedGameData& game = notice.getGameData();
    EXPECT_EQ(game.getGameId(), 77u);
    EXPECT_STREQ(game.getGameName(), "r05_arena");
    EXPECT_EQ(game.getGameState(), IN_GAME);
    EXPECT_EQ(game.getGameSettings().getBits(), 0x107u);
    EXPECT_TRUE(game.getGameSettings().getJoinInProgressSupported());
    EXPECT_EQ(game.getGameProtocolVersion(), 1);
    EXPECT_STREQ(game.getGameProtocolVersionString(), "match_any_protocol");
    EXPECT_EQ(game.getNetworkTopology(), 132);
    // Sizes are asserted and not merely expected wherever the next lines index into a list, since
    // a short list would otherwise be read past its end.
    ASSERT_EQ(game.getSlotCapacities().size(), 2u);
    EXPECT_EQ(game.getSlotCapacities()[SLOT_PUBLIC], 8);
    EXPECT_EQ(game.getSlotCapacities()[SLOT_PRIVATE], 2);
    EXPECT_EQ(game.getMaxPlayerCapacity(), 10);
    ASSERT_EQ(game.getAdminPlayerList().size(), 2u);
    EXPECT_EQ(game.getAdminPlayerList()[1], 502u);
    ASSERT_EQ(game.getGameAttribs().size(), 2u);
    // Index 1 is "Mode". If the map were sorted by byte value the capital M would come first, and
    // this entry would hold "harbour".
    EXPECT_STREQ(game.getGameAttribs().data()[1].second.c_str(), "ctf") << "keys sorted with case ignored";
    ASSERT_EQ(game.getHostNetworkAddressList().size(), 1u);
    // An address is a union of several forms, and this accessor is expected to give a pointer only
    // while the host name is the active one. The null check has to come before the name and port
    // are read.
    const HostNameAddress* host = game.getHostNetworkAddressList()[0]->getHostNameAddress();
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->getHostName(), "host.example");
    EXPECT_EQ(host->getPort(), 3659);
    ASSERT_EQ(game.getTeamCapacities().size(), 2u);
    EXPECT_EQ(game.getTeamCapacities()[1]->getTeamId(), 20);
    EXPECT_EQ(game.getTeamCapacities()[1]->getTeamCapacity(), 4);
    EXPECT_EQ(game.getTopologyHostInfo().getPlayerId(), 501u);
    EXPECT_STREQ(game.getUUID(), "6b1f0e6c-0000-4000-8000-000000000077");
    EXPECT_STREQ(game.getPersistedGameId(), "persisted-77");
    EXPECT_EQ(game.getPersistedGameIdSecret().getCount(), 11u);

    ASSERT_EQ(notice.getGameRoster().size(), 2u);
    const ReplicatedGamePlayer& first = *notice.getGameRoster()[0];
    EXPECT_EQ(first.getPlayerId(), 501u);
    EXPECT_STREQ(first.getPlayerName(), "Vandrel");
    EXPECT_EQ(first.getExternalId(), 0x1122334455667788ull);
    EXPECT_EQ(first.getAccountLocale(), 0x656E5553u);
    EXPECT_EQ(first.getCustomData().getCount(), 2u);
    ASSERT_EQ(first.getPlayerAttribs().size(), 2u);
    EXPECT_STREQ(first.getPlayerAttribs().data()[0].first.c_str(), "class");
    EXPECT_STREQ(first.getPlayerAttribs().data()[1].second.c_str(), "7");
    ASSERT_NE(first.getNetworkAddress().getHostNameAddress(), nullptr);
    EXPECT_STREQ(first.getNetworkAddress().getHostNameAddress()->getHostName(), "p1.example");
    EXPECT_EQ(first.getPlayerState(), ACTIVE_CONNECTED);
    EXPECT_EQ(first.getTeamId(), 10);
    EXPECT_EQ(first.getTeamIndex(), 0);
    const ReplicatedGamePlayer& second = *notice.getGameRoster()[1];
    EXPECT_EQ(second.getSlotId(), 1);
    EXPECT_EQ(second.getSlotType(), SLOT_PRIVATE);
    // The fake server was given no team for this player, so this is the value that means none.
    EXPECT_EQ(second.getTeamId(), 0xFFFF);
    EXPECT_EQ(second.getNetworkAddress().getActiveMember(), 127u) << "no alternative chosen";

    // Covers the members the checks above do not name: a value lost in decoding or written in
    // another form would change the bytes.
    EXPECT_EQ(encodeHex(notice), hexOf(sent)) << "the SDK writes what the fake server wrote";
}

// Each answer goes through the same three steps: decode into a record of its class, check the
// members that matter, encode again and compare with what was sent.
TEST_F(GameManagerRecordsTest, FakeServerAnswersDecode) {
    vexortest::FakeGamePlayer joining = twoPlayers()[0];
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Makes the record that the same row's check will cast to. The cast is static and not
        // verified at run time, so make and check in one row must name the same class.
        std::function<RecordPtr()> make;
        std::function<void(const Tdf&)> check;
    };
    const Case cases[] = {
        {"JoinGameResponse", vexortest::FakeGameManager::JoinGameResponsePayload(77),
         [] { return create("Vexor::GameManager::JoinGameResponse"); },
         [](const Tdf& r) { EXPECT_EQ(static_cast<const JoinGameResponse&>(r).getGameId(), 77u); }},
        {"NotifyPlayerJoining", vexortest::FakeGameManager::NotifyPlayerJoiningPayload(77, joining),
         [] { return create("Vexor::GameManager::NotifyPlayerJoining"); },
         [](const Tdf& r) {
             const NotifyPlayerJoining& notice = static_cast<const NotifyPlayerJoining&>(r);
             EXPECT_EQ(notice.getGameId(), 77u);
             EXPECT_STREQ(notice.getJoiningPlayer().getPlayerName(), "Vandrel");
             EXPECT_EQ(notice.getJoiningPlayer().getPlayerAttribs().size(), 2u);
         }},
        {"NotifyPlayerRemoved", vexortest::FakeGameManager::NotifyPlayerRemovedPayload(77, 502, PLAYER_KICKED, 9),
         [] { return create("Vexor::GameManager::NotifyPlayerRemoved"); },
         [](const Tdf& r) {
             const NotifyPlayerRemoved& notice = static_cast<const NotifyPlayerRemoved&>(r);
             EXPECT_EQ(notice.getPlayerId(), 502u);
             EXPECT_EQ(notice.getPlayerRemovedReason(), PLAYER_KICKED);
             EXPECT_EQ(notice.getPlayerRemovedTitleContext(), 9);
         }},
        {"NotifyGameStateChange", vexortest::FakeGameManager::NotifyGameStateChangePayload(77, POST_GAME),
         [] { return create("Vexor::GameManager::NotifyGameStateChange"); },
         [](const Tdf& r) { EXPECT_EQ(static_cast<const NotifyGameStateChange&>(r).getNewGameState(), POST_GAME); }},
        {"CreateGameResponse", vexortest::FakeGameManager::CreateGameResponsePayload(twoPlayerGame(), twoPlayers()),
         [] { return create("Vexor::GameManager::CreateGameResponse"); },
         [](const Tdf& r) {
             const CreateGameResponse& reply = static_cast<const CreateGameResponse&>(r);
             EXPECT_EQ(reply.getGameId(), 77u);
             EXPECT_EQ(reply.getHostId(), 501u);
             EXPECT_EQ(reply.getGameData().getNetworkTopology(), 132);
             EXPECT_EQ(reply.getGameRoster().size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, and its bytes serve as the reference for the comparison at the end,
        // so the decoder works on a copy.
        std::vector<uint8_t> storage = c.bytes;
        RecordPtr record = c.make();
        ASSERT_TRUE(record);
        ASSERT_TRUE(decodeBytes(storage, *record));
        c.check(*record);
        EXPECT_EQ(encodeHex(*record), hexOf(c.bytes)) << "the SDK writes what the fake server wrote";
    }
}

TEST_F(GameManagerRecordsTest, GameDataClonesAlikeInBothModesAndIntoAnAllocatorOfNoGroup) {
    std::vector<uint8_t> bytes = vexortest::FakeGameManager::NotifyJoinGamePayload(twoPlayerGame(), twoPlayers());
    // On the heap so that the test can destroy it while the clones live on. It is made with new
    // and not by the registry, so the default delete is the right one here and RecordPtr would not
    // be.
    std::unique_ptr<NotifyJoinGame> notice(new NotifyJoinGame(kGroup));
    ASSERT_TRUE(decodeBytes(bytes, *notice));
    // Encoded before the notice goes. The clones below are of the nested game data alone, not of
    // the whole notice.
    const std::string expected = encodeHex(notice->getGameData());
    RecordPtr exact(notice->getGameData().clone(kGroup, true));
    RecordPtr roomy(notice->getGameData().clone(kGroup, false));
    notice.reset();
    ASSERT_TRUE(exact && roomy);
    EXPECT_EQ(encodeHex(*exact), expected) << "length form";
    EXPECT_EQ(encodeHex(*roomy), expected) << "capacity form";

    // A clone asked for through an allocator registered for no group, freed
    // through that allocator as its caller would: the heap stays whole.
    VexorTest::CountingAllocator own;
    ASSERT_EQ(Allocator::getMemGroupId(&own), 0) << "registered for no group";
    // Held as a raw pointer because its memory came through the test's own allocator; in a
    // RecordPtr it would be freed to the group instead.
    Tdf* clone = exact->clone(&own, true);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(encodeHex(*clone), expected);
    QX::Allocator::detail::DeleteObject(&own, clone);
    // Checks both directions. The allocator given must not receive memory it did not hand out and
    // must end with nothing live, and the fixture's allocator must not be handed memory that came
    // from the other one.
    EXPECT_EQ(own.mBadFrees, 0) << "nothing foreign is freed to the allocator given";
    EXPECT_EQ(own.live(), 0u);
    EXPECT_EQ(mAllocator.mBadFrees, 0);
}

namespace {

// At namespace scope for the plain function hook, and cleared for each record dumped.
std::vector<std::string> gGameManagerLog;
void captureGameManagerLog(const char* text, void*) { gGameManagerLog.push_back(text); }

}  // namespace

TEST_F(GameManagerRecordsTest, PrintoutsAndDumpsShowTheSecretsByteCountOnly) {
    std::vector<uint8_t> bytes = vexortest::FakeGameManager::NotifyJoinGamePayload(twoPlayerGame(), twoPlayers());
    NotifyJoinGame notice(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, notice));
    CreateGameRequest request(kGroup);
    request.setGameProtocolVersionString(GAME_PROTOCOL_VERSION_MATCH_ANY);
    // The same eleven bytes that twoPlayerGame puts in the notice, so one set of searches serves
    // both records.
    ASSERT_TRUE(request.getPersistedGameIdSecret().setData(reinterpret_cast<const uint8_t*>("SECRETBYTES"), 11));
    const std::string secretHex = "53 45 43 52 45 54";  // "SECRET" as the printer writes bytes
    Debug::SetLoggingHook(&captureGameManagerLog, nullptr);
    VexorConnection::setRecordDumps(true);
    // The casts give both pointers the common type that a braced list in a for statement needs.
    for (const Tdf* record : {static_cast<const Tdf*>(&notice), static_cast<const Tdf*>(&request)}) {
        gGameManagerLog.clear();
        VexorConnection::logMessage(true, true, "async", record, 0, 4, 20, 0);
        // The lines are joined before the search because a dump may take more than one call of the
        // hook.
        std::string dumped;
        for (const std::string& line : gGameManagerLog)
            dumped += line;
        EXPECT_EQ(dumped.find(secretHex), std::string::npos) << dumped;
        EXPECT_EQ(dumped.find("SECRET"), std::string::npos) << dumped;
        // Without this check and the next, an empty dump would satisfy the two searches above. The
        // count shows that the secret's member was printed, and the protocol text, which is set in
        // both records, shows that the others were.
        EXPECT_NE(dumped.find("<11 bytes>"), std::string::npos) << "the byte count is shown\n" << dumped;
        EXPECT_NE(dumped.find("match_any_protocol"), std::string::npos) << "other members are shown";
    }
    // Both settings outlive the test, so dumps are switched off and the default log function is
    // put back.
    VexorConnection::setRecordDumps(false);
    Debug::SetLoggingHook(&DefaultLogFunction, nullptr);
}

namespace {

// The string-buffer figure of a record decoded from a payload of the fake
// server's writer.
template <typename Record>
std::function<uint32_t(bool)> figureOf(HeatValue payload) {
    // Captures the payload by value and decodes it into a new record at each call, so the two
    // forms are measured independently. It is a template and not a lambda as in the first table of
    // figures, so the class can be named directly in the row.
    return [payload](bool onlyNeeded) {
        std::vector<uint8_t> bytes = payloadOf(payload);
        Record target(kGroup);
        EXPECT_TRUE(decodeBytes(bytes, target)) << "the payload decodes";
        return target.getRequiredStringBufferSize(onlyNeeded);
    };
}

// The payload of a record's defaults, as the SDK writes it, with one member
// put in its tag order.
HeatValue defaultsWith(Tdf& record, uint32_t tag, const HeatValue& value) {
    // Encoding the record with the SDK and reading it back as a HeatValue gives an editable
    // payload that already holds whatever the defaults encode. That matters for records with
    // nested ones, as the decoder reports those it does not find.
    HeatValue payload;
    EXPECT_TRUE(vexortest::DecodeHeat(VexorTest::encodeRecord(record), &payload));
    auto at = payload.members.begin();
    // Stops at the first member whose tag is not lower, so the new member lands in ascending
    // order. If the tag is already present, the new member goes in front of the old one and both
    // are kept.
    while (at != payload.members.end() && at->first < tag)
        ++at;
    payload.members.insert(at, vexortest::HeatMember(tag, value));
    return payload;
}

// Repeats one element count times. The copies are equal, so a figure for the list is easy to
// derive from that of one element.
HeatValue recordList(size_t count, const HeatValue& element) {
    HeatValue list = HeatValue::List(vexortest::HEAT_STRUCT);
    list.elements.assign(count, element);
    return list;
}

}  // namespace

TEST_F(GameManagerRecordsTest, MatchmakingAndBrowserDefaults) {
    for (const char* name : {"Vexor::GameManager::GetGameListRequest", "Vexor::GameManager::GetGameDataFromIdRequest"}) {
        RecordPtr record = create(name);
        ASSERT_TRUE(record);
        EXPECT_EQ(valuesOf(*record).texts[0x92E86D], "default") << name << ": ListConfigName";
    }
    for (const char* name : {"Vexor::GameManager::MatchmakingCustomCriteriaData",
                             "Vexor::GameManager::MatchmakingCustomAsyncStatus"}) {
        RecordPtr record = create(name);
        ASSERT_TRUE(record);
        VexorTest::RecordingVisitor recorder;
        record->visit(recorder, *record);
        // A record without members is legal: it can be created, visited and encoded, and it gives
        // no calls and no bytes.
        EXPECT_TRUE(recorder.calls.empty()) << name << " has no member, so no visitor call";
        EXPECT_EQ(encodeHex(*record), "") << name << " encodes to nothing of its own";
    }

    // A finish without UserId keeps the default; a result past the table travels unchanged.
    std::vector<uint8_t> bytes = payloadOf(HeatValue::Record().u32(0xB73A64, 9).i32(0xCB3B34, 5));
    NotifyMatchmakingFinished finished(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, finished));
    EXPECT_EQ(finished.getSessionId(), 9u);
    // The payload leaves UserId out, so the value is the constructor's. The result of 5 is
    // compared as a number because it must survive without matching a named value.
    EXPECT_EQ(finished.getUserId(), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int32_t>(finished.getMatchmakingResult()), 5);
}

// The same pair of spellings must stay two entries in the rule status maps but become one in the
// attribute and criteria maps. Giving both kinds of map the same comparison would break one half
// of this test.
TEST_F(GameManagerRecordsTest, RuleStatusMapsKeepCaseOtherMapsMergeIt) {
    HeatValue statusMap = HeatValue::Map(vexortest::HEAT_STRING, vexortest::HEAT_STRUCT);
    statusMap.entries.emplace_back(HeatValue::String("Skill"), HeatValue::Record().str(0xBA1B65, "Skill"));
    statusMap.entries.emplace_back(HeatValue::String("skill"), HeatValue::Record().str(0xBA1B65, "skill"));
    // Every nested status record is present, as the server sends them.
    const HeatValue none = HeatValue::Record();
    // The records are added in ascending tag order, with the one status map used twice, under
    // 0x9F2921 for the generic rules and under 0xCEBCB3 for the skill rules.
    HeatValue payload = HeatValue::Record();
    payload.add(0x8E7CC0, none).add(0x8F5CF4, none).add(0x92E9B3, none).add(0x9A7CC0, none).add(0x9E5BF3, none);
    payload.add(0x9F2921, statusMap).add(0x9F3CA4, none).add(0xA22CA4, none).add(0xA36CA4, none);
    payload.add(0xC33CB3, none).add(0xCB2921, none).add(0xCEBCB3, statusMap).add(0xD33CB3, none);
    std::vector<uint8_t> bytes = payloadOf(payload);
    MatchmakingAsyncStatus status(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, status));
    EXPECT_EQ(status.getGenericRuleStatusMap().size(), 2u) << "Skill and skill are two generic rules";
    EXPECT_EQ(status.getSkillRuleStatusMap().size(), 2u) << "Skill and skill are two skill rules";

    const vexortest::FakeAttributes twoCases = {{"Mode", "ctf"}, {"mode", "dm"}};
    struct Case {
        const char* name;
        std::function<size_t()> entries;
    };
    const Case cases[] = {
        {"matchmaking game attributes",
         [&] {
             StartMatchmakingRequest request(kGroup);
             // The request serves twice: its defaults are encoded to build the payload, and the
             // payload is then decoded back into it. The two browser records further down need no
             // such help and decode from the map alone.
             std::vector<uint8_t> payload = payloadOf(defaultsWith(request, 0x874D32, textMap(twoCases)));
             EXPECT_TRUE(decodeBytes(payload, request));
             return request.getGameAttribs().size();
         }},
        {"matchmaking entry criteria",
         [&] {
             StartMatchmakingRequest request(kGroup);
             std::vector<uint8_t> payload = payloadOf(defaultsWith(request, 0x963CA9, textMap(twoCases)));
             EXPECT_TRUE(decodeBytes(payload, request));
             return request.getEntryCriteriaMap().size();
         }},
        {"listed game attributes",
         [&] {
             std::vector<uint8_t> payload = payloadOf(HeatValue::Record().add(0x874D32, textMap(twoCases)));
             GameBrowserGameData game(kGroup);
             EXPECT_TRUE(decodeBytes(payload, game));
             return game.getGameAttribs().size();
         }},
        {"listed player attributes",
         [&] {
             std::vector<uint8_t> payload = payloadOf(HeatValue::Record().add(0xC21D34, textMap(twoCases)));
             GameBrowserPlayerData player(kGroup);
             EXPECT_TRUE(decodeBytes(payload, player));
             return player.getPlayerAttribs().size();
         }},
    };
    for (const Case& c : cases) {
        // Only the number of entries is checked. Which of the two values survives the merge is
        // left open.
        EXPECT_EQ(c.entries(), 1u) << c.name << ": keys differing only in case are one key";
    }
}

TEST_F(GameManagerRecordsTest, RuleEnumerationNamesAndValues) {
    // Starts from ABSTAIN, which is 8, so "false 8" means a failed parse left the value alone and
    // "true 4" means it was replaced.
    auto ranked = [](const char* text) {
        RankedGameRulePrefs::RankedGameDesiredValue value = RankedGameRulePrefs::ABSTAIN;
        bool found = RankedGameRulePrefs::ParseRankedGameDesiredValue(text, value);
        return std::string(found ? "true " : "false ") + std::to_string(value);
    };
    // The start value is 0 here, so "false 0" is what an untouched value looks like. The name
    // PLAYER is refused because a prefix of PLAYER_ATTRIBUTE is not enough.
    auto attributeType = [](const char* text) {
        GenericRuleConfig::GenericRuleAttributeType value = GenericRuleConfig::PLAYER_ATTRIBUTE;
        bool found = GenericRuleConfig::ParseGenericRuleAttributeType(text, value);
        return std::string(found ? "true " : "false ") + std::to_string(value);
    };
    struct Case {
        const char* name;
        // The results are computed while the table is built, not by a function called later, so a
        // crash in one of them would show no case name.
        std::string result;
        const char* expected;
    };
    const Case cases[] = {
        {"ranked, lower case", ranked("random"), "true 4"},
        {"ranked, trailing blank", ranked("RANKED "), "false 8"},
        {"ranked, null", ranked(nullptr), "false 8"},
        {"ranked 8", RankedGameRulePrefs::RankedGameDesiredValueToString(RankedGameRulePrefs::ABSTAIN), "ABSTAIN"},
        {"ranked 3, two bits",
         RankedGameRulePrefs::RankedGameDesiredValueToString(static_cast<RankedGameRulePrefs::RankedGameDesiredValue>(3)),
         "UNKNOWN"},
        {"skill override 2", SkillValueOverrideToString(static_cast<SkillValueOverride>(2)), "UNKNOWN"},
        {"skill override, lower case",
         [] {
             // The value starts at the other enumerator, so the second 1 of "1 1" can come only
             // from the parser. The first is the found flag.
             SkillValueOverride value = USE_SERVER_SKILL_VALUE;
             bool found = ParseSkillValueOverride("client_override_skill_value", value);
             return std::to_string(found) + " " + std::to_string(value);
         }(),
         "1 1"},
        {"attribute type, lower case", attributeType("game_attribute"), "true 1"},
        {"attribute type, a prefix", attributeType("PLAYER"), "false 0"},
        {"attribute type 2",
         GenericRuleConfig::GenericRuleAttributeTypeToString(static_cast<GenericRuleConfig::GenericRuleAttributeType>(2)),
         "UNKNOWN"},
        {"host balance 1", HostBalanceRuleStatus::HostBalanceValuesToString(HostBalanceRuleStatus::HOSTS_BALANCED),
         "HOSTS_BALANCED"},
        {"host viability 2",
         HostViabilityRuleStatus::HostViabilityValuesToString(HostViabilityRuleStatus::CONNECTION_UNLIKELY),
         "CONNECTION_UNLIKELY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }

    // Bit sets: the words travel whole.
    MatchmakingSessionMode mode;
    // Two bits at once, so a member handled as an enumeration with single named values would not
    // carry the word whole.
    mode.setBits(3);
    CreateGameStatus::EvaluateStatus evaluate;
    EXPECT_EQ(evaluate.getBits(), 0u);
    StartMatchmakingRequest request(kGroup);
    request.getSessionMode() = mode;
    std::vector<uint8_t> bytes = VexorTest::encodeRecord(request);
    StartMatchmakingRequest decoded(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, decoded));
    EXPECT_EQ(decoded.getSessionMode().getBits(), 3u);
}

TEST_F(GameManagerRecordsTest, MatchmakingAndBrowserStringBufferFigures) {
    const HeatValue twoAttributes = textMap({{"a", "1"}, {"bb", "22"}});
    // A listed player with a name and the two attributes. It is measured alone in one row and used
    // three times in the listed game, which shows that the list does not count it at its own
    // figure.
    const HeatValue player = HeatValue::Record().str(0xBA1B65, "p").add(0xC21D34, twoAttributes);
    struct Case {
        const char* name;
        std::function<uint32_t(bool)> size;
        uint32_t capacity;
        // The columns are in the opposite order to the first table of figures: here capacity comes
        // first and length second.
        uint32_t actual;  // 0: not checked
    };
    // The listed game adds up as 135 for a new game, 2 x 290 for its attributes, 2 x 98 for its
    // criteria and 3 x 257 for its players, 1682 in all. Measured alone, one such player is 257 +
    // 580 = 837. A roster thus counts a new player for each entry and leaves out the 580 of its
    // attributes.
    const Case cases[] = {
        {"GetGameDataFromIdRequest, \"default\"",
         [](bool onlyNeeded) { return GetGameDataFromIdRequest(kGroup).getRequiredStringBufferSize(onlyNeeded); }, 17,
         8},
        {"a new GameBrowserGameData",
         [](bool onlyNeeded) { return GameBrowserGameData(kGroup).getRequiredStringBufferSize(onlyNeeded); }, 135, 0},
        {"a listed game: two attributes, two criteria, three players with attributes",
         figureOf<GameBrowserGameData>(HeatValue::Record()
                                           .add(0x874D32, twoAttributes)
                                           .add(0x8F2A74, textMap({{"skill", "5"}, {"zone", "eu"}}))
                                           .add(0xCAFCF4, recordList(3, player))),
         1682, 0},
        {"GameBrowserPlayerData with two attributes", figureOf<GameBrowserPlayerData>(player), 837, 0},
        {"GetFullGameDataRequest with two persisted ids",
         figureOf<GetFullGameDataRequest>(HeatValue::Record().add(0xC2992C, textList({"a", "bc"}))), 74, 5},
        {"GenericRulePrefs with two desired values",
         figureOf<GenericRulePrefs>(HeatValue::Record().str(0xBA1B65, "abc").add(0xDA1B35, textList({"x", "yz"}))),
         580, 10},
        {"SkillRulePrefs", [](bool onlyNeeded) { return SkillRulePrefs(kGroup).getRequiredStringBufferSize(onlyNeeded); },
         66, 0},
        {"PingSiteRuleStatus with three sites",
         figureOf<PingSiteRuleStatus>(HeatValue::Record().add(0xDA1B35, textList({"ams", "iad", "sjc"}))), 195, 0},
        {"GenericRuleStatus with two matched values",
         figureOf<GenericRuleStatus>(HeatValue::Record().str(0xBA1B65, "ab").add(0xDA1B35, textList({"x", ""}))), 547,
         6},
        {"MatchmakingCriteriaError of three characters",
         figureOf<MatchmakingCriteriaError>(HeatValue::Record().str(0xB739C0, "bad")), 161, 4},
        {"PredefinedRuleConfig with two thresholds",
         figureOf<PredefinedRuleConfig>(HeatValue::Record().add(0xD28B33, textList({"tight", "loose"}))), 99, 0},
        {"GenericRuleConfig with three values and one threshold",
         figureOf<GenericRuleConfig>(
             HeatValue::Record().add(0xC2FCF6, textList({"a", "b", "c"})).add(0xD28B33, textList({"exact"}))),
         870, 0},
        {"PredefinedPingSiteRuleConfig with two values",
         figureOf<PredefinedPingSiteRuleConfig>(
             HeatValue::Record().add(0xC24CA3, HeatValue::Record()).add(0xC2FCF6, textList({"ams", "iad"}))), 547, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size(false), c.capacity) << "capacity form";
        // A row with 0 gives no length figure, so 0 cannot be used here to demand an empty length
        // form.
        if (c.actual != 0) {
            EXPECT_EQ(c.size(true), c.actual) << "length form";
        }
    }
}

// A game and roster of more of everything than twoPlayerGame, with longer
// texts: lists and maps that grow in a reused record, and texts that outgrow
// the places the earlier copy gave them.
vexortest::FakeGame crowdedGame() {
    // Built on twoPlayerGame, so whatever is not set again, such as the settings and the slot
    // counts, stays equal and the shapes differ just in the members named below.
    vexortest::FakeGame game = twoPlayerGame();
    game.gameId = 78;
    // 120 characters against the 9 of "r05_arena", so a length-form copy cannot reuse the earlier
    // name's place.
    game.name = std::string(120, 'c');
    game.admins = {501, 502, 503, 504, 505, 506};
    // Still in the order of keys with case ignored. The 200 characters stay below the 257 counted
    // for a value in capacity form, while they far outgrow what length form gave the earlier
    // texts.
    game.attributes = {{"a", std::string(200, 'x')}, {"b", "2"}, {"c", "3"}, {"map", "harbour"}, {"Mode", "ctf"}};
    game.hostAddresses = {{"host-0.example", 3659}, {"host-1.example", 3660}, {"host-2.example", 3661}};
    game.teams = {{2, 10, 0}, {2, 20, 1}, {2, 30, 2}, {2, 40, 3}};
    game.uuid = "6b1f0e6c-0000-4000-8000-000000000078";
    game.persistedIdSecret = std::string(40, 's');
    return game;
}

// Six players: the two of twoPlayers, then four made from the first with ids 503 to 506 and slots
// 2 to 5. Together their ids are the six admins of crowdedGame.
std::vector<vexortest::FakeGamePlayer> crowdedPlayers() {
    std::vector<vexortest::FakeGamePlayer> players = twoPlayers();
    for (uint32_t index = 0; index < 4; ++index) {
        // A copy and not a reference, because the push_back below may move the vector's elements.
        // It also passes the first player's address and custom data on to the new one.
        vexortest::FakeGamePlayer player = players[0];
        player.playerId = 503 + index;
        player.gameId = 78;
        player.name = std::string(14, static_cast<char>('k' + index));
        // The key order follows the sort with case ignored again; the 60 characters replace the
        // five of "scout".
        player.attributes = {{"class", std::string(60, 'v')}, {"Rank", std::to_string(index)}};
        player.slotId = static_cast<uint8_t>(2 + index);
        players.push_back(player);
    }
    return players;
}

// A game with no lists, maps or texts but its name, and a one-byte secret:
// a copy leaves a blob as it was when the source's is empty, so every shape
// of the copies below has one.
vexortest::FakeGame bareGame() {
    vexortest::FakeGame game;
    game.gameId = 79;
    game.name = "g";
    game.persistedIdSecret = "S";
    return game;
}

// What the records' copyInto does, for a record of any class.
void copyOver(const Tdf& source, Tdf& target, bool onlyNeeded) {
    TdfCopier copier(onlyNeeded);
    copier.visit(target, source);
}

std::string printed(const Tdf& record) {
    // The vector starts as 65536 zero bytes, and the result is read up to the first zero, so the
    // returned string holds the text without the unused rest.
    std::vector<char> text(1 << 16);
    record.print(text.data(), static_cast<uint32_t>(text.size()), 0);
    return text.data();
}

TEST_F(GameManagerRecordsTest, CopyIntoAReusedRecordEqualsACopyIntoAFreshOne) {
    // A record copied into again keeps its text area, list blocks and texts
    // of its own where they hold the new copy: every pair of shapes, earlier
    // copy then later, in both forms, must read as a fresh copy of the later
    // one, and hold after its source is gone.
    struct Shape {
        const char* name;
        vexortest::FakeGame game;
        std::vector<vexortest::FakeGamePlayer> roster;
    };
    // Each shape is tried as the earlier and as the later copy, which gives 16 pairs, including a
    // shape copied over itself. Crowded then bare shows whether old elements are dropped; bare
    // then crowded shows whether lists and texts can grow.
    const Shape shapes[] = {
        {"two players", twoPlayerGame(), twoPlayers()},
        {"crowded", crowdedGame(), crowdedPlayers()},
        {"bare", bareGame(), {}},
        // The first player without custom data, the second with it.
        {"two players swapped", twoPlayerGame(), {twoPlayers()[1], twoPlayers()[0]}},
    };
    struct Kind {
        const char* name;
        // The decoded record is a local of the lambda, so it returns a clone that the caller owns.
        // The class is hidden behind Tdf, which lets one loop test a whole notice, the game nested
        // in it and a browser list.
        std::function<RecordPtr(const Shape&)> decode;
    };
    const Kind kinds[] = {
        {"join notice",
         [](const Shape& shape) {
             std::vector<uint8_t> bytes = vexortest::FakeGameManager::NotifyJoinGamePayload(shape.game, shape.roster);
             NotifyJoinGame notice(kGroup);
             EXPECT_TRUE(decodeBytes(bytes, notice));
             return RecordPtr(notice.clone(kGroup, true));
         }},
        {"join notice's game",
         [](const Shape& shape) {
             std::vector<uint8_t> bytes = vexortest::FakeGameManager::NotifyJoinGamePayload(shape.game, shape.roster);
             NotifyJoinGame notice(kGroup);
             EXPECT_TRUE(decodeBytes(bytes, notice));
             return RecordPtr(notice.getGameData().clone(kGroup, true));
         }},
        {"browser list",
         [](const Shape& shape) {
             std::vector<uint8_t> bytes = vexortest::FakeGameManager::GameBrowserDataListPayload(
                 {vexortest::FakeGameManager::BrowserGameRecord(shape.game, shape.roster, 70)});
             GameBrowserDataList list(kGroup);
             EXPECT_TRUE(decodeBytes(bytes, list));
             return RecordPtr(list.clone(kGroup, true));
         }},
    };
    for (const Kind& kind : kinds) {
        for (bool onlyNeeded : {false, true}) {
            for (const Shape& earlier : shapes) {
                for (const Shape& later : shapes) {
                    SCOPED_TRACE(std::string(kind.name) + (onlyNeeded ? ", length form, " : ", capacity form, ") +
                                 earlier.name + " then " + later.name);
                    RecordPtr target = kind.decode(earlier);
                    RecordPtr first = kind.decode(earlier);
                    RecordPtr second = kind.decode(later);
                    ASSERT_TRUE(target && first && second);
                    // This first copy sets up the reuse under test: after it the target holds
                    // storage shaped by the earlier record in the chosen form. The source is then
                    // destroyed, so anything the target merely borrowed from it would be stale.
                    copyOver(*first, *target, onlyNeeded);
                    first.reset();
                    // The yardstick for the reused target: a new record given the same content in
                    // the same form, with no earlier storage to fall back on.
                    RecordPtr fresh(second->clone(kGroup, onlyNeeded));
                    copyOver(*second, *target, onlyNeeded);
                    // Wire form and printout are both taken while the later source still lives,
                    // because it is destroyed before the comparisons.
                    const std::string wire = encodeHex(*second);
                    const std::string text = printed(*second);
                    second.reset();
                    // Compared with the source's own output as well as with the fresh clone's. If
                    // target and clone were wrong in the same way, the second comparison alone
                    // would not notice it.
                    EXPECT_EQ(encodeHex(*target), wire);
                    EXPECT_EQ(encodeHex(*target), encodeHex(*fresh));
                    EXPECT_EQ(printed(*target), text);
                    EXPECT_EQ(printed(*target), printed(*fresh));
                }
            }
        }
    }
}

// Covers the case the capacity figure does not allow for. Two players with attributes "class" and
// "Rank" on one of them, and a host name, must survive the loss of the source in both forms,
// through clone as well as through copyInto.
TEST_F(GameManagerRecordsTest, ListedGameWithPlayerAttributesAndHostNameCopiesWhole) {
    // The capacity figure counts one new player per roster entry and no host
    // address, so the players' attributes and the host name lie outside the
    // copy's buffer: the copier gives them storage of their own.
    vexortest::FakeGame game = twoPlayerGame();
    std::vector<uint8_t> bytes = vexortest::FakeGameManager::GameBrowserDataListPayload(
        {vexortest::FakeGameManager::BrowserGameRecord(game, twoPlayers(), 70)});
    GameBrowserDataList list(kGroup);
    ASSERT_TRUE(decodeBytes(bytes, list));
    ASSERT_EQ(list.getGameData().size(), 1u);
    const GameBrowserGameData& listed = *list.getGameData()[0];
    ASSERT_EQ(listed.getGameRoster().size(), 2u);
    ASSERT_EQ(listed.getGameRoster()[0]->getPlayerAttribs().size(), 2u);
    ASSERT_EQ(listed.getHostNetworkAddressList().size(), 1u);
    // The second player of the roster has a private slot, so the counts by slot type are 1 and 1
    // and not 2 and 0.
    EXPECT_EQ(listed.getPlayerCounts()[0], 1);
    EXPECT_EQ(listed.getPlayerCounts()[1], 1);
    const std::string original = encodeHex(list);
    for (bool onlyNeeded : {false, true}) {
        SCOPED_TRACE(onlyNeeded ? "length form" : "capacity form");
        // A new source for each form, on the heap so that it can be destroyed before the results
        // are read.
        std::unique_ptr<GameBrowserDataList> source(new GameBrowserDataList(kGroup));
        std::vector<uint8_t> again = bytes;
        ASSERT_TRUE(decodeBytes(again, *source));
        RecordPtr clone(source->clone(kGroup, onlyNeeded));
        // The clone is made as a new record by its source, whereas this one already exists and is
        // filled by copyInto. Both ways have to find room for the texts the figure leaves out.
        GameBrowserDataList copy(kGroup);
        source->copyInto(copy, onlyNeeded);
        // Comes before both encodings, so a text that still lay in the source would be read after
        // its memory was freed.
        source.reset();
        EXPECT_EQ(encodeHex(*clone), original) << "the clone holds every text after its source is gone";
        EXPECT_EQ(encodeHex(copy), original) << "the copy holds every text after its source is gone";
    }
}

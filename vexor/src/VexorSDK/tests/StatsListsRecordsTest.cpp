// The records of the stats (7), game-reporting (12), association-list (25)
// and census-data (10) components: every record through its registry, the
// string-block figures, the stats enums and key-scope texts, golden bytes
// written by hand from the member tables, and maps that arrive out of order.
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "censusdata.h"
#include "censusdatacomponent.h"
#include "gamereporting.h"
#include "gamereportingcomponent.h"
#include "stats.h"
#include "statscomponent.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordFillers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vexor;
using VexorTest::decodeBytes;
using VexorTest::textHex;

namespace {

// Adds no state of its own: TEST_F builds a fresh instance for each test, so the tests share
// nothing but the helpers below and whatever set-up and tear-down the base class brings.
class StatsListsRecordsTest : public VexorTest::LeakCheckedTest {};

typedef const TdfRecordInfo* (*RegistryFunction)(uint32_t&);

// The per-record walk in the first test covers exactly these registries. Adding one here also
// changes the total of 59 that the test expects.
const RegistryFunction kRegistries[] = {
    &Registry::statsRecords,          &Registry::statscomponentRecords,
    &Registry::gamereportingRecords,  &Registry::gamereportingcomponentRecords,
    &Registry::associationlistsRecords, &Registry::associationlistscomponentRecords,
    &Registry::censusdataRecords,     &Registry::censusdatacomponentRecords,
};

std::string hexOf(const Tdf& record) { return VexorTest::encodeHex(record); }

// Writes one text entry into a map of strings. The index operator creates the entry if it is
// absent, so setting the same key twice keeps one entry with the later value.
template <typename Map>
void setText(Map& map, const char* key, const char* value) {
    // The key type is taken from the map, so its declared capacity fits whichever map is passed.
    // The pair's first member must be a non-const type, because the key is default-constructed and
    // then set.
    typename Map::value_type::first_type k;
    k.set(key);
    map[k].set(value);
}

// Sizes the vector first and then writes by index, because the elements must exist before they can
// be set. The figures test calls it twice on one vector to go from two names to three.
template <typename Vector>
void setTexts(Vector& vector, const std::vector<const char*>& texts) {
    vector.initVector(static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        vector[static_cast<uint32_t>(i)].set(texts[i]);
}

// Gives one byte as hex with a trailing space, so that pieces can be joined directly. The cast
// keeps the low eight bits only, so ids, ranks, counts and sizes passed here must stay below 256.
std::string byteHex(uint32_t value) {
    uint8_t byte = static_cast<uint8_t>(value);
    return VexorTest::hexText(&byte, 1) + " ";
}

// A string member as the encoder writes it: the size in the type byte below 15.
std::string stringMember(const std::string& tagHex, const std::string& text) {
    // The size on the wire counts the terminating zero, which textHex has to supply as well. "ace"
    // therefore has size 4.
    size_t size = text.size() + 1;
    // A short size shares the byte with the string type: "friendList" has size 11 and gives 1B.
    // From 15 upwards the low half is F and the size follows in its own byte, so
    // "recentPlayerList" with size 17 gives 1F 11.
    return tagHex + " " + (size < 15 ? byteHex(0x10 | static_cast<uint32_t>(size)) : "1F " + byteHex(size)) +
           textHex(text);
}

// A string element of a list or map column; the first carries the type byte.
std::string stringElement(const std::string& text, bool first) {
    // Unlike a string member, an element has its size in a separate byte even when it is short.
    // The list {"42kills", "3"} starts its elements with 1F 08 and then just 02.
    return (first ? "1F " : "") + byteHex(static_cast<uint32_t>(text.size() + 1)) + textHex(text);
}

// An enum's parse and naming functions over int32 values, for one table.
template <typename Enum>
std::function<bool(const char*, int32_t&)> parser(bool (*parse)(const char*, Enum&)) {
    // Adapts a typed parse function to int32 so that one table can hold several enums. The
    // variable handed to the parser starts from the caller's value and is copied back even after a
    // miss, which lets the test see whether a failed parse touched it.
    return [parse](const char* text, int32_t& value) {
        Enum held = static_cast<Enum>(value);
        bool found = parse(text, held);
        value = held;
        return found;
    };
}

template <typename Enum>
std::function<const char*(int32_t)> namer(const char* (*name)(Enum)) {
    // The cast lets the table pass numbers that no enumerator has, such as 5 for a period, to
    // reach the naming function's fallback.
    return [name](int32_t value) { return name(static_cast<Enum>(value)); };
}

// A player report holding one attribute.
GameReporting::GameReport::Report* addPlayer(GameReporting::GameReport& report, uint32_t playerId, const char* name,
                                 const char* value) {
    // The element comes from the map's own allocate_element and is handed over by the insert.
    // Nothing here or in the callers destroys it, so the returned pointer is a borrowed one.
    // Callers give each player of a report a different id.
    GameReporting::GameReport::Report* player = report.getPlayerReportMap().allocate_element();
    setText(player->getAttributeMap(), name, value);
    report.getPlayerReportMap().insert(std::make_pair(playerId, player));
    return player;
}

}  // namespace

// Visit order, defaults and the round trip of these registries are checked
// with every registry's in GeneratedRecordsTest and MemberLayoutTest.
TEST_F(StatsListsRecordsTest, EveryRecordCopiesIntoOneBlockOfItsComputedSizeInBothModes) {
    // The lambda runs once per record type, and the walk returns how many it handed over. An
    // ASSERT inside returns from the lambda alone, not from the test, so the count check at the
    // end is still reached.
    uint32_t checked = VexorTest::forEachRecord(kRegistries, [](const TdfRecordInfo& info) {
        Tdf* record = info.create(MEM_GROUP_FRAMEWORK_TEMP);
        ASSERT_NE(record, nullptr);
        // The cast picks the clone overload that takes an allocator; the copies further down use
        // the one that takes a memory group.
        EXPECT_EQ(record->clone(static_cast<QX::Allocator::ICoreAllocator*>(nullptr), true), nullptr)
            << "clone with a null allocator gives null";
        // Filling comes before the size is asked for, since a freshly built record may need no
        // block at all, and then neither the size check nor the placement check would run.
        VexorTest::FillingVisitor filling;
        record->visit(filling, *record);
        // Compact mode counts each text at its present length plus the terminator, while capacity
        // mode counts the declared capacity. A text of "eu" in a 13-byte string costs 3 bytes in
        // one mode and 13 in the other.
        for (bool compact : {true, false}) {
            SCOPED_TRACE(compact ? "compact copy" : "capacity copy");
            uint32_t size = record->getRequiredStringBufferSize(compact);
            Tdf* copy = record->clone(MEM_GROUP_FRAMEWORK_TEMP, compact);
            ASSERT_NE(copy, nullptr);
            if (size == 0) {
                EXPECT_EQ(copy->getBufferTable(), nullptr) << "a record without texts takes no block";
            } else {
                // The size is computed on the source and compared with the table of the copy, so a
                // member counted but not placed, or placed but not counted, shows up as a
                // difference.
                Vexor::TdfBufferTable* table = copy->getBufferTable();
                ASSERT_NE(table, nullptr);
                EXPECT_EQ(table->getSize(), size) << "one block of exactly the computed size";
                // The visitor is given the block as a start and a one-past-the-end pointer, and
                // its mOutside count tells how many texts of the copy lie elsewhere.
                VexorTest::TextPlacement placement(table->getBuffer(), table->getBuffer() + table->getSize());
                copy->visit(placement, *copy);
                // The association-list records count a fresh element per list or map
                // entry in capacity mode, as their component gives the figures: what
                // the entries' own lists hold beyond that lies outside the block.
                if (compact || std::string(info.name).find("Association::") == std::string::npos) {
                    EXPECT_EQ(placement.mOutside, 0) << "every text of the copy lies in its one block";
                }
            }
            // Comparing encoded bytes covers the members in one step, whatever the record type,
            // without a comparison written for each class.
            EXPECT_EQ(hexOf(*copy), hexOf(*record)) << "the copy holds what the source holds";
            // The copy is released in the group it was cloned into, inside the loop, because each
            // mode makes its own. The source must outlive both rounds and goes after them.
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
        }
        destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, record);
    });
    // The sum is 59. A record added to or removed from any of the registries has to be matched
    // here, which also catches a registry that silently comes back empty.
    EXPECT_EQ(checked, 38u + 6u + 13u + 2u) << "every record of the four components was copied";
}

TEST_F(StatsListsRecordsTest, StringBlockFigures) {
    using namespace Vexor::Stats;
    // Each row builds its record anew for each mode, so the two figures cannot influence one
    // another. The expected values are worked out by hand from text lengths and declared
    // capacities.
    struct Case {
        const char* name;
        std::function<uint32_t(bool)> size;
        uint32_t compact;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"one attribute ab -> xyz",
         [](bool compact) {
             // Compact: "ab" takes 3 bytes and "xyz" 4, together 7. Capacity: 33 for the attribute
             // name and 257 for its value, together 290.
             GameReporting::GameReport::Report report(MEM_GROUP_FRAMEWORK_TEMP);
             setText(report.getAttributeMap(), "ab", "xyz");
             return report.getRequiredStringBufferSize(compact);
         },
         7, 290},
        {"a GameReport with one player scoring 1234",
         [](bool compact) {
             // The texts belong to a nested player report, yet they count towards the outer
             // record: 20 for the attribute name plus 5 for "1234" gives 25. The numeric player id
             // adds nothing.
             GameReporting::GameReport report(MEM_GROUP_FRAMEWORK_TEMP);
             addPlayer(report, 1, "scoreIncrementValue", "1234");
             return report.getRequiredStringBufferSize(compact);
         },
         25, 290},
        {"a new GameReport", [](bool c) { return GameReporting::GameReport(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(c); },
         0, 0},
        {"StatRowUpdate: category of 5, two updates of 5 + 3, one scope of 4",
         [](bool compact) {
             // Compact adds 6 for "games", 6 + 4 for each update and 5 for "mode", which is 31.
             // Capacity adds 33 for the category, 290 for each update and 33 for the scope name,
             // which is 646.
             StatRowUpdate row(MEM_GROUP_FRAMEWORK_TEMP);
             row.setCategory("games");
             for (const char* name : {"kills", "deaths"}) {
                 StatUpdate* update = row.getUpdates().pull_back();
                 // Cutting to five characters turns "deaths" into "death", so both updates cost
                 // the same and the sum stays easy to check.
                 update->setName(std::string(name).substr(0, 5).c_str());
                 update->setValue("123");
             }
             TdfString<33> scope;
             scope.set("mode");
             row.getKeyScopeIndexMap()[scope] = 2;
             return row.getRequiredStringBufferSize(compact);
         },
         31, 646},
        {"StatGroupList of two groups with one unit each",
         [](bool compact) {
             // Each group counts 13: its name 2, "season" 7, "?" 2, and one byte each for two
             // texts that were never set. An unset string member of a list element still costs its
             // terminator.
             StatGroupList list(MEM_GROUP_FRAMEWORK_TEMP);
             for (const char* name : {"G", "H"}) {
                 StatGroupSummary* group = list.getGroups().pull_back();
                 group->setName(name);
                 setText(group->getKeyScopeUnitMap(), "season", "?");
             }
             return list.getRequiredStringBufferSize(compact);
         },
         2 * (1 + 1 + 2 + 7 + 2), 714},
        {"StatValues: two entity rows of three values and an aggregate row of three",
         [](bool compact) {
             // The three values take 2 + 3 + 4 = 9 bytes per row, and three rows make 27. In
             // capacity mode the nine values count 257 each, which is 2313. Entity rows and
             // aggregate rows are counted alike.
             StatValues values(MEM_GROUP_FRAMEWORK_TEMP);
             for (int row = 0; row < 2; ++row) {
                 EntityStats* entity = values.getEntityStatsList().pull_back();
                 setTexts(entity->getStatValues(), {"1", "22", "333"});
             }
             EntityStatAggregates* aggregate = values.getEntityAggrList().pull_back();
             setTexts(aggregate->getAggrValues(), {"1", "22", "333"});
             return values.getRequiredStringBufferSize(compact);
         },
         3 * 9, 2313},
        {"LeaderboardStatValues: one row with three other stats",
         [](bool compact) {
             // The terms are "ace" with 4, an unset text with 1, and the three other stats with 3,
             // 2 and 2, so the compact size is 12.
             LeaderboardStatValues values(MEM_GROUP_FRAMEWORK_TEMP);
             LeaderboardStatValuesRow* row = values.getRows().pull_back();
             row->setEntityName("ace");
             setTexts(row->getOtherStats(), {"42", "7", "x"});
             return values.getRequiredStringBufferSize(compact);
         },
         4 + 1 + 3 + 2 + 2, 1093},
        {"KeyScopedStatValues without values",
         [](bool c) { return KeyScopedStatValues(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(c); }, 2, 1058},
        {"GetStatDescsRequest: category of 3, names of 1 and 2, then a third",
         [](bool compact) {
             // The two modes are measured at different moments. Compact is taken with two names, 4
             // + 2 + 3 = 9, and capacity after a third name is there: the category and three names
             // at 33 each give 132. With the third name the compact size would be 11.
             GetStatDescsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setCategory("abc");
             setTexts(request.getStatNames(), {"a", "bc"});
             uint32_t compactSize = request.getRequiredStringBufferSize(true);
             setTexts(request.getStatNames(), {"a", "bc", "d"});
             return compact ? compactSize : request.getRequiredStringBufferSize(false);
         },
         9, 132},
        {"a new DateRange", [](bool c) { return DateRange(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(c); }, 0, 0},
        {"ExternalMemberId of 3 and 0 characters",
         [](bool compact) {
             // One text is left unset on purpose of the figure: "abc" counts 4 and the empty one
             // 1.
             Association::ExternalMemberId id(MEM_GROUP_FRAMEWORK_TEMP);
             id.setExternalText1("abc");
             return id.getRequiredStringBufferSize(compact);
         },
         5, 513},
        {"GetUserLists with three settings",
         [](bool compact) {
             // The names take 11, 17 and 19 bytes. In capacity mode their length does not matter:
             // three names at 33 give 99.
             Association::GetUserLists lists(MEM_GROUP_FRAMEWORK_TEMP);
             for (const char* name : {"friendList", "recentPlayerList", "persistentMuteList"})
                 lists.getListSettingVector().pull_back()->setListName(name);
             return lists.getRequiredStringBufferSize(compact);
         },
         11 + 17 + 19, 99},
        // Census texts count like any other; the values are unions of a number and a text.
        {"NotifyServerCensusData with a text value",
         [](bool compact) {
             // Only the text held by the union counts, 5 bytes for "mode"; the numeric map key
             // adds nothing to either figure.
             CensusData::NotifyServerCensusData census(MEM_GROUP_FRAMEWORK_TEMP);
             CensusValue* value = census.getCensusDataByIndexMap().allocate_element();
             value->setStringValue("mode");
             census.getCensusDataByIndexMap().insert(std::make_pair(0x40000u, value));
             return census.getRequiredStringBufferSize(compact);
         },
         5, 513},
        {"RegionCounts with two regions",
         [](bool compact) {
             // Here the map keys are the texts and the values are plain numbers: 3 for "eu" and 4
             // for "usw", or twice 13 in capacity mode. The one key variable is reused, so the
             // first entry has to keep its own copy of "eu".
             CensusData::RegionCounts counts(MEM_GROUP_FRAMEWORK_TEMP);
             TdfString<13> region;
             region.set("eu");
             counts.getNumOfUsersByRegion()[region] = 3;
             region.set("usw");
             counts.getNumOfUsersByRegion()[region] = 4;
             return counts.getRequiredStringBufferSize(compact);
         },
         7, 26},
    };
    // The checks are EXPECTs under a trace with the row's name, so a wrong figure in one row does
    // not hide the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size(true), c.compact) << "compact mode";
        EXPECT_EQ(c.size(false), c.capacity) << "capacity mode";
    }
}

TEST_F(StatsListsRecordsTest, EnumsParseWithoutRegardToCaseAndNameUnknownValues) {
    using namespace Vexor::Stats;
    // A row carries two independent checks. The text, found and value members belong to the
    // parser, the last two to the naming function. The first row parses "stat_period_daily" to 3
    // and separately asks for the name of 4.
    struct Case {
        const char* what;
        std::function<bool(const char*, int32_t&)> parse;
        std::function<const char*(int32_t)> name;
        const char* text;
        bool found;
        int32_t value;  // after parsing into a variable holding 99
        int32_t named;
        const char* expectedName;
    };
    auto period = parser(&ParseStatPeriodType);
    auto periodName = namer(&StatPeriodTypeToString);
    auto aggregate = parser(&ParseAggregateType);
    auto aggregateName = namer(&AggregateTypeToString);
    auto scope = parser(&ParseKeyScopeType);
    auto scopeName = namer(&KeyScopeTypeToString);
    auto wipe = parser(&WipeStatsRequest::ParseWipeStatsOperation);
    auto wipeName = namer(&WipeStatsRequest::WipeStatsOperationToString);
    // The count enumerator STAT_NUM_PERIODS parses and names like an ordinary value, so the first
    // unknown period is 5, not 4. The wipe operations start at 1, which is why 0 has no name there
    // while it has one for periods and key scopes.
    const Case cases[] = {
        {"daily in lower case", period, periodName, "stat_period_daily", true, 3, 4, "STAT_NUM_PERIODS"},
        {"the period count", period, periodName, "STAT_NUM_PERIODS", true, 4, 5, "UNKNOWN"},
        {"a null name", period, periodName, nullptr, false, 99, 99, "UNKNOWN"},
        {"another enum's name", period, periodName, "STAT_AGGREGATE_TOP", false, 99, 0, "STAT_PERIOD_ALL_TIME"},
        {"the minimum", aggregate, aggregateName, "Stat_Aggregate_Min", true, 2, 3, "UNKNOWN"},
        {"numeric scopes", scope, scopeName, "key_scope_type_numeric", true, 1, 0, "KEY_SCOPE_TYPE_STRING"},
        {"a prefix is no match", scope, scopeName, "KEY_SCOPE_TYPE", false, 99, 2, "UNKNOWN"},
        {"wipe by entity, mixed case", wipe, wipeName, "delete_BY_entityID", true, 5, 0, "UNKNOWN"},
        {"wipe with a period's name", wipe, wipeName, "STAT_PERIOD_DAILY", false, 99, 1, "DELETE_BY_CATEGORY_CONTEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects a successful parse to give 99, so this starting value tells an untouched
        // variable from a written one.
        int32_t value = 99;
        EXPECT_EQ(c.parse(c.text, value), c.found);
        EXPECT_EQ(value, c.value) << "a miss leaves the value as it was";
        EXPECT_STREQ(c.name(c.named), c.expectedName);
    }

    // These texts are compared with literals rather than with other constants, so changing a
    // separator or a reserved scope word fails here.
    EXPECT_STREQ(SCOPE_UNIT_SEPARATOR, "|");
    EXPECT_STREQ(SCOPE_NAME_VALUE_SEPARATOR, ";");
    EXPECT_STREQ(SCOPE_VALUE_USER_SPECIFIED, "?");
    EXPECT_STREQ(KEY_SCOPE_TOTAL, "total");
    EXPECT_STREQ(KEY_SCOPE_EVERYTHING, "*");
    EXPECT_STREQ(SCOPE_NAME_NONE, "No_Scope_Defined");

    GetStatsByGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_EQ(request.getAggrFlags().getBits(), 0u) << "no aggregate bit after construction";
    // The top bit is set along with two low ones, so a copy or an encoding that lost either end of
    // the word would be noticed.
    request.getAggrFlags().setBits(0x80000005u);
    GetStatsByGroupRequest* copy = request.clone(MEM_GROUP_FRAMEWORK_TEMP, true);
    EXPECT_EQ(copy->getAggrFlags().getBits(), 0x80000005u) << "the bits pass through a copy unchanged";
    destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, copy);
    // Eight bytes in hex with single spaces between them are 8 * 3 - 1 = 23 characters. That
    // covers three tag bytes, the type byte and the value, highest byte first; it works because
    // the flags are the first member written.
    EXPECT_EQ(VexorTest::encodeHex(request).substr(0, 23), VexorTest::expect("86 79 F2 74 80 00 00 05"))
        << "the flags travel as one 32-bit word";
}

// The last two checks expect zero values after all: the board id, and the string scope type, whose
// number is 0. They are kept with the others because a different default would be easy to assume.
TEST_F(StatsListsRecordsTest, DefaultsOtherThanZero) {
    EXPECT_EQ(GameReporting::GameReport(MEM_GROUP_FRAMEWORK_TEMP).getFlagB(), 1);
    EXPECT_EQ(Stats::GetStatsByGroupRequest(MEM_GROUP_FRAMEWORK_TEMP).getPeriodCtr(), 1);
    EXPECT_EQ(Stats::WipeStatsRequest(MEM_GROUP_FRAMEWORK_TEMP).getOperation(),
              Stats::WipeStatsRequest::DELETE_BY_CATEGORY_CONTEXT);
    EXPECT_EQ(Stats::LeaderboardGroupRequest(MEM_GROUP_FRAMEWORK_TEMP).getBoardId(), 0)
        << "the table's default; a request by name sets -1 itself";
    EXPECT_EQ(Stats::KeyScopeItem(MEM_GROUP_FRAMEWORK_TEMP).getKeyScopeType(), Stats::KEY_SCOPE_TYPE_STRING);
}

TEST_F(StatsListsRecordsTest, RequestGoldenBytes) {
    // In the expected bytes a member is a three-byte tag, a type byte and the value, in ascending
    // tag order. Types 64 and 74 precede four bytes, highest first, and 21 precedes one byte. The
    // order of the setter calls has no effect on the result.
    struct Case {
        const char* name;
        std::function<std::string()> encode;
        std::string expected;
    };
    const Case cases[] = {
        {"the game's leaderboard: Core, ranks 1 to 100, id 0, no scopes",
         [] {
             // In the count's bytes 64 00 00 00 64 the first 64 is the type and the last one is
             // the number 100. Members that were not set, such as ContextId, are still written as
             // zero.
             Stats::LeaderboardStatsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardName("Core");
             request.setRankStart(1);
             request.setCount(100);
             return VexorTest::encodeHex(request);
         },
         "8E 99 00 74 00 00 00 00 "                  // ContextId
         "8E FD 6E 64 00 00 00 64 "                  // Count 100; the empty scope map is left out
         "B2 2A 64 64 00 00 00 00 "                  // BoardId 0
         "BA 1B 65 15 " + textHex("Core") +
             "C2 F9 A6 64 00 00 00 00 "              // PeriodOffset
             "CF 4C B4 64 00 00 00 01 "              // RankStart 1
             "D2 9B 65 64 00 00 00 00"},             // Time
        {"a leaderboard by name: id -1 with the name",
         [] {
             // The id of -1 travels as FF FF FF FF. "Core" has size 5 with its terminator, hence
             // the type byte 15.
             Stats::LeaderboardGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setBoardId(-1);
             request.setBoardName("Core");
             return VexorTest::encodeHex(request);
         },
         "B2 2A 64 64 FF FF FF FF BA 1B 65 15 " + textHex("Core")},
        {"the tree under folder Top",
         [] {
             Stats::GetLeaderboardTreeRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setFolderName("Top");
             return VexorTest::encodeHex(request);
         },
         "BA 1B 65 14 " + textHex("Top")},
        {"adding user 1234 to friendList",
         [] {
             // The list header A1 01 00 gives one element of record type. 1234 is 04 D2. Empty
             // texts are written as 11 00, a size of 1 with only the terminator. Each nested
             // record ends with 00, first the external id and then the list member.
             Association::UpdateList request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setListName("friendList");
             request.getUserListMemberIdList().pull_back()->setVexorId(1234);
             return VexorTest::encodeHex(request);
         },
         "86 CB AD 1B " + textHex("friendList") +
             "8A 99 2C A1 01 00 "                    // one ListMemberId
             "8A CA 64 74 00 00 04 D2 "              //   VexorId 1234
             "97 4A 64 00 96 99 00 11 00 C2 EB 40 11 00 00 "  // ExternalMemId, both texts empty
             "00"},
        {"a game report of two players, added as 7 then 3",
         [] {
             // Player 3 is written before player 7 because the map is ordered by key, not by
             // insertion. The key type 74 and the value type 00 appear in the first entry only.
             // FlagB shows up as 1 although nobody sets it, since that is its default.
             GameReporting::GameReport report(MEM_GROUP_FRAMEWORK_TEMP);
             report.setGameReportingId(0x1234);
             report.setReportCode(101);
             report.setFlagA(1);
             addPlayer(report, 7, "scoreIncrementValue", "1234");
             addPlayer(report, 3, "scoreIncrementValue", "-5");
             return VexorTest::encodeHex(report);
         },
         "9A EC E8 21 01 "                           // FlagA; the empty AttributeMap is left out
         "9F 2A 64 74 00 00 12 34 "                  // GameReportingId
         "9F 4E 70 74 00 00 00 65 "                  // ReportCode 101
         "C3 28 F3 21 01 "                           // FlagB
         "CB 0C B4 C2 "                              // PlayerReportMap, two entries
         "74 00 00 00 03 00 CB 0C B4 C1 1F 14 " + textHex("scoreIncrementValue") + "1F 03 " + textHex("-5") +
             "00 "
             "00 00 00 07 CB 0C B4 C1 1F 14 " + textHex("scoreIncrementValue") + "1F 05 " + textHex("1234") +
             "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encode(), VexorTest::expect(c.expected));
    }
}

TEST_F(StatsListsRecordsTest, HandWrittenRepliesAndNotificationsDecode) {
    // Builds the bytes of one leaderboard row. Id and rank fill just the lowest of their four
    // bytes, so they must stay below 256. The list of other stats is left out when empty, the
    // value 9 takes eight bytes, and the last 00 closes the row.
    auto row = [](const std::string& name, uint32_t id, int32_t rank, const std::vector<std::string>& others) {
        std::string text = stringMember("96 E8 6D", name) + "96 EA 64 74 00 00 00 " + byteHex(id) +
                           "CA 1B AB 64 00 00 00 " + byteHex(static_cast<uint32_t>(rank)) + "CB 3D 21 11 00 ";
        if (!others.empty()) {
            text += "CF 48 74 A1 " + byteHex(static_cast<uint32_t>(others.size()));
            for (size_t i = 0; i < others.size(); ++i)
                text += stringElement(others[i], i == 0);
        }
        return text + "D6 1D 34 98 00 00 00 00 00 00 00 09 00 ";
    };
    std::vector<uint8_t> rows = VexorTest::hexBytes("B2 4B 33 A1 03 00 " + row("ace", 11, 1, {"42kills", "3"}) +
                                                    row("bo", 12, 2, {}) + row("cy", 13, 3, {"x"}));
    Stats::LeaderboardStatValues values(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(rows, values));
    // The size is asserted before any row is indexed, so a short decode ends the test instead of
    // reading past the end.
    ASSERT_EQ(values.getRows().size(), 3u) << "rows stay in the order received";
    EXPECT_STREQ(values.getRows()[0]->getEntityName(), "ace");
    EXPECT_EQ(values.getRows()[0]->getEntityId(), 11u);
    ASSERT_EQ(values.getRows()[0]->getOtherStats().size(), 2u);
    EXPECT_STREQ(values.getRows()[0]->getOtherStats()[0].c_str(), "42kills");
    EXPECT_EQ(values.getRows()[0]->getExtraValue(), 9u);
    // The second row came without the list member at all, and that has to decode to an empty list.
    EXPECT_TRUE(values.getRows()[1]->getOtherStats().empty());
    EXPECT_EQ(values.getRows()[2]->getRank(), 3);

    std::vector<uint8_t> node = VexorTest::hexBytes(
        "8E 89 25 74 00 00 00 05 "                   // Next2Last
        "8E 89 33 74 00 00 00 02 "                   // FirstChild
        "B2 1C F4 21 01 "                            // LastNode
        "BA 1B 65 12 " + textHex("F") +              // NodeName
        "BA 4A 64 74 00 00 00 01 "                   // NodeId
        "CB 4B AD 14 " + textHex("Top") +            // RootName
        "CE 49 73 15 " + textHex("fold"));           // ShortDesc
    // The members were written in ascending tag order, and each carries a different value, so two
    // members whose tags were swapped would be noticed.
    Stats::LeaderboardTreeNode tree(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(node, tree));
    EXPECT_EQ(tree.getNext2Last(), 5u);
    EXPECT_EQ(tree.getFirstChild(), 2u);
    EXPECT_EQ(tree.getLastNode(), 1);
    EXPECT_STREQ(tree.getNodeName(), "F");
    EXPECT_EQ(tree.getNodeId(), 1u);
    EXPECT_STREQ(tree.getRootName(), "Top");
    EXPECT_STREQ(tree.getShortDesc(), "fold");

    // The census as the server sends it, index (4, 1000) before (4, 0).
    std::vector<uint8_t> census = VexorTest::hexBytes(
        "8E 48 A9 C2 "
        "74 00 04 03 E8 D0 01 DA 1B 35 1E " + textHex("mode,ctf,3,17") +
        "00 04 00 00 00 DA 1B 35 74 00 00 00 0C");
    // The first key 00 04 03 E8 is index 4 in the upper half and 1000 in the lower. D0 marks a
    // union and the byte after it the member held: 01 for the text, 00 for the number. The second
    // entry repeats neither 74 nor D0. The text has size 14, the largest that fits in the type
    // byte.
    CensusData::NotifyServerCensusData notice(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(census, notice));
    const auto& map = notice.getCensusDataByIndexMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.data()[0].first, 0x40000u) << "entries in ascending key order";
    auto number = map.find(0x40000u);
    ASSERT_NE(number, map.end());
    EXPECT_EQ(number->second->getNumValue(), 12u);
    auto text = map.find(0x403E8u);
    ASSERT_NE(text, map.end()) << "a key that arrived first is still found";
    // The getter returns a pointer, so it is checked before the text behind it is read.
    ASSERT_NE(text->second->getStringValue(), nullptr);
    EXPECT_STREQ(text->second->getStringValue()->c_str(), "mode,ctf,3,17");
}

TEST_F(StatsListsRecordsTest, MapsArrivingOutOfOrderAreSortedForLookUp) {
    // Player reports 7, 3, 5 as a peer might send them.
    auto player = [](uint32_t id, const std::string& score, bool first) {
        // Only the first entry carries the key type 74 and the value type 00. Both strings inside
        // are passed as first elements, because each player's attribute map has a single entry and
        // so starts its own key and value columns.
        return std::string(first ? "74 " : "") + "00 00 00 " + byteHex(id) + (first ? "00 " : "") + "CB 0C B4 C1 " +
               stringElement("scoreIncrementValue", true) + stringElement(score, true) + "00 ";
    };
    std::vector<uint8_t> report =
        VexorTest::hexBytes("CB 0C B4 C3 " + player(7, "70", true) + player(3, "30", false) + player(5, "50", false));
    GameReporting::GameReport decoded(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(report, decoded));
    std::vector<uint32_t> visited;
    for (const auto& entry : decoded.getPlayerReportMap())
        visited.push_back(entry.first);
    EXPECT_EQ(visited, (std::vector<uint32_t>{3, 5, 7})) << "keys 7, 3, 5 visit as 3, 5, 7";
    auto seven = decoded.getPlayerReportMap().find(7);
    ASSERT_NE(seven, decoded.getPlayerReportMap().end());
    // The look-up key has the attribute map's key type and is spelled in capitals, while the bytes
    // held "scoreIncrementValue". Finding it shows that this map compares without regard to case,
    // unlike the list map below.
    TdfString<33> name;
    name.set("SCOREINCREMENTVALUE");
    auto score = seven->second->getAttributeMap().find(name);
    ASSERT_NE(score, seven->second->getAttributeMap().end()) << "attribute names are found whatever their case";
    EXPECT_STREQ(score->second.c_str(), "70");

    // Lists by name, byte order: "recentPlayerList" before "friendList", and "FriendList".
    auto list = [](const std::string& name, bool first) {
        // The name appears twice, as the map key and as a member of the list record. The key uses
        // the element form and the member the short form where it fits, so "friendList" is 0B as a
        // later key and 1B as a member.
        return stringElement(name, first) + (first ? "00 " : "") + stringMember("B2 EB 40", name) + "00 ";
    };
    std::vector<uint8_t> lists = VexorTest::hexBytes("86 CB 70 C3 " + list("recentPlayerList", true) +
                                                     list("friendList", false) + list("FriendList", false));
    Association::AssociationListCollectionInfo collection(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(lists, collection));
    const auto& byName = collection.getAssociationListInfoByNameMap();
    ASSERT_EQ(byName.size(), 3u) << "names differing in case are different lists";
    TdfString<33> friends;
    friends.set("friendList");
    auto found = byName.find(friends);
    // The look-up relies on the entries being in order, and "friendList" arrived between two names
    // that sort on either side of it in reverse.
    ASSERT_NE(found, byName.end()) << "a list that arrived out of order is found";
    EXPECT_STREQ(found->second->getName(), "friendList");
    // The first letters decide the order: F is 46, f is 66 and r is 72 in hex. The entries
    // therefore end up as "FriendList", "friendList", "recentPlayerList", the reverse of their
    // arrival.
    EXPECT_STREQ(byName.data()[0].first.c_str(), "FriendList") << "byte order: upper case first";
    EXPECT_STREQ(byName.data()[2].first.c_str(), "recentPlayerList");
}

// The stats (7), game-reporting (12), association-list (25) and census-data
// (10) components as the fake online service answers them, over a fixed test
// set. Payloads are written and read with the server's own Heat code
// (HeatWire), every member present as the service sends them.
//
// Stats: board "Core" with three rows (ace, bo, cy; entities 11 to 13; more
// with coreRows), the folder F (id 1) holding the boards A and B, the stat
// group G whose key scope "season" the caller supplies ("?"), numeric from 1
// to 10, and the group M (fetched by name only) with "mode" (ctf or dm) and
// "tier" (numeric, 0 to 5: a low end of 0 admits only "total"). The two
// streaming commands, getStatsByGroupAsync (16) and getLeaderboardTreeAsync
// (17), answer an empty reply and stream notifications 50 and 51, after the
// reply or, with streamBeforeReply, before it.
// Game reporting: submitGameReport is answered and ResultNotification pushed;
// each player's "scoreIncrementValue" (a decimal integer, saturated to 32
// bits; another text counts 0) is added to that player's total, once per
// game reporting id (a second report of the same game counts nothing; id 0
// counts every time). With
// boardFromReports, "Core" holds those totals instead of the three rows: one
// row per reported player (entity = user id, name from playerNames, else
// "user<id>"), highest total first, ties by user id; empty before a report.
// Association lists: "friendList", at most 100 members (listMaxSize), holding user 1001
// (members named by playerNames, else "user<id>");
// add and set push NotifyListMemberUpdated (1) per user, remove and clear
// push NotifyListMemberRemoved (2); users in `refused` fail the add.
// Census: subscribing pushes the census (4, 0) = 12 and (4, 1000) = "mode,ctf,3,17".
#pragma once

#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vexortest {

// One census item: its key (component id in the high half, item index in
// the low half) and a number or a text.
struct FakeCensusItem {
    uint32_t key = 0;
    bool isText = false;
    uint32_t number = 0;
    std::string text;
};

class FakeStatsLists {
public:
    // NotifyServerCensusData (notification 1 of component 10) of these items.
    static std::vector<uint8_t> CensusPayload(const std::vector<FakeCensusItem>& items);

    // An error number that no row of the client's table holds.
    enum : uint16_t {
        FAKE_ERR_UNREADABLE = 0xFFFF,
    };

    bool streamBeforeReply = false;
    // "Core" ranks the players' reported scores (see above).
    bool boardFromReports = false;
    // The names the reported board and the list members show, by user id
    // ("user<id>" for others).
    std::map<uint32_t, std::string> playerNames;
    // Ranked rows of "Core" that getLeaderboard serves: ace, bo and cy, then
    // made-up players ("player4" ...) up to this many.
    uint32_t coreRows = 3;
    // Stat values getLeaderboard serves for these ranks in place of the
    // row's own (none: a row without values).
    std::map<int32_t, std::vector<std::string>> coreValues;
    // friendList's MaxSize in getLists replies.
    uint32_t listMaxSize = 100;
    // Non-zero: an add beyond this many friends drops the oldest, named in
    // the reply's removed members (rollover).
    uint32_t rolloverAt = 0;
    // Users an add refuses: the whole request fails with
    // ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS and nothing changes.
    std::vector<uint32_t> refused;

    // Answers every command of the four components on `server` by answer().
    void serve(FakeOnlineServer& server);
    // The answer to one request of the four components; Silence for others.
    FakeScript answer(const WireFrame& request);

    // The members of friendList, in order.
    const std::vector<uint32_t>& friends() const { return mFriends; }
    // The reported totals, by user id.
    const std::map<uint32_t, int64_t>& reportedScores() const { return mReportedScores; }
    // Adds to a player's total as a report would (saturated to 32 bits).
    void addScore(uint32_t userId, int64_t score);

private:
    FakeScript stats(const WireFrame& request);
    FakeScript lists(const WireFrame& request);
    // A reply without record with notifications after or before it.
    FakeScript streamed(const WireFrame& request, uint16_t component, const std::vector<FakePush>& pushes) const;

    // Adds a submitted report's player scores to the totals.
    void addReport(const HeatValue& report);
    // Core's rows in rank order: the fixed three (and made-up ones up to
    // coreRows), or the reported totals.
    struct BoardEntry {
        std::string name;
        uint32_t entityId = 0;
        std::string stat;
    };
    std::vector<BoardEntry> board() const;
    std::vector<uint8_t> rowsPayload(const std::vector<int>& indexes) const;

    std::vector<uint32_t> mFriends{1001};
    std::map<uint32_t, int64_t> mReportedScores;
    // The reporting ids of the games whose scores were counted.
    std::set<uint32_t> mReportedGames;
};

}  // namespace vexortest

// The fake service's game table: a client whose connection is lost leaves
// every game; the slots a create, reset, join or search hands out; the
// addresses each request names kept in the roster as sent; a member's
// report of a link that went down taking one of the two out; a start that
// the service answers with the game's end.
#include "online/FakeGameManager.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

using vexortest::FakeAddress;
using vexortest::FakeGameEntry;
using vexortest::FakeGamePlayer;
using vexortest::HeatValue;

// The slot and state keep their defaults, which is enough for tests that look only at who is in
// which game.
FakeGamePlayer Member(uint32_t playerId, uint32_t connection) {
    FakeGamePlayer player;
    player.playerId = playerId;
    player.connection = connection;
    return player;
}

// Puts an entry together directly, without a create request, so a test can choose the game id,
// roster and admins freely.
FakeGameEntry Game(uint32_t gameId, const std::vector<FakeGamePlayer>& roster, const std::vector<uint32_t>& admins) {
    FakeGameEntry entry;
    entry.game.gameId = gameId;
    entry.game.admins = admins;
    entry.roster = roster;
    return entry;
}

// "game: player ... / admins ..." for each game of the table, in order.
std::string TableText(const vexortest::FakeGameManager& games) {
    // An empty list leaves nothing after its mark: game 1001 with players 4343 and 7 and no admin
    // reads "1001: 4343 7 /;".
    std::string text;
    for (const FakeGameEntry& entry : games.games) {
        text += std::to_string(entry.game.gameId) + ":";
        for (const FakeGamePlayer& player : entry.roster)
            text += " " + std::to_string(player.playerId);
        text += " /";
        for (uint32_t admin : entry.game.admins)
            text += " " + std::to_string(admin);
        text += ";";
    }
    return text;
}

// In the first case 4242 is alone in game 1000, so that game disappears. Game 1001 keeps 4343 and
// 7, but its admin list ends up empty, because the leaver is taken from both lists and nobody is
// promoted.
TEST(FakeGameManager, ALostConnectionTakesItsPlayersOutOfEveryGame) {
    const struct {
        const char* name;
        uint32_t lost;
        std::string expected;
    } cases[] = {
        {"the host's connection: it leaves both its games, the emptied one is forgotten", 1,
         "1001: 4343 7 /;"},
        {"the joiner's connection: the host's games stay as they were but for it", 2,
         "1000: 4242 / 4242;1001: 4242 7 / 4242;"},
        {"a connection nobody plays on changes nothing", 3, "1000: 4242 / 4242;1001: 4242 4343 7 / 4242;"},
        {"connection 0 (the test's own players) changes nothing", 0,
         "1000: 4242 / 4242;1001: 4242 4343 7 / 4242;"},
    };
    for (const auto& row : cases) {
        vexortest::FakeGameManager games;
        games.games.push_back(Game(1000, {Member(4242, 1)}, {4242}));
        // Player 7 sits on connection 0, so the last case would lose it if 0 were treated like any
        // other connection.
        games.games.push_back(Game(1001, {Member(4242, 1), Member(4343, 2), Member(7, 0)}, {4242}));
        games.connectionLost(row.lost);
        EXPECT_EQ(TableText(games), row.expected) << row.name;
    }
}

// A request of the game-manager component on a connection, its record
// written with the fake's own Heat writer.
vexortest::WireFrame Request(uint16_t command, uint32_t connection, const HeatValue& record) {
    vexortest::WireFrame frame;
    frame.component = 4;
    frame.command = command;
    frame.connection = connection;
    // The record travels as encoded bytes, so the service receives it in the form a frame from the
    // wire has.
    frame.payload = vexortest::EncodeHeat(record);
    return frame;
}

// Where a client listens: its own address, and the one the service sees.
FakeAddress Listening(uint32_t internalIp, uint16_t internalPort, uint32_t externalIp, uint16_t externalPort) {
    FakeAddress where;
    where.ip = internalIp;
    where.port = internalPort;
    where.externalIp = externalIp;
    where.externalPort = externalPort;
    return where;
}

const char kAnyProtocol[] = "match_any_protocol";

// A create names its address as a list of unions, here with one element, while join and search put
// a single address value under 0xC2E974.
HeatValue AddressList(const FakeAddress& where) {
    HeatValue list = HeatValue::List(vexortest::HEAT_UNION);
    list.elements.push_back(vexortest::NetworkAddressValue(where));
    return list;
}

// Two capacities in a fixed order: the public slots first, then a second count that stays 0.
HeatValue Slots(uint16_t publicSlots) {
    HeatValue slots = HeatValue::List(vexortest::HEAT_UINT16);
    slots.elements.push_back(HeatValue::Integer(vexortest::HEAT_UINT16, publicSlots));
    slots.elements.push_back(HeatValue::Integer(vexortest::HEAT_UINT16, 0));
    return slots;
}

// createGame (1) and resetDedicatedServer (25) share the record.
HeatValue CreateRecord(const std::string& name, int32_t topology, const FakeAddress& where) {
    // Here and in the other record builders the fields are added in ascending tag order; a new
    // field belongs at its place in that order.
    HeatValue record = HeatValue::Record();
    record.str(0x9EE86D, name).u32(0x9F3974, 0x107).add(0xA2E974, AddressList(where)).i32(0xBB4BF0, topology);
    record.add(0xC23870, Slots(10)).u16(0xC2D878, 10).str(0xDB3D32, kAnyProtocol);
    return record;
}

HeatValue JoinRecord(uint32_t gameId, const FakeAddress& where) {
    // Tag 0x9E9900 carries the game id in the join, remove, link report and state requests alike.
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).str(0x9F6972, kAnyProtocol).add(0xC2E974, vexortest::NetworkAddressValue(where));
    return record;
}

HeatValue SearchRecord(const FakeAddress& where) {
    HeatValue record = HeatValue::Record();
    record.str(0x9EE86D, "r05_quick").str(0x9F6972, kAnyProtocol).add(0xC2D878, HeatValue::Integer(vexortest::HEAT_UINT16, 10));
    record.add(0xC2E974, vexortest::NetworkAddressValue(where));
    return record;
}

// The player to remove is named in the record, apart from the connection that sends it. The test
// below sends 4343's removal from connection 2, so there the player leaves by itself.
HeatValue RemoveRecord(uint32_t gameId, uint32_t playerId) {
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).u32(0xC29900, playerId).i32(0xCA5873, 6);
    return record;
}

// Reports one link as seen by the sender: the list holds a single entry naming the player at the
// other end. In these tests status 2 means the link came up and 0 that it is down.
HeatValue MeshRecord(uint32_t gameId, uint32_t target, int32_t status) {
    HeatValue entry = HeatValue::Record();
    entry.u32(0xC29900, target).i32(0xCF4874, status);
    HeatValue list = HeatValue::List(vexortest::HEAT_STRUCT);
    list.elements.push_back(entry);
    HeatValue record = HeatValue::Record();
    record.u32(0x9E9900, gameId).add(0xD21CA7, list);
    return record;
}

// A service with three signed-in clients on connections 1, 2 and 3
// (players 4242, 4343, 4444), each reached where its requests say.
struct ServiceTable {
    vexortest::FakeGameManager games;
    ServiceTable() {
        // With this set, the roster takes the addresses that the requests name, which the address
        // test depends on.
        games.addressFromRequests = true;
        // The connection number passed to send() selects the player: a request on connection 2 is
        // made by 4343.
        games.usersByConnection[1] = {4242, "Vandrel", {}};
        games.usersByConnection[2] = {4343, "Oska", {}};
        games.usersByConnection[3] = {4444, "Third", {}};
    }
    // Applies the request to the game table and returns the answer for the requester, including
    // the notifications pushed with it. The change stays, so the order of the calls in a test
    // matters.
    vexortest::FakeScript send(uint16_t command, uint32_t connection, const HeatValue& record) {
        return games.answer(Request(command, connection, record));
    }
    // "player@slot" of game 1000's roster, in roster order.
    std::string slots() {
        // The first game a fresh service makes has id 1000, and the tests rely on that. A missing
        // game gives "no game", while a game with an empty roster gives an empty text.
        const FakeGameEntry* entry = games.find(1000);
        if (entry == nullptr)
            return "no game";
        std::string text;
        for (const FakeGamePlayer& player : entry->roster)
            text += (text.empty() ? "" : " ") + std::to_string(player.playerId) + "@" + std::to_string(player.slotId);
        return text;
    }
};

// A default address for the tests in which nobody looks at where a player can be reached.
const FakeAddress kNowhere;

// Each case makes the game from connection 1 by another command, then lets 4343 and 4444 join.
// With command 25 the server holds slot 0 without being in the roster, so the creator starts at 1;
// with commands 1 and 13 the first player gets 0.
TEST(FakeGameManager, EveryPlayerOfAGameHasASlotOfItsOwn) {
    const struct {
        const char* name;
        uint16_t firstCommand;
        HeatValue first;
        bool thirdJoinsAfterALeave;
        std::string expected;
    } cases[] = {
        {"a pooled server's game: the server keeps slot 0, the creator takes 1, the joiners 2 and 3", 25,
         CreateRecord("r05_duel", 132, kNowhere), false, "4242@1 4343@2 4444@3"},
        {"a created game: its host in slot 0", 1, CreateRecord("r05_duel", 0, kNowhere), false,
         "4242@0 4343@1 4444@2"},
        {"a search that makes the game: its searcher in slot 0", 13, SearchRecord(kNowhere), false,
         "4242@0 4343@1 4444@2"},
        {"a slot left free is taken again by the next joiner", 25, CreateRecord("r05_duel", 132, kNowhere), true,
         "4242@1 4444@2"},
    };
    for (const auto& row : cases) {
        ServiceTable service;
        service.send(row.firstCommand, 1, row.first);
        service.send(9, 2, JoinRecord(1000, kNowhere));
        // In the last case 4343 held slot 2 and gives it up before 4444 joins, so 4444 gets 2 and
        // not 3.
        if (row.thirdJoinsAfterALeave)
            service.send(11, 2, RemoveRecord(1000, 4343));
        service.send(9, 3, JoinRecord(1000, kNowhere));
        EXPECT_EQ(service.slots(), row.expected) << row.name;
    }
}

// The address of a player record pushed to a member: "internal ip:port /
// external ip:port", hexadecimal ips.
std::string PushedAddress(const vexortest::FakeScript& script, uint32_t playerId) {
    // Looks through the pushes for notification 20 with a payload that decodes, and takes the
    // first roster entry of the wanted player. Each way of not finding an address returns its own
    // text, so a failed comparison shows how far the search got.
    for (const vexortest::FakePush& push : script.pushes) {
        HeatValue record;
        if (push.notificationId != 20 || !vexortest::DecodeHeat(push.payload, &record))
            continue;
        const HeatValue* roster = record.find(0xC32BF3);
        // The conditional yields a copy of the elements, or an empty vector when there is no
        // roster. The loop keeps that copy alive until it ends, so the pointers taken from player
        // below are good until the return.
        for (const HeatValue& player : roster ? roster->elements : std::vector<HeatValue>()) {
            if (player.numberOf(0xC29900) != playerId)
                continue;
            const HeatValue* address = player.find(0xC2E974);
            if (address == nullptr || address->members.empty())
                return "no address";
            // The address is a union, whose chosen member holds the internal and the external
            // endpoint as a pair.
            const HeatValue& pair = address->members.front().second;
            // Formats one endpoint of the pair: ip 0xC0000202 with port 40001 becomes
            // "c0000202:40001". An endpoint that is absent reads "0:0".
            auto text = [&pair](uint32_t tag) {
                const HeatValue* ip = pair.find(tag);
                char line[40];
                std::snprintf(line, sizeof line, "%x:%u", ip ? unsigned(ip->numberOf(0xA70000)) : 0u,
                              ip ? unsigned(ip->numberOf(0xC2FCB4)) : 0u);
                return std::string(line);
            };
            return text(0xA6EA70) + " / " + text(0x978A70);
        }
    }
    return "no roster entry";
}

TEST(FakeGameManager, EachRequestsAddressReachesTheRosterAsSent) {
    // Host and guest share both ips and differ only in their ports, so an address filed under the
    // wrong player shows up in the port.
    const FakeAddress host = Listening(0xC0000202, 40001, 0x7F000001, 50001);
    const FakeAddress guest = Listening(0xC0000202, 40002, 0x7F000001, 50002);
    const struct {
        const char* name;
        uint16_t firstCommand;
        HeatValue first;
    } cases[] = {
        {"a pooled server's creator", 25, CreateRecord("r05_duel", 132, host)},
        {"a created game's host", 1, CreateRecord("r05_duel", 0, host)},
        {"the searcher who made the game", 13, SearchRecord(host)},
    };
    for (const auto& row : cases) {
        ServiceTable service;
        service.send(row.firstCommand, 1, row.first);
        // The joiner's answer carries the whole roster, so the host's address and the joiner's own
        // can both be read from this one script.
        const vexortest::FakeScript joined = service.send(9, 2, JoinRecord(1000, guest));
        EXPECT_EQ(PushedAddress(joined, 4242), "c0000202:40001 / 7f000001:50001") << row.name;
        EXPECT_EQ(PushedAddress(joined, 4343), "c0000202:40002 / 7f000001:50002") << row.name << ": the joiner";
        // In the first table 4343 is already in the game, so the search runs against a fresh one,
        // where it enters the existing game as the second player.
        ServiceTable searched;
        searched.send(row.firstCommand, 1, row.first);
        const vexortest::FakeScript found = searched.send(13, 2, SearchRecord(guest));
        EXPECT_EQ(PushedAddress(found, 4343), "c0000202:40002 / 7f000001:50002") << row.name << ": a searcher";
    }
}

// 4242 created the game and is its admin. When one end of a broken link is the admin, the other
// end leaves, whichever of them reported it. When neither is, the reporter leaves: connection 3 is
// 4444, which reports 4343 and goes itself.
TEST(FakeGameManager, AReportedBrokenLinkTakesTheNonAdminOut) {
    const struct {
        const char* name;
        uint32_t reporter;  // connection
        uint32_t target;
        int32_t status;
        std::string expected;
    } cases[] = {
        {"the host cannot reach a joiner: the joiner goes", 1, 4343, 0, "4242@0 4444@2"},
        {"a joiner cannot reach the host: the joiner goes", 2, 4242, 0, "4242@0 4444@2"},
        {"two joiners: the reporter goes", 3, 4343, 0, "4242@0 4343@1"},
        {"a link that came up changes nothing", 2, 4242, 2, "4242@0 4343@1 4444@2"},
        {"a player no longer in the game changes nothing", 1, 7777, 0, "4242@0 4343@1 4444@2"},
    };
    for (const auto& row : cases) {
        ServiceTable service;
        service.send(1, 1, CreateRecord("r05_duel", 0, kNowhere));
        service.send(9, 2, JoinRecord(1000, kNowhere));
        service.send(9, 3, JoinRecord(1000, kNowhere));
        // The report comes from the row's connection and names only the other end, so the service
        // has to work out the reporter from the connection.
        service.send(29, row.reporter, MeshRecord(1000, row.target, row.status));
        EXPECT_EQ(service.slots(), row.expected) << row.name;
    }
}

// A joiner's join completes once its link with every other player was
// reported up by both ends: it is then ACTIVE_CONNECTED; the pooled
// server's creator is connected from the start.
TEST(FakeGameManager, ReportedLinksCompleteAJoin) {
    ServiceTable service;
    service.send(25, 1, CreateRecord("r05_duel", 132, kNowhere));
    service.send(9, 2, JoinRecord(1000, kNowhere));
    service.send(9, 3, JoinRecord(1000, kNowhere));
    auto states = [&service] {
        // The game is looked up again on each call and used without a null check, so this may run
        // only after the create request.
        std::string text;
        for (const FakeGamePlayer& player : service.games.find(1000)->roster)
            text += (text.empty() ? "" : " ") + std::to_string(player.playerId) + ":" + std::to_string(player.state);
        return text;
    };
    EXPECT_EQ(states(), "4242:4 4343:2 4444:2") << "the creator connected, the joiners connecting";
    // Three players make three links, and each link needs a report from both ends, so six reports
    // follow. This is the first half of the link between 4242 and 4343.
    service.send(29, 1, MeshRecord(1000, 4343, 2));
    EXPECT_EQ(states(), "4242:4 4343:2 4444:2") << "only one end of the link said so";
    service.send(29, 2, MeshRecord(1000, 4242, 2));
    EXPECT_EQ(states(), "4242:4 4343:2 4444:2") << "4343 has no link to 4444 yet";
    service.send(29, 3, MeshRecord(1000, 4343, 2));
    // This completes the link between 4343 and 4444. With the one to 4242 already up, 4343 turns
    // to state 4, while 4444 still lacks its link to 4242.
    service.send(29, 2, MeshRecord(1000, 4444, 2));
    EXPECT_EQ(states(), "4242:4 4343:4 4444:2") << "both of 4343's links up at both ends";
    service.send(29, 3, MeshRecord(1000, 4242, 2));
    EXPECT_EQ(states(), "4242:4 4343:4 4444:2");
    // The second half of the last link. 4444's link to 4343 was already up at both ends, so this
    // report alone completes its join.
    service.send(29, 1, MeshRecord(1000, 4444, 2));
    EXPECT_EQ(states(), "4242:4 4343:4 4444:4");
}

// With endOnStart the move to IN_GAME is told, then the game's end as a pool
// return makes it: RESETABLE and each player removed for GAME_ENDED; any
// other state, or no endOnStart, only moves the game.
TEST(FakeGameManager, AStartIsEndedAtOnceWithEndOnStart) {
    // In the ended case the pushes are the move to 131, the move to 7, and one notification 40 for
    // each of the two players. The stored state is then 7 and the roster is empty.
    const struct {
        const char* name;
        bool endOnStart;
        int32_t state;
        std::string pushes;  // notification ids to the requester
        int32_t stateAfter;
        std::string slots;
    } cases[] = {
        {"a start", false, 131, "100", 131, "4242@0 4343@1"},
        {"a start ended at once", true, 131, "100 100 40 40", 7, ""},
        {"a move to PRE_GAME is not ended", true, 130, "100", 130, "4242@0 4343@1"},
    };
    for (const auto& row : cases) {
        ServiceTable service;
        // Set before the state request, since the service decides on the end while answering it.
        service.games.endOnStart = row.endOnStart;
        service.send(1, 1, CreateRecord("r05_duel", 0, kNowhere));
        service.send(9, 2, JoinRecord(1000, kNowhere));
        HeatValue record = HeatValue::Record();
        record.u32(0x9E9900, 1000).i32(0x9F3D21, row.state);
        const vexortest::FakeScript script = service.send(3, 1, record);
        // These are the pushes in the answer to connection 1, the host; what the service may send
        // to 4343 is not looked at here.
        std::string pushes;
        for (const vexortest::FakePush& push : script.pushes)
            pushes += (pushes.empty() ? "" : " ") + std::to_string(push.notificationId);
        EXPECT_EQ(pushes, row.pushes) << row.name;
        // This check is fatal because the next line uses the result of find() directly. It also
        // shows that ending a game differs from a lost connection, where an emptied game is
        // dropped from the table.
        ASSERT_NE(service.games.find(1000), nullptr) << row.name << ": the ended game stays in the table, empty";
        EXPECT_EQ(service.games.find(1000)->game.state, row.stateAfter) << row.name;
        EXPECT_EQ(service.slots(), row.slots) << row.name;
    }
}

}  // namespace

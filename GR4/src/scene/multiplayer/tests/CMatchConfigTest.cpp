// The lobby configuration on a real session host with clients on loopback:
// settings, configurations and teams exchanged, ready flags and the start,
// a rebalance after a leave, impostor records, and the rules and queries as
// tables (records handed to a client's handlers as if the host sent them).
#include "scene/multiplayer/CMatchConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "scene/CCharacterLibrary.h"
#include "scene/CWeaponLibrary.h"
#include "GuiResFixture.h"
#include "HexVectors.h"
#include "TestPaths.h"
#include "LobbyFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::LobbyDevice;
using vdl::krtNetInt64;
using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// The table is parsed on the first call and kept in a function static, so later calls only look a
// name up.
const std::vector<uint8_t>& Vector(const std::string& name) {
    static const gr4test::THexVectors vectors =
        gr4test::LoadHexVectors(std::string(VDL_TEST_SOURCE_DIR) + "/scene/multiplayer/tests/match_vectors.txt");
    return gr4test::HexVector(vectors, name);
}

// Builds a wire record out of recorded bytes. The record starts zeroed and the copy stops at the
// shorter of the two sizes, so a vector of the wrong length fails the test without reading or
// writing past an end.
template <class T>
T RecordFrom(const std::string& name) {
    T record{};
    const std::vector<uint8_t>& bytes = Vector(name);
    EXPECT_EQ(bytes.size(), sizeof record) << name;
    // The cast to void* keeps the compiler from warning about memcpy over a type with
    // constructors, such as the 64-bit id.
    std::memcpy(static_cast<void*>(&record), bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

// Takes the record's memory as it stands, padding included. A record compared this way must be
// zeroed before it is filled, or stray bytes would make equal records differ.
template <class T>
std::vector<uint8_t> BytesOf(const T& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

TPlayerConfig Config(int64_t id, float character, float weapon, int32_t team) {
    return TPlayerConfig{krtNetInt64(id), character, weapon, team};
}

class Lobby : public gr4test::LobbyFixture {
protected:
    // Game type 1 makes a team match and 0 a free-for-all. The limits are positions on a scale
    // rather than seconds or kills. Tests call this before InitMatchSetup, so that the record sent
    // to the clients carries these values.
    void HostSettings(float gameType) {
        mHost.SetReal("multiplayer_game_type", gameType);
        mHost.SetReal("time_limit", 2.0f);
        mHost.SetReal("kills_limit", 3.0f);
        mHost.SetReal("multiplayer_auto_target", 1.0f);
        mHost.SetReal("current_multiplayer_level", 0.0f);
    }
    // Gives -2 for a player the device has no configuration of, apart from the -1 of a
    // configuration without a team. Wait conditions can therefore poll it while records are still
    // on their way.
    int32_t TeamAt(LobbyDevice& device, const krtNetInt64& id) {
        const TPlayerConfig* config = device.mConfig->FindPlayerConfig(id);
        return config != nullptr ? config->team : -2;
    }
};

TEST_F(Lobby, TheHostsSettingsConfigurationsAndNewcomersTeamsReachEveryDevice) {
    ASSERT_TRUE(Open(2));
    HostSettings(1.0f);
    StartDevices(2);
    // A second listener on client 0's link sees the bytes as they arrive.
    vdl::krtNetMsgDescContainer wire;
    nettest::MessageLog seen;
    ASSERT_TRUE(mClients[0].CreateMsgDescContainer(&wire));
    // Both listeners are bound before InitMatchSetup runs, so nothing the setup sends can slip
    // past the counts below.
    wire.BindResponse(TName("MsgId_MatchConfig"), vdl::dtl::TypeId<TMatchConfig>(), sizeof(TMatchConfig),
                      seen.Response());
    wire.BindResponse(TName("MsgId_SetPlayerTeam"), vdl::dtl::TypeId<int32_t>(), sizeof(int32_t), seen.Response());
    mHost.mConfig->InitMatchSetup();
    // Zeroed first because the comparison below goes byte by byte.
    TMatchConfig record = {};
    mHost.mConfig->FillMatchConfig(&record);
    EXPECT_EQ(BytesOf(record), Vector("match_config_team_setup")) << "the record as the peer encodes it";
    EXPECT_EQ(mHost.mStates.Count("MatchSetup"), 1);

    // Teams settle once every newcomer has answered its team message.
    ASSERT_TRUE(RunLobby([&] {
        if (!AllKnowAll()) return false;
        for (LobbyDevice* device : {&mHost, &mDevices[0], &mDevices[1]}) {
            for (LobbyDevice* player : {&mHost, &mDevices[0], &mDevices[1]}) {
                // Each device's view of each player must be a real team and the same one the host
                // holds. The -1 of an undecided player and the -2 of an unknown one both fail the
                // first check and keep the lobby running.
                const int32_t team = TeamAt(*device, player->Id());
                if (team != 0 && team != 1) return false;
                if (team != TeamAt(mHost, player->Id())) return false;
            }
        }
        return true;
    }));
    for (int index = 0; index < 2; ++index) {
        LobbyDevice& client = mDevices[index];
        EXPECT_EQ(client.Real("multiplayer_game_type"), 1.0f);
        EXPECT_EQ(client.Real("kills_limit"), 3.0f);
        // The setting stays at position 3 while the getter turns it into 10 kills; in the same way
        // time position 2 becomes 300 seconds.
        EXPECT_EQ(client.mConfig->GetKillsLimit(), 10u);
        EXPECT_EQ(client.mConfig->GetTimeLimitInSeconds(), 300u);
        EXPECT_TRUE(client.mConfig->IsTeamGame());
        EXPECT_TRUE(CMatchConfigProbe(*client.mConfig).IsMatchSetup());
        EXPECT_GE(client.mStates.Count("MatchInSetupMode"), 1);
        EXPECT_EQ(client.Real("current_multiplayer_team"), float(TeamAt(mHost, client.Id())))
            << "the client took the team the host chose";
        EXPECT_EQ(client.Real("multiplayer_server"), 0.0f);
    }
    EXPECT_EQ(mHost.Real("multiplayer_server"), 1.0f);
    ASSERT_GE(seen.Count("MsgId_MatchConfig"), 1);
    for (const nettest::MessageLog::TEntry& entry : seen.mEntries) {
        if (entry.mName == "MsgId_MatchConfig") {
            EXPECT_EQ(entry.mBytes, Vector("match_config_team_setup")) << "the record on the wire";
        } else if (TeamAt(mHost, mDevices[0].Id()) == 1) {
            EXPECT_EQ(entry.mBytes, Vector("set_player_team_1"));
        }
    }
    EXPECT_EQ(seen.Count("MsgId_SetPlayerTeam"), 1) << "the newcomer's team, once";
    // Ended by hand while the log still exists: seen is declared after wire and would otherwise be
    // destroyed before it.
    wire.End();
    // Three players in two teams can only split 2 : 1 or 3 : 0, and a 3 : 0 split fails because
    // neither side is 1.
    const uint32_t zeros = mHost.mConfig->GetTeamSize(0), ones = mHost.mConfig->GetTeamSize(1);
    EXPECT_EQ(zeros + ones, 3u);
    EXPECT_TRUE(zeros == 1 || ones == 1) << "newcomers join the smaller team: " << zeros << " : " << ones;
}

TEST_F(Lobby, ReadyFlagsDecideTheStartAndALatePlayerEntersWhenReady) {
    ASSERT_TRUE(Open(2));
    HostSettings(1.0f);
    StartDevices(2);
    mHost.mConfig->InitMatchSetup();
    // Team -1 counts the configurations that have no team yet. In a team match the ready rule
    // needs players on both sides, so no flag is sent until this count is 0.
    ASSERT_TRUE(RunLobby([&] { return AllKnowAll() && mHost.mConfig->GetTeamSize(-1) == 0; }));
    EXPECT_EQ(mHost.Real("all_players_ready"), 0.0f);

    mDevices[0].mConfig->SendPlayerReadyFlag();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mDevices[1].mConfig->IsPlayerReady(mDevices[0].Id()); }))
        << "the host relays a client's ready flag";
    EXPECT_EQ(mHost.Real("all_players_ready"), 0.0f) << "client 1 is not ready";
    mDevices[1].mConfig->SendPlayerReadyFlag();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mHost.Real("all_players_ready") == 1.0f; }))
        << "the host's own readiness is not asked for";

    // Client 1 changes its weapon: no longer ready.
    mDevices[1].SetReal("current_multiplayer_weapon", 2.0f);
    mDevices[1].mConfig->PlayerConfigChanged();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mHost.Real("all_players_ready") == 0.0f; }));
    ASSERT_TRUE(nettest::PumpUntil([&] {
        const TPlayerConfig* seen = mDevices[0].mConfig->FindPlayerConfig(mDevices[1].Id());
        return seen != nullptr && seen->weapon == 2.0f;
    })) << "the change reaches the other client through the host";

    // Client 1 is still not ready here. The start does not wait for all_players_ready, and the
    // list of initial players holds all three regardless.
    mHost.mConfig->BroadcastMatchStart();
    EXPECT_EQ(mHost.mStates.Count("MatchStarted"), 1);
    EXPECT_EQ(CMatchConfigProbe(*mHost.mConfig).GetInitialPlayers().size(), 3u);
    // The two clients are waited for differently. IsMatchStarted only says that the host's started
    // record has arrived, while the MatchStarted state is raised on a device that is ready as
    // well, which client 1 is not.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return mDevices[0].mStates.Count("MatchStarted") == 1 && mDevices[1].mConfig->IsMatchStarted();
    }));
    EXPECT_EQ(CMatchConfigProbe(*mDevices[0].mConfig).GetInitialPlayers().size(), 3u);
    EXPECT_EQ(mDevices[1].mStates.Count("MatchStarted"), 0) << "not ready at the start";
    mDevices[1].mConfig->SendPlayerReadyFlag();
    // Checked without running a frame in between: the client already knows that the match has
    // started, so its entry needs no answer from the host.
    EXPECT_EQ(mDevices[1].mStates.Count("MatchStarted"), 1) << "ready after the start: enters at once";
    EXPECT_TRUE(mDevices[1].mConfig->IsInitialPlayer(mHost.Id()));
    EXPECT_EQ(CMatchConfigProbe(*mDevices[1].mConfig).GetInitialPlayers().size(), 3u);

    // The started configuration again: every list keeps each player once.
    mHost.mConfig->BroadcastMatchStart();
    // Client 0 counted one start from the first broadcast and client 1 one from its late ready
    // flag, so one more on each makes 2.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return mDevices[0].mStates.Count("MatchStarted") == 2 && mDevices[1].mStates.Count("MatchStarted") == 2;
    })) << "both clients read the repeated start";
    EXPECT_EQ(CMatchConfigProbe(*mHost.mConfig).GetInitialPlayers().size(), 3u);
    for (int client = 0; client < 2; ++client) {
        EXPECT_EQ(CMatchConfigProbe(*mDevices[client].mConfig).GetInitialPlayers().size(), 3u) << "client " << client;
    }
}

TEST_F(Lobby, APlayersConfigurationIsBroadcastAgainOnlyWhenItChanged) {
    ASSERT_TRUE(Open(1));
    HostSettings(0.0f);
    StartDevices(1);
    ASSERT_TRUE(RunLobby([&] { return AllKnowAll(); }));
    LobbyDevice& client = mDevices[0];
    // Once more after the host's echo of every configuration: the stored team
    // takes the setting's.
    for (int frame = 0; frame < 20; ++frame) nettest::Frame(1);
    client.mConfig->BroadcastPlayerConfig();
    for (int frame = 0; frame < 20; ++frame) nettest::Frame(1);
    // A second listener on the host's link counts the client's records.
    vdl::krtNetMsgDescContainer wire;
    nettest::MessageLog seen;
    ASSERT_TRUE(mServer.CreateMsgDescContainer(&wire));
    // Bound only after the lobby has settled, so the log starts empty and counts just what the
    // calls below send.
    wire.BindResponse(TName("MsgId_PlayerConfig"), vdl::dtl::TypeId<TPlayerConfig>(), sizeof(TPlayerConfig),
                      seen.Response());
    client.mConfig->BroadcastPlayerConfig();
    for (int frame = 0; frame < 20; ++frame) nettest::Frame(1);
    EXPECT_EQ(seen.Count("MsgId_PlayerConfig"), 0) << "nothing changed: nothing sent";

    client.SetReal("current_multiplayer_character", 2.0f);
    // The second call follows with no frame in between, so the host cannot have answered yet. The
    // client's own record of what it sent has to be enough to hold the repeat back.
    client.mConfig->BroadcastPlayerConfig();
    client.mConfig->BroadcastPlayerConfig();
    ASSERT_TRUE(nettest::PumpUntil([&] { return seen.Count("MsgId_PlayerConfig") >= 1; }));
    // The wait above ends at the first record; these frames leave room for a second one, which
    // would make the count 2.
    for (int frame = 0; frame < 20; ++frame) nettest::Frame(1);
    EXPECT_EQ(seen.Count("MsgId_PlayerConfig"), 1) << "the change, once";
    EXPECT_EQ(mHost.mConfig->FindPlayerConfig(client.Id())->character, 2.0f);
    wire.End();
}

TEST_F(Lobby, RecordsInAnotherPlayersNameChangeNothingAnywhere) {
    ASSERT_TRUE(Open(2));
    HostSettings(0.0f);
    StartDevices(2);
    ASSERT_TRUE(RunLobby([&] { return AllKnowAll(); }));
    const krtNetInt64 victim = mDevices[0].Id();
    // Kept as a copy, not a pointer, so that a change to the host's stored record would show
    // against it. The dereference relies on AllKnowAll having held just before.
    const TPlayerConfig before = *mHost.mConfig->FindPlayerConfig(victim);

    // Client 1 speaks for client 0 and for the host.
    vdl::krtNetMsgDescContainer rogue;
    ASSERT_TRUE(mClients[1].CreateMsgDescContainer(&rogue));
    rogue.AddMsg(TName("MsgId_PlayerConfig"), vdl::dtl::TypeId<TPlayerConfig>(), sizeof(TPlayerConfig));
    rogue.AddMsg(TName("MsgId_PlayerReady"), vdl::dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64));
    rogue.AddMsg(TName("MsgId_MatchConfig"), vdl::dtl::TypeId<TMatchConfig>(), sizeof(TMatchConfig));
    // Weapon 200 and team 1 stand apart from what the victim has in this free-for-all, so applying
    // the record would be visible in the checks below.
    TPlayerConfig spoof = Config(victim.Get(), 3.0f, 200.0f, 1);
    vdl::krtNetData spoofData = vdl::krtNetData_Create(spoof);
    krtNetInt64 readyFor = victim;
    vdl::krtNetData readyData = vdl::krtNetMakeData(&readyFor, 1);
    TMatchConfig started = RecordFrom<TMatchConfig>("match_config_started");
    vdl::krtNetData startData = vdl::krtNetData_Create(started);
    ASSERT_TRUE(mClients[1].Broadcast(rogue[TName("MsgId_PlayerConfig")], spoofData));
    ASSERT_TRUE(mClients[1].Broadcast(rogue[TName("MsgId_PlayerReady")], readyData));
    ASSERT_TRUE(mClients[1].Broadcast(rogue[TName("MsgId_MatchConfig")], startData));
    // Then its own ready flag, which comes after them over the same link.
    mDevices[1].mConfig->SendPlayerReadyFlag();
    // Waiting for a flag that is due to arrive gives the test a definite end: once it is through,
    // the three records sent earlier on that link have been dealt with. Client 0 must see it too,
    // since it would get the forged ones by the host's relay.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return mHost.mConfig->IsPlayerReady(mDevices[1].Id()) && mDevices[0].mConfig->IsPlayerReady(mDevices[1].Id());
    }));
    for (int frame = 0; frame < 20; ++frame) nettest::Frame(1);

    // The host is checked for what it accepted and client 0 for what it was sent on. Both are held
    // against the configuration the host had before.
    for (LobbyDevice* device : {&mHost, &mDevices[0]}) {
        const TPlayerConfig* now = device->mConfig->FindPlayerConfig(victim);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->weapon, before.weapon) << "the impostor's configuration was dropped";
        EXPECT_EQ(now->team, before.team);
        EXPECT_FALSE(device->mConfig->IsPlayerReady(victim)) << "the impostor's ready flag was dropped";
    }
    EXPECT_FALSE(mDevices[0].mConfig->IsMatchStarted()) << "only the host starts the match";
    EXPECT_EQ(mDevices[0].Real("time_limit"), 2.0f);
    EXPECT_FALSE(mHost.mConfig->IsMatchStarted());
    rogue.End();
}

TEST_F(Lobby, ALeaveRebalancesTheTeamsByMovingTheLastOfTheLargerTeam) {
    ASSERT_TRUE(Open(3));
    HostSettings(1.0f);
    StartDevices(3);
    mHost.mConfig->InitMatchSetup();
    ASSERT_TRUE(RunLobby([&] { return AllKnowAll() && mHost.mConfig->GetTeamSize(-1) == 0; }));
    // Every device picks team 0 for itself, which makes 4 : 0, so that the leave further down
    // finds 3 : 0 and has something to even out.
    for (LobbyDevice* device : {&mHost, &mDevices[0], &mDevices[1], &mDevices[2]}) device->mConfig->DoSetMyTeam(0);
    ASSERT_TRUE(nettest::PumpUntil([&] { return mHost.mConfig->GetTeamSize(0) == 4; }));

    // The ids are known only at run time, so the expected mover is worked out here. Sorting uses
    // the id type's own order, the one the rebalance goes by; back() is the last in that order,
    // whatever the numeric values are.
    std::vector<krtNetInt64> staying = {mHost.Id(), mDevices[0].Id(), mDevices[1].Id()};
    std::sort(staying.begin(), staying.end());
    const krtNetInt64 mover = staying.back();
    // The configuration goes before the session it was built on. The device and the fixture each
    // hold a handle to that session, and both are replaced by empty ones to make client 2 leave.
    mDevices[2].mConfig.reset();
    mDevices[2].mSession = vdl::comGameSession();
    mClients[2] = vdl::comGameSession();
    // First the leaver's configuration has to go, 4 down to 3; only then is the move of one player
    // looked for, which turns 3 : 0 into 2 : 1.
    ASSERT_TRUE(nettest::PumpUntil([&] { return CMatchConfigProbe(*mHost.mConfig).GetPlayerConfigCount() == 3; }));
    ASSERT_TRUE(nettest::PumpUntil([&] { return TeamAt(mHost, mover) == 1; }))
        << "3 : 0 moves one player, the last of team 0 in id order";
    EXPECT_EQ(mHost.mConfig->GetTeamSize(0), 2u);
    for (int index = 0; index < 2; ++index) {
        // The mover may be the host itself, and then both clients are expected to have kept team
        // 0.
        const bool moved = mDevices[index].Id() == mover;
        EXPECT_EQ(mDevices[index].Real("current_multiplayer_team"), moved ? 1.0f : 0.0f);
    }
}

TEST_F(Lobby, TheAllReadyRuleAndTheFullFlag) {
    ASSERT_TRUE(Open(1));
    StartDevices(1);
    LobbyDevice& client = mDevices[0];
    // The ready column needs at least two configurations, every other player ready and, in a team
    // match, someone on each side; a player in team -1 fills neither. The starts column is
    // separate: it ignores readiness and the number of players and asks only for both teams. The
    // full flag turns on between nine and ten configurations.
    const struct {
        const char* what;
        float gameType;
        std::vector<int32_t> teams;  // the first configuration is the device's own
        bool othersReady;
        float ready, full;
        bool starts;  // the start trigger takes: a team match needs both teams
    } cases[] = {
        {"one configuration, ready", 0.0f, {-1}, true, 0.0f, 0.0f, true},
        {"two, the other ready", 0.0f, {-1, -1}, true, 1.0f, 0.0f, true},
        {"two, the other not ready", 0.0f, {-1, -1}, false, 0.0f, 0.0f, true},
        {"team game, all in team 1", 1.0f, {1, 1, 1}, true, 0.0f, 0.0f, false},
        {"team game, teams 1 and -1", 1.0f, {1, -1}, true, 0.0f, 0.0f, false},
        {"team game, all in team 0", 1.0f, {0, 0}, true, 0.0f, 0.0f, false},
        {"team game, both teams", 1.0f, {0, 1, 1}, true, 1.0f, 0.0f, true},
        {"team game, both teams, one not ready", 1.0f, {0, 1, 0}, false, 0.0f, 0.0f, true},
        {"nine", 0.0f, std::vector<int32_t>(9, -1), true, 1.0f, 0.0f, true},
        {"ten", 0.0f, std::vector<int32_t>(10, -1), true, 1.0f, 1.0f, true},
    };
    // The refusals the host is told of, as the system error display gets them.
    struct TToldErrors : vdl::GR4::IMatchErrors {
        void ShowMatchError(const char* key) override { keys.push_back(key); }
        std::vector<std::string> keys;
    } told;
    std::vector<std::string>& sTold = told.keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sTold.clear();
        // Each row needs a fresh configuration object. Player 1002 left in team 1 by the row of
        // three would otherwise give the later row with everyone in team 0 its second team.
        client.Start(mClients[0]);
        // Set again in each round because the Start above made a new configuration object.
        client.mConfig->SetErrors(&told);
        TMatchConfig settings = {};
        settings.gameType = c.gameType;
        client.FromHost(&CMatchConfig::Callback_MatchConfig, settings);
        for (size_t index = 0; index < c.teams.size(); ++index) {
            // The others get the ids 1001, 1002 and so on, which are no real sessions; the rules
            // work on the stored configurations alone.
            const krtNetInt64 id = index == 0 ? client.Id() : krtNetInt64(int64_t(1000 + index));
            client.FromHost(&CMatchConfig::Callback_PlayerConfig, Config(id.Get(), 0.0f, 0.0f, c.teams[index]));
            // The device's own flag is set in every row, so a row with othersReady false differs
            // only in the other players. It also lets an accepted start raise MatchStarted at
            // once.
            if (c.othersReady || index == 0) client.FromHost(&CMatchConfig::Callback_PlayerReady, id);
        }
        client.mConfig->UpdateAllPlayersReadyFlag();
        EXPECT_EQ(client.Real("all_players_ready"), c.ready);
        EXPECT_EQ(client.Real("match_full"), c.full);
        EXPECT_EQ(client.Real("match_not_full"), 1.0f - c.full);
        // The count is taken before the start and only the difference is compared, so states
        // logged in earlier rows do not matter.
        const int started = client.mStates.Count("MatchStarted");
        client.mConfig->BroadcastMatchStart();
        EXPECT_EQ(client.mStates.Count("MatchStarted") - started, c.starts ? 1 : 0);
        EXPECT_EQ(client.mConfig->IsMatchStarted(), c.starts);
        EXPECT_EQ(sTold, c.starts ? std::vector<std::string>() : std::vector<std::string>{"MP_START_NEEDS_BOTH_TEAMS"})
            << "a refused start tells why, once";
        // The error sink is a local of this test while the device belongs to the fixture and
        // outlives it, so the pointer is taken back before the sink goes.
        client.mConfig->SetErrors(nullptr);
    }
}

TEST_F(Lobby, AClientReadsThePeersLobbyRecordsAndDropsNonFiniteOrNamelessOnes) {
    ASSERT_TRUE(Open(1));
    StartDevices(1);
    LobbyDevice& client = mDevices[0];
    client.FromHost(&CMatchConfig::Callback_MatchConfig, RecordFrom<TMatchConfig>("match_config_team_setup"));
    ASSERT_EQ(client.Real("time_limit"), 2.0f);
    ASSERT_TRUE(client.mConfig->IsTeamGame());

    client.FromHost(&CMatchConfig::Callback_MatchConfig, RecordFrom<TMatchConfig>("match_config_nan"));
    EXPECT_EQ(client.Real("time_limit"), 2.0f) << "a NaN time limit: the whole record is dropped";
    // The kills limit and the game type are checked too, since a record must be judged as a whole
    // before any of its fields is applied.
    EXPECT_EQ(client.Real("kills_limit"), 3.0f);
    EXPECT_TRUE(client.mConfig->IsTeamGame());

    // The id travels as its low word, then its high word.
    const krtNetInt64 peer(0x0000000100000002);
    client.FromHost(&CMatchConfig::Callback_PlayerConfig, RecordFrom<TPlayerConfig>("player_config"));
    const TPlayerConfig* config = client.mConfig->FindPlayerConfig(peer);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->character, -1.5f);
    EXPECT_EQ(config->weapon, 4.0f);
    EXPECT_EQ(client.mConfig->GetPlayerTeam(peer), 1);
    client.FromHost(&CMatchConfig::Callback_PlayerReady, RecordFrom<krtNetInt64>("player_ready"));
    EXPECT_TRUE(client.mConfig->IsPlayerReady(peer));

    client.FromHost(&CMatchConfig::Callback_PlayerConfig, RecordFrom<TPlayerConfig>("player_config_no_team"));
    EXPECT_EQ(client.mConfig->FindPlayerConfig(vdl::comPlayerIdInvalid), nullptr) << "the invalid id is no player";
    // The one entry is the peer's: the nameless record added nothing, and the device's own
    // configuration is not in its list at this point.
    EXPECT_EQ(CMatchConfigProbe(*client.mConfig).GetPlayerConfigCount(), 1u);
}

TEST_F(Lobby, SlidersPickCharactersAndWeaponsAndTeamGamesHandOutTeamCharactersInTurn) {
    ASSERT_TRUE(Open(1));
    // The positions in this list are the character numbers used below: a is 0, b is 1, c is 2 and
    // d is 3, with b and d in team 1.
    guitest::TextRes characters(
        "{ .characters { .a { .team 0 } .b { .team 1 } .c { .team 0 } .d { .team 1 } } }");
    CSingleton<CCharacterLibrary>::Get().Load(characters.Root());
    // The knife is not marked for multiplayer, so a slider chooses between two weapons although
    // the table holds three.
    LoadWeapons(
        "{ .weapons { .knife { } .pistol { .multiplayer true .multiplayer_icon_big @\"gui/tex/pistol_big.tex\" }"
        " .rifle { .multiplayer true .multiplayer_icon_big @\"gui/tex/rifle_big.tex\" } } }");
    // The configuration answers with indices into the whole weapon table, not with positions among
    // the multiplayer weapons, so the expected values are looked up by name.
    const int32_t pistol = mWeaponTable.GetWeaponTemplateIndex(TEntityName("pistol"));
    const int32_t rifle = mWeaponTable.GetWeaponTemplateIndex(TEntityName("rifle"));
    StartDevices(1);
    LobbyDevice& client = mDevices[0];
    TMatchConfig freeForAll = {};
    client.FromHost(&CMatchConfig::Callback_MatchConfig, freeForAll);

    // A position loses its fraction and wraps round the list: 3.7 gives character 3 of 4 and
    // weapon 3 % 2 = 1, the rifle. Negative positions count back from the last entry, so -0.5
    // gives 3 and -5 gives 3 - 5 % 4 = 2, where a plain wrap would give 3. The 3e9 does not fit an
    // int32_t and must still land inside the list.
    const struct {
        float position;
        int32_t character;  // of 4
        bool rifle;         // of 2 multiplayer weapons
    } cases[] = {{0.0f, 0, false}, {3.7f, 3, true}, {4.0f, 0, false}, {-0.5f, 3, true},
                 {-5.0f, 2, false}, {200.0f, 0, false}, {3e9f, 0, false}};
    int64_t id = 500;
    for (const auto& c : cases) {
        // One position drives both sliders, and every row has a new id, so an answer cannot come
        // from an earlier row's configuration.
        client.FromHost(&CMatchConfig::Callback_PlayerConfig, Config(++id, c.position, c.position, -1));
        EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(id)), c.character) << c.position;
        EXPECT_EQ(client.mConfig->GetPlayerWeaponIndex(krtNetInt64(id)), c.rifle ? rifle : pistol) << c.position;
        EXPECT_EQ(client.mConfig->GetPlayerWeaponIcon(krtNetInt64(id)),
                  vdl::resFileId(c.rifle ? "gui/tex/rifle_big.tex" : "gui/tex/pistol_big.tex"));
    }
    EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(9999)), -1) << "no configuration";
    EXPECT_EQ(client.mConfig->GetPlayerWeaponIndex(krtNetInt64(9999)), -1);
    EXPECT_TRUE(client.mConfig->GetPlayerWeaponIcon(krtNetInt64(9999)).IsEmpty());

    // A non-finite slider position is no configuration at all.
    client.FromHost(&CMatchConfig::Callback_PlayerConfig,
                    Config(777, std::numeric_limits<float>::quiet_NaN(), 0.0f, -1));
    EXPECT_EQ(client.mConfig->FindPlayerConfig(krtNetInt64(777)), nullptr);

    TMatchConfig team = {};
    team.gameType = 1.0f;
    client.FromHost(&CMatchConfig::Callback_MatchConfig, team);
    client.FromHost(&CMatchConfig::Callback_PlayerConfig, Config(801, 0.0f, 0.0f, 1));
    client.FromHost(&CMatchConfig::Callback_PlayerConfig, Config(802, 0.0f, 0.0f, 7));
    // In a team match this getter is not a plain read: each call hands out the team's next
    // character. The slider at 0.0, which would pick a in a free-for-all, plays no part.
    EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(801)), 1) << "team 1's first character, b";
    EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(801)), 3) << "then d, whatever was chosen";
    EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(801)), 1) << "then round again";
    EXPECT_EQ(client.mConfig->GetPlayerTeam(krtNetInt64(802)), -1) << "a team of 7 is read as none";
    // Without a valid team there is no team list to draw from, so the answer is the same -1 as for
    // an unknown player.
    EXPECT_EQ(client.mConfig->GetPlayerCharacter(krtNetInt64(802)), -1);
    // The libraries lock the tables: they go first.
    CSingletonRepository::GetInstance().DestroyAll();
}

TEST(MatchConfig, LimitsAndSessionKindsFromTheSettings) {
    vdl::gui::CSettings settings{TName("option")};
    // Built with an empty session, because the limits and the session kind are read from the
    // settings alone.
    CMatchConfig config(nullptr, vdl::comGameSession(), &settings);
    // The fraction is cut off before the lookup, so 5.9 reads as position 5: 1800 seconds or 30
    // kills. Position 0, anything below it, 7, values too large for an integer and NaN all mean no
    // limit.
    const struct {
        float setting;
        uint32_t seconds, kills;
    } limits[] = {{0.0f, kNoLimit, kNoLimit},
                  {1.0f, 120, 2},
                  {3.0f, 600, 10},
                  {5.9f, 1800, 30},
                  {7.0f, kNoLimit, kNoLimit},
                  {-1.0f, kNoLimit, kNoLimit},
                  {3e9f, kNoLimit, kNoLimit},
                  {std::numeric_limits<float>::quiet_NaN(), kNoLimit, kNoLimit}};
    for (const auto& limit : limits) {
        settings.SetTReal(TName("time_limit"), limit.setting);
        settings.SetTReal(TName("kills_limit"), limit.setting);
        EXPECT_EQ(config.GetTimeLimitInSeconds(), limit.seconds) << limit.setting;
        EXPECT_EQ(config.GetKillsLimit(), limit.kills) << limit.setting;
    }
    // The row without a type has to come first: it tests a setting that was never written, and
    // once a later row has written one it stays. Case does not matter, and an unknown kind is
    // neither of the two.
    const struct {
        const char* type;
        bool wifi, online;
    } kinds[] = {{nullptr, false, false}, {"wifi", true, false}, {"WiFi", true, false},
                 {"ONLINE", false, true}, {"bluetooth", false, false}};
    for (const auto& kind : kinds) {
        if (kind.type != nullptr) settings.SetString(TName("multiplayer_session_type"), kind.type);
        EXPECT_EQ(config.IsSessionWifi(), kind.wifi) << (kind.type ? kind.type : "none");
        EXPECT_EQ(config.IsSessionGameCenter(), kind.online) << (kind.type ? kind.type : "none");
    }
    // With no session there is no player id of its own, and the device does not count as the
    // server.
    EXPECT_EQ(config.GetMyPlayerId(), vdl::comPlayerIdInvalid);
    EXPECT_EQ(settings.GetTReal(TName("multiplayer_server")), 0.0f);
}

}  // namespace

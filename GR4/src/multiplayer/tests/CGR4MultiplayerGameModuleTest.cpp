// The local multiplayer module with a state machine that records the actions
// raised: hosts and joiners in one process publishing and browsing through
// the in-process zero-configuration network, sessions over loopback and the
// module's clock handed to Update by the test.
#include "multiplayer/CGR4MultiplayerGameModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrontEndRecorders.h"
#include "core/CSingleton.h"
#include "core/MpLog.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "NetTestSupport.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CSettings.h"
#include "sal/net/CNetReachability.h"
#include "sal/net/CNetZeroConfMemory.h"
#include "sal/platform/CHostSettings.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using GR4::CGR4MultiplayerGameModule;
using GR4::CGR4MultiplayerSelectorModule;
using TName = CGR4MultiplayerGameModule::TStr;

// Frames until `done`, pacing each with a real millisecond so that a peer
// socket gets its time: at most 10000 frames (10 s of module clock, below the
// 15 s time-outs, and at least 10 s of real time).
template <class TDone>
bool PumpUntilPaced(TDone done) {
    for (int frame = 0; frame < 10000; ++frame) {
        if (done()) return true;
        nettest::Frame(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop tests before each frame, so the result of the last frame is still to be looked at.
    return done();
}

std::vector<std::string>& LogLines() {
    static std::vector<std::string> sLines;
    return sLines;
}
// The text is copied into a string, since MpLog passes a buffer that lives only for the call.
void KeepLogLine(const char* line) { LogLines().push_back(line); }
// The first line holding `text`, or -1.
int LogIndex(const std::string& text) {
    // Lines are kept in order of arrival, so comparing two returned indices tells which event was
    // logged first.
    for (size_t i = 0; i < LogLines().size(); ++i) {
        if (LogLines()[i].find(text) != std::string::npos) return int(i);
    }
    return -1;
}

int Count(const std::vector<std::string>& actions, const char* action) {
    int count = 0;
    // The recorder holds its actions in lower case, so only the name looked for has to be lowered.
    for (const std::string& raised : actions) count += raised == gr4test::Lower(action) ? 1 : 0;
    return count;
}

// One device: its settings, recorded state machine, session handle and module.
struct Device {
    explicit Device(const char* name) {
        // The engine gets its settings and state machine before the module is built on it, and the
        // module is entered last.
        mEngine.mSettings = &mSettings;
        mEngine.mStateManager = &mStates;
        const CGR4MultiplayerGameModule::TCreateInfo info = {&mStates, &mSession, 10, name, 0, "_gr4game._tcp"};
        mModule = new CGR4MultiplayerGameModule(&mEngine, info, nullptr, &mLobby);
        mModule->OnEnter();
    }
    ~Device() {
        // The module leaves and ends while the engine still points at the settings and the state
        // machine.
        mModule->OnLeave();
        mModule->End();
        // Members are destroyed in reverse order, so mEngine outlives mSettings and mStates;
        // clearing the pointers keeps it from holding the addresses of destroyed objects.
        mEngine.mSettings = nullptr;
        mEngine.mStateManager = nullptr;
    }
    void Trigger(const char* name) { mStates.SetState(TName(name)); }
    void SetText(const char* key, const char* text) { mSettings.SetString(TName(key), text); }
    void SetReal(const char* key, float value) { mSettings.SetTReal(TName(key), value); }
    const char* Text(const char* key) const { return mSettings.GetString(TName(key)); }
    float Real(const char* key) const { return mSettings.GetTReal(TName(key)); }
    int Count(const char* action) const { return ::Count(mStates.mActions, action); }
    // One module update at the hand clock's time.
    void Update() { mModule->Update(nettest::HandClock::Now()); }
    // What the tests read of the module: its match configuration and hosts table.
    GR4::CGR4MultiplayerGameModuleProbe Probe() const { return GR4::CGR4MultiplayerGameModuleProbe(*mModule); }

    GR4::vdlEngine mEngine;
    gui::CSettings mSettings{TName("option")};
    gr4test::ActionRecorder mStates;
    comGameSession mSession;
    GR4::TLobby mLobby;
    CGR4MultiplayerGameModule* mModule;
};

class MultiplayerModule : public nettest::NetKernel {
protected:
    void SetUp() override {
        nettest::NetKernel::SetUp();
        // The network is in place before a test adds its first device, as devices publish and
        // browse through it.
        sal::SetNetZeroConfBackend(&mNetwork);
        // No Wi-Fi interface by that name: the reachability status decides.
        sal::CHostSettings::Get().Set(sal::CHostSettings::SECTION_BUNDLE, "WiFiInterface", "gr4none9");
        sal::CNetReachability::mLocalStatus = sal::NET_STATUS_WIFI;
    }
    void TearDown() override {
        // Devices go first, so their modules end while the network backend is still installed.
        mDevices.clear();
        // The reachability status, the host settings and the backend are shared by the whole
        // process, so each is put back for the next test.
        sal::CNetReachability::mLocalStatus = sal::NET_STATUS_UNKNOWN;
        sal::CHostSettings::Get().Clear();
        sal::SetNetZeroConfBackend(nullptr);
        nettest::NetKernel::TearDown();
        GR4::CSingletonRepository::GetInstance().DestroyAll();
    }
    Device& Add(const char* name, const char* mode = "wifi") {
        // Tests hold several Device references at once. Each device has its own allocation, so the
        // references stay valid when the vector grows, and so do the member addresses given to the
        // module.
        mDevices.emplace_back(new Device(name));
        mDevices.back()->SetText("multiplayer_session_type", mode);
        return *mDevices.back();
    }
    // Frames with every device's update until `done`.
    template <class TDone>
    bool Run(TDone done) {
        // The updates sit inside the condition, which is evaluated before the first frame, so even
        // a condition that holds at once has updated each device one time.
        return PumpUntilPaced([&] {
            for (auto& device : mDevices) device->Update();
            return done();
        });
    }
    bool Host(Device& host) {
        host.Trigger("CreateLocalGame");
        // Any earlier CreateLocalGame_end also satisfies this, so the wait has a meaning for the
        // first game of a device.
        return Run([&] { return host.Count("CreateLocalGame_end") > 0; });
    }
    // Browses until the found-games table lists `games` rows with their counts.
    bool Browse(Device& guest, uint32_t games) {
        guest.Trigger("BeginHostsSearch");
        return Run([&] {
            // The rows are fetched anew on each pass, as the table may change between frames.
            const auto& rows = guest.Probe().GetHostsList().GetGames();
            if (rows.size() != games) return false;
            for (const auto& row : rows) {
                // A count of 0 means the row is listed but its players are not known yet. A
                // published game has at least its host, so the wait goes on until each row shows 1
                // or more.
                if (row.players == 0) return false;
            }
            return true;
        });
    }
    static std::vector<std::string> Fields(const char* name) {
        // Starting with one empty field makes n tabs give n + 1 fields: "Host\t10" gives "Host"
        // and "10", an empty name gives one empty field, and neighbouring tabs keep the empty
        // field between them.
        std::vector<std::string> fields(1);
        for (const char* c = name; *c != 0; ++c) {
            if (*c == '\t') {
                fields.emplace_back();
            } else {
                fields.back() += *c;
            }
        }
        return fields;
    }

    sal::CNetZeroConfMemory mNetwork;
    std::vector<std::unique_ptr<Device>> mDevices;
};

// The mode is compared with its case: "bluetooth" gives 2 players, while "Bluetooth", an unknown
// mode or an empty one keeps the 10 from the create info.
TEST_F(MultiplayerModule, BluetoothExactlyLimitsTheGameToTwoPlayers) {
    struct TCase {
        const char* mode;
        int32_t limit;
    };
    const TCase cases[] = {{"bluetooth", 2}, {"Bluetooth", 10}, {"BLUETOOTH", 10},
                           {"wifi", 10},     {"online", 10},    {"", 10}};
    Device& host = Add("Host");
    for (const TCase& test : cases) {
        host.SetText("multiplayer_session_type", test.mode);
        // One device hosts again for each mode, so the limit has to be worked out anew at each
        // creation. Limit and name are read right after the trigger, without a frame in between.
        host.Trigger("CreateLocalGame");
        EXPECT_EQ(host.mModule->mMaxPlayers, test.limit) << "mode '" << test.mode << "'";
        const std::vector<std::string> fields = Fields(host.mModule->mGameName.GetText());
        // An assertion, because the next checks index the fields and must not run on a shorter
        // list.
        ASSERT_EQ(fields.size(), 7u) << "seven fields for '" << test.mode << "'";
        EXPECT_EQ(fields[0], "Host") << "the name as typed";
        EXPECT_EQ(fields[1], std::to_string(test.limit)) << "the published limit for '" << test.mode << "'";
    }
}

// The limit of 2 includes the host, so the first guest fills the game and the next one is turned
// away.
TEST_F(MultiplayerModule, ABluetoothGameRefusesTheSecondJoinerWithServerFull) {
    Device& host = Add("Host", "bluetooth");
    Device& first = Add("Guest", "bluetooth");
    Device& second = Add("Third", "bluetooth");
    ASSERT_TRUE(Host(host));
    ASSERT_TRUE(Browse(first, 1));
    first.Trigger("JoinSelectedGame");
    // Both ends are awaited, since the guest's answer and the host's player list need not change
    // in the same frame.
    ASSERT_TRUE(Run([&] { return first.Count("JoinLocalGame_end") == 1 && host.mSession.Players().size() == 2; }));
    // A full game is still listed, so the refusal comes from the attempt to join and not from an
    // empty table.
    ASSERT_TRUE(Browse(second, 1));
    second.Trigger("JoinSelectedGame");
    ASSERT_TRUE(Run([&] { return second.Count("JoinLocalGame_error") == 1; })) << "a third player does not fit";
    EXPECT_STREQ(second.Text("error_message"), "SERVER FULL");
    // The refused joiner leaves no trace in the host's player list.
    EXPECT_EQ(host.mSession.Players().size(), 2u);
}

TEST_F(MultiplayerModule, TheNetworkResultsSetTheErrorTexts) {
    Device& device = Add("Host");
    struct TCase {
        comGameSession::EResult result;
        const char* message;
    };
    // "unchanged" is a marker written before each case. It survives the results that set no text,
    // which tells them apart from results that write one.
    const TCase cases[] = {{comGameSession::eConnectionFailed, "CONNECTION ERROR"},
                           {comGameSession::eJoinRefusedFull, "SERVER FULL"},
                           {comGameSession::eJoinRefusedBlocked, "unchanged"},
                           {comGameSession::ePlayerRemoved, "unchanged"}};
    for (const TCase& test : cases) {
        device.SetText("error_message", "unchanged");
        // The result is handed to the module directly, so no connection has to be made or broken.
        device.mModule->OnNetworkResult(device.mSession, nullptr, test.result, {});
        EXPECT_STREQ(device.Text("error_message"), test.message) << "result " << int(test.result);
    }
}

// A session whose link failed (the host reset, its stream cut, its keep-alive
// gone) is lost: logged, and the screens go to the error state.
TEST_F(MultiplayerModule, AFailedSessionIsLoggedAndLeadsToTheErrorState) {
    // The kept lines are static and outlive a test, so lines from an earlier one would otherwise
    // be found here.
    LogLines().clear();
    GR4::SetMpLogSink(&KeepLogLine);
    Device& device = Add("Guest");
    // The harmless result comes first; after the failure the count could no longer show that a
    // removed player raises nothing.
    device.mModule->OnNetworkResult(device.mSession, nullptr, comGameSession::ePlayerRemoved, {});
    EXPECT_EQ(device.Count("ConnectivityLost"), 0) << "a player leaving is no lost link";
    device.mModule->OnNetworkResult(device.mSession, nullptr, comGameSession::eConnectionFailed, {});
    // The sink is process-wide and is taken out before the checks, which read only the lines
    // already kept.
    GR4::SetMpLogSink(nullptr);
    EXPECT_EQ(device.Count("ConnectivityLost"), 1);
    EXPECT_GE(LogIndex("connection lost"), 0);
    EXPECT_STREQ(device.Text("error_message"), "CONNECTION ERROR");
}

TEST_F(MultiplayerModule, LostWifiIsReportedAtMostEvery300MsAndNeverInBluetooth) {
    sal::CNetReachability::mLocalStatus = sal::NET_STATUS_NOT_REACHABLE;
    struct TCase {
        const char* mode;
        const char* messageBefore;
        const char* messageAfter;
        bool reported;
    };
    // Only an empty message is filled in, as the second case shows by keeping its own text. The
    // third case is not Bluetooth mode because of its capital letter, so it is reported like
    // Wi-Fi.
    const TCase cases[] = {
        {"wifi", "", "CONNECTION LOST", true},
        {"wifi", "wifi not available", "wifi not available", true},
        {"Bluetooth", "", "CONNECTION LOST", true},
        {"bluetooth", "", "", false},
    };
    for (const TCase& test : cases) {
        // A new device for each case starts with no recorded actions and its own module, so no
        // interval carries over from the case before.
        Device device("Host");
        device.SetText("multiplayer_session_type", test.mode);
        device.SetText("error_message", test.messageBefore);
        std::vector<uint32_t> raisedAt;
        // Frames are 16 ms apart, so the first one more than 300 ms after a report comes at 304
        // ms, the 19th.
        for (uint32_t now = 0; now <= 3000; now += 16) {
            const size_t before = device.mStates.mActions.size();
            device.mModule->Update(now);
            // Only actions added by this update are looked at, which ties each report to the time
            // it was raised.
            for (size_t i = before; i < device.mStates.mActions.size(); ++i) {
                if (device.mStates.mActions[i] == "connectivitylost") raisedAt.push_back(now);
            }
        }
        EXPECT_STREQ(device.Text("error_message"), test.messageAfter) << test.mode;
        if (!test.reported) {
            EXPECT_TRUE(raisedAt.empty()) << "never in Bluetooth mode";
            continue;
        }
        // Reports 304 ms apart fit nine times even when the first comes at 304 ms, with the ninth
        // at 2736 ms. A first report at 0 makes ten.
        ASSERT_GE(raisedAt.size(), 9u) << test.mode << ": raised at every check while Wi-Fi is down";
        for (size_t i = 1; i < raisedAt.size(); ++i) {
            EXPECT_GT(raisedAt[i] - raisedAt[i - 1], 300u) << test.mode << ": at most once in any 300 ms";
            // The upper bound is 300 ms plus one 16 ms frame.
            EXPECT_LE(raisedAt[i] - raisedAt[i - 1], 316u) << test.mode << ": at the first frame after 300 ms";
        }
    }
    // The counterpart with Wi-Fi up runs for 1000 ms, long enough for several 300 ms checks to
    // pass without a report.
    sal::CNetReachability::mLocalStatus = sal::NET_STATUS_WIFI;
    Device up("Host");
    for (uint32_t now = 0; now <= 1000; now += 16) up.mModule->Update(now);
    EXPECT_EQ(up.Count("ConnectivityLost"), 0) << "Wi-Fi up";
}

// The setting is a float and becomes a row index: negative values and NaN count as row 0,
// fractions are cut off (2.5 gives row 2), and a value at or past the row count is refused. An
// empty table has no valid row, not even 0.
TEST_F(MultiplayerModule, TheSelectedRowIsBoundedByTheTable) {
    struct TCase {
        float host;
        uint32_t rows;
        bool valid;
        uint32_t row;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a float outside the integer's range is undefined in C++, so this value and -1e30
    // need their bounds settled before any conversion.
    const float huge = std::numeric_limits<float>::max();
    const TCase cases[] = {{0.0f, 1, true, 0},  {-1.0f, 1, true, 0}, {-1e30f, 1, true, 0}, {0.9f, 1, true, 0},
                           {1.0f, 1, false, 0}, {0.0f, 0, false, 0}, {huge, 3, false, 0},  {nan, 1, true, 0},
                           {2.5f, 3, true, 2}};
    for (const TCase& test : cases) {
        // 99 matches no expected row, so a valid result that failed to write the row would show.
        // For a refused value the content of row is left open.
        uint32_t row = 99;
        EXPECT_EQ(CGR4MultiplayerGameModule::SelectedRow(test.host, test.rows, row), test.valid)
            << "host " << test.host << " rows " << test.rows;
        if (test.valid) {
            EXPECT_EQ(row, test.row) << "host " << test.host;
        }
    }
}

TEST_F(MultiplayerModule, JoiningARowPastTheTableDoesNothing) {
    Device& host = Add("Host");
    Device& guest = Add("Guest");
    ASSERT_TRUE(Host(host));
    ASSERT_TRUE(Browse(guest, 1));
    guest.SetReal("host", 1.0f);
    // The update is what turns "host" into "host_valid", so it has to run after the setting
    // changes and before the check.
    guest.Update();
    EXPECT_EQ(guest.Real("host_valid"), 0.0f) << "one row: row 1 does not exist";
    // Counted after the update, so that only actions raised by the join itself would make a
    // difference.
    const size_t actions = guest.mStates.mActions.size();
    guest.Trigger("JoinSelectedGame");
    EXPECT_FALSE(guest.mSession.IsOk()) << "no session was made";
    EXPECT_EQ(guest.mStates.mActions.size(), actions) << "nothing raised";
    // The same guest then joins with a valid row, which shows that the refused attempt left the
    // module usable.
    guest.SetReal("host", -1.0f);
    guest.Update();
    EXPECT_EQ(guest.Real("host_valid"), 1.0f) << "-1 counts as row 0";
    guest.Trigger("JoinSelectedGame");
    ASSERT_TRUE(Run([&] { return guest.Count("JoinLocalGame_end") == 1; })) << "row 0 is joined";
}

TEST_F(MultiplayerModule, HostsFindsJoinsAndLeavesWithOneMatchConfiguration) {
    LogLines().clear();
    GR4::SetMpLogSink(&KeepLogLine);
    Device& host = Add("Host");
    Device& guest = Add("Guest");
    // The limit is set before hosting because it travels with the published game; the guest reads
    // it back from its table below.
    host.SetReal("kills_limit", 2.0f);
    ASSERT_TRUE(Host(host));
    ASSERT_TRUE(Browse(guest, 1));
    // This row is read only before further frames run; later checks fetch the table again, as its
    // rows may have been replaced.
    const GR4::CHostsList::TGame& game = guest.Probe().GetHostsList().GetGames()[0];
    EXPECT_EQ(Fields(game.name.c_str())[0], "Host") << "the found name as published";
    EXPECT_EQ(game.maxPlayers, 10);
    EXPECT_EQ(game.killsLimit, 2);
    EXPECT_EQ(game.players, 1);

    host.Trigger("InitMatchConfig");
    // The second trigger must neither raise MatchConfig again nor put another configuration in
    // place of the first.
    host.Trigger("InitMatchConfig");
    EXPECT_EQ(host.Count("MatchConfig"), 1) << "one configuration, raised once";
    ASSERT_NE(host.Probe().GetMatchConfig(), nullptr);
    GR4::CMatchConfig* hostConfig = host.Probe().GetMatchConfig();
    EXPECT_EQ(host.mLobby.mConfig, hostConfig) << "the lobby names it";

    guest.SetReal("host", 0.0f);
    guest.Trigger("JoinSelectedGame");
    ASSERT_TRUE(Run([&] { return guest.Count("JoinLocalGame_end") == 1 && host.mSession.Players().size() == 2; }));
    // The session already has two players, but the guest has not triggered InitMatchConfig, so one
    // player configuration is expected.
    ASSERT_TRUE(Run([&] { return GR4::CMatchConfigProbe(*hostConfig).GetPlayerConfigCount() == 1; }))
        << "the host's own configuration";
    EXPECT_STREQ(host.mSession.Players()[1].mName, "Guest");
    ASSERT_TRUE(Run([&] { return guest.Probe().GetHostsList().GetGames()[0].players == 2; }))
        << "a changed player count refreshes the table";

    // Published fields are separated by tabs, and MpLog writes each control byte as a space, so
    // "Host\t10\t" is searched for as "Host 10 ".
    const int hosting = LogIndex("hosting \"Host 10 "), found = LogIndex("found \"Host 10 ");
    const int joined = LogIndex("joined as player id "), added = LogIndex("player added \"Guest\" id ");
    EXPECT_GE(hosting, 0) << "the published name, its tabs as spaces";
    EXPECT_GT(found, hosting) << "hosting, then found";
    EXPECT_GT(joined, found) << "then joined";
    // An assertion, because the index is used further down to fetch the line.
    ASSERT_GE(added, 0) << "and the host's player added";

    // The guest leaves first: the host's log names it by the id it was added with.
    guest.Trigger("DoLeaveGame");
    EXPECT_EQ(guest.Count("DoLeaveGame_done"), 1);
    ASSERT_TRUE(Run([&] { return LogIndex("player left \"Guest\" id ") >= 0; })) << "the host hears the guest leave";
    // With the sink gone the list no longer grows, so the reference taken next stays valid while
    // the host leaves as well.
    GR4::SetMpLogSink(nullptr);
    const std::string& addedLine = LogLines()[size_t(added)];
    // Cutting the differing openings "player left" and "player added" leaves the name and the id,
    // which must be the same in both lines.
    EXPECT_EQ(LogLines()[size_t(LogIndex("player left \"Guest\" id "))].substr(std::string("player left").size()),
              addedLine.substr(std::string("player added").size()));

    host.Trigger("DoLeaveGame");
    EXPECT_EQ(host.Count("DoLeaveGame_done"), 1);
    // Asked through the probe again, since hostConfig points to the configuration that leaving has
    // removed.
    EXPECT_EQ(host.Probe().GetMatchConfig(), nullptr) << "the configuration is gone";
    EXPECT_EQ(host.mLobby.mConfig, nullptr) << "and the lobby no longer names it";
    EXPECT_TRUE(host.mSession.Players().empty()) << "the session's game ended";
    // Taken after DoLeaveGame_done, so the frames that follow must add nothing at all.
    const size_t actions = host.mStates.mActions.size();
    for (int frame = 0; frame < 30; ++frame) host.Update();
    EXPECT_EQ(host.mStates.mActions.size(), actions) << "no re-broadcast or action after leaving";
}

TEST_F(MultiplayerModule, AnUnchangedTableIsRefreshedAfterMoreThanFourSeconds) {
    Device& device = Add("Host");
    device.mModule->Update(0);
    const int32_t first = device.Probe().GetHostsList().GetTimeStamp();
    // The hand clock moves together with the time given to Update, so the module and whatever
    // reads the clock see the same moment.
    nettest::HandClock::Advance(4000);
    device.mModule->Update(4000);
    EXPECT_EQ(device.Probe().GetHostsList().GetTimeStamp(), first) << "4000 ms exactly: no refresh";
    nettest::HandClock::Advance(1);
    // One millisecond past the limit, where 4001 > 4000 holds for the first time.
    device.mModule->Update(4001);
    EXPECT_GT(device.Probe().GetHostsList().GetTimeStamp(), first) << "past 4000 ms the empty table is renewed";
    EXPECT_EQ(gui::CTableView::FindProvider(gui::CTableView::TName("hosts_list")), &device.Probe().GetHostsList())
        << "registered while the module is active";
    device.mModule->OnLeave();
    EXPECT_EQ(gui::CTableView::FindProvider(gui::CTableView::TName("hosts_list")), nullptr) << "and only then";
    // The device's destructor calls OnLeave again, so the module is entered once more to keep the
    // calls paired.
    device.mModule->OnEnter();
}

// The selector has a single dependency whose name follows mOnline at the time of asking, and an
// index past it gives an empty name.
TEST_F(MultiplayerModule, TheSelectorPicksOneOfTheTwoModules) {
    CGR4MultiplayerSelectorModule* selector = new CGR4MultiplayerSelectorModule();
    EXPECT_EQ(selector->GetDependencyCount(), 1u);
    EXPECT_STREQ(selector->GetDependency(0).GetText(), "GR4Multiplayer");
    selector->mOnline = true;
    EXPECT_STREQ(selector->GetDependency(0).GetText(), "Community_Vexor");
    EXPECT_STREQ(selector->GetDependency(1).GetText(), "");
    // The selector is released through End, as the module in Device is, and not with delete.
    selector->End();
}

TEST_F(MultiplayerModule, ANameFromTheSettingsKeepsWholeUtf8CharactersOnly) {
    struct TCase {
        const char* stored;
        const char* kept;
    };
    // A malformed sequence is dropped as a whole and reading goes on behind it, so valid text
    // after it survives: the overlong pair before "x" leaves just "x". Complete two-byte and
    // four-byte characters pass unchanged.
    const TCase cases[] = {
        {"Host", "Host"},
        {"Jos\xC3\xA9", "Jos\xC3\xA9"},
        {"a\xC3", "a"},                            // cut character
        {"\xC0\xAFx", "x"},                        // overlong '/'
        {"\xED\xA0\x80y", "y"},                    // surrogate
        {"\xF4\x90\x80\x80z", "z"},                // past U+10FFFF
        {"\x80\xBFok", "ok"},                      // stray continuations
        {"\xF0\x9F\x8E\xAE!", "\xF0\x9F\x8E\xAE!"},  // four bytes
    };
    for (const TCase& test : cases) {
        EXPECT_STREQ(CGR4MultiplayerGameModule::CleanPlayerName(test.stored).GetText(), test.kept);
    }
    // A null name gives an empty text instead of being read.
    EXPECT_STREQ(CGR4MultiplayerGameModule::CleanPlayerName(nullptr).GetText(), "");
}

// Covers joining after the start broadcast has gone out: the joiner learns from the host's
// configuration that the match runs, and its own ready flag then takes the place of the start
// message.
TEST_F(MultiplayerModule, AJoinerOfAStartedMatchGoesInOnceReady) {
    Device& host = Add("Host");
    Device& late = Add("Late");
    ASSERT_TRUE(Host(host));
    host.Trigger("InitMatchConfig");
    host.Trigger("InitMatchSetup");
    host.Trigger("BroadcastMatchStart");
    ASSERT_EQ(host.Count("MatchStarted"), 1) << "the host started its match alone";
    ASSERT_TRUE(Browse(late, 1));
    late.Trigger("JoinSelectedGame");
    ASSERT_TRUE(Run([&] { return late.Count("JoinLocalGame_end") == 1; }));
    // The joiner needs a match configuration before the wait below, which calls through the
    // pointer.
    late.Trigger("InitMatchConfig");
    late.Trigger("InitPlayerSetup");
    ASSERT_TRUE(Run([&] { return late.Probe().GetMatchConfig()->IsMatchStarted(); }))
        << "the host's configuration tells the joiner its match runs";
    late.Trigger("SendPlayerReadyFlag");
    // Raised directly by the ready flag, with no frame in between, so no answer from the host is
    // involved.
    ASSERT_EQ(late.Count("MatchStarted"), 1) << "ready: the joiner enters the running match";
    // The lobby answers "MatchStarted" with "StartGame": the joiner loads now,
    // as no start message of the host is coming any more.
    late.Trigger("StartGame");
    EXPECT_EQ(late.Count("StartGameReady"), 1);
    // Taken after the first StartGame, so the comparison covers the repeated one.
    const size_t actions = host.mStates.mActions.size();
    late.Trigger("StartGame");
    EXPECT_EQ(host.mStates.mActions.size(), actions) << "the host is asked nothing";
}

}  // namespace

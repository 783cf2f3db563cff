// The multiplayer set-up operations on the started front end (settings,
// selector mode, player name, raised actions), and the pending invitation
// from before the front end exists until it is dropped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/tests/FrontEndFixture.h"
#include "FrontEndRecorders.h"
#include "multiplayer/Invitations.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/net/CNetReachability.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "online/community/VexorController.h"
#include "tests/TestProbes.h"

namespace {

using vdl::GR4::CEngine;
using vdl::GR4::CFrontEndOnline;
using vdl::GR4::CGR4MultiplayerGameModule;
using vdl::GR4::CGR4MultiplayerSelectorModule;
using vdl::GR4::VexorController;
using TName = CEngine::TName;

// Runs the front end's multiplayer set-up operations and its handling of invitations, and checks
// the settings they write, the selector's online flag and the actions they raise. Most tests call
// StartRecording, invoke an operation through Online(), and compare the settings and the captured
// actions in order. The network status, the game id to join and the pending invitation live
// outside the engine, so SetUp and TearDown reset them around each test. An invitation that
// arrives before Start waits in that outside state; one that arrives later goes to the settings.
class MultiplayerSetup : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        // No Wi-Fi interface by that name: only the reachability status counts.
        vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "WiFiInterface", "gr4none9");
        // Starts from "not reachable", whatever network the machine has; a test that needs another
        // status sets it itself.
        vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_NOT_REACHABLE;
        VexorController::joinGameIdOnStartup = -1;
    }
    // The capture lets go of the engine before the base class tears down. The pending invitation
    // and the inviter's name would otherwise carry over into the next test; moving the name out
    // empties its buffer.
    void TearDown() override {
        mCapture.Detach();
        vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_UNKNOWN;
        VexorController::joinGameIdOnStartup = -1;
        vdl::GR4::DropPendingInvitation();
        vdl::GR4::MovePendingInviterName();
        FrontEndFixture::TearDown();
    }
    // The capture needs an existing engine, so actions raised during the start itself are not
    // recorded.
    void StartRecording() {
        Start();
        mCapture.Attach(*mEngine);
    }
    void SetText(const char* key, const char* text) { Settings().SetString(TName(key), text); }

    gr4test::ActionCapture mCapture;
};

TEST_F(MultiplayerSetup, TheSetUpOperationsWriteTheirSettingsAndRaiseTheirAction) {
    StartRecording();
    ASSERT_NE(mEngine->GetMultiplayerSelector(), nullptr) << "the selector module was added";
    struct TCase {
        const char* name;
        // A pointer to a member function lets one loop run all the operations.
        void (CFrontEndOnline::*operation)();
        vdl::sal::ENetStatus network;
        std::vector<std::pair<const char*, const char*>> texts;
        const char* action;
        int online;  // selector flag afterwards; -1: unchanged
    };
    // Online mode succeeds even with no network, since reachability is checked by a separate
    // operation. Local Wi-Fi is stricter than that check: a mobile connection is "NOT_AVAILABLE"
    // for the first and "AVAILABLE" for the second.
    const TCase cases[] = {
        {"online", &CFrontEndOnline::SetupOnlineMode, vdl::sal::NET_STATUS_NOT_REACHABLE,
         {{"multiplayer_title", "WI-FI ONLINE"}, {"progress_title", "CONNECTING"},
          {"multiplayer_session_type", "online"}},
         "SetupOnlineMode_done", 1},
        {"bluetooth", &CFrontEndOnline::SetupBluetoothMode, vdl::sal::NET_STATUS_NOT_REACHABLE,
         {{"multiplayer_title", "BLUETOOTH"}, {"multiplayer_session_type", "bluetooth"},
          {"progress_title", "BLUETOOTH"}, {"progress_message", "ACTIVATE BLUETOOTH"}},
         "DONE", 0},
        {"wifi, none", &CFrontEndOnline::SetupLocalWifiMode, vdl::sal::NET_STATUS_MOBILE,
         {{"multiplayer_title", "WI-FI LOCAL"}, {"multiplayer_session_type", "wifi"},
          {"progress_title", "WI-FI LOCAL"}, {"progress_message", "DISABLE_BLUETOOTH"},
          {"error_message", "WIFI NOT AVAILABLE"}},
         "NOT_AVAILABLE", 0},
        {"wifi, up", &CFrontEndOnline::SetupLocalWifiMode, vdl::sal::NET_STATUS_WIFI,
         {{"multiplayer_session_type", "wifi"}, {"error_message", "unchanged"}}, "AVAILABLE", 0},
        {"network, none", &CFrontEndOnline::CheckOnlineAvailable, vdl::sal::NET_STATUS_NOT_REACHABLE,
         {{"error_message", "NO NETWORK AVAILABLE"}}, "NOT_AVAILABLE", -1},
        {"network, mobile", &CFrontEndOnline::CheckOnlineAvailable, vdl::sal::NET_STATUS_MOBILE,
         {{"error_message", "unchanged"}}, "AVAILABLE", -1},
    };
    for (const TCase& test : cases) {
        mCapture.Actions().clear();
        // A marker value: the cases that succeed expect to find it still there, which shows that
        // they leave the error message alone.
        SetText("error_message", "unchanged");
        // Read before the operation, because the cases with -1 expect the flag to stay as it was.
        // By then the Wi-Fi cases have left it false.
        const bool before = mEngine->GetMultiplayerSelector()->mOnline;
        vdl::sal::CNetReachability::mLocalStatus = test.network;
        (mEngine->Online().*test.operation)();
        for (const auto& text : test.texts) {
            EXPECT_EQ(Text(text.first), text.second) << test.name << ": " << text.first;
        }
        // The whole list is compared, so an operation that raised a second action would fail. The
        // expected names are lowered to match the form in which actions are captured.
        EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{test.action})) << test.name;
        const bool expected = test.online < 0 ? before : test.online == 1;
        EXPECT_EQ(mEngine->GetMultiplayerSelector()->mOnline, expected) << test.name;
    }
    // Written by the first case and still in place after the five that follow it.
    EXPECT_EQ(Real("friend_icon_page"), 0.5f) << "online mode shows the friends' second icon page";
}

TEST_F(MultiplayerSetup, TheModeCheckReadsTheSessionTypeIgnoringCase) {
    StartRecording();
    // The first check runs before any session type is set and must answer "Local".
    mEngine->Online().CheckMultiplayerMode();
    // "onlin" shows that the whole word has to match and not just its beginning. The actions are
    // not cleared in between, so six calls leave six entries.
    for (const char* type : {"ONLINE", "online", "wifi", "bluetooth", "onlin"}) {
        SetText("multiplayer_session_type", type);
        mEngine->Online().CheckMultiplayerMode();
    }
    EXPECT_EQ(mCapture.Actions(),
              gr4test::Lower(std::vector<std::string>{"Local", "Online", "Online", "Local", "Local", "Local"}))
        << "unset, ONLINE, online, wifi, bluetooth, onlin";
}

TEST_F(MultiplayerSetup, TheNameGoesToTheLocalModule) {
    StartRecording();
    ASSERT_NE(mEngine->GetMultiplayerModule(), nullptr);
    EXPECT_STREQ(mEngine->GetMultiplayerModule()->mPlayerName.GetText(), "Player Name");
    // With no name set, the module's initial "Player Name" is replaced by an empty one, and the
    // action is raised just the same.
    mEngine->Online().SetupMultiplayerName();
    EXPECT_STREQ(mEngine->GetMultiplayerModule()->mPlayerName.GetText(), "") << "unset name: empty";
    SetText("multiplayer_name", "Ada");
    mEngine->Online().SetupMultiplayerName();
    EXPECT_STREQ(mEngine->GetMultiplayerModule()->mPlayerName.GetText(), "Ada");
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"NameSetupDone", "NameSetupDone"}));
}

// The local games' name screen starts from the Options' player name (whole
// UTF-8 characters) until a name was typed there, which stays.
TEST_F(MultiplayerSetup, TheLocalGamesNameStartsFromTheOptionsName) {
    StartRecording();
    // C3 A9 is one two-byte UTF-8 character. The final C3 opens another that never ends, so five
    // of the six bytes are copied.
    SetText("player_name", "Ren\xC3\xA9\xC3");
    mEngine->Online().SetupLocalWifiMode();
    EXPECT_EQ(Text("multiplayer_name"), "Ren\xC3\xA9") << "the Options name, its cut character dropped";
    SetText("multiplayer_name", "Ada");
    SetText("player_name", "Bea");
    mEngine->Online().SetupBluetoothMode();
    EXPECT_EQ(Text("multiplayer_name"), "Ada") << "a name typed on the screen stays";
    // An empty name counts as not typed, so the next set-up copies the Options name again, which
    // is "Bea" by now.
    SetText("multiplayer_name", "");
    mEngine->Online().SetupBluetoothMode();
    EXPECT_EQ(Text("multiplayer_name"), "Bea");
}

TEST_F(MultiplayerSetup, SavedMatchSettingsComeBack) {
    StartRecording();
    const char* const keys[] = {"time_limit", "kills_limit", "multiplayer_auto_target", "multiplayer_game_type"};
    // The keys get 5, 6, 7 and 8 in turn; distinct values would reveal two settings saved or
    // restored in each other's place.
    float value = 5.0f;
    for (const char* key : keys) {
        SetReal(key, value++);
    }
    mEngine->Online().OnSaveMPConfig();
    EXPECT_EQ(Real("player_time_limit"), 5.0f);
    EXPECT_EQ(Real("player_multiplayer_game_type"), 8.0f);
    for (const char* key : keys) {
        // Overwrites the live settings, so the values found after the restore must come from the
        // saved copies.
        SetReal(key, 99.0f);
    }
    mEngine->Online().OnRestoreMPConfig();
    value = 5.0f;
    for (const char* key : keys) {
        EXPECT_EQ(Real(key), value++) << key << " restored";
    }
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"SaveMPConfigDone", "RestoreMPConfigDone"}));
}

TEST_F(MultiplayerSetup, AnInvitationBeforeTheFrontEndWaitsForIt) {
    // As the platform delivers a push notification at launch.
    vdl::GR4::InstallInvitationHook();
    std::string longName(1500, 'n');
    // Bytes 1022 and 1023, counted from 0, become one character. It would need 1,024 bytes in all,
    // one over the limit of 1,023, so cutting there would split it; the name ends before it with
    // 1,022 bytes.
    longName.replace(1022, 2, "\xC3\xA9");  // a two-byte character across the cut
    // The notification's text is the game id, a tab and the inviter's name, which ParseInvitation
    // takes apart below.
    const std::string gameId = "4321\t" + longName;
    // Clearing the hook and installing it again shows that the installation itself sets it, also
    // on a repeated call.
    vdl::g_invitationReceived = nullptr;
    vdl::GR4::InstallInvitationHook();
    ASSERT_NE(vdl::g_invitationReceived, nullptr);
    int id = 0;
    const char* inviter = nullptr;
    ASSERT_TRUE(vdl::sal::app::iPhone::ParseInvitation(gameId.c_str(), id, inviter));
    vdl::g_invitationReceived(id, inviter);
    EXPECT_TRUE(vdl::GR4::g_invitationPending()) << "pending from the moment it arrived";
    EXPECT_EQ(VexorController::joinGameIdOnStartup, 4321);
    EXPECT_EQ(std::string(vdl::GR4::PendingInviterName()), std::string(1022, 'n'))
        << "cut to 1,023 bytes, and before a character that does not fit";

    // The string passed in is gone once this call ends, so the name read afterwards has to be a
    // copy. With single-byte characters the full 1,023 bytes are kept.
    vdl::g_invitationReceived(77, std::string(1100, 'a').c_str());
    EXPECT_EQ(std::string(vdl::GR4::PendingInviterName()), std::string(1023, 'a')) << "a newer one replaces it";
    EXPECT_EQ(VexorController::joinGameIdOnStartup, 77);

    // The front end starts only now, after two invitations; the name it picks up is the newer one.
    Start();
    EXPECT_EQ(Text("inviterName"), std::string(1023, 'a')) << "the start-up moved the name into the settings";
    EXPECT_STREQ(vdl::GR4::PendingInviterName(), "") << "and emptied the buffer";
    vdl::g_invitationReceived(88, "Grace");
    EXPECT_EQ(Text("inviterName"), "Grace") << "with a front end the name goes to the settings";
    // The hook is global and would otherwise stay installed after this test.
    vdl::g_invitationReceived = nullptr;
}

TEST_F(MultiplayerSetup, DroppingTheInvitation) {
    StartRecording();
    vdl::GR4::g_invitationReceived(12, "Ada");
    mEngine->Online().IgnoreInvitation();
    EXPECT_FALSE(vdl::GR4::g_invitationPending());
    EXPECT_EQ(Text("inviterName"), "?");
    // A second call with nothing pending still raises its action, which is why "InvitationIgnored"
    // appears twice in the list below.
    mEngine->Online().IgnoreInvitation();
    EXPECT_EQ(Text("inviterName"), "?") << "nothing pending: still reset";
    // A null name is accepted: the invitation still becomes pending, with "?" in place of the
    // name.
    vdl::GR4::g_invitationReceived(13, nullptr);
    EXPECT_EQ(Text("inviterName"), "?") << "no name is \"?\"";
    EXPECT_TRUE(vdl::GR4::g_invitationPending());
    // The other way to drop an invitation, which raises an action of its own.
    mEngine->Online().OnRemovePendingInvitation();
    EXPECT_FALSE(vdl::GR4::g_invitationPending());
    EXPECT_EQ(mCapture.Actions(),
              gr4test::Lower(
                  std::vector<std::string>{"InvitationIgnored", "InvitationIgnored", "RemovePendingInvitation_Done"}));
}

TEST_F(MultiplayerSetup, APendingInvitationIsAnnouncedEveryFrameUntilDropped) {
    vdl::GR4::CEngine& engine = Start();
    // Run before the capture is attached, so whatever this first frame raises is not counted.
    engine.Update(0.0);  // the first frame loads the states
    mCapture.Attach(engine);
    ASSERT_NE(vdl::GR4::CInvitationDisplay::sInstance, nullptr) << "the invitation pop-up was added";
    engine.Update(0.1);
    EXPECT_TRUE(mCapture.Actions().empty()) << "nothing pending";
    vdl::GR4::g_invitationReceived(12, "Ada");
    for (int frame = 0; frame < 3; ++frame) {
        engine.Update(0.2 + 0.1 * frame);
    }
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>(3, "InvitationReceived")))
        << "one announcement a frame";
    EXPECT_TRUE(vdl::GR4::CInvitationDisplayProbe(*vdl::GR4::CInvitationDisplay::sInstance).IsShown());
    // Emptied so that the last comparison sees only what happens from the drop onwards.
    mCapture.Actions().clear();
    engine.Online().IgnoreInvitation();
    EXPECT_FALSE(vdl::GR4::CInvitationDisplayProbe(*vdl::GR4::CInvitationDisplay::sInstance).IsShown())
        << "dropping hides the pop-up";
    // If the invitation were still pending, this frame would add another "InvitationReceived" to
    // the list.
    engine.Update(0.6);
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"InvitationIgnored"}))
        << "and the announcements stop";
}

}  // namespace

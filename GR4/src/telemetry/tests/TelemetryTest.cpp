// The telemetry layer against a recording module: cut log values, the
// progression names and events, usage sharing, the start and end events, the
// platform hooks, the device services and the edition keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEndRecorders.h"
#include "frontend/News.h"
#include "telemetry/Telemetry.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "RealModuleFixture.h"
#include "core/GameBundle.h"
#include "frontend/tests/FrontEndFixture.h"
#include "sal/app/iPhone/ApplicationDelegates.h"

namespace {

using gr4test::Logged;
using gr4test::Telemetry;
using TName = vdl::GR4::CEngine::TName;
namespace gr4 = vdl::GR4;

TEST(TelemetryLog, ValuesAreCutToNineteenBytesOnACharacterBoundary) {
    gr4test::TelemetryScope scope;
    struct TCase {
        std::string value;
        std::string logged;
    };
    // Eighteen bytes leave room for one more, so any multi-byte character after them has to go as
    // a whole. In the last case seven three-byte characters make 21 bytes, and six of them, 18
    // bytes, are kept.
    const std::string a18(18, 'a');
    const TCase cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrs"},
        {std::string(19, 'x'), std::string(19, 'x')},
        {"", ""},
        {a18 + "\xC3\xA9", a18},                       // é would end at byte 20
        {a18.substr(1) + "\xE2\x82\xAC", a18.substr(1)},  // € would end at byte 20
        {a18 + "\xF0\x9F\x98\x80", a18},               // a four-byte character
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const TCase& test : cases) {
        Telemetry().events.clear();
        // The same text goes into both value slots, so the cut is checked for each. The 1 is the
        // recorder's result, handed back unchanged by the layer.
        EXPECT_EQ(gr4::LogQXServer(50012, gr4::eQXKeyName, test.value.c_str(), gr4::eQXKeyTicker, test.value.c_str()),
                  1);
        ASSERT_EQ(Telemetry().events.size(), 1u);
        EXPECT_EQ(Telemetry().events[0], Logged(50012, 15, test.logged.c_str(), 16, test.logged.c_str()))
            << test.value;
        EXPECT_TRUE(Telemetry().events[0].hasDate) << "the current date goes with every event";
    }
    Telemetry().events.clear();
    gr4::LogQXServer(30024, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Telemetry().events.at(0), Logged(30024)) << "absent values stay absent";
    EXPECT_EQ(gr4::LastQXEventID(), 30024);
    gr4::FlushQXServerEvents();
    EXPECT_EQ(Telemetry().calls.back(), "post 256");
}

TEST(TelemetryLog, ProgressionNamesLoseTheirPrefix) {
    struct TCase {
        const char* state;
        std::string logged;
    };
    // "mainmenu" lacks the underscore of its prefix and stays as it is. The prefix
    // "selectdifficulty_newgame" has no trailing underscore, so "_hard" survives behind the
    // replacement.
    const TCase cases[] = {
        {"singleplayer_missions", "sp_missions"},
        {"game_sp_pause_options", "options"},
        {"game_mp_pause_quit", "quit"},
        {"game_sp_hud", "sp_hud"},
        {"GAME_MP_Scores", "mp_Scores"},
        {"selectdifficulty_newgame", "select_difficulty"},
        {"SelectDifficulty_NewGame_hard", "select_difficulty_hard"},
        {"MainMenu_Settings", "Settings"},
        {"mainmenu", "mainmenu"},
        {"multiplayer_lobby", "mp_lobby"},
        {"credits", "credits"},
        {"", ""},
        {nullptr, ""},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(std::string(gr4::TranslateProgressionString(test.state).GetText()), test.logged)
            << (test.state != nullptr ? test.state : "(null)");
    }
    // 109 bytes go in, the 9-byte prefix is dropped, and the remaining 100 are cut to 79.
    const std::string longName = "mainmenu_" + std::string(100, 'z');
    EXPECT_EQ(std::string(gr4::TranslateProgressionString(longName.c_str()).GetText()), std::string(79, 'z'))
        << "at most 79 bytes";
}

TEST(TelemetryHooks, ApplicationStartAndEnd) {
    gr4test::TelemetryScope scope;
    // Planted so that the empty identifier checked below proves a clear and not merely a buffer
    // that was never filled.
    gr4::OnNewQXMobileUId("stale");
    gr4::Init3rdPartyLibs(&gr4::MTXStore_EventHandlerCallback);
    EXPECT_EQ(Telemetry().calls, (std::vector<std::string>{"register", "config 10 301 100", "mobile id"}))
        << "the news callback first, then the timing, then the mobile user identifier is asked for";
    EXPECT_STREQ(gr4::GetQXMobileUId(), "") << "asking again forgets the old identifier";
    namespace platform = vdl::sal::app::iPhone;
    ASSERT_NE(platform::OnDeviceReoriented, nullptr);
    for (int orientation : {0, 1, 3, -1}) {
        // Called through the platform's pointers and not directly, so the test also covers their
        // installation by Init3rdPartyLibs.
        platform::OnDeviceReoriented(orientation);
    }
    platform::OnBackground();
    platform::OnForeground();
    gr4::End3rdPartyLibs();
    EXPECT_EQ(Telemetry().calls, (std::vector<std::string>{"register", "config 10 301 100", "mobile id", "log 50017", "log 50017",
                                                           "background", "foreground", "log 20000", "cleanup"}))
        << "orientations 3 and -1 log nothing; the end event goes before the clean-up";
    EXPECT_EQ(Telemetry().events[0], Logged(50017, 15, "Left"));
    EXPECT_EQ(Telemetry().events[1], Logged(50017, 15, "Right"));
    EXPECT_EQ(Telemetry().events[2], Logged(20000));
    // The hooks are process-wide and nothing in the layer removes them; left in place, they would
    // carry over into later tests.
    platform::OnBackground = nullptr;
    platform::OnForeground = nullptr;
    platform::OnDeviceReoriented = nullptr;
}

// This test creates no engine, so the callback must handle these events without one. The
// identifier is a process-wide buffer, and the steps build on each other: the over-long one is
// checked against the 63 bytes stored just before it.
TEST(TelemetryHooks, NewsEventsSetTheMobileUserIdentifierWithOrWithoutAFrontEnd) {
    gr4::MTXStore_EventHandlerCallback(38, 1, "QX-1234");
    EXPECT_STREQ(gr4::GetQXMobileUId(), "QX-1234");
    const std::string longest(63, 'x');
    gr4::MTXStore_EventHandlerCallback(38, 2, longest.c_str());
    EXPECT_EQ(std::string(gr4::GetQXMobileUId()), longest) << "63 bytes fit";
    gr4::MTXStore_EventHandlerCallback(38, 2, (longest + "y").c_str());
    EXPECT_EQ(std::string(gr4::GetQXMobileUId()), longest) << "a longer id is ignored, the kept one stays";
    gr4::MTXStore_EventHandlerCallback(39, 3, nullptr);
    EXPECT_STREQ(gr4::GetQXMobileUId(), "") << "event 39: none to be had";
    gr4::MTXStore_EventHandlerCallback(38, 4, nullptr);
    EXPECT_STREQ(gr4::GetQXMobileUId(), "");
}

TEST(DeviceServices, VibrationAndTheMusicPlayerAreRecorded) {
    gr4::TDeviceRecord& record = gr4::DeviceRecord();
    // Assigning through the reference resets the shared record in place, so the reference stays
    // good and counts from earlier tests are gone.
    record = gr4::TDeviceRecord();
    gr4::Vibrate();
    EXPECT_EQ(record.vibrations, 1u);
    EXPECT_EQ(record.lastSystemSound, 4095) << "the vibration sound";
    EXPECT_FALSE(gr4::IsIPodPlayingMusic());
    gr4::StopIPodMusic();
    EXPECT_EQ(record.musicStops, 0u) << "nothing to stop";
    // A nonzero state other than 1 shows that the check compares with the playing state and does
    // not merely test for nonzero.
    record.musicPlaybackState = 2;
    EXPECT_FALSE(gr4::IsIPodPlayingMusic()) << "only state 1 is playing";
    record.musicPlaybackState = 1;
    EXPECT_TRUE(gr4::IsIPodPlayingMusic());
    gr4::StopIPodMusic();
    EXPECT_FALSE(gr4::IsIPodPlayingMusic());
    EXPECT_EQ(record.musicStops, 1u);
    // The record outlives the test, so it is put back to zero for whoever reads it next.
    record = gr4::TDeviceRecord();
}

TEST(EditionKeys, TheBundleNamesTheEditionAndVersion) {
    vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
    struct TCase {
        const char* lite;
        bool isLite;
    };
    // The answers go false, true, false within one process, so the edition has to be read from the
    // settings at each call; a value kept from the first call would fail the second case.
    for (const TCase& test : {TCase{"0", false}, TCase{"1", true}, TCase{nullptr, false}}) {
        // Clearing first keeps the "1" of the second case from answering for the third, which sets
        // no key.
        settings.Clear();
        if (test.lite != nullptr) {
            settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "Lite", test.lite);
        }
        EXPECT_EQ(gr4::IsLiteVersion(), test.isLite) << (test.lite != nullptr ? test.lite : "no key");
        EXPECT_FALSE(gr4::IsIpadVersion());
    }
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "CFBundleVersion", "2.4");
    settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "CFBundleSubVersion", "17");
    EXPECT_STREQ(gr4::VersionNumber(), "2.4");
    EXPECT_STREQ(gr4::SubVersionNumber(), "17");
    settings.Clear();
}

// Runs the front end against the recording module. A test calls Start itself, then Record if it
// wants to see the actions the engine raises.
class FrontEndTelemetry : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        // Created before the test body calls Start, so the events of the start-up are recorded as
        // well.
        mScope = std::make_unique<gr4test::TelemetryScope>();
    }
    void TearDown() override {
        // The capture lets go of the engine before the base fixture tears down, and the scope goes
        // last, so calls made during tear-down still reach the recorder. This also runs for tests
        // that never called Record, so Detach has to accept a capture that was not attached.
        mCapture.Detach();
        FrontEndFixture::TearDown();
        mScope.reset();
    }
    // Needs a live engine, so it comes after Start; actions raised by the start-up are therefore
    // not captured.
    void Record() { mCapture.Attach(*mEngine); }
    std::unique_ptr<gr4test::TelemetryScope> mScope;
    gr4test::ActionCapture mCapture;
};

TEST_F(FrontEndTelemetry, TheStartEventAndTheSharingSwitchAtStartUp) {
    Start();
    ASSERT_FALSE(Telemetry().events.empty());
    EXPECT_EQ(Telemetry().events[0], Logged(10002)) << "first start: no stored version";
    EXPECT_EQ(Telemetry().calls.back(), "disable 0") << "the start-up applies the sharing setting last";
    // The save must come before Stop, because the second start compares the bundle's version with
    // the stored one.
    mEngine->SaveGameData();
    Stop();
    Bundle("1.2");
    // Emptied between the two runs, so that the first entry below belongs to the second start.
    Telemetry() = gr4test::TelemetryRecord();
    Start();
    EXPECT_EQ(Telemetry().events.at(0), Logged(10003)) << "the stored version differs";
}

TEST_F(FrontEndTelemetry, MainMenuOptionsFromTheSliderPosition) {
    Start();
    struct TCase {
        float position;
        const char* option;
    };
    // Truncating towards zero would send -0.5 to position 0 and so to "Campaign", but the case
    // wants "Help&About", the same option as for 4.0.
    const TCase cases[] = {{0.0f, "Campaign"},  {1.9f, "Multiplayer"}, {7.2f, "Extras"},
                           {3.0f, "Settings"},  {-0.5f, "Help&About"}, {4.0f, "Help&About"}};
    for (const TCase& test : cases) {
        Telemetry().events.clear();
        SetReal("main_menu_option", test.position);
        mEngine->LogMainMenuProgression();
        ASSERT_EQ(Telemetry().events.size(), 1u);
        EXPECT_EQ(Telemetry().events[0], Logged(50014, 15, "Main Menu", 15, test.option)) << test.position;
    }
}

TEST_F(FrontEndTelemetry, MenuAndPauseProgressionNameBothStates) {
    Start();
    // One update and two state changes give the engine both a state left and a state entered,
    // which the progression events report in that order.
    mEngine->Update(0.0);
    mEngine->mStateManager->SetState(TName("MainMenu"));
    mEngine->mStateManager->SetState(TName("Credits"));
    // Drops whatever the start and the state changes logged, so the two entries below come from
    // the two calls that follow.
    Telemetry().events.clear();
    mEngine->LogSubMenuProgression();
    mEngine->LogPauseMenuProgression();
    ASSERT_EQ(Telemetry().events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const gr4test::TLoggedEvent& event = Telemetry().events[i];
        EXPECT_EQ(event.event, i == 0 ? 50014 : 50016);
        EXPECT_EQ(event.key1, 15);
        // Compared in lower case, so the test does not depend on the case in which a state name is
        // kept.
        EXPECT_EQ(gr4test::Lower(event.value1), "mainmenu") << "the state left";
        EXPECT_EQ(event.key2, 15);
        EXPECT_EQ(gr4test::Lower(event.value2), "credits") << "the state entered";
    }
}

TEST_F(FrontEndTelemetry, UsageSharingLogsItsEndBeforeTheModuleIsTold) {
    Start();
    Record();
    struct TCase {
        float disabled;
        std::vector<std::string> calls;
    };
    // The cases rule out simple tests of the setting: 0.7 is nonzero yet leaves sharing on, and
    // -2.5 is negative yet turns it off. Dropping the fraction, to 0 and -2, and then testing for
    // nonzero fits all four.
    const TCase cases[] = {
        {0.0f, {"disable 0"}},
        {1.0f, {"log 30024", "disable 1"}},
        {0.7f, {"disable 0"}},
        {-2.5f, {"log 30024", "disable 1"}},
    };
    for (const TCase& test : cases) {
        Telemetry().calls.clear();
        mCapture.Actions().clear();
        SetReal("usage_sharing_disabled", test.disabled);
        mEngine->UpdateUsageSharing();
        EXPECT_EQ(Telemetry().calls, test.calls) << test.disabled;
        // The setting is copied as it stands, so 0.7 is stored as 0.7 and not as the switch
        // derived from it.
        EXPECT_EQ(Real("usage_sharing_was_disabled"), test.disabled);
        EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"Sharing_Updated"}));
    }
    // The last case, -2.5, has left sharing off, and the layer asks the backend for this instead
    // of keeping a flag of its own.
    EXPECT_TRUE(gr4::IsUsageSharingDisabled());
}

TEST_F(FrontEndTelemetry, AchievementPagesAndStatistics) {
    Start();
    Record();
    mEngine->PrevAchievementsPage();
    EXPECT_EQ(Real("current_achievements_page"), -1.0f) << "no lower bound";
    // Two steps forward from -1 pass 0 and end at 1, so the page moves by one at a time in both
    // directions.
    mEngine->NextAchievementsPage();
    mEngine->NextAchievementsPage();
    EXPECT_EQ(Real("current_achievements_page"), 1.0f);
    mEngine->ClearAllStats();
    // The whole list is compared, so this also shows that turning pages raises no action.
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"ClearAllStats_done"}));
}

}  // namespace

namespace {

// The menus reach the operations through their GUI triggers.
TEST_F(FrontEndTelemetry, TheTriggersRunTheOperations) {
    Start();
    mEngine->Update(0.0);
    mEngine->mStateManager->SetState(TName("MainMenu"));
    // The inputs are put in place before the triggers are entered, because the operations behind
    // them read these settings when they run.
    Settings().SetString(TName("loginbirthday"), "1985-07-04");
    Settings().SetString(TName("logincountry"), "fr");
    SetReal("usage_sharing_disabled", 1.0f);
    SetReal("time_limit", 9.0f);
    // MainMenuProgression has to stay last, since the final check looks at the most recent event.
    // That event arrives although UpdateUsageSharing has just turned sharing off: the layer does
    // not filter, it leaves this to the module.
    for (const char* trigger : {"SetupOnlineMode", "SetBirthdaySettings", "SetCountrySettings", "NextAchievementsPage",
                                "UpdateUsageSharing", "SaveMPConfig", "MainMenuProgression"}) {
        mEngine->mStateManager->SetState(TName(trigger));
    }
    EXPECT_EQ(Text("multiplayer_session_type"), "online");
    // The year is counted from 1900, so 1985 is stored as 85.
    EXPECT_EQ(Real("loginbirthday_year"), 85.0f);
    EXPECT_EQ(Real("logincountry_code"), 2.0f) << "France, the third country";
    EXPECT_EQ(Real("current_achievements_page"), 1.0f);
    EXPECT_EQ(Real("usage_sharing_was_disabled"), 1.0f);
    EXPECT_EQ(Real("player_time_limit"), 9.0f);
    EXPECT_EQ(Telemetry().events.back(), Logged(50014, 15, "Main Menu", 15, "Campaign"));
}

}  // namespace


namespace {

// The same layer over the news module itself: its event buffer holds what
// the front end logged.
class RealModuleTelemetry : public gr4test::RealModuleFixture {
protected:
    // Event types are stored as text, hence the string argument. The first entry of that type is
    // returned, so a test should log the type once. The pointer leads into the module's own buffer
    // and must not be kept across calls that may change it.
    static const QXMTX_EventRecord* Buffered(const std::string& type) {
        for (const auto& entry : qxmtx::CheckMTXUserInfo().m_TrackingData) {
            if (entry.second.eventType == type) {
                return &entry.second;
            }
        }
        return nullptr;
    }
};

TEST_F(RealModuleTelemetry, TheModuleBuffersWholeCharacters) {
    Start();
    ASSERT_NE(Buffered("10002"), nullptr) << "the first start's event";
    // Ten two-byte characters make 20 bytes, one more than fits. A plain cut at 19 would leave
    // half of the tenth, so the value ends after 18.
    const std::string accented = "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89";
    gr4::LogQXServer(50012, gr4::eQXKeyName, accented.c_str(), gr4::eQXKeyNone, nullptr);
    const QXMTX_EventRecord* record = Buffered("50012");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->eventValue01, accented.substr(0, 18)) << "nine whole characters, not half of the tenth";
    EXPECT_EQ(record->eventKeyType01, "15");
    EXPECT_FALSE(record->timestamp.empty()) << "dated";

    SetReal("usage_sharing_disabled", 1.0f);
    mEngine->UpdateUsageSharing();
    EXPECT_TRUE(gr4::IsUsageSharingDisabled());
    // The event is still found after the switch, so turning sharing off does not discard what was
    // already buffered.
    ASSERT_NE(Buffered("30024"), nullptr) << "logged before the module stopped logging";
    // The layer still hands this event over and records it as the last one; it is the module that
    // drops it.
    gr4::LogQXServer(50017, gr4::eQXKeyName, "Left", gr4::eQXKeyNone, nullptr);
    EXPECT_EQ(Buffered("50017"), nullptr) << "nothing is logged once sharing is off";
}

}  // namespace

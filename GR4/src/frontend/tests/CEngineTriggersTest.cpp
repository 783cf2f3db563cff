// The menus' triggers and the remote console's commands on the content's
// state file: a trigger runs its operation and keeps the state; only the action the
// operation raises moves the machine on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FrontEndFixture.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"

namespace {

using vdl::GR4::CEngine;
using vdl::GR4::CFrontEndScreens;
using TName = CEngine::TName;

// The content's state file, in its main menu.
class FrontEndTriggers : public frontendtest::FrontEndFixture {
protected:
    // The base SetUp() must run first: it installs the clock and language source, the folders and
    // the content package that Start() works on. A failed ASSERT here or in the state check keeps
    // the test body from running.
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        mEngine->Update(0.0);  // the first frame loads the states and enters "Start"
        mEngine->mStateManager->SetState(TName("MainMenu"));
        ASSERT_EQ(State(), "mainmenu");
    }
    // Returns the current state's name in lower case, so that tests do not depend on its spelling:
    // "MainMenu" and "mainmenu" both give "mainmenu". The cast to unsigned char is needed because
    // std::tolower is undefined for negative char values.
    std::string State() {
        std::string name = mEngine->mStateManager->GetCurrentStateName().GetText();
        for (char& c : name) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    }
};

// Needs no engine, as the names come from a static function. The position of a name is part of the
// contract, so inserting or moving a trigger means changing this list too.
TEST(FrontEndTriggerNames, FortyOneInBindingOrder) {
    const char* const expected[] = {
        "SetFPSGameMode", "SetMultiplayerGameMode", "EnterMoreGames", "CheckCampaignStatus", "GetTickers",
        "LaunchTickerURL", "LaunchPrivacyURL", "LaunchTermsURL", "LaunchLicenseURL", "RefreshTicker",
        "UpdateUsageSharing", "SetupBluetoothMode", "SetupOnlineMode", "SetupLocalWifiMode",
        "SetupMultiplayerName", "SendLanguageNotification", "UnlockLevels", "MainMenuProgression",
        "SubMenuProgression", "LogPauseMenuProgression", "PrevAchievementsPage", "NextAchievementsPage",
        "SelectValidLevel", "SetFirstLevel", "SetNextLevel", "SetNextSubLevel", "CheckMultiplayerMode",
        "ClearAllStats", "LockLanguageTranslations", "SetBirthdaySettings", "GetBirthdaySettings",
        "SetCountrySettings", "GetCountrySettings", "BannerPressed", "IgnoreInvitation", "CheckOnlineAvailable",
        "RestoreMPConfig", "SaveMPConfig", "RemovePendingInvitation", "AcceptInvitation", "CheckAcceptedInvitation",
    };
    // Ties the list's length to kTriggerCount, so the loop below cannot read past the end of
    // expected.
    static_assert(sizeof expected / sizeof expected[0] == CFrontEndScreens::kTriggerCount, "41 triggers");
    for (uint32_t i = 0; i < CFrontEndScreens::kTriggerCount; ++i) {
        EXPECT_STREQ(CFrontEndScreens::GetTriggerName(i), expected[i]) << "trigger " << i + 1;
    }
    // The first index past the end gives null instead of a name, so a caller can walk the names
    // without knowing the count.
    EXPECT_EQ(CFrontEndScreens::GetTriggerName(CFrontEndScreens::kTriggerCount), nullptr);
}

// No Update() runs between SetState() and the checks: both the operation and the state change that
// its action causes must be complete when SetState() returns.
TEST_F(FrontEndTriggers, ATriggerRunsItsOperationAndKeepsTheState) {
    mEngine->mStateManager->SetState(TName("UnlockLevels"));
    EXPECT_EQ(Real("max_level_played"), 99.0f) << "the operation ran";
    EXPECT_EQ(State(), "mainmenu") << "entering a trigger leaves the current state";
    mEngine->mStateManager->SetState(TName("SetFirstLevel"));
    EXPECT_EQ(Real("current_level"), 0.0f);
    EXPECT_EQ(Real("checkpoint"), -1.0f);
    EXPECT_EQ(State(), "briefing") << "the operation's own action moved the machine on";
}

TEST_F(FrontEndTriggers, TheLanguageChosenInTheMenuIsAppliedAndSavedAtOnce) {
    // The setting is a real number while the language is an index: 1.5 has to end up as index 1.
    SetReal("language", 1.5f);
    mEngine->mStateManager->SetState(TName("SendLanguageNotification"));
    EXPECT_EQ(Text("user_language_selected"), "fr") << "the second language of the list";
    EXPECT_EQ(mEngine->mTranslate->GetCurrentLanguage(), 1u);
    EXPECT_EQ(std::string(vdl::GR4::CSettingsFile::GetSaveFailure()), "") << "saved";
    struct stat info;
    // stat() returns 0 only if the file can be found. The write folder is a member of the fixture
    // and so new for each test, which rules out a file left by another test.
    EXPECT_EQ(stat(SettingsPath().c_str(), &info), 0) << "settings.dat written at once";
}

TEST_F(FrontEndTriggers, ConsoleCommandsDriveTheStateMachine) {
    struct TCase {
        std::vector<const char*> mWords;
        const char* mState = "";
        float mMaxLevel = 0.0f;
    };
    // The rows run on one engine, so the state carries over. "SetFirstLevel_done" moves the
    // machine to the briefing, just as the SetFirstLevel trigger does, and the last row has to
    // bring it back to the main menu.
    const TCase cases[] = {
        {{"RaiseAction"}, "mainmenu", 0.0f},  // no action word: nothing
        {{"SetState"}, "mainmenu", 0.0f},
        {{"Unknown", "Loading"}, "mainmenu", 0.0f},  // another command: nothing
        {{"SetState", "UnlockLevels"}, "mainmenu", 99.0f},  // a trigger name runs the trigger
        {{"setstate", "unlocklevels", "Loading"}, "mainmenu", 0.0f},  // words past the second are not read
        {{"RaiseAction", "SetFirstLevel_done"}, "briefing", 0.0f},
        {{"SetState", "MainMenu"}, "mainmenu", 0.0f},
    };
    for (const TCase& row : cases) {
        std::vector<TName> words;
        for (const char* word : row.mWords) {
            words.emplace_back(word);
        }
        mEngine->Screens().OnCommand(words);
        // The label for failure messages. The size check keeps one-word rows from reading a
        // missing second word; the words are joined without a space, as in "SetStateMainMenu".
        const std::string command = row.mWords[0] + std::string(row.mWords.size() > 1 ? row.mWords[1] : "");
        EXPECT_EQ(State(), row.mState) << command;
        EXPECT_EQ(Real("max_level_played"), row.mMaxLevel) << command;
    }
}

}  // namespace

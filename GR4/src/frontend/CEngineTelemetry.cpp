// The front end's progression logging, statistics reset, achievements pages
// and usage-sharing switch.
#include "account/AccountSettings.h"
#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "progress/CStatsProvider.h"
#include "telemetry/Telemetry.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"

namespace vdl {
namespace GR4 {

namespace {

// Shared by the main menu and the submenus; the two texts sent with the event tell them apart.
constexpr int32_t kEventMenuProgression = 50014;
constexpr int32_t kEventPauseProgression = 50016;
constexpr int32_t kEventSharingOff = 30024;

// The order is the order of the slider's positions, since the index computed from the position
// picks the text directly.
const char* const kMainMenuOptions[] = {"Campaign", "Multiplayer", "Extras", "Settings", "Help&About"};
constexpr uint32_t kMainMenuOptionCount = sizeof kMainMenuOptions / sizeof kMainMenuOptions[0];

}  // namespace

// Turns the slider position into an index among the five options. Without settings the position
// counts as 0. The index is used unchecked, so PositionToIndex has to stay below the count it is
// given.
void CEngine::LogMainMenuProgression() {
    const float position = mSettings != nullptr ? mSettings->GetTReal(TName("main_menu_option")) : 0.0f;
    const uint32_t option = gui::CSliderChooser::PositionToIndex(position, kMainMenuOptionCount);
    LogQXServer(kEventMenuProgression, eQXKeyName, "Main Menu", eQXKeyName, kMainMenuOptions[option]);
}

// Logs a change of state as a pair, the state left and then the state entered, so it has to run
// after the state machine has switched.
void CEngine::LogStateProgression(int32_t event) {
    if (mStateManager == nullptr) {
        return;
    }
    // Both translated names stay in locals so that their texts live through the log call.
    const auto left = TranslateProgressionString(mStateManager->GetPreviousStateName().GetText());
    const auto entered = TranslateProgressionString(mStateManager->GetCurrentStateName().GetText());
    LogQXServer(event, eQXKeyName, left.GetText(), eQXKeyName, entered.GetText());
}

void CEngine::LogSubMenuProgression() { LogStateProgression(kEventMenuProgression); }

void CEngine::LogPauseMenuProgression() { LogStateProgression(kEventPauseProgression); }

void CEngine::ClearAllStats() {
    CSingleton<CStatsProvider>::Get().ResetStats();
    mScreens.RaiseAction(TName("ClearAllStats_done"));
}

// Changes the page setting only. No action is raised, so the display has to pick up the page from
// the setting.
void CEngine::PrevAchievementsPage() {
    if (mSettings != nullptr) {
        const TName key("current_achievements_page");
        mSettings->SetTReal(key, mSettings->GetTReal(key) - 1.0f);
    }
}

void CEngine::NextAchievementsPage() {
    if (mSettings != nullptr) {
        const TName key("current_achievements_page");
        mSettings->SetTReal(key, mSettings->GetTReal(key) + 1.0f);
    }
}

// Missing settings count as sharing enabled.
void CEngine::UpdateUsageSharing() {
    const float value = mSettings != nullptr ? mSettings->GetTReal(TName("usage_sharing_disabled")) : 0.0f;
    const bool disabled = SettingToInt(value) != 0;
    if (disabled) {
        // Logged before the switch below takes effect, since with sharing off the event might no
        // longer go out.
        LogQXServer(kEventSharingOff, eQXKeyNone, nullptr, eQXKeyNone, nullptr);
    }
    GR4::UpdateUsageSharing(disabled);
    if (mSettings != nullptr) {
        // Records the value just applied, so that it can be compared with the current choice
        // later.
        mSettings->SetTReal(TName("usage_sharing_was_disabled"), value);
    }
    mScreens.RaiseAction(TName("Sharing_Updated"));
}

}  // namespace GR4
}  // namespace vdl

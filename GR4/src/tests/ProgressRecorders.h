// Test helpers for the progression singletons: the statistics bound to a
// settings store of the test's own, and the achievements unlocked while a
// recorder lives (every flag cleared first, the listener removed after).
#pragma once

#include <vector>

#include "core/CSingleton.h"
#include "progress/CAchievementsProvider.h"
#include "progress/CStatsProvider.h"
#include "scene/CWeaponLibrary.h"
#include "gui/CSettings.h"

namespace progresstest {

class StatsBinding {
public:
    using TStr = vdl::gui::CSettings::TStr;

    // The statistics read `weapons` (none when null) while the binding lives.
    explicit StatsBinding(vdl::GR4::CStatsProvider::TLevelIndex levelIndex = {},
                          const vdl::GR4::CWeaponLibrary* weapons = nullptr)
        : mSettings(TStr("option")) {
        vdl::GR4::InstallEntityProgress();
        vdl::GR4::InstallStatsTables(weapons);
        Stats().Init(&mSettings, std::move(levelIndex));
    }
    // Binds again, after a front end's start has bound its own settings.
    void Bind() { Stats().Init(&mSettings); }
    ~StatsBinding() {
        Stats().Init(nullptr);
        vdl::GR4::InstallStatsTables(nullptr);
    }
    StatsBinding(const StatsBinding&) = delete;
    StatsBinding& operator=(const StatsBinding&) = delete;

    static vdl::GR4::CStatsProvider& Stats() { return vdl::GR4::CSingleton<vdl::GR4::CStatsProvider>::Get(); }
    float Real(const char* key) const { return mSettings.GetTReal(TStr(key)); }
    bool Has(const char* key) const { return mSettings.Has(TStr(key)); }
    void Set(const char* key, float value) { mSettings.SetTReal(TStr(key), value); }
    vdl::gui::CSettings& Settings() { return mSettings; }

private:
    vdl::gui::CSettings mSettings;
};

class AchievementRecorder {
public:
    AchievementRecorder() {
        vdl::GR4::InstallEntityProgress();
        Provider().ResetAchievements();
        Provider().AddAchievementUnlockedDelegate(Listener());
    }
    ~AchievementRecorder() { Provider().RemoveAchievementUnlockedDelegate(Listener()); }
    AchievementRecorder(const AchievementRecorder&) = delete;
    AchievementRecorder& operator=(const AchievementRecorder&) = delete;

    static vdl::GR4::CAchievementsProvider& Provider() {
        return vdl::GR4::CSingleton<vdl::GR4::CAchievementsProvider>::Get();
    }
    void OnUnlocked(vdl::GR4::EAchievement achievement) { mUnlocked.push_back(int(achievement)); }

    // Unlocks in the order the listeners heard them.
    std::vector<int> mUnlocked;

private:
    vdl::GR4::CAchievementsProvider::TListener Listener() {
        return vdl::GR4::CAchievementsProvider::TListener(this, &AchievementRecorder::OnUnlocked);
    }
};

}  // namespace progresstest

// The front end started without a display (the engine runs without a
// picture) on fresh temporary folders with the built content package mounted, the engine clock under the test's
// hand, and the bundle keys and device language chosen by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "TestPaths.h"
#include "gui/CSettings.h"
#include "krt/io/CFileSystem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/time/Clock.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"
#include "vdltest/ContentPackage.h"
#include "vdltest/TempDir.h"

namespace frontendtest {

// Engine milliseconds, set by the test.
inline uint64_t& ClockNanoseconds() {
    static uint64_t sNow = 0;
    return sNow;
}
inline uint64_t ReadClock() { return ClockNanoseconds(); }

inline const char*& DeviceLanguage() {
    static const char* sLanguage = "en";
    return sLanguage;
}
inline const char* ReadDeviceLanguage() { return DeviceLanguage(); }

class FrontEndFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
    }
    void SetUp() override {
        ClockNanoseconds() = 0;
        vdl::krt::time::SetClockSource(&ReadClock);
        vdl::GR4::CEngine::SetLanguageSource(&ReadDeviceLanguage);
        DeviceLanguage() = "en";
        ASSERT_TRUE(vdl::sal::host::SetAppFolders(mRead.Path().c_str(), mWrite.Path().c_str()));
        // The data files (languages, level list, states) come from the built
        // package; the settings go to the write folder.
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        ASSERT_NE(mPackage, nullptr) << "the content package of the build";
        Bundle("1.1");
    }
    void TearDown() override {
        Stop();
        vdl::GR4::CEngine::SetLanguageSource(nullptr);
        vdl::krt::time::SetClockSource(nullptr);
        vdltest::UnmountContentPackage(mPackage);
        vdl::sal::CHostSettings::Get().Clear();
    }
    static void Bundle(const char* version) {
        vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
        settings.Clear();
        settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "CFBundleVersion", version);
        settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "CFBundleSubVersion", "7");
    }
    static void AdvanceTo(uint32_t milliseconds) { ClockNanoseconds() = uint64_t(milliseconds) * 1000000u; }

    // A front end started as the application starts it; without its menu
    // backdrop unless mMenuBackdrop is set, so that pictures show only what
    // a test draws, over the black of a fresh target.
    vdl::GR4::CEngine& Start() {
        mEngine = std::make_unique<vdl::GR4::CEngine>();
        mEngine->Init(mScreen);
        if (!mMenuBackdrop) mEngine->GetMenuBackdrop().End();
        return *mEngine;
    }
    // Ends the front end and its singletons as the application does.
    void Stop() {
        if (mEngine == nullptr) {
            return;
        }
        mEngine->EndWithSingletons();
        mEngine.reset();
    }
    vdl::gui::CSettings& Settings() { return *mEngine->mSettings; }
    float Real(const char* key) { return Settings().GetTReal(vdl::gui::CSettings::TStr(key)); }
    std::string Text(const char* key) { return Settings().GetString(vdl::gui::CSettings::TStr(key)); }
    void SetReal(const char* key, float value) { Settings().SetTReal(vdl::gui::CSettings::TStr(key), value); }
    std::string SettingsPath() const { return mWrite.File("settings.dat"); }

    vdltest::TempDir mRead;
    vdltest::TempDir mWrite;
    vdl::krt::io::IFileSystem* mPackage = nullptr;
    std::unique_ptr<vdl::GR4::CEngine> mEngine;
    // The screen the front end starts on: the phone's, unless a test sets
    // the tablet's before SetUp.
    vdl::GVec2<int> mScreen = vdl::GVec2<int>(480, 320);
    bool mMenuBackdrop = false;
};

}  // namespace frontendtest

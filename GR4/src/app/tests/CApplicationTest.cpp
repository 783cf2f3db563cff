// The application object through the platform shell on the compiled content,
// with OpenGL ES stubbed by the null table: the start and its singletons, the
// end in reverse, a start that fails before the front end, and the developer
// keys. The platform's start and end run for real and stop the process's
// shared-string manager at the end; ctest runs each test in a process of its own.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "GR4/Game.h"
#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "debug/CGR4Logger.h"
#include "TestPaths.h"
#include "TestProbes.h"
#include "core/CGameEngine.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "krt/input/EKeyCode.h"
#include "krt/input/PlatformInput.h"
#include "krt/mem/Mem.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/Clock.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using vdltest::Exists;

// The engine clock, moved on one 1/60 s frame at a time by the tests.
uint64_t gNowNs = 0;
uint64_t FrameClock() { return gNowNs; }

std::vector<std::string> SingletonNames() {
    const GR4::CSingletonRepository& repository = GR4::CSingletonRepository::GetInstance();
    std::vector<std::string> names;
    for (int32_t i = 0; i < GR4::CSingletonRepositoryProbe(repository).GetCount(); ++i) {
        names.push_back(repository.GetName(i));
    }
    return names;
}

class Application : public testing::Test {
protected:
    void SetUp() override {
        GR4::CSingletonRepository::GetInstance().DestroyAll();
        sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
        sal::host::SetLogRedirection(false);
        sal::CHostSettings::Get().Clear();
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        sal::gAEGLLayer = &mLayer;
        gNowNs = 0;
        krt::time::SetClockSource(&FrameClock);
    }
    void TearDown() override {
        // A frame without keys leaves no key released for later tests.
        if (mShell.HasApplication()) Frame();
        // Also after a start that failed and ended its application: the
        // platform's end still has to run for the tests after this one.
        mShell.Terminate();
        sal::gAEGLLayer = nullptr;
        sal::host::SetLogRedirection(true);
        krt::time::SetClockSource(nullptr);
        // The platform's end stops the shared-string manager, which the test
        // process keeps running for the tests after this one.
        if (!krt::CHStrMgr::Holder().IsRunning()) {
            krt::CHStrMgr::Holder().Init();
        }
    }
    bool Start(const std::string& content) {
        sal::host::SetAppFolders(content.c_str(), mWrite.Path().c_str());
        mShell.Launch();
        return mShell.Activate();
    }
    CApplication& App() { return *static_cast<CApplication*>(mShell.View()->mApp); }
    void Frame() {
        gNowNs += 16666667u;
        mShell.DrawFrame();
    }
    // Presses and releases a key, then runs the frame that sees the release.
    void Tap(int32_t key) {
        krt::input::SendKeyEvent(krt::input::KEYBOARD_EVENT_PRESSED, key);
        Frame();
        krt::input::SendKeyEvent(krt::input::KEYBOARD_EVENT_RELEASED, key);
        Frame();
    }

    vdltest::TempDir mWrite;
    vdltest::gl::CTableLayer mLayer{nullptr, &vdltest::gl::NullTable()};
    sal::app::CAppShell mShell{&krt::app::IApplication::Create, &krt::app::IApplication::GetParams};
};

TEST_F(Application, StartsTheSingletonsInOrderAndEndsThemAll) {
    ASSERT_TRUE(Start(std::string(VDL_CONTENT_DIR) + "/"));
    EXPECT_EQ(App().GetPackage() != nullptr, true) << "core.pak of the content folder is mounted";
    EXPECT_EQ(SingletonNames(),
              (std::vector<std::string>{"CSoundManager", "CMaterialLibrary", "CFXLibrary",
                                        "CAILibrary", "CDifficultySettings", "CAchievementsProvider",
                                        "CPlayerProfileProvider", "CGameManager", "TGameParams",
                                        "CLevelLibrary", "CCharacterLibrary", "CStatsProvider"}));
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    mShell.Terminate();
    EXPECT_TRUE(SingletonNames().empty()) << "every singleton is destroyed at the end";
    EXPECT_TRUE(Exists(mWrite.File("settings.dat"))) << "the end saves the settings";
}

// What the GUI still held as the singletons began to go: made after the
// start, it is the first singleton destroyed.
uint32_t gScreensLeftAtSingletonsEnd = 0;
struct TScreensAtSingletonsEnd {
    static constexpr const char* kSingletonName = "TScreensAtSingletonsEnd";
    ~TScreensAtSingletonsEnd() {
        const GR4::CGameEngine* engine = GR4::CGameEngine::Existing();
        const gui::CGuiSystem* screens = engine != nullptr ? engine->mGuiSystem : nullptr;
        gScreensLeftAtSingletonsEnd = screens != nullptr ? screens->GetLayoutCount() + screens->GetLeavingCount() +
                                                               screens->GetVirtualGuiCount()
                                                         : 0u;
    }
};

// The screens' queries name the singleton providers (the achievements, the
// player profile): the end tears the screens down before any singleton goes.
TEST_F(Application, TheEndTearsTheScreensDownBeforeTheSingletonProviders) {
    ASSERT_TRUE(Start(std::string(VDL_CONTENT_DIR) + "/"));
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    ASSERT_GT(App().GetEngine().mGuiSystem->GetLayoutCount(), 0u) << "a screen shows";
    gScreensLeftAtSingletonsEnd = 99;
    GR4::CSingleton<TScreensAtSingletonsEnd>::Create();
    mShell.Terminate();
    EXPECT_EQ(gScreensLeftAtSingletonsEnd, 0u) << "no screen, active, leaving or virtual, outlives the end's start";
}

TEST_F(Application, AStartThatFailsBeforeTheFrontEndTouchesNoSettings) {
    EXPECT_FALSE(Start(mWrite.File("no-such-folder/")));
    EXPECT_FALSE(mShell.HasApplication()) << "the application ended itself";
    EXPECT_TRUE(SingletonNames().empty()) << "no singleton was made for a front end that never started";
    EXPECT_FALSE(Exists(mWrite.File("settings.dat"))) << "nothing is saved";
}

TEST_F(Application, DeveloperKeysToggleRenderHintsAndOpenTheLevels) {
    ASSERT_TRUE(Start(std::string(VDL_CONTENT_DIR) + "/"));
    using TStatName = krt::TStatName;
    const uint32_t contribution =
        krt::Stats_FindOrCreate<bool>(TStatName("RenderService_Hints"), TStatName("EnableContribution"));
    const uint32_t factor =
        krt::Stats_FindOrCreate<float>(TStatName("RenderService_Hints"), TStatName("ContributionFactor"));
    Frame();
    EXPECT_FALSE(krt::stat_get<bool>(contribution)) << "the start turns contribution culling off";
    Tap(6);
    EXPECT_TRUE(krt::stat_get<bool>(contribution));
    EXPECT_FLOAT_EQ(krt::stat_get<float>(factor), 0.02f);
    Tap(6);
    EXPECT_FALSE(krt::stat_get<bool>(contribution)) << "a second release toggles back";
    EXPECT_FLOAT_EQ(krt::stat_get<float>(factor), 0.02f);

    gui::CSettings& settings = *App().GetEngine().mSettings;
    const gui::CSettings::TStr maxLevel("max_level_played");
    settings.SetTReal(maxLevel, 4.0f);
    Tap(36);
    EXPECT_EQ(settings.GetTReal(maxLevel), 0.0f) << "any value but 0 becomes 0";
    Tap(36);
    EXPECT_EQ(settings.GetTReal(maxLevel), 99.0f) << "0 opens every level";
}

// Counts the key events the game mode is handed.
class CKeyCountingMode : public GR4::CGameMode {
public:
    explicit CKeyCountingMode(int& keys) : mKeys(keys) {}
    const char* GetName() override { return "KeyCounting"; }
    bool Init() override { return true; }
    void End() override {}
    void ProcessInput(krt::input::TInputEvent& event) override {
        if (event.mHeader.mType == krt::input::INPUT_EVENT_KEYBOARD) {
            ++mKeys;
        }
    }
    void UpdateLogic(double, unsigned) override {}
    void Render(int, float) override {}
    void GameOver() override {}
    bool RunOrder(const std::vector<std::string>&, std::string&) override { return false; }

private:
    int& mKeys;
};

TEST_F(Application, EveryInputEventReachesTheCurrentGameMode) {
    ASSERT_TRUE(Start(std::string(VDL_CONTENT_DIR) + "/"));
    Tap(krt::input::KEY_LEFT);  // no mode yet: the GUI alone sees it
    int keys = 0;
    GR4::CGameManager& manager = GR4::CSingleton<GR4::CGameManager>::Get();
    CKeyCountingMode* mode = new (krt::mem::Alloc(sizeof(CKeyCountingMode))) CKeyCountingMode(keys);
    ASSERT_TRUE(manager.RegisterGameMode(mode));
    ASSERT_TRUE(manager.SetGameMode(mode));
    Tap(krt::input::KEY_LEFT);
    EXPECT_EQ(keys, 2) << "the press and the release";
}

TEST_F(Application, RegistersTheGameLoggerWhileRunning) {
    ASSERT_TRUE(Start(std::string(VDL_CONTENT_DIR) + "/"));
    ASSERT_EQ(GR4::CApplicationProbe(App()).GetLoggers().size(), 1u) << "AddLoggers lists the game logger";
    EXPECT_NE(dynamic_cast<GR4::CGR4Logger*>(GR4::CApplicationProbe(App()).GetLoggers()[0]), nullptr);
    // Terminate frees it (the leak checker of the sanitizer run sees a loss).
}

}  // namespace

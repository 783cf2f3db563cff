// The driver's application: the game's application object (vdl::CApplication,
// which starts the kernel, mounts the content package and runs the front end)
// with what the driver checks and shows around it. After the game started it
// requires the package "core.pak" of the data folder and reads its
// "data/game_info.bin" and every file below the base folder whole (a missing
// or damaged package, or a file whose stored content does not inflate to its
// size with its final checksum, fails the start; a damaged file read later is
// logged), pulls 1/60 s of the game's sound mix each frame when the audio
// output has no thread of its own, lays a test scene under the GUI in place of
// the game's backdrop when asked (SetTestScene; only a driver that installed
// one, see ITestScene) and logs each state the UI enters with its frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DesktopControls.h"
#include "TestScene.h"
#include "TextSprites.h"
#include "GR4/Game.h"
#include "gui/CStateManager.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {
class CGuiSystem;
}
namespace driver {

class CGameDriverApplication : public CApplication {
public:
    // The screen the game lays the GUI out for, in whose units the input
    // script's and the window's touches are given: 1024 x 768 with the
    // "iPad" bundle key, else 480 x 320. Read from the host settings.
    static void GetScreenSize(int& width, int& height);

    bool Init() override;
    bool Update() override;
    // Ends the scene, then the game, and destroys the object.
    void End() override;

    // Why the last Init failed ("" when it did not).
    static const char* GetStartFailure();
    // Where the last End could not save "settings.dat" ("" when it did, or
    // when nothing was saved).
    static const char* GetSaveFailure();
    // What that failure loses (CApplication::GetSaveLoss).
    static const char* GetSaveLoss();
    // The GUI system the frames drive (null outside Init to End); for the
    // host's tests, which listen to its actions.
    gui::CGuiSystem* GetGuiSystem();
    // The front end of the application between its Init and its End (null
    // outside), for the monkey's look at the screens it may touch.
    static GR4::vdlEngine* GetRunningEngine();
    // The input script's orders ("entity NAME ...", without "entity") for
    // the current game mode's level; false with the reason when no game
    // mode runs or it refuses them.
    static bool RunOrder(const std::vector<std::string>& words, std::string& error);
    // Texts to render after the first frame (--text-sprites); why that
    // failed ("" when it did not, or nothing was asked).
    static void SetTextSprites(std::vector<TTextSpriteRequest> requests);
    static const char* GetTextSpriteFailure();
    // The file each drawn frame's layout goes to (--layout-log; empty:
    // none): a block "frame N state S" and a line "SOURCE NAME KIND LEFT TOP
    // RIGHT BOTTOM" per box (CApplication::CollectFrameLayout; KIND "-" when it
    // has none, the box in whole pixels round it), written only when the
    // boxes differ from the last block's. Why writing it failed ("" when it
    // did not, or nothing was asked).
    static void SetLayoutLog(const std::string& path);
    static const char* GetLayoutLogFailure();
    // The UI's current state as the last frame left it ("" outside a run or
    // before the first frame); for the input script's waits.
    static std::string GetCurrentStateName();
    // The game's name, the title of its content ("data/game_info.bin"), as
    // the last start read it ("" before).
    static std::string GetContentTitle();
    // Where the touch controls of the level being played stand, as its
    // player's input reads them from the HUD's layout; false when no level
    // takes the player's touches (a menu, a pop-up, the pause, loading).
    static bool GetTouchControls(host::TTouchControls& controls);
    // The installed test scene instead of the game's menu backdrop, for the
    // picture tests that model it; read by the next Init. False when `testScene`
    // is asked and no test scene is installed.
    static bool SetTestScene(bool testScene);
    // Installs the maker of the test scene; one per process, before Init.
    using TTestSceneMaker = std::unique_ptr<ITestScene> (*)();
    static void InstallTestScene(TTestSceneMaker maker);
    // With a seed, the run's seed of the next start (each level's logic
    // generator starts from it at the level's start), and the C library's
    // generator, which the particle visuals draw from, is sown again with it
    // as each level chosen from the Levels screen, continued from the main
    // menu or restarted from its checkpoint loads.
    static void SetLevelSeed(bool given, unsigned seed);
    // With a seed, the news module's calendar is the engine clock from a
    // fixed date (2026-01-01 00:00:00 UTC) and its random words (the
    // installation's identifier, the session ids) come from a generator
    // sown with the seed, so that its saved files are the same in every run;
    // without one they are the system's calendar and entropy.
    static void SetNewsSeed(bool given, unsigned seed);

private:
    // False with the reason in the start failure when core.pak is missing or damaged.
    bool CheckContent();

    unsigned mFrames = 0;
    bool mStarted = false;
    // The test scene of this start (null without one).
    std::unique_ptr<ITestScene> mScene;
    // The state last reported in the log.
    krt::HashString<krt::CHStrMgrNS> mLastState;
    // The states entered since the last frame's end, in order, and the
    // state manager observed.
    std::vector<krt::HashString<krt::CHStrMgrNS>> mEnteredStates;
    gui::CStateManager* mObservedStates = nullptr;
    // Writes this frame's layout block when it changed (SetLayoutLog).
    void WriteLayout();
    std::string mLastLayout;
};

krt::app::IApplication* CreateGameDriverApplication(int argc, char** argv);

}  // namespace driver
}  // namespace vdl

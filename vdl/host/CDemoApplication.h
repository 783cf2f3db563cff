// The driver's own engine application, used until the game's application
// object exists: it starts the kernel, input and the display (as the game's
// engine object would), mounts the content package "core.pak" (core.pakh and
// core.pakd000) of the read folder with the base folder "iphone" and reads its
// "data/game_info.bin" (a missing or damaged package fails the start), and
// each frame clears the picture to kClearColour, draws a moving square, then
// the demo level "scene/demo/level.bin" through a "Default" scene-draw object
// in a GUI layer of the scene library with the level's camera "cam" (frame 1
// before any animation time passes), and presents. It opens the sound device at start and plays the package's music
// on a channel; with an output that has no thread of its own, each frame
// pulls 1/60 s of the mix. The GUI system runs each frame (update, render,
// resize to the reference size) with "gui/ui/title.bin" shown and every input
// event handed to it; its layers draw once the render services provide them.
#pragma once

#include <cstdint>

#include "krt/app/CApplicationBase.h"
#include "krt/strings/HashString.h"
#include "snd/snd.h"

namespace vdl {
namespace krt {
namespace io {
class IFileSystem;
}
}  // namespace krt
namespace sal {
class IDisplay;
}
namespace res {
class CResManager;
}
namespace gui {
class CGameDataManager;
class CGuiSystem;
class CStateManager;
class CSettings;
class CFormat;
class CTranslate;
}
namespace gal {
class CRenderAPI;
}
namespace host {

struct TDemoScene;

class CDemoApplication : public krt::CApplicationBase {
public:
    // The clear colour, RGBA8.
    static constexpr uint8_t kClearColour[4] = {51, 102, 204, 255};
    static constexpr int kSquareSize = 32;

    bool Init() override;
    bool Update() override;
    // Ends the display and the kernel and destroys the object.
    void End() override;
    const char* GetApplicationName() const override { return "VdlGame"; }
    const char* GetDataPath() const override;

    // Why the last Init failed ("" when it did not).
    static const char* GetStartFailure();

private:
    void Render();
    // False with the reason in the start failure when core.pak is missing or damaged.
    bool MountContent();
    void StartSound();
    void EndSound();
    void StartGui();
    // Gives the GUI system the scene library's GUI (its layers go above the
    // level's) and shows the title screen.
    void ShowTitle();
    // Ends the GUI system while the scene library and render API it draws
    // with still exist.
    void EndTitle();
    void EndGui();
    // Loads the demo level; without it the picture shows no level.
    void StartScene();
    void EndScene();
    void PassInput();

    unsigned mFrames = 0;
    sal::IDisplay* mDisplay = nullptr;
    krt::io::IFileSystem* mPackage = nullptr;
    sndAPI mSoundApi;
    sndDevice mSoundDevice;
    sndMediaLibrary mSounds;
    sndChannel mMusicChannel;
    sndInstance mMusic;
    res::CResManager* mResources = nullptr;
    gui::CGameDataManager* mGameData = nullptr;
    gui::CGuiSystem* mGui = nullptr;
    // Made on the first frame from "gui/game.states.bin", which it enters at "Start".
    gui::CStateManager* mStates = nullptr;
    // The state last reported in the log.
    krt::HashString<krt::CHStrMgrNS> mLastState;
    gui::CSettings* mSettings = nullptr;  // provider "option"
    gui::CFormat* mFormat = nullptr;      // provider "format"
    gui::CTranslate* mTranslations = nullptr;  // provider "translate": English, then French
    gal::CRenderAPI* mRenderApi = nullptr;
    TDemoScene* mScene = nullptr;
};

krt::app::IApplication* CreateDemoApplication(int argc, char** argv);
void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler);

}  // namespace host
}  // namespace vdl

// The driver's own engine application, used until the game's application
// object exists: it starts the kernel and input, mounts the content package
// "core.pak" (core.pakh and core.pakd000) of the data folder (the write
// folder when file sharing is on and a package lies there, else the read
// folder) with the base folder "iphone", reads its "data/game_info.bin" and
// reads every file below the base folder whole (a missing or damaged package,
// or a file whose stored content does not inflate to its size with its final
// checksum, fails the start; a damaged file read later is logged), then starts the demo engine, an engine object
// (GR4::vdlEngine) on a 480 x 320 screen with the game widgets registered,
// "settings.dat" of the write folder loaded, and "gui/game.states.bin"
// entered at "Start". Each frame hands every input event to the GUI system
// and runs the engine's frame, whose layers show, bottom up: the clear colour
// kClearColour with a moving square, the demo level "scene/demo/level.bin"
// through the engine's "Default" scene drawer with the level's camera "cam"
// and the level's HUD over it
// (frame 1 before any animation time passes), the debug text and the GUI.
// It opens the sound device at start and plays the package's music on a
// channel; with an output that has no thread of its own, each frame pulls
// 1/60 s of the mix. At the end "settings.dat" is saved to the write folder.
#pragma once

#include <cstdint>

#include "krt/app/CApplicationBase.h"
#include "snd/snd.h"

namespace vdl {
namespace krt {
namespace io {
class IFileSystem;
}
}  // namespace krt
namespace gui {
class CGuiSystem;
}
namespace host {

class CDemoEngine;

class CDemoApplication : public krt::CApplicationBase {
public:
    // The clear colour, RGBA8.
    static constexpr uint8_t kClearColour[4] = {51, 102, 204, 255};
    static constexpr int kSquareSize = 32;
    // The screen the engine lays the GUI out for.
    static constexpr int kScreenWidth = 480;
    static constexpr int kScreenHeight = 320;

    bool Init() override;
    bool Update() override;
    // Ends the display and the kernel and destroys the object.
    void End() override;
    const char* GetApplicationName() const override { return "VdlGame"; }
    const char* GetDataPath() const override;

    // Why the last Init failed ("" when it did not).
    static const char* GetStartFailure();
    // Where the last End could not save "settings.dat" ("" when it did, or
    // when nothing was saved).
    static const char* GetSaveFailure();
    // The GUI system the frames drive (null outside Init to End); for the
    // host's tests, which listen to its actions.
    gui::CGuiSystem* GetGuiSystem() const;

    // The running engine (null before Init and after End).
    CDemoEngine* GetEngine() const { return mEngine; }

private:
    // False with the reason in the start failure when core.pak is missing or damaged.
    bool MountContent();
    void StartSound();
    void EndSound();
    void PassInput();

    unsigned mFrames = 0;
    krt::io::IFileSystem* mPackage = nullptr;
    sndAPI mSoundApi;
    sndDevice mSoundDevice;
    sndMediaLibrary mSounds;
    sndChannel mMusicChannel;
    sndInstance mMusic;
    CDemoEngine* mEngine = nullptr;
};

krt::app::IApplication* CreateDemoApplication(int argc, char** argv);
void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler);

}  // namespace host
}  // namespace vdl

// The game's application object: what the platform layer creates
// (IApplication::Create), starts, drives once per frame and ends. It owns the
// front end, mounts the content package ("core.pak", "lite.pak" in the lite
// edition, base folder "iphone"), picks the screen size of the edition, hands
// every input event to the game manager before the GUI, owns the game's
// loggers and offers the developer keys that switch render hints.
#pragma once

#include <vector>

#include "GR4/frontend/CEngine.h"
#include "krt/app/CApplicationBase.h"

namespace vdl {
namespace krt {
namespace dbg {
class CLogger;
}
namespace io {
class IFileSystem;
}
namespace input {
union TInputEvent;
}
}  // namespace krt

class CApplication : public krt::CApplicationBase {
public:
    CApplication() = default;
    ~CApplication() override;

    // False only when the engine kernel did not start; the application has
    // then ended and destroyed itself.
    bool Init() override;
    bool Update() override;
    // Saves, shuts down in order and destroys the object; with a failed Init
    // behind it, only what was started is ended.
    void End() override;
    const char* GetApplicationName() const override { return "GR4"; }
    const char* GetDataPath() const override;
    void AddLoggers() override;
    void RemoveLoggers() override;

    // The game manager first, then the GUI system.
    void InputCallback(krt::input::TInputEvent& event);
    // Developer keys 1 to 8: render hints.
    void UpdateVandrelHints();

    GR4::CEngine& GetEngine() { return mEngine; }
    // The mounted content package (null when none was found); owned.
    krt::io::IFileSystem* GetPackage() const { return mPackage; }
    // The package's file name in the data folder, without the header's "h"
    // ("core.pak", or "lite.pak" in the lite edition); set by Init.
    const char* GetPackageName() const { return mLite ? "lite.pak" : "core.pak"; }
    // The loggers AddLoggers made and registered; owned, freed by RemoveLoggers.
    const std::vector<krt::dbg::CLogger*>& GetLoggers() const { return mLoggers; }
    // The screen the front end lays out for.
    GVec2<int> GetScreenSize() const;

private:
    GR4::CEngine mEngine;
    krt::io::IFileSystem* mPackage = nullptr;
    std::vector<krt::dbg::CLogger*> mLoggers;
    // Whether the front end started; End touches its GUI and settings only then.
    bool mFrontEndStarted = false;
    bool mKernelStarted = false;
    bool mLite = false;
};

}  // namespace vdl

// The application interface the game implements. The engine holds the object
// as an IApplication*; in practice it derives from CApplicationBase.
#pragma once

namespace vdl {
namespace krt {
namespace app {

class IApplication {
public:
    virtual ~IApplication() = default;
    virtual bool Init() = 0;
    virtual bool Update() = 0;
    // Ends the application; the game's End also destroys the object, so the
    // caller must not touch it afterwards.
    virtual void End() = 0;
    virtual const char* GetApplicationName() const = 0;
    virtual void Resize(int width, int height) {}

    // Defined by the game: creates its application object (arguments ignored).
    static IApplication* Create(int argc, char** argv);
    // Defined by the game: start-up flags asked before anything of the engine exists.
    static void GetParams(bool& defaultLogger, bool& defaultProfiler);
};

using ApplicationFactory = IApplication* (*)(int argc, char** argv);
using ApplicationParamsQuery = void (*)(bool& defaultLogger, bool& defaultProfiler);

}  // namespace app
}  // namespace krt
}  // namespace vdl

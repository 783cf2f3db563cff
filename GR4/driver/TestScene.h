// The driver's hook for a test scene (CGameDriverApplication::InstallTestScene).
#pragma once

namespace vdl {
namespace GR4 {
class vdlEngine;
}
namespace driver {

// A scene the picture tests lay under the GUI in place of the game's backdrop.
// The product's vdl-game installs none; the test driver vdl-game-testmodes
// installs the render goldens' scene (GR4_driver_testmodes).
class ITestScene {
public:
    virtual ~ITestScene() = default;
    // After the game started; `frames` counts the application's frames, `log`
    // prefixes the lines printed about the scene.
    virtual void Start(GR4::vdlEngine& engine, const unsigned* frames, const char* log) = 0;
    // Before each engine frame.
    virtual void Update() = 0;
    // Before the game ends; the object lives on until the application goes.
    virtual void End() = 0;
};

}  // namespace driver
}  // namespace vdl

// Installs the render goldens' scene into every program this object is linked
// into: GR4_driver_testmodes is an object library, so no link drops it.
#include "CDemoScene.h"
#include "CGameDriverApplication.h"

namespace vdl {
namespace driver {
namespace {

std::unique_ptr<ITestScene> MakeDemoScene() { return std::make_unique<CDemoScene>(); }

[[maybe_unused]] const bool kInstalled = (CGameDriverApplication::InstallTestScene(&MakeDemoScene), true);

}  // namespace
}  // namespace driver
}  // namespace vdl

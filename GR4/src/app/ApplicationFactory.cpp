// The game's answers to the platform layer: its start-up flags and its
// application object.
#include <new>

#include "GR4/app/CApplication.h"
#include "GR4/multiplayer/Invitations.h"
#include "GR4/telemetry/Telemetry.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace app {

IApplication* IApplication::Create(int, char**) {
    GR4::Init3rdPartyLibs();
    void* memory = krt::mem::Alloc(sizeof(CApplication), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) CApplication() : nullptr;
}

// The platform asks for these before it delivers a launch notification, so
// the invitation hook is installed here, before any application exists.
void IApplication::GetParams(bool& defaultLogger, bool& defaultProfiler) {
    GR4::InstallInvitationHook();
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace app
}  // namespace krt
}  // namespace vdl

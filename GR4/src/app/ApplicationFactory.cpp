// The game's answers to the platform layer: its start-up flags and its
// application object.
#include <new>

#include "GR4/Game.h"
#include "multiplayer/Invitations.h"
#include "krt/mem/Mem.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace krt {
namespace app {

IApplication* IApplication::Create(int, char**) {
    CApplication::StartPublisherLibraries();
    void* memory = krt::mem::Alloc(sizeof(CApplication), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) CApplication() : nullptr;
}

// The platform asks for these before it delivers a launch notification, so
// the invitation hook and the engine networking are installed here, before
// the platform layer and the kernel start.
void IApplication::GetParams(bool& defaultLogger, bool& defaultProfiler) {
    GR4::InstallInvitationHook();
    krtNetInstall();
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace app
}  // namespace krt
}  // namespace vdl

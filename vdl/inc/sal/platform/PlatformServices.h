// Kernel services the platform layer's start-up and end call in their fixed
// order. Filled by the kernel libraries that provide them; a null entry is skipped.
#pragma once

namespace vdl {
namespace sal {

struct TPlatformServices {
    // Starts the shared-string manager and interns the static identifiers.
    void (*StringManagerInit)();
    // Dumps and ends the shared-string manager.
    void (*StringManagerEnd)();
    // Memory report at the end.
    void (*LogMemoryData)(unsigned flags);
    // The platform network base's counted start and end (filled by the
    // networking library, krtNetInstall).
    void (*NetBaseInit)();
    void (*NetBaseEnd)();
};

TPlatformServices& PlatformServices();
TPlatformServices DefaultPlatformServices();

}  // namespace sal
}  // namespace vdl

// Engine networking start and stop. The networking library registers its
// implementation at start-up; without one both calls do nothing.
#pragma once

namespace vdl {

struct TNetHooks {
    bool (*Init)();
    void (*End)();
};

void SetNetHooks(const TNetHooks& hooks);

// Starts the platform network layer and the engine socket manager; false on failure.
bool krtNetInit();
void krtNetEnd();

}  // namespace vdl

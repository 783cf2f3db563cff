/*
 * Hands out the process's audio output: CreateSesion answers null while gAudioOut holds one, and
 * otherwise calls the factory last set or, without one, builds an output on a null device.
 */
#include "sal/platform/CAudioOut.h"

#include "sal/audio/CAudioOutIPhone.h"

namespace vdl {
namespace sal {

std::atomic<CAudioOut*> gAudioOut{nullptr};

namespace {
TAudioOutFactory sAudioOutFactory = nullptr;

CAudioOut* MakeNullOutput() { return CAudioOutIPhone::Create(CreateNullAudioDevice()); }
}  // namespace

void SetAudioOutFactory(TAudioOutFactory factory) { sAudioOutFactory = factory; }

CAudioOut* CAudioOut::CreateSesion() {
    if (gAudioOut.load(std::memory_order_relaxed) != nullptr) {
        return nullptr;
    }
    return sAudioOutFactory != nullptr ? sAudioOutFactory() : MakeNullOutput();
}

}  // namespace sal
}  // namespace vdl

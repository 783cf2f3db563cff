/*
 * Refuses SDL audio with a reason the caller can show.
 */
#include "SdlAudio.h"

namespace vdl {
namespace host {

bool SdlAudioAvailable(std::string& error) {
    error = "this build has no SDL2, so there is no SDL audio (use --audio null)";
    return false;
}

// Always null, so callers must check before use.
sal::CAudioOut* CreateSdlAudioOut() { return nullptr; }

}  // namespace host
}  // namespace vdl

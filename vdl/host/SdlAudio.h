// The SDL2 audio device behind the engine's audio output: a device opened
// paused in the output's format (unsigned 8, signed 16 or 32 bits, native
// byte order) with 1024-frame buffers, whose audio thread runs the output's
// render callback. Built when SDL2 is available.
#pragma once

#include <string>

namespace vdl {
namespace sal {
class CAudioOut;
}
namespace host {

// Whether SDL audio can be used in this build; `error` says why not.
bool SdlAudioAvailable(std::string& error);
// The output factory to install with sal::SetAudioOutFactory. It gives null
// (no sound) when SDL's audio subsystem cannot start.
sal::CAudioOut* CreateSdlAudioOut();

}  // namespace host
}  // namespace vdl

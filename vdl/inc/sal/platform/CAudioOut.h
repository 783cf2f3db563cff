// The platform audio output as the application delegate sees it: resumed when
// the application becomes active, paused when it resigns. The sound mixer
// creates the output and sets gAudioOut; until then it is null.
#pragma once

namespace vdl {
namespace sal {

class CAudioOut {
public:
    virtual ~CAudioOut() = default;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
};

extern CAudioOut* gAudioOut;

}  // namespace sal
}  // namespace vdl

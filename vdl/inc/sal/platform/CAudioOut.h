// The platform audio output: the one place where sound leaves the engine. The
// sound device creates it with CreateSesion, opens it with a fill delegate and
// enables it; the application delegate resumes it when the application
// becomes active and pauses it when it resigns. At most one output exists at a
// time, held in gAudioOut (null until the sound device made one).
#pragma once

#include <atomic>
#include <cstdint>

#include "dtl/delegate.h"

namespace vdl {
namespace sal {

class CAudioOut {
public:
    // The output format shared with the mixer. Bits per sample: 8 (unsigned),
    // 16 or 32 (signed); samples of a stereo frame are interleaved left, right.
    struct TOutputParams {
        bool mStereo;
        uint32_t mBitsPerSample;
        uint32_t mSampleRate;  // Hz
    };
    // Must write frames x bytes-per-frame bytes of the opened format into the
    // buffer. Called on the audio thread with the output's lock held.
    using TFillDelegate = dtl::delegate<void(void*, unsigned)>;

    virtual ~CAudioOut() = default;
    virtual const TOutputParams& GetBestParams() = 0;
    // 0 on success, -1 on failure.
    virtual int Open(const TOutputParams& params, const TFillDelegate& fill) = 0;
    // 0 when an opened output was closed, -1 when nothing was opened. Waits
    // for a fill that is running.
    virtual int Close() = 0;
    // The output's mutex (not recursive): the fill runs inside it.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Disable() = 0;
    virtual void Enable() = 0;

    // Makes the platform's output, stores it in gAudioOut and initialises it;
    // null when an output already exists or the platform set-up fails.
    static CAudioOut* CreateSesion();

    static uint32_t BytesPerFrame(const TOutputParams& params) {
        return params.mBitsPerSample * (params.mStereo ? 2u : 1u) / 8u;
    }
};

// Read from the audio thread and the application delegate; written by the
// output's creation and destruction.
extern std::atomic<CAudioOut*> gAudioOut;

// Which platform output CreateSesion makes: the host installs its factory at
// start-up (before any sound device exists). Null restores the default, an
// output whose device has no thread (the host pulls it frame by frame).
using TAudioOutFactory = CAudioOut* (*)();
void SetAudioOutFactory(TAudioOutFactory factory);

}  // namespace sal
}  // namespace vdl

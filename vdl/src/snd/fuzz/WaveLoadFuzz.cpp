// Loads arbitrary bytes as a WAVE file. A refused file must hold nothing; an
// accepted one must keep its frames inside its bytes and mix without reading
// outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "krt/streams/Streams.h"
#include "snd/CMixer.h"
#include "snd/CWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::snd::CWave wave;
    if (!wave.Load(&in)) {
        if (wave.mSamples != nullptr || wave.mByteCount != 0) std::abort();
        return 0;
    }
    const uint64_t frameBytes = uint64_t(wave.mBitsPerSample / 8) * (wave.mStereo ? 2 : 1);
    if (frameBytes == 0 || uint64_t(wave.mFrameCount) * frameBytes > wave.mByteCount) std::abort();
    vdl::snd::CMixer mixer;
    if (!mixer.Init(vdl::snd::CMixer::TOutputParams{true, 16, 44100}, 1, true, 256)) std::abort();
    mixer.GetChannel(0)->Play(&wave, 1.0f, 0.0f, 0.0f, 1.37f);
    static int16_t out[2 * 1024];
    mixer.Process(out, 1024);
    return 0;
}

// PCM data read from a RIFF WAVE file (uncompressed PCM, 8-bit unsigned or
// 16-bit signed, mono or stereo), laid out as the mixer reads it. Every field
// of the file is outside input: chunk sizes are never trusted for
// allocation, the data buffer grows by what arrived, and the byte count stays
// below 4 GiB.
#pragma once

#include "snd/CMixer.h"

namespace vdl {
namespace krt {
class IInputStream;
}
namespace snd {

class CWave : public CMixerData {
public:
    CWave() = default;
    ~CWave() { End(); }
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // Reads a whole file from the stream; false (and nothing held) when it is
    // not a PCM WAVE file this reader plays or it ends inside a "data" chunk.
    bool Load(krt::IInputStream* stream);
    // Frees the samples and clears every field.
    void End();
};

}  // namespace snd
}  // namespace vdl

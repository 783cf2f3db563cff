// The sound descriptions vdl-sndsynth reads (a text resource whose "sounds"
// array lists one dictionary per sound), and the PCM WAVE file it makes of
// each. Outside input: every value is checked for its kind and range before
// a sound is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdltool {

struct TSoundSpec {
    std::string mFile;
    uint32_t mRate = 22050;
    uint32_t mBits = 16;
    uint32_t mChannels = 1;
    float mSeconds = 1.0f;
    float mTone = 440.0f;
    float mSweep = 440.0f;
    bool mNoise = false;
    float mAttack = 0.0f;
    float mRelease = 0.0f;
    float mLevel = 0.5f;
};

// The sounds of the description `text`, named `input` in messages. False
// with "INPUT:LINE: error: sound N: reason" (or the syntax error's line and
// column) at the first fault; nothing is kept then. Needs the shared-string
// manager running.
bool ReadSoundDescription(const std::string& text, const std::string& input, std::vector<TSoundSpec>& sounds,
                          std::string& error);

// The WAVE file of a checked sound; `seed` varies its noise.
std::vector<uint8_t> SynthesiseSound(const TSoundSpec& spec, uint32_t seed);

}  // namespace vdltool

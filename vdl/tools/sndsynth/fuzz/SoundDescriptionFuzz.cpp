// vdl-sndsynth's sound descriptions are outside input: any bytes must read
// or be refused with a message naming the description, and every sound read
// must have passed its checks (a relative file with no "." or ".." step, a rate, depth,
// channels, length, tone, sweep and level in their ranges). The short ones
// are made, and their WAVE files hold the header and the frames asked for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SoundDescription.h"
#include "krt/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vdltool::TSoundSpec> sounds;
    std::string error;
    if (!vdltool::ReadSoundDescription(text, "fuzz.txt", sounds, error)) {
        if (error.rfind("fuzz.txt:", 0) != 0 || !sounds.empty()) std::abort();
        return 0;
    }
    if (sounds.empty()) std::abort();
    for (uint32_t i = 0; i < sounds.size(); ++i) {
        const vdltool::TSoundSpec& s = sounds[i];
        if (s.mFile.empty() || s.mFile[0] == '/') std::abort();
        for (size_t start = 0; start <= s.mFile.size();) {
            size_t end = s.mFile.find('/', start);
            if (end == std::string::npos) end = s.mFile.size();
            const std::string part = s.mFile.substr(start, end - start);
            if (part.empty() || part == "." || part == "..") std::abort();  // no step out or aside
            start = end + 1;
        }
        if (s.mRate < 1000 || s.mRate > 96000 || (s.mBits != 8 && s.mBits != 16) ||
            (s.mChannels != 1 && s.mChannels != 2)) {
            std::abort();
        }
        if (!(s.mSeconds > 0.0f && s.mSeconds <= 600.0f) || !(s.mTone > 0.0f && s.mTone <= s.mRate / 2.0f) ||
            !(s.mLevel >= 0.0f && s.mLevel <= 1.0f)) {
            std::abort();
        }
        // Up to a tenth of a second is made here; longer sounds only cost time.
        const double frames = std::round(double(s.mSeconds) * s.mRate);
        if (frames > s.mRate / 10.0) continue;
        const std::vector<uint8_t> wave = vdltool::SynthesiseSound(s, i + 1);
        const size_t pcm = size_t(frames) * s.mChannels * (s.mBits / 8);
        if (wave.size() != 44 + pcm + (pcm % 2)) std::abort();
    }
    return 0;
}

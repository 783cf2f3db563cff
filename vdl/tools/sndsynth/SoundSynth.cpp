// vdl-sndsynth: synthesises the sounds a text resource describes into PCM
// WAVE files below an output folder.
//   vdl-sndsynth DESCRIPTION.txt OUTPUT_DIR
// Every entry of "sounds" names its file (relative, no "..") and its format,
// length, signal, envelope and level; see content/sounds/sounds.txt.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolMain.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

struct SoundSpec {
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

bool SafeRelative(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

std::string CheckSpec(const SoundSpec& s) {
    if (!SafeRelative(s.mFile)) return "\"file\" must be a relative path without \"..\"";
    if (s.mRate < 1000 || s.mRate > 96000) return "\"rate\" must lie between 1000 and 96000";
    if (s.mBits != 8 && s.mBits != 16) return "\"bits\" must be 8 or 16";
    if (s.mChannels != 1 && s.mChannels != 2) return "\"channels\" must be 1 or 2";
    if (!(s.mSeconds > 0.0f && s.mSeconds <= 600.0f)) return "\"seconds\" must lie in (0, 600]";
    if (!(s.mLevel >= 0.0f && s.mLevel <= 1.0f)) return "\"level\" must lie in [0, 1]";
    if (!(s.mAttack >= 0.0f) || !(s.mRelease >= 0.0f)) return "\"attack\" and \"release\" must not be negative";
    return "";
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<uint8_t> Synthesise(const SoundSpec& s, uint32_t seed) {
    const uint32_t frames = uint32_t(std::lround(double(s.mSeconds) * s.mRate));
    std::vector<uint8_t> pcm;
    double phase = 0.0;
    uint32_t noise = seed * 2654435761u + 1u;
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = double(f) / s.mRate;
        const double progress = frames > 1 ? double(f) / (frames - 1) : 0.0;
        const double frequency = s.mTone + (s.mSweep - s.mTone) * progress;
        phase += 2.0 * M_PI * frequency / s.mRate;
        double envelope = 1.0;
        if (s.mAttack > 0.0f && t < s.mAttack) envelope = t / s.mAttack;
        const double untilEnd = double(frames - f) / s.mRate;
        if (s.mRelease > 0.0f && untilEnd < s.mRelease) envelope = std::fmin(envelope, untilEnd / s.mRelease);
        for (uint32_t c = 0; c < s.mChannels; ++c) {
            double value = std::sin(phase + c * 0.5);
            if (s.mNoise) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                value = 0.5 * value + 0.5 * (double(noise) / 2147483648.0 - 1.0);
            }
            value *= envelope * s.mLevel;
            if (s.mBits == 16) {
                Put16(pcm, uint16_t(int16_t(std::lround(value * 32767.0))));
            } else {
                pcm.push_back(uint8_t(std::lround(value * 127.0) + 128));
            }
        }
    }
    std::vector<uint8_t> file;
    const uint32_t align = s.mChannels * s.mBits / 8;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    Put32(file, uint32_t(36 + pcm.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, s.mChannels);
    Put32(file, s.mRate);
    Put32(file, s.mRate * align);
    Put16(file, align);
    Put16(file, s.mBits);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    Put32(file, uint32_t(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    if (pcm.size() % 2) file.push_back(0);
    return file;
}

bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

const char kUsage[] =
    "usage: vdl-sndsynth DESCRIPTION.txt OUTPUT_DIR\n"
    "Synthesises every sound of DESCRIPTION.txt (a text resource with a \"sounds\"\n"
    "array) into a PCM WAVE file below OUTPUT_DIR. Each file is written to a\n"
    "temporary file beside it and renamed over it, so a failed run leaves the\n"
    "previous file as it was.\n"
    "Exit codes: 0 done, 1 bad description or a file could not be written,\n"
    "2 bad usage.\n";

int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string input = argv[1];
    if (vdltool::IsFolder(input)) {
        std::fprintf(stderr, "%s: is a folder\n", input.c_str());
        return 1;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: error: cannot read the file\n", input.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    vdl::res::CUnmanagedRes res;
    vdl::res::CTextParser::TError error;
    if (!vdl::res::CTextParser::Load(&stream, res, &error)) {
        std::fprintf(stderr, "%s:%u:%u: error: %s\n", input.c_str(), error.mLine, error.mColumn, error.mMessage);
        return 1;
    }
    const vdl::res::CResLock root(&res);
    const vdl::res::CResLock sounds = root(TStr("sounds"));
    if (sounds.Size() == 0) {
        std::fprintf(stderr, "%s: error: no \"sounds\" listed\n", input.c_str());
        return 1;
    }
    for (uint32_t i = 0; i < sounds.Size(); ++i) {
        const vdl::res::CResLock entry = sounds[i];
        SoundSpec spec;
        spec.mFile = entry(TStr("file")).AsChar("");
        spec.mRate = entry(TStr("rate")).AsUnsigned(spec.mRate);
        spec.mBits = entry(TStr("bits")).AsUnsigned(spec.mBits);
        spec.mChannels = entry(TStr("channels")).AsUnsigned(spec.mChannels);
        spec.mSeconds = entry(TStr("seconds")).AsFloat(spec.mSeconds);
        spec.mTone = entry(TStr("tone")).AsFloat(spec.mTone);
        spec.mSweep = entry(TStr("sweep")).AsFloat(spec.mTone);
        spec.mNoise = entry(TStr("noise")).AsBool(false);
        spec.mAttack = entry(TStr("attack")).AsFloat(0.0f);
        spec.mRelease = entry(TStr("release")).AsFloat(0.0f);
        spec.mLevel = entry(TStr("level")).AsFloat(spec.mLevel);
        const std::string problem = CheckSpec(spec);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: error: sound %u: %s\n", input.c_str(), i, problem.c_str());
            return 1;
        }
        const std::string path = std::string(argv[2]) + "/" + spec.mFile;
        const std::vector<uint8_t> bytes = Synthesise(spec, i + 1);
        if (!MakeFolders(path)) {
            std::fprintf(stderr, "%s: error: cannot make its folder\n", path.c_str());
            return 1;
        }
        std::string problemWriting;
        if (!vdltool::WriteFileAtomically(path, bytes.data(), bytes.size(), problemWriting)) {
            std::fprintf(stderr, "%s: error: %s\n", path.c_str(), problemWriting.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-sndsynth", Run, argc, argv); }

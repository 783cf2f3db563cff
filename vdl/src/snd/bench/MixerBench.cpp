// One second of the device's mix (one iteration = one second of audio): 20 voices of 16-bit stereo 22050 Hz data
// (pitch 1.0 and 1.3, interpolation on) into 44100 Hz stereo 32-bit output,
// in the 1024-frame passes an audio device asks for. Goal: at most 1% of
// one core, 10 ms per second of audio. Anchor: SDL_MixAudioFormat mixing the
// same voices already resampled to the output rate (16-bit stereo).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "snd/CMixer.h"

#ifdef VDL_BENCH_HAVE_SDL
#include <SDL.h>
#endif

namespace {

constexpr unsigned kVoices = 20;
constexpr unsigned kOutRate = 44100;
constexpr unsigned kPass = 1024;

// The source holds two seconds because one second of output at pitch 1.3 consumes 1.3 seconds of
// it, 28665 of its 44100 frames. No voice therefore runs dry inside an iteration.
struct Voices {
    std::vector<std::vector<int16_t>> mSource;    // 22050 Hz stereo, 2 s
    std::vector<vdl::snd::CMixerData> mData;
    std::vector<std::vector<int16_t>> mResampled;  // 44100 Hz stereo, 1 s

    Voices() {
        const uint32_t frames = 22050 * 2;
        for (unsigned v = 0; v < kVoices; ++v) {
            std::vector<int16_t> samples(size_t(frames) * 2);
            for (uint32_t f = 0; f < frames; ++f) {
                const double t = double(f) / 22050.0;
                samples[2 * f] = int16_t(8000 * std::sin(2 * M_PI * (200 + 37 * v) * t));
                samples[2 * f + 1] = int16_t(8000 * std::sin(2 * M_PI * (300 + 41 * v) * t));
            }
            mSource.push_back(std::move(samples));
        }
        for (unsigned v = 0; v < kVoices; ++v) {
            // mData points into the sample buffers of mSource, so those vectors must not be
            // resized while a mixer plays them. A frame is two 16-bit samples, so 44100 frames
            // give 176400 bytes.
            mData.push_back(vdl::snd::CMixerData{16, 22050, true, frames,
                                                 reinterpret_cast<uint8_t*>(mSource[v].data()), frames * 4});
            std::vector<int16_t> out(size_t(kOutRate) * 2);
            const double pitch = v % 2 ? 1.3 : 1.0;
            for (uint32_t f = 0; f < kOutRate; ++f) {
                // Picks the nearest earlier source frame, without interpolation. The last index at
                // pitch 1.3 is 44099 x 1.3 / 2, cut to 28664, well inside the source.
                const uint32_t at = uint32_t(f * pitch * 22050.0 / kOutRate);
                out[2 * f] = mSource[v][2 * at];
                out[2 * f + 1] = mSource[v][2 * at + 1];
            }
            mResampled.push_back(std::move(out));
        }
    }
};

// Built on the first call and kept, so generating the samples stays outside the timed loops.
const Voices& TheVoices() {
    static const Voices sVoices;
    return sVoices;
}

void BM_MixerOneSecond20Voices(benchmark::State& state) {
    const Voices& voices = TheVoices();
    vdl::snd::CMixer mixer;
    mixer.Init(vdl::snd::CMixer::TOutputParams{true, 32, kOutRate}, kVoices, true, 4096);
    std::vector<int32_t> out(size_t(kPass) * 2);
    for (auto _ : state) {
        for (unsigned v = 0; v < kVoices; ++v) {
            // Play rewinds the voice, so every iteration mixes the same second of data.
            mixer.GetChannel(v)->Play(&voices.mData[v], 0.3f, 0.0f, 0.0f, v % 2 ? 1.3f : 1.0f);
        }
        for (unsigned done = 0; done < kOutRate; done += kPass) {
            // 44100 is 43 full passes of 1024 frames and a last one of 68.
            const unsigned frames = kOutRate - done < kPass ? kOutRate - done : kPass;
            mixer.Process(out.data(), frames);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixerOneSecond20Voices)->Unit(benchmark::kMillisecond);

#ifdef VDL_BENCH_HAVE_SDL
void BM_SdlMixAudioFormatOneSecond20Voices(benchmark::State& state) {
    const Voices& voices = TheVoices();
    std::vector<int16_t> out(size_t(kPass) * 2);
    for (auto _ : state) {
        for (unsigned done = 0; done < kOutRate; done += kPass) {
            const unsigned frames = kOutRate - done < kPass ? kOutRate - done : kPass;
            // SDL adds to what the buffer already holds, so it must be cleared before the first
            // voice of a pass.
            std::fill(out.begin(), out.end(), 0);
            for (unsigned v = 0; v < kVoices; ++v) {
                // The volume of 38 is on SDL's scale of 0 to 128, about the 0.3 that the other
                // benchmark passes to Play.
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                                   reinterpret_cast<const Uint8*>(voices.mResampled[v].data() + 2 * size_t(done)),
                                   AUDIO_S16SYS, frames * 4, 38);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SdlMixAudioFormatOneSecond20Voices)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

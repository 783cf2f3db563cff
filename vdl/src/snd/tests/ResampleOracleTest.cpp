// Resampling checked in the frequency domain: a sine played at a pitch must
// come out at the pitched frequency, with nothing comparable nearby. The
// Goertzel filter here is the outside oracle, independent of the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "snd/CMixer.h"

namespace {

using vdl::snd::CMixer;

double GoertzelPower(const std::vector<double>& samples, double frequency, double rate) {
    const double omega = 2.0 * M_PI * frequency / rate;
    const double coefficient = 2.0 * std::cos(omega);
    double s1 = 0.0, s2 = 0.0;
    for (double x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

TEST(CMixerResampling, SineComesOutAtThePitchedFrequency) {
    const uint32_t dataRate = 22050;
    const uint32_t frames = dataRate * 2;
    std::vector<int16_t> sine(frames);
    for (uint32_t i = 0; i < frames; ++i) sine[i] = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * 1000.0 * i / dataRate)));
    vdl::snd::CMixerData data{16, dataRate, false, frames, reinterpret_cast<uint8_t*>(sine.data()),
                              uint32_t(frames * 2)};
    for (float pitch : {1.0f, 1.6f}) {
        CMixer mixer;
        ASSERT_TRUE(mixer.Init(CMixer::TOutputParams{true, 16, 44100}, 1, true, 4096));
        mixer.GetChannel(0)->Play(&data, 1.0f, 0.0f, 0.0f, pitch);
        const unsigned outFrames = 22050;  // half a second, inside the data at both pitches
        std::vector<int16_t> out(2 * outFrames);
        // Uneven passes, so interpolation starts off integral positions.
        unsigned done = 0;
        for (unsigned pass : {1023u, 777u, 4096u, 9999u, 6155u}) {
            mixer.Process(out.data() + 2 * done, pass);
            done += pass;
        }
        ASSERT_EQ(done, outFrames);
        std::vector<double> left(outFrames);
        for (unsigned i = 0; i < outFrames; ++i) left[i] = out[2 * i];
        const double tone = 1000.0 * pitch;
        const double peak = GoertzelPower(left, tone, 44100);
        for (double probe : {tone - 200.0, tone + 200.0}) {
            const double db = 10.0 * std::log10(peak / GoertzelPower(left, probe, 44100));
            EXPECT_GE(db, 30.0) << "pitch " << pitch << ": " << probe << " Hz only " << db << " dB below " << tone;
        }
    }
}

}  // namespace

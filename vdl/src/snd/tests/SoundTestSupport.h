// The sound tests' fixture: an API, its device on the default (thread-less)
// output, a media library, WAVE files written into a temporary folder and an
// engine clock advanced by hand. The mix is pulled by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "krt/io/CFileId.h"
#include "krt/time/Clock.h"
#include "sal/audio/CAudioOutIPhone.h"
#include "snd/snd.h"
#include "vdltest/TempDir.h"

namespace sndtest {

// A PCM WAVE file with `frames` frames whose every sample is `value`
// (16-bit) or `value` + 128 (8-bit).
inline std::vector<uint8_t> ConstantWave(uint32_t rate, unsigned bits, unsigned channels, uint32_t frames,
                                         int value) {
    const uint32_t dataBytes = frames * channels * (bits / 8);
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(rate);
    put32(rate * channels * bits / 8);
    put16(uint16_t(channels * bits / 8));
    put16(uint16_t(bits));
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (uint32_t i = 0; i < frames * channels; ++i) {
        if (bits == 8) {
            bytes.push_back(uint8_t(value + 128));
        } else {
            put16(uint16_t(int16_t(value)));
        }
    }
    return bytes;
}

class SoundFixture : public ::testing::Test {
public:
    static std::atomic<uint64_t> sNowNanos;
    static uint64_t ReadClock() { return sNowNanos.load(std::memory_order_relaxed); }
    static void AdvanceSeconds(double seconds) { sNowNanos.fetch_add(uint64_t(seconds * 1e9)); }

public:
    void SetUp() override {
        sNowNanos = 1000000000u;
        vdl::krt::time::SetClockSource(&ReadClock);
        vdl::krt::time::GetCurrentTick();  // fixes the origin on this thread
        ASSERT_EQ(vdl::sal::gAudioOut.load(), nullptr) << "an output of an earlier test is still alive";
        mApi.Create();
        mDevice = mApi.GetDevice(0);
        ASSERT_TRUE(mDevice.IsOk());
        mLibrary = mApi.GetMediaLibrary(mDevice);
        ASSERT_FALSE(mLibrary.IsEmpty());
    }

    void TearDown() override {
        mLibrary = vdl::sndMediaLibrary();
        mDevice = vdl::sndDevice();
        mApi = vdl::sndAPI();
        EXPECT_EQ(vdl::sal::gAudioOut.load(), nullptr) << "the device closes its output";
        vdl::krt::time::SetClockSource(nullptr);
    }

    vdl::sal::CAudioOutIPhone* Output() { return vdl::sal::CAudioOutIPhone::Current(); }

    // Runs the mix for `frames` frames; returns the left samples of the
    // 32-bit stereo output.
    std::vector<int32_t> PullLeft(unsigned frames) {
        const uint8_t* bytes = Output()->Pull(frames);
        std::vector<int32_t> left(frames);
        for (unsigned f = 0; f < frames; ++f) std::memcpy(&left[f], bytes + 8 * size_t(f), 4);
        return left;
    }

    vdl::sndSound Sound(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = mFolder.File(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return mLibrary.RegisterSound(vdl::krt::io::CFileId(path.c_str()));
    }

    // A 16-bit mono sound at 44100 Hz (one source frame per output frame).
    vdl::sndSound Tone(const std::string& name, uint32_t frames, int value) {
        return Sound(name, ConstantWave(44100, 16, 1, frames, value));
    }

    vdltest::TempDir mFolder;
    vdl::sndAPI mApi;
    vdl::sndDevice mDevice;
    vdl::sndMediaLibrary mLibrary;
};

}  // namespace sndtest

// The audio output's session steps, render callback and interruptions over a
// recording stand-in for the platform device.
#include "sal/audio/CAudioOutIPhone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vdl::sal::CAudioOut;
using vdl::sal::CAudioOutIPhone;
using vdl::sal::IAudioDevice;

struct DeviceLog {
    std::vector<std::string> mCalls;
    int mActivationFailures = 0;
    bool mFailInit = false;
};

class RecordingDevice : public IAudioDevice {
public:
    explicit RecordingDevice(DeviceLog& log) : mLog(log) {}
    bool InitSession() override {
        mLog.mCalls.push_back("init");
        return !mLog.mFailInit;
    }
    bool SetSessionActive(bool active) override {
        mLog.mCalls.push_back(active ? "activate" : "deactivate");
        if (active && mLog.mActivationFailures > 0) {
            --mLog.mActivationFailures;
            return false;
        }
        return true;
    }
    bool OpenUnit(const CAudioOut::TOutputParams& params, CAudioOutIPhone*) override {
        mLog.mCalls.push_back("open " + std::to_string(params.mBitsPerSample));
        return true;
    }
    void Start() override { mLog.mCalls.push_back("start"); }
    void Stop() override { mLog.mCalls.push_back("stop"); }
    void CloseUnit() override { mLog.mCalls.push_back("close"); }
    bool HasThread() const override { return false; }

private:
    DeviceLog& mLog;
};

struct FillRecorder {
    std::vector<unsigned> mRequests;
    void Fill(void* buffer, unsigned frames) {
        mRequests.push_back(frames);
        std::memset(buffer, 0x11, frames * mFrameBytes);
    }
    unsigned mFrameBytes = 8;
};

std::vector<uint32_t> sSleeps;
void RecordSleep(uint32_t seconds) { sSleeps.push_back(seconds); }

class AudioOut : public ::testing::Test {
protected:
    void SetUp() override {
        sSleeps.clear();
        CAudioOutIPhone::SetSleepHook(&RecordSleep);
    }
    void TearDown() override {
        delete mOutput;
        EXPECT_EQ(vdl::sal::gAudioOut.load(), nullptr) << "destruction clears the global";
        CAudioOutIPhone::SetSleepHook(nullptr);
    }
    CAudioOutIPhone* Make() {
        mOutput = static_cast<CAudioOutIPhone*>(CAudioOutIPhone::Create(new RecordingDevice(mLog)));
        return mOutput;
    }
    CAudioOutIPhone* MakeOpen(const CAudioOut::TOutputParams& params) {
        CAudioOutIPhone* output = Make();
        EXPECT_EQ(output->Open(params, CAudioOut::TFillDelegate(&mFill, &FillRecorder::Fill)), 0);
        mFill.mFrameBytes = CAudioOut::BytesPerFrame(params);
        return output;
    }

    DeviceLog mLog;
    FillRecorder mFill;
    CAudioOutIPhone* mOutput = nullptr;
};

TEST_F(AudioOut, OneOutputAtATimeWithThePreferredFormat) {
    CAudioOutIPhone* output = Make();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(vdl::sal::gAudioOut.load(), output);
    EXPECT_EQ(CAudioOut::CreateSesion(), nullptr) << "a second output while the first lives";
    const CAudioOut::TOutputParams best = output->GetBestParams();
    EXPECT_TRUE(best.mStereo);
    EXPECT_EQ(best.mBitsPerSample, 32u);
    EXPECT_EQ(best.mSampleRate, 44100u);
    EXPECT_EQ(CAudioOut::BytesPerFrame(best), 8u);
    EXPECT_EQ(CAudioOut::BytesPerFrame(CAudioOut::TOutputParams{false, 8, 22050}), 1u);
    EXPECT_EQ(output->Close(), -1) << "closing what was never opened";
}

TEST_F(AudioOut, FailedSessionSetUpMakesNoOutput) {
    mLog.mFailInit = true;
    EXPECT_EQ(Make(), nullptr);
    EXPECT_EQ(vdl::sal::gAudioOut.load(), nullptr);
}

TEST_F(AudioOut, RenderFillsWhatIsAskedAndSilencesTheRest) {
    struct Case {
        const char* mName;
        unsigned mBits;
        unsigned mBus;
        bool mEnable;
        unsigned mFrames;
        std::vector<uint32_t> mBufferBytes;
        std::vector<unsigned> mRequests;
        std::vector<uint32_t> mSizesAfter;
    };
    const Case cases[] = {
        {"1024 frames into 8192 bytes", 32, 0, true, 1024, {8192}, {1024}, {8192}},
        {"fewer frames than the buffer", 32, 0, true, 100, {8192}, {100}, {800}},
        {"frames spread over two buffers", 16, 0, true, 300, {800, 800}, {200, 100}, {800, 400}},
        {"a third buffer past the frames", 16, 0, true, 200, {800, 800}, {200}, {800, 800}},
        {"bus 1 is never filled", 16, 1, true, 100, {400}, {}, {400}},
        {"a disabled output is never filled", 8, 0, false, 100, {200}, {}, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        TearDown();
        mFill = FillRecorder();
        CAudioOutIPhone* output = MakeOpen(CAudioOut::TOutputParams{true, c.mBits, 44100});
        if (c.mEnable) output->Enable();
        std::vector<std::vector<uint8_t>> storage;
        std::vector<IAudioDevice::TBuffer> buffers;
        for (uint32_t bytes : c.mBufferBytes) storage.emplace_back(bytes, 0x77);
        for (auto& block : storage) buffers.push_back({block.data(), uint32_t(block.size())});
        EXPECT_EQ(output->RenderCallback(c.mBus, c.mFrames, buffers.data(), unsigned(buffers.size())), 0);
        EXPECT_EQ(mFill.mRequests, c.mRequests);
        const uint8_t silence = c.mBits == 8 ? 0x80 : 0x00;
        for (size_t b = 0; b < buffers.size(); ++b) {
            EXPECT_EQ(buffers[b].mByteSize, c.mSizesAfter[b]) << "buffer " << b;
            const uint32_t filled = b < c.mRequests.size() ? c.mRequests[b] * mFill.mFrameBytes : 0;
            for (uint32_t i = 0; i < storage[b].size(); ++i) {
                ASSERT_EQ(storage[b][i], i < filled ? 0x11 : silence)
                    << "buffer " << b << " byte " << i << ": no stale byte is left to play";
            }
        }
    }
}

TEST_F(AudioOut, APullHoldsOnlyThisPullsBytes) {
    // Each pull reuses the bytes of the last one: every path of the callback
    // must write all of them again.
    for (const unsigned bits : {8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        TearDown();
        mFill = FillRecorder();
        CAudioOutIPhone* output = MakeOpen(CAudioOut::TOutputParams{true, bits, 44100});
        const uint32_t frameBytes = CAudioOut::BytesPerFrame(output->GetParams());
        const uint8_t silence = bits == 8 ? 0x80 : 0x00;
        struct Step {
            const char* mName;
            unsigned mFrames;
            bool mEnabled;
            bool mOpen;
        };
        const Step steps[] = {
            {"filled", 64, true, true},
            {"fewer frames, filled", 16, true, true},
            {"more frames, filled", 96, true, true},
            {"disabled", 64, false, true},
            {"filled again", 128, true, true},
            {"closed", 128, false, false},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.mName);
            if (step.mEnabled) output->Enable();
            if (!step.mEnabled) output->Disable();
            if (!step.mOpen) output->Close();
            const uint8_t* bytes = output->Pull(step.mFrames);
            ASSERT_EQ(output->PulledSize(), step.mFrames * frameBytes);
            const uint8_t expected = step.mEnabled ? 0x11 : silence;
            for (uint32_t i = 0; i < output->PulledSize(); ++i) {
                ASSERT_EQ(bytes[i], expected) << "byte " << i << ": nothing of an earlier pull is left";
            }
        }
    }
}

TEST_F(AudioOut, InterruptionsAndTheActivationRetry) {
    CAudioOutIPhone* output = MakeOpen(CAudioOut::TOutputParams{true, 16, 44100});
    mLog.mCalls.clear();
    mLog.mActivationFailures = 1;
    output->Enable();
    EXPECT_EQ(sSleeps, std::vector<uint32_t>{1}) << "one second before the retry";
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"activate", "activate", "start"}));
    EXPECT_TRUE(output->IsEnabled());

    mLog.mCalls.clear();
    CAudioOutIPhone::sessionInterruptionListener(output, 1);
    EXPECT_FALSE(output->IsEnabled());
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"stop", "deactivate"}));
    CAudioOutIPhone::sessionInterruptionListener(output, 7);
    CAudioOutIPhone::sessionInterruptionListener(nullptr, 0);
    EXPECT_FALSE(output->IsEnabled()) << "other states and no client data do nothing";
    CAudioOutIPhone::sessionInterruptionListener(output, 0);
    EXPECT_TRUE(output->IsEnabled());

    mLog.mCalls.clear();
    EXPECT_EQ(output->Close(), 0);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"stop", "close", "deactivate"}));
    std::vector<uint8_t> bytes(64, 0x77);
    IAudioDevice::TBuffer buffer{bytes.data(), 64};
    output->RenderCallback(0, 16, &buffer, 1);
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0)) << "a closed output plays silence";
}

}  // namespace

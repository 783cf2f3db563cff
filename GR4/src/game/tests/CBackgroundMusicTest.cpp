// The title's music on the engine's sound device, mixed by pulling the
// thread-less output: it plays while a state running its module is current,
// starts again from its beginning when the file ends, and stops when the
// state is left; meanwhile it tests the network once a second for the news.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "game/CBackgroundMusic.h"
#include "sound/CSoundManager.h"
#include "QXMTX_Main.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "sal/audio/CAudioOutIPhone.h"
#include "sal/net/CNetReachability.h"
#include "TestProbes.h"

namespace {

using TName = vdl::gui::CStateManager::TStr;

class BackgroundMusic : public frontendtest::FrontEndFixture {
protected:
    // The left channel of `frames` mixed frames.
    std::vector<int32_t> PullLeft(unsigned frames) {
        vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
        const vdl::sal::CAudioOut::TOutputParams& params = output->GetParams();
        const unsigned sampleBytes = params.mBitsPerSample / 8;
        const unsigned frameBytes = sampleBytes * (params.mStereo ? 2 : 1);
        const uint8_t* bytes = output->Pull(frames);
        std::vector<int32_t> left(frames);
        for (unsigned f = 0; f < frames; ++f) {
            if (sampleBytes == 4) {
                std::memcpy(&left[f], bytes + size_t(f) * frameBytes, 4);
            } else {
                int16_t sample = 0;
                std::memcpy(&sample, bytes + size_t(f) * frameBytes, 2);
                left[f] = sample;
            }
        }
        return left;
    }
    static int32_t Peak(const std::vector<int32_t>& samples, size_t begin, size_t end) {
        int32_t peak = 0;
        for (size_t i = begin; i < end; ++i) {
            peak = std::max(peak, std::abs(samples[i]));
        }
        return peak;
    }
};

TEST_F(BackgroundMusic, TheTitleMusicLoopsThroughTheMixerUntilItsStateIsLeft) {
    vdl::GR4::CEngine& engine = Start();
    ASSERT_TRUE(vdl::GR4::CEngineProbe(engine).GetSoundDevice().IsOk()) << "the engine opens the sound device";
    vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
    ASSERT_NE(output, nullptr) << "the device's output has no thread of its own";
    engine.Update(0.0);  // the first frame loads the states and enters "Start"
    ASSERT_STREQ(engine.mStateManager->GetCurrentStateName().GetText(), "start") << "state names are interned in lower case";
    EXPECT_TRUE(engine.mStateManager->IsModuleActive(TName("BackgroundMusic")));

    // Half a second of mix runs past the end of the package's title music.
    const unsigned rate = output->GetParams().mSampleRate;
    ASSERT_GT(rate, 0u);
    vdl::GR4::CSoundManager& sounds = vdl::GR4::CSingleton<vdl::GR4::CSoundManager>::Get();
    const uint32_t title = sounds.RegisterSound(vdl::resFileId("sounds/ui/Snowy_Mountains__11kHz_LONGER.wav"));
    const double seconds = sounds.GetSoundDuration(title);
    sounds.UnregisterSound(title);
    ASSERT_GT(seconds, 1.0) << "the title music is in the package";
    const size_t length = size_t(seconds * rate + 0.5);
    const std::vector<int32_t> mix = PullLeft(unsigned(length + rate / 2));
    const size_t firstPass = rate / 10;
    const size_t secondPass = length + rate / 10;
    EXPECT_GT(Peak(mix, firstPass, firstPass + rate / 4), 0) << "the music is heard";
    EXPECT_GT(Peak(mix, secondPass, secondPass + rate / 4), 0) << "the music starts again after its end";
    EXPECT_TRUE(std::equal(mix.begin() + long(firstPass), mix.begin() + long(firstPass + rate / 4),
                           mix.begin() + long(secondPass)))
        << "the second pass repeats the first";

    engine.mStateManager->SetState(TName("MainMenu"));
    engine.Update(0.0);
    EXPECT_GT(Peak(PullLeft(rate / 10), 0, rate / 10), 0) << "the main menu keeps the music";

    engine.mStateManager->SetState(TName("Credits"));
    EXPECT_FALSE(engine.mStateManager->IsModuleActive(TName("BackgroundMusic")));
    engine.Update(0.0);
    EXPECT_EQ(Peak(PullLeft(rate / 10), 0, rate / 10), 0) << "the credits run without the music";
}

// The output is pulled by hand: until it is, the music stays queued on its
// channel. A queued instance is not an ended one, so frames in between neither
// queue the music again nor cut it back to its beginning.
TEST_F(BackgroundMusic, QueuedMusicIsPlayedOnceUntilTheMixerStartsIt) {
    vdl::GR4::CEngine& engine = Start();
    ASSERT_TRUE(vdl::GR4::CEngineProbe(engine).GetSoundDevice().IsOk()) << "the engine opens the sound device";
    vdl::GR4::CSoundManager& sounds = vdl::GR4::CSingleton<vdl::GR4::CSoundManager>::Get();
    engine.Update(0.0);
    ASSERT_TRUE(engine.mStateManager->IsModuleActive(TName("BackgroundMusic")));
    const auto musicPlays = [&sounds] {
        const std::deque<std::string>& calls = vdl::GR4::CSoundManagerProbe(sounds).GetCalls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("PlaySound ", 0) == 0 && call.find(" music -> ") != std::string::npos;
        });
    };
    ASSERT_EQ(musicPlays(), 1) << "entering the title plays the music";
    for (uint32_t frame = 1; frame <= 6; ++frame) {
        AdvanceTo(frame * 16u);
        engine.Update(double(frame) * 0.016);
    }
    EXPECT_EQ(musicPlays(), 1) << "frames before the first mix keep the queued music";

    vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
    ASSERT_NE(output, nullptr);
    const unsigned rate = output->GetParams().mSampleRate;
    EXPECT_GT(Peak(PullLeft(rate / 4), rate / 10, rate / 4), 0) << "the queued music is heard";
    engine.Update(0.2);
    EXPECT_EQ(musicPlays(), 1) << "the playing music goes on";
}

}  // namespace

namespace {

// While it runs, the music module tests the network once a second and asks
// for news when it has just come up.
class BackgroundMusicNetwork : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        qxmtx::host::Reset();
    }
    void TearDown() override {
        FrontEndFixture::TearDown();
        vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_UNKNOWN;
        qxmtx::host::Reset();
    }
    // One frame at `milliseconds` of the engine clock.
    void FrameAt(vdl::GR4::CEngine& engine, uint32_t milliseconds) {
        AdvanceTo(milliseconds);
        engine.Update(double(milliseconds) / 1000.0);
    }
    // A ticker text that only a news request empties.
    void MarkTicker() { Settings().SetString(vdl::gui::CSettings::TStr("ticker_text"), "marked"); }
};

TEST_F(BackgroundMusicNetwork, TheTickerShowsWithTheNetworkAndNewsAreAskedForWhenItComesUp) {
    vdl::GR4::CEngine& engine = Start();
    // Set after start-up, which reads the machine's own interfaces; the
    // monitors report again only when those change.
    vdl::sal::CNetReachability::SetLocalStatus(vdl::sal::NET_STATUS_NOT_REACHABLE);
    MarkTicker();
    FrameAt(engine, 100);  // the title: BackgroundMusic runs
    ASSERT_TRUE(engine.mStateManager->IsModuleActive(TName("BackgroundMusic")));
    EXPECT_EQ(Real("ticker_show"), 0.0f) << "no network";
    EXPECT_EQ(Text("ticker_text"), "marked") << "no request without a network";

    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    FrameAt(engine, 1100);
    EXPECT_EQ(Real("ticker_show"), 0.0f) << "the next poll is due past 1000 ms";
    FrameAt(engine, 1101);
    EXPECT_EQ(Real("ticker_show"), 1.0f);
    EXPECT_EQ(Text("ticker_text"), "") << "the network came up: news are asked for";

    MarkTicker();
    FrameAt(engine, 2102);
    EXPECT_EQ(Text("ticker_text"), "marked") << "still up: no second request";

    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_MOBILE;
    FrameAt(engine, 3103);
    EXPECT_EQ(Text("ticker_text"), "marked") << "mobile data is reachable too";
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_NOT_REACHABLE;
    FrameAt(engine, 4104);
    EXPECT_EQ(Real("ticker_show"), 0.0f);
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    FrameAt(engine, 5105);
    EXPECT_EQ(Real("ticker_show"), 1.0f);
    EXPECT_EQ(Text("ticker_text"), "") << "back after a loss: asked again";

    engine.mStateManager->SetState(TName("Credits"));
    MarkTicker();
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_NOT_REACHABLE;
    FrameAt(engine, 7106);
    EXPECT_EQ(Real("ticker_show"), 1.0f) << "not tested while no state runs the module";
}

// A game started with the network up asks for news at the first poll.
TEST_F(BackgroundMusicNetwork, NewsAreAskedForAtOnceWhenTheNetworkIsUpFromTheStart) {
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    vdl::GR4::CEngine& engine = Start();
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    MarkTicker();
    FrameAt(engine, 100);
    ASSERT_TRUE(engine.mStateManager->IsModuleActive(TName("BackgroundMusic")));
    EXPECT_EQ(Real("ticker_show"), 1.0f);
    EXPECT_EQ(Text("ticker_text"), "") << "news are asked for";
    MarkTicker();
    FrameAt(engine, 1101);
    EXPECT_EQ(Text("ticker_text"), "marked") << "still up: no second request";
}

// The poll's due time is compared as a signed difference, so the engine
// clock's 32-bit wrap neither stops nor floods the polls.
TEST_F(BackgroundMusicNetwork, ThePollKeepsItsSecondAcrossTheClockWrap) {
    vdl::GR4::CEngine& engine = Start();
    vdl::sal::CNetReachability::SetLocalStatus(vdl::sal::NET_STATUS_NOT_REACHABLE);
    engine.Update(0.0);
    vdl::GR4::CBackgroundMusic music("WrapMusic", "sounds/music/Stats_16kHz.wav");
    // The clock walks up to 256 ms before its wrap, polling on the way.
    for (uint32_t now : {100u, 0x40000000u, 0x80000000u, 0xC0000000u}) {
        music.Update(now);
    }
    const uint32_t start = 0xFFFFFF00u;
    music.Update(start);
    EXPECT_EQ(Real("ticker_show"), 0.0f);
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_WIFI;
    MarkTicker();
    music.Update(start + 500u);
    EXPECT_EQ(Real("ticker_show"), 0.0f) << "half a second after the poll, across the wrap";
    EXPECT_EQ(Text("ticker_text"), "marked");
    music.Update(start + 1000u);
    EXPECT_EQ(Real("ticker_show"), 0.0f) << "due only past the second";
    music.Update(start + 1001u);
    EXPECT_EQ(Real("ticker_show"), 1.0f) << "polled one second later, past the wrap";
    EXPECT_EQ(Text("ticker_text"), "") << "the network came up";
    MarkTicker();
    music.Update(start + 2002u);
    EXPECT_EQ(Text("ticker_text"), "marked") << "no change: no fetch";
    music.OnLeave();
}

}  // namespace

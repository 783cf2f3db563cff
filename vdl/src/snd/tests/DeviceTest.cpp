// Devices, channels, instances, players and the media library, driven through
// the hand-pulled output and a hand-advanced engine clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "snd/base/CChannelBase.h"
#include "snd/base/CDeviceBase.h"
#include "snd/base/CInstance.h"
#include "snd/base/CMediaLibrary.h"
#include "snd/base/CPlayer.h"
#include "snd/soft/CChannel.h"
#include "snd/soft/CDevice.h"
#include "snd/CMixer.h"

namespace sndtest {
// This definition gives the fixture's static member its storage. It belongs in exactly one source
// file of the test program, since a second one would break the link. Being static, the value is
// shared by every fixture object and doesn't start again from zero with each test by itself.
std::atomic<uint64_t> SoundFixture::sNowNanos{0};
}

namespace {

using sndtest::SoundFixture;
using vdl::GVec3;
using vdl::sndChannel;
using vdl::sndInstance;
using vdl::sndPlayer;
using vdl::sndSound;

// This is also 127 * 127, and it follows from the arithmetic used for the half volume case below:
// (255 * 127 * 255) >> 9 = 8258175 >> 9 = 16129. A constant tone of value v therefore reaches the
// left accumulator as kFull * v, which lets the tests compare exact integers.
constexpr int32_t kFull = 16129;  // left gain at volume 1, centre, master 255

// Adds shortcuts to the software implementation behind the public handles. They are public because
// the scenario lambdas reach them through a SoundDevice reference, and a class derived from
// SoundDevice may not use protected members through a reference to its base.
class SoundDevice : public SoundFixture {
public:
    // The downcast is unchecked, here and in Soft, so both hold only while the fixture creates the
    // software device.
    vdl::snd::CDevice* Device() { return static_cast<vdl::snd::CDevice*>(mDevice.Get()); }
    vdl::snd::CChannel* Soft(const sndChannel& channel) { return static_cast<vdl::snd::CChannel*>(channel.Get()); }
    int State(const sndChannel& channel) { return channel.Get()->GetState(); }
};

// One named case of a table-driven test. The fixture is passed in as an argument, so a lambda
// needs to capture only the locals of its own test.
struct Scenario {
    const char* mName;
    std::function<void(SoundDevice&)> mRun;
};

TEST_F(SoundDevice, QueuedSoundsPlayBackToBackInOnePass) {
    // The arguments are a file name, a length in frames and a constant sample value. 4410 frames
    // at 44100 Hz last 0.1 s and 2205 frames last 0.05 s.
    sndSound a = Tone("a.wav", 4410, 1000);
    sndSound b = Tone("b.wav", 2205, -1000);
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    // The expected value is divided in float and then widened. The double 0.1 differs from the
    // widened float by far more than the few units in the last place that this comparison allows.
    EXPECT_DOUBLE_EQ(a.GetDuration(), double(4410.0f / 44100.0f));
    sndChannel channel = mDevice.GetChannel();
    sndInstance first = channel.Play(a, sndChannel::eChannelQueue, 0.0f);
    sndInstance second = channel.Play(b, sndChannel::eChannelQueue, 0.0f);
    EXPECT_NEAR(channel.Get()->GetPendingTime(), 0.15f, 1e-6) << "both durations before the first starts";
    // Nothing has been pulled yet, so no render pass has started the head of the queue.
    EXPECT_EQ(State(channel), sndChannel::eChannelWaiting);
    // The two sounds cover 4410 + 2205 = 6615 frames, so a single pull of 8000 contains both
    // boundaries: the handover at frame 4410 and the change to silence at 6615. The opposite signs
    // of the tones make a misplaced handover visible at the exact frame.
    const std::vector<int32_t> left = PullLeft(8000);
    for (unsigned f = 0; f < 8000; ++f) {
        const int32_t expected = f < 4410 ? kFull * 1000 : (f < 6615 ? -kFull * 1000 : 0);
        ASSERT_EQ(left[f], expected) << "frame " << f << ": the second sound follows without a gap";
    }
    EXPECT_EQ(first.GetState(), sndInstance::eInstanceStopped);
    EXPECT_EQ(second.GetState(), sndInstance::eInstanceStopped);
    EXPECT_EQ(State(channel), sndChannel::eChannelIdle);
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(SoundDevice, ChannelEdgeCases) {
    const Scenario scenarios[] = {
        {"if-idle refuses a started channel and queues behind an unstarted head",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 44100, 100);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance head = channel.Play(s, sndChannel::eChannelIfIdle, 0.0f);
             sndInstance second = channel.Play(s, sndChannel::eChannelIfIdle, 0.0f);
             EXPECT_FALSE(second.IsEmpty()) << "a queued head that has not started does not count as busy";
             // The pull is what starts the head. Only from here on does the if-idle policy see a
             // busy channel.
             t.PullLeft(100);
             EXPECT_TRUE(channel.IsPlaying());
             EXPECT_TRUE(channel.Play(s, sndChannel::eChannelIfIdle, 0.0f).IsEmpty());
             // The two are the head and the second sound, both accepted before the pull.
             EXPECT_EQ(channel.Get()->GetQueueLength(), 2u) << "the refused play leaves the queue alone";
         }},
        {"interrupt stops the head and drops the queue",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 44100, 100);
             sndSound loud = t.Tone("loud.wav", 44100, 2000);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance head = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             sndInstance queued = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             // Ten frames start the head and leave the other instance waiting, so the interrupt
             // has to end one instance in each state.
             t.PullLeft(10);
             sndInstance now = channel.Play(loud, sndChannel::eChannelInterrupt, 0.0f);
             EXPECT_EQ(head.GetState(), sndInstance::eInstanceStopped);
             EXPECT_EQ(queued.GetState(), sndInstance::eInstanceStopped);
             EXPECT_EQ(channel.Get()->GetQueueLength(), 1u);
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 2000) << "the new sound sounds from the next pass";
         }},
        {"a loop of 3 plays three times, a loop of 0 until stopped",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 441, 500);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance three = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             // The loop is set before the first pull, while the instance is still waiting. Three
             // plays of 441 frames end at frame 1323, and the rest of the 1500 must be silent.
             three.SetLoop(true, 3);
             const std::vector<int32_t> left = t.PullLeft(1500);
             for (unsigned f = 0; f < 1500; ++f) ASSERT_EQ(left[f], f < 1323 ? kFull * 500 : 0) << "frame " << f;
             EXPECT_EQ(three.GetState(), sndInstance::eInstanceStopped);

             sndInstance endless = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             endless.SetLoop(true, 0);
             // One play lasts 441 / 44100 = 0.01 s, so the reported duration is 1 s although the
             // sound has no end.
             EXPECT_NEAR(endless.Get()->GetDuration(), 100 * 0.01, 1e-6) << "an endless loop counts 100 plays";
             // Seven plays are more than the three of the previous instance, so a loop count
             // carried over on this channel would show up as silence.
             const std::vector<int32_t> more = t.PullLeft(441 * 7);
             for (int32_t v : more) ASSERT_EQ(v, kFull * 500);
             endless.Stop();
             EXPECT_EQ(t.PullLeft(1)[0], 0);
         }},
        {"pitch 2 halves the duration",
         [](SoundDevice& t) {
             // The arguments are rate, bits per sample, channels, frames and sample value: 22050
             // frames at 11025 Hz last 2 s. The low rate and the 8-bit data also keep this case
             // apart from the 44100 Hz tones.
             sndSound s = t.Sound("two.wav", sndtest::ConstantWave(11025, 8, 1, 22050, 10));
             ASSERT_NEAR(s.GetDuration(), 2.0, 1e-9);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             i.SetPitch(2.0f);
             EXPECT_DOUBLE_EQ(i.Get()->GetDuration(), 1.0);
             EXPECT_FLOAT_EQ(channel.Get()->GetPendingTime(), 1.0f);
             // 441 output frames are 0.01 s of output time. At pitch 2 they use up 0.02 s of the
             // sound, and the remaining 1.98 s take 0.99 s to play.
             t.PullLeft(441);
             EXPECT_NEAR(i.GetPendingTime(), 0.99f, 0.0011f) << "pending time from the voice at pitch 2";
         }},
        {"attenuation distances",
         [](SoundDevice& t) {
             sndChannel channel = t.mDevice.GetChannel();
             vdl::snd::CChannelBase* c = channel.Get();
             EXPECT_FLOAT_EQ(c->ComputeSoundAttenuation(GVec3<float>(50, 0, 0)), 1.0f) << "(1, 1) does not attenuate";
             // With a minimum of 4 and a maximum of 12500 the factor is minimum / distance: 4 / 8
             // = 0.5. Distances below the minimum count as the minimum and give 1, and those
             // beyond the maximum count as the maximum, so 20000 gives 4 / 12500.
             channel.SetAttenuationDistances(4, 12500);
             EXPECT_FLOAT_EQ(c->ComputeSoundAttenuation(GVec3<float>(8, 0, 0)), 0.5f);
             EXPECT_FLOAT_EQ(c->ComputeSoundAttenuation(GVec3<float>(0, 2, 0)), 1.0f);
             EXPECT_FLOAT_EQ(c->ComputeSoundAttenuation(GVec3<float>(0, 0, 20000)), 4.0f / 12500.0f);
             channel.SetAttenuationDistances(5, 5);
             // The earlier minimum of 4 still applies. Had the pair (5, 5) been taken, the factor
             // could not be 4 / 8.
             EXPECT_FLOAT_EQ(c->ComputeSoundAttenuation(GVec3<float>(8, 0, 0)), 0.5f) << "min = max is ignored";
         }},
        {"panning",
         [](SoundDevice& t) {
             sndChannel channel = t.mDevice.GetChannel();
             vdl::snd::CChannelBase* c = channel.Get();
             // The listener looks along -y. The result runs from -1 at full left to 1 at full
             // right, and a source with no horizontal offset has no side, so it must give 0.
             const GVec3<float> facing(0, -1, 0);
             EXPECT_EQ(c->ComputeSoundPanning(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0)), 0.0f);
             EXPECT_EQ(c->ComputeSoundPanning(GVec3<float>(0, 0, 7), facing), 0.0f) << "right above is centred";
             EXPECT_FLOAT_EQ(c->ComputeSoundPanning(GVec3<float>(10, 0, 0), facing), -1.0f) << "+x is on the left";
             EXPECT_FLOAT_EQ(c->ComputeSoundPanning(GVec3<float>(0, -10, 0), facing), 0.0f);
             EXPECT_FLOAT_EQ(c->ComputeSoundPanning(GVec3<float>(-10, 0, 0), facing), 1.0f);
         }},
        {"pan and attenuation reach the voice; a 2D channel ignores positions",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 44100, 100);
             sndChannel channel = t.mDevice.GetChannel();
             channel.SetAttenuationDistances(4, 100);
             sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             // The distance of 8 is twice the minimum of 4, so the level is 255 * 0.5 = 127.5, cut
             // to 127. The direction +x gives a panning of -1, which the voice holds as 1, with
             // 128 as its centre.
             i.SetPosition(GVec3<float>(8, 0, 0));
             t.PullLeft(10);
             vdl::snd::CMixerChannel* voice = t.Soft(channel)->mMixerChannel;
             EXPECT_EQ(voice->GetLevel(), 127u) << "half volume at twice the minimum distance";
             EXPECT_EQ(voice->GetPan(), 1u) << "full left";
             channel.SetAs2D();
             // The channel is marked by hand so that the next pass works out level and pan again.
             // The instance keeps its position at (8, 0, 0), so the full level and centred pan
             // below can only come from the 2D setting.
             channel.Get()->SetNeedUpdate(true);
             t.PullLeft(10);
             EXPECT_EQ(voice->GetLevel(), 255u);
             EXPECT_EQ(voice->GetPan(), 128u);
         }},
        {"pause and resume move the finish time and continue where they stopped",
         [](SoundDevice& t) {
             sndSound s = t.Sound("ramp.wav", sndtest::ConstantWave(44100, 16, 1, 44100, 300));
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             t.PullLeft(1000);
             // The position is 16.16 fixed point, with the frame number above the low 16 bits. It
             // is read before the pause so that both the standstill and the later continuation can
             // be checked exactly.
             const uint64_t position = t.Soft(channel)->mMixerChannel->GetPosition();
             channel.Pause();
             // The finish time is read after the pause and before the clock moves, so the
             // difference below is the paused time alone. The 500 frames pulled in between add
             // nothing to it.
             const double finish = channel.Get()->GetFinishTime();
             EXPECT_EQ(t.PullLeft(500), std::vector<int32_t>(500, 0)) << "a paused channel is silent";
             EXPECT_EQ(t.Soft(channel)->mMixerChannel->GetPosition(), position) << "and does not advance";
             EXPECT_EQ(t.State(channel), sndChannel::eChannelPlaying);
             SoundFixture::AdvanceSeconds(3.0);
             channel.Resume();
             EXPECT_NEAR(channel.Get()->GetFinishTime() - finish, 3.0, 1e-9);
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 300);
             // One frame at pitch 1 and the output's own rate advances the position by 65536, so
             // nothing was skipped or repeated across the pause.
             EXPECT_EQ(t.Soft(channel)->mMixerChannel->GetPosition(), position + 65536);
         }},
        {"stopping a waiting instance keeps the head; stopping the head starts the next",
         [](SoundDevice& t) {
             sndSound a = t.Tone("a.wav", 44100, 100);
             sndSound b = t.Tone("b.wav", 44100, 200);
             sndSound c = t.Tone("c.wav", 44100, 300);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance ia = channel.Play(a, sndChannel::eChannelQueue, 0.0f);
             sndInstance ib = channel.Play(b, sndChannel::eChannelQueue, 0.0f);
             sndInstance ic = channel.Play(c, sndChannel::eChannelQueue, 0.0f);
             t.PullLeft(10);
             // The stopped instance is in the middle of the queue, so both its neighbours must
             // stay linked: the head keeps playing, and stopping the head later leads straight to
             // the third sound.
             ib.Stop();
             EXPECT_EQ(ib.GetState(), sndInstance::eInstanceStopped);
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 100) << "the head plays on";
             ia.Stop();
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 300) << "the next queued sound starts";
             EXPECT_EQ(ic.GetState(), sndInstance::eInstancePlaying);
         }},
        {"reset while paused empties the channel and keeps it paused",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 44100, 100);
             sndChannel channel = t.mDevice.GetChannel();
             sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
             t.PullLeft(10);
             channel.Pause();
             // Stop empties the queue without lifting the pause. The channel reports idle, yet it
             // still refuses a play until Resume.
             channel.Stop();
             EXPECT_EQ(i.GetState(), sndInstance::eInstanceStopped);
             EXPECT_EQ(t.State(channel), sndChannel::eChannelIdle);
             EXPECT_TRUE(channel.Play(s, sndChannel::eChannelQueue, 0.0f).IsEmpty()) << "refused while paused";
             channel.Resume();
             EXPECT_FALSE(channel.Play(s, sndChannel::eChannelQueue, 0.0f).IsEmpty());
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 100);
         }},
        {"instance volume and start offset",
         [](SoundDevice& t) {
             sndSound s = t.Tone("s.wav", 44100, 100);
             sndChannel channel = t.mDevice.GetChannel();
             // The last argument is a start offset in seconds: 0.5 s is frame 22050, and the
             // single frame pulled next moves the position to 22051.
             sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.5f);
             t.PullLeft(1);
             EXPECT_EQ(t.Soft(channel)->mMixerChannel->GetPosition() >> 16, 22051u) << "started half way";
             EXPECT_NEAR(i.GetCurrentTime(), 0.5f, 0.001f) << "current time counts from the sound's start";
             i.SetVolume(1.5f);
             EXPECT_FLOAT_EQ(i.GetVolume(), 1.0f) << "above 1 is ignored";
             // The voice takes a change at the end of the pass that follows it.
             i.SetVolume(-0.25f);
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 100);
             EXPECT_EQ(t.PullLeft(1)[0], 0) << "a negative volume is silence, not a huge level";
             i.SetVolume(0.5f);
             t.PullLeft(1);
             // Volume 0.5 gives level 127 in place of 255: 127 * 127 * 255 = 4112895, and shifted
             // right by 9 that is 8032. Multiplying by the sample value comes after the shift, so
             // the rounding loss is in the gain.
             EXPECT_EQ(t.PullLeft(1)[0], ((127 * 127 * 255) >> 9) * 100);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.mName);
        // Each scenario gets a fresh device.
        TearDown();
        // The test framework has already called SetUp once before the test body, which is why
        // TearDown comes first. The last SetUp of the loop is matched by the framework's own
        // TearDown after the test.
        SetUp();
        // A failed ASSERT inside a scenario returns from its lambda only, so the remaining
        // scenarios still run. The trace above puts the scenario's name into each failure message.
        scenario.mRun(*this);
    }
}

TEST_F(SoundDevice, DeviceLimitsAndMasterVolume) {
    vdl::sndAPI other;
    EXPECT_EQ(mApi.GetDevice(0).IsEmpty(), true) << "the device is asked for once";
    EXPECT_TRUE(mApi.GetMediaLibrary(mDevice).IsEmpty()) << "one media library";
    other.Create();
    EXPECT_TRUE(other.GetDevice(1).IsEmpty());
    EXPECT_TRUE(other.GetDevice(0).IsEmpty()) << "only one output exists at a time";

    EXPECT_EQ(mDevice.GetSupportedChannelCount(), 20);
    // 18 channels leave room for two more. A player of three must be refused as a whole, while a
    // player of two fills the device exactly to 20.
    for (int i = 0; i < 18; ++i) ASSERT_TRUE(mDevice.GetChannel().IsOk());
    EXPECT_TRUE(mDevice.GetPlayer(3, 0.5f).IsEmpty());
    EXPECT_EQ(mDevice.GetChannelCount(), 18) << "a refused player makes no channel";
    EXPECT_TRUE(mDevice.GetPlayer(2, 0.5f).IsOk());
    EXPECT_TRUE(mDevice.GetChannel().IsEmpty()) << "20 channels at most";

    vdl::snd::CMixer* mixer = Device()->GetMixer();
    mDevice.SetMasterVolume(0.5f);
    // 0.5 * 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(mixer->GetMasterLevel(), 127);
    mDevice.SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(mDevice.GetMasterVolume(), 0.5f);
    EXPECT_EQ(mixer->GetMasterLevel(), 127) << "an ignored value re-sends the previous one";

    // A default-constructed handle has no device behind it, and its getters answer with zero
    // instead of failing.
    vdl::sndDevice empty;
    EXPECT_EQ(empty.GetMasterVolume(), 0.0f);
    EXPECT_EQ(empty.GetSupportedChannelCount(), 0);
    EXPECT_FALSE(empty.IsOk());
}

TEST_F(SoundDevice, ListenerAndPlatformPause) {
    sndChannel a = mDevice.GetChannel();
    sndChannel b = mDevice.GetChannel();
    mDevice.SetListenerPosition(GVec3<float>(0, 0, 0));
    EXPECT_FALSE(a.Get()->NeedsUpdate()) << "the same position marks nothing";
    mDevice.SetListenerPosition(GVec3<float>(1, 0, 0));
    EXPECT_TRUE(a.Get()->NeedsUpdate() && b.Get()->NeedsUpdate());

    // One channel is paused by the game before the platform pause. A single resume then clears
    // both, so the game's own pause isn't remembered separately.
    b.Pause();
    mDevice.PausePlatform();
    EXPECT_TRUE(a.Get()->IsPaused() && b.Get()->IsPaused());
    mDevice.ResumePlatform();
    EXPECT_FALSE(a.Get()->IsPaused());
    EXPECT_FALSE(b.Get()->IsPaused()) << "resume reaches a channel the game had paused";
}

TEST_F(SoundDevice, Players) {
    // The sounds are created once and captured by reference, because the scenarios of this test
    // share one device and would lose them if it were rebuilt in between.
    sndSound s300 = Tone("s300.wav", 13230, 100);  // 0.3 s
    sndSound s800 = Tone("s800.wav", 35280, 200);  // 0.8 s
    sndSound blip = Tone("blip.wav", 441, 300);

    const Scenario scenarios[] = {
        {"one channel within and beyond the latency",
         [&](SoundDevice& t) {
             // The arguments are the number of channels and the longest wait in seconds a new
             // sound may face. 0.3 s pending is within the 0.5 s limit, 0.8 s is beyond it.
             sndPlayer player = t.mDevice.GetPlayer(1, 0.5f);
             ASSERT_TRUE(player.IsOk());
             player.Play(s300, sndPlayer::ePlayerDropIfBusy, 0.0f);
             EXPECT_FALSE(player.Play(blip, sndPlayer::ePlayerDropIfBusy, 0.0f).IsEmpty()) << "0.3 s pending queues";
             player.Stop();
             player.Play(s800, sndPlayer::ePlayerDropIfBusy, 0.0f);
             EXPECT_TRUE(player.Play(blip, sndPlayer::ePlayerDropIfBusy, 0.0f).IsEmpty()) << "0.8 s pending drops";
             // Interrupt isn't bound by the latency limit: the same sound that was just dropped is
             // accepted.
             sndInstance cut = player.Play(blip, sndPlayer::ePlayerInterrupt, 0.0f);
             EXPECT_FALSE(cut.IsEmpty());
             EXPECT_EQ(t.PullLeft(1)[0], kFull * 300) << "interrupt cuts the channel";
         }},
        {"the idle channel of a busy pool is chosen",
         [&](SoundDevice& t) {
             sndPlayer player = t.mDevice.GetPlayer(4, 0.1f);
             vdl::snd::CPlayer* p = player.Get();
             // The raw Play call hands back a reference that the caller must give up. Releasing it
             // at once leaves the sound playing, as the channel's queue keeps its own reference.
             for (int i = 0; i < 3; ++i) p->GetChannelAt(uint32_t(i))->Play(s800.Get(), 0, 0.0f)->Release();
             vdl::snd::CChannelBase* idle = p->GetChannelAt(3);
             for (int round = 0; round < 3; ++round) {
                 sndInstance i = player.Play(blip, sndPlayer::ePlayerDropIfBusy, 0.0f);
                 ASSERT_FALSE(i.IsEmpty());
                 EXPECT_EQ(i.Get()->mChannel, idle);
                 // Each round plays the 441-frame blip to its end. Three rounds take 1323 frames,
                 // far fewer than the 35280 of the long sounds, so the other channels stay busy
                 // and the same one has to win every time.
                 t.PullLeft(441);
             }
         }},
        {"idle pools rotate; paused players refuse; volumes out of range are ignored",
         [&](SoundDevice& t) {
             sndPlayer player = t.mDevice.GetPlayer(3, 0.0f);
             vdl::snd::CPlayer* p = player.Get();
             vdl::snd::CChannelBase* order[] = {p->GetChannelAt(0), p->GetChannelAt(1), p->GetChannelAt(2)};
             // Heap sort of three equal keys swaps the first with the last, then with the middle.
             vdl::snd::CChannelBase* expected[] = {order[1], order[2], order[0]};
             // The order left by one sort is the input of the next, which makes an idle pool
             // rotate. Starting from 0, 1, 2, the two swaps give 2, 1, 0 and then 1, 2, 0, so
             // channel 1 plays first. The next sorts give 2, 0, 1 and 0, 1, 2.
             for (vdl::snd::CChannelBase* channel : expected) {
                 sndInstance i = player.Play(blip, sndPlayer::ePlayerDropIfBusy, 0.0f);
                 ASSERT_FALSE(i.IsEmpty());
                 EXPECT_EQ(i.Get()->mChannel, channel);
                 t.PullLeft(441);
                 // One more pass after the blip's last frame makes sure that its channel is idle
                 // again, since the rotation depends on all three keys being equal.
                 t.PullLeft(1);
             }
             player.Pause();
             EXPECT_TRUE(player.Play(blip, sndPlayer::ePlayerInterrupt, 0.0f).IsEmpty());
             player.Resume();
             EXPECT_FALSE(player.Play(blip, sndPlayer::ePlayerInterrupt, 0.0f).IsEmpty());
             // Both values must be ignored, not clamped. Clamping 1.2 would still give 1, but
             // clamping -0.1 would give 0 and fail the check below.
             player.SetVolume(1.2f);
             player.SetVolume(-0.1f);
             for (uint32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(p->GetChannelAt(c)->GetVolume(), 1.0f);
             player.SetVolume(0.25f);
             for (uint32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(p->GetChannelAt(c)->GetVolume(), 0.25f);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.mName);
        // The device isn't rebuilt between scenarios, so channels may add up: 1 + 4 + 3 = 8 at
        // most, within the limit of 20.
        scenario.mRun(*this);
    }
}

TEST_F(SoundDevice, EndedInstancesAreReleasedByTheMainThread) {
    sndSound s = Tone("s.wav", 441, 100);
    sndChannel channel = mDevice.GetChannel();
    // The count is taken before the play, so it covers the references held by the library and by
    // this handle. Anything above it comes from the instance.
    const uint32_t before = s.Get()->GetRefCount();
    channel.Play(s, sndChannel::eChannelQueue, 0.0f);  // no handle kept
    PullLeft(1000);
    EXPECT_EQ(channel.Get()->GetQueueLength(), 0u);
    EXPECT_EQ(s.Get()->GetRefCount(), before + 1) << "the render pass only retires the ended instance";
    mDevice.Update();
    EXPECT_EQ(s.Get()->GetRefCount(), before) << "the device's update releases it";
}

// Random plays under every policy, pulls of random length and updates on
// several channels: after each update the sounds hold one reference per
// queued instance, so every instance the audio thread ended was released.
TEST_F(SoundDevice, EveryUpdateReleasesAllEndedInstances) {
    std::vector<sndSound> sounds = {Tone("a.wav", 150, 100), Tone("b.wav", 700, 100), Tone("c.wav", 2000, 100)};
    std::vector<uint32_t> base;
    for (const sndSound& s : sounds) base.push_back(s.Get()->GetRefCount());
    std::vector<sndChannel> channels;
    for (int c = 0; c < 4; ++c) channels.push_back(mDevice.GetChannel());
    // Counts the references beyond the baseline. It equals the number of instances that still
    // exist, queued or retired, as long as each instance holds one reference to its sound.
    const auto held = [&] {
        uint32_t extra = 0;
        for (size_t i = 0; i < sounds.size(); ++i) extra += sounds[i].Get()->GetRefCount() - base[i];
        return extra;
    };
    const auto queued = [&] {
        uint32_t count = 0;
        for (const sndChannel& c : channels) count += c.Get()->GetQueueLength();
        return count;
    };
    // The fixed seed makes a failure repeatable, and the step number in the trace tells where it
    // happened.
    std::mt19937 random(20270101);
    unsigned retiredUpdates = 0;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const unsigned plays = random() % 3;
        for (unsigned p = 0; p < plays; ++p) {
            sndChannel& channel = channels[random() % channels.size()];
            const auto policy = sndChannel::EChannelPolicy(random() % 3);
            // The returned handle is dropped at the end of the statement. A kept handle would hold
            // its instance, and with it the sound, beyond the update and upset the count.
            channel.Play(sounds[random() % sounds.size()], policy, 0.0f);
        }
        PullLeft(random() % 900);
        // More references than queued instances means that the pull ended some which still wait
        // for release. Counting these steps proves that the check after the update had work to do.
        if (held() > queued()) ++retiredUpdates;
        mDevice.Update();
        ASSERT_EQ(held(), queued()) << "an instance ended by the mix is still referenced after the update";
    }
    EXPECT_GT(retiredUpdates, 100u) << "the sequence ends instances on many steps";
}

TEST_F(SoundDevice, MediaLibrary) {
    sndSound s = Tone("s.wav", 4410, 100);
    const std::string path = mFolder.File("s.wav");
    sndSound again = mLibrary.RegisterSound(vdl::krt::io::CFileId(path.c_str()));
    EXPECT_EQ(s.Get(), again.Get()) << "one sound per file";
    EXPECT_TRUE(mLibrary.RegisterSound(vdl::krt::io::CFileId(mFolder.File("missing.wav").c_str())).IsEmpty());

    // A sound's default volume may exceed 1, unlike an instance's volume; only the negative value
    // is ignored.
    s.SetDefaultVolume(1.5f);
    EXPECT_FLOAT_EQ(s.GetDefaultVolume(), 1.5f);
    s.SetDefaultVolume(-0.5f);
    EXPECT_FLOAT_EQ(s.GetDefaultVolume(), 1.5f);
    // Back to 1, because the playback check below expects the plain kFull gain.
    s.SetDefaultVolume(1.0f);

    // Unregistering while it plays leaves the instance to run to its end.
    sndChannel channel = mDevice.GetChannel();
    sndInstance i = channel.Play(s, sndChannel::eChannelQueue, 0.0f);
    mLibrary.UnregisterSound(s);
    // With the library entry and both handles gone, the playing instance is what keeps the sound
    // and its samples in use. The full 4410 frames must still come out: frame 4409 is the last
    // with sound, 4410 the first silent one.
    s = sndSound();
    again = sndSound();
    const std::vector<int32_t> left = PullLeft(4500);
    EXPECT_EQ(left[4409], kFull * 100);
    EXPECT_EQ(left[4410], 0);
    EXPECT_EQ(i.GetState(), sndInstance::eInstanceStopped);

    // Failed registrations keep their entries and count towards the limit.
    vdl::snd::CMediaLibrary* library = mLibrary.Get();
    // The loop starts from the current entry count, so it needn't know what the test registered
    // before. Each name is new and has no file behind it, so each failed registration must add
    // exactly one entry to end at 1024.
    for (uint32_t n = library->GetEntryCount(); n < vdl::sndMediaLibrary::kMaxEntries; ++n) {
        mLibrary.RegisterSound(vdl::krt::io::CFileId(mFolder.File("none" + std::to_string(n) + ".wav").c_str()));
    }
    EXPECT_EQ(library->GetEntryCount(), 1024u);
    EXPECT_TRUE(Tone("late.wav", 10, 1).IsEmpty()) << "a full library refuses, even a known id";
}

}  // namespace

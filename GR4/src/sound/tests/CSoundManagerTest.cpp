// The sound manager on its own sound system over the null output (no front
// end): the channel configuration, sound and instance ids, lazy loading and
// the cache, fades, routing and the in-game pause. WAVE files are written
// into a temporary working folder and named relative to it, as the game's
// content is; the mix is pulled by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestProbes.h"
#include "sound/CSoundManager.h"
#include "GuiResFixture.h"
#include "MixerReference.h"
#include "SoundTestSupport.h"
#include "sal/audio/CAudioOutIPhone.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::GR4::CSoundManager;
using vdl::GR4::CSoundManagerProbe;
using TName = CSoundManager::TName;
using vdl::GVec3;
// The id that registering and playing return when they refuse a request.
constexpr uint32_t kNone = CSoundManager::kNone;

// Gives each test its own manager and an own working folder. The manager is not started here, so a
// test can set a configuration first or check what works before the start.
class SoundManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The output is a process-wide pointer, so one left over from another test would mix into
        // this one's results.
        ASSERT_EQ(vdl::sal::gAudioOut.load(), nullptr) << "an output of an earlier test is still alive";
        // getcwd returns the buffer it was given on success and null on failure, so comparing the
        // pointers checks the call.
        ASSERT_EQ(getcwd(mOldDir, sizeof mOldDir), mOldDir);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
    }
    void TearDown() override {
        // Ended here rather than in the destructor, so that the release of the output can be
        // checked. The old folder is restored before mFolder is destroyed.
        mManager.End(true);
        EXPECT_EQ(vdl::sal::gAudioOut.load(), nullptr) << "End lets the device go";
        ASSERT_EQ(chdir(mOldDir), 0);
    }
    // A 16-bit mono file at 44100 Hz of `seconds` whose samples are all `value`.
    static void Write(const std::string& name, double seconds, int value = 8000) {
        // The sample count is cut to a whole number: 0.5 s gives 22050 samples and 0.01 s gives
        // 441.
        const std::vector<uint8_t> bytes = sndtest::ConstantWave(44100, 16, 1, uint32_t(seconds * 44100.0), value);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when a test registers it.
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Starts the sound system over `config` (a text resource, "" for none).
    bool Start(const std::string& config = "") {
        // An empty string leaves the manager's present configuration in place. The configuration
        // has to be set before Init, which reads it, and mConfig keeps the resource alive for the
        // test.
        if (!config.empty()) {
            mConfig.reset(new guitest::TextRes(config));
            CSoundManagerProbe(mManager).SetConfig(mConfig->Root());
        }
        return mManager.Init();
    }
    // Mixes the next frames on the calling thread. It needs a started sound system, as Current()
    // is dereferenced unchecked.
    void Pull(unsigned frames) { vdl::sal::CAudioOutIPhone::Current()->Pull(frames); }
    // The default tag names no fixed channel, so a plain Play(sound) goes to the general player.
    uint32_t Play(uint32_t sound, const char* tag = "fx", const char* channel = "") {
        return mManager.PlaySound(sound, TName(tag), TName(channel), 0.0f);
    }

    char mOldDir[4096] = {};
    vdltest::TempDir mFolder;
    std::unique_ptr<guitest::TextRes> mConfig;
    // Declared last and therefore destroyed first, while the configuration resource and the folder
    // still exist.
    CSoundManager mManager;
};

// Device channels taken: the five fixed channels, both players' and one per
// special-purpose channel that got one.
TEST_F(SoundManager, TheConfigurationSetsThePlayersAndSpecialChannelsWithinTheDevice) {
    // With the default players 5 + 10 + 2 = 17 channels are taken, so of these four channels three
    // still find room in a device that is full at 20.
    const std::string four = "{ .a { .type '2D' .policy discard_old } .b { .type '3D' .policy discard_new }"
                             "  .c { .type '2D' .policy discard_old } .d { .type '2D' .policy discard_old } }";
    // One more than the check accepts. Init then fails with just the five fixed channels taken,
    // which is why the failing cases below expect 5.
    const std::string five = "{ .a { .type '2D' .policy discard_old } .b { .type '2D' .policy discard_old }"
                             "  .c { .type '2D' .policy discard_old } .d { .type '2D' .policy discard_old }"
                             "  .e { .type '2D' .policy discard_old } }";
    struct Case {
        const char* what;
        std::string config;
        bool loads;
        // Written as a sum: fixed channels, then generic, then chatter, then special ones. The
        // defaults are 10 and 2 where the configuration gives no count.
        int channels;
        size_t specials;
    } cases[] = {
        {"no file: 10 + 2", "", true, 5 + 10 + 2, 0},
        {"3.9 truncates to 3", "{ .num_generic_channels 3.9 }", true, 5 + 3 + 2, 0},
        {"a negative count is 0", "{ .num_generic_channels -4 .num_chatter_channels 1 }", true, 5 + 0 + 1, 0},
        {"true counts 1", "{ .num_chatter_channels true }", true, 5 + 10 + 1, 0},
        {"4 special pass the check, 3 get a channel", "{ .special_purpose_channels " + four + " }", true, 20, 3},
        {"5 special fail before any player", "{ .special_purpose_channels " + five + " }", false, 5, 0},
        {"a count past the device allocates nothing", "{ .num_generic_channels 4000000000 }", false, 5, 0},
        {"a refused description takes no channel from the next",
         "{ .num_generic_channels 10 .special_purpose_channels { .a { .type '4D' .policy discard_old }"
         "  .b { .type '2D' .policy sometimes } .c { .type '2D' .policy discard_old } .d { .policy discard_old } } }",
         true, 5 + 10 + 2 + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mManager.End(true);
        // Start leaves the configuration alone for an empty string, so the one from the previous
        // case is cleared here first.
        CSoundManagerProbe(mManager).SetConfig(vdl::res::CResLock());
        EXPECT_EQ(Start(c.config), c.loads);
        // Checked for failed starts too: it shows how far Init came before it gave up.
        EXPECT_EQ(mManager.GetDevice().GetChannelCount(), c.channels);
        EXPECT_EQ(mManager.mGeneral.IsOk(), c.loads);
        size_t live = 0;
        for (const auto& entry : mManager.mSpecial) {
            // Counts the entries that hold a channel, not the size of the map, since a special
            // channel can be listed without having got one.
            live += entry.second.IsOk() ? 1u : 0u;
        }
        EXPECT_EQ(live, c.specials);
    }
}

TEST_F(SoundManager, RequestsAreRoutedByChannelNameThenFixedTagsThenTheSpecialTagsInNameOrder) {
    // "zeta" comes first in the file but "Alpha" first in name order.
    ASSERT_TRUE(Start("{ .num_generic_channels 4 .special_purpose_channels {"
                      "  .zeta { .type '3D' .policy discard_new .tags [ shot music ] }"
                      "  .Alpha { .type '2D' .policy discard_old .tags [ shot ] } } }"));
    // The rows follow the order of precedence. A channel name beats the tag, so "music" with
    // "zeta" goes to zeta. Without a name the fixed "music" tag beats zeta's own "music" tag, and
    // "shot", which both special channels carry, goes to alpha. An unknown name gives null rather
    // than falling back to the tag, and an unclaimed tag goes to the general player.
    struct Case {
        const char* tag;
        const char* channel;
        const CSoundManager::TVirtualPlayer* target;
        const char* used;
    } cases[] = {
        {"shot", "", &mManager.mSpecial.at(TName("alpha")), "alpha"},
        {"music", "", &mManager.mMusic, "music"},
        {"MUSIC", "", &mManager.mMusic, "music"},
        {"enemy_chatter", "", &mManager.mEnemyChatter, "enemy_chatter"},
        {"ambient2", "", &mManager.mAmbient2, "ambient2"},
        {"cutscene", "", &mManager.mCutscene, "cutscene"},
        {"music", "zeta", &mManager.mSpecial.at(TName("zeta")), "zeta"},
        {"music", "nowhere", nullptr, ""},
        {"footstep", "", &mManager.mGeneral, "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + "/" + c.channel);
        TName used;
        EXPECT_EQ(mManager.FindPlayer(TName(c.tag), TName(c.channel), &used), c.target);
        // For a null target the reported name is not checked.
        if (c.target != nullptr) {
            EXPECT_STRCASEEQ(used.GetText(), c.used);
        }
    }
    Write("a.wav", 0.5);
    EXPECT_EQ(Play(mManager.RegisterSound(vdl::resFileId("a.wav")), "music", "nowhere"), kNone)
        << "an unknown channel name plays nothing";
}

TEST_F(SoundManager, IdsAreNeverReusedAndSurviveARestart) {
    Write("a.wav", 0.5);
    Write("b.wav", 0.5);
    const uint32_t a = mManager.RegisterSound(vdl::resFileId("a.wav"));
    // The second registration of the same file returns the same id and adds to its count, so it
    // takes two calls of UnregisterSound to free it.
    EXPECT_EQ(mManager.RegisterSound(vdl::resFileId("A.WAV")), a) << "case is ignored";
    EXPECT_EQ(mManager.RegisterSound(vdl::resFileId()), kNone);
    EXPECT_EQ(mManager.RegisterSound(vdl::resFileId("../b.wav")), kNone) << "outside the content";
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsLoaded(a)) << "registering loads nothing";
    mManager.UnregisterSound(a);
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsRegistered(a)) << "one registration left";
    mManager.UnregisterSound(a);
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsRegistered(a));
    const uint32_t b = mManager.RegisterSound(vdl::resFileId("b.wav"));
    // A stale id kept by a caller thus cannot come to mean another sound.
    EXPECT_GT(b, a) << "a freed id is not given again";
    EXPECT_EQ(mManager.PlaySound(kNone, TName("fx"), TName(), 0.0f), kNone);

    // The first lookup starts the sound system.
    const uint32_t first = Play(b);
    ASSERT_NE(first, kNone);
    EXPECT_TRUE(mManager.IsOk());
    // Ends the sound system but keeps the registrations. The loaded samples go, so the next Play
    // has to read the file again, and the loaded duration starts from 0.
    mManager.End(false);
    EXPECT_FALSE(mManager.IsOk());
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsRegistered(b)) << "a restart keeps the registrations";
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsLoaded(b));
    EXPECT_EQ(CSoundManagerProbe(mManager).GetLoadedDuration(), 0.0);
    const uint32_t second = Play(b);
    // The counter is not reset by End, so an instance id from before the restart cannot match a
    // new instance.
    EXPECT_EQ(second, first + 1) << "instance ids go on across the restart";
    EXPECT_NEAR(CSoundManagerProbe(mManager).GetLoadedDuration(), 0.5, 1e-3);

    // A shared string seen first in another case does not change the file.
    const TName shadow("CASED");
    Write("cased.wav", 0.25);
    EXPECT_NE(Play(mManager.RegisterSound(vdl::resFileId("cased.wav"))), kNone);

    const uint32_t missing = mManager.RegisterSound(vdl::resFileId("missing.wav"));
    EXPECT_NE(missing, kNone);
    EXPECT_EQ(Play(missing), kNone);
    EXPECT_EQ(Play(missing), kNone) << "tried again, still nothing";
    // The two files that did load make up the total: 0.5 + 0.25 = 0.75 s.
    EXPECT_NEAR(CSoundManagerProbe(mManager).GetLoadedDuration(), 0.75, 1e-3) << "a missing file adds nothing";
}

TEST_F(SoundManager, FadesReachTheirTargetAfterTheirUpdatesAndAFadeOfNoneAppliesItAtOnce) {
    ASSERT_TRUE(Start());
    Write("a.wav", 2.0);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("a.wav"));
    const uint32_t id = Play(sound, "ambient");
    ASSERT_NE(id, kNone);
    // From 1 to 0 in 10 updates is a step of 0.1 per update. The start level applies at once,
    // without waiting for an update.
    mManager.SetSoundVolumeFade(id, 1.0f, 0.0f, 10);
    EXPECT_EQ(mManager.GetSoundVolume(id), 1.0f) << "from, at once";
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(mManager.Update());
        // Compared with a tolerance because the steps are rounded in float; the end value is
        // checked exactly after the loop.
        EXPECT_NEAR(mManager.GetSoundVolume(id), expected[i], 1e-6) << "after update " << i + 1;
    }
    EXPECT_EQ(mManager.GetSoundVolume(id), 0.0f) << "exactly the target";
    EXPECT_EQ(CSoundManagerProbe(mManager).GetFadeCount(), 0u);

    // With no updates to divide the distance by, a plain step of 0.6 / 0 would not be finite,
    // hence the check for NaN below. The start level still shows until the next update.
    mManager.SetSoundVolumeFade(id, 0.2f, 0.8f, 0);
    EXPECT_EQ(mManager.GetSoundVolume(id), 0.2f);
    mManager.Update();
    const float volume = mManager.GetSoundVolume(id);
    EXPECT_FALSE(std::isnan(volume));
    EXPECT_EQ(volume, 0.8f) << "a fade of no updates ends at its target on the next update";
    EXPECT_EQ(CSoundManagerProbe(mManager).GetFadeCount(), 0u);

    // RemoveSound first cancels the fade, then forgets the instance.
    mManager.SetSoundVolumeFade(id, 1.0f, 0.0f, 4);
    // With a fade pending, the first call drops just the fade and the instance stays known. It
    // takes the second call below to forget the instance.
    mManager.RemoveSound(id);
    EXPECT_EQ(CSoundManagerProbe(mManager).GetFadeCount(), 0u);
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsInstance(id));
    mManager.Update();
    EXPECT_EQ(mManager.GetSoundVolume(id), 1.0f) << "the cancelled fade moves nothing";
    mManager.RemoveSound(id);
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsInstance(id));
    // An id that is no longer known reads as volume 0.
    EXPECT_EQ(mManager.GetSoundVolume(id), 0.0f);
}

TEST_F(SoundManager, ALookupCachedForOneInstanceStaysRightWhenAnotherIsRemoved) {
    ASSERT_TRUE(Start());
    Write("a.wav", 1.0);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("a.wav"));
    std::vector<uint32_t> ids;
    for (int i = 0; i < 8; ++i) {
        ids.push_back(Play(sound));
        // Instance i gets 0.1 * (i + 1), so ids[6] holds 0.7 and ids[7] holds 0.8, and a mix-up of
        // two entries would show in the value.
        mManager.SetSoundVolume(ids.back(), 0.1f * float(i + 1));
    }
    // Reading ids[7] makes it the latest lookup. A remembered place in the list would be wrong
    // once ids[3] is removed, so the same read is repeated after that.
    EXPECT_NEAR(mManager.GetSoundVolume(ids[7]), 0.8f, 1e-6);
    mManager.RemoveSound(ids[3]);
    EXPECT_NEAR(mManager.GetSoundVolume(ids[7]), 0.8f, 1e-6);
    mManager.RemoveSound(ids[7]);
    // The removed instance was the one looked up last, so a cache that was not cleared would still
    // answer 0.8 here.
    EXPECT_EQ(mManager.GetSoundVolume(ids[7]), 0.0f) << "the cached entry went with its instance";
    EXPECT_NEAR(mManager.GetSoundVolume(ids[6]), 0.7f, 1e-6);
}

TEST_F(SoundManager, ChannelPoliciesDecideWhatASecondSoundDoes) {
    ASSERT_TRUE(Start("{ .num_generic_channels 4 .special_purpose_channels {"
                      "  .radio { .type '2D' .policy discard_new } } }"));
    Write("a.wav", 1.0);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("a.wav"));
    const uint32_t radio = Play(sound, "fx", "radio");
    ASSERT_NE(radio, kNone);
    // The refusal depends on the channel being busy, so a few frames are mixed to have the first
    // sound running.
    Pull(64);
    EXPECT_TRUE(mManager.IsSoundPlaying(radio));
    EXPECT_TRUE(mManager.IsChannelPlaying(TName("fx"), TName("radio")));
    EXPECT_EQ(Play(sound, "fx", "radio"), kNone) << "discard new: refused while playing";
    EXPECT_TRUE(mManager.IsSoundPlaying(radio));

    const uint32_t music = Play(sound, "music");
    Pull(64);
    ASSERT_TRUE(mManager.IsSoundPlaying(music));
    // The music player takes the new sound and drops the one it was playing, unlike the radio
    // channel above, which keeps the old one.
    const uint32_t next = Play(sound, "music");
    Pull(64);
    EXPECT_FALSE(mManager.IsSoundPlaying(music)) << "discard old: the first is cut";
    EXPECT_TRUE(mManager.IsSoundPlaying(next));
}

TEST_F(SoundManager, TheInGameChannelsPauseAndResumeWithoutTheMusic) {
    ASSERT_TRUE(Start());
    Write("a.wav", 2.0, 12000);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("a.wav"));
    const uint32_t ambient = Play(sound, "ambient");
    const uint32_t music = Play(sound, "music");
    // Both sounds advance a little first, so the ambient position to compare with is taken from a
    // running sound.
    Pull(441);
    const float ambientAt = mManager.GetSoundCurrentTime(ambient);
    mManager.PauseInGameChannels();
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsPaused());
    // Ten times the frames of the first pull: at 44100 Hz that is 0.1 s, which brings the music to
    // about 0.11 s while the ambient sound should stay near 0.01 s.
    Pull(4410);
    mManager.Update();
    EXPECT_NEAR(mManager.GetSoundCurrentTime(ambient), ambientAt, 0.02) << "the ambient channel stands still";
    EXPECT_GT(mManager.GetSoundCurrentTime(music), 0.09f) << "the music plays on";
    mManager.ResumeInGameChannels();
    Pull(4410);
    EXPECT_GT(mManager.GetSoundCurrentTime(ambient), ambientAt + 0.05f);
    // Stopping has the same scope as pausing: the ambient sound ends and the music goes on.
    mManager.StopInGameChannels();
    Pull(64);
    EXPECT_FALSE(mManager.IsSoundPlaying(ambient));
    EXPECT_TRUE(mManager.IsSoundPlaying(music));
}

// Levels loaded and ended back to back play their sounds with no Update
// between: finished entries still go once past 64, so the list stays bounded.
TEST_F(SoundManager, FinishedInstancesArePrunedWithoutUpdatesWhenMorePlay) {
    ASSERT_TRUE(Start());
    Write("short.wav", 0.01);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("short.wav"));
    uint32_t last = kNone;
    for (int i = 0; i < 300; ++i) {
        last = Play(sound);
        ASSERT_NE(last, kNone);
        // The file lasts 441 samples, so this pull plays it to its end and its entry is finished
        // before the next Play.
        Pull(4410);
        // At most 64 finished entries plus the one just added.
        ASSERT_LE(CSoundManagerProbe(mManager).GetInstanceCount(), 65u) << "after play " << i + 1;
    }
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsInstance(last)) << "the newest entry stays";
}

TEST_F(SoundManager, FinishedInstancesArePrunedPast64AndTheCacheKeeps30Seconds) {
    ASSERT_TRUE(Start());
    Write("short.wav", 0.01);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("short.wav"));
    // Exactly at the limit: all 64 finish in the pull below, and Update leaves them because
    // pruning begins above 64.
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(Play(sound), kNone);
    }
    Pull(4410);
    mManager.Update();
    EXPECT_EQ(CSoundManagerProbe(mManager).GetInstanceCount(), 64u) << "64 finished entries stay";
    ASSERT_NE(Play(sound), kNone);
    mManager.Update();
    // All the finished entries go at once, not just the surplus one. The 65th may still be
    // playing, so one entry may remain.
    EXPECT_LE(CSoundManagerProbe(mManager).GetInstanceCount(), 1u) << "the 65th: every finished entry goes";

    Write("a12.wav", 12.0);
    Write("b10.wav", 10.0);
    Write("c9.wav", 9.0);
    const uint32_t a = mManager.RegisterSound(vdl::resFileId("a12.wav"));
    const uint32_t b = mManager.RegisterSound(vdl::resFileId("b10.wav"));
    const uint32_t c = mManager.RegisterSound(vdl::resFileId("c9.wav"));
    mManager.Update();
    // Asking for the duration loads the file without playing it. The Update between two requests
    // gives the sounds different times of last use, which fixes the order in which they are
    // dropped.
    mManager.GetSoundDuration(a);
    mManager.Update();
    mManager.GetSoundDuration(b);
    mManager.Update();
    mManager.GetSoundDuration(c);
    // 0.01 + 12 + 10 + 9 s is about 31.01 s. Going over the limit is allowed until the next Update
    // trims the cache.
    EXPECT_GT(CSoundManagerProbe(mManager).GetLoadedDuration(), 31.0);
    mManager.Update();
    // Least recently used first: the short sound, then the 12 s one, which
    // brings the total below 30 s.
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsLoaded(sound));
    EXPECT_FALSE(CSoundManagerProbe(mManager).IsLoaded(a));
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsLoaded(b));
    EXPECT_TRUE(CSoundManagerProbe(mManager).IsLoaded(c));
    // Dropping the short sound leaves 31 s, still above 30, so the 12 s sound goes too and 10 + 9
    // = 19 s stay.
    EXPECT_NEAR(CSoundManagerProbe(mManager).GetLoadedDuration(), 19.0, 1e-3);
}

// The mixer's own reference mix is the oracle of what an instance at half
// volume on a 2D channel sounds like.
TEST_F(SoundManager, AnInstanceAtHalfVolumeMixesByteForByteAsTheMixersReference) {
    ASSERT_TRUE(Start());
    const uint32_t frames = 2048;
    std::vector<uint8_t> wave = sndtest::ConstantWave(44100, 16, 1, frames, 9000);
    for (uint32_t f = 0; f < frames; ++f) {  // a ramp, so a shifted or rescaled mix shows
        // Runs from -10000 up in steps of 13 and wraps: frame 1538 gives 9994 and frame 1539 gives
        // -9993.
        const int16_t v = int16_t(int(f * 13 % 20000) - 10000);
        // The samples start after the 44-byte header and are stored low byte first, two bytes to a
        // mono frame.
        wave[44 + 2 * f] = uint8_t(uint16_t(v));
        wave[45 + 2 * f] = uint8_t(uint16_t(v) >> 8);
    }
    std::ofstream("ramp.wav", std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), long(wave.size()));
    const uint32_t id = Play(mManager.RegisterSound(vdl::resFileId("ramp.wav")), "ambient");
    ASSERT_NE(id, kNone);
    // Set before the first pull, so that all the mixed frames are at half volume.
    mManager.SetSoundVolume(id, 0.5f);

    vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
    const vdl::sal::CAudioOut::TOutputParams params = output->GetParams();
    const unsigned frameBytes = params.mBitsPerSample / 8 * (params.mStereo ? 2 : 1);
    const unsigned pulled = 1024;
    const uint8_t* bytes = output->Pull(pulled);
    // Copied out of the output's buffer before anything else is done with it.
    const std::vector<uint8_t> mixed(bytes, bytes + size_t(pulled) * frameBytes);

    vdl::snd::CMixerData data;
    data.mBitsPerSample = 16;
    data.mSampleRate = 44100;
    data.mFrameCount = frames;
    // Points into wave, which therefore has to stay alive and unchanged until the reference has
    // been mixed.
    data.mSamples = wave.data() + 44;
    data.mByteCount = frames * 2;
    // Starts the reference voice at the same 0.5 and takes the rate from the output, so the two
    // mixes differ if the manager scales the level a second time.
    std::vector<sndtest::RefVoice> voices{sndtest::RefStart(data, 0.5f, 0.0f, 0.0f, 1.0f, params.mSampleRate, 255)};
    const std::vector<uint8_t> reference =
        sndtest::RefProcess(voices, {pulled}, 4096, true, params.mStereo, params.mBitsPerSample);
    EXPECT_TRUE(mixed == reference) << "the manager adds nothing to the instance's own level";
}

// A 3-D sound on the general player is attenuated with its distance from the
// listener (4 to 12500 world units); the listener follows the camera.
TEST_F(SoundManager, APositionedSoundFadesWithItsDistanceFromTheListener) {
    ASSERT_TRUE(Start());
    Write("tone.wav", 1.0, 12000);
    const uint32_t sound = mManager.RegisterSound(vdl::resFileId("tone.wav"));
    // The listener is put away from the origin, so the last check can tell a listener that follows
    // the camera from one that stays at 0.
    mManager.UpdateListenerParameters(GVec3<float>(100.0f, 0.0f, 0.0f), vdl::numeric::TQuaternion<float>::Identity());
    // Plays a new instance at the given position and returns the highest level of the first
    // channel. The position is set before the pull, so no frame is mixed at another place.
    auto peakAt = [&](const GVec3<float>& position) {
        const uint32_t id = Play(sound);
        mManager.SetSoundPosition(id, position);
        vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
        const unsigned frameBytes = output->GetParams().mBitsPerSample / 8 * (output->GetParams().mStereo ? 2 : 1);
        const uint8_t* bytes = output->Pull(512);
        int64_t peak = 0;
        for (unsigned f = 0; f < 512; ++f) {
            int32_t left = 0;
            std::memcpy(&left, bytes + size_t(f) * frameBytes, output->GetParams().mBitsPerSample == 32 ? 4 : 2);
            // Taken in 64 bits because the magnitude of the lowest 32-bit value does not fit in
            // 32. The result is in the output's own sample units, so it serves to compare calls
            // with each other.
            peak = std::max<int64_t>(peak, std::abs(int64_t(left)));
        }
        // Stopped and flushed with a short pull, so that the next measurement does not include
        // this instance.
        mManager.StopSound(id);
        output->Pull(64);
        return peak;
    };
    // The distances from the listener are 2, 400 and 20000: inside the minimum of 4, within the
    // range, and beyond the maximum of 12500.
    const int64_t near = peakAt(GVec3<float>(100.0f, -2.0f, 0.0f));
    const int64_t middle = peakAt(GVec3<float>(100.0f, -400.0f, 0.0f));
    const int64_t far = peakAt(GVec3<float>(100.0f, -20000.0f, 0.0f));
    EXPECT_GT(near, 0);
    EXPECT_LT(middle, near) << "farther is quieter";
    EXPECT_GT(middle, 0);
    EXPECT_EQ(far, 0) << "past the maximum distance";
    // This point is 2 units from the origin but about 100 from the listener, so it has to be
    // quieter than the near one.
    EXPECT_LT(peakAt(GVec3<float>(0.0f, -2.0f, 0.0f)), near) << "the listener stands at the camera, not at the origin";
}

}  // namespace

// The sound manager of a started front end (its package, its settings and
// the null output, pulled by hand): the volume settings reach their channels,
// the confirmation beep follows the last change by seven updates, mute drives
// the master volume; the music modules keep their music playing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestProbes.h"
#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "telemetry/Telemetry.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CStateManager.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace {

using vdl::GR4::CSoundManager;
using TName = CSoundManager::TName;

class SoundVolumes : public frontendtest::FrontEndFixture {
protected:
    CSoundManager& Sounds() { return vdl::GR4::CSingleton<CSoundManager>::Get(); }
    // The first frame starts the sound system (and enters the title).
    CSoundManager& Started() {
        mEngine = &Start();
        mEngine->Update(0.0);
        EXPECT_TRUE(Sounds().IsOk());
        return Sounds();
    }
    void Pull(unsigned frames) { vdl::sal::CAudioOutIPhone::Current()->Pull(frames); }
    vdl::GR4::CEngine* mEngine = nullptr;
};

TEST_F(SoundVolumes, TheEffectsSliderSetsTheInGameTargetsAndIsConfirmedSevenUpdatesAfterItsLastMove) {
    CSoundManager& sounds = Started();
    ASSERT_EQ(vdl::GR4::TicksToGuiConfirmation(), 7) << "30 ticks a second";
    EXPECT_EQ(sounds.mAmbient.mChannel.GetVolume(), 1.0f) << "100 by default";
    SetReal("fx_volume", 60.0f);
    sounds.Update();
    SetReal("fx_volume", 40.0f);  // still moving
    sounds.Update();
    for (const CSoundManager::TChannel* channel :
         {&sounds.mAmbient, &sounds.mAmbient2, &sounds.mCutscene, &sounds.mSpecial.at(TName("ally_chatter"))}) {
        EXPECT_FLOAT_EQ(channel->mChannel.GetVolume(), 0.4f);
    }
    EXPECT_EQ(sounds.mMusic.mChannel.GetVolume(), 1.0f) << "the music keeps its volume";
    // The update that saw the move counts as the first of seven.
    for (int i = 2; i < 7; ++i) {
        sounds.Update();
        Pull(64);
        EXPECT_FALSE(sounds.mConfirm.mChannel.IsPlaying()) << "update " << i;
    }
    sounds.Update();
    Pull(64);
    EXPECT_TRUE(sounds.mConfirm.mChannel.IsPlaying()) << "the seventh update beeps";
    EXPECT_FLOAT_EQ(sounds.mConfirm.mChannel.GetVolume(), 0.4f) << "at the new level";
}

TEST_F(SoundVolumes, TheMusicSliderDrivesTheMusicChannelOnly) {
    CSoundManager& sounds = Started();
    SetReal("music_volume", 30.0f);
    sounds.Update();
    EXPECT_FLOAT_EQ(sounds.mMusic.mChannel.GetVolume(), 0.3f);
    EXPECT_EQ(sounds.mAmbient.mChannel.GetVolume(), 1.0f);
    EXPECT_EQ(Real("previous_music_volume"), 30.0f) << "kept for the device's music";
    EXPECT_EQ(Real("music_enabled"), 1.0f) << "the host has no other music player";
    // Anything that put the channels elsewhere is undone by a full update.
    sounds.mMusic.SetVolume(0.9f);
    sounds.mAmbient.SetVolume(0.1f);
    sounds.UpdateFromSettings();
    EXPECT_FLOAT_EQ(sounds.mMusic.mChannel.GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(sounds.mAmbient.mChannel.GetVolume(), 1.0f);
}

TEST_F(SoundVolumes, TheDevicesOwnMusicHoldsTheGamesDownUntilAMoveStopsIt) {
    CSoundManager& sounds = Started();
    vdl::GR4::TDeviceRecord& device = vdl::GR4::DeviceRecord();
    SetReal("music_volume", 30.0f);
    sounds.Update();
    device.musicPlaybackState = 1;  // the device's player starts
    sounds.CheckIPodMusic();
    EXPECT_EQ(Real("music_volume"), 0.0f);
    EXPECT_EQ(Real("music_enabled"), 0.0f);
    EXPECT_EQ(Real("previous_music_volume"), 30.0f);
    EXPECT_EQ(sounds.mMusic.mChannel.GetVolume(), 0.0f);
    // A move of the slider meanwhile stops the device's music and takes the
    // kept volume back.
    const uint32_t stops = device.musicStops;
    SetReal("music_volume", 50.0f);
    sounds.Update();
    EXPECT_EQ(device.musicStops, stops + 1);
    EXPECT_EQ(device.musicPlaybackState, 0);
    EXPECT_EQ(Real("music_volume"), 30.0f);
    // Its stop seen, the game's music is enabled at the kept volume.
    sounds.CheckIPodMusic();
    EXPECT_EQ(Real("music_enabled"), 1.0f);
    EXPECT_FLOAT_EQ(sounds.mMusic.mChannel.GetVolume(), 0.3f);
    device = vdl::GR4::TDeviceRecord();
}

TEST_F(SoundVolumes, MuteSetsTheMasterVolumeAtOnceAndItsValueIsTruncated) {
    CSoundManager& sounds = Started();
    const struct {
        float setting;
        float master;
    } cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.7f, 0.0f}, {2.0f, 1.0f}, {-0.5f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        SetReal("mute_sound", c.setting);
        sounds.Update();
        EXPECT_EQ(sounds.GetDevice().GetMasterVolume(), c.master);
    }
    SetReal("mute_sound", 1.0f);
    for (int i = 0; i < 7; ++i) {
        sounds.Update();
    }
    Pull(64);
    EXPECT_TRUE(sounds.mConfirm.mChannel.IsPlaying());
    EXPECT_EQ(sounds.mConfirm.mChannel.GetVolume(), 0.0f) << "muted: the beep is silent";
}

TEST_F(SoundVolumes, TheTitleMusicComesBackAfterAnotherSoundCutsItAndLeavingReleasesIt) {
    CSoundManager& sounds = Started();
    ASSERT_TRUE(mEngine->mStateManager->IsModuleActive(TName("BackgroundMusic")));
    Pull(256);
    mEngine->Update(0.0);
    const uint32_t music = sounds.RegisterSound(vdl::resFileId("sounds/ui/Snowy_Mountains__11kHz_LONGER.wav"));
    sounds.UnregisterSound(music);  // the id only; the module keeps its own registration
    Pull(256);
    ASSERT_TRUE(sounds.IsChannelPlaying(TName("music"), TName()));
    const uint32_t click = sounds.RegisterSound(vdl::resFileId("sounds/fx/click_8bit.wav"));
    const uint32_t cut = sounds.PlaySound(click, TName("music"), TName(), 0.0f);
    ASSERT_NE(cut, CSoundManager::kNone);
    sounds.StopSound(cut);
    sounds.RemoveSound(cut);
    Pull(256);
    EXPECT_FALSE(sounds.IsChannelPlaying(TName("music"), TName())) << "the music channel discarded the music";
    vdl::GR4::CSoundManagerProbe(sounds).ClearCalls();
    // Frames with the mix between them, as the host pulls it.
    mEngine->Update(0.0);  // the module sees its music stopped
    Pull(256);
    mEngine->Update(0.0);  // and starts it again
    Pull(256);
    mEngine->Update(0.0);
    Pull(256);
    EXPECT_TRUE(sounds.IsChannelPlaying(TName("music"), TName()));
    bool looped = false;
    for (const std::string& call : vdl::GR4::CSoundManagerProbe(sounds).GetCalls()) {
        looped = looped || call.find("SetSoundLoop") == 0;
    }
    EXPECT_TRUE(looped) << "the new instance loops";

    mEngine->mStateManager->SetState(TName("Credits"));
    EXPECT_FALSE(mEngine->mStateManager->IsModuleActive(TName("BackgroundMusic")));
    EXPECT_FALSE(vdl::GR4::CSoundManagerProbe(sounds).IsRegistered(music)) << "leaving releases the registration";
    Pull(256);
    EXPECT_FALSE(sounds.IsChannelPlaying(TName("music"), TName()));
}

}  // namespace

namespace {

// Every update leaves the levels the settings hold, whatever changed since the
// last one: the settings (to new values or the same), or the levels set
// directly on the manager, or nothing at all.
TEST_F(SoundVolumes, EveryUpdateLeavesTheLevelsOfTheSettings) {
    CSoundManager& sounds = Started();
    std::mt19937 random(20270102);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        switch (random() % 6) {
            case 0: SetReal("fx_volume", float(random() % 5) * 25.0f); break;
            case 1: SetReal("music_volume", float(random() % 5) * 25.0f); break;
            case 2: SetReal("mute_sound", float(random() % 3)); break;
            case 3: sounds.SetFXVolume(float(random() % 101), false); break;
            case 4: sounds.SetMute(random() % 2 != 0, false); break;
            default: break;
        }
        sounds.Update();
        EXPECT_EQ(vdl::GR4::CSoundManagerProbe(sounds).GetFXVolume(), Real("fx_volume"));
        EXPECT_EQ(vdl::GR4::CSoundManagerProbe(sounds).GetMusicVolume(), Real("music_volume"));
        EXPECT_EQ(vdl::GR4::CSoundManagerProbe(sounds).IsMuted(), Real("mute_sound") == 1.0f);
    }
}

}  // namespace

// The sound manager's volumes, mute, confirmation beep and the device's own
// music, following the settings store.
#include "sound/CSoundManager.h"
#include "ids/GIDs.h"
#include "telemetry/Telemetry.h"

#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"

namespace vdl {
namespace GR4 {

namespace {

using TKey = gui::CSettings::TStr;

const TKey& MusicVolumeKey() {
    // Static, so the key is built on the first call and the returned reference stays valid
    // afterwards; the other key functions work the same way.
    static const TGID key("music_volume");
    return key;
}
const TKey& FXVolumeKey() {
    static const TGID key("fx_volume");
    return key;
}
const TKey& MuteKey() {
    static const TGID key("mute_sound");
    return key;
}
const TKey& MusicEnabledKey() {
    static const TGID key("music_enabled");
    return key;
}
const TKey& PreviousMusicKey() {
    static const TGID key("previous_music_volume");
    return key;
}

bool MutedIn(const gui::CSettings& settings) {
    const float value = settings.GetTReal(MuteKey());
    // Truncated toward zero, then compared with 1 (1.7 is muted, 2 is not).
    return value >= 1.0f && value < 2.0f;
}

}  // namespace

int32_t TicksToGuiConfirmation() {
    // The fraction is cut off: at 30 ticks per second 7.5 would become 7. A result of 0 would keep
    // CountDown from playing the beep.
    static const int32_t ticks = int32_t(float(TICKS_PER_SECOND) * 0.25f);
    return ticks;
}

void CSoundManager::ApplyFXVolume() {
    // Levels are held in percent and players take a fraction, so 50 becomes 0.5.
    const float volume = mFXVolume * 0.01f;
    mCutscene.SetVolume(volume);
    ForInGameTargets([](TVirtualPlayer& target, float level) { target.SetVolume(level); }, volume);
}

void CSoundManager::SetFXVolume(float volume, bool confirm) {
    // An unchanged level returns before the countdown is touched. A further change restarts it, so
    // a dragged slider beeps once it has come to rest.
    if (volume == mFXVolume) {
        return;
    }
    if (confirm) {
        mFXCountdown = TicksToGuiConfirmation();
    }
    mFXVolume = volume;
    ApplyFXVolume();
}

// Without force, a changed level also updates the store and may be replaced by the remembered one.
// With force the given level is just applied, changed or not, and stopDeviceMusic has no effect.
void CSoundManager::SetMusicVolume(float volume, bool confirm, bool force, bool stopDeviceMusic) {
    if (volume == mMusicVolume) {
        if (!force) {
            return;
        }
    } else if (!force) {
        if (gui::CSettings* settings = Settings()) {
            if (IsIPodPlayingMusic()) {
                if (stopDeviceMusic) {
                    StopIPodMusic();
                }
                // A new level chosen while the device plays brings back the remembered one: with
                // 70 remembered, a request for 30 ends as 70 in the store and in mMusicVolume, and
                // as 0.7 on the player.
                volume = settings->GetTReal(PreviousMusicKey());
                settings->SetTReal(MusicVolumeKey(), volume);
            } else {
                settings->SetTReal(PreviousMusicKey(), volume);
            }
        }
    }
    if (confirm) {
        mMusicCountdown = TicksToGuiConfirmation();
    }
    mMusicVolume = volume;
    mMusic.SetVolume(volume * 0.01f);
}

void CSoundManager::SetMute(bool mute, bool confirm) {
    if (mute == mMute) {
        return;
    }
    if (confirm) {
        mMuteCountdown = TicksToGuiConfirmation();
    }
    mMute = mute;
    // Muting acts on the device's master volume, so the players keep their own levels for when it
    // is lifted.
    mDevice.SetMasterVolume(mute ? 0.0f : 1.0f);
}

void CSoundManager::UpdateFromSettings() {
    gui::CSettings* settings = Settings();
    if (settings == nullptr) {
        return;
    }
    const bool playing = IsIPodPlayingMusic();
    settings->SetTReal(MusicEnabledKey(), playing ? 0.0f : 1.0f);
    if (playing != mDeviceMusicPlaying) {
        if (playing) {
            // Saved before the next line zeroes it, or the level to come back to would be lost.
            settings->SetTReal(PreviousMusicKey(), settings->GetTReal(MusicVolumeKey()));
            settings->SetTReal(MusicVolumeKey(), 0.0f);
        } else {
            settings->SetTReal(MusicVolumeKey(), settings->GetTReal(PreviousMusicKey()));
        }
        mDeviceMusicPlaying = playing;
    }
    const float fx = settings->GetTReal(FXVolumeKey());
    // Made to differ from fx so that SetFXVolume does not return early and the level reaches the
    // players.
    mFXVolume = fx + 1.0f;
    mMusicVolume = settings->GetTReal(MusicVolumeKey());
    const bool mute = MutedIn(*settings);
    mMute = !mute;
    SetFXVolume(fx, false);
    // Forced, so that an equal level still reaches the player and the store is not written.
    SetMusicVolume(mMusicVolume, false, true, true);
    mMute = mute;
    mDevice.SetMasterVolume(mute ? 0.0f : 1.0f);
}

void CSoundManager::CheckIPodMusic() {
    const bool playing = IsIPodPlayingMusic();
    if (playing == mDeviceMusicPlaying) {
        return;
    }
    gui::CSettings* settings = Settings();
    if (settings == nullptr) {
        // mDeviceMusicPlaying is still the old value here, so a later call with a store can handle
        // the change.
        return;
    }
    float volume = 0.0f;
    if (playing) {
        settings->SetTReal(PreviousMusicKey(), settings->GetTReal(MusicVolumeKey()));
    } else {
        volume = settings->GetTReal(PreviousMusicKey());
    }
    settings->SetTReal(MusicVolumeKey(), volume);
    settings->SetTReal(MusicEnabledKey(), playing ? 0.0f : 1.0f);
    // Kept equal to the store. Otherwise the next VolumePass would take the 0 for a newly chosen
    // level, and SetMusicVolume would stop the device's music.
    mMusicVolume = volume;
    mMusic.SetVolume(volume * 0.01f);
    mDeviceMusicPlaying = playing;
}

void CSoundManager::PlayConfirmation(float volume) {
    mConfirm.SetVolume(volume);
    const sndSound sound = GetSound(mConfirmSound);
    if (sound.IsOk()) {
        mConfirm.Play(sound, 0.0f);
    }
}

void CSoundManager::CountDown(int32_t& countdown, float volume) {
    // Fires on the step from 1 to 0 and then rests at 0: a countdown of 3 plays on the third call.
    if (countdown > 0 && --countdown == 0) {
        PlayConfirmation(volume);
    }
}

void CSoundManager::VolumePass() {
    gui::CSettings* settings = Settings();
    if (settings == nullptr) {
        return;
    }
    // The pass sets a level only where the store's differs from the one
    // held; with the store unchanged and the levels as it left them, it would
    // set none. (A level that is not a number never compares equal.)
    const bool unchanged = settings == mPassSettings && settings->GetRevision() == mPassRevision &&
                           mFXVolume == mPassFXVolume && mMusicVolume == mPassMusicVolume && mMute == mPassMute;
    if (!unchanged) {
        SetFXVolume(settings->GetTReal(FXVolumeKey()), true);
        SetMusicVolume(settings->GetTReal(MusicVolumeKey()), true, false, true);
        const bool mute = MutedIn(*settings);
        if (mute != mMute) {
            mMute = mute;
            mMuteCountdown = TicksToGuiConfirmation();
            mDevice.SetMasterVolume(mute ? 0.0f : 1.0f);
        }
        mPassSettings = settings;
        // Read after the setters, because SetMusicVolume may itself write to the store and that
        // should not count as a change in the next pass.
        mPassRevision = settings->GetRevision();
        mPassFXVolume = mFXVolume;
        mPassMusicVolume = mMusicVolume;
        mPassMute = mMute;
    }
    // Outside the block above, since a countdown has to run on through passes in which nothing
    // changes.
    CountDown(mFXCountdown, mFXVolume * 0.01f);
    CountDown(mMusicCountdown, mMusicVolume * 0.01f);
    CountDown(mMuteCountdown, mMute ? 0.0f : mFXVolume * 0.01f);
}

}  // namespace GR4
}  // namespace vdl

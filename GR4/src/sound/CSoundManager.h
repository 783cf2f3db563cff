// The game's single front to the engine's sound mixer: sound files registered
// under never-reused ids and loaded on first use (the least recently used
// unloaded past 30 s of loaded sound), playing instances under never-reused
// ids, fades counted in updates, the fixed channels and players, the
// special-purpose channels of "data/sound_config.bin", the volume settings
// with their confirmation beep, and the device's own music. The sound system
// starts lazily (the first Update or sound lookup) and restarts itself when
// its device is gone. Every call a caller makes is also appended to a call
// list ("PlaySound 2 ambient -> 5", ...) that tests compare. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "snd/snd.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class vdlEngine;

// Sound-manager updates between a volume change and its confirmation beep:
// a quarter of a second of logic ticks, truncated (7 at 30 ticks per second).
int32_t TicksToGuiConfirmation();

// The spoken sound `file` in the current language: "<folder>/<code>/<name>"
// when the current language is not English and the file system holds that
// file with bytes, else `file` itself (the English voice).
resFileId SpokenSoundFile(const resFileId& file);

class CSoundManager {
public:
    static constexpr const char* kSingletonName = "CSoundManager";
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // No sound, no instance.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Calls kept in the list (the oldest go first).
    static constexpr uint32_t kMaxCalls = 4096;
    // Finished instances are pruned once the map holds more than this.
    static constexpr uint32_t kPruneAbove = 64;
    // Seconds of sound kept loaded after each update.
    static constexpr double kMaxLoadedSeconds = 30.0;
    static constexpr const char* kConfirmSound = "sounds\\ui\\GUI_Confirm_UPDATE_8kHz.wav";

    // What a sound is played on: a mixer channel or a player.
    class TVirtualPlayer {
    public:
        virtual ~TVirtualPlayer() = default;
        virtual sndInstance Play(const sndSound& sound, float start) = 0;
        virtual void Pause() = 0;
        virtual void Resume() = 0;
        virtual bool IsOk() const = 0;
        virtual void Reset() = 0;
        virtual void SetVolume(float volume) = 0;
        virtual void Stop() = 0;
    };
    class TChannel : public TVirtualPlayer {
    public:
        explicit TChannel(sndChannel::EChannelPolicy policy = sndChannel::eChannelInterrupt) : mPolicy(policy) {}
        sndInstance Play(const sndSound& sound, float start) override;
        void Pause() override { mChannel.Pause(); }
        void Resume() override { mChannel.Resume(); }
        bool IsOk() const override { return mChannel.IsOk(); }
        void Reset() override;
        void SetVolume(float volume) override { mChannel.SetVolume(volume); }
        void Stop() override { mChannel.Stop(); }
        // One special-purpose channel from its description. The description is
        // checked before a channel is taken, so a refused one takes none.
        bool Load(const res::CResLock& description, sndDevice& device);

        sndChannel::EChannelPolicy mPolicy;
        sndChannel mChannel;
        std::vector<TName> mTags;
        bool mIs2D = false;
    };
    class TPlayer : public TVirtualPlayer {
    public:
        explicit TPlayer(sndPlayer::EPlayerPolicy policy) : mPolicy(policy) {}
        sndInstance Play(const sndSound& sound, float start) override;
        void Pause() override { mPlayer.Pause(); }
        void Resume() override { mPlayer.Resume(); }
        bool IsOk() const override { return mPlayer.IsOk(); }
        void Reset() override { mPlayer.Release(); }
        void SetVolume(float volume) override { mPlayer.SetVolume(volume); }
        void Stop() override { mPlayer.Stop(); }

        sndPlayer::EPlayerPolicy mPolicy;
        sndPlayer mPlayer;
    };

    CSoundManager();
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // The front end's device and media library: the sound system runs on them
    // instead of opening a device of its own (empty handles: its own).
    void Init(const sndDevice& device, const sndMediaLibrary& library);
    // Starts the sound system; false at the first step that fails.
    bool Init();
    // The configuration: the players and the special-purpose channels.
    bool Load(const res::CResLock& config);
    // Shuts the sound system down; `forgetSounds` false keeps the
    // registrations for a later Init; true forgets them and lets the front
    // end's device go.
    void End(bool forgetSounds);
    bool IsOk() const;
    // The target of a play request (null: none) and its name.
    TVirtualPlayer* FindPlayer(const TName& tag, const TName& channel, TName* used = nullptr);
    const TVirtualPlayer* FindPlayer(const TName& tag, const TName& channel, TName* used = nullptr) const;

    // Once a frame; false when the sound system could not be restarted.
    bool Update();

    // Sound ids. The same file (case ignored) gives the same id, counted; an
    // empty file id or one outside the content gives kNone. Nothing is loaded.
    uint32_t RegisterSound(const resFileId& file);
    void UnregisterSound(uint32_t sound);
    // The file of a registered sound; null for an id not registered.
    const resFileId* GetSoundFile(uint32_t sound) const;
    // Loads the sound when needed; empty when it cannot be had.
    sndSound GetSound(uint32_t sound);
    double GetSoundDuration(uint32_t sound);

    // A new instance id, or kNone when nothing plays.
    uint32_t PlaySound(uint32_t sound, const TName& tag, const TName& channel, float offset);
    void StopSound(uint32_t instance);
    // Cancels the instance's first fade; without one, forgets the instance.
    void RemoveSound(uint32_t instance);
    // Pause and resume the whole target the instance plays on.
    void PauseSound(uint32_t instance);
    void ResumeSound(uint32_t instance);
    void SetSoundVolume(uint32_t instance, float volume);
    float GetSoundVolume(uint32_t instance) const;
    void SetSoundLoop(uint32_t instance, bool loop);
    void SetSoundPosition(uint32_t instance, const GVec3<float>& position);
    bool IsSoundPlaying(uint32_t instance) const;
    float GetSoundCurrentTime(uint32_t instance) const;
    // From one volume to the other over `updates` updates; the volume is
    // `from` at once.
    void SetSoundVolumeFade(uint32_t instance, float from, float to, uint32_t updates);
    // The listener at the camera, facing along its yaw.
    void UpdateListenerParameters(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation);
    void UpdateListenerParameters(const GPosQuat<float>& pose) { UpdateListenerParameters(pose.mPos, pose.mQuat); }
    // The general and chatter players, the ambient and special channels.
    void PauseInGameChannels();
    void ResumeInGameChannels();
    void StopInGameChannels();
    // Whether an instance started on the request's target is playing.
    bool IsChannelPlaying(const TName& tag, const TName& channel) const;

    // Volumes and mute.
    void SetFXVolume(float volume, bool confirm);
    void SetMusicVolume(float volume, bool confirm, bool force, bool stopDeviceMusic);
    void SetMute(bool mute, bool confirm);
    void UpdateFromSettings();
    // The device's music player as the platform reports it (telemetry's
    // device record): playing, its music keeps the game's music down.
    void CheckIPodMusic();

    // The mixer instance of an id (empty when unknown).
    sndInstance GetInstance(uint32_t instance) const;
    const sndDevice& GetDevice() const { return mDevice; }

    // While set, PlaySound refuses every sound, as a device that cannot play.
    bool mRefusePlay = false;

    struct TSound {
        uint32_t mId = kNone;
        resFileId mFile;
        sndSound mSound;
        uint32_t mLastUse = 0;
        int32_t mReferences = 0;
    };
    struct TInstance {
        sndInstance mInstance;
        TVirtualPlayer* mTarget = nullptr;
    };
    struct TVolumeFade {
        uint32_t mInstance = kNone;
        uint32_t mLeft = 0;
        uint32_t mTotal = 0;
        float mFrom = 0.0f;
        float mTo = 0.0f;
    };
    // Special-purpose channels in a fixed order of their names (case ignored).
    struct TNameOrder {
        bool operator()(const TName& a, const TName& b) const;
    };

    TChannel mAmbient;
    TChannel mAmbient2;
    TChannel mMusic;
    TChannel mCutscene;
    TChannel mConfirm;
    TPlayer mGeneral;
    TPlayer mEnemyChatter;
    std::map<TName, TChannel, TNameOrder> mSpecial;

private:
    // Its tests ask after registrations, loads, instances, volumes and the
    // calls it noted, and step the fades, through CSoundManagerProbe.
    friend struct CSoundManagerProbe;

    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    TSound* FindSound(uint32_t sound);
    const TSound* FindSound(uint32_t sound) const;
    TInstance* FindInstance(uint32_t instance) const;
    void EraseInstance(std::map<uint32_t, TInstance>::iterator entry);
    void Unload(TSound& sound);
    void FadeStep();
    void PruneFinished();
    void ProcessCachedSounds();
    void VolumePass();
    void CountDown(int32_t& countdown, float volume);
    void PlayConfirmation(float volume);
    void ApplyFXVolume();
    // The general and chatter players, both ambient channels, then the
    // special-purpose channels.
    void ForInGameTargets(void (*apply)(TVirtualPlayer&, float), float value);
    // The running engine's settings (null without an engine).
    static gui::CSettings* Settings();

    std::vector<TSound> mSounds;
    uint32_t mNextSound = 0;
    double mLoadedDuration = 0.0;
    uint32_t mUseCounter = 0;
    sndAPI mApi;
    sndDevice mDevice;
    sndMediaLibrary mLibrary;
    // The front end's own, when it handed them over.
    sndDevice mHostDevice;
    sndMediaLibrary mHostLibrary;
    // Set by Init(device, library): the host owns the one audio output, so an
    // empty device means silent, and no device of our own is opened.
    bool mHosted = false;
    bool mMute = false;
    float mMusicVolume = 0.0f;
    float mFXVolume = 0.0f;
    uint32_t mConfirmSound = kNone;
    int32_t mMusicCountdown = 0;
    int32_t mFXCountdown = 0;
    int32_t mMuteCountdown = 0;
    // The store, its revision and the levels the last volume pass left: a
    // pass that finds them all again has nothing to set.
    const gui::CSettings* mPassSettings = nullptr;
    uint32_t mPassRevision = 0;
    float mPassMusicVolume = 0.0f;
    float mPassFXVolume = 0.0f;
    bool mPassMute = false;
    std::map<uint32_t, TInstance> mInstances;
    uint32_t mNextInstance = 0;
    mutable uint32_t mCachedId = kNone;
    mutable TInstance* mCached = nullptr;
    std::vector<TVolumeFade> mFades;
    bool mDeviceMusicPlaying = false;
    bool mPaused = false;
    std::deque<std::string> mCalls;
    // What Init reads instead of "data/sound_config.bin" (empty: the file).
    res::CResLock mConfig;
};

}  // namespace GR4
}  // namespace vdl

// The game's sound manager until game sound lands: registered sound files and
// playing instances over the engine's sound device, each played through the
// player of its channel tag (made on the first use of the tag). Without a
// device or a media library nothing is heard, but ids, volumes, loops and
// fades are kept just the same. Every operation is appended to a call list
// ("PlaySound 2 ambient -> 5", ...) so tests can compare what the game asked
// for. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "res/resFileId.h"
#include "snd/snd.h"

namespace vdl {
namespace GR4 {

class CSoundManager {
public:
    static constexpr const char* kSingletonName = "CSoundManager";
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // No sound, no instance.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Calls kept in the list (the oldest go first).
    static constexpr uint32_t kMaxCalls = 4096;
    // Instances kept at once; past it the oldest is stopped and forgotten.
    static constexpr uint32_t kMaxInstances = 512;
    // Tags that get players of their own; later tags share the last one.
    static constexpr uint32_t kMaxTags = 16;
    static constexpr int kChannelsPerTag = 4;

    CSoundManager() = default;
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // The engine's device and media library (empty handles: silent).
    void Init(const sndDevice& device, const sndMediaLibrary& library);
    // Stops every instance and drops the players and registrations.
    void End();
    // Once a frame: the fades advance by the engine clock's milliseconds as
    // game ticks.
    void Update();
    // The same for a clock reading in milliseconds; the first reading only
    // starts the count.
    void Update(uint32_t nowMs);
    // Advances every fade by whole ticks.
    void AdvanceFades(uint32_t ticks);
    void UpdateFromSettings() {}

    // The same file gives the same id (counted); an empty file id or one
    // outside the content gives kNone. A file the library cannot read still
    // gets an id, which plays nothing.
    uint32_t RegisterSound(const resFileId& file);
    void UnregisterSound(uint32_t sound);
    // A new instance id, or kNone for a sound that is not registered.
    uint32_t PlaySound(uint32_t sound, const TName& tag, const TName& name, float offset);
    void StopSound(uint32_t instance);
    void RemoveSound(uint32_t instance);
    // Volumes are clamped to [0, 1]; a volume set directly ends a fade.
    void SetSoundVolume(uint32_t instance, float volume);
    float GetSoundVolume(uint32_t instance) const;
    void SetSoundLoop(uint32_t instance, bool loop);
    void SetSoundPosition(uint32_t instance, const GVec3<float>& position);
    // From one volume to the other over `ticks` game ticks (0: at once).
    void SetSoundVolumeFade(uint32_t instance, float from, float to, uint32_t ticks);
    void UpdateListenerParameters(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation);
    void PauseInGameChannels();
    void ResumeInGameChannels();
    void StopInGameChannels();
    // Whether an instance of the tag is playing (of that file name, unless
    // the name is empty).
    bool IsChannelPlaying(const TName& tag, const TName& sound) const;

    bool IsRegistered(uint32_t sound) const { return mSounds.count(sound) != 0; }
    bool IsInstance(uint32_t instance) const { return mInstances.count(instance) != 0; }
    bool IsPaused() const { return mPaused; }
    uint32_t GetInstanceCount() const { return uint32_t(mInstances.size()); }
    const std::deque<std::string>& GetCalls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }

    // While set, PlaySound refuses every sound, as a device that cannot play.
    bool mRefusePlay = false;

private:
    struct TSound {
        resFileId mFile;
        sndSound mSound;
        uint32_t mReferences = 0;
    };
    struct TInstance {
        uint32_t mSound = kNone;
        TName mTag;
        sndInstance mInstance;
        float mVolume = 1.0f;
        bool mLoop = false;
        bool mStopped = false;
        // A running fade: volumes and ticks done of the whole.
        bool mFading = false;
        float mFrom = 0.0f;
        float mTo = 0.0f;
        uint32_t mFadeTicks = 0;
        uint32_t mFadeDone = 0;
    };
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    sndPlayer PlayerFor(const TName& tag);
    void ApplyVolume(TInstance& instance);

    sndDevice mDevice;
    sndMediaLibrary mLibrary;
    std::map<uint32_t, TSound> mSounds;
    std::map<uint32_t, TInstance> mInstances;
    std::vector<std::pair<TName, sndPlayer>> mPlayers;
    uint32_t mNextSound = 1;
    uint32_t mNextInstance = 1;
    bool mPaused = false;
    bool mClockStarted = false;
    uint32_t mLastMs = 0;
    // Milliseconds of the clock not yet turned into whole ticks.
    uint32_t mPendingMs = 0;
    std::deque<std::string> mCalls;
};

}  // namespace GR4
}  // namespace vdl

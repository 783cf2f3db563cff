// The sound library's public face: small handles, each holding one counted
// reference to a vdl::snd object. Copying a handle adds a reference,
// assignment takes the new reference before it drops the old one. An empty
// handle is valid: its queries answer a neutral value and its commands do
// nothing. Main thread only; the mix runs on the audio thread behind the
// platform output's lock.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace krt {
namespace io {
class CFileId;
}
}  // namespace krt
namespace snd {
class CAPI;
class CDeviceBase;
class CChannelBase;
class CInstance;
class CPlayer;
class CSoundBase;
class CMediaLibrary;
}  // namespace snd

// Shared counting of the handle classes below.
template <class T>
class sndHandle {
public:
    sndHandle() : mObject(nullptr) {}
    explicit sndHandle(T* object);
    sndHandle(const sndHandle& other);
    sndHandle& operator=(const sndHandle& other);
    ~sndHandle();

    T* Get() const { return mObject; }
    bool IsEmpty() const { return mObject == nullptr; }
    void Release();

protected:
    void Set(T* object);
    T* mObject;
};

class sndSound;
class sndChannel;
class sndInstance;
class sndPlayer;
class sndDevice;
class sndMediaLibrary;

class sndSound : public sndHandle<snd::CSoundBase> {
public:
    using sndHandle::sndHandle;
    // The WAVE data was read completely.
    bool IsOk() const;
    double GetDuration() const;
    float GetDefaultPitch() const;
    float GetDefaultVolume() const;
    // Affect only instances made afterwards; negative values are ignored.
    void SetDefaultPitch(float pitch);
    void SetDefaultVolume(float volume);
    resFileId GetFileId() const;
};

class sndInstance : public sndHandle<snd::CInstance> {
public:
    enum EState { eInstanceWaiting = 0, eInstancePlaying = 1, eInstanceStopped = 2 };
    using sndHandle::sndHandle;
    int GetState() const;
    float GetVolume() const;
    // Ignored above 1; values below 0 are accepted (heard as silence).
    void SetVolume(float volume);
    void SetPosition(const GVec3<float>& position);
    // Ignored below 0.
    void SetPitch(float pitch);
    // `count` plays in all while looping; 0 or less repeats until stopped.
    void SetLoop(bool loop, int count);
    float GetPendingTime() const;
    float GetCurrentTime() const;
    void Stop();
    sndSound GetSound() const;
    bool IsOk() const;
};

class sndChannel : public sndHandle<snd::CChannelBase> {
public:
    enum EChannelPolicy { eChannelQueue = 0, eChannelInterrupt = 1, eChannelIfIdle = 2 };
    enum EChannelState { eChannelIdle = 0, eChannelWaiting = 1, eChannelPlaying = 2, eChannelFinishing = 3 };
    using sndHandle::sndHandle;
    sndInstance Play(const sndSound& sound, EChannelPolicy policy, float startOffset);
    void Stop();
    void Pause();
    void Resume();
    void SetAs2D();
    // Ignored unless 0 < min < max.
    void SetAttenuationDistances(float minDistance, float maxDistance);
    // Ignored unless 0 <= volume <= 1.
    void SetVolume(float volume);
    float GetVolume() const;
    bool IsOk() const;
    bool IsPlaying() const;
};

class sndPlayer : public sndHandle<snd::CPlayer> {
public:
    enum EPlayerPolicy { ePlayerDropIfBusy = 0, ePlayerInterrupt = 1 };
    using sndHandle::sndHandle;
    sndInstance Play(const sndSound& sound, EPlayerPolicy policy, float startOffset);
    void Pause();
    void Resume();
    void Stop();
    void SetVolume(float volume);
    void SetAttenuationDistances(float minDistance, float maxDistance);
    bool IsOk() const;
};

class sndDevice : public sndHandle<snd::CDeviceBase> {
public:
    using sndHandle::sndHandle;
    void Update();
    void SetListenerAtVector(const GVec3<float>& atVector);
    void SetListenerPosition(const GVec3<float>& position);
    // Ignored outside [0, 1].
    void SetMasterVolume(float volume);
    void PausePlatform();
    void ResumePlatform();
    bool IsOk() const;
    int GetChannelCount() const;
    int GetSupportedChannelCount() const;
    float GetMasterVolume() const;
    // `count` channels as one pool; maxLatency in seconds.
    sndPlayer GetPlayer(int count, float maxLatency);
    sndChannel GetChannel();
};

class sndMediaLibrary : public sndHandle<snd::CMediaLibrary> {
public:
    // Registrations the library holds at most.
    static constexpr uint32_t kMaxEntries = 1024;
    using sndHandle::sndHandle;
    sndSound RegisterSound(const krt::io::CFileId& fileId);
    void UnregisterSound(const sndSound& sound);
    void UnregisterAll();
};

class sndAPI : public sndHandle<snd::CAPI> {
public:
    using sndHandle::sndHandle;
    // Refers this handle to a new API (releasing any previous one).
    void Create();
    int GetDeviceCount() const;
    // Only once, and only index 0 exists.
    sndDevice GetDevice(int index);
    sndMediaLibrary GetMediaLibrary(const sndDevice& device) const;
};

}  // namespace vdl

/*
 * Implements the handles through which callers use the sound engine. A handle owns one reference
 * to its object or is empty; copying adds a reference and destruction drops it. The methods check
 * for an empty handle and for arguments out of range, then forward to the object, so the classes
 * behind them can rely on those checks. A refused or failed request gives an empty handle, and
 * setters ignore values they refuse.
 */
#include "snd/snd.h"

#include "snd/base/CAPI.h"
#include "snd/base/CChannelBase.h"
#include "snd/base/CDeviceBase.h"
#include "snd/base/CInstance.h"
#include "snd/base/CMediaLibrary.h"
#include "snd/base/CPlayer.h"
#include "snd/base/CSoundBase.h"
#include "krt/io/CFileId.h"

namespace vdl {

// Adds a reference of its own, so an object that already carries one for the caller must go
// through AdoptInstance instead, or it would never be freed.
template <class T>
sndHandle<T>::sndHandle(T* object) : mObject(object) {
    if (mObject != nullptr) mObject->AddRef();
}

template <class T>
sndHandle<T>::sndHandle(const sndHandle& other) : sndHandle(other.mObject) {}

template <class T>
sndHandle<T>& sndHandle<T>::operator=(const sndHandle& other) {
    Set(other.mObject);
    return *this;
}

template <class T>
sndHandle<T>::~sndHandle() {
    Release();
}

template <class T>
void sndHandle<T>::Release() {
    T* old = mObject;
    // Cleared before the reference is dropped, so that if the object is destroyed by the call,
    // this handle already reads as empty.
    mObject = nullptr;
    if (old != nullptr) old->Release();
}

template <class T>
void sndHandle<T>::Set(T* object) {
    // The new object gains its reference before the old one loses its own. When both are the same
    // object with a count of 1, the count goes to 2 and back to 1; the other order would reach 0
    // and destroy it.
    if (object != nullptr) object->AddRef();
    T* old = mObject;
    mObject = object;
    if (old != nullptr) old->Release();
}

// The template's member bodies exist only in this source file, so each handle type that other
// sources link against has to be instantiated here. A new handle type needs its own line.
template class sndHandle<snd::CAPI>;
template class sndHandle<snd::CDeviceBase>;
template class sndHandle<snd::CChannelBase>;
template class sndHandle<snd::CInstance>;
template class sndHandle<snd::CPlayer>;
template class sndHandle<snd::CSoundBase>;
template class sndHandle<snd::CMediaLibrary>;

namespace {

// A handle that takes over the one reference `instance` already carries.
sndInstance AdoptInstance(snd::CInstance* instance) {
    // The handle raises the count from 1 to 2 and the Release below brings it back to 1, now owned
    // by the handle. Releasing first would destroy the instance.
    sndInstance handle(instance);
    if (instance != nullptr) instance->Release();
    return handle;
}

}  // namespace

// ---------------------------------------------------------------- sndSound

bool sndSound::IsOk() const { return mObject != nullptr && mObject->IsLoaded(); }
// An empty handle reports 1 second, not 0; pitch and volume below also read 1.
double sndSound::GetDuration() const { return mObject != nullptr ? double(mObject->mDuration) : 1.0; }
float sndSound::GetDefaultPitch() const { return mObject != nullptr ? mObject->mDefaultPitch : 1.0f; }
float sndSound::GetDefaultVolume() const { return mObject != nullptr ? mObject->mDefaultVolume : 1.0f; }
void sndSound::SetDefaultPitch(float pitch) {
    // Refuses negative values and NaN. The new default reaches only instances created afterwards,
    // as each copies it at construction.
    if (mObject != nullptr && pitch >= 0.0f) mObject->mDefaultPitch = pitch;
}
void sndSound::SetDefaultVolume(float volume) {
    // There is no upper limit here, unlike sndInstance::SetVolume, which refuses values above 1.
    if (mObject != nullptr && volume >= 0.0f) mObject->mDefaultVolume = volume;
}
resFileId sndSound::GetFileId() const { return mObject != nullptr ? mObject->mFileId : resFileId(); }

// ---------------------------------------------------------------- sndInstance

int sndInstance::GetState() const { return mObject != nullptr ? mObject->GetState() : eInstanceStopped; }
// An empty handle reads -1 here, while sndChannel::GetVolume reads 1 in that case.
float sndInstance::GetVolume() const { return mObject != nullptr ? mObject->mVolume.load() : -1.0f; }
void sndInstance::SetVolume(float volume) {
    // The comparison of volume with itself fails only for NaN, which the negated test before it
    // would let through.
    if (mObject != nullptr && !(volume > 1.0f) && volume == volume) mObject->SetVolume(volume);
}
void sndInstance::SetPosition(const GVec3<float>& position) {
    if (mObject != nullptr) mObject->SetPosition(position);
}
void sndInstance::SetPitch(float pitch) {
    if (mObject != nullptr && pitch >= 0.0f) mObject->SetPitch(pitch);
}
void sndInstance::SetLoop(bool loop, int count) {
    if (mObject != nullptr) mObject->SetLoop(loop, count);
}
float sndInstance::GetPendingTime() const { return mObject != nullptr ? mObject->GetPendingTime() : 0.0f; }
float sndInstance::GetCurrentTime() const { return mObject != nullptr ? mObject->GetCurrentTime() : 0.0f; }
void sndInstance::Stop() {
    if (mObject != nullptr) mObject->Stop();
}
// The returned handle holds its own reference, so the sound outlives the instance if the caller
// keeps it.
sndSound sndInstance::GetSound() const { return mObject != nullptr ? sndSound(mObject->mSound.Get()) : sndSound(); }
bool sndInstance::IsOk() const {
    // Tells whether the instance has a loaded sound and a working channel. Its state is not looked
    // at, so an instance that has finished can still be ok.
    return mObject != nullptr && mObject->mSound && mObject->mSound->IsLoaded() && mObject->mChannel != nullptr &&
           mObject->mChannel->IsOk();
}

// ---------------------------------------------------------------- sndChannel

sndInstance sndChannel::Play(const sndSound& sound, EChannelPolicy policy, float startOffset) {
    // A paused channel refuses new sounds instead of queueing them for later. The caller gets an
    // empty handle, whose methods do nothing.
    if (!sound.IsOk() || mObject == nullptr || mObject->IsPaused()) {
        return sndInstance();
    }
    return AdoptInstance(mObject->Play(sound.Get(), policy, startOffset));
}
void sndChannel::Stop() {
    if (mObject != nullptr) mObject->Reset();
}
void sndChannel::Pause() {
    if (mObject != nullptr) mObject->Pause();
}
void sndChannel::Resume() {
    if (mObject != nullptr) mObject->Resume();
}
void sndChannel::SetAs2D() {
    if (mObject != nullptr) mObject->SetAs2D();
}
void sndChannel::SetAttenuationDistances(float minDistance, float maxDistance) {
    // Both distances must be positive and differ, so 1 and 1 is refused. A refused pair leaves
    // both old distances in place.
    if (mObject != nullptr && minDistance > 0.0f && minDistance < maxDistance) {
        mObject->SetAttenuationDistances(minDistance, maxDistance);
    }
}
void sndChannel::SetVolume(float volume) {
    if (mObject != nullptr && volume >= 0.0f && volume <= 1.0f) mObject->SetVolume(volume);
}
float sndChannel::GetVolume() const { return mObject != nullptr ? mObject->GetVolume() : 1.0f; }
bool sndChannel::IsOk() const { return mObject != nullptr && mObject->IsOk(); }
// Reads the channel's started flag, not the value of GetState.
bool sndChannel::IsPlaying() const { return mObject != nullptr && mObject->IsStarted(); }

// ---------------------------------------------------------------- sndPlayer

sndInstance sndPlayer::Play(const sndSound& sound, EPlayerPolicy policy, float startOffset) {
    // This is the player's own pause flag, set by CPlayer::Pause; pausing a single channel through
    // its own handle does not set it.
    if (!sound.IsOk() || mObject == nullptr || mObject->IsPaused()) {
        return sndInstance();
    }
    return AdoptInstance(mObject->Play(sound.Get(), policy, startOffset));
}
void sndPlayer::Pause() {
    if (mObject != nullptr) mObject->Pause();
}
void sndPlayer::Resume() {
    if (mObject != nullptr) mObject->Resume();
}
void sndPlayer::Stop() {
    if (mObject != nullptr) mObject->Stop();
}
void sndPlayer::SetVolume(float volume) {
    if (mObject != nullptr && volume >= 0.0f && volume <= 1.0f) mObject->SetVolume(volume);
}
void sndPlayer::SetAttenuationDistances(float minDistance, float maxDistance) {
    if (mObject != nullptr && minDistance > 0.0f && minDistance < maxDistance) {
        mObject->SetAttenuationDistances(minDistance, maxDistance);
    }
}
bool sndPlayer::IsOk() const { return mObject != nullptr && mObject->IsOk(); }

// ---------------------------------------------------------------- sndDevice

void sndDevice::Update() {
    if (mObject != nullptr) mObject->Update();
}
void sndDevice::SetListenerAtVector(const GVec3<float>& atVector) {
    if (mObject != nullptr) mObject->SetListenerAtVector(atVector);
}
void sndDevice::SetListenerPosition(const GVec3<float>& position) {
    if (mObject != nullptr) mObject->SetListenerPosition(position);
}
void sndDevice::SetMasterVolume(float volume) {
    // The value is passed on unchecked, because CDeviceBase::SetMasterVolume does the range test
    // itself.
    if (mObject != nullptr) mObject->SetMasterVolume(volume);
}
void sndDevice::PausePlatform() {
    if (mObject != nullptr) mObject->PausePlatform();
}
void sndDevice::ResumePlatform() {
    if (mObject != nullptr) mObject->ResumePlatform();
}
bool sndDevice::IsOk() const { return mObject != nullptr && mObject->IsOk(); }
int sndDevice::GetChannelCount() const { return mObject != nullptr ? int(mObject->GetChannelCount()) : 0; }
int sndDevice::GetSupportedChannelCount() const {
    return mObject != nullptr ? int(mObject->GetSupportedChannelCount()) : 0;
}
float sndDevice::GetMasterVolume() const { return mObject != nullptr ? mObject->GetMasterVolume() : 0.0f; }
sndPlayer sndDevice::GetPlayer(int count, float maxLatency) {
    // The sum is taken in 64 bits, since a very large count plus the existing channels could
    // overflow an int. With 32 supported and 30 made, a count of 2 passes and 3 gives an empty
    // player.
    if (mObject == nullptr || int64_t(count) + GetChannelCount() > GetSupportedChannelCount()) {
        return sndPlayer();
    }
    sndPlayer player(mObject->GetPlayer(count, maxLatency));
    // When the pool is incomplete the local handle drops the player on return, but the channels
    // already made stay with the device and still count toward its limit.
    return player.IsOk() ? player : sndPlayer();
}
sndChannel sndDevice::GetChannel() {
    // Channels made for players count here too, because both kinds share the device's one list.
    if (mObject == nullptr || GetChannelCount() >= GetSupportedChannelCount()) {
        return sndChannel();
    }
    sndChannel channel(mObject->GetChannel());
    return channel.IsOk() ? channel : sndChannel();
}

// ---------------------------------------------------------------- sndMediaLibrary

sndSound sndMediaLibrary::RegisterSound(const krt::io::CFileId& fileId) {
    // Entries whose load failed count toward the limit as well, since they stay in the library.
    if (mObject == nullptr || mObject->GetEntryCount() >= kMaxEntries) {
        return sndSound();
    }
    return sndSound(mObject->RegisterSound(fileId));
}
void sndMediaLibrary::UnregisterSound(const sndSound& sound) {
    // IsOk also rules out a null pointer, which the library would match with an entry that has no
    // sound.
    if (mObject != nullptr && sound.IsOk()) mObject->UnregisterSound(sound.Get());
}
void sndMediaLibrary::UnregisterAll() {
    if (mObject != nullptr) mObject->UnregisterAll();
}

// ---------------------------------------------------------------- sndAPI

void sndAPI::Create() { Set(snd::CAPI::Create()); }
int sndAPI::GetDeviceCount() const { return mObject != nullptr ? mObject->mDeviceCount : 0; }
sndDevice sndAPI::GetDevice(int index) {
    // Index 0 passes whatever the device count is, even 0, while a higher index must be below the
    // count: with one device, index 1 is refused. A device is given out only while mCurrentDevice
    // is -1.
    if (mObject == nullptr || index < 0 || (index > 0 && index >= mObject->mDeviceCount) ||
        mObject->mCurrentDevice != -1) {
        return sndDevice();
    }
    sndDevice device(mObject->GetDevice(index));
    return device.IsOk() ? device : sndDevice();
}
sndMediaLibrary sndAPI::GetMediaLibrary(const sndDevice& device) const {
    // Once mMediaLibrary is set, a further request gets an empty handle, so the caller should keep
    // the first one and copy it.
    if (!device.IsOk() || mObject == nullptr || mObject->mMediaLibrary) {
        return sndMediaLibrary();
    }
    return sndMediaLibrary(mObject->GetMediaLibrary());
}

}  // namespace vdl

/*
 * Gives out numeric ids for registered sounds and played instances, and keeps the library handles
 * in records behind them. PlaySound joins the three tables: it looks the sound up in mSounds,
 * takes the tag's player from mPlayers and stores the result in mInstances. The records are kept
 * even when there is no device or library, so callers still get ids and can query them. Update
 * turns clock time into ticks that move the volume fades, and Note logs calls in a bounded list.
 */
#include "CSoundManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "GR4/factory/CEntityFactory.h"
#include "VdlExt/game/GameGlobals.h"
#include "krt/io/CFileId.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

namespace {

float Clamp01(float volume) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(volume > 0.0f)) {
        return 0.0f;
    }
    return volume < 1.0f ? volume : 1.0f;
}

}  // namespace

CSoundManager::~CSoundManager() { End(); }

void CSoundManager::Init(const sndDevice& device, const sndMediaLibrary& library) {
    mDevice = device;
    mLibrary = library;
}

// Instances stop before their sounds are unregistered, and the library handle is dropped only
// after that loop has used it. The id counters are not reset here, so ids from before End do not
// match sounds registered later. A second call finds the tables empty.
void CSoundManager::End() {
    for (auto& entry : mInstances) {
        entry.second.mInstance.Stop();
    }
    mInstances.clear();
    for (auto& entry : mSounds) {
        if (!entry.second.mSound.IsEmpty() && !mLibrary.IsEmpty()) {
            mLibrary.UnregisterSound(entry.second.mSound);
        }
    }
    mSounds.clear();
    mPlayers.clear();
    mLibrary = sndMediaLibrary();
    mDevice = sndDevice();
    mPaused = false;
}

void CSoundManager::Note(const char* format, ...) {
    // Longer lines are cut to 191 characters and the terminator.
    char line[192];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // Drops the oldest line when the list is full, so the log holds the latest kMaxCalls calls.
    if (mCalls.size() >= kMaxCalls) {
        mCalls.pop_front();
    }
    mCalls.emplace_back(line);
}

void CSoundManager::Update() { Update(krt::time::GetCurrentMili()); }

void CSoundManager::Update(uint32_t nowMs) {
    // The first call has no earlier time to compare with, so it only sets the starting point.
    if (!mClockStarted) {
        mClockStarted = true;
        mLastMs = nowMs;
        return;
    }
    const uint32_t elapsed = nowMs - mLastMs;
    // Moves on even while paused, so time spent in a pause is not made up by the fades after
    // resuming.
    mLastMs = nowMs;
    if (mPaused) {
        return;
    }
    const uint64_t pending = uint64_t(mPendingMs) + elapsed;
    const int32_t rate = TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30;
    // Only whole ticks are passed on, and the rest stays in mPendingMs. At 30 ticks a second, 50
    // ms give 1 tick and leave 50 - 33 = 17; the next 50 ms make 67, which gives 2 ticks and
    // leaves 1. The 64-bit product cannot overflow here.
    const uint64_t ticks = pending * uint64_t(rate) / 1000u;
    mPendingMs = uint32_t(pending - ticks * 1000u / uint64_t(rate));
    if (ticks > 0) {
        AdvanceFades(ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ticks));
    }
}

void CSoundManager::AdvanceFades(uint32_t ticks) {
    for (auto& entry : mInstances) {
        TInstance& instance = entry.second;
        if (!instance.mFading) {
            continue;
        }
        const uint32_t left = instance.mFadeTicks - instance.mFadeDone;
        // Adding no more than what is left keeps mFadeDone within mFadeTicks. A fade from 1 to 0
        // over 4 ticks stands at 0.25 after 3 ticks, and a further step of 3 adds just 1.
        instance.mFadeDone += ticks < left ? ticks : left;
        // mFading is set only for a fade of at least one tick, so this does not divide by zero.
        const float t = float(instance.mFadeDone) / float(instance.mFadeTicks);
        instance.mVolume = Clamp01(instance.mFrom + (instance.mTo - instance.mFrom) * t);
        if (instance.mFadeDone >= instance.mFadeTicks) {
            instance.mFading = false;
            // Sets the target itself, so rounding in the interpolation leaves no remainder.
            instance.mVolume = Clamp01(instance.mTo);
        }
        ApplyVolume(instance);
    }
}

void CSoundManager::ApplyVolume(TInstance& instance) { instance.mInstance.SetVolume(instance.mVolume); }

uint32_t CSoundManager::RegisterSound(const resFileId& file) {
    // An empty file, or one that IsSafeReference turns down, gets kNone and no record.
    if (file.IsEmpty() || !CEntityFactory::IsSafeReference(file)) {
        Note("RegisterSound %s -> none", file.GetFullNameNoCopy());
        return kNone;
    }
    for (auto& entry : mSounds) {
        // A file already known keeps its id and gains a reference, so two registrations need two
        // UnregisterSound calls.
        if (entry.second.mFile == file) {
            ++entry.second.mReferences;
            Note("RegisterSound %s -> %u", file.GetFullNameNoCopy(), entry.first);
            return entry.first;
        }
    }
    TSound sound;
    sound.mFile = file;
    sound.mReferences = 1;
    // Without a library the sound still gets an id, with an empty handle behind it.
    if (!mLibrary.IsEmpty()) {
        sound.mSound = mLibrary.RegisterSound(krt::io::CFileId(file.GetFullNameNoCopy()));
    }
    const uint32_t id = mNextSound++;
    mSounds.emplace(id, sound);
    Note("RegisterSound %s -> %u", file.GetFullNameNoCopy(), id);
    return id;
}

void CSoundManager::UnregisterSound(uint32_t sound) {
    const auto found = mSounds.find(sound);
    if (found == mSounds.end()) {
        return;
    }
    Note("UnregisterSound %u", sound);
    // The library lets the sound go only with the last reference. Instances that played it keep
    // their records, now with an id that mSounds no longer knows.
    if (--found->second.mReferences > 0) {
        return;
    }
    if (!found->second.mSound.IsEmpty() && !mLibrary.IsEmpty()) {
        mLibrary.UnregisterSound(found->second.mSound);
    }
    mSounds.erase(found);
}

// Finds the tag's player or makes it on first use, so sounds with the same tag share its
// kChannelsPerTag channels.
sndPlayer CSoundManager::PlayerFor(const TName& tag) {
    for (const auto& player : mPlayers) {
        if (player.first == tag) {
            return player.second;
        }
    }
    if (mDevice.IsEmpty()) {
        return sndPlayer();
    }
    // Once kMaxTags players exist, every further tag shares the one made last.
    if (mPlayers.size() >= kMaxTags) {
        return mPlayers.back().second;
    }
    mPlayers.emplace_back(tag, mDevice.GetPlayer(kChannelsPerTag, 0.1f));
    return mPlayers.back().second;
}

uint32_t CSoundManager::PlaySound(uint32_t sound, const TName& tag, const TName& /*name*/, float offset) {
    const auto found = mSounds.find(sound);
    if (found == mSounds.end() || mRefusePlay) {
        Note("PlaySound %d %s -> none", int32_t(sound), tag.GetText());
        return kNone;
    }
    // A full table makes room by stopping and dropping its first entry; later calls with that id
    // find nothing and return.
    if (mInstances.size() >= kMaxInstances) {
        mInstances.begin()->second.mInstance.Stop();
        mInstances.erase(mInstances.begin());
    }
    TInstance instance;
    instance.mSound = sound;
    instance.mTag = tag;
    // If the sound did not load, nothing plays, but the instance is still recorded and gets an id.
    if (found->second.mSound.IsOk()) {
        sndPlayer player = PlayerFor(tag);
        // A negative or non-finite offset starts the sound from its beginning.
        const float start = std::isfinite(offset) && offset > 0.0f ? offset : 0.0f;
        instance.mInstance = player.Play(found->second.mSound, sndPlayer::ePlayerDropIfBusy, start);
    }
    const uint32_t id = mNextInstance++;
    mInstances.emplace(id, instance);
    Note("PlaySound %u %s -> %u", sound, tag.GetText(), id);
    return id;
}

// Keeps the record, so the volume can still be read afterwards; RemoveSound is the call that
// erases it.
void CSoundManager::StopSound(uint32_t instance) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    Note("StopSound %u", instance);
    found->second.mInstance.Stop();
    found->second.mStopped = true;
    found->second.mFading = false;
}

void CSoundManager::RemoveSound(uint32_t instance) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    Note("RemoveSound %u", instance);
    found->second.mInstance.Stop();
    mInstances.erase(found);
}

void CSoundManager::SetSoundVolume(uint32_t instance, float volume) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    found->second.mVolume = Clamp01(volume);
    // Ends a running fade, which would otherwise overwrite this volume on its next tick.
    found->second.mFading = false;
    Note("SetSoundVolume %u %g", instance, double(found->second.mVolume));
    ApplyVolume(found->second);
}

float CSoundManager::GetSoundVolume(uint32_t instance) const {
    const auto found = mInstances.find(instance);
    return found != mInstances.end() ? found->second.mVolume : 0.0f;
}

void CSoundManager::SetSoundLoop(uint32_t instance, bool loop) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    Note("SetSoundLoop %u %s", instance, loop ? "on" : "off");
    found->second.mLoop = loop;
    found->second.mInstance.SetLoop(loop, 0);
}

void CSoundManager::SetSoundPosition(uint32_t instance, const GVec3<float>& position) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    Note("SetSoundPosition %u %g %g %g", instance, double(position.x), double(position.y), double(position.z));
    found->second.mInstance.SetPosition(position);
}

// The fade begins at `from`, whatever the present volume is. With ticks = 0 the volume jumps
// straight to `to` and no fade is started.
void CSoundManager::SetSoundVolumeFade(uint32_t instance, float from, float to, uint32_t ticks) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    TInstance& record = found->second;
    Note("SetSoundVolumeFade %u %g %g %u", instance, double(Clamp01(from)), double(Clamp01(to)), ticks);
    record.mFrom = Clamp01(from);
    record.mTo = Clamp01(to);
    record.mFadeTicks = ticks;
    record.mFadeDone = 0;
    record.mFading = ticks > 0;
    record.mVolume = ticks > 0 ? record.mFrom : record.mTo;
    ApplyVolume(record);
}

void CSoundManager::UpdateListenerParameters(const GVec3<float>& position,
                                             const numeric::TQuaternion<float>& rotation) {
    Note("UpdateListenerParameters %g %g %g", double(position.x), double(position.y), double(position.z));
    mDevice.SetListenerPosition(position);
    // The game's forward axis is -y.
    mDevice.SetListenerAtVector(rotation.Rotate(GVec3<float>(0.0f, -1.0f, 0.0f)));
}

void CSoundManager::PauseInGameChannels() {
    Note("PauseInGameChannels");
    // Update tests this flag, so fades stand still together with the paused players.
    mPaused = true;
    for (auto& player : mPlayers) {
        player.second.Pause();
    }
}

void CSoundManager::ResumeInGameChannels() {
    Note("ResumeInGameChannels");
    mPaused = false;
    for (auto& player : mPlayers) {
        player.second.Resume();
    }
}

void CSoundManager::StopInGameChannels() {
    Note("StopInGameChannels");
    for (auto& player : mPlayers) {
        player.second.Stop();
    }
    // The records stay, so they are marked stopped for IsChannelPlaying and their fades are
    // cancelled.
    for (auto& entry : mInstances) {
        entry.second.mStopped = true;
        entry.second.mFading = false;
    }
}

bool CSoundManager::IsChannelPlaying(const TName& tag, const TName& sound) const {
    for (const auto& entry : mInstances) {
        const TInstance& instance = entry.second;
        if (!(instance.mTag == tag) || instance.mStopped) {
            continue;
        }
        // An instance with an empty handle, as when there is no device, has no state to ask for
        // and counts as playing until it is stopped.
        if (!instance.mInstance.IsEmpty() && instance.mInstance.GetState() == sndInstance::eInstanceStopped) {
            continue;
        }
        // An empty sound name asks whether anything plays under the tag.
        if (sound.IsEmpty()) {
            return true;
        }
        const auto registered = mSounds.find(instance.mSound);
        // A sound unregistered in the meantime has no name left to compare, so its instances match
        // only the empty name.
        if (registered != mSounds.end() && registered->second.mFile.mName == sound) {
            return true;
        }
    }
    return false;
}

}  // namespace GR4
}  // namespace vdl

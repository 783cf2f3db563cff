/*
 * Turns numeric sound ids into playing mixer instances. PlaySound has GetSound load the registered
 * file and FindPlayer choose a channel or player from the tag and channel names, then stores the
 * instance with that target under a new id, by which later calls find it. Update is the periodic
 * part: it passes volumes, steps fades, drops finished instances and unloads old sounds past the
 * duration limit. GetSound and Update both restart a lost sound system by End(false) and then
 * Init, which keeps the registered sound ids, while instance ids from before the restart no longer
 * resolve.
 */
#include "sound/CSoundManager.h"
#include "ids/GIDs.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/CGameEngine.h"
#include "data/CLanguagesList.h"
#include "utils/DataReaders.h"
#include "utils/GameMath.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CSoundManager::TName;

// Init hands these to the players and channels as attenuation distances; the chatter player has a
// minimum of its own, 5 instead of 4.
constexpr float kMinDistance = 4.0f;
constexpr float kMaxDistance = 12500.0f;
constexpr float kChatterMinDistance = 5.0f;
constexpr float kMaxLatency = 0.5f;

// A channel count of the configuration: truncated toward zero, negative or
// not a number as 0, and anything above `bound` as bound + 1 (which the
// caller refuses), so no count past the device reaches an allocation.
uint32_t ReadCount(const res::CResLock& node, float def, uint32_t bound) {
    const float value = ReadReal(node, def);
    if (!(value > 0.0f)) {
        return 0;
    }
    // Compared as a float before the cast, because converting a float too large for uint32_t is
    // undefined. With a bound of 32, 32.9 becomes 32 and 33 or more becomes 33.
    if (value >= float(bound) + 1.0f) {
        return bound + 1;
    }
    return uint32_t(value);
}

}  // namespace

// Orders by text, so the order is the same from run to run. It matters to FindPlayer, which takes
// the first special channel listing a tag. Names that differ in case alone are one key.
bool CSoundManager::TNameOrder::operator()(const TName& a, const TName& b) const {
    return strcasecmp(a.GetText(), b.GetText()) < 0;
}

// The policy goes along with each play request, so changing mPolicy takes effect from the next
// sound on.
sndInstance CSoundManager::TChannel::Play(const sndSound& sound, float start) {
    return mChannel.Play(sound, mPolicy, start);
}

void CSoundManager::TChannel::Reset() {
    mChannel.Release();
    mTags.clear();
}

bool CSoundManager::TChannel::Load(const res::CResLock& description, sndDevice& device) {
    if (!description.IsOk()) {
        return false;
    }
    const TName type = ReadStrId(description(TName("type")), TName());
    const TName policy = ReadStrId(description(TName("policy")), TName());
    bool is2D = false;
    if (type == TName("2D")) {
        is2D = true;
    } else if (!(type == TName("3D"))) {
        return false;
    }
    // An unknown policy refuses the channel, as an unknown type does; neither has a default.
    if (policy == TName("discard_new")) {
        mPolicy = sndChannel::eChannelIfIdle;
    } else if (policy == TName("discard_old")) {
        mPolicy = sndChannel::eChannelInterrupt;
    } else {
        return false;
    }
    mChannel = device.GetChannel();
    if (!mChannel.IsOk()) {
        mChannel.Release();
        return false;
    }
    mIs2D = is2D;
    if (is2D) {
        mChannel.SetAs2D();
    }
    mTags.clear();
    const res::CResLock tags = description(TName("tags"));
    for (uint32_t i = 0; i < tags.Size(); ++i) {
        const TName tag = ReadStrId(tags[i], TName());
        if (!tag.IsEmpty()) {
            mTags.push_back(tag);
        }
    }
    return true;
}

sndInstance CSoundManager::TPlayer::Play(const sndSound& sound, float start) {
    return mPlayer.Play(sound, mPolicy, start);
}

CSoundManager::CSoundManager()
    : mGeneral(sndPlayer::ePlayerInterrupt), mEnemyChatter(sndPlayer::ePlayerDropIfBusy) {}

CSoundManager::~CSoundManager() { End(true); }

// Formats into a fixed buffer, so a line longer than 191 characters, from a long file name for
// instance, is cut rather than overrun.
void CSoundManager::Note(const char* format, ...) {
    char line[192];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (mCalls.size() >= kMaxCalls) {
        mCalls.pop_front();
    }
    mCalls.emplace_back(line);
}

// Every sound manager reads the running engine's settings and resources
// (none without an engine: nothing is read).
gui::CSettings* CSoundManager::Settings() {
    vdlEngine* engine = CGameEngine::Existing();
    return engine != nullptr ? engine->mSettings : nullptr;
}

// Stores the handles without starting anything: the next Init() copies them into mDevice and
// mLibrary. End(false) comes first so that nothing of the earlier device stays in use.
void CSoundManager::Init(const sndDevice& device, const sndMediaLibrary& library) {
    End(false);
    mHostDevice = device;
    mHostLibrary = library;
    mHosted = true;
}

// False until a first start, and again once End has released the handles; GetSound and Update rely
// on this to start the system when it is first needed.
bool CSoundManager::IsOk() const { return (!mApi.IsEmpty() || !mHostDevice.IsEmpty()) && mDevice.IsOk() && !mLibrary.IsEmpty(); }

bool CSoundManager::Init() {
    // The host's handles are copied, not moved: End(false) releases the working pair and a restart
    // takes them from here again.
    if (!mHostDevice.IsEmpty()) {
        mDevice = mHostDevice;
        mLibrary = mHostLibrary;
    } else if (mHosted) {
        return false;
    } else {
        mApi.Create();
        mDevice = mApi.GetDevice(0);
        mLibrary = mApi.GetMediaLibrary(mDevice);
    }
    if (!IsOk()) {
        return false;
    }
    for (TChannel* channel : {&mAmbient, &mAmbient2}) {
        channel->mPolicy = sndChannel::eChannelInterrupt;
        channel->mChannel = mDevice.GetChannel();
        channel->mChannel.SetAs2D();
        channel->mIs2D = true;
    }
    if (!mAmbient.IsOk() || !mAmbient2.IsOk()) {
        return false;
    }
    for (TChannel* channel : {&mMusic, &mCutscene}) {
        channel->mPolicy = sndChannel::eChannelInterrupt;
        channel->mChannel = mDevice.GetChannel();
        if (!channel->IsOk()) {
            return false;
        }
        channel->mChannel.SetAs2D();
        channel->mIs2D = true;
    }
    mConfirm.mPolicy = sndChannel::eChannelInterrupt;
    mConfirm.mChannel = mDevice.GetChannel();
    if (!mConfirm.IsOk()) {
        return false;
    }
    // Registering loads nothing, so this does not lead back into Init by way of GetSound. It adds
    // one reference for the manager itself, which End gives back.
    mConfirmSound = RegisterSound(resFileId(kConfirmSound));
    if (mConfirmSound == kNone) {
        return false;
    }
    vdlEngine* engine = CGameEngine::Existing();
    res::CResRef config;
    if (engine != nullptr && !mConfig.IsOk()) {
        config = res::CResIdQNT<res::CBinRes>(resFileId("data/sound_config.bin"), &engine->mResManager).Load();
    }
    // A configuration set in mConfig takes precedence over the file. Without an engine and without
    // mConfig an empty one is passed.
    if (!Load(mConfig.IsOk() ? mConfig : res::CResLock(config))) {
        return false;
    }
    // The defaults are entered before UpdateFromSettings runs below.
    if (gui::CSettings* settings = Settings()) {
        settings->SetDefaultTReal(gui::CSettings::TStr("music_volume"), 100.0f);
        settings->SetDefaultTReal(gui::CSettings::TStr("fx_volume"), 100.0f);
    }
    mEnemyChatter.mPlayer.SetAttenuationDistances(kChatterMinDistance, kMaxDistance);
    mGeneral.mPlayer.SetAttenuationDistances(kMinDistance, kMaxDistance);
    mAmbient.mChannel.SetAttenuationDistances(kMinDistance, kMaxDistance);
    mAmbient2.mChannel.SetAttenuationDistances(kMinDistance, kMaxDistance);
    // The special channels exist only after Load, so their distances have to be set here, after
    // it. Those marked 2D are passed over.
    for (auto& entry : mSpecial) {
        if (!entry.second.mIs2D) {
            entry.second.mChannel.SetAttenuationDistances(kMinDistance, kMaxDistance);
        }
    }
    if (Settings() != nullptr) {
        UpdateFromSettings();
    }
    return true;
}

// Builds both players and the special channels out of what the device supports. A count that does
// not fit or a player that cannot be had fails the whole load, while a special channel with a bad
// description is merely left out.
bool CSoundManager::Load(const res::CResLock& config) {
    const uint32_t supported = uint32_t(mDevice.GetSupportedChannelCount() > 0 ? mDevice.GetSupportedChannelCount() : 0);
    const uint32_t generic = ReadCount(config(TName("num_generic_channels")), 10.0f, supported);
    const uint32_t chatter = ReadCount(config(TName("num_chatter_channels")), 2.0f, supported);
    const res::CResLock special = config(TName("special_purpose_channels"));
    // Summed in 64 bits so that large counts cannot wrap round and slip under the limit. With 10
    // generic and 2 chatter channels the sum is 16 before the special ones, so a device with 32
    // leaves room for 16 of them.
    if (uint64_t(generic) + 4u + chatter + special.Size() > supported) {
        return false;
    }
    mGeneral.mPlayer = mDevice.GetPlayer(int(generic), kMaxLatency);
    if (!mGeneral.IsOk()) {
        return false;
    }
    mEnemyChatter.mPlayer = mDevice.GetPlayer(int(chatter), kMaxLatency);
    if (!mEnemyChatter.IsOk()) {
        return false;
    }
    for (uint32_t i = 0; i < special.Size(); ++i) {
        const TName name = ReadStrId(special.DictKey(i), TName());
        if (name.IsEmpty()) {
            continue;
        }
        TChannel channel;
        if (channel.Load(special.DictVal(i), mDevice)) {
            // Writes over an entry kept from an earlier start, or one whose name differs in case
            // alone; of two such names in one configuration the later description wins.
            mSpecial[name] = channel;
        }
    }
    return true;
}

// Gives the loaded data back but keeps the record, so the id stays valid and GetSound can load it
// again. A sound that is not loaded is left alone, which keeps its duration from being subtracted
// twice.
void CSoundManager::Unload(TSound& sound) {
    if (sound.mSound.IsEmpty()) {
        return;
    }
    mLoadedDuration -= sound.mSound.GetDuration();
    // Repeated adding and subtracting of durations can leave a small negative rest.
    if (mLoadedDuration < 0.0) {
        mLoadedDuration = 0.0;
    }
    mLibrary.UnregisterSound(sound.mSound);
    sound.mSound.Release();
}

// Takes things down in order of dependence: instances first, then sounds, which need the library
// to unregister, then channels and players, and last the library, the device and the API.
void CSoundManager::End(bool forgetSounds) {
    for (auto& entry : mInstances) {
        entry.second.mInstance.Release();
    }
    mInstances.clear();
    mCachedId = kNone;
    mCached = nullptr;
    // Gives back the reference taken by Init. Without this each restart would add one more, and
    // the confirmation sound would never reach zero. If others registered the same file, the
    // record stays for them.
    if (mConfirmSound != kNone) {
        const uint32_t confirm = mConfirmSound;
        mConfirmSound = kNone;
        if (TSound* sound = FindSound(confirm)) {
            if (--sound->mReferences <= 0) {
                Unload(*sound);
                mSounds.erase(mSounds.begin() + (sound - mSounds.data()));
            }
        }
    }
    for (TSound& sound : mSounds) {
        Unload(sound);
    }
    if (forgetSounds) {
        mSounds.clear();
    }
    mGeneral.Reset();
    mEnemyChatter.Reset();
    mCutscene.Reset();
    mMusic.Reset();
    mConfirm.Reset();
    mAmbient.Reset();
    mAmbient2.Reset();
    for (auto& entry : mSpecial) {
        entry.second.Reset();
    }
    mLibrary.Release();
    mDevice.Release();
    mApi.Release();
    mPaused = false;
    // The host's handles go only on a final end; a restart still needs them.
    if (forgetSounds) {
        mHostLibrary.Release();
        mHostDevice.Release();
    }
}

// Casting const away is sound here because this overload is called on an object that is not const.
// The const version holds the search.
CSoundManager::TVirtualPlayer* CSoundManager::FindPlayer(const TName& tag, const TName& channel, TName* used) {
    return const_cast<TVirtualPlayer*>(static_cast<const CSoundManager*>(this)->FindPlayer(tag, channel, used));
}

// A channel name decides alone: if it is unknown the answer is null and the tag is not tried.
// Without one, the fixed tags come first, then the special channels that list the tag, and the
// general player takes whatever is left, so a request without a channel name always finds a
// target.
const CSoundManager::TVirtualPlayer* CSoundManager::FindPlayer(const TName& tag, const TName& channel,
                                                              TName* used) const {
    if (!channel.IsEmpty()) {
        const auto found = mSpecial.find(channel);
        if (found == mSpecial.end()) {
            return nullptr;
        }
        if (used != nullptr) {
            *used = found->first;
        }
        return &found->second;
    }
    static const TGID kMusic("music"), kChatter("enemy_chatter"), kAmbient("ambient"), kAmbient2("ambient2"),
        kCutscene("cutscene"), kGeneral("general");
    const TVirtualPlayer* target = nullptr;
    if (tag == kMusic) {
        target = &mMusic;
    } else if (tag == kChatter) {
        target = &mEnemyChatter;
    } else if (tag == kAmbient) {
        target = &mAmbient;
    } else if (tag == kAmbient2) {
        target = &mAmbient2;
    } else if (tag == kCutscene) {
        target = &mCutscene;
    }
    if (target != nullptr) {
        if (used != nullptr) {
            *used = tag;
        }
        return target;
    }
    // If several special channels list the tag, the first in name order gets it.
    for (const auto& entry : mSpecial) {
        for (const TName& listed : entry.second.mTags) {
            if (listed == tag) {
                if (used != nullptr) {
                    *used = entry.first;
                }
                return &entry.second;
            }
        }
    }
    if (used != nullptr) {
        *used = kGeneral;
    }
    return &mGeneral;
}

// The pointer leads into a vector, so it must not be kept across a call that registers or
// unregisters a sound.
CSoundManager::TSound* CSoundManager::FindSound(uint32_t sound) {
    for (TSound& record : mSounds) {
        if (record.mId == sound) {
            return &record;
        }
    }
    return nullptr;
}

const CSoundManager::TSound* CSoundManager::FindSound(uint32_t sound) const {
    return const_cast<CSoundManager*>(this)->FindSound(sound);
}



// Registering a file again raises its count and returns the same id, so every successful call
// needs its own UnregisterSound.
uint32_t CSoundManager::RegisterSound(const resFileId& file) {
    if (file.IsEmpty() || !IsSafeContentReference(file)) {
        Note("RegisterSound %s -> none", file.GetFullNameNoCopy());
        return kNone;
    }
    for (TSound& record : mSounds) {
        if (record.mFile.SameFile(file)) {
            ++record.mReferences;
            Note("RegisterSound %s -> %u", file.GetFullNameNoCopy(), record.mId);
            return record.mId;
        }
    }
    TSound record;
    // Ids count upward and do not come back after an erase, so an old id finds nothing instead of
    // another sound.
    record.mId = mNextSound++;
    record.mFile = file;
    record.mLastUse = mUseCounter;
    record.mReferences = 1;
    mSounds.push_back(record);
    Note("RegisterSound %s -> %u", file.GetFullNameNoCopy(), record.mId);
    return record.mId;
}

const resFileId* CSoundManager::GetSoundFile(uint32_t sound) const {
    const TSound* record = FindSound(sound);
    return record != nullptr ? &record->mFile : nullptr;
}

void CSoundManager::UnregisterSound(uint32_t sound) {
    TSound* record = FindSound(sound);
    if (record == nullptr) {
        return;
    }
    Note("UnregisterSound %u", sound);
    // The record and its loaded data stay until the last reference is given back.
    if (--record->mReferences > 0) {
        return;
    }
    Unload(*record);
    mSounds.erase(mSounds.begin() + (record - mSounds.data()));
}

// Besides looking up the sound, this may restart the whole sound system, which drops the current
// instances. It is also what loads a file on first use and marks it as recently used.
sndSound CSoundManager::GetSound(uint32_t sound) {
    if (!IsOk()) {
        End(false);
        if (!Init()) {
            return sndSound();
        }
    }
    TSound* record = sound != kNone ? FindSound(sound) : nullptr;
    if (record == nullptr) {
        return sndSound();
    }
    if (record->mSound.IsEmpty()) {
        // The file id's own name, as registered: the shared strings keep the
        // case in which a text was first seen anywhere, so a name composed
        // from them may not be the file's.
        sndSound loaded = mLibrary.RegisterSound(krt::io::CFileId(record->mFile));
        // A handle that is present but not usable is handed back to the library. The record then
        // stays empty, so the next call tries the file again.
        if (loaded.IsOk()) {
            record->mSound = loaded;
            mLoadedDuration += loaded.GetDuration();
        } else if (!loaded.IsEmpty()) {
            mLibrary.UnregisterSound(loaded);
        }
    }
    // Stamps the sound with the current update number, by which ProcessCachedSounds picks what to
    // unload.
    record->mLastUse = mUseCounter;
    return record->mSound;
}

// Asking for the duration loads the sound, so it counts toward the loaded seconds and as a use.
double CSoundManager::GetSoundDuration(uint32_t sound) {
    const sndSound loaded = GetSound(sound);
    return loaded.IsOk() ? loaded.GetDuration() : 0.0;
}

// An offset that is not finite starts the sound at 0. The id is given out only once the mixer has
// returned a usable instance, so a refused play uses up no id.
uint32_t CSoundManager::PlaySound(uint32_t sound, const TName& tag, const TName& channel, float offset) {
    const sndSound loaded = mRefusePlay ? sndSound() : GetSound(sound);
    TVirtualPlayer* target = loaded.IsOk() ? FindPlayer(tag, channel) : nullptr;
    sndInstance instance;
    if (target != nullptr) {
        instance = target->Play(loaded, std::isfinite(offset) ? offset : 0.0f);
    }
    if (!instance.IsOk()) {
        // The id is printed as signed here, so kNone shows as -1 in the call list.
        Note("PlaySound %d %s -> none", int32_t(sound), tag.GetText());
        return kNone;
    }
    // Finished entries also go here, not only in Update: a caller that plays
    // without updating (levels loaded and ended back to back) keeps the list
    // bounded all the same.
    PruneFinished();
    const uint32_t id = mNextInstance++;
    TInstance& entry = mInstances[id];
    entry.mInstance = instance;
    entry.mTarget = target;
    mCachedId = id;
    // A map keeps its elements in place when others are added or removed, so this pointer holds
    // until the entry itself is erased or the map is cleared.
    mCached = &entry;
    Note("PlaySound %u %s -> %u", sound, tag.GetText(), id);
    return id;
}

// Remembers the last entry found, because callers tend to make several calls on one instance. The
// null check is needed since an empty cache holds kNone, and a lookup of kNone would otherwise
// match it. A miss empties the cache.
CSoundManager::TInstance* CSoundManager::FindInstance(uint32_t instance) const {
    if (instance == mCachedId && mCached != nullptr) {
        return mCached;
    }
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        mCachedId = kNone;
        mCached = nullptr;
        return nullptr;
    }
    mCachedId = instance;
    mCached = const_cast<TInstance*>(&found->second);
    return mCached;
}

// Single entries must be erased through here, or the cached pointer would be left dangling.
void CSoundManager::EraseInstance(std::map<uint32_t, TInstance>::iterator entry) {
    if (entry->first == mCachedId) {
        mCachedId = kNone;
        mCached = nullptr;
    }
    mInstances.erase(entry);
}

void CSoundManager::StopSound(uint32_t instance) {
    TInstance* entry = FindInstance(instance);
    if (entry == nullptr) {
        return;
    }
    Note("StopSound %u", instance);
    // The entry stays in the map, so the id still resolves until PruneFinished or RemoveSound
    // takes it out.
    entry->mInstance.Stop();
}

void CSoundManager::RemoveSound(uint32_t instance) {
    const auto found = mInstances.find(instance);
    if (found == mInstances.end()) {
        return;
    }
    Note("RemoveSound %u", instance);
    // With a fade running, the call ends after cancelling it and the instance plays on at its
    // present volume. A second call, with no other fade left, forgets the instance.
    for (auto fade = mFades.begin(); fade != mFades.end(); ++fade) {
        if (fade->mInstance == instance) {
            mFades.erase(fade);
            return;
        }
    }
    EraseInstance(found);
}

void CSoundManager::PauseSound(uint32_t instance) {
    TInstance* entry = FindInstance(instance);
    if (entry != nullptr && entry->mInstance.IsOk() && entry->mTarget != nullptr) {
        Note("PauseSound %u", instance);
        entry->mTarget->Pause();
    }
}

void CSoundManager::ResumeSound(uint32_t instance) {
    TInstance* entry = FindInstance(instance);
    if (entry != nullptr && entry->mInstance.IsOk() && entry->mTarget != nullptr) {
        Note("ResumeSound %u", instance);
        entry->mTarget->Resume();
    }
}

void CSoundManager::SetSoundVolume(uint32_t instance, float volume) {
    TInstance* entry = FindInstance(instance);
    if (entry == nullptr) {
        return;
    }
    Note("SetSoundVolume %u %g", instance, double(volume));
    entry->mInstance.SetVolume(volume);
}

float CSoundManager::GetSoundVolume(uint32_t instance) const {
    const TInstance* entry = FindInstance(instance);
    return entry != nullptr && entry->mInstance.IsOk() ? entry->mInstance.GetVolume() : 0.0f;
}

void CSoundManager::SetSoundLoop(uint32_t instance, bool loop) {
    TInstance* entry = FindInstance(instance);
    if (entry == nullptr) {
        return;
    }
    Note("SetSoundLoop %u %s", instance, loop ? "on" : "off");
    entry->mInstance.SetLoop(loop, 0);
}

void CSoundManager::SetSoundPosition(uint32_t instance, const GVec3<float>& position) {
    TInstance* entry = FindInstance(instance);
    if (entry == nullptr) {
        return;
    }
    Note("SetSoundPosition %u %g %g %g", instance, double(position.x), double(position.y), double(position.z));
    entry->mInstance.SetPosition(position);
}

bool CSoundManager::IsSoundPlaying(uint32_t instance) const {
    const TInstance* entry = FindInstance(instance);
    return entry != nullptr && entry->mInstance.IsOk() && entry->mInstance.GetState() == sndInstance::eInstancePlaying;
}

float CSoundManager::GetSoundCurrentTime(uint32_t instance) const {
    // IsSoundPlaying has just found the entry, so the second lookup comes from the cache and
    // cannot be null.
    return IsSoundPlaying(instance) ? FindInstance(instance)->mInstance.GetCurrentTime() : 0.0f;
}

sndInstance CSoundManager::GetInstance(uint32_t instance) const {
    const TInstance* entry = FindInstance(instance);
    return entry != nullptr ? entry->mInstance : sndInstance();
}

// Appends without replacing an earlier fade of the same instance. While two run, FadeStep applies
// them in list order and the later one sets the volume that remains.
void CSoundManager::SetSoundVolumeFade(uint32_t instance, float from, float to, uint32_t updates) {
    TInstance* entry = FindInstance(instance);
    if (entry == nullptr) {
        return;
    }
    Note("SetSoundVolumeFade %u %g %g %u", instance, double(from), double(to), updates);
    TVolumeFade fade;
    fade.mInstance = instance;
    fade.mLeft = updates;
    fade.mTotal = updates;
    fade.mFrom = from;
    fade.mTo = to;
    mFades.push_back(fade);
    entry->mInstance.SetVolume(from);
}

// Counts down first and then sets the volume, so the last step lands exactly on the target. From
// 1.0 to 0.2 over 4 updates gives 0.8, 0.6, 0.4 and 0.2. A fade whose instance is gone still
// counts down and is removed at zero.
void CSoundManager::FadeStep() {
    for (size_t i = 0; i < mFades.size();) {
        TVolumeFade& fade = mFades[i];
        if (fade.mLeft > 0) {
            --fade.mLeft;
        }
        TInstance* entry = FindInstance(fade.mInstance);
        if (entry != nullptr && entry->mInstance.IsOk()) {
            // A fade of no updates has no progress to share: the target at once.
            const float progress = fade.mTotal > 0 ? 1.0f - float(fade.mLeft) / float(fade.mTotal) : 1.0f;
            entry->mInstance.SetVolume(fade.mFrom * (1.0f - progress) + fade.mTo * progress);
        }
        if (fade.mLeft == 0) {
            mFades.erase(mFades.begin() + long(i));
        } else {
            ++i;
        }
    }
}


// Finished instances may stay while the map is small; once it holds more than 64, one pass removes
// every empty or stopped one.
void CSoundManager::PruneFinished() {
    if (mInstances.size() <= kPruneAbove) {
        return;
    }
    for (auto entry = mInstances.begin(); entry != mInstances.end();) {
        const sndInstance& instance = entry->second.mInstance;
        if (instance.IsEmpty() || instance.GetState() == sndInstance::eInstanceStopped) {
            const uint32_t id = entry->first;
            // The fades of an instance go with it, so none is left naming an id that no longer
            // exists.
            for (size_t i = 0; i < mFades.size();) {
                if (mFades[i].mInstance == id) {
                    mFades.erase(mFades.begin() + long(i));
                } else {
                    ++i;
                }
            }
            // The following entry is taken before the erase, which invalidates this iterator.
            auto next = std::next(entry);
            EraseInstance(entry);
            entry = next;
        } else {
            ++entry;
        }
    }
}

// Counts the update, then unloads the least recently used sounds until the rest fits. Loaded
// sounds of 12, 10 and 11 seconds make 33; if the 10-second one has the oldest stamp it goes and
// 23 remain. On equal stamps the one earlier in the list goes.
void CSoundManager::ProcessCachedSounds() {
    ++mUseCounter;
    while (mLoadedDuration > kMaxLoadedSeconds) {
        TSound* oldest = nullptr;
        for (TSound& record : mSounds) {
            if (!record.mSound.IsEmpty() && (oldest == nullptr || record.mLastUse < oldest->mLastUse)) {
                oldest = &record;
            }
        }
        // With nothing loaded, a remainder in the sum could never shrink, so the loop has to stop
        // here.
        if (oldest == nullptr) {
            break;
        }
        Unload(*oldest);
    }
}

// Call it regularly: fades and the use counter advance by calls, not by elapsed time, so skipped
// updates make fades last longer.
bool CSoundManager::Update() {
    if (!IsOk()) {
        End(false);
        if (!Init()) {
            return false;
        }
    }
    VolumePass();
    FadeStep();
    PruneFinished();
    ProcessCachedSounds();
    mDevice.Update();
    return true;
}

// Only the yaw is used, so looking up or down does not tilt the listener. A yaw of 0 faces (0, -1,
// 0), a quarter turn (1, 0, 0).
void CSoundManager::UpdateListenerParameters(const GVec3<float>& position,
                                             const numeric::TQuaternion<float>& rotation) {
    Note("UpdateListenerParameters %g %g %g", double(position.x), double(position.y), double(position.z));
    const float yaw = Quat2Yaw(rotation);
    mDevice.SetListenerAtVector(GVec3<float>(std::sin(yaw), -std::cos(yaw), 0.0f));
    mDevice.SetListenerPosition(position);
}

// Leaves out music, cutscene and confirmation, which therefore keep sounding through an in-game
// pause. The value is a separate argument because a plain function pointer cannot take a lambda
// that captures.
void CSoundManager::ForInGameTargets(void (*apply)(TVirtualPlayer&, float), float value) {
    for (TVirtualPlayer* target : {static_cast<TVirtualPlayer*>(&mGeneral), static_cast<TVirtualPlayer*>(&mEnemyChatter),
                                   static_cast<TVirtualPlayer*>(&mAmbient), static_cast<TVirtualPlayer*>(&mAmbient2)}) {
        apply(*target, value);
    }
    for (auto& entry : mSpecial) {
        apply(entry.second, value);
    }
}

void CSoundManager::PauseInGameChannels() {
    Note("PauseInGameChannels");
    mPaused = true;
    ForInGameTargets([](TVirtualPlayer& target, float) { target.Pause(); }, 0.0f);
}

void CSoundManager::ResumeInGameChannels() {
    Note("ResumeInGameChannels");
    mPaused = false;
    ForInGameTargets([](TVirtualPlayer& target, float) { target.Resume(); }, 0.0f);
}

void CSoundManager::StopInGameChannels() {
    Note("StopInGameChannels");
    ForInGameTargets([](TVirtualPlayer& target, float) { target.Stop(); }, 0.0f);
}

// Compares target addresses: FindPlayer returns the same object that PlaySound stored, so equal
// pointers mean the same channel or player. An unknown channel name gives false.
bool CSoundManager::IsChannelPlaying(const TName& tag, const TName& channel) const {
    const TVirtualPlayer* target = FindPlayer(tag, channel);
    if (target == nullptr) {
        return false;
    }
    for (const auto& entry : mInstances) {
        const sndInstance& instance = entry.second.mInstance;
        if (entry.second.mTarget == target && instance.IsOk() && instance.GetState() == sndInstance::eInstancePlaying) {
            return true;
        }
    }
    return false;
}

// Places the language code between folder and file name: with code fr, "voice/hello.wav" becomes
// "voice/fr/hello.wav", and a bare "hello.wav" becomes "fr/hello.wav". Whenever something needed
// for this is absent, the given file is returned unchanged.
resFileId SpokenSoundFile(const resFileId& file) {
    CGameEngine* engine = CGameEngine::Existing();
    krt::io::CFileSystem* files = krt::io::CFileSystem::GetInstance();
    if (file.IsEmpty() || engine == nullptr || engine->mTranslate == nullptr || files == nullptr) {
        return file;
    }
    const char* code = GetLanguage(engine->GetLanguages(), engine->mTranslate->GetCurrentLanguage(), false);
    if (code == nullptr || code[0] == '\0' || std::strcmp(code, "en") == 0) {
        return file;
    }
    const std::string name = file.GetFullNameNoCopy();
    // Both kinds of slash count as separators, and the folder part keeps the one it had.
    const size_t slash = name.find_last_of("/\\");
    const std::string spoken = slash == std::string::npos
                                   ? std::string(code) + "/" + name
                                   : name.substr(0, slash + 1) + code + "/" + name.substr(slash + 1);
    // A size of 0 counts as no translation, so an empty placeholder falls back to the given file
    // as well.
    if (files->GetFileSize(krt::io::CFileId(spoken.c_str())) == 0) {
        return file;
    }
    return resFileId(spoken.c_str());
}

}  // namespace GR4
}  // namespace vdl

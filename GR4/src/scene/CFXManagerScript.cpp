// The effects manager's smaller services: effect scripts, the level's ambient
// sound, pausing, the blinking highlights and the placed C4 objects.
#include <algorithm>
#include "ids/GIDs.h"

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "sound/CSoundManager.h"
#include "scene/ISceneLevel.h"
#include "scene/ISceneryVisibility.h"
#include "logic/CLogicMap.h"
#include "scene/CFXManager.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/game/GameUtils.h"
#include "gfx/CScnOccluder.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CFXManager::TName;

// The word after a command is its argument, except for eWordSetDestroyedMesh, which takes none.
// eWordNone stands for any word that is not a command.
enum EScriptWord {
    eWordNone,
    eWordHideMesh,
    eWordShowMesh,
    eWordActivateCollision,
    eWordDeactivateCollision,
    eWordTriggerEffect,
    eWordHideOccluder,
    eWordSetDestroyedMesh,
    eWordShakeCamera,
};

// The names are function statics, built on the first call and reused by later ones.
EScriptWord ScriptWord(const TName& word) {
    static const TGID kHideMesh("hide_mesh"), kShowMesh("show_mesh"), kActivate("activate_collision"),
        kDeactivate("deactivate_collision"), kTrigger("trigger_effect"), kHideOccluder("hide_occluder"),
        kDestroyed("set_destroyed_mesh"), kShake("shake_camera");
    if (word == kHideMesh) return eWordHideMesh;
    if (word == kShowMesh) return eWordShowMesh;
    if (word == kActivate) return eWordActivateCollision;
    if (word == kDeactivate) return eWordDeactivateCollision;
    if (word == kTrigger) return eWordTriggerEffect;
    if (word == kHideOccluder) return eWordHideOccluder;
    if (word == kDestroyed) return eWordSetDestroyedMesh;
    if (word == kShake) return eWordShakeCamera;
    return eWordNone;
}

}  // namespace

// The script is a flat list in which commands and arguments alternate without separators. For
// hide_mesh, door, set_destroyed_mesh, shake_camera, 5 the loop reads a command at index 0 with
// its argument at 1, a lone command at 2, and a command at 3 with its argument at 4. An unknown
// word is skipped by itself, so the word after it is tested as a command.
void CFXManager::PlayScript(const TName* words, uint32_t count, CEntity entity) {
    if (words == nullptr) {
        return;
    }
    gfxScnGrp scene = SceneGroup();
    for (uint32_t i = 0; i < count; ++i) {
        const EScriptWord command = ScriptWord(words[i]);
        if (command == eWordNone) {
            continue;
        }
        // Handled before the argument is read, so this command also works as the last word and
        // does not swallow the command that follows it. Without an entity it does nothing.
        if (command == eWordSetDestroyedMesh) {
            if (entity) {
                entity.GetState().ShowDestroyedMesh();
            }
            continue;
        }
        // The last word is a command that still needs an argument, so there is nothing left to
        // run.
        if (i + 1 >= count) {
            break;
        }
        // Advancing i here consumes the argument, so an argument spelled like a command is not run
        // as one.
        const TName& argument = words[++i];
        switch (command) {
            case eWordHideMesh:
            case eWordShowMesh: {
                const gfxScnObj object = scene.FindObject(argument);
                if (!object.IsEmpty() && mLevel != nullptr) {
                    mLevel->GetVisibility().SetObjectVisibility(object, command == eWordShowMesh);
                }
                break;
            }
            case eWordActivateCollision:
            case eWordDeactivateCollision: {
                TArea* box = mLevel != nullptr ? mLevel->GetLogicMap().FindCollisionBox(argument) : nullptr;
                if (box != nullptr && box->geom.IsOk()) {
                    box->geom.SetEnabled(command == eWordActivateCollision);
                }
                break;
            }
            case eWordTriggerEffect:
                // A script cannot start an effect that is spawning around it,
                // nor nest deeper than the bound.
                if (mSpawning.size() < kMaxScriptDepth &&
                    std::find(mSpawning.begin(), mSpawning.end(), argument) == mSpawning.end()) {
                    // The script gives no position, so the effect starts at the origin. Passing
                    // false plays it in full instead of showing just its end state.
                    AddLocalEffect(GVec3<float>(0.0f, 0.0f, 0.0f), argument, false);
                }
                break;
            case eWordHideOccluder: {
                if (mLevel != nullptr) {
                    const gfxScnOccluder occluder = mLevel->GetGfxObjsGrp().FindOccluder(argument);
                    if (!occluder.IsEmpty()) {
                        mLevel->GetVisibility().SetOccluderVisibility(occluder, false);
                    }
                }
                break;
            }
            case eWordShakeCamera: {
                const int strength = sal::StrToInt(argument.GetText());
                // A negative number would wrap to a huge strength in the unsigned conversion: -3
                // would become 4294967293. It is passed as 0 instead.
                ShakeCamera(strength > 0 ? uint32_t(strength) : 0u);
                break;
            }
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------- ambient sound

void CFXManager::SetLevelAmbientSound(const res::CResLock& ambient) {
    // A file reference alone, or a dictionary with "file".
    const resFileId file =
        ambient.Type() == res::eDict ? ReadContentReference(ambient(TName("file"))) : ReadContentReference(ambient);
    // Nothing has been touched yet, so a reference without a file leaves the current ambient sound
    // playing.
    if (file.IsEmpty()) {
        return;
    }
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    // The playing instance is stopped before the sound it plays is unregistered.
    if (mAmbientInstance != kNoSound) {
        sounds.StopSound(mAmbientInstance);
    }
    if (mAmbientSound != kNoSound) {
        sounds.UnregisterSound(mAmbientSound);
    }
    // Both ids must be cleared before the new sound starts: LaunchLevelAmbientSound returns at
    // once while mAmbientInstance is set, and a failed registration must not leave the old id
    // behind.
    mAmbientInstance = mAmbientSound = kNoSound;
    mAmbientSound = sounds.RegisterSound(file);
    const float volume = ReadFiniteReal(ambient(TName("volume")), 1.0f);
    // Clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0.
    mAmbientVolume = volume > 0.0f ? (volume < 1.0f ? volume : 1.0f) : 0.0f;
    mAmbientFadeIn = ReadNonNegativeReal(ambient(TName("fadein_time")), 2.0f);
    if (mAmbientSound != kNoSound) {
        LaunchLevelAmbientSound();
    }
}

// Can be called repeatedly: a running instance is kept and no second one is layered over it. It
// also does nothing before a sound is registered or when there is no sound manager.
void CFXManager::LaunchLevelAmbientSound() {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    if (mAmbientInstance != kNoSound || mAmbientSound == kNoSound || sounds == nullptr) {
        return;
    }
    mAmbientInstance = sounds->PlaySound(mAmbientSound, TName("ambient"), TName(), 0.0f);
    // A refused start leaves mAmbientInstance at kNoSound, which lets a later call, such as the
    // one in UnPause, try again.
    if (mAmbientInstance == kNoSound) {
        return;
    }
    sounds->SetSoundLoop(mAmbientInstance, true);
    // The fade length is given in ticks, not seconds: the default fade-in of 2 seconds at 30 ticks
    // per second makes 60. The rate falls back to 30 if the global is not positive.
    const int32_t rate = TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30;
    sounds->SetSoundVolumeFade(mAmbientInstance, 0.0f, mAmbientVolume,
                               CountFromReal(double(mAmbientFadeIn) * double(float(rate)), 0));
}

void CFXManager::Pause() {
    mPaused = true;
    if (CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer()) {
        sounds->PauseInGameChannels();
    }
}

void CFXManager::UnPause() {
    mPaused = false;
    if (CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer()) {
        sounds->ResumeInGameChannels();
    }
    // Covers an ambient sound that is registered but has no instance, for example because its
    // start was refused earlier.
    if (mAmbientSound != kNoSound && mAmbientInstance == kNoSound) {
        LaunchLevelAmbientSound();
    }
}

// ---------------------------------------------------------------- blinking

void CFXManager::AddBlinkingToObject(const gfxScnObj& object) {
    // The entry starts at intensity 0.5 and brightening. Existing entries are not searched;
    // RemoveBlinkingToObject erases every entry of the object.
    TBlinkingObj entry;
    entry.mObject = object;
    mBlinking.push_back(entry);
}

void CFXManager::RemoveBlinkingToObject(const gfxScnObj& object) {
    mBlinking.erase(std::remove_if(mBlinking.begin(), mBlinking.end(),
                                   [&](const TBlinkingObj& entry) { return entry.mObject.Get() == object.Get(); }),
                    mBlinking.end());
}

void CFXManager::UpdateBlinking(float seconds) {
    for (size_t i = 0; i < mBlinking.size();) {
        TBlinkingObj& entry = mBlinking[i];
        if (entry.mObject.IsEmpty()) {
            // The next entry moves into slot i, so i must not advance here.
            mBlinking.erase(mBlinking.begin() + std::ptrdiff_t(i));
            continue;
        }
        // Advanced before the visibility test, so that its continue cannot loop on the same entry.
        // A hidden object keeps its state, intensity and remaining pause until it is visible
        // again.
        ++i;
        if (!entry.mObject.IsVisible()) {
            continue;
        }
        switch (entry.mState) {
            case 0:
                entry.mIntensity += 6.0f * seconds;
                if (entry.mIntensity > 1.0f) {
                    entry.mIntensity = 1.0f;
                    entry.mState = 1;
                }
                break;
            case 1:
                entry.mIntensity -= 6.0f * seconds;
                if (entry.mIntensity < 0.25f) {
                    entry.mIntensity = 0.25f;
                    entry.mState = 0;
                    ++entry.mPulses;
                }
                break;
            default:
                entry.mPauseLeft -= seconds;
                if (entry.mPauseLeft < 0.0f) {
                    entry.mState = 0;
                }
                break;
        }
        const float v = entry.mIntensity;
        SetObjAmbientColor(entry.mObject, gal::TColor(v, v, v, v));
        // Pulses are counted at the bottom of each fall, so the third one gets here with the
        // intensity at 0.25. State 2 then replaces the state 0 that the fall has just set. The
        // random part keeps objects highlighted together from pulsing in step.
        if (entry.mPulses > 2) {
            entry.mPulses = 0;
            entry.mPauseLeft = 1.0f + RandomReal(GetRandom(), -0.5f, 0.5f);
            entry.mState = 2;
        }
    }
}

// ---------------------------------------------------------------- C4

void CFXManager::AddC4Object(const gfxScnObj& object) { mC4Objects.push_back(object); }

// Each object leaves the highlight list, is hidden and is then released from its group; the
// handles kept here are dropped last, since the loop works through them.
void CFXManager::RemoveC4Objects() {
    for (gfxScnObj& object : mC4Objects) {
        RemoveBlinkingToObject(object);
        object.SetVisible(false, false);
        gfxScnGrp parent = object.GetParentGroup();
        parent.ReleaseObject(object);
    }
    mC4Objects.clear();
}

}  // namespace GR4
}  // namespace vdl

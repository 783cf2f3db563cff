// The level's place-bound effects, every frame: ambient effects play while
// the player stands in their area; effect triggers start the effects of
// their group when occupied (by the player, or for entity triggers by any
// living entity) and stop them when left.
#include <cctype>
#include <cstdio>
#include <string>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "gfx/CScnCam.h"
#include "scene/CFXLibrary.h"

namespace vdl {
namespace GR4 {
namespace {

// The name up to its first decimal digit.
TLevelStr AmbientEffectName(const TLevelStr& area) {
    const char* text = area.GetText();
    const char* end = text;
    // The scan stops at the first digit, so "rain12" gives "rain", "wind" comes back whole and a
    // name starting with a digit gives an empty one. The cast matters because isdigit is undefined
    // for negative char values.
    while (*end != '\0' && !std::isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0' ? area : TLevelStr(std::string(text, end).c_str());
}

}  // namespace

// Works in two steps, first dropping the effects of areas the player has left, then starting those
// of areas newly entered. Without a player nothing is started or stopped.
void CLevelImpl::UpdateAmbientEffects() {
    if (mPlayer == nullptr) {
        return;
    }
    const GVec3<float> player = PlayerPosition();
    for (size_t i = 0; i < mAmbientEffects.size();) {
        const TAmbientEffect& record = mAmbientEffects[i];
        // The index moves on only when nothing was erased, since erasing shifts the next record
        // into the current slot. A record with no area is never dropped here.
        if (record.area != nullptr && !record.area->Contains(player)) {
            mServices.mFX->RemoveEffect(record.effectId);
            mAmbientEffects.erase(mAmbientEffects.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    mLogicMap->CheckPointInsideAreas(player, AREA_AMBIENT_SOUND, mActiveAmbientAreas);
    for (const TArea* area : mActiveAmbientAreas) {
        // An area that already has a record is passed over, so standing still does not start its
        // effect again each frame. Records are matched by the area's address, not its name.
        bool playing = false;
        for (const TAmbientEffect& record : mAmbientEffects) {
            playing = playing || record.area == area;
        }
        if (playing) {
            continue;
        }
        mAmbientEffects.push_back(TAmbientEffect{area, 0u});
        mAmbientEffects.back().effectId = mServices.mFX->AddLocalEffect(area->pose.mPos, AmbientEffectName(area->name));
    }
}

void CLevelImpl::UpdateLevelFX() {
    if (mPlayer == nullptr) {
        return;
    }
    const GVec3<float> player = PlayerPosition();
    for (CLogicMap::TFXTriggerArea& trigger : mLogicMap->mFXTriggerAreas) {
        UpdateFXTrigger(&trigger, trigger.area->Contains(player));
    }
    // The living entities are gathered once per frame, so each entity trigger below tests only
    // those with life left and stops at the first one inside.
    mLivingEntities.clear();
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (entity->mState.GetLife() > 0.0f) {
            mLivingEntities.push_back(entity);
        }
    }
    for (CLogicMap::TFXTriggerArea& trigger : mLogicMap->mFXLogicTriggerAreas) {
        bool occupied = false;
        for (const CEntityImpl* entity : mLivingEntities) {
            if (trigger.area->Contains(entity->mState.GetPhyPosQuat().mPos)) {
                occupied = true;
                break;
            }
        }
        UpdateFXTrigger(&trigger, occupied);
    }
}

// Triggers are updated before the effects' own frame, so an effect started now is already known
// when OnFrame runs at the end.
void CLevelImpl::UpdateFXManager() {
    UpdateAmbientEffects();
    UpdateLevelFX();
    const GVec3<float> player = PlayerPosition();
    // PlayerPosition gives the origin when there is no player, so null is passed instead of a
    // position that would look real.
    mVisibility.UpdateOcclusionGroups(mPlayer != nullptr ? &player : nullptr);
    // The camera's axes: its right from the view direction and the vertical,
    // its up from both (straight up or down keeps +y as up).
    const GVec3<float> view = Normalize(mCameraDir);
    GVec3<float> right = Normalize(Cross(view, GVec3<float>(0.0f, 0.0f, 1.0f)));
    if (Dot(right, right) == 0.0f) {
        right = GVec3<float>(1.0f, 0.0f, 0.0f);
    }
    // For a view of (0, 1, 0) the right is (1, 0, 0) and the up is (0, 0, 1).
    mServices.mFX->SetCameraParams(mCameraPos, view, Normalize(Cross(right, view)));
    if (const gfx::CScnCam* camera = mCamera.Get()) {
        mServices.mFX->SetCameraProjection(camera->GetFOV(true), camera->GetAspect());
    }
    mServices.mFX->UpdateTraceOrigins();
    mServices.mFX->OnFrame(uint32_t(mGameClock));
}

// Acts on changes only: over four frames of empty, occupied, occupied, empty, the effects launch
// in the second and are removed in the fourth. A disabled trigger returns early and keeps its
// state.
void CLevelImpl::UpdateFXTrigger(CLogicMap::TFXTriggerArea* trigger, bool occupied) {
    if (trigger == nullptr || !trigger->enabled) {
        return;
    }
    if (occupied && !trigger->active) {
        for (CLogicMap::TFXArea* effect : trigger->effects) {
            LaunchAreaFX(effect);
        }
    } else if (!occupied && trigger->active) {
        for (CLogicMap::TFXArea* effect : trigger->effects) {
            RemoveFXArea(effect);
        }
    }
    trigger->active = occupied;
}

void CLevelImpl::LaunchAreaFX(CLogicMap::TFXArea* effect) {
    if (effect == nullptr || effect->launched) {
        return;
    }
    // Marked before the checks below, so an unknown or used-up effect is not looked up again until
    // RemoveFXArea clears the mark.
    effect->launched = true;
    const CFXLibrary::TKnownEffect* definition = CSingleton<CFXLibrary>::Get().GetEffect(effect->effectName);
    if (definition == nullptr ||
        (definition->mMaxLaunchTimes >= 0 && effect->launchCount >= uint32_t(definition->mMaxLaunchTimes))) {
        return;
    }
    ++effect->launchCount;
    effect->effectId = int32_t(mServices.mFX->AddLocalEffect(effect->area->pose.mPos, effect->area->axisX, effect->effectName));
    const GVec3<float>& at = effect->area->pose.mPos;
    std::printf("effect area %s: %s at (%.2f, %.2f, %.2f) at tick %u\n", effect->area->name.GetText(),
                effect->effectName.GetText(), at.x, at.y, at.z, mElapsedTicks);
}

void CLevelImpl::RemoveFXArea(CLogicMap::TFXArea* effect) {
    if (effect == nullptr || !effect->launched) {
        return;
    }
    effect->launched = false;
    // The id is 0 when the launch was refused, and then only the mark is cleared. The children are
    // asked for before the parent is removed, while the library can still be asked about it.
    if (effect->effectId > 0) {
        mChildEffects.clear();
        mServices.mFX->GetChildEffects(uint32_t(effect->effectId), mChildEffects);
        mServices.mFX->RemoveEffect(uint32_t(effect->effectId));
        for (const uint32_t child : mChildEffects) {
            mServices.mFX->RemoveEffect(child);
        }
    }
    effect->effectId = 0;
}

// Disabling stops the running effects at once and clears the active state. Enabling launches
// nothing itself: the next UpdateFXTrigger sees an inactive trigger and starts the effects if it
// is occupied.
void CLevelImpl::EnableFXTrigger(CLogicMap::TFXTriggerArea* trigger, bool enable) {
    if (trigger == nullptr) {
        return;
    }
    if (!enable) {
        if (trigger->active) {
            for (CLogicMap::TFXArea* effect : trigger->effects) {
                RemoveFXArea(effect);
            }
        }
        trigger->active = false;
    }
    trigger->enabled = enable;
}

// Switches each player trigger of that name, as several may share it, and returns whether at least
// one matched. The entity triggers in mFXLogicTriggerAreas are not searched.
bool CLevelImpl::EnableFXTrigger(const TLevelStr& name, bool enable) {
    bool matched = false;
    for (CLogicMap::TFXTriggerArea& trigger : mLogicMap->mFXTriggerAreas) {
        if (trigger.area->name == name) {
            EnableFXTrigger(&trigger, enable);
            matched = true;
        }
    }
    return matched;
}

}  // namespace GR4
}  // namespace vdl

/*
 * Turns positions into effect starts and stops. Each update first settles the ambient areas around
 * the player, then the triggers, and both hold on to the ids AddLocalEffect returned so as to
 * remove the effects later. Ambient ids are kept in this object, while a trigger's state and its
 * effects' flags, counts and ids live in the map, so Clear does not touch them. Triggers act
 * through Launch and Remove, whose launched flag keeps starts and stops paired.
 */
#include "level/CLevelAreaEffects.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CWorldServices.h"

namespace vdl {
namespace GR4 {
namespace {

// The name up to its first decimal digit.
TLevelStr AmbientEffectName(const TLevelStr& area) {
    const char* text = area.GetText();
    const char* end = text;
    // Numbered areas can thus share one effect: "Wind12" and "Wind3b" both give "Wind", while
    // "Wind" is returned whole. The cast is needed because isdigit takes no negative char.
    while (*end != '\0' && !std::isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0' ? area : TLevelStr(std::string(text, end).c_str());
}

}  // namespace

CLevelAreaEffects::CLevelAreaEffects(const TWorldServices& services, const CEntityRegistry& entities)
    : mServices(services), mEntities(entities) {
    mActiveAmbientAreas.reserve(16);
}

void CLevelAreaEffects::Update(CLogicMap& map, const CFXLibrary& library, const GVec3<float>* player,
                               uint32_t tick) {
    if (player == nullptr) {
        return;
    }
    UpdateAmbient(map, *player);
    UpdateTriggers(map, library, *player, tick);
}

void CLevelAreaEffects::Clear() {
    mAmbientEffects.clear();
    mActiveAmbientAreas.clear();
    mLivingEntities.clear();
}

void CLevelAreaEffects::UpdateAmbient(CLogicMap& map, const GVec3<float>& player) {
    for (size_t i = 0; i < mAmbientEffects.size();) {
        const TAmbientEffect& record = mAmbientEffects[i];
        if (record.area != nullptr && !record.area->Contains(player)) {
            // The effect is removed first, while the record with its id still exists. After the
            // erase the next record sits at i, so i advances only when nothing was erased.
            mServices.mFX->RemoveEffect(record.effectId);
            mAmbientEffects.erase(mAmbientEffects.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    map.CheckPointInsideAreas(player, AREA_AMBIENT_SOUND, mActiveAmbientAreas);
    for (const TArea* area : mActiveAmbientAreas) {
        bool playing = false;
        for (const TAmbientEffect& record : mAmbientEffects) {
            playing = playing || record.area == area;
        }
        if (playing) {
            continue;
        }
        // The record is kept whatever id comes back, so the effect is asked for once per stay and
        // not every frame.
        mAmbientEffects.push_back(TAmbientEffect{area, 0u});
        mAmbientEffects.back().effectId = mServices.mFX->AddLocalEffect(area->pose.mPos, AmbientEffectName(area->name));
    }
}

void CLevelAreaEffects::UpdateTriggers(CLogicMap& map, const CFXLibrary& library, const GVec3<float>& player,
                                       uint32_t tick) {
    for (CLogicMap::TFXTriggerArea& trigger : map.mFXTriggerAreas) {
        UpdateTrigger(&trigger, trigger.area->Contains(player), library, tick);
    }
    // Gathered once per update, so that the entity triggers below need not each walk the registry
    // and test life again.
    mLivingEntities.clear();
    for (const CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mState.GetLife() > 0.0f) {
            mLivingEntities.push_back(entity);
        }
    }
    for (CLogicMap::TFXTriggerArea& trigger : map.mFXLogicTriggerAreas) {
        bool occupied = false;
        for (const CEntityImpl* entity : mLivingEntities) {
            if (trigger.area->Contains(entity->mState.GetPhyPosQuat().mPos)) {
                occupied = true;
                break;
            }
        }
        UpdateTrigger(&trigger, occupied, library, tick);
    }
}


void CLevelAreaEffects::UpdateTrigger(CLogicMap::TFXTriggerArea* trigger, bool occupied, const CFXLibrary& library,
                                      uint32_t tick) {
    if (trigger == nullptr || !trigger->enabled) {
        return;
    }
    // Only a change of occupation acts. A trigger enabled while already occupied has active false,
    // so its effects start at the next update.
    if (occupied && !trigger->active) {
        for (CLogicMap::TFXArea* effect : trigger->effects) {
            Launch(effect, library, tick);
        }
    } else if (!occupied && trigger->active) {
        for (CLogicMap::TFXArea* effect : trigger->effects) {
            Remove(effect);
        }
    }
    trigger->active = occupied;
}

void CLevelAreaEffects::Launch(CLogicMap::TFXArea* effect, const CFXLibrary& library, uint32_t tick) {
    if (effect == nullptr || effect->launched) {
        return;
    }
    // Set before the checks, so a refused launch is not tried again until Remove clears the flag.
    effect->launched = true;
    const CFXLibrary::TKnownEffect* definition = library.GetEffect(effect->effectName);
    // A negative limit means no limit. With a limit of 2, counts 0 and 1 pass and 2 is refused;
    // Remove leaves launchCount alone, so the limit spans all visits.
    if (definition == nullptr ||
        (definition->mMaxLaunchTimes >= 0 && effect->launchCount >= uint32_t(definition->mMaxLaunchTimes))) {
        return;
    }
    ++effect->launchCount;
    effect->effectId = int32_t(mServices.mFX->AddLocalEffect(effect->area->pose.mPos, effect->area->axisX, effect->effectName));
    const GVec3<float>& at = effect->area->pose.mPos;
    std::printf("effect area %s: %s at (%.2f, %.2f, %.2f) at tick %u\n", effect->area->name.GetText(),
                effect->effectName.GetText(), at.x, at.y, at.z, tick);
}

void CLevelAreaEffects::Remove(CLogicMap::TFXArea* effect) {
    if (effect == nullptr || !effect->launched) {
        return;
    }
    effect->launched = false;
    if (effect->effectId > 0) {
        // The children are asked for while the parent still exists, then removed one by one after
        // it.
        mChildEffects.clear();
        mServices.mFX->GetChildEffects(uint32_t(effect->effectId), mChildEffects);
        mServices.mFX->RemoveEffect(uint32_t(effect->effectId));
        for (const uint32_t child : mChildEffects) {
            mServices.mFX->RemoveEffect(child);
        }
    }
    // Reset so that after a later refused launch this id is not removed a second time.
    effect->effectId = 0;
}

void CLevelAreaEffects::EnableTrigger(CLogicMap::TFXTriggerArea* trigger, bool enable) {
    if (trigger == nullptr) {
        return;
    }
    if (!enable) {
        // The effects must stop here, since UpdateTrigger ignores a disabled trigger and would
        // leave them playing.
        if (trigger->active) {
            for (CLogicMap::TFXArea* effect : trigger->effects) {
                Remove(effect);
            }
        }
        trigger->active = false;
    }
    trigger->enabled = enable;
}

bool CLevelAreaEffects::EnableTriggers(CLogicMap& map, const TLevelStr& name, bool enable) {
    bool matched = false;
    for (CLogicMap::TFXTriggerArea& trigger : map.mFXTriggerAreas) {
        if (trigger.area->name == name) {
            EnableTrigger(&trigger, enable);
            matched = true;
        }
    }
    return matched;
}

}  // namespace GR4
}  // namespace vdl

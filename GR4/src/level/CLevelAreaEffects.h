// The level's place-bound effects, every frame: ambient effects play while
// the player stands in their area; effect triggers start the effects of
// their group when occupied (by the player, or for entity triggers by any
// living entity) and stop them when left or disabled. They play through the
// effects manager of the level's services. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "level/LevelTypes.h"
#include "logic/CLogicMap.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;
class CFXLibrary;
struct TWorldServices;

// An ambient area whose effect is playing.
struct TAmbientEffect {
    const TArea* area = nullptr;
    uint32_t effectId = 0;
};

class CLevelAreaEffects {
public:
    // The level's services (their effects manager read at each call) and its
    // entities; they outlive this.
    CLevelAreaEffects(const TWorldServices& services, const CEntityRegistry& entities);
    CLevelAreaEffects(const CLevelAreaEffects&) = delete;
    CLevelAreaEffects& operator=(const CLevelAreaEffects&) = delete;

    // The ambient areas and the triggers of `map` at the player (null:
    // nothing changes); the effects started are those of `library` (their
    // launch limits) and are logged at `tick`.
    void Update(CLogicMap& map, const CFXLibrary& library, const GVec3<float>* player, uint32_t tick);
    // A trigger now occupied or not; a disabled one does nothing.
    void UpdateTrigger(CLogicMap::TFXTriggerArea* trigger, bool occupied, const CFXLibrary& library, uint32_t tick);
    // A disabled trigger stops its effects and starts none until enabled.
    void EnableTrigger(CLogicMap::TFXTriggerArea* trigger, bool enable);
    // Every effect trigger of `map` of that name; false when none bears it.
    bool EnableTriggers(CLogicMap& map, const TLevelStr& name, bool enable);

    // Forgets what played (the level ends); the effects manager went first.
    void Clear();

private:
    friend struct CLevelAreaEffectsProbe;
    void UpdateAmbient(CLogicMap& map, const GVec3<float>& player);
    void UpdateTriggers(CLogicMap& map, const CFXLibrary& library, const GVec3<float>& player, uint32_t tick);
    void Launch(CLogicMap::TFXArea* effect, const CFXLibrary& library, uint32_t tick);
    void Remove(CLogicMap::TFXArea* effect);

    const TWorldServices& mServices;
    const CEntityRegistry& mEntities;
    std::vector<TAmbientEffect> mAmbientEffects;
    // Scratch lists of the updates.
    std::vector<const TArea*> mActiveAmbientAreas;
    std::vector<const CEntityImpl*> mLivingEntities;
    std::vector<uint32_t> mChildEffects;
};

}  // namespace GR4
}  // namespace vdl

// The level's stages: the stage map and what follows from it for the
// entities. An entity joins the stage whose box holds it and takes its
// alertness; a stage that wakes or is alerted wakes or alerts its entities
// and tells the spawns; each tick the player wakes the stages he enters,
// alerted enemies alert theirs and the living enemies are counted per stage.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "stages/CStageMap.h"
#include "stages/ILevelStages.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;
struct TWorldServices;

class CLevelStages final : public ILevelStages, private CStageMap::ICallbacks {
public:
    // The level's entities and its services (whose spawns hear the stages),
    // both read at each call; they outlive this.
    CLevelStages(const CEntityRegistry& entities, const TWorldServices& services);
    CLevelStages(const CLevelStages&) = delete;
    CLevelStages& operator=(const CLevelStages&) = delete;

    CStageMap& Map() override { return mMap; }

    void AddEntity(CEntityImpl* entity, int32_t stage) override;
    void Alert(int32_t stage) override;
    // The tick's step: the player (null: none) enters stages, the enemies
    // alerted since the last step alert theirs, the living are counted.
    void Update(const CEntityImpl* player);
    // "stage 1 awake, stage 2 alerted", or "no stage awake".
    std::string Describe() const;

private:
    void OnStageAwaken(uint32_t stage) override;
    void OnStageAlerted(uint32_t stage) override;

    const CEntityRegistry& mEntities;
    const TWorldServices& mServices;
    CStageMap mMap;
};

}  // namespace GR4
}  // namespace vdl

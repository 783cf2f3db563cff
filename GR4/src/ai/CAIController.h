// The AI controller: owns the entity's behaviours (the main one, type 0, and
// an optional second, type 1), the targeting system and the navigation
// record their states share, and runs both behaviours once a tick. It takes
// the behaviour changes (at once, or with the request's flag once the
// current state has finished), the debug switch, a teleport (the path is
// dropped), the alarm of a hit and the vehicle commands posted to the
// entity; a switched-off soldier (alertness 1) does nothing.
#pragma once

#include "ai/CBehaviour.h"
#include "ai/CTargetingSystem.h"
#include "ai/TNavInfo.h"
#include "entity/IEntityController.h"

namespace vdl {
namespace GR4 {

// Every AI soldier draws its behaviours' debug lines while set.
extern bool gDrawDebugAI;

class CAIController : public IEntityController {
public:
    explicit CAIController(CEntity entity) : mEntity(entity) {}
    ~CAIController() override;

    // "behaviour" (required) and "behaviour_2" (optional), made from the AI
    // table; false (reported) when one cannot be made.
    bool Load(const res::CResLock& definition);
    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerAI; }

    CBehaviour* GetBehaviour(int32_t type) const;
    // Takes a made behaviour into its slot (the old one is finished and deleted).
    void SetBehaviour(int32_t type, CBehaviour* behaviour, CEntityAwareness* awareness, CEntityIntention* intention);
    // "primary", "secondary" or "unknown".
    static const char* GetBehaviourTypeName(int32_t type);

private:
    friend struct CAIControllerProbe;
    void TakeBehaviourChange(CEntityAwareness& awareness, CEntityIntention& intention);

    CEntity mEntity;
    CTargetingSystem mTargeting;
    TNavInfo mNavInfo;
    CBehaviour* mBehaviours[2] = {nullptr, nullptr};
    // A change waiting for the behaviour it replaces to be ready.
    TBehaviourChange mPendingChange;
    bool mChangePending = false;
    bool mShowDebug = false;
};

}  // namespace GR4
}  // namespace vdl

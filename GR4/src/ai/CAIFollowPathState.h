// Moving along the logic map's paths ("follow_path"): from cover to cover
// shooting on the way, patrols, a driver's motor paths, an ally's route
// towards the player or to the nearest ally cover. The next cover is chosen
// by destination-area evaluators.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/CAIState.h"
#include "ai/TNavInfo.h"
#include "entity/LogicMapTypes.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

class CLogicMap;
struct TEvalDstArea;

class CAIFollowPathState : public CAIState {
public:
    enum EPhase : int32_t { eSearching = 0, eFollowing = 1, eEnteringCover = 2 };

    struct TPathCandidate {
        TPath* path = nullptr;
        int32_t weight = 0;
    };
    static bool SortByWeight(const TPathCandidate& a, const TPathCandidate& b) { return a.weight < b.weight; }

    static constexpr float sMaxShootAngle = 1.0471976f;

    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    bool IsReadyToActivate(CEntityAwareness& awareness, CEntityIntention& intention) override;
    TArea* GetOccupiedArea(const CEntityAwareness& awareness) const override;

    bool SearchPath(CEntityAwareness& awareness, CEntityIntention& intention);
    bool SearchAllyPath(CEntityAwareness& awareness, CEntityIntention& intention);
    TArea* SelectNextDstArea(CEntityAwareness& awareness, TArea* area, uint32_t areaType);
    void UpdateFollowingPath(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateEnteringCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void CheckShooting(CEntityAwareness& awareness, CEntityIntention& intention);
    bool IsRunning(const CEntityAwareness& awareness) const;
    float GetMinDistanceToDst(const CEntityAwareness& awareness) const;

    CLogicMap* mLogicMap = nullptr;
    int32_t mFollowType = eFollowPathNone;
    int32_t mPhase = eSearching;
    // Made in the behaviour's store.
    TAIList<TEvalDstArea*> mEvaluators;
    std::vector<const TArea*> mAllyRoute;
    TEntityName mDestinationName;
    float mShootProbability = 1.0f;
    bool mShootWhileMoving = false;
    TRandValueInt32 mWaitTime{-1, 0};
    TRandValueInt32 mShootTime{-1, 0};
    int32_t mWaitTicks = 0;
    int32_t mBurstTicks = 0;

private:
    void StartRunning(CEntityIntention& intention);
    std::vector<TPathCandidate> mCandidates;
};

}  // namespace GR4
}  // namespace vdl

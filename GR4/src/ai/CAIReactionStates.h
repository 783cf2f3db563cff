// Three short reactions that finish so that the behaviour moves on: noticing
// trouble ("alerted"), flinching from a hit ("hit") and searching for a lost
// target with the laser sight on ("search").
#pragma once

#include <cstdint>

#include "ai/CAIState.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

class CAIAlertedState : public CAIState {
public:
    CAIAlertedState() { mReactsToImpacts = true; }
    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    bool ChooseAnimation(TEntityName& name) const;

    int32_t mPhase = 0;
    bool mNextStage = false;
};

class CAIHitState : public CAIState {
public:
    // int(0.36 x 30).
    static constexpr int32_t kReactionTicks = 10;

    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;

    int32_t mTicksLeft = -1;
};

class CAISearchState : public CAIState {
public:
    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                  CEntityIntention& intention) override;

    TEntityName mAnimation;
    bool mAnimationPlayed = false;
    TRandValueInt32 mSearchTime{-1, 0};
    int32_t mTicksLeft = -1;
};

}  // namespace GR4
}  // namespace vdl

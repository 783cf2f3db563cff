// Standing still ("idle"): watching for the player, facing the patrol or
// cover area stood in, an idle animation, perhaps a relax animation half-way
// and an idle-patrol call-out; finished when the idle time is over and no
// relax animation holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/CAIState.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

class CAIIdleState : public CAIState {
public:
    static constexpr int32_t DEFAULT_IDLE_TICKS = 60;

    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                  CEntityIntention& intention) override;

    TRandValueInt32 mIdleTime{-1, 0};
    std::vector<TEntityName> mAnimations;
    std::vector<TEntityName> mRelaxAnimations;
    float mRelaxProbability = 0.0f;
    int32_t mRelaxTick = -1;
    float mChatterProbability = 0.0f;
    uint32_t mChatterComm = 0;
    bool mChatter = false;
    bool mStartAnimation = true;
    bool mJumpToAnim = false;
    bool mRelaxPlayed = false;
    int32_t mTicksLeft = 0;
};

}  // namespace GR4
}  // namespace vdl

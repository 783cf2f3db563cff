// Reloading the current weapon ("reload"): settling into a middle cover,
// crouching behind a low one (with a probability) or standing, then the
// "reload" animation until the magazine is full again, forced after 8 s.
#pragma once

#include <cstdint>

#include "ai/CAIState.h"

namespace vdl {
namespace GR4 {

class CAIReloadState : public CAIState {
public:
    enum EPhase : int32_t { eNone = -1, eStart = 0, eCrouched = 1, eEnteringCover = 2, eReloading = 3 };
    static constexpr uint32_t MAX_RELOAD_TICKS = 240;
    static constexpr uint32_t kCoverPatience = 5;
    enum EPoseFlag : uint8_t { eCrouchedByUs = 1, eCoverByUs = 2 };

    bool Init(const CBehaviour* behaviour, const res::CResLock& state) override;
    void Update(CEntityAwareness& awareness, CEntityIntention& intention) override;
    void ResetState(const TEntityName& previous, EType previousType) override;
    void OnFinish(const TEntityName& next, EType nextType, CEntityAwareness& awareness,
                  CEntityIntention& intention) override;

    void InitReload(CEntityAwareness& awareness, CEntityIntention& intention);
    void InitCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateCover(CEntityAwareness& awareness, CEntityIntention& intention);
    void UpdateReloading(CEntityAwareness& awareness, CEntityIntention& intention);

    uint32_t mTicks = 0;
    float mCrouchProbability = 0.0f;
    int32_t mPhase = eNone;
    uint8_t mPoseFlags = 0;
};

}  // namespace GR4
}  // namespace vdl

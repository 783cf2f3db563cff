// The animator of an entity whose template has no animation table: it keeps
// the mode flags, the speed thresholds, the animation last asked for and a
// settable list of marks.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntityIntention.h"
#include "entity/IAnimator.h"
#include "entity/IEntityPuppeteer.h"

namespace vdl {
namespace GR4 {

class CFrameRotator;

// Keeps the modes, the speed thresholds and the animation last asked for; it
// has no animation data, so every animation has played to its end at once
// (a dead entity's fall too: it asks for physics mode 0) and carries only the
// marks of the settable list (none by default).
class CModeAnimator : public IEntityPuppeteer, public IAnimator {
public:
    // The run and stop speed thresholds per tick before any is set.
    static constexpr float kDefaultRunSpeed = 7.2f / 30.0f;
    static constexpr float kDefaultStopSpeed = 1.66f / 30.0f;

    // Writes the current animation into the awareness.
    void UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) override;
    // Reads every pending eActionSetAnimationMode, then marks the type done;
    // takes eActionSetAnimationSpeeds, eActionSetAnimation and
    // eActionPlayAnimation ("idle" plays the idle animation) and marks them done.
    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    EPuppeteerType GetType() const override { return ePuppeteerAnimator; }
    bool IsAnimator() const override { return true; }
    IAnimator* GetAnimatorInterface() override { return this; }

    // The marks of the current animation: those of the settable list.
    bool CurrentAnimationHasMark(const TEntityName& mark) const override;
    // The level's rotator, set by the factory.
    CFrameRotator* mFrameRotator = nullptr;

    bool IsModeSet(const TEntityName& mode) const override;
    void SetMode(const TEntityName& mode, bool on) override;
    const TEntityName& GetCurrentAnimation() const override { return mAnimation; }
    uint32_t GetAnimationTime() const override { return mTime; }
    uint32_t GetAnimationLength() const override { return mLength; }
    void GoToIdleAnimation() override { mAnimation = TEntityName("idle"); }
    float GetRunSpeed() const override { return mRunSpeed; }
    float GetStopSpeed() const override { return mStopSpeed; }
    const resFileId& GetWeaponTable() const override { return mWeaponTable; }
    void SetWeaponTable(const resFileId& table) override { mWeaponTable = table; }

protected:
    friend struct CModeAnimatorProbe;
    std::vector<TEntityName> mModesOn;
    std::vector<TEntityName> mMarks;
    TEntityName mAnimation;
    uint32_t mTime = 0;
    uint32_t mLength = 0;
    float mRunSpeed = kDefaultRunSpeed;
    float mStopSpeed = kDefaultStopSpeed;
    resFileId mWeaponTable = resFileId();
};

}  // namespace GR4
}  // namespace vdl

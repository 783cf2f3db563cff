// What the AI states, the event step, the boarding step and the animation
// rules ask of an entity's animator, and the commands they give it directly.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class IAnimator {
public:
    virtual ~IAnimator() = default;

    virtual bool IsModeSet(const TEntityName& mode) const = 0;
    virtual void SetMode(const TEntityName& mode, bool on) = 0;
    // The animation playing (empty: none), its elapsed time and its length in
    // milliseconds: it has played to its end once the time reaches the length.
    virtual const TEntityName& GetCurrentAnimation() const = 0;
    virtual uint32_t GetAnimationTime() const = 0;
    virtual uint32_t GetAnimationLength() const = 0;
    virtual void GoToIdleAnimation() = 0;
    // The run and stop speed thresholds per tick (eActionSetAnimationSpeeds).
    virtual float GetRunSpeed() const = 0;
    virtual float GetStopSpeed() const = 0;
    // The animation table of the weapon layer; empty: none.
    virtual const resFileId& GetWeaponTable() const = 0;
    virtual void SetWeaponTable(const resFileId& table) = 0;

    bool HasAnimationEnded() const { return GetAnimationTime() >= GetAnimationLength(); }

    // What animation rules and table actions use. Moves to the named
    // animation (nothing when no table holds it); keepPosition keeps the
    // playback position.
    virtual void GoToAnimation(const TEntityName&, bool /*keepPosition*/) {}
    virtual void Restart() {}
    virtual void Cancel() {}
    virtual void Stop() {}
    // The frame counter of the current animation.
    virtual uint32_t GetFrame() const { return 0; }
    // The current weapon's fire period in frames and its fields of view.
    virtual uint32_t GetWeaponFirePeriod() const { return 0; }
    virtual float GetWeaponFovIdle() const { return 0.6f; }
    virtual float GetWeaponFovAim() const { return 0.3f; }
    // Times a non-looping animation still plays again at its end.
    virtual int32_t GetRepeatCount() const { return 0; }
    virtual void SetRepeatCount(int32_t) {}
    // Effects and views started for the owner.
    virtual void StartLocalEffect(const TEntityName&) {}
    virtual void StartGlobalEffect(const TEntityName&) {}
    virtual void SetScopeView(bool) {}
    virtual void SetBinocularsIcon(bool) {}
    virtual void ShowDestroyedMesh() {}
};

}  // namespace GR4
}  // namespace vdl

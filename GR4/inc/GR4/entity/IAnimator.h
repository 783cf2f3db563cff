// What the AI states, the event step and the boarding step ask of an entity's
// animator beyond its marks, and the few commands they give it directly.
#pragma once

#include <cstdint>

#include "GR4/entity/EntityTypes.h"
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
};

}  // namespace GR4
}  // namespace vdl

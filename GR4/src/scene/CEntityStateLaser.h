// The weapon laser's trace of an entity: an effect of its level's effects
// manager, drawn from the held weapon's laser helper to what the ray meets.
// The level runs it for each entity once per rendered frame, after the
// camera. Main thread only.
#pragma once

namespace vdl {
namespace GR4 {

class CEntityState;

// While the current weapon's laser sight is on (never for a pick-up):
// traces the laser from its helper, records the entity it points at and
// keeps the "sniper_trace" effect from the origin to its end; otherwise the
// effect goes.
void UpdateWeaponLaser(CEntityState& state);
// The laser's effect goes (nothing when none shows).
void RemoveWeaponLaser(CEntityState& state);

}  // namespace GR4
}  // namespace vdl

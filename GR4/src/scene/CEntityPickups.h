// Taking weapons from pick-ups, and boarding and leaving vehicles: the scene's
// side of an entity's pick-up and boarding actions, which the entity's event
// step hands to its level (IEntityLevel::PickUpWeapon, BoardVehicle,
// LeaveVehicle; the scene's view of the level carries them out here). Main
// thread only.
#pragma once

namespace vdl {
namespace GR4 {

class CEntityImpl;
struct TPickupVehicleInfo;
struct TPickupWeaponInfo;

// Takes the weapons `info` offers (a charge or an air strike into their
// slots, else into a free hand, or in exchange for the hand last used, which
// then lies where the taken weapon lay).
void HandlePickupWeapon(CEntityImpl& entity, TPickupWeaponInfo& info);
// Boards the vehicle of the record (or of the entity the record's id names);
// leaves the vehicle ridden.
void HandlePickupVehicle(CEntityImpl& entity, TPickupVehicleInfo& info);
// Gets the rider out of its vehicle; false (the rider kept) when it rides
// none or no exit point beside the vehicle is free.
bool HandleLeaveVehicle(CEntityImpl& entity);

}  // namespace GR4
}  // namespace vdl

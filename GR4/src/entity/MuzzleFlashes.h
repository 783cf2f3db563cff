// The muzzle flashes of a gun, a character's or a vehicle's.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/CScnObj.h"
#include "gfx/gfxScnFrame.h"

namespace vdl {
namespace gfx {
class CManager;
class CWorld;
}  // namespace gfx
namespace GR4 {

class CEntityState;

// Makes the five flashes "FX/GR4_WeaponFireA01.obj" .. "05.obj" (those the
// manager has) in `world`, in transparent layer 14, linked under `helper`
// and given to `state` as muzzles of that class and mesh type (hidden until
// a shot). Each flash made is appended to `made` when it is not null.
void AddMuzzleFlashes(CEntityState& state, uint32_t muzzleClass, int32_t meshType, gfxScnFrame helper,
                      gfx::CManager& manager, gfx::CWorld& world, std::vector<gfxScnObj>* made);

}  // namespace GR4
}  // namespace vdl

/*
 * Builds a gun's flash objects from numbered model files and hands them hidden to the entity's
 * state; a file that cannot be locked, or that yields no object, is skipped, so the caller may get
 * fewer than five or none.
 */
#include "entity/MuzzleFlashes.h"

#include <cstdio>

#include "entity/CEntityState.h"
#include "gfx/CManager.h"
#include "gfx/CWorld.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

void AddMuzzleFlashes(CEntityState& state, uint32_t muzzleClass, int32_t meshType, gfxScnFrame helper,
                      gfx::CManager& manager, gfx::CWorld& world, std::vector<gfxScnObj>* made) {
    for (int k = 1; k <= 5; ++k) {
        // The name takes 24 characters and its terminator; the zero is literal, so k must stay one
        // digit.
        char file[40];
        std::snprintf(file, sizeof(file), "FX/GR4_WeaponFireA0%d.obj", k);
        const res::CResRef desc = manager.GetDesc(resFileId(file));
        if (!res::CResLock(desc).IsOk()) {
            continue;
        }
        gfxScnObj flash(world.CreateObject(TEntityName("muzzle"), res::CResLock(desc), nullptr, false));
        if (flash.IsEmpty()) {
            continue;
        }
        flash.SetTransparentLayer(14, false);
        helper.Link(flash.GetFrame());
        flash.SetVisible(false, true);
        state.AddMuzzle(muzzleClass, meshType, flash);
        if (made != nullptr) {
            made->push_back(flash);
        }
    }
}

}  // namespace GR4
}  // namespace vdl

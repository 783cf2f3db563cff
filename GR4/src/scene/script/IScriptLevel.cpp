/*
 * Finds the player's controller through the player entity, and the HUD through its singleton.
 */
#include "GR4/scene/script/IScriptLevel.h"

#include "GR4/core/CSingleton.h"
#include "GR4/entity/IEntityController.h"
#include "GR4/scene/CHUD.h"
#include "GR4/scene/controllers/CPlayerController.h"

namespace vdl {
namespace GR4 {

CPlayerController* IScriptLevel::GetLocalPlayerController() const {
    const CEntity player = GetPlayerEntity();
    IEntityController* controller = player ? player.GetController() : nullptr;
    // The type check is what makes the static_cast valid.
    return controller != nullptr && controller->GetType() == eControllerPlayer
               ? static_cast<CPlayerController*>(controller)
               : nullptr;
}

// The function is pure virtual, so a concrete level must still override it, but may call this
// body.
CHUD& IScriptLevel::GetHud() const { return CSingleton<CHUD>::Get(); }

}  // namespace GR4
}  // namespace vdl

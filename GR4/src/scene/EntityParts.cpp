// The scene's side of entity/TSceneRef.h for weapons and the HUD (the
// vehicle's is beside CVehicle).
#include "entity/TSceneRef.h"

#include "scene/CHUD.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

void AddSceneRef(const CWeapon* weapon) { weapon->AddRef(); }
void ReleaseSceneRef(const CWeapon* weapon) { weapon->Release(); }

CEntityWeapon* EntityPart(CWeapon* weapon) { return weapon; }
const CEntityWeapon* EntityPart(const CWeapon* weapon) { return weapon; }
IEntityHud* EntityPart(CHUD* hud) { return hud; }

}  // namespace GR4
}  // namespace vdl

#include "scene/controllers/PlayerModes.h"

#include "entity/TPlayerHudState.h"
#include "scene/IPlayerHud.h"

namespace vdl {
namespace GR4 {

void ShowPickupButton(IPlayerHud& hud, TPlayerHudState& shown, int32_t sprite, bool opaque) {
    shown.mPickupSprite = sprite;
    hud.SetIconAlpha(CHUDIcons::eIconPickupItem, opaque ? 1.0f : 0.0f);
    hud.ShowIcon(CHUDIcons::eIconPickupItem);
}

void PlayAnimationTag(CEntityIntention& intention, const char* tag) {
    intention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName(tag), 0};
}

}  // namespace GR4
}  // namespace vdl

// The HUD as the local player's controller and its mode objects see it: the
// controller publishes its TPlayerHudState and its input to it, and beyond
// that value tells it only what the value cannot carry: the buttons and
// displays it shares with the level's scripts (shown or hidden, their
// alpha), the one-shot events (a fly-out, a blink, a highlight, a shot's or
// a hit's crosshair noise, a checkpoint reached) and the frame's feed that
// starts blinks or slides of the HUD's own (the health figure, the ally's
// life, the primary slot, the scope's frame, the markers). Each call acts on
// the HUD at once, as the HUD's own operation of that name does. The HUD
// implements it (its PlayerFace); it outlives the controller. Main thread
// only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"
#include "scene/CHUDIcons.h"

namespace vdl {
namespace GR4 {

class IControlsLayout;
class IEntityHud;
class IHudControls;
struct TPlayerHudState;

class IPlayerHud {
public:
    using EIcon = CHUDIcons::EIcon;
    using EHighlightMode = CHUDIcons::EHighlightMode;

    // The context button's ladder pictures (sprites of the HUD's registry).
    static int32_t LadderSprite(bool enter) { return enter ? 42 : 43; }

    // From Attach on the HUD reads `state`, first given what the HUD showed
    // of the player so far (what its Reset leaves lasts across levels), and
    // draws `input`'s controls. Detach ends what of that still holds: the
    // HUD goes back to a copy of the value it read last.
    virtual void Attach(TPlayerHudState& state, IHudControls& input) = 0;
    virtual void Detach(const TPlayerHudState& state, const IHudControls& input) = 0;
    // Where the touch controls are laid out; what the entity's hits reach.
    virtual IControlsLayout& ControlsLayout() = 0;
    virtual IEntityHud& EntityHud() = 0;

    // The buttons and displays the level's scripts show and hide too.
    virtual void ShowIcon(EIcon icon) = 0;
    virtual void HideIcon(EIcon icon) = 0;
    virtual void SetIconAlpha(EIcon icon, float alpha) = 0;
    // The leave-vehicle, leave-special-weapon or fire-special-weapon button
    // is shown; the crouch button's state (CHUDIcons::CrouchButton).
    virtual bool IsButtonShown(EIcon icon) const = 0;
    virtual int32_t CrouchButton() const = 0;
    // Where the ammunition display is moved to, in pixels.
    virtual void SetAmmoDisplayOffset(int32_t offset) = 0;
    virtual float AmmoDisplayOffset() const = 0;
    // The designator's target: hidden, aimed or locked.
    virtual void SetAirStrikeTarget(bool show, bool locked) = 0;

    // One-shot events.
    // The crouch or aim button's fly-out.
    virtual void AnimateIcon(EIcon icon) = 0;
    virtual void BlinkAmmo() = 0;
    // The crosshair grows by the noise (the largest of a tick's).
    virtual void AddCrosshairNoise(float noise) = 0;
    virtual void CheckPointReached() = 0;
    // A highlight's id (CHUDIcons::HighlightArea, HighlightIcon); -1 ends
    // every one.
    virtual int32_t HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode,
                                  uint32_t ticks, float a, float b) = 0;
    virtual int32_t HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                                  const GVec3<float>& colour) = 0;
    virtual void StopHighlight(int32_t id) = 0;

    // The drawn frame's feed: a lower figure or life blinks, a slot change
    // puts the ammunition display back, the scope's frame is the weapon's,
    // the damage and objective markers are measured from the position.
    virtual void SetHealthNumber(uint32_t health) = 0;
    virtual void SetAllyLife(float life) = 0;
    virtual void ShowPrimarySlot(int32_t slot) = 0;
    virtual void SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn,
                               uint32_t ticksOut) = 0;
    virtual void UpdateMarkers(const GVec3<float>& position) = 0;

protected:
    ~IPlayerHud() = default;
};

}  // namespace GR4
}  // namespace vdl

// The HUD's side of its local player's controller.
#include "scene/CHUDPlayerFace.h"

#include "scene/CHUD.h"

namespace vdl {
namespace GR4 {

// Passes the local player's calls on to the HUD or to its icons, crosshair and markers, keeping
// nothing itself but the reference to that HUD. Attach joins a controller to the HUD and Detach
// parts them, while the calls between them act on the HUD at once. Attach copies the HUD's current
// state into the caller's object before publishing that object, so the controller starts from what
// the HUD already holds. From then on the HUD keeps pointers to the caller's state and input, so
// both must outlive the attachment.
void CHUDPlayerFace::Attach(TPlayerHudState& state, IHudControls& input) {
    state = mHud.PlayerState();
    mHud.PublishPlayerState(&state);
    mHud.SetPlayerInput(&input);
}

// Both objects are compared by address, each on its own, so a controller that detaches after
// another has attached leaves the newer one's state and input in place.
void CHUDPlayerFace::Detach(const TPlayerHudState& state, const IHudControls& input) {
    if (mHud.GetPlayerInput() == &input) mHud.SetPlayerInput(nullptr);
    if (&mHud.PlayerState() == &state) mHud.PublishPlayerState(nullptr);
}

// The HUD itself is handed out under a narrower interface. Nothing is made for the caller, and the
// reference is good only as long as the HUD.
IControlsLayout& CHUDPlayerFace::ControlsLayout() { return mHud; }

IEntityHud& CHUDPlayerFace::EntityHud() { return mHud; }

void CHUDPlayerFace::ShowIcon(EIcon icon) { mHud.ShowIcon(icon); }

void CHUDPlayerFace::HideIcon(EIcon icon) { mHud.HideIcon(icon); }

void CHUDPlayerFace::SetIconAlpha(EIcon icon, float alpha) { mHud.Icons().SetIconAlpha(icon, alpha); }

// Goes through the const Hud(), so only const operations of the HUD can be reached from a
// question.
bool CHUDPlayerFace::IsButtonShown(EIcon icon) const { return Hud().Icons().IsButtonShown(icon); }

int32_t CHUDPlayerFace::CrouchButton() const { return Hud().Icons().CrouchButton(); }

void CHUDPlayerFace::SetAmmoDisplayOffset(int32_t offset) { mHud.Icons().SetAmmoInfoDrawOffset(offset); }

float CHUDPlayerFace::AmmoDisplayOffset() const { return Hud().Icons().AmmoInfoDrawOffset(); }

void CHUDPlayerFace::SetAirStrikeTarget(bool show, bool locked) { mHud.Icons().SetAirStrikeTarget(show, locked); }

void CHUDPlayerFace::AnimateIcon(EIcon icon) { mHud.Icons().Animate(icon); }

void CHUDPlayerFace::BlinkAmmo() { mHud.Icons().AmmoIconBlink(); }

void CHUDPlayerFace::AddCrosshairNoise(float noise) { mHud.mCrosshair.AddNoise(noise); }

void CHUDPlayerFace::CheckPointReached() { mHud.Icons().CheckPointReached(); }

int32_t CHUDPlayerFace::HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode,
                                      uint32_t ticks, float a, float b) {
    return mHud.Icons().HighlightArea(position, size, mode, ticks, a, b);
}

int32_t CHUDPlayerFace::HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                                      const GVec3<float>& colour) {
    return mHud.Icons().HighlightIcon(icon, mode, ticks, a, b, colour);
}

// Takes a number that HighlightArea or HighlightIcon returned; all three go to the same icons
// part, which hands the numbers out.
void CHUDPlayerFace::StopHighlight(int32_t id) { mHud.Icons().StopHighlight(id); }

void CHUDPlayerFace::SetHealthNumber(uint32_t health) { mHud.Icons().SetHealthNumber(health); }

void CHUDPlayerFace::SetAllyLife(float life) { mHud.Icons().SetAllyLife(life); }

void CHUDPlayerFace::ShowPrimarySlot(int32_t slot) { mHud.Icons().ShowPrimarySlot(slot); }

void CHUDPlayerFace::SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn,
                                   uint32_t ticksOut) {
    mHud.Icons().SetScopeFrame(sprite, offset, flag, ticksIn, ticksOut);
}

void CHUDPlayerFace::UpdateMarkers(const GVec3<float>& position) {
    mHud.Markers().UpdateDamageMarks(position);
    mHud.Markers().UpdateObjectiveMarkers(position);
}

}  // namespace GR4
}  // namespace vdl

// The HUD's side of its local player's controller (IPlayerHud): each call
// the HUD's operation or its part's of that name. Owned by the HUD
// (CHUD::PlayerFace).
#pragma once

#include "scene/IPlayerHud.h"

namespace vdl {
namespace GR4 {

class CHUD;

class CHUDPlayerFace final : public IPlayerHud {
public:
    explicit CHUDPlayerFace(CHUD& hud) : mHud(hud) {}
    CHUDPlayerFace(const CHUDPlayerFace&) = delete;
    CHUDPlayerFace& operator=(const CHUDPlayerFace&) = delete;

    void Attach(TPlayerHudState& state, IHudControls& input) override;
    void Detach(const TPlayerHudState& state, const IHudControls& input) override;
    IControlsLayout& ControlsLayout() override;
    IEntityHud& EntityHud() override;

    void ShowIcon(EIcon icon) override;
    void HideIcon(EIcon icon) override;
    void SetIconAlpha(EIcon icon, float alpha) override;
    bool IsButtonShown(EIcon icon) const override;
    int32_t CrouchButton() const override;
    void SetAmmoDisplayOffset(int32_t offset) override;
    float AmmoDisplayOffset() const override;
    void SetAirStrikeTarget(bool show, bool locked) override;

    void AnimateIcon(EIcon icon) override;
    void BlinkAmmo() override;
    void AddCrosshairNoise(float noise) override;
    void CheckPointReached() override;
    int32_t HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode, uint32_t ticks,
                          float a, float b) override;
    int32_t HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                          const GVec3<float>& colour) override;
    void StopHighlight(int32_t id) override;

    void SetHealthNumber(uint32_t health) override;
    void SetAllyLife(float life) override;
    void ShowPrimarySlot(int32_t slot) override;
    void SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn,
                       uint32_t ticksOut) override;
    void UpdateMarkers(const GVec3<float>& position) override;

private:
    // The questions read the HUD as they would through a const one.
    const CHUD& Hud() const { return mHud; }

    CHUD& mHud;
};

}  // namespace GR4
}  // namespace vdl

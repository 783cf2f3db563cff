// The HUD's panels: the ammunition display of the player's kind (the
// rounds' counts, the tank's charge or heat bar, each with the weapon's
// icon sliding to the other slot's), the tank's position, the vehicle's and
// the ally's health and the air strike's designator. They draw from the
// player's state, the icons' part and the HUD's sprite registry through the
// HUD's painter; the part keeps only the swap area it last gave the
// player's controls.
#pragma once

#include <cstdint>

#include "gfx/gfxScnCam.h"
#include "sal/display/GVec2.h"
#include "scene/IHUDPainter.h"

namespace vdl {
namespace GR4 {

class CHUDIcons;
class CHUDSprites;
class IHudControls;
struct TPlayerHudState;

class CHUDPanels : public THUDDrawKinds {
public:
    // The registry is the HUD's and outlives the part.
    explicit CHUDPanels(const CHUDSprites& sprites) : mSprites(&sprites) {}
    CHUDPanels(const CHUDPanels&) = delete;
    CHUDPanels& operator=(const CHUDPanels&) = delete;

    // No swap area given: a level's start.
    void Reset() { mSwapAreaPos = mSwapAreaSize = GVec2<int>(0, 0); }

    // The display of the player's ammunition kind (0 rounds, 1 charge, 2
    // heat; nothing for another), noted as drawn; a changed swap area goes
    // to the controls (null: none). The icons' slide eases on.
    void RenderAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons, IHudControls* input);
    // One display, giving its swap area; false when it drew nothing.
    bool RenderRoundsAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                          GVec2<int>& position, GVec2<int>& size);
    bool RenderChargeAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                          GVec2<int>& position, GVec2<int>& size);
    bool RenderHeatAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                        GVec2<int>& position, GVec2<int>& size);
    // The registered icon `current`, cut where the slide of `offset` pixels
    // moves it out and `other` in; whole while the shown slide is 0.
    static void DrawClippedIcons(IHUDPainter& painter, const CHUDIcons& icons, const GVec2<float>& position,
                                 float offset, int32_t current, int32_t other, const GVec4<float>& colour);

    // The tank's body and cannon turned from the camera's yaw; none while
    // a radio or notice line shows.
    static void RenderTankPosition(IHUDPainter& painter, const TPlayerHudState& player, const gfxScnCam& camera,
                                   bool radioShown);
    static void RenderVehicleHealth(IHUDPainter& painter, const TPlayerHudState& player, const CHUDIcons& icons);
    // The ally's portrait and life bar, noted as drawn; none without one.
    static void RenderAllyHealth(IHUDPainter& painter, const CHUDIcons& icons);
    static void RenderAirStrike(IHUDPainter& painter, const TPlayerHudState& player, const CHUDIcons& icons);

    // The swap area last given to the controls.
    GVec2<int> mSwapAreaPos{0, 0};
    GVec2<int> mSwapAreaSize{0, 0};

private:
    const CHUDSprites* mSprites;
};

}  // namespace GR4
}  // namespace vdl

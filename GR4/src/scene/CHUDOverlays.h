// What the HUD lays over the view's edges and centre: the screen's corner
// sprites, the weapon's full-screen sight, the hit marker at the crosshair
// and the damage the player takes (the red corners' flash and the blood).
// They draw from the player's state and the markers' part (whose hit
// marker and flash run out as they are drawn) through the HUD's painter;
// the part keeps no state. Seconds and milliseconds are a drawn frame's.
#pragma once

#include <cstdint>

#include "scene/IHUDPainter.h"

namespace vdl {
namespace GR4 {

class CHUDMarkers;
struct TPlayerHudState;

class CHUDOverlays : public THUDDrawKinds {
public:
    // The corner sprite turned into each of the four corners.
    static void RenderCorners(IHUDPainter& painter);
    // The weapon's sight stretched over the view, noted as drawn, when the
    // player's state has one.
    static void RenderSight(IHUDPainter& painter, const TPlayerHudState& player);
    // The hit marker at the view's centre while its time lasts (shown in
    // the frame it runs out), noted as drawn.
    static void RenderHitMarker(IHUDPainter& painter, CHUDMarkers& markers, float seconds);
    // The red corners of the damage flash, which dies away over the
    // frame's milliseconds, and the blood of the player's damage past the
    // game's threshold (none after a hit in a vehicle), each noted as drawn.
    static void RenderDamage(IHUDPainter& painter, const TPlayerHudState& player, CHUDMarkers& markers,
                             int32_t milliseconds);
};

}  // namespace GR4
}  // namespace vdl

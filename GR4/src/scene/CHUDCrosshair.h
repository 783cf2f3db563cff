// The HUD's crosshair and the target scope: the reticle the player's state
// chooses (its kind, colour, fade and the hit it shows), eased each drawn
// frame to the scale and offset the state asks for and widened by the
// shots' noise, and the scope's frame and black surround sliding in and out
// as the icons' part has it. Drawn through the HUD's painter; seconds and
// milliseconds are a drawn frame's.
#pragma once

#include <cstdint>

#include "sal/display/GVec2.h"
#include "scene/IHUDPainter.h"

namespace vdl {
namespace GR4 {

class CHUDIcons;
struct TPlayerHudState;

class CHUDCrosshair : public THUDDrawKinds {
public:
    // Scale 1, no noise, centred: a level's start.
    void Reset() { *this = CHUDCrosshair(); }
    // A shot's noise: the larger of it and the noise left.
    void AddNoise(float noise) { mNoise = noise > mNoise ? noise : mNoise; }
    // The scale eases to the player's target (taken once within 0.1) and
    // the noise dies away.
    void Ease(const TPlayerHudState& player, float seconds);
    // The offset moves to the player's target, 0.012 of the way a
    // millisecond (the frames that draw the game layers).
    void Follow(const TPlayerHudState& player, int32_t milliseconds);

    // The reticle, noted as drawn, when the player's state shows one.
    void Render(IHUDPainter& painter, const TPlayerHudState& player) const;
    // The scope of the icons' slide.
    static void RenderScope(IHUDPainter& painter, const CHUDIcons& icons);

    float mScale = 1.0f;
    float mNoise = 0.0f;
    GVec2<float> mOffset{0.0f, 0.0f};
};

}  // namespace GR4
}  // namespace vdl

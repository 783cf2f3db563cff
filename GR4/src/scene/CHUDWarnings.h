// The HUD's warnings over the view: the death zone's darkening of the
// frame, with its warning text or, deep in the zone, its blinking danger
// text, and a timed script's countdown in seconds with two decimals. The
// darkening eases in and out a tenth a drawn frame as the player's state
// enters and leaves a zone; the blink runs on the ticks (milliseconds).
// Drawn through the HUD's painter from the player's state and the HUD's
// laid-out texts; the part keeps the darkening, the blink and the
// countdown.
#pragma once

#include <cstdint>

#include "scene/IHUDPainter.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class CHUDTextSprites;
struct TPlayerHudState;

class CHUDWarnings : public THUDDrawKinds {
public:
    // No darkening, no countdown: a level's start (the blink runs on).
    void Reset() {
        mDeathZoneLevel = 0.0f;
        mCountdownTicks = -1;
    }
    void OnTick(uint32_t milliseconds) { mDeathZoneBlink.Update(milliseconds); }

    // The darkening and its text, noted as drawn, while the player is in a
    // zone or the darkening fades out.
    void RenderDeathZone(IHUDPainter& painter, const TPlayerHudState& player, const CHUDTextSprites& texts);
    // The countdown, noted as drawn, while one runs.
    void RenderCountdown(IHUDPainter& painter) const;

    THUDBlink mDeathZoneBlink{800, 200};
    float mDeathZoneLevel = 0.0f;
    // The countdown shown in ticks, -1 for none.
    int32_t mCountdownTicks = -1;
};

}  // namespace GR4
}  // namespace vdl

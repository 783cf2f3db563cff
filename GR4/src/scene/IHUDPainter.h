// What the HUD's parts draw through: the primitives over the HUD's one
// sprite batch (registered sprites by id, descriptions as they stand, framed
// boxes), the record of the element each sprite draws and of the displays a
// level met, and the screen they draw on (reference pixels, origin top
// left, y down) with its device layout and the player's hand. The HUD owns
// the one painter of its batch and hands it to the parts as they draw.
#pragma once

#include <cstdint>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

struct THUDLayout;

// The names the HUD's drawing goes by.
struct THUDDrawKinds {
    enum EAlign : int32_t { eAlignLeft = 0, eAlignRight = 1 };

    // The displays a frame draws (CHUD::NoteDrawn).
    enum EDisplay : int32_t {
        eDisplayAimOverlay, eDisplayScope, eDisplayHitMarker, eDisplayAirStrike, eDisplayCrosshair,
        eDisplayDamageFlash, eDisplayBlood, eDisplayDeathZone, eDisplayCountdown, eDisplayCheckPoint,
        eDisplayDamageMarks, eDisplayTankPosition, eDisplayPickupButton, eDisplayCrouchButton,
        eDisplayLeaveVehicle, eDisplayLeaveSpecialWeapon, eDisplayFireSpecialWeapon, eDisplayAllyHealth,
        eDisplayVehicleHealth, eDisplayKnifeButton, eDisplayStick, eDisplayFireButton, eDisplayAimButton,
        eDisplayRoundsAmmo, eDisplayChargeAmmo, eDisplayHeatAmmo, eDisplayObjectiveMarkers, eDisplayGrenadeMarkers,
        eDisplayThrowBackButton, eDisplayHighlights, eDisplayCutsceneBars, eDisplayCompassArrow,
        eDisplayObjectivePanel, eDisplayObjectiveCompleted, eDisplayRadioMessage, eDisplayInfoMessage,
        eDisplaySkipButton, eDisplayFade, eDisplayPauseButton, eDisplayMPNames, eDisplayKillFeed, eDisplayMPPanel,
        eDisplayCount
    };

    // The part of the HUD a batch sprite draws: a display, or one piece of a
    // display that holds several (the radio panel's portrait and text, the
    // rounds display's weapon and counts; a button flying to the middle and
    // back to teach it, apart from the button at rest).
    enum EElement : uint8_t {
        eElementCorners, eElementAimOverlay, eElementScope, eElementHitMarker, eElementAirStrike,
        eElementNameTags, eElementCrosshair, eElementDamageFlash, eElementBlood, eElementDeathZone,
        eElementDeathZoneText, eElementCountdown, eElementCheckPoint, eElementDamageMarks, eElementTankPosition,
        eElementPickupButton, eElementCrouchButton, eElementLeaveVehicle, eElementLeaveSpecialWeapon,
        eElementFireSpecialWeapon, eElementAllyHealth, eElementVehicleHealth, eElementKnifeButton,
        eElementStick, eElementMovementStick, eElementFireButton, eElementAimButton, eElementWeaponIcon,
        eElementRoundsCount, eElementGrenadeCount, eElementSpecialCount, eElementChargeBar, eElementHeatBar,
        eElementObjectiveMarkers, eElementGrenadeMarkers, eElementThrowBackButton, eElementHighlights,
        eElementCutsceneBars, eElementObjectivePanel, eElementRadioPortrait, eElementRadioText,
        eElementInfoText, eElementKillFeed, eElementSkipButton, eElementFade, eElementPauseButton,
        eElementMatchPanel, eElementIconAnimation, eElementCount
    };
};

class IHUDPainter : public THUDDrawKinds {
public:
    // The element the sprites added from now on draw.
    virtual void Drawing(EElement element) = 0;
    // The display is drawn this frame (logged the first time a level draws
    // it).
    virtual void NoteDrawn(EDisplay display) = 0;
    // One sprite of the description as it stands (none without a texture);
    // whether it was added.
    virtual bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                           const GVec4<float>& colour, const GVec2<float>& scale) = 0;
    // The registered sprite, scaled and squeezed by the sprite scale;
    // nothing for an id that does not load.
    virtual void DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                            float angle, float scale) = 0;
    // A filled box in a one-pixel frame.
    virtual void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                                const GVec4<float>& fill) = 0;

    // The screen point of a projected (x, y) in -1..1.
    virtual GVec2<float> ScreenPoint(float x, float y) const = 0;
    virtual const GVec2<float>& ScreenCenter() const = 0;
    virtual float ScreenWidth() const = 0;
    // The vertical squeeze of the sprites (1 but where the device's
    // sprites are drawn flattened).
    virtual float SpriteScaleY() const = 0;
    // The device's layout table and the touch control layout's place of
    // the entry given (CHUDControls), in the player's hand.
    virtual const THUDLayout& Layout() const = 0;
    virtual GVec2<float> ControlPoint(int32_t entry) const = 0;
    virtual bool LeftHanded() const = 0;

protected:
    ~IHUDPainter() = default;
};

}  // namespace GR4
}  // namespace vdl

// What the HUD's parts draw through: the primitives over the HUD's one
// sprite batch (registered sprites by id, descriptions as they stand or
// stretched, flat rects, framed boxes, numbers in the HUD's digits), the
// record of the element each sprite draws and of the displays a level met,
// and the screen they draw on (reference pixels, origin top left, y down)
// with its device layout, the touch controls' places and the player's hand.
// The HUD owns the one painter of its batch (CHUDBatch) and hands it to the
// parts as they draw.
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

    // The displays a frame draws (NoteDrawn).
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
    // The description, or the registered sprite, stretched to width x height
    // (the height squeezed by the sprite scale); the first form answers
    // whether it was added (not for a description without a size).
    virtual bool DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width,
                               float height, EAlign align, const GVec4<float>& colour, float angle) = 0;
    virtual void DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                               const GVec4<float>& colour, float angle) = 0;
    // A flat rect in its colour alone; whether it was added.
    virtual bool DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) = 0;
    // A filled box in a one-pixel frame.
    virtual void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                                const GVec4<float>& fill) = 0;
    // The value in the font's digits (0 the large, 1 the small), led by
    // zeros to `digits`: the advance drawn; -1, drawing nothing, for a
    // negative value.
    virtual float PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                              EAlign align, int32_t digits) = 0;
    // The registered sprite's description, loaded; null for an id outside
    // the registry or a sprite that does not load.
    virtual const gfxGuiSpriteDesc* ReadySprite(int32_t id) = 0;
    // The font's point glyph, the decimal point of real numbers and the
    // white texel.
    virtual const gfxGuiSpriteDesc& FontPoint(int32_t font) const = 0;
    virtual const gfxGuiSpriteDesc& DecimalPoint() const = 0;
    virtual gfxGuiSpriteDesc White() const = 0;

    // The registered sprite, or the description stretched, at their own
    // height (left-aligned, the sprite scale left out).
    void DrawUnsqueezed(const GVec2<float>& position, int32_t id, const GVec4<float>& colour, float angle,
                        float scale) {
        if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
            AddSprite(position, *desc, angle, colour, GVec2<float>(scale, scale));
        }
    }
    void DrawUnsqueezed(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                        const GVec4<float>& colour) {
        if (desc.mWidth > 0.0f && desc.mHeight > 0.0f) {
            AddSprite(position, desc, 0.0f, colour, GVec2<float>(width / desc.mWidth, height / desc.mHeight));
        }
    }

    // The screen point of a projected (x, y) in -1..1.
    virtual GVec2<float> ScreenPoint(float x, float y) const = 0;
    virtual const GVec2<float>& ScreenCenter() const = 0;
    virtual float ScreenWidth() const = 0;
    virtual float ScreenHeight() const = 0;
    // The vertical squeeze of the sprites (1 but where the device's
    // sprites are drawn flattened).
    virtual float SpriteScaleY() const = 0;
    // The device's layout table and the touch control layout's place of
    // the entry given (CHUDControls), in the player's hand.
    virtual const THUDLayout& Layout() const = 0;
    virtual GVec2<float> ControlPoint(int32_t entry) const = 0;
    virtual float ControlScale(int32_t entry) const = 0;
    virtual bool LeftHanded() const = 0;

protected:
    ~IHUDPainter() = default;
};

}  // namespace GR4
}  // namespace vdl

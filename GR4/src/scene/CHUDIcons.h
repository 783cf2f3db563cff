// The HUD's icons and small displays as the level, the scripts and the
// player's controller set them: each icon's alpha and colour, the buttons
// shown (crouch, pick-up, leave vehicle, the special weapon's leave and
// fire, aim, pause, the knife), the tank's and vehicle's displays, the
// scope's slide, the air strike's panel and target, the ally's portrait and
// life, the health figure, the ammunition blink, the ammunition display's
// offset and slot, the highlights of areas and icons, the checkpoint
// display and the crouch and aim buttons' fly-outs. Ticks are the game's
// (33 ms); blinks count milliseconds. The part draws its buttons, the
// highlights and the checkpoint through the HUD's painter in the HUD's
// frame; the aim button's showing is the player's state and the ally
// portraits the icons name are found by the HUD (CHUD::ShowIcon).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class IHUDPainter;
class IHudControls;
struct THUDLayout;
struct TPlayerHudState;

// Ticks the checkpoint display shows (3 s).
extern int32_t CHECKPOINT_TICKS;

// The quadratic Bezier curve from a with both control points at b.
GVec2<float> BezierInterpolator(float t, const GVec2<float>& a, const GVec2<float>& b);

class CHUDIcons {
public:
    enum EIcon : int32_t {
        eIconNone = 0,
        eIconCrouch = 1,
        eIconStandUp = 2,
        eIconPickupItem = 3,
        eIconTargetScope = 4,
        eIconAirStrike = 5,
        eIconLeaveVehicle = 6,
        eIconHealth = 7,
        eIconAmmo = 8,
        eIconPause = 9,
        eIconAim = 10,
        eIconSpecialWeaponAmmo = 11,
        eIconLeaveSpecialWeapon = 12,
        eIconFireSpecialWeapon = 13,
        eIconAllyHealth = 14,
        eIconAllyBrannock = 15,
        eIconAllyCorvin = 16,
        eIconAllyQuillfen = 17,
        eIconAllyMontaro = 18,
        eIconAllyTalbrook = 19,
        eIconHighlightOnly = 20,
        eIconHandGrenadeAmmo = 21,
        eIconKnife = 22,
        eIconTankPosition = 23,
        eIconVehicleHealth = 24,
        eIconAllySkarn = 25,
        eIconCount = 26,
    };
    enum EHighlightMode : int32_t { eHighlightBlink = 0, eHighlightPulse = 1 };
    struct THighlight {
        // An area highlight (no icon) while it has alpha.
        void Draw(IHUDPainter& painter) const;

        int32_t mId = -1;
        int32_t mIcon = eIconNone;
        GVec2<float> mPosition{0.0f, 0.0f};
        GVec2<float> mSize{0.0f, 0.0f};
        uint32_t mPeriod = 1;
        uint32_t mCounter = 1;
        float mAlpha = 0.0f;
        float mAlphaA = 0.0f;
        float mAlphaB = 1.0f;
        GVec3<float> mColor{1.0f, 1.0f, 1.0f};
        float mStep = 0.0f;
        EHighlightMode mMode = eHighlightBlink;
    };
    // A button's fly-out to the screen's middle and back, to teach it.
    struct TIconAnimation {
        void Init(const GVec2<float>& from, const GVec2<float>& to, int32_t sprite, float outTime, float holdTime,
                  float backTime);
        void Play();
        // Per drawn frame while playing; writes the position and scale.
        void Update(float seconds, GVec2<float>& position, float& scale);
        // While playing: updated and its sprite drawn where it is, as the
        // icon animation; whether it plays.
        bool Draw(IHUDPainter& painter, float seconds, const GVec4<float>& colour);

        int32_t mPhase = 0;  // 0 idle, 1 out, 2 hold, 3 back
        float mElapsed = 0.0f;
        float mPhaseLength = 0.0f;
        GVec2<float> mFrom{0.0f, 0.0f};
        GVec2<float> mTo{0.0f, 0.0f};
        int32_t mSprite = -1;
        float mOutTime = 0.0f;
        float mHoldTime = 0.0f;
        float mBackTime = 0.0f;
    };
    // The ally portraits: 14 to 19 and 25.
    static bool IsAllyIcon(EIcon icon) {
        return (icon >= eIconAllyHealth && icon <= eIconAllyTalbrook) || icon == eIconAllySkarn;
    }

    explicit CHUDIcons(const THUDLayout& device);

    // What a level's start or a respawn puts back: the part as new (every
    // icon opaque and white, no button, panel, scope, knife, ally or
    // checkpoint shown, the pause button shown, the ammunition display in
    // place); a fly-out under way runs on (the layout sets them up).
    void Reset();
    // One game tick: the scope's slide, the air strike's panel fading in or
    // out and its target's blink, the highlights, the health, ally and
    // ammunition blinks and the checkpoint display's ticks.
    void OnTick();
    // Plays the crouch or aim button's fly-out; nothing for another icon.
    void Animate(EIcon icon);
    // Shows the checkpoint display for CHECKPOINT_TICKS, its spin and fade
    // afresh unless it shows.
    void CheckPointReached();

    // Drawing, each button noted as drawn when it shows; seconds are the
    // drawn frame's. The pick-up button waits for the controls to allow it
    // (null: no controls, no button).
    void RenderPickup(IHUDPainter& painter, const TPlayerHudState& player, const IHudControls* input) const;
    void RenderCrouch(IHUDPainter& painter, float seconds);
    // The leave-vehicle, leave-special-weapon and fire-special-weapon
    // buttons.
    void RenderVehicleButtons(IHUDPainter& painter) const;
    // The knife button fading in or out; its alpha dims the fire button
    // and the ammunition.
    void RenderKnife(IHUDPainter& painter, float seconds);
    void RenderAim(IHUDPainter& painter, float seconds);
    void RenderCheckPoint(IHUDPainter& painter);
    void RenderHighlights(IHUDPainter& painter) const;
    void RenderPause(IHUDPainter& painter) const;

    // Shows or hides the icon's button or display; the aim button and the
    // ally portraits are not the part's (nothing).
    void Show(EIcon icon);
    void Hide(EIcon icon);
    // Outside the icons: nothing.
    void SetIconAlpha(EIcon icon, float alpha);
    void SetIconColor(EIcon icon, const GVec3<float>& colour);
    // Whether the leave-vehicle, leave-special-weapon or fire-special-weapon
    // button is shown (Show, Hide); false for other icons.
    bool IsButtonShown(EIcon icon) const {
        return (icon == eIconLeaveVehicle && mLeaveVehicleIcon == eIconLeaveVehicle) ||
               (icon == eIconLeaveSpecialWeapon && mLeaveSpecialWeaponIcon == eIconLeaveSpecialWeapon) ||
               (icon == eIconFireSpecialWeapon && mFireSpecialWeaponIcon == eIconFireSpecialWeapon);
    }
    // The crouch button: 0 hidden (Hide of eIconStandUp), 1 after Show of
    // eIconCrouch, 2 after its Hide.
    int32_t CrouchButton() const { return mCrouchButton; }
    bool IsPauseVisible() const { return mPauseVisible; }
    // The ally's portrait (empty: none) and its life; a life lower than the
    // last blinks the portrait.
    void SetAlly(const gfxGuiSpriteDesc& portrait) { mAllyIcon = portrait; }
    void SetAllyLife(float life);
    // A figure lower than the last blinks it.
    void SetHealthNumber(uint32_t health);
    void AmmoIconBlink() { mAmmoBlink.Start(); }
    // The scope's frame sprite, its offset (scaled by the device's scope
    // scale), its flag and its slide's ticks in and out.
    void SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn, uint32_t ticksOut);
    // The designator's target: hidden, or blinking every fifth tick while
    // aimed and every second once locked.
    void SetAirStrikeTarget(bool show, bool locked);
    // Where the ammunition display is moved to, in pixels.
    void SetAmmoInfoDrawOffset(int32_t offset);
    float AmmoInfoDrawOffset() const { return mAmmoDrawOffset; }
    // The primary weapon slot (0 or 1) the ammunition display shows: a
    // change puts the display back in place at once.
    void ShowPrimarySlot(int32_t slot);
    // The ammunition display back in place at once (the layout changed).
    void PutAmmoDisplayBack() { mAmmoDrawOffset = mAmmoDrawOffsetShown = 0.0f; }
    // A highlight of an area (reference pixels) or of an icon, blinking
    // between the alphas a and b every `ticks` ticks or pulsing from a to b
    // and back over them (0 ticks run as 1); its id, -1 for an icon outside
    // the icons. The icon's blink sets its alpha and colour.
    int32_t HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode,
                          uint32_t ticks, float a, float b);
    int32_t HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                          const GVec3<float>& colour);
    // Ends the highlight (-1: every one); a blinking icon's is opaque white
    // again.
    void StopHighlight(int32_t id);

    float mIconAlpha[eIconCount];
    GVec3<float> mIconColor[eIconCount];
    int32_t mCrouchButton = 2;
    int32_t mPickupIcon = 0;
    int32_t mLeaveVehicleIcon = 0;
    int32_t mLeaveSpecialWeaponIcon = 0;
    int32_t mFireSpecialWeaponIcon = 0;
    bool mTankIconVisible = false;
    bool mVehicleHealthVisible = false;
    // The scope: 0 out, 1 sliding in, 2 sliding out, 3 in.
    int32_t mScopeState = 0;
    int32_t mScopeTicks = 0;
    uint32_t mScopeTicksIn = 0;
    uint32_t mScopeTicksOut = 0;
    int32_t mScopeSprite = -1;
    GVec2<float> mScopeOffset{0.0f, 0.0f};
    bool mScopeFlag = false;
    float mAirStrikeAlpha = 0.0f;
    int32_t mAirStrikeTarget = -1;
    bool mAirStrikeTargetShown = false;
    bool mAirStrikeLocked = false;
    // The knife button: 0 hidden, 1 fading in, 2 fading out, 3 shown; its
    // alpha the last frame drew.
    int32_t mKnifeState = 0;
    float mKnifeTimer = 0.0f;
    float mKnifeAlpha = 0.0f;
    gfxGuiSpriteDesc mAllyIcon;
    float mAllyLife = 0.0f;
    THUDBlink mAllyBlink{800, 200};
    THUDBlink mHealthBlink{800, 200};
    THUDBlink mAmmoBlink{800, 200};
    float mAmmoDrawOffset = 0.0f;
    float mAmmoDrawOffsetShown = 0.0f;
    std::vector<THighlight> mHighlights;
    // The checkpoint display's ticks left, spin and fade.
    int32_t mCheckPointTicks = 0;
    float mCheckPointAngle = 0.0f;
    float mCheckPointAlpha = 0.0f;
    TIconAnimation mCrouchAnim;
    TIconAnimation mAimAnim;

private:
    friend struct CHUDIconsProbe;
    explicit CHUDIcons(float scopeScale);

    float mScopeScale;
    bool mPauseVisible = true;
    uint32_t mHealthNumber = 0;
    bool mAirStrikePanel = false;
    // The primary slot last synchronised.
    int32_t mLastPrimarySlot = 0;
    int32_t mNextHighlightId = 0;

    int32_t AddHighlight(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b);
    void UpdateHighlights();
};

}  // namespace GR4
}  // namespace vdl

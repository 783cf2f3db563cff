// The HUD's panels: the ammunition displays, the tank's position, the
// vehicle's and the ally's health and the air strike's designator.
#include "scene/CHUDPanels.h"

#include <algorithm>
#include <cmath>

#include "entity/TPlayerHudState.h"
#include "gfx/CScnCam.h"
#include "scene/CHUDIcons.h"
#include "scene/CHUDSprites.h"
#include "scene/HUDDraw.h"
#include "scene/IHudControls.h"
#include "scene/THUDLayout.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

// An alpha taken by a running blink, dimmed while the knife button shows.
float DisplayAlpha(const CHUDIcons& icons, const THUDBlink& blink, float alpha) {
    // A running blink replaces the icon's own alpha instead of multiplying it.
    float a = blink.mActive ? blink.mAlpha : alpha;
    if (icons.mKnifeState != 0) {
        // The dimming stops at 0.6: a knife alpha of 0.3 multiplies by 0.7, one of 0.9 by 0.6.
        a *= std::max(1.0f - icons.mKnifeAlpha, 0.6f);
    }
    return a;
}

// The colour of a count: red below 0.35 of the clip.
GVec4<float> CountColour(uint32_t count, uint32_t clip, const GVec4<float>& ammo) {
    // With a clip of 30, 10 rounds (0.33) are red and 11 (0.37) are not. A clip of 0 yields
    // infinity or not-a-number, neither of which is below 0.35, so the normal colour stays. The
    // red keeps the given alpha, so a blink shows on it too.
    if (float(count) / float(clip) < 0.35f) {
        return GVec4<float>(1.0f, 0.0f, 0.0f, ammo.w);
    }
    return ammo;
}

// The registered sprite, loaded, with one texture-rectangle edge moved (0
// u0, 1 u1) and the width given.
void DrawCut(IHUDPainter& painter, const GVec2<float>& position, int32_t id, float width, int32_t edge, float u,
             const GVec4<float>& colour) {
    const gfxGuiSpriteDesc* ready = painter.ReadySprite(id);
    // A sprite without a width is dropped here because the width divides below.
    if (ready == nullptr || !(ready->mWidth > 0.0f)) {
        return;
    }
    // The edge is changed on a copy, so the registered sprite keeps its full rectangle for other
    // draws.
    gfxGuiSpriteDesc desc = *ready;
    (edge == 0 ? desc.mU0 : desc.mU1) = u;
    // The horizontal scale turns the sprite's own width into the requested one: 30 wanted of a 120
    // wide sprite gives 0.25. Cutting the texture by the same share keeps the picture from being
    // squeezed.
    painter.AddSprite(position, desc, 0.0f, colour, GVec2<float>(width / desc.mWidth, painter.SpriteScaleY()));
}

// What both ammunition panels start from: the shown weapon's icon and the
// panel's three blinking colours; no weapon when no weapon icon is ready.
struct TAmmoPanel {
    // Set together with the colours once the weapon's icon is ready; callers test the weapon
    // pointer before using either.
    int32_t slot = -1;
    const gfxGuiSpriteDesc* weapon = nullptr;
    GVec4<float> ammo, grenade, special;
};

TAmmoPanel BeginAmmoPanel(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons) {
    TAmmoPanel panel;
    // Without swap arrows there is nothing to slide to, so both the target and the shown slide are
    // dropped. This comes before the early returns and so happens even when no weapon can be
    // shown.
    if (!player.mSwapArrows) {
        icons.mAmmoDrawOffset = icons.mAmmoDrawOffsetShown = 0.0f;
    }
    const int32_t slot = player.mSyncedSlot;
    // The range test must come first, as the slot indexes the two weapon icons in the same
    // condition.
    if (slot < 0 || slot > 1 || player.mWeaponIcons[slot] == -1) {
        return panel;
    }
    panel.weapon = painter.ReadySprite(player.mWeaponIcons[slot]);
    if (panel.weapon == nullptr) {
        return panel;
    }
    panel.slot = slot;
    // The three colours share the ammunition blink, so they flash together; with no blink running
    // each takes its own icon's alpha.
    panel.ammo = Rgba(icons.mIconColor[CHUDIcons::eIconAmmo],
                      DisplayAlpha(icons, icons.mAmmoBlink, icons.mIconAlpha[CHUDIcons::eIconAmmo]));
    panel.grenade = Rgba(icons.mIconColor[CHUDIcons::eIconHandGrenadeAmmo],
                         DisplayAlpha(icons, icons.mAmmoBlink, icons.mIconAlpha[CHUDIcons::eIconHandGrenadeAmmo]));
    panel.special = Rgba(icons.mIconColor[CHUDIcons::eIconSpecialWeaponAmmo],
                         DisplayAlpha(icons, icons.mAmmoBlink, icons.mIconAlpha[CHUDIcons::eIconSpecialWeaponAmmo]));
    return panel;
}

// What tells the charge display from the heat one: the control points of the bar and of the icon,
// the cannon icon shown and the one that slides in, and the sprite whose size the swap area takes.
struct TTankDisplay {
    int32_t mBar;
    int32_t mIcon;
    int32_t mCurrent;
    int32_t mOther;
    int32_t mSizeSprite;
};

// The tank displays' shared part: base, bar, icon, arrows and the swap area;
// `barElement` is the element the base and the bar draw.
void DrawTankDisplay(IHUDPainter& painter, const CHUDSprites& sprites, const TPlayerHudState& player,
                     const CHUDIcons& icons, const TTankDisplay& display, THUDDrawKinds::EElement barElement,
                     float fraction, const GVec4<float>& base, const GVec4<float>& bar, float offset,
                     GVec2<int>& outPosition, GVec2<int>& outSize) {
    // The bar and the icon hang from separate control points, so either can be moved without the
    // other.
    const GVec2<float> barAt = painter.ControlPoint(display.mBar), iconAt = painter.ControlPoint(display.mIcon);
    const float bx = barAt.x, by = barAt.y;
    const float ax = iconAt.x, ay = iconAt.y;
    const THUDLayout::TTankPanel& panel = painter.Layout().tank;
    painter.Drawing(barElement);
    painter.DrawSprite(GVec2<float>(bx, by), 14, THUDDrawKinds::eAlignLeft, base, 0.0f, 1.0f);
    // The bar is drawn over the base and grows from its left end: a fraction of 0.5 gives half of
    // the panel's bar width. The fraction is not clamped here, so callers have to keep it from 0
    // to 1.
    painter.DrawStretched(GVec2<float>(bx + panel.barDx, by), 15, fraction * panel.barWidth, panel.barHeight,
                          THUDDrawKinds::eAlignLeft, bar, 0.0f);
    painter.Drawing(THUDDrawKinds::eElementWeaponIcon);
    // A background of -1 means the layout has none. It is the part of this display that follows
    // the ammunition blink; the icons and arrows are drawn plain white.
    if (panel.background != -1) {
        const GVec4<float> ammo = Rgba(icons.mIconColor[CHUDIcons::eIconAmmo],
                                       DisplayAlpha(icons, icons.mAmmoBlink, icons.mIconAlpha[CHUDIcons::eIconAmmo]));
        painter.DrawSprite(GVec2<float>(ax, ay), panel.background, THUDDrawKinds::eAlignLeft, ammo, 0.0f, 1.0f);
    }
    const GVec2<float> p(ax + panel.icons.x, ay + panel.icons.y);
    CHUDPanels::DrawClippedIcons(painter, icons, p, offset, display.mCurrent, display.mOther, kWhite);
    const gfxGuiSpriteDesc cannon = sprites.Desc(47);
    const gfxGuiSpriteDesc sized = sprites.Desc(display.mSizeSprite);
    // Taking off the pivot turns the drawing point into the sprite's top left corner. Sprite 47's
    // pivot serves both displays, while the size comes from the display's own sprite. Starting 10
    // pixels further left and being 20 wider leaves a margin of 10 on each side.
    outPosition = GVec2<int>(int32_t(p.x - cannon.mPivotX) - 10, int32_t(p.y - cannon.mPivotY));
    outSize = GVec2<int>(int32_t(sized.mWidth) + 20, int32_t(sized.mHeight));
    if (player.mSwapArrows) {
        const GVec2<float> left(ax + panel.leftArrow.x, ay + panel.leftArrow.y);
        painter.DrawSprite(left, 31, THUDDrawKinds::eAlignLeft, kWhite, 0.0f, 1.0f);
        // The right arrow is set off by sprite 47's width, whichever cannon is shown, and takes
        // the left arrow's height so that the two stay level.
        painter.DrawSprite(GVec2<float>(ax + cannon.mWidth + panel.rightArrowDx, left.y), 32,
                           THUDDrawKinds::eAlignLeft, kWhite, 0.0f, 1.0f);
    }
}

}  // namespace

// ---------------------------------------------------------------- ammunition

void CHUDPanels::RenderAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                            IHudControls* input) {
    GVec2<int> position(0, 0), size(0, 0);
    // Stays false for an unknown kind or a panel that could not draw; then nothing is noted and
    // the last swap area is left as it was.
    bool drawn = false;
    switch (player.mAmmoDisplayKind) {
        case 0:
            drawn = RenderRoundsAmmo(painter, player, icons, position, size);
            break;
        case 1:
            drawn = RenderChargeAmmo(painter, player, icons, position, size);
            break;
        case 2:
            drawn = RenderHeatAmmo(painter, player, icons, position, size);
            break;
        default:
            break;
    }
    if (drawn) {
        const int32_t kind = player.mAmmoDisplayKind;
        painter.NoteDrawn(kind == 1 ? eDisplayChargeAmmo : kind == 2 ? eDisplayHeatAmmo : eDisplayRoundsAmmo);
    }
    // The controls hear of the area only when it differs from the one last stored, not each frame.
    // Reset zeroes the stored area, so the next panel drawn with a non-zero area passes it on
    // again.
    if (drawn && (position.x != mSwapAreaPos.x || position.y != mSwapAreaPos.y || size.x != mSwapAreaSize.x ||
                  size.y != mSwapAreaSize.y)) {
        mSwapAreaPos = position;
        mSwapAreaSize = size;
        if (input != nullptr) {
            input->SetSwapWeaponPosition(position, size);
        }
    }
}

void CHUDPanels::DrawClippedIcons(IHUDPainter& painter, const CHUDIcons& icons, const GVec2<float>& position,
                                  float offset, int32_t current, int32_t other, const GVec4<float>& colour) {
    // The current icon must be ready, since its width bounds the slide; otherwise neither icon is
    // drawn.
    const gfxGuiSpriteDesc* currentDesc = painter.ReadySprite(current);
    if (currentDesc == nullptr) {
        return;
    }
    const float w = currentDesc->mWidth;
    // The test reads the shown slide, not the offset passed in, and drops its fraction: anything
    // between -1 and 1 pixel draws the icon whole.
    if (int32_t(icons.mAmmoDrawOffsetShown) == 0) {
        painter.DrawSprite(position, current, eAlignLeft, colour, 0.0f, 1.0f);
        return;
    }
    // With no other icon, or one that is not ready, the current icon is still cut and the room it
    // leaves stays empty.
    const gfxGuiSpriteDesc* otherDesc = other != -1 ? painter.ReadySprite(other) : nullptr;
    const float wo = otherDesc != nullptr ? otherDesc->mWidth : 0.0f;
    if (offset < 0.0f) {
        // Sliding left. With both icons 100 wide and an offset of -20, the current one shows its
        // right 80 pixels from the left edge, and the other one's first 20 fill the space from 80
        // on. The cap at the icon's width keeps the remaining width from going negative.
        const float c = std::min(-offset, w);
        DrawCut(painter, position, current, w - c, 0, w > 0.0f ? c / w : 0.0f, colour);
        if (otherDesc != nullptr && wo > 0.0f) {
            DrawCut(painter, GVec2<float>(position.x + wo - c, position.y), other, c, 1, c / wo, colour);
        }
    } else {
        // Sliding right, the mirror case. With both icons 100 wide and an offset of 20, the
        // current one starts 20 pixels in and loses its right fifth, while the last 20 pixels of
        // the other one fill the gap at the left.
        const float c = std::min(offset, w);
        DrawCut(painter, GVec2<float>(position.x + c, position.y), current, w - c, 1, w > 0.0f ? (w - c) / w : 0.0f,
                colour);
        if (otherDesc != nullptr && wo > 0.0f) {
            DrawCut(painter, position, other, c, 0, (wo - c) / wo, colour);
        }
    }
}

bool CHUDPanels::RenderRoundsAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                                  GVec2<int>& outPosition, GVec2<int>& outSize) {
    const THUDLayout::TRounds& layout = painter.Layout().rounds;
    const TAmmoPanel panel = BeginAmmoPanel(painter, player, icons);
    // Returning false keeps the caller from noting the display or sending an area that was not
    // set.
    if (panel.weapon == nullptr) {
        return false;
    }
    const int32_t slot = panel.slot;
    const GVec4<float>& ammo = panel.ammo;
    const float w = panel.weapon->mWidth, h = panel.weapon->mHeight;
    const GVec2<float> at = painter.ControlPoint(16);
    const float X = at.x, Y = at.y;
    const float scaleY = painter.SpriteScaleY();
    // Picks the right-handed (0) or left-handed (1) entry of the layout's paired values throughout
    // this display.
    const int hand = painter.LeftHanded() ? 1 : 0;
    // Icons differ in width, so each is centred on the layout's point: an 80 wide icon with its
    // centre at 100 starts at 60.
    const float ix = X + layout.iconCentre[hand] - w / 2.0f;
    const float rx = X + layout.roundsX[hand];
    const float y1 = Y + layout.rowsDy;
    painter.Drawing(eElementWeaponIcon);
    if (layout.background != -1) {
        painter.DrawSprite(GVec2<float>(X, Y), layout.background, eAlignLeft, ammo, 0.0f, 1.0f);
    }
    // The other slot's icon is the one that slides in; adding 1 modulo 2 turns slot 0 into 1 and 1
    // into 0. An empty slot's -1 is handled by the callee.
    DrawClippedIcons(painter, icons, GVec2<float>(ix + layout.iconShift.x, Y + layout.iconShift.y),
                     icons.mAmmoDrawOffsetShown, player.mWeaponIcons[slot], player.mWeaponIcons[(slot + 1) % 2], ammo);
    if (player.mSwapArrows) {
        painter.DrawSprite(GVec2<float>(ix + layout.iconShift.x, Y + h / 2.0f + layout.arrowDy), 31, eAlignLeft, ammo,
                           0.0f, 1.0f);
        // The left arrow follows the icon's left edge and this one adds half the icon's width to
        // its layout place, so a wider weapon pushes the two apart evenly.
        painter.DrawSprite(GVec2<float>(X + layout.rightArrow[hand] + w / 2.0f, Y + h / 2.0f + layout.arrowDy), 32,
                           eAlignLeft, ammo, 0.0f, 1.0f);
    }
    painter.Drawing(eElementRoundsCount);
    painter.AddSprite(GVec2<float>(rx - 3.0f, y1 + layout.pointsDy), painter.FontPoint(1), 0.0f, ammo,
                      GVec2<float>(1.0f, scaleY));
    // The clip's count is right-aligned to end left of the separating point and the spare count
    // left-aligned to start right of it, so both grow outwards and the point stays put.
    painter.PrintNumber(1, GVec2<float>(rx - 3.0f, y1 + layout.numbersDy), int32_t(player.mClipRounds),
                        CountColour(player.mClipRounds, player.mClipSize, ammo), eAlignRight, 3);
    // Spare rounds are also measured against the clip size: they turn red when less than 0.35 of
    // one clip is left in reserve.
    painter.PrintNumber(1, GVec2<float>(rx + 6.0f, y1 + layout.numbersDy), int32_t(player.mSpareRounds),
                        CountColour(player.mSpareRounds, player.mClipSize, ammo), eAlignLeft, 3);
    // Draws an icon with its number for the grenades and the special weapon. An anchor of -1 hangs
    // it from the row of round counts, any other value from a control point of its own. The number
    // is placed from the icon, so the two move together.
    const auto count = [&](const THUDLayout::TRounds::TCount& c, int32_t sprite, int32_t value,
                           const GVec4<float>& colour) {
        const GVec2<float> anchor = c.anchor == -1 ? GVec2<float>(X, y1) : painter.ControlPoint(c.anchor);
        const GVec2<float> place(anchor.x + c.offset[hand].x, anchor.y + c.offset[hand].y);
        painter.DrawSprite(place, sprite, EAlign(c.align[hand]), colour, 0.0f, 1.0f);
        painter.PrintNumber(1, GVec2<float>(place.x + c.numberOffset[hand].x, place.y + c.numberOffset[hand].y),
                            value, colour, EAlign(c.numberAlign), 2);
    };
    painter.Drawing(eElementGrenadeCount);
    count(layout.grenades, 37, int32_t(player.mGrenades), panel.grenade);
    if (player.mSpecialWeaponIcon != -1) {
        painter.Drawing(eElementSpecialCount);
        count(layout.special, player.mSpecialWeaponIcon, int32_t(player.mSpecialAmmo), panel.special);
    }
    // The area is widened by 30 pixels on each side of the icon, which is why the width grows by
    // 60; the height stays the icon's.
    outPosition = GVec2<int>(int32_t(ix) - 30, int32_t(Y));
    outSize = GVec2<int>(int32_t(w) + 60, int32_t(h));
    return true;
}

bool CHUDPanels::RenderHeatAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                                GVec2<int>& outPosition, GVec2<int>& outSize) {
    // The slide is read before it is eased on, so this display draws the value the previous call
    // left. Without arrows the offset is 0, and the clipping then draws the current icon at full
    // width even while the shown slide is not yet 0.
    const float offset = player.mSwapArrows ? icons.mAmmoDrawOffsetShown : 0.0f;
    // Each call moves the shown slide half of the way to its target: from 80 towards 0 it goes 40,
    // 20, 10. The pace therefore follows the number of drawn frames, not the time.
    icons.mAmmoDrawOffsetShown = (icons.mAmmoDrawOffset + icons.mAmmoDrawOffsetShown) / 2.0f;
    const float alpha = icons.mIconAlpha[CHUDIcons::eIconAmmo];
    // Overheating turns the base solid red, ignoring the icon's alpha.
    const GVec4<float> base =
        player.mOverheated ? GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f) : GVec4<float>(1.0f, 1.0f, 1.0f, alpha);
    // The bar is white up to half heat, then loses green and blue evenly: 0.75 heat gives 0.5 and
    // full heat gives 0, pure red. Both branches give 1 at 0.5, so the colour does not jump.
    const float g = player.mHeat <= 0.5f ? 1.0f : 2.0f - 2.0f * player.mHeat;
    DrawTankDisplay(painter, *mSprites, player, icons, TTankDisplay{20, 19, 48, 47, 48}, eElementHeatBar,
                    player.mHeat, base, GVec4<float>(1.0f, g, g, alpha), offset, outPosition, outSize);
    return true;
}

bool CHUDPanels::RenderChargeAmmo(IHUDPainter& painter, const TPlayerHudState& player, CHUDIcons& icons,
                                  GVec2<int>& outPosition, GVec2<int>& outSize) {
    // Eased before it is read, unlike in the heat display, so the icon is drawn with this call's
    // slide.
    icons.mAmmoDrawOffsetShown = (icons.mAmmoDrawOffset + icons.mAmmoDrawOffsetShown) / 2.0f;
    const float offset = player.mSwapArrows ? icons.mAmmoDrawOffsetShown : 0.0f;
    const GVec4<float> colour = Rgba(icons.mIconColor[CHUDIcons::eIconAmmo], icons.mIconAlpha[CHUDIcons::eIconAmmo]);
    // A reload of no length is done: the bar is full.
    const float fraction = player.mChargeTotal == 0 || player.mChargeRemaining > player.mChargeTotal
                               ? (player.mChargeTotal == 0 ? 1.0f : 0.0f)
                               : float(player.mChargeTotal - player.mChargeRemaining) / float(player.mChargeTotal);
    // The bar fills as the reload runs down: 10 remaining of 40 gives 0.75. More remaining than
    // the total gives an empty bar instead of a negative width. Sprites 47 and 48 change places
    // against the heat display, as each cannon slides out to the other.
    DrawTankDisplay(painter, *mSprites, player, icons, TTankDisplay{18, 17, 47, 48, 47}, eElementChargeBar, fraction,
                    colour, colour, offset, outPosition, outSize);
    return true;
}

// ---------------------------------------------------------------- vehicle, ally, air strike

void CHUDPanels::RenderTankPosition(IHUDPainter& painter, const TPlayerHudState& player, const gfxScnCam& camera,
                                    bool radioShown) {
    if (radioShown) {
        return;
    }
    // A camera holder with no camera leaves this direction in place, so there is still a yaw to
    // turn from.
    GVec3<float> look(0.0f, 1.0f, 0.0f);
    if (const gfx::CScnCam* cam = camera.Get()) {
        cam->GetLookAt(look);
    }
    const float yaw = Direction2Yaw(look);
    const GVec2<float> at = painter.ControlPoint(25);
    painter.NoteDrawn(eDisplayTankPosition);
    // Both angles are taken relative to the camera's yaw, so a part that points where the camera
    // looks is drawn unturned. The cannon shares the body's point and is drawn after it.
    painter.DrawSprite(at, 45, eAlignLeft, kWhite, yaw - player.mTankBodyAngle, 1.0f);
    painter.DrawSprite(at, 46, eAlignLeft, kWhite, yaw - player.mTankCannonAngle, 1.0f);
}

void CHUDPanels::RenderVehicleHealth(IHUDPainter& painter, const TPlayerHudState& player, const CHUDIcons& icons) {
    const GVec2<float> at = painter.ControlPoint(21);
    // The base and the bar take this icon alpha, so they fade together.
    const float A = icons.mIconAlpha[CHUDIcons::eIconVehicleHealth];
    painter.DrawSprite(at, 16, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, A), 0.0f, 1.0f);
    const THUDLayout& L = painter.Layout();
    const float dx = L.vehicleBarDx, k = L.vehicleBarScale, h = L.vehicleBarHeight;
    // The bar turns red once damage passes 0.65, that is with less than 35% of the health left.
    const GVec4<float> colour =
        player.mPlayerDamage > 0.65f ? GVec4<float>(1.0f, 0.0f, 0.0f, A) : GVec4<float>(1.0f, 1.0f, 1.0f, A);
    // The bar shows what is left, not what was lost: damage of 0.25 with a width of 200 and a
    // scale of 0.5 gives 75. Damage has to stay within 1, or the width goes negative.
    painter.DrawStretched(GVec2<float>(at.x + dx, at.y), 15, (1.0f - player.mPlayerDamage) * L.vehicleBarWidth * k, h,
                          eAlignLeft, colour, 0.0f);
}

void CHUDPanels::RenderAllyHealth(IHUDPainter& painter, const CHUDIcons& icons) {
    // An icon without a texture stands for no ally.
    if (!icons.mAllyIcon.mTexture) {
        return;
    }
    painter.NoteDrawn(eDisplayAllyHealth);
    const THUDLayout& Lo = painter.Layout();
    const bool left = painter.LeftHanded();
    const GVec2<float> sc = Lo.frameScale;
    const float w = icons.mAllyIcon.mWidth, hgt = icons.mAllyIcon.mHeight;
    // Places are worked out in the layout's unscaled frame and multiplied by the frame scale when
    // drawn. The left-handed layout mirrors the portrait: in a frame 1000 wide, a 100 wide icon
    // with a margin of 10 stands at 890 instead of 10.
    const float px = left ? Lo.allyFrameWidth - w - Lo.allyMargin : Lo.allyMargin, py = Lo.allyY;
    // The bar runs from the portrait towards the middle of the frame, tucked under it by the
    // overlap. For the left-handed layout the bar's right end has to meet the portrait, so its
    // whole width is taken off as well.
    const float bx = left ? px + Lo.allyBarOverlap - Lo.allyBarWidth : px + w - Lo.allyBarOverlap;
    const float by = py + hgt - Lo.allyBarRise;
    const float L = icons.mAllyLife;
    // At a quarter of life or less the box's border colour and the fill turn from white to red.
    const float g = L > 0.25f ? 1.0f : 0.0f;
    // The blink changes the fill alone; the box keeps its own alpha.
    const float a = icons.mAllyBlink.mActive ? icons.mAllyBlink.mAlpha : 1.0f;
    painter.DrawMessageBox(GVec2<float>(sc.x * bx, sc.y * by),
                           GVec2<float>(Lo.allyBarWidth * sc.x, Lo.allyBarHeight * sc.y), GVec4<float>(1.0f, g, g, 1.0f),
                           GVec4<float>(0.0f, 0.0f, 0.0f, 0.5f));
    // The inset is scaled per axis like the box, so the fill stays inside the border at any frame
    // scale. Life scales the width alone.
    painter.DrawUnsqueezed(GVec2<float>(sc.x * bx + Lo.allyFillInset * sc.x, sc.y * by + Lo.allyFillInset * sc.y),
                           painter.White(), Lo.allyFill.x * sc.x * L, Lo.allyFill.y * sc.y, GVec4<float>(1.0f, g, g, a));
    // Drawn last so that the portrait covers the overlapping end of the bar. The vertical frame
    // scale is used on both axes, which keeps the portrait's proportions when the frame is
    // stretched unevenly.
    painter.AddSprite(GVec2<float>(sc.x * px, sc.y * py), icons.mAllyIcon, 0.0f, kWhite,
                      GVec2<float>(sc.y, sc.y * painter.SpriteScaleY()));
}

void CHUDPanels::RenderAirStrike(IHUDPainter& painter, const TPlayerHudState& player, const CHUDIcons& icons) {
    const THUDLayout& L = painter.Layout();
    const float a = L.airStrikeScale.x, b = L.airStrikeScale.y;
    const float A = icons.mAirStrikeAlpha, p = player.mAirStrikeProgress;
    const GVec2<float> centre = L.airStrikeCentre, fromCentre = L.airStrikeBoxFromCentre;
    const GVec2<float> C(centre.x * a, centre.y * b);
    // The box is cut to whole pixels, and the fill below starts from this rounded corner, so the
    // gap between them does not change with the rounding of the box.
    const GVec2<float> box(float(int32_t(centre.x * a - fromCentre.x * a)),
                           float(int32_t(centre.y * b - fromCentre.y * b)));
    // The background takes half of the designator's alpha, so it stays half as strong as the
    // border while the whole fades.
    painter.DrawMessageBox(box,
                           GVec2<float>(float(int32_t(L.airStrikeBox.x * a)), float(int32_t(L.airStrikeBox.y * b))),
                           GVec4<float>(1.0f, 1.0f, 1.0f, A), GVec4<float>(0.0f, 0.0f, 0.0f, 0.5f * A));
    // Progress scales the fill's width, again in whole pixels: 0.5 fills half. It is not clamped
    // here and is expected to run from 0 to 1.
    painter.DrawUnsqueezed(GVec2<float>(box.x + L.airStrikeFillInset * a, box.y + L.airStrikeFillInset * b),
                           painter.White(), float(int32_t(L.airStrikeFill.x * a * p)), L.airStrikeFill.y * b,
                           GVec4<float>(1.0f, 1.0f, 1.0f, A));
    const GVec4<float> colour(1.0f, 1.0f, 1.0f, A);
    painter.DrawUnsqueezed(C, 11, colour, 0.0f, b);
    // Sprite 11 is drawn in any case; the marks over it need both a target and its shown flag, so
    // clearing the flag hides them without losing the target.
    if (icons.mAirStrikeTarget >= 0 && icons.mAirStrikeTargetShown) {
        if (p < 1.0f) {
            painter.DrawUnsqueezed(C, 23, colour, 0.0f, b);
        }
        // Tested apart from the progress, so a lock gained before the progress is full shows both
        // marks on the same centre.
        if (icons.mAirStrikeLocked) {
            painter.DrawUnsqueezed(C, 22, colour, 0.0f, b);
        }
    }
}

}  // namespace GR4
}  // namespace vdl

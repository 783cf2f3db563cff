// The HUD's panels, drawn by CHUD::Render (CHUDRender.cpp): the ammunition
// counts, charge and heat bars, the scope and crosshair, the messages' step
// (the messages' and the match's parts draw it), the vehicle's, the ally's
// and the air strike's displays.
#include <algorithm>
#include <cmath>

#include "scene/CHUD.h"
#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"
#include "utils/GameMath.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

// An alpha taken by a running blink, dimmed while the knife button shows.
float DisplayAlpha(const CHUD& hud, const THUDBlink& blink, float alpha) {
    float a = blink.mActive ? blink.mAlpha : alpha;
    if (hud.Icons().mKnifeState != 0) {
        a *= std::max(1.0f - hud.mKnifeAlpha, 0.6f);
    }
    return a;
}

int32_t ReferenceWidth() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceWidth
                                              : int32_t(sal::ReferenceResolution::GetDisplayWidth());
}

}  // namespace

// ---------------------------------------------------------------- ammunition

void CHUD::DrawCut(const GVec2<float>& position, int32_t id, float width, int32_t edge, float u,
                   const GVec4<float>& colour) {
    const gfxGuiSpriteDesc* ready = ReadySprite(id);
    if (ready == nullptr || !(ready->mWidth > 0.0f)) {
        return;
    }
    gfxGuiSpriteDesc desc = *ready;
    (edge == 0 ? desc.mU0 : desc.mU1) = u;
    AddBatchSprite(position, desc, 0.0f, colour, GVec2<float>(width / desc.mWidth, mSpriteScaleY));
}

void CHUD::DrawClippedIcons(const GVec2<float>& position, float offset, int32_t current, int32_t other,
                            const GVec4<float>& colour) {
    const gfxGuiSpriteDesc* currentDesc = ReadySprite(current);
    if (currentDesc == nullptr) {
        return;
    }
    const float w = currentDesc->mWidth;
    if (int32_t(mIcons.mAmmoDrawOffsetShown) == 0) {
        DrawSprite(position, current, eAlignLeft, colour, 0.0f, 1.0f);
        return;
    }
    const gfxGuiSpriteDesc* otherDesc = other != -1 ? ReadySprite(other) : nullptr;
    const float wo = otherDesc != nullptr ? otherDesc->mWidth : 0.0f;
    if (offset < 0.0f) {
        const float c = std::min(-offset, w);
        DrawCut(position, current, w - c, 0, w > 0.0f ? c / w : 0.0f, colour);
        if (otherDesc != nullptr && wo > 0.0f) {
            DrawCut(GVec2<float>(position.x + wo - c, position.y), other, c, 1, c / wo, colour);
        }
    } else {
        const float c = std::min(offset, w);
        DrawCut(GVec2<float>(position.x + c, position.y), current, w - c, 1, w > 0.0f ? (w - c) / w : 0.0f, colour);
        if (otherDesc != nullptr && wo > 0.0f) {
            DrawCut(position, other, c, 0, (wo - c) / wo, colour);
        }
    }
}

namespace {

// The colour of a count: red below 0.35 of the clip.
GVec4<float> CountColour(uint32_t count, uint32_t clip, const GVec4<float>& ammo) {
    if (float(count) / float(clip) < 0.35f) {
        return GVec4<float>(1.0f, 0.0f, 0.0f, ammo.w);
    }
    return ammo;
}

}  // namespace

CHUD::TAmmoPanel CHUD::BeginAmmoPanel() {
    TAmmoPanel panel;
    if (!mPlayer->mSwapArrows) {
        mIcons.mAmmoDrawOffset = mIcons.mAmmoDrawOffsetShown = 0.0f;
    }
    const int32_t slot = mPlayer->mSyncedSlot;
    if (slot < 0 || slot > 1 || mPlayer->mWeaponIcons[slot] == -1) {
        return panel;
    }
    panel.weapon = ReadySprite(mPlayer->mWeaponIcons[slot]);
    if (panel.weapon == nullptr) {
        return panel;
    }
    panel.slot = slot;
    panel.ammo = Rgba(mIcons.mIconColor[CHUDIcons::eIconAmmo],
                      DisplayAlpha(*this, mIcons.mAmmoBlink, mIcons.mIconAlpha[CHUDIcons::eIconAmmo]));
    panel.grenade = Rgba(mIcons.mIconColor[CHUDIcons::eIconHandGrenadeAmmo],
                         DisplayAlpha(*this, mIcons.mAmmoBlink, mIcons.mIconAlpha[CHUDIcons::eIconHandGrenadeAmmo]));
    panel.special = Rgba(mIcons.mIconColor[CHUDIcons::eIconSpecialWeaponAmmo],
                         DisplayAlpha(*this, mIcons.mAmmoBlink, mIcons.mIconAlpha[CHUDIcons::eIconSpecialWeaponAmmo]));
    return panel;
}

bool CHUD::RenderRoundsAmmo(GVec2<int>& outPosition, GVec2<int>& outSize) {
    const THUDLayout::TRounds& layout = Layout().rounds;
    const TAmmoPanel panel = BeginAmmoPanel();
    if (panel.weapon == nullptr) {
        return false;
    }
    const int32_t slot = panel.slot;
    const GVec4<float>& ammo = panel.ammo;
    const float w = panel.weapon->mWidth, h = panel.weapon->mHeight;
    const float X = float(mControls.mLayoutPos[16].x), Y = float(mControls.mLayoutPos[16].y);
    const int hand = mControls.mLeftHanded ? 1 : 0;
    const float ix = X + layout.iconCentre[hand] - w / 2.0f;
    const float rx = X + layout.roundsX[hand];
    const float y1 = Y + layout.rowsDy;
    Drawing(eElementWeaponIcon);
    if (layout.background != -1) {
        DrawSprite(GVec2<float>(X, Y), layout.background, eAlignLeft, ammo, 0.0f, 1.0f);
    }
    DrawClippedIcons(GVec2<float>(ix + layout.iconShift.x, Y + layout.iconShift.y), mIcons.mAmmoDrawOffsetShown,
                     mPlayer->mWeaponIcons[slot], mPlayer->mWeaponIcons[(slot + 1) % 2], ammo);
    if (mPlayer->mSwapArrows) {
        DrawSprite(GVec2<float>(ix + layout.iconShift.x, Y + h / 2.0f + layout.arrowDy), 31, eAlignLeft, ammo, 0.0f,
                   1.0f);
        DrawSprite(GVec2<float>(X + layout.rightArrow[hand] + w / 2.0f, Y + h / 2.0f + layout.arrowDy), 32, eAlignLeft, ammo,
                   0.0f, 1.0f);
    }
    Drawing(eElementRoundsCount);
    AddBatchSprite(GVec2<float>(rx - 3.0f, y1 + layout.pointsDy), mFontPoints[1], 0.0f, ammo,
                   GVec2<float>(1.0f, mSpriteScaleY));
    PrintNumber(1, GVec2<float>(rx - 3.0f, y1 + layout.numbersDy), int32_t(mPlayer->mClipRounds),
                CountColour(mPlayer->mClipRounds, mPlayer->mClipSize, ammo), eAlignRight, 3);
    PrintNumber(1, GVec2<float>(rx + 6.0f, y1 + layout.numbersDy), int32_t(mPlayer->mSpareRounds),
                CountColour(mPlayer->mSpareRounds, mPlayer->mClipSize, ammo), eAlignLeft, 3);
    const auto count = [&](const THUDLayout::TRounds::TCount& c, int32_t sprite, int32_t value,
                           const GVec4<float>& colour) {
        const GVec2<float> anchor = c.anchor == -1 ? GVec2<float>(X, y1) : LayoutPoint(mControls.mLayoutPos[c.anchor]);
        const GVec2<float> at(anchor.x + c.offset[hand].x, anchor.y + c.offset[hand].y);
        DrawSprite(at, sprite, EAlign(c.align[hand]), colour, 0.0f, 1.0f);
        PrintNumber(1, GVec2<float>(at.x + c.numberOffset[hand].x, at.y + c.numberOffset[hand].y), value, colour,
                    EAlign(c.numberAlign), 2);
    };
    Drawing(eElementGrenadeCount);
    count(layout.grenades, 37, int32_t(mPlayer->mGrenades), panel.grenade);
    if (mPlayer->mSpecialWeaponIcon != -1) {
        Drawing(eElementSpecialCount);
        count(layout.special, mPlayer->mSpecialWeaponIcon, int32_t(mPlayer->mSpecialAmmo), panel.special);
    }
    outPosition = GVec2<int>(int32_t(ix) - 30, int32_t(Y));
    outSize = GVec2<int>(int32_t(w) + 60, int32_t(h));
    return true;
}

namespace {

struct TTankDisplay {
    int32_t mBar;
    int32_t mIcon;
    int32_t mCurrent;
    int32_t mOther;
    int32_t mSizeSprite;
};

}  // namespace

// The tank displays' shared part: base, bar, icon, arrows and the swap area;
// `barElement` is the element the base and the bar draw.
static void DrawTankDisplay(CHUD& hud, const TTankDisplay& display, CHUD::EElement barElement, float fraction,
                            const GVec4<float>& base, const GVec4<float>& bar, float offset, GVec2<int>& outPosition,
                            GVec2<int>& outSize) {
    const float bx = float(hud.mControls.mLayoutPos[display.mBar].x), by = float(hud.mControls.mLayoutPos[display.mBar].y);
    const float ax = float(hud.mControls.mLayoutPos[display.mIcon].x), ay = float(hud.mControls.mLayoutPos[display.mIcon].y);
    const THUDLayout::TTankPanel& panel = hud.Layout().tank;
    hud.Drawing(barElement);
    hud.DrawSprite(GVec2<float>(bx, by), 14, CHUD::eAlignLeft, base, 0.0f, 1.0f);
    hud.DrawSprite(GVec2<float>(bx + panel.barDx, by), 15, fraction * panel.barWidth, panel.barHeight, CHUD::eAlignLeft,
                   bar, 0.0f);
    hud.Drawing(CHUD::eElementWeaponIcon);
    if (panel.background != -1) {
        const GVec4<float> ammo =
            Rgba(hud.Icons().mIconColor[CHUDIcons::eIconAmmo],
                 DisplayAlpha(hud, hud.Icons().mAmmoBlink, hud.Icons().mIconAlpha[CHUDIcons::eIconAmmo]));
        hud.DrawSprite(GVec2<float>(ax, ay), panel.background, CHUD::eAlignLeft, ammo, 0.0f, 1.0f);
    }
    const GVec2<float> p(ax + panel.icons.x, ay + panel.icons.y);
    hud.DrawClippedIcons(p, offset, display.mCurrent, display.mOther, kWhite);
    const gfxGuiSpriteDesc cannon = hud.Sprites().Desc(47);
    const gfxGuiSpriteDesc sized = hud.Sprites().Desc(display.mSizeSprite);
    outPosition = GVec2<int>(int32_t(p.x - cannon.mPivotX) - 10, int32_t(p.y - cannon.mPivotY));
    outSize = GVec2<int>(int32_t(sized.mWidth) + 20, int32_t(sized.mHeight));
    if (hud.PlayerState().mSwapArrows) {
        const GVec2<float> left(ax + panel.leftArrow.x, ay + panel.leftArrow.y);
        hud.DrawSprite(left, 31, CHUD::eAlignLeft, kWhite, 0.0f, 1.0f);
        hud.DrawSprite(GVec2<float>(ax + cannon.mWidth + panel.rightArrowDx, left.y), 32, CHUD::eAlignLeft, kWhite, 0.0f,
                       1.0f);
    }
}

bool CHUD::RenderHeatAmmo(GVec2<int>& outPosition, GVec2<int>& outSize) {
    const float offset = mPlayer->mSwapArrows ? mIcons.mAmmoDrawOffsetShown : 0.0f;
    mIcons.mAmmoDrawOffsetShown = (mIcons.mAmmoDrawOffset + mIcons.mAmmoDrawOffsetShown) / 2.0f;
    const float alpha = mIcons.mIconAlpha[CHUDIcons::eIconAmmo];
    const GVec4<float> base =
        mPlayer->mOverheated ? GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f) : GVec4<float>(1.0f, 1.0f, 1.0f, alpha);
    const float g = mPlayer->mHeat <= 0.5f ? 1.0f : 2.0f - 2.0f * mPlayer->mHeat;
    DrawTankDisplay(*this, TTankDisplay{20, 19, 48, 47, 48}, eElementHeatBar, mPlayer->mHeat, base, GVec4<float>(1.0f, g, g, alpha),
                    offset, outPosition, outSize);
    return true;
}

bool CHUD::RenderChargeAmmo(GVec2<int>& outPosition, GVec2<int>& outSize) {
    mIcons.mAmmoDrawOffsetShown = (mIcons.mAmmoDrawOffset + mIcons.mAmmoDrawOffsetShown) / 2.0f;
    const float offset = mPlayer->mSwapArrows ? mIcons.mAmmoDrawOffsetShown : 0.0f;
    const GVec4<float> colour = Rgba(mIcons.mIconColor[CHUDIcons::eIconAmmo], mIcons.mIconAlpha[CHUDIcons::eIconAmmo]);
    // A reload of no length is done: the bar is full.
    const float fraction = mPlayer->mChargeTotal == 0 || mPlayer->mChargeRemaining > mPlayer->mChargeTotal
                               ? (mPlayer->mChargeTotal == 0 ? 1.0f : 0.0f)
                               : float(mPlayer->mChargeTotal - mPlayer->mChargeRemaining) / float(mPlayer->mChargeTotal);
    DrawTankDisplay(*this, TTankDisplay{18, 17, 47, 48, 47}, eElementChargeBar, fraction, colour, colour, offset, outPosition, outSize);
    return true;
}

// ---------------------------------------------------------------- scope and crosshair

void CHUD::RenderTargetScope() {
    float P = 0.0f;
    if (mIcons.mScopeState == 1) {
        const float t = mIcons.mScopeTicksIn > 0 ? float(mIcons.mScopeTicks) / float(mIcons.mScopeTicksIn) : 0.0f;
        P = (1.0f - t) * (1.0f - t);
    } else if (mIcons.mScopeState == 2) {
        const float t = mIcons.mScopeTicksOut > 0 ? float(mIcons.mScopeTicks) / float(mIcons.mScopeTicksOut) : 0.0f;
        P = t * (2.0f - t);
    } else if (mIcons.mScopeState == 3) {
        P = 1.0f;
    }
    const float Q = 1.0f - P;
    const float R = float(ReferenceWidth()) * 4.0f / 3.0f;
    const float w = mIcons.mScopeOffset.x, h = mIcons.mScopeOffset.y;
    const float W = mScreenWidth, H = mScreenHeight, f = mSpriteScaleY;
    const float x = 0.5f * (Q * (R - w) + P * (W - w));
    const float a = P > 0.5f ? 1.0f : 2.0f * P;
    const float top = Q * R + P * (H - f * h) / 2.0f;
    if (mIcons.mScopeFlag) {
        const GVec4<float> black(0.0f, 0.0f, 0.0f, a);
        DrawRect(0.0f, 0.0f, W + 2.0f, top + 1.0f, black);
        DrawRect(0.0f, top, x + 1.0f, f * h, black);
        DrawRect(x + w - 1.0f, top, W + 2.0f - w - x, f * h, black);
        DrawRect(0.0f, top + f * h - 1.0f, W + 2.0f, W, black);
    }
    if (P > 0.5f && mIcons.mScopeSprite != -1) {
        if (mIcons.mScopeFlag || f >= 1.0f) {
            DrawSprite(GVec2<float>(x, top), mIcons.mScopeSprite, w, h, eAlignLeft, kWhite, 0.0f);
        } else {
            DrawSprite(GVec2<float>(x - (w / f - w) / 2.0f, top - f * (h / f - h) / 2.0f), mIcons.mScopeSprite, w / f,
                       h / f, eAlignLeft, kWhite, 0.0f);
        }
    }
    if (mIcons.mScopeFlag && P < 1.0f) {
        const float y = Q * R + P * (H - h) / 2.0f;
        DrawRect(x, y, w, h, GVec4<float>(0.0f, 0.0f, 0.0f, P <= 0.5f ? 1.0f : 2.0f - 2.0f * P));
    }
}

void CHUD::RenderCrosshair() {
    if (!mPlayer->mCrosshairVisible) {
        return;
    }
    NoteDrawn(eDisplayCrosshair);
    const GVec4<float> colour(mPlayer->mCrosshairColor.x, mPlayer->mCrosshairColor.y, mPlayer->mCrosshairColor.z,
                              mPlayer->mCrosshairColor.w * mPlayer->mCrosshairFade);
    const float cx = mScreenCenter.x, cy = mScreenCenter.y;
    if (mPlayer->mTargetHit) {
        DrawSprite(mScreenCenter, 39, eAlignLeft, colour, 0.0f, 1.0f);
        return;
    }
    switch (mPlayer->mCrosshairKind) {
        case 1: {
            const float k = mCrosshairScale + mCrosshairNoise, half = Layout().crosshairHalf;
            DrawSprite(GVec2<float>(cx + mCrosshairOffset.x - half * k, cy + mCrosshairOffset.y - half * k), 6,
                       eAlignLeft, colour, 0.0f, k);
            break;
        }
        case 2:
            DrawSprite(GVec2<float>(cx - Layout().wideCrosshairHalf, cy - Layout().wideCrosshairHalf), 7, eAlignLeft,
                       colour, 0.0f, 1.0f);
            break;
        case 3:
            DrawSprite(mScreenCenter, 8, eAlignLeft, colour, 0.0f, 1.0f);
            break;
        case 4:
            DrawSprite(mScreenCenter, 9, eAlignLeft, colour, 0.0f, 1.0f);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- messages

void CHUD::RenderMessages() {
    const bool skip = mMessages.Render(mPainter);
    mMatch.RenderKillFeed(mPainter);
    if (skip) {
        mMessages.RenderSkipButton(mPainter);
    }
}

// ---------------------------------------------------------------- vehicle, ally, air strike

void CHUD::RenderTankIcon() {
    for (const CHUDMessages::TMessage& message : mMessages.mList) {
        if (message.mKind == CHUDMessages::eMessageAlly || message.mKind == CHUDMessages::eMessageInfo) {
            return;
        }
    }
    GVec3<float> look(0.0f, 1.0f, 0.0f);
    if (const gfx::CScnCam* camera = mMarkers.GetCamera().Get()) {
        camera->GetLookAt(look);
    }
    const float yaw = Direction2Yaw(look);
    const GVec2<float> at = LayoutPoint(mControls.mLayoutPos[25]);
    NoteDrawn(eDisplayTankPosition);
    DrawSprite(at, 45, eAlignLeft, kWhite, yaw - mPlayer->mTankBodyAngle, 1.0f);
    DrawSprite(at, 46, eAlignLeft, kWhite, yaw - mPlayer->mTankCannonAngle, 1.0f);
}

void CHUD::RenderVehicleHealthBar() {
    const GVec2<float> at = LayoutPoint(mControls.mLayoutPos[21]);
    const float A = mIcons.mIconAlpha[CHUDIcons::eIconVehicleHealth];
    DrawSprite(at, 16, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, A), 0.0f, 1.0f);
    const THUDLayout& L = Layout();
    const float dx = L.vehicleBarDx, k = L.vehicleBarScale, h = L.vehicleBarHeight;
    const GVec4<float> colour =
        mPlayer->mPlayerDamage > 0.65f ? GVec4<float>(1.0f, 0.0f, 0.0f, A) : GVec4<float>(1.0f, 1.0f, 1.0f, A);
    DrawSprite(GVec2<float>(at.x + dx, at.y), 15, (1.0f - mPlayer->mPlayerDamage) * L.vehicleBarWidth * k, h, eAlignLeft,
               colour, 0.0f);
}

void CHUD::RenderAllyHealthBar() {
    if (!mIcons.mAllyIcon.mTexture) {
        return;
    }
    NoteDrawn(eDisplayAllyHealth);
    const THUDLayout& Lo = Layout();
    const GVec2<float> sc = Lo.frameScale;
    const float w = mIcons.mAllyIcon.mWidth, hgt = mIcons.mAllyIcon.mHeight;
    const float px = mControls.mLeftHanded ? Lo.allyFrameWidth - w - Lo.allyMargin : Lo.allyMargin, py = Lo.allyY;
    const float bx = mControls.mLeftHanded ? px + Lo.allyBarOverlap - Lo.allyBarWidth : px + w - Lo.allyBarOverlap;
    const float by = py + hgt - Lo.allyBarRise;
    const float L = mIcons.mAllyLife;
    const float g = L > 0.25f ? 1.0f : 0.0f;
    const float a = mIcons.mAllyBlink.mActive ? mIcons.mAllyBlink.mAlpha : 1.0f;
    DrawMessageBox(GVec2<float>(sc.x * bx, sc.y * by), GVec2<float>(Lo.allyBarWidth * sc.x, Lo.allyBarHeight * sc.y),
                   GVec4<float>(1.0f, g, g, 1.0f), GVec4<float>(0.0f, 0.0f, 0.0f, 0.5f));
    const float kept = mSpriteScaleY;
    mSpriteScaleY = 1.0f;
    DrawSprite(GVec2<float>(sc.x * bx + Lo.allyFillInset * sc.x, sc.y * by + Lo.allyFillInset * sc.y),
               gfxGuiSpriteDesc(mWhiteTexture), Lo.allyFill.x * sc.x * L, Lo.allyFill.y * sc.y, eAlignLeft,
               GVec4<float>(1.0f, g, g, a), 0.0f);
    mSpriteScaleY = kept;
    AddBatchSprite(GVec2<float>(sc.x * px, sc.y * py), mIcons.mAllyIcon, 0.0f, kWhite,
                   GVec2<float>(sc.y, sc.y * mSpriteScaleY));
}

void CHUD::RenderAirStrike() {
    const float kept = mSpriteScaleY;
    mSpriteScaleY = 1.0f;
    const THUDLayout& L = Layout();
    const float a = L.airStrikeScale.x, b = L.airStrikeScale.y;
    const float A = mIcons.mAirStrikeAlpha, p = mPlayer->mAirStrikeProgress;
    const GVec2<float> centre = L.airStrikeCentre, fromCentre = L.airStrikeBoxFromCentre;
    const GVec2<float> C(centre.x * a, centre.y * b);
    const GVec2<float> box(float(int32_t(centre.x * a - fromCentre.x * a)),
                           float(int32_t(centre.y * b - fromCentre.y * b)));
    DrawMessageBox(box, GVec2<float>(float(int32_t(L.airStrikeBox.x * a)), float(int32_t(L.airStrikeBox.y * b))),
                   GVec4<float>(1.0f, 1.0f, 1.0f, A), GVec4<float>(0.0f, 0.0f, 0.0f, 0.5f * A));
    DrawSprite(GVec2<float>(box.x + L.airStrikeFillInset * a, box.y + L.airStrikeFillInset * b),
               gfxGuiSpriteDesc(mWhiteTexture), float(int32_t(L.airStrikeFill.x * a * p)), L.airStrikeFill.y * b,
               eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, A), 0.0f);
    const GVec4<float> colour(1.0f, 1.0f, 1.0f, A);
    DrawSprite(C, 11, eAlignLeft, colour, 0.0f, b);
    if (mIcons.mAirStrikeTarget >= 0 && mIcons.mAirStrikeTargetShown) {
        if (p < 1.0f) {
            DrawSprite(C, 23, eAlignLeft, colour, 0.0f, b);
        }
        if (mIcons.mAirStrikeLocked) {
            DrawSprite(C, 22, eAlignLeft, colour, 0.0f, b);
        }
    }
    mSpriteScaleY = kept;
}

}  // namespace GR4
}  // namespace vdl

// The HUD's drawing: the primitives that add sprites to the HUD's one sprite
// batch and the frame, drawn layer by layer in a fixed order once per drawn
// frame, with the frame-rate animations (smoothing, fades, flashes), the
// touch controls and the ammunition display's choice; the painter the parts
// draw through. The panels (ammunition, scope, crosshair, vehicle, ally and
// air strike) are in CHUDPanels.cpp; the world markers, the messages and the
// match's displays are their parts'.
#include <algorithm>
#include <cmath>

#include "utils/FramedBox.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityState.h"
#include "entity/IEntityController.h"
#include "scene/CHUD.h"
#include "scene/HUDDraw.h"
#include "scene/ProjectileFlight.h"
#include "scene/IHudControls.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gfx/CScnCam.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

const float kPi = 3.14159265f;

// Digits of a formatted number kept to the buffer: the field width.
int32_t FieldWidth(int32_t digits) { return digits < 0 ? 0 : (digits > 79 ? 79 : digits); }

// `value` (not negative) in decimal, led by zeros to `width` digits and cut
// to the buffer, as "%0*d" prints it: the HUD prints its counts every frame.
void PrintDecimal(char (&text)[80], int32_t value, int32_t width) {
    char reversed[10];
    int32_t count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int32_t length = 0;
    for (int32_t pad = width - count; pad > 0 && length < 79; --pad) text[length++] = '0';
    while (count > 0 && length < 79) text[length++] = reversed[--count];
    text[length] = '\0';
}

int32_t ReferenceHeight() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceHeight
                                              : int32_t(sal::ReferenceResolution::GetDisplayHeight());
}

}  // namespace


// ---------------------------------------------------------------- primitives

bool CHUD::AddBatchSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                          const GVec4<float>& colour, const GVec2<float>& scale, bool untextured) {
    if (!desc.mTexture || !mSpriteBatch.AddSprite(position, desc, angle, colour, scale, untextured, false)) {
        return false;
    }
    mSpriteElements.push_back(uint8_t(mDrawingElement));
    return true;
}

const gfxGuiSpriteDesc* CHUD::ReadySprite(int32_t id) {
    if (id < 0 || size_t(id) >= mRegistry.mSprites.size()) {
        return nullptr;
    }
    mRegistry.PrepareForDraw(id);
    const gfxGuiSpriteDesc& desc = mRegistry.mSprites[size_t(id)].mDesc;
    return desc.mTexture ? &desc : nullptr;
}

GVec2<float> CHUD::ScreenPoint(float x, float y) const {
    return GVec2<float>(mScreenCenter.x + mScreenCenter.x * x, mScreenCenter.y - mScreenCenter.y * y);
}

bool CHUD::DrawnBoxes(std::vector<TElementBox>& boxes) const {
    boxes.clear();
    const gfx::CGuiSpriteBatchObj* batch = mSpriteBatch.Get();
    const size_t drawn = batch != nullptr ? batch->GetDrawList().size() : 0;
    if (drawn != mSpriteElements.size()) return false;
    int32_t at[eElementCount];
    std::fill(at, at + eElementCount, -1);
    const std::vector<gfx::CGuiSprite::TVertex>& vertices = drawn > 0 ? batch->GetVertices()
                                                                      : std::vector<gfx::CGuiSprite::TVertex>();
    for (size_t i = 0; i < drawn; ++i) {
        const uint32_t first = batch->GetDrawList()[i]->GetFirstVertex();
        if (mSpriteElements[i] >= eElementCount || size_t(first) + 4 > vertices.size()) continue;
        bool shown = false;
        GVec4<float> box(vertices[first].mPosition.x, vertices[first].mPosition.y, vertices[first].mPosition.x,
                         vertices[first].mPosition.y);
        for (uint32_t c = 0; c < 4; ++c) {
            const gfx::CGuiSprite::TVertex& v = vertices[first + c];
            shown = shown || v.mColor[3] != 0;
            box = GVec4<float>(std::min(box.x, v.mPosition.x), std::min(box.y, v.mPosition.y),
                               std::max(box.z, v.mPosition.x), std::max(box.w, v.mPosition.y));
        }
        if (!shown || !(box.z > box.x) || !(box.w > box.y)) continue;
        int32_t& index = at[mSpriteElements[i]];
        if (index < 0) {
            index = int32_t(boxes.size());
            boxes.push_back(TElementBox{EElement(mSpriteElements[i]), box});
        } else {
            GVec4<float>& u = boxes[size_t(index)].mBox;
            u = GVec4<float>(std::min(u.x, box.x), std::min(u.y, box.y), std::max(u.z, box.z), std::max(u.w, box.w));
        }
    }
    return true;
}

void CHUD::ClearBatches() {
    mSpriteBatch.Clear();
    mSpriteElements.clear();
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void CHUD::WarmUp() {
    ClearBatches();
    // Plain white and tinted take different looks of the GUI shader, as does
    // a flat rect.
    const GVec4<float> tint(0.5f, 0.75f, 1.0f, 0.5f);
    for (int32_t id = 0; id < int32_t(mRegistry.mSprites.size()); ++id) {
        DrawSprite(mScreenCenter, id, eAlignLeft, kWhite, 0.0f, 1.0f);
        DrawSprite(mScreenCenter, id, eAlignLeft, tint, 0.0f, 1.0f);
    }
    DrawRect(mScreenCenter.x, mScreenCenter.y, 8.0f, 8.0f, tint);
}

bool CHUD::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                      EAlign align, const GVec4<float>& colour, float angle) {
    // A description without a size cannot be stretched.
    if (!(desc.mWidth > 0.0f) || !(desc.mHeight > 0.0f)) {
        return false;
    }
    GVec2<float> at = position;
    if (align == eAlignRight) {
        at.x -= width;
    }
    return AddBatchSprite(at, desc, angle, colour,
                          GVec2<float>(width / desc.mWidth, height * mSpriteScaleY / desc.mHeight));
}

void CHUD::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, EAlign align,
                      const GVec4<float>& colour, float angle, float scale) {
    GVec2<float> at = position;
    if (align == eAlignRight) {
        at.x -= desc.mWidth;
    }
    AddBatchSprite(at, desc, angle, colour, GVec2<float>(scale, scale * mSpriteScaleY));
}

void CHUD::DrawSprite(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                      const GVec4<float>& colour, float angle) {
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        DrawSprite(position, *desc, width, height, align, colour, angle);
    }
}

void CHUD::DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                      float angle, float scale) {
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        DrawSprite(position, *desc, align, colour, angle, scale);
    }
}

bool CHUD::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    // The white texel stretched over the rect, in its colour alone: a full
    // view of fade is no full view of sampling.
    const gfxGuiSpriteDesc white(mWhiteTexture);
    if (!(white.mWidth > 0.0f) || !(white.mHeight > 0.0f)) {
        return false;
    }
    return AddBatchSprite(GVec2<float>(x, y), white, 0.0f, colour,
                          GVec2<float>(width / white.mWidth, height / white.mHeight), true);
}

void CHUD::DrawMessageBox(const GVec2<float>& p, const GVec2<float>& s, const GVec4<float>& border,
                          const GVec4<float>& fill) {
    DrawFramedBox([this](float x, float y, float w, float h, const GVec4<float>& c) { DrawRect(x, y, w, h, c); },
                  p, s, border, fill);
}

float CHUD::PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                        EAlign align, int32_t digits) {
    if (value < 0 || font < 0 || font > 1) {
        return -1.0f;
    }
    PrintDecimal(mNumberText, value, FieldWidth(digits));
    float x = position.x;
    if (align == eAlignRight) {
        x -= float(NumberWidth(font, value, digits));
    }
    for (const char* c = mNumberText; *c != '\0'; ++c) {
        const int d = *c - '0';
        AddBatchSprite(GVec2<float>(x, position.y), mDigits[font][d], 0.0f, colour, GVec2<float>(1.0f, 1.0f));
        x += Layout().digitMetrics[font][d][1];
    }
    return x - position.x;
}

int32_t CHUD::NumberWidth(int32_t font, int32_t value, int32_t digits) {
    if (value < 0 || font < 0 || font > 1) {
        return 0;
    }
    PrintDecimal(mNumberWidthText, value, FieldWidth(digits));
    int32_t width = 0;
    for (const char* c = mNumberWidthText; *c != '\0'; ++c) {
        width += int32_t(Layout().digitMetrics[font][*c - '0'][1]);
    }
    return width;
}

void CHUD::PrintRealNumber(int32_t font, const GVec2<float>& position, float value, const GVec4<float>& colour,
                           EAlign align, int32_t digits, int32_t decimals) {
    // Negative and non-finite values print nothing, like negative whole numbers.
    if (!(value >= 0.0f) || value > 2147483520.0f) {
        return;
    }
    const int32_t whole = int32_t(value);
    float x = position.x + PrintNumber(font, position, whole, colour, align, digits);
    if (align == eAlignRight) {
        x -= mDecimalPoint.mWidth;
    }
    AddBatchSprite(GVec2<float>(x, position.y + Layout().decimalPointDy), mDecimalPoint, 0.0f, colour,
                   GVec2<float>(1.0f, mSpriteScaleY));
    const int32_t places = FieldWidth(decimals) > 9 ? 9 : FieldWidth(decimals);
    float power = 1.0f;
    for (int32_t i = 0; i < places; ++i) {
        power *= 10.0f;
    }
    const int32_t fraction = int32_t((value - float(whole)) * power);
    PrintNumber(font, GVec2<float>(x + Layout().fractionDx, position.y), fraction, colour, eAlignLeft, places);
}

void CHUD::RenderArrow(float seconds) {
    mCompassArrow.mCamera = mMarkers.GetCamera();
    const GVec3<float> up(0.0f, 0.0f, 1.0f);
    if (!mMarkers.mObjectiveMarkers.empty()) {
        mCompassArrow.SetEnabled(true);
        if (mArrowVisible) NoteDrawn(eDisplayCompassArrow);
        mCompassArrow.SetDestinationPoint(mMarkers.mObjectiveMarkers.front().mPosition);
        mCompassArrow.mFadeTarget = mArrowVisible ? 1.0f : 0.0f;
        mCompassArrow.Update(seconds, up, true);
    } else {
        mCompassArrow.mFadeTarget = 0.0f;
        mCompassArrow.Update(seconds * 2.0f, up, false);
    }
}

GVec2<float> CHUD::TPainter::ControlPoint(int32_t entry) const {
    return LayoutPoint(mHud.mControls.mLayoutPos[entry]);
}

// ---------------------------------------------------------------- frame

void CHUD::Render(bool hideGameLayers, bool inCutscene) {
    // 1. The frame time.
    if (mLastRenderTime == 0) {
        mLastRenderTime = krt::time::GetCurrentMili();
    }
    const uint32_t now = krt::time::GetCurrentMili();
    const int32_t dt = int32_t(now - mLastRenderTime);
    mLastRenderTime = now;
    mRegistry.NextFrame();
    const float s = float(dt) * 0.001f;
    const float W = mScreenWidth, H = mScreenHeight;

    // 2. Smoothing.
    if (std::fabs(mPlayer->mCrosshairScaleTarget - mCrosshairScale) < 0.1f) {
        mCrosshairScale = mPlayer->mCrosshairScaleTarget;
    } else {
        mCrosshairScale += s * 6.0f * (mPlayer->mCrosshairScaleTarget - mCrosshairScale);
    }
    mCrosshairNoise += s * (-6.0f * mCrosshairNoise);
    if (mCrosshairNoise < 0.01f) {
        mCrosshairNoise = 0.0f;
    }
    const float m = Clamp01(float(dt) * 0.0075075077f);
    mIcons.mAmmoDrawOffsetShown = mIcons.mAmmoDrawOffsetShown * (1.0f - m) + mIcons.mAmmoDrawOffset * m;

    // 3. A fresh batch.
    ClearBatches();

    // 4. Corners.
    Drawing(eElementCorners);
    const GVec2<float> corners[4] = {GVec2<float>(0.0f, 0.0f), GVec2<float>(W + 1.0f, 0.0f), GVec2<float>(0.0f, H),
                                     GVec2<float>(W + 1.0f, H)};
    const float cornerAngles[4] = {0.0f, kPi / 2.0f, 3.0f * kPi / 2.0f, kPi};
    for (int i = 0; i < 4; ++i) {
        DrawSprite(corners[i], 12, eAlignLeft, kWhite, cornerAngles[i], 1.0f);
    }

    // 5. The weapon's full-screen sight.
    if (mPlayer->mAimOverlaySprite >= 0) {
        NoteDrawn(eDisplayAimOverlay);
        Drawing(eElementAimOverlay);
        DrawSprite(GVec2<float>(0.0f, 0.0f), mPlayer->mAimOverlaySprite, W, H / mSpriteScaleY, eAlignLeft, kWhite, 0.0f);
    }

    // 6. The game layers.
    if (!hideGameLayers) {
        // 7. Scope.
        if (!mHideControls && mIcons.mScopeState != 0) {
            NoteDrawn(eDisplayScope);
            Drawing(eElementScope);
            RenderTargetScope();
        }
        // 8. Hit marker: shown in the frame its time runs out.
        if (mMarkers.mHitMarkerTime > 0.0f) {
            mMarkers.mHitMarkerTime -= s;
            NoteDrawn(eDisplayHitMarker);
            Drawing(eElementHitMarker);
            DrawSprite(mScreenCenter, 39, eAlignLeft, kWhite, 0.0f, 1.0f);
        }
        // 9. Air strike and name tags.
        if (mIcons.mAirStrikeAlpha > 0.0f && !mHideControls) {
            NoteDrawn(eDisplayAirStrike);
            Drawing(eElementAirStrike);
            RenderAirStrike();
        }
        if (mMultiplayer) {
            Drawing(eElementNameTags);
            mMatch.RenderNames(mPainter, mMarkers.GetCamera());
        }
        // 10. Crosshair.
        const GVec2<float> d(mPlayer->mCrosshairOffsetTarget.x - mCrosshairOffset.x,
                             mPlayer->mCrosshairOffsetTarget.y - mCrosshairOffset.y);
        const GVec2<float> step(float(dt) * 0.012f * d.x, float(dt) * 0.012f * d.y);
        if (d.x * d.x + d.y * d.y < step.x * step.x + step.y * step.y) {
            mCrosshairOffset = mPlayer->mCrosshairOffsetTarget;
        } else {
            mCrosshairOffset = GVec2<float>(mCrosshairOffset.x + step.x, mCrosshairOffset.y + step.y);
        }
        if (!mHideControls) {
            Drawing(eElementCrosshair);
            RenderCrosshair();
        }
        // 11. Red flash.
        if (mMarkers.mDamageLevel > 0.0f) {
            NoteDrawn(eDisplayDamageFlash);
            Drawing(eElementDamageFlash);
            const GVec4<float> red(1.0f, 1.0f, 1.0f, Clamp01(mMarkers.mDamageLevel));
            for (int i = 0; i < 4; ++i) {
                DrawSprite(corners[i], 35, eAlignLeft, red, cornerAngles[i], 1.0f);
            }
            mMarkers.mDamageLevel += mMarkers.mDamageLevel * -0.004f * float(dt);
            if (mMarkers.mDamageLevel <= 0.000001f) {
                mMarkers.mDamageLevel = 0.0f;
            }
        }
        // 12. Blood.
        const float k = CSingleton<TGameParams>::Get().mShowBloodFraction;
        if (mPlayer->mPlayerDamage > k && !mMarkers.mHitInVehicle) {
            const float a = k < 1.0f ? Clamp01(2.0f * (mPlayer->mPlayerDamage - k) / (1.0f - k)) : 1.0f;
            NoteDrawn(eDisplayBlood);
            Drawing(eElementBlood);
            for (int i = 0; i < 4; ++i) {
                DrawSprite(corners[i], 36, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, a), cornerAngles[i],
                           Layout().bloodScale);
            }
        }
        // 13. Warnings, countdown, checkpoint, damage marks.
        RenderDeathZone();
        if (mCountdownTicks >= 0) {
            NoteDrawn(eDisplayCountdown);
            Drawing(eElementCountdown);
            RenderCountdown();
        }
        if (mCheckPointTicks != 0) {
            NoteDrawn(eDisplayCheckPoint);
            Drawing(eElementCheckPoint);
            RenderCheckPoint();
        }
        if (!mMarkers.mDamageMarks.empty()) {
            Drawing(eElementDamageMarks);
            mMarkers.RenderDamageMarks(mPainter);
        }
        // 14. Action buttons and touch controls.
        if (!mHideControls) {
            if (mIcons.mTankIconVisible) {
                Drawing(eElementTankPosition);
                RenderTankIcon();
            }
            if (mIcons.mPickupIcon == CHUDIcons::eIconPickupItem && mPlayer->mPickupSprite != -1 &&
                mPlayerInput != nullptr && mPlayerInput->IsPickupEnabled()) {
                NoteDrawn(eDisplayPickupButton);
                Drawing(eElementPickupButton);
                DrawSprite(
                    LayoutPoint(mControls.mLayoutPos[12]), mPlayer->mPickupSprite, eAlignLeft,
                    Rgba(mIcons.mIconColor[CHUDIcons::eIconPickupItem], mIcons.mIconAlpha[CHUDIcons::eIconPickupItem]),
                    0.0f, mControls.mLayoutScale[12]);
            }
            const GVec4<float> crouchColour =
                Rgba(mIcons.mIconColor[CHUDIcons::eIconCrouch], mIcons.mIconAlpha[CHUDIcons::eIconCrouch]);
            Drawing(eElementCrouchButton);
            if (mCrouchAnim.mPhase >= 1 || mIcons.mCrouchButton == 1 || mIcons.mCrouchButton == 2) {
                NoteDrawn(eDisplayCrouchButton);
            }
            if (mCrouchAnim.mPhase >= 1) {
                GVec2<float> at(0.0f, 0.0f);
                float scale = 1.0f;
                Drawing(eElementIconAnimation);
                mCrouchAnim.Update(s, at, scale);
                DrawSprite(at, mCrouchAnim.mSprite, eAlignLeft, crouchColour, 0.0f, scale);
            } else if (mIcons.mCrouchButton == 1 || mIcons.mCrouchButton == 2) {
                DrawSprite(LayoutPoint(mControls.mLayoutPos[1]), mIcons.mCrouchButton == 1 ? 3 : 4, eAlignLeft,
                           crouchColour, 0.0f, 1.0f);
            }
            if (mIcons.mLeaveVehicleIcon == CHUDIcons::eIconLeaveVehicle) {
                NoteDrawn(eDisplayLeaveVehicle);
                Drawing(eElementLeaveVehicle);
                DrawSprite(LayoutPoint(mControls.mLayoutPos[15]), 2, eAlignLeft,
                           GVec4<float>(1.0f, 1.0f, 1.0f, mIcons.mIconAlpha[CHUDIcons::eIconLeaveVehicle]), 0.0f, 1.0f);
            }
            if (mIcons.mLeaveSpecialWeaponIcon == CHUDIcons::eIconLeaveSpecialWeapon) {
                NoteDrawn(eDisplayLeaveSpecialWeapon);
                Drawing(eElementLeaveSpecialWeapon);
                DrawSprite(LayoutPoint(mControls.mLayoutPos[15]), 2, eAlignLeft,
                           GVec4<float>(1.0f, 1.0f, 1.0f, mIcons.mIconAlpha[CHUDIcons::eIconLeaveVehicle]), 0.0f, 1.0f);
            }
            if (mIcons.mFireSpecialWeaponIcon == CHUDIcons::eIconFireSpecialWeapon) {
                NoteDrawn(eDisplayFireSpecialWeapon);
                Drawing(eElementFireSpecialWeapon);
                DrawSprite(LayoutPoint(mControls.mLayoutPos[12]), 21, eAlignLeft,
                           Rgba(mIcons.mIconColor[CHUDIcons::eIconFireSpecialWeapon],
                                mIcons.mIconAlpha[CHUDIcons::eIconFireSpecialWeapon]),
                           0.0f, mControls.mLayoutScale[12]);
            }
            if (mIcons.mAllyIcon.mTexture) {
                Drawing(eElementAllyHealth);
                RenderAllyHealthBar();
            }
            if (mIcons.mVehicleHealthVisible) {
                NoteDrawn(eDisplayVehicleHealth);
                Drawing(eElementVehicleHealth);
                RenderVehicleHealthBar();
            }
            Drawing(eElementKnifeButton);
            RenderKnife(s);
            const uint32_t method = uint32_t(mControls.mControlMethod) < 3 ? uint32_t(mControls.mControlMethod) : 0u;
            const GVec3<float>& stickAlpha = CSingleton<TGameParams>::Get().mMovementStickAlpha;
            const float alpha = method == 0 ? stickAlpha.x : (method == 1 ? stickAlpha.y : stickAlpha.z);
            const GVec2<float> knob(mPlayer->mStickOffset.x * 32.0f, mPlayer->mStickOffset.y * 32.0f);
            if ((mControls.mControlMethod == 0 || mControls.mControlMethod == 1) && mPlayerInput != nullptr && mShowSticks &&
                mPlayerInput->IsStickHeld()) {
                NoteDrawn(eDisplayStick);
                Drawing(eElementStick);
                DrawStick(LayoutPoint(mPlayerInput->StickBase()), knob, alpha, mControls.mLayoutScale[14]);
            }
            if (mControls.mControlMethod == 1 || mControls.mControlMethod == 2) {
                NoteDrawn(eDisplayFireButton);
                Drawing(eElementFireButton);
                DrawFire(LayoutPoint(mControls.mLayoutPos[11]), mFireGlowFrames >= 1, mControls.mLayoutScale[11]);
            }
            if (mControls.mControlMethod == 2 && mShowSticks) {
                NoteDrawn(eDisplayStick);
                Drawing(eElementMovementStick);
                DrawStick(LayoutPoint(mControls.mLayoutPos[14]), knob, alpha, mControls.mLayoutScale[14]);
            }
        }
        if (mFireGlowFrames > 0) {
            --mFireGlowFrames;
        }
        // 15. Aim button, ammunition, world markers.
        if (!mHideControls) {
            if (mPlayer->mAimVisible) {
                NoteDrawn(eDisplayAimButton);
                Drawing(eElementAimButton);
                const GVec4<float> aimColour =
                    Rgba(mIcons.mIconColor[CHUDIcons::eIconAim], mIcons.mIconAlpha[CHUDIcons::eIconAim]);
                if (mAimAnim.mPhase >= 1) {
                    GVec2<float> at(0.0f, 0.0f);
                    float scale = 1.0f;
                    Drawing(eElementIconAnimation);
                    mAimAnim.Update(s, at, scale);
                    DrawSprite(at, mAimAnim.mSprite, eAlignLeft, aimColour, 0.0f, scale);
                } else {
                    DrawSprite(LayoutPoint(mControls.mLayoutPos[8]), 0, eAlignLeft, aimColour, 0.0f, 1.0f);
                }
            }
            RenderAmmo();
            if (mFade.mBarsHeight <= 0.0f) {
                Drawing(eElementObjectiveMarkers);
                mMarkers.RenderObjectiveMarkers(mPainter);
            }
            Drawing(eElementGrenadeMarkers);
            mMarkers.RenderGrenadeMarkers(mPainter, mPlayerInput, dt > 0 ? uint32_t(dt) : 0u);
        }
        // 16. Area highlights.
        Drawing(eElementHighlights);
        for (const CHUDIcons::THighlight& highlight : mIcons.mHighlights) {
            NoteDrawn(eDisplayHighlights);
            highlight.Draw(*this);
        }
    }

    // 17. Letterbox bars, else the compass arrow.
    if (mFade.mBarsHeight > 0.0f) {
        const float full = mFade.mBarsFull > 0.0f ? mFade.mBarsFull : mFade.mBarsHeight;
        const GVec4<float> black(0.0f, 0.0f, 0.0f, mFade.mBarsHeight / full);
        NoteDrawn(eDisplayCutsceneBars);
        Drawing(eElementCutsceneBars);
        DrawRect(0.0f, 0.0f, W, mFade.mBarsHeight, black);
        DrawRect(0.0f, H - mFade.mBarsHeight, W, mFade.mBarsHeight, black);
        mCompassArrow.SetEnabled(false);
    } else if (hideGameLayers) {
        mCompassArrow.SetEnabled(false);
    } else {
        RenderArrow(s);
    }
    // 18. Their animation.
    mFade.UpdateCutsceneBars();
    // 19. Messages.
    if (!hideGameLayers) {
        RenderMessages();
    }
    // 20. The fade: a paused level outside a cutscene freezes it.
    if (mFade.mFadeActive && !(hideGameLayers && !inCutscene)) {
        mFade.FadeScreen(float(dt));
    }
    mFade.mViewCovered = false;
    if (mFade.mFadeAlpha > 0.0f) {
        NoteDrawn(eDisplayFade);
        Drawing(eElementFade);
        mFade.mViewCovered =
            DrawRect(0.0f, 0.0f, W, H, Rgba(mFade.FadeColor(), mFade.mFadeAlpha)) && mFade.mFadeAlpha >= 1.0f;
    }
    // 21. Pause button.
    if (mIcons.IsPauseVisible()) {
        NoteDrawn(eDisplayPauseButton);
        Drawing(eElementPauseButton);
        DrawSprite(LayoutPoint(mControls.mLayoutPos[0]), 13, eAlignLeft,
                   Rgba(mIcons.mIconColor[CHUDIcons::eIconPause], mIcons.mIconAlpha[CHUDIcons::eIconPause]), 0.0f,
                   1.0f);
    }
    // 22. The match panel.
    if (mMultiplayer) {
        NoteDrawn(eDisplayMPPanel);
        Drawing(eElementMatchPanel);
        mMatch.RenderPanel(mPainter);
    }
    // 23.
    mHiddenLastFrame = hideGameLayers;
}

void CHUD::RenderCountdown() {
    const int32_t y = ReferenceHeight() * Layout().countdownY / 320;
    PrintRealNumber(0, GVec2<float>(Layout().countdownX, float(y)),
                    float(mCountdownTicks) / float(TICKS_PER_SECOND), kWhite, eAlignLeft, 2, 2);
}

void CHUD::RenderCheckPoint() {
    const int32_t t = mCheckPointTicks, T = CHECKPOINT_TICKS;
    float alpha = 1.0f;
    if (t >= T - 15) {
        alpha = float(T - t) / 15.0f;
    } else if (t <= 15) {
        alpha = float(t) / 15.0f;
    }
    mCheckPointAlpha = alpha;
    const float kept = mSpriteScaleY;
    mSpriteScaleY = 1.0f;
    DrawSprite(LayoutPoint(mControls.mLayoutPos[22]), 50, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, alpha), mCheckPointAngle,
               mControls.mLayoutScale[22]);
    mSpriteScaleY = kept;
    mCheckPointAngle += 0.05f;
}

void CHUDIcons::THighlight::Draw(CHUD& hud) const {
    if (mIcon != eIconNone || !(mAlpha > 0.0f)) {
        return;
    }
    hud.DrawSprite(mPosition, 20, mSize.x, mSize.y, CHUD::eAlignLeft, GVec4<float>(1.0f, 0.86f, 0.0f, mAlpha), 0.0f);
}

// ---------------------------------------------------------------- touch controls

void CHUD::DrawStick(const GVec2<float>& base, const GVec2<float>& offset, float alpha, float scale) {
    const GVec4<float> colour(1.0f, 1.0f, 1.0f, alpha);
    DrawSprite(base, 24, eAlignLeft, colour, 0.0f, scale);
    const bool pressed = mPlayerInput != nullptr && mPlayerInput->IsStickHeld();
    DrawSprite(GVec2<float>(base.x + offset.x, base.y + offset.y), pressed ? 26 : 25, eAlignLeft, colour, 0.0f, scale);
}

void CHUD::DrawFire(const GVec2<float>& position, bool glow, float scale) {
    DrawSprite(position, glow ? 34 : 33, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f - mKnifeAlpha), 0.0f, scale);
}

void CHUD::RenderKnife(float seconds) {
    mIcons.mKnifeTimer += seconds;
    mKnifeAlpha = 0.0f;
    const float x = std::min(2.0f * mIcons.mKnifeTimer, 1.0f);
    float alpha = 0.0f;
    switch (mIcons.mKnifeState) {
        case 1:
            alpha = x * (2.0f - x);
            if (x >= 1.0f) {
                mIcons.mKnifeState = 3;
            }
            break;
        case 2:
            alpha = (1.0f - x) * (1.0f - x);
            if (x >= 1.0f) {
                mIcons.mKnifeState = 0;
            }
            break;
        case 3:
            alpha = 1.0f;
            break;
        default:
            break;
    }
    mKnifeAlpha = alpha;
    if (alpha > 0.0f) {
        NoteDrawn(eDisplayKnifeButton);
        DrawSprite(LayoutPoint(mControls.mLayoutPos[24]), 44, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, alpha), 0.0f,
                   mControls.mLayoutScale[24]);
    }
}

// ---------------------------------------------------------------- ammunition

void CHUD::RenderAmmo() {
    GVec2<int> position(0, 0), size(0, 0);
    bool drawn = false;
    switch (mPlayer->mAmmoDisplayKind) {
        case 0:
            drawn = RenderRoundsAmmo(position, size);
            break;
        case 1:
            drawn = RenderChargeAmmo(position, size);
            break;
        case 2:
            drawn = RenderHeatAmmo(position, size);
            break;
        default:
            break;
    }
    if (drawn) {
        const int32_t kind = mPlayer->mAmmoDisplayKind;
        NoteDrawn(kind == 1 ? eDisplayChargeAmmo : kind == 2 ? eDisplayHeatAmmo : eDisplayRoundsAmmo);
    }
    if (drawn && (position.x != mSwapAreaPos.x || position.y != mSwapAreaPos.y || size.x != mSwapAreaSize.x ||
                  size.y != mSwapAreaSize.y)) {
        mSwapAreaPos = position;
        mSwapAreaSize = size;
        if (mPlayerInput != nullptr) {
            mPlayerInput->SetSwapWeaponPosition(position, size);
        }
    }
}


void CHUD::RenderDeathZone() {
    const THUDTextSprite* text = nullptr;
    float alpha = 0.0f;
    if (mPlayer->mDeathZoneValue == -1.0f) {
        if (mDeathZoneLevel <= 0.0f) {
            return;
        }
        mDeathZoneLevel -= 0.1f;
        if (mDeathZoneLevel <= 0.0f) {
            mDeathZoneLevel = 0.0f;
            return;
        }
    } else {
        const float before = mDeathZoneLevel;
        mDeathZoneLevel = std::min(mDeathZoneLevel + 0.1f, 1.0f);
        if (mPlayer->mDeathZoneValue < 0.4f) {
            mDeathZoneBlink.Start();
            text = &mTexts.mDeathZoneDanger;
            alpha = mDeathZoneBlink.mAlpha;
        } else {
            text = &mTexts.mDeathZoneWarning;
            alpha = before;
        }
    }
    NoteDrawn(eDisplayDeathZone);
    Drawing(eElementDeathZone);
    DrawSprite(GVec2<float>(0.0f, 0.0f), 40, mScreenWidth, mScreenHeight / mSpriteScaleY, eAlignLeft,
               GVec4<float>(0.0f, 0.0f, 0.0f, mDeathZoneLevel), 0.0f);
    if (text != nullptr && text->mDesc.mTexture) {
        Drawing(eElementDeathZoneText);
        AddBatchSprite(GVec2<float>(mScreenCenter.x - text->mDesc.mWidth / 2.0f,
                                    Layout().deathZoneTextY - text->mDesc.mHeight / 2.0f),
                       text->mDesc, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, alpha), GVec2<float>(1.0f, mSpriteScaleY));
    }
}

}  // namespace GR4
}  // namespace vdl
